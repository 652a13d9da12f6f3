#include "common/FileIo.h"

#include "common/Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

std::vector<std::uint8_t> readFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileIoError("Cannot open the file " + path.string() + " for reading.", path.string());
    // A directory opens but fails on the first read, which the stream reports by throwing.
    try {
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (!in.bad())
            return bytes;
    } catch (const std::ios_base::failure&) {
    }
    throw FileIoError("Cannot read the file " + path.string() + ".", path.string());
}

void writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    const fs::path temp = path.string() + ".tmp";
    const auto fail = [&](const std::string& what) {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw FileIoError("Cannot write the file " + path.string() + " (" + what + ": " + reason + ").",
                          path.string());
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("create");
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
    if (::fsync(fd) != 0) {
        ::close(fd);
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
    return !ec && (perms & fs::perms::owner_write) == fs::perms::none;
}

void setReadOnly(const fs::path& path, bool readOnly)
{
    std::error_code ec;
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if (readOnly)
        fs::permissions(path, writeBits, fs::perm_options::remove, ec);
    else
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
}
