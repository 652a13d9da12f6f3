#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A transfer package: a ZIP archive of files under bare names, every member deflated and
// encrypted with one password. Writing uses AES-256; reading takes AES-256 and traditional PKWARE
// encryption, so that packages of either kind open.

// A package that must not be unpacked: not a ZIP archive, a member not encrypted or not
// decryptable with the password, a failed CRC, an empty member, an unsafe or repeated name, a
// folder entry, or a package beyond the limits. Nothing of it is to be trusted.
class PackageRefused : public StratavueError
{
public:
    using StratavueError::StratavueError;
};

enum class PackageEncryption
{
    Aes256,
    TraditionalPkware, // only to read and test packages written that way; weak
};

struct PackageMember
{
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// What a package may hold at most; anything larger is refused before it is unpacked.
struct PackageLimits
{
    std::uintmax_t maxPackageBytes = std::uintmax_t{256} << 20;
    std::size_t maxMembers = 2000;
    std::uintmax_t maxUnpackedBytes = std::uintmax_t{512} << 20;
};

// Progress of writing or reading, 0 to 1.
using PackageProgress = std::function<void(double)>;

class TransferPackage
{
public:
    // Members in the order added. A member of a name already held replaces the earlier one's
    // bytes at its place, so a package never holds a name twice.
    void add(std::string name, std::vector<std::uint8_t> bytes);
    const std::vector<PackageMember>& members() const { return m_members; }
    const PackageMember* find(const std::string& name) const;

    // The archive's bytes: every member deflated and encrypted with the password. Throws
    // StratavueError when a name is unsafe (see memberNameProblem) or libzip fails.
    std::vector<std::uint8_t> encode(const std::string& password,
                                     PackageEncryption encryption = PackageEncryption::Aes256,
                                     const PackageProgress& progress = {}) const;
    // Writes the archive through a temporary file beside the target renamed over it, so a failed
    // write leaves an earlier package of that name intact. Throws FileIoError or StratavueError.
    void write(const std::filesystem::path& path, const std::string& password,
               PackageEncryption encryption = PackageEncryption::Aes256,
               const PackageProgress& progress = {}) const;

    // Opens a package and reads every member to its end with the password. Every member must be
    // encrypted (AES-256 or traditional PKWARE), decrypt, pass its CRC check, hold at least one
    // byte and carry a safe name held once. Throws PackageRefused for a package that fails any
    // of these or the limits, FileIoError when the file cannot be read.
    static TransferPackage read(const std::filesystem::path& path, const std::string& password,
                                const PackageLimits& limits = {}, const PackageProgress& progress = {});
    static TransferPackage decode(const std::vector<std::uint8_t>& archive, const std::string& password,
                                  const PackageLimits& limits = {}, const PackageProgress& progress = {});

    // The encryption method libzip reports for each member of an archive, in archive order
    // (ZIP_EM_* values), for checks of what was written.
    struct StoredMember
    {
        std::string name;
        std::uint16_t encryption = 0;
        std::int32_t compression = 0;
    };
    static std::vector<StoredMember> storedMembers(const std::vector<std::uint8_t>& archive);

    // Why a member name cannot be unpacked as a bare file name, or nothing when it can: empty,
    // absolute, holding "/", "\", "..", a drive prefix or a control character, or "." alone.
    static std::optional<std::string> memberNameProblem(const std::string& name);

private:
    std::vector<PackageMember> m_members;
};
