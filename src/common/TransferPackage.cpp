/*
 * Packs named byte blocks into an encrypted ZIP archive and unpacks them again, with libzip doing
 * the format work in memory. Writing encodes the whole archive into a buffer before the target
 * file is touched; reading loads the file and hands its bytes to the decoder. Decoding takes two
 * passes: the first checks the entries' metadata, the second decrypts, and a package is returned
 * only when every member has passed. The byte-level ZIP reader at the top serves one case of that
 * second pass, an AES member whose stored CRC is 0. Scope guards release the libzip handles on
 * each way out, in reverse order of their declaration.
 */
#include "common/TransferPackage.h"

#include "common/FileIo.h"
#include "common/ScopeExit.h"
#include "common/ZipAes.h"

#include <zip.h>

#include <algorithm>
#include <set>

namespace {

// The text belongs to the error object, so it is copied into a string that outlives
// zip_error_fini.
std::string zipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text != nullptr ? text : "unknown error";
}

// `why` is a bare clause without a final period, as the sentence around it is added here. Since
// this never returns, callers use it as a guard and carry on without an else.
[[noreturn]] void refuse(const std::string& why)
{
    throw PackageRefused("The package cannot be unpacked: " + why + ".");
}

// libzip hands back `state` as the untyped pointer registered in encode. It points at the caller's
// own function object, which must therefore live until zip_close is done.
void reportProgress(zip_t*, double fraction, void* state)
{
    const auto* progress = static_cast<const PackageProgress*>(state);
    if (progress != nullptr && *progress)
        (*progress)(fraction);
}

// An archive without members: the end-of-central-directory record alone (libzip writes nothing
// for an archive it would leave empty).
std::vector<std::uint8_t> emptyArchive()
{
    // 22 bytes is the length of the record without an archive comment. The zeros after the four
    // signature bytes stand for no entries, a directory of size 0 at offset 0, and no comment.
    std::vector<std::uint8_t> bytes(22, 0);
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

// Reads a little-endian number of up to 4 bytes, highest byte first: 50 4B 05 06 gives 0x06054b50.
// The caller must make sure that at + size stays within the vector.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Checks the authentication code of the index-th member (in central directory order), an
// AES-256 member, from the archive's bytes. False when the archive's records cannot be followed.
bool aesMemberAuthenticates(const std::vector<std::uint8_t>& b, zip_uint64_t index, const std::string& password)
{
    if (b.size() < 22)
        return false;
    // The end record may be followed by an archive comment of up to 65535 bytes, so the search
    // starts at the last place where the record fits and steps back. Stopping at 0 keeps `end`
    // from wrapping around.
    std::size_t end = b.size() - 22;
    for (;;) {
        if (le(b, end, 4) == 0x06054b50u)
            break;
        if (end == 0 || b.size() - end > 22 + 65535)
            return false;
        --end;
    }
    // Offset 16 of the end record holds the start of the central directory. The walk from there
    // needs no entry count: it ends at the wanted index or at the first place without a directory
    // header.
    std::size_t at = le(b, end + 16, 4);
    for (zip_uint64_t i = 0;; ++i) {
        if (at + 46 > b.size() || le(b, at, 4) != 0x02014b50u)
            return false;
        const std::size_t nameLength = le(b, at + 28, 2), extraLength = le(b, at + 30, 2),
                          commentLength = le(b, at + 32, 2);
        if (i == index) {
            // Sizes come from the central directory, but the data start needs the name and extra
            // lengths of the local header, because its extra field may differ in length from the
            // directory's.
            const std::size_t compressed = le(b, at + 20, 4), local = le(b, at + 42, 4);
            if (local + 30 > b.size() || le(b, local, 4) != 0x04034b50u)
                return false;
            const std::size_t data = local + 30 + le(b, local + 26, 2) + le(b, local + 28, 2);
            // The compressed size is compared with the room left after `data`, so the copy below
            // cannot run past the archive's end.
            if (data > b.size() || compressed > b.size() - data)
                return false;
            return winZipAesAuthenticates(
                std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(data),
                                          b.begin() + static_cast<std::ptrdiff_t>(data + compressed)),
                password, 256);
        }
        // A directory header is 46 fixed bytes and three variable parts: with an 8-byte name, an
        // 11-byte extra field and no comment, the next one starts 65 bytes on.
        at += 46 + nameLength + extraLength + commentLength;
    }
}

// Everything else is turned down, unencrypted members and the shorter AES keys included. That is
// why aesMemberAuthenticates can pass a fixed key length of 256.
bool encryptionAccepted(std::uint16_t method)
{
    return method == ZIP_EM_AES_256 || method == ZIP_EM_TRAD_PKWARE;
}

} // namespace

// Names are compared exactly, and returning from inside the loop is what keeps them unique. The
// name is not judged here, so an unusable one is reported only when the package is encoded.
void TransferPackage::add(std::string name, std::vector<std::uint8_t> bytes)
{
    for (PackageMember& member : m_members)
        if (member.name == name) {
            member.bytes = std::move(bytes);
            return;
        }
    m_members.push_back({std::move(name), std::move(bytes)});
}

// The pointer leads into the member list: an add that appends may move the list and leave it
// dangling. Null means that no member has the name.
const PackageMember* TransferPackage::find(const std::string& name) const
{
    for (const PackageMember& member : m_members)
        if (member.name == name)
            return &member;
    return nullptr;
}

// The result is a clause that encode and decode build into their own messages. The first rule that
// matches supplies it: "../a" is reported as naming a folder, not for its "..".
std::optional<std::string> TransferPackage::memberNameProblem(const std::string& name)
{
    if (name.empty())
        return "a member has no name";
    if (name == ".")
        return "the member name \".\" is not a file name";
    if (name.size() > 255)
        return "a member name is longer than a file name can be";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return "the member \"" + name + "\" names a folder";
    // Two dots are refused anywhere in the name, so "a..b" fails too.
    if (name.find("..") != std::string::npos)
        return "the member \"" + name + "\" holds \"..\"";
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return "the member \"" + name + "\" names a drive";
    // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
    // signed and would count as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "a member name holds a control character";
    return std::nullopt;
}

std::vector<std::uint8_t> TransferPackage::encode(const std::string& password, PackageEncryption encryption,
                                                  const PackageProgress& progress) const
{
    if (m_members.empty())
        return emptyArchive();
    for (const PackageMember& member : m_members)
        if (const auto problem = memberNameProblem(member.name))
            throw StratavueError("The package cannot be written: " + *problem + ".");

    zip_error_t error;
    zip_error_init(&error);
    const ScopeExit finishError([&error] { zip_error_fini(&error); });
    const auto fail = [](const std::string& what) {
        throw StratavueError("The package cannot be written (" + what + ").");
    };

    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (buffer == nullptr)
        fail(zipErrorText(&error));
    // The archive writes into the buffer on close; keep the buffer alive to read it back.
    zip_source_keep(buffer);
    // The buffer has two references: the archive takes over the first when it opens, and this
    // guard drops the one kept above.
    const ScopeExit freeBuffer([buffer] { zip_source_free(buffer); });

    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(buffer); // the reference the archive would have taken
        fail(zipErrorText(&error));
    }
    // A successful zip_close frees the archive, so discarding it afterwards would free it twice.
    // After a failed close it still exists: its error text can be read and the guard must discard
    // it.
    bool closed = false;
    const ScopeExit discard([&] {
        if (!closed)
            zip_discard(archive);
    });
    const auto archiveFailure = [&] { return std::string(zip_strerror(archive)); };

    const zip_uint16_t method = encryption == PackageEncryption::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    for (const PackageMember& member : m_members) {
        // The source only borrows the member's bytes, and libzip reads them in zip_close, so the
        // member list must not change before then.
        zip_source_t* data = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
        if (data == nullptr)
            fail(archiveFailure());
        // On success the archive owns `data`; on failure it is still ours to free.
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(data);
            fail(archiveFailure());
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, i, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_encryption(archive, i, method, password.c_str()) != 0)
            fail(archiveFailure());
    }
    // 0.01 makes libzip report in steps of about one percent. The const_cast only satisfies the C
    // signature, as reportProgress casts back to const.
    if (progress)
        zip_register_progress_callback_with_state(archive, 0.01, reportProgress, nullptr,
                                                  const_cast<PackageProgress*>(&progress));
    // Compression and encryption happen here; the calls above only recorded what to do.
    if (zip_close(archive) != 0)
        fail(archiveFailure());
    closed = true;

    // The finished archive is read back from the kept buffer: seeking to the end gives its size,
    // then it is read from the start in one go.
    if (zip_source_open(buffer) != 0)
        fail(zip_error_strerror(zip_source_error(buffer)));
    const ScopeExit closeBuffer([buffer] { zip_source_close(buffer); });
    if (zip_source_seek(buffer, 0, SEEK_END) != 0)
        fail(zip_error_strerror(zip_source_error(buffer)));
    const zip_int64_t size = zip_source_tell(buffer);
    if (size < 0 || zip_source_seek(buffer, 0, SEEK_SET) != 0)
        fail(zip_error_strerror(zip_source_error(buffer)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (zip_source_read(buffer, bytes.data(), bytes.size()) != size)
        fail(zip_error_strerror(zip_source_error(buffer)));
    return bytes;
}

void TransferPackage::write(const std::filesystem::path& path, const std::string& password,
                            PackageEncryption encryption, const PackageProgress& progress) const
{
    writeFileAtomically(path, encode(password, encryption, progress));
}

TransferPackage TransferPackage::read(const std::filesystem::path& path, const std::string& password,
                                      const PackageLimits& limits, const PackageProgress& progress)
{
    std::vector<std::uint8_t> archive;
    // The size limit goes into the read itself. Its FileFormatError becomes a refusal, while other
    // exceptions, such as one for an unreadable file, pass to the caller.
    try {
        archive = readFileBytes(path, limits.maxPackageBytes);
    } catch (const FileFormatError&) {
        refuse("it is larger than a package may be");
    }
    return decode(archive, password, limits, progress);
}

TransferPackage TransferPackage::decode(const std::vector<std::uint8_t>& bytes, const std::string& password,
                                        const PackageLimits& limits, const PackageProgress& progress)
{
    // Checked again because callers may pass bytes that did not come through read.
    if (bytes.size() > limits.maxPackageBytes)
        refuse("it is larger than a package may be");
    // libzip reads an empty buffer as a sound archive with no members; no package is empty.
    if (bytes.empty())
        refuse("it is not a ZIP archive (the file is empty)");

    zip_error_t error;
    zip_error_init(&error);
    const ScopeExit finishError([&error] { zip_error_fini(&error); });
    // libzip borrows `bytes` instead of copying them, so they must stay unchanged until the
    // archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr)
        refuse(zipErrorText(&error));
    // ZIP_CHECKCONS makes libzip run stricter consistency checks on the archive's records while
    // opening. Once open, the archive owns `source`, so it is freed by hand only on failure.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        refuse("it is not a package of ours, not even a ZIP archive (" + zipErrorText(&error) + ")");
    }
    const ScopeExit discard([archive] { zip_discard(archive); });

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxMembers)
        refuse("it holds more members than a package may");

    // Every name, encryption and size is checked before a byte is decrypted.
    struct Entry
    {
        zip_uint64_t index;
        std::string name;
        std::uint64_t size;
        bool storedCrcZero;
    };
    std::vector<Entry> entries;
    std::set<std::string> names;
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_ENCRYPTION_METHOD;
        // `valid` tells which fields libzip could fill in; the checks below rely on all three.
        if (zip_stat_index(archive, i, 0, &stat) != 0 || (stat.valid & needed) != needed ||
            stat.name == nullptr)
            refuse("a member cannot be read");
        const std::string name = stat.name;
        // ZIP marks a folder entry by a trailing slash. Testing it first gives it a message of its
        // own instead of the general one for names with a slash.
        if (!name.empty() && name.back() == '/')
            refuse("it holds a folder");
        if (const auto problem = memberNameProblem(name))
            refuse("a member would land outside the data folders (" + *problem + ")");
        if (!names.insert(name).second)
            refuse("the member \"" + name + "\" is held twice");
        if (!encryptionAccepted(stat.encryption_method))
            refuse("the member \"" + name + "\" is not encrypted as a package of ours is");
        if (stat.size == 0)
            refuse("the member \"" + name + "\" is empty");
        // `total` never exceeds the limit, so the subtraction cannot wrap, whereas adding a huge
        // declared size could. With 500 of 512 MiB taken, a 20 MiB member is refused because only
        // 12 are left.
        if (stat.size > limits.maxUnpackedBytes - total)
            refuse("it unpacks to more than a package may");
        total += stat.size;
        const bool crcZero = (stat.valid & ZIP_STAT_CRC) != 0 && stat.crc == 0 &&
                             stat.encryption_method == ZIP_EM_AES_256;
        entries.push_back({i, name, stat.size, crcZero});
    }

    TransferPackage package;
    std::vector<std::uint8_t> chunk(65536);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const Entry& entry = entries[e];
        // A wrong password is not always noticed here, as the check made on opening covers only a
        // byte or two. The rest show up as bad data further down, hence the wording of that
        // refusal.
        zip_file_t* file = zip_fopen_index_encrypted(archive, entry.index, 0, password.c_str());
        if (file == nullptr)
            refuse("the member \"" + entry.name + "\" does not open with the package password (a wrong password)");
        std::vector<std::uint8_t> content;
        bool readFailed = false;
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
            if (n < 0) {
                readFailed = true;
                break;
            }
            if (n == 0)
                break;
            // Content never grows past its declared size, so the total checked in the first pass
            // also bounds the memory used here.
            if (static_cast<std::uint64_t>(n) > entry.size - content.size()) {
                readFailed = true; // longer than its entry says
                break;
            }
            content.insert(content.end(), chunk.begin(), chunk.begin() + n);
        }
        // Must be fetched before zip_fclose, which frees the file object.
        const int readError = zip_file_get_error(file)->zip_err;
        // zip_fclose reports a CRC mismatch found at the end of the member.
        const int closeError = zip_fclose(file);
        // An AES member of the AE-2 form stores a CRC of 0, which the library checks all the same:
        // such a member is taken when its authentication code checks instead.
        bool failed = readFailed || closeError != 0;
        // The second chance is only for a member whose bytes all arrived and whose sole complaint
        // is the CRC; a decompression error or a short member stays failed.
        if (failed && entry.storedCrcZero && content.size() == entry.size &&
            (!readFailed || readError == ZIP_ER_CRC) && (closeError == 0 || closeError == ZIP_ER_CRC))
            failed = !aesMemberAuthenticates(bytes, entry.index, password);
        if (failed || content.size() != entry.size)
            refuse("the member \"" + entry.name + "\" is damaged or was packed with another password: its data does not check");
        package.m_members.push_back({entry.name, std::move(content)});
        // Progress counts members, not bytes: four members report 0.25, 0.5, 0.75 and 1.
        if (progress)
            progress(static_cast<double>(e + 1) / static_cast<double>(entries.size()));
    }
    return package;
}

// Reads only the directory, so it needs no password and applies none of decode's rules:
// unencrypted members and unusable names are listed as they are. Failures throw StratavueError,
// not PackageRefused.
std::vector<TransferPackage::StoredMember>
TransferPackage::storedMembers(const std::vector<std::uint8_t>& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    const ScopeExit finishError([&error] { zip_error_fini(&error); });
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr)
        throw StratavueError(zipErrorText(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        throw StratavueError(zipErrorText(&error));
    }
    const ScopeExit discard([archive] { zip_discard(archive); });
    std::vector<StoredMember> members;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            throw StratavueError(zip_strerror(archive));
        members.push_back({stat.name != nullptr ? stat.name : "", stat.encryption_method,
                           static_cast<std::int32_t>(stat.comp_method)});
    }
    return members;
}
