#pragma once

#include <zip.h>

#include <filesystem>
#include <string>

// The text of one member of a ZIP archive (an .xlsx workbook's sheet or styles); empty when the
// archive or the member cannot be read.
inline std::string zipMemberText(const std::filesystem::path& archivePath, const char* member)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    std::string text;
    if (zip_file_t* file = zip_fopen(archive, member, 0)) {
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return text;
}
