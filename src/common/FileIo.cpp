/*
 * Reads whole files into memory up to a size limit, saves files by renaming a finished temporary
 * over the target, and handles read-only marks and folder listings. The temporary's suffix links
 * several functions: the save names its file with it, isSaveTemporaryName recognises it,
 * removeStaleSaveTemporaries deletes such leftovers and regularFileNames leaves them out. Reading
 * and saving report failures as exceptions, while the read-only functions pass over file system
 * errors.
 */
#include "common/FileIo.h"

#include "common/Errors.h"
#include "common/ScopeExit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFileBytes(const fs::path& path, std::uintmax_t maxBytes)
{
    const auto cannotRead = [&](const std::string& why) {
        return FileIoError("Cannot read the file " + path.string() + " (" + why + ").", path.string());
    };
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw FileIoError("Cannot open the file " + path.string() + " for reading.", path.string());
    const ScopeExit closeFile([fd] { ::close(fd); });

    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the path is replaced meanwhile.
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw cannotRead(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw cannotRead("it is not a regular file");
    const auto tooLong = [&] {
        return FileFormatError("The file " + path.string() + " is longer than any file of its kind (" +
                                   std::to_string(maxBytes) + " bytes at most).",
                               path.string());
    };
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > maxBytes)
        throw tooLong();

    // The size only reserves: a file that grows while it is read still stops at maxBytes.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw cannotRead(std::strerror(errno));
        }
        if (n == 0)
            return bytes;
        // Written as a subtraction because the sum could overflow for a very large limit;
        // bytes.size() never exceeds maxBytes here. With a limit of 100000 and 65536 bytes held,
        // up to 34464 more pass.
        if (static_cast<std::uintmax_t>(n) > maxBytes - bytes.size())
            throw tooLong();
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

namespace {

constexpr const char* kSaveTemporarySuffix = ".sv-save";

} // namespace

bool isSaveTemporaryName(const std::string& fileName)
{
    const std::string suffix = kSaveTemporarySuffix;
    // The length test comes first so that the subtraction below cannot wrap. It also demands a
    // character between the dot and the suffix: ".sv-save" alone is no temporary.
    return fileName.size() > suffix.size() + 1 && fileName.front() == '.' &&
           fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Matches by name alone, so it must not run while a save into the same folder is under way. An
// error while listing ends the walk and returns the count so far.
int removeStaleSaveTemporaries(const fs::path& folder)
{
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || !isSaveTemporaryName(it->path().filename().string()))
            continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError))
            ++removed;
    }
    return removed;
}

int flushFileToDisk(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    static const FileFlush disk = flushFileToDisk;
    writeFileAtomically(path, bytes, disk);
}

// The rename comes last, so until then the target keeps its old content. The flush comes before
// it, so that the new name does not reach the disk ahead of the data.
void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes, const FileFlush& flush)
{
    // Hidden, beside the target (so the rename stays on one file system) and made unique by
    // mkstemps. The name part is cut so that the whole stays within a file name's 255 bytes.
    const std::string name = path.filename().string().substr(0, 200);
    // mkstemps replaces the six X's in this string, which is why temp is taken from it only
    // afterwards. The longest name is 1 + 200 + 1 + 6 + 8 = 216 bytes.
    std::string pattern = (path.parent_path() / ("." + name + ".XXXXXX" + kSaveTemporarySuffix)).string();
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::strlen(kSaveTemporarySuffix)));
    const fs::path temp = pattern;
    const auto fail = [&](const std::string& what) {
        // Read before the removal below, which may change errno.
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        if (what != "create")
            fs::remove(temp, ignored);
        throw FileIoError("Cannot write the file " + path.string() + " (" + what + ": " + reason + ").",
                          path.string());
    };
    if (fd < 0)
        fail("create");
    // mkstemps creates the file 0600; a new file gets the usual 0644 less the umask (read once).
    static const mode_t mask = [] {
        // The umask can be read only by setting it, so the next call puts the old value back. A
        // umask of 027 gives new files 0640.
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    ::fchmod(fd, 0644 & ~mask);
    // write may take fewer bytes than asked, so the loop goes on from the count reached. An empty
    // span gives an empty file.
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            fail("write");
        }
        written += static_cast<std::size_t>(n);
    }
    if (const int error = flush(fd); error != 0) {
        ::close(fd);
        // close may have changed errno, and fail takes its reason from there.
        errno = error;
        fail("flush");
    }
    if (::close(fd) != 0)
        fail("close");
    // Keep the target's permissions (a read-only file stays read-only only if the caller says so).
    std::error_code ec;
    if (fs::exists(path, ec)) {
        const auto perms = fs::status(path, ec).permissions();
        if (!ec)
            fs::permissions(temp, perms, ec);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail("rename");
}

bool isReadOnly(const fs::path& path)
{
    std::error_code ec;
    const auto perms = fs::status(path, ec).permissions();
    // Only the owner's write bit decides; a file whose status cannot be read counts as writable.
    return !ec && (perms & fs::perms::owner_write) == fs::perms::none;
}

void setReadOnly(const fs::path& path, bool readOnly)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return;
    // Setting removes all three write bits, but clearing gives back only the owner's: 0664 becomes
    // 0444 and then 0644.
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (readOnly)
        fs::permissions(path, writeBits, fs::perm_options::remove, ec);
    else
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}

std::vector<std::string> regularFileNames(const fs::path& folder, const std::string& extension)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || isSaveTemporaryName(entry.path().filename().string()))
            continue;
        // The extension includes its dot, as in ".svu", and must match exactly.
        if (!extension.empty() && entry.path().extension() != extension)
            continue;
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}
