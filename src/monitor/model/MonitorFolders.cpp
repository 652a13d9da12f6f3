/*
 * Deletes the dotted files directly inside one folder, without descending into subfolders. Error
 * codes replace exceptions when opening, checking and removing, so one stubborn file does not stop
 * the rest.
 */
#include "monitor/model/MonitorFolders.h"

#include <system_error>

int removeDottedFiles(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A missing or unreadable folder counts as having nothing to delete.
    if (error)
        return 0;
    int removed = 0;
    for (const auto& entry : it) {
        std::error_code statusError;
        // A link to a folder counts as a folder: neither is touched.
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError))
            continue;
        if (entry.path().filename().string().find('.') == std::string::npos)
            continue;
        std::error_code removeError;
        if (std::filesystem::remove(entry.path(), removeError))
            ++removed;
    }
    return removed;
}
