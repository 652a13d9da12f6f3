#pragma once

#include <filesystem>

// The machine configuration folder holds only configuration files without an extension (and the
// images folder): every regular file whose name contains a dot is deleted when the monitor opens.
// Folders are never touched. Returns the number of files deleted; files that cannot be deleted
// are left.
int removeDottedFiles(const std::filesystem::path& folder);
