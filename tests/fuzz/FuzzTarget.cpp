/*
 * Keeps the list of fuzz targets and gives path-based readers a temporary file or folder per
 * target and process.
 */
#include "FuzzTarget.h"

#include <fstream>
#include <stdexcept>
#include <unistd.h>

std::vector<FuzzTargetEntry>& fuzzTargets()
{
    // Constructed on first call, so registrations during static initialization work in any order.
    static std::vector<FuzzTargetEntry> targets;
    return targets;
}

bool registerFuzzTarget(const char* name, FuzzEntry entry)
{
    fuzzTargets().push_back({name, entry});
    return true;
}

std::filesystem::path fuzzFile(const char* target, const std::uint8_t* data, std::size_t size)
{
    // The process id ends the name because FuzzRegressionTest's cleanup matches that suffix.
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("sv_fuzz_" + std::string(target) + "_" + std::to_string(::getpid()));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushing here also catches a failed open.
    if (!out.flush())
        throw std::runtime_error("cannot write the fuzz input " + path.string());
    return path;
}

std::filesystem::path fuzzFolder(const char* target)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("sv_fuzz_" + std::string(target) + "_dir_" + std::to_string(::getpid()));
    // An existing folder is kept, contents included.
    std::filesystem::create_directories(path);
    return path;
}
