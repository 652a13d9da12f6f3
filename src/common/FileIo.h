#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Most bytes readFileBytes reads unless its caller names its format's own limit; far above any
// record file of the system.
inline constexpr std::uintmax_t kDefaultMaxFileBytes = std::uintmax_t{64} << 20;

// Reads a whole regular file of at most maxBytes. The file is opened without blocking, so a named
// pipe cannot hold the caller, and anything but a regular file (a pipe, a device, a folder) is
// refused with FileIoError before a byte is read. A file longer than maxBytes is refused unread
// with FileFormatError: no file of the caller's format is that long. Throws FileIoError when the
// file cannot be opened or read.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path,
                                        std::uintmax_t maxBytes = kDefaultMaxFileBytes);

// Flushes an open file's data to the disk: 0, or the error number. The program takes the disk's
// own (flushFileToDisk, fsync); tests and benchmarks put in one that leaves the disk alone.
using FileFlush = std::function<int(int fd)>;
int flushFileToDisk(int fd);

// The one way every writer saves: the bytes go to a temporary file beside the target, are flushed
// (by `flush`) and renamed over the target, so a failure at any step leaves the old file as it was.
// The temporary file is hidden and unique per save (".NAME.XXXXXX.sv-save"), so no listing takes
// it and two saves never share one. Throws FileIoError; the temporary file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         const FileFlush& flush);

// True for the name of a save's temporary file; every folder listing of the program skips these.
bool isSaveTemporaryName(const std::string& fileName);

// Removes the temporary files that saves killed before their rename left in folder; returns how
// many. Other files and sub-folders are left alone.
int removeStaleSaveTemporaries(const std::filesystem::path& folder);

// Read-only attribute handling as the files need it (owner write permission on Linux). Only
// regular files carry the attribute: setReadOnly leaves anything else (a device, a pipe) alone.
bool isReadOnly(const std::filesystem::path& path);
void setReadOnly(const std::filesystem::path& path, bool readOnly);

// The names of the regular files in folder, sorted; only those whose extension is exactly
// `extension` (".dsn") when it is given. Save temporaries are skipped. A missing or unreadable
// folder gives none.
std::vector<std::string> regularFileNames(const std::filesystem::path& folder,
                                          const std::string& extension = {});
