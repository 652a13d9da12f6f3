#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

// The machine's folder in memory (/dev/shm) where it has one, else the system temporary folder: for
// whole runs on the deterministic harness, whose saves (a temporary file renamed over the old one)
// would otherwise wait on the disk, so that a run's time is the code's.
inline std::filesystem::path memoryTempBase()
{
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0)
        return shm;
    return std::filesystem::temp_directory_path();
}

// A fresh folder of its own under `base`, by default the system temporary folder (sv_<label>_XXXXXX,
// unique even when several test runs share the machine), removed with everything in it on
// destruction.
class TempFolder
{
public:
    explicit TempFolder(const std::string& label = "test",
                        const std::filesystem::path& base = std::filesystem::temp_directory_path())
    {
        std::string pattern = (base / ("sv_" + label + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder for " + pattern);
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};
