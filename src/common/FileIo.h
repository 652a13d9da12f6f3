#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

// Reads a whole file; throws FileIoError when it cannot be opened or read.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// The one way every writer saves: the bytes go to a temporary file beside the target, are flushed
// to disk and renamed over the target, so a failure at any step leaves the old file as it was.
// Throws FileIoError; the temporary file is removed on failure.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Read-only attribute handling as the files need it (owner write permission on Linux).
bool isReadOnly(const std::filesystem::path& path);
void setReadOnly(const std::filesystem::path& path, bool readOnly);
