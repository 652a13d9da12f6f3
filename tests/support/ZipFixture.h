#pragma once

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// ZIP archives made member by member with libzip, for packages the program itself would never
// write: plain members, mixed encryption, folder entries, foreign passwords.
struct ZipFixtureMember
{
    std::string name;
    std::string content;
    std::uint16_t encryption = ZIP_EM_AES_256; // ZIP_EM_NONE, ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256
    std::string password;
    bool folder = false; // a folder entry named `name`
};

inline std::vector<std::uint8_t> zipFixtureArchive(const std::vector<ZipFixtureMember>& members)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        throw std::runtime_error("zip_open_from_source");
    for (const ZipFixtureMember& m : members) {
        if (m.folder) {
            if (zip_dir_add(archive, m.name.c_str(), 0) < 0)
                throw std::runtime_error(zip_strerror(archive));
            continue;
        }
        zip_source_t* data = zip_source_buffer(archive, m.content.data(), m.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, m.name.c_str(), data, 0);
        if (index < 0)
            throw std::runtime_error(zip_strerror(archive));
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
        if (m.encryption != ZIP_EM_NONE && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                                   m.encryption, m.password.c_str()) != 0)
            throw std::runtime_error(zip_strerror(archive));
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error(zip_strerror(archive));
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Replaces every occurrence of `from` by `to` (same length) in the archive's bytes: names in the
// local and central headers, for archives libzip would not write (a name held twice).
inline void replaceArchiveBytes(std::vector<std::uint8_t>& archive, const std::string& from,
                                const std::string& to)
{
    if (from.size() != to.size())
        throw std::logic_error("replaceArchiveBytes needs texts of one length");
    for (std::size_t i = 0; i + from.size() <= archive.size(); ++i)
        if (std::equal(from.begin(), from.end(), archive.begin() + static_cast<std::ptrdiff_t>(i)))
            std::copy(to.begin(), to.end(), archive.begin() + static_cast<std::ptrdiff_t>(i));
}
