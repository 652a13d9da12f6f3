#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/FileIo.h"

#include <algorithm>
#include <iterator>

#include <jpeglib.h>

// A legal progressive JPEG of width x height colour pixels in many scans: every coefficient of
// every component is sent in its own band, bit by bit by successive approximation (11 scans each),
// which makes 2090 scans. A decoder reads every pixel once per scan, so such a picture of a
// modest size takes a long time to decode while the file stays small.
inline std::vector<std::uint8_t> manyScanJpeg(int width, int height)
{
    constexpr int kTopBit = 10; // the highest successive-approximation bit libjpeg writes
    std::vector<jpeg_scan_info> scans;
    jpeg_scan_info dc{3, {0, 1, 2, 0}, 0, 0, 0, kTopBit};
    scans.push_back(dc);
    for (int bit = kTopBit; bit > 0; --bit)
        scans.push_back({3, {0, 1, 2, 0}, 0, 0, bit, bit - 1});
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {component, 0, 0, 0}, k, k, 0, kTopBit});
            for (int bit = kTopBit; bit > 0; --bit)
                scans.push_back({1, {component, 0, 0, 0}, k, k, bit, bit - 1});
        }

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE((x * 255) / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE((y * 255) / height);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(((x ^ y) & 0x20) ? 200 : 40);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// A baseline (or progressive) JPEG of width x height colour pixels (a smooth gradient), written row
// by row so that even a picture of the largest size takes little memory to make.
inline std::vector<std::uint8_t> gradientJpeg(int width, int height, bool progressive = false)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 75, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const long y = static_cast<long>(cinfo.next_scanline);
        for (long x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = JSAMPLE((x * 255) / width);
            row[std::size_t(x) * 3 + 1] = JSAMPLE((y * 255) / height);
            row[std::size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

// The number of scans (start-of-scan markers) in a JPEG stream, for a check of the fixture.
inline int jpegScanCount(const std::vector<std::uint8_t>& jpeg)
{
    int scans = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            ++scans;
    return scans;
}

// An RTF picture group holding `jpeg` (declared `width` x `height` pixels), shown `goalTwips` a side.
inline std::string rtfJpegPicture(const std::vector<std::uint8_t>& jpeg, int width, int height, int goalTwips)
{
    static const char* const hex = "0123456789abcdef";
    std::string rtf = "{\\pict\\jpegblip\\picw" + std::to_string(width) + "\\pich" + std::to_string(height) +
                      "\\picwgoal" + std::to_string(goalTwips) + "\\pichgoal" + std::to_string(goalTwips) +
                      " ";
    rtf.reserve(rtf.size() + jpeg.size() * 2 + 1);
    for (const std::uint8_t b : jpeg) {
        rtf += hex[b >> 4];
        rtf += hex[b & 15];
    }
    return rtf + "}";
}

// Puts `rtf` (pictures, say) at the end of the RTF file's text, before its closing brace; false when
// the file has no closing brace.
inline bool addToRtfFileEnd(const std::string& path, const std::string& rtf)
{
    std::vector<std::uint8_t> bytes = readFileBytes(path);
    const auto end = std::find(bytes.rbegin(), bytes.rend(), std::uint8_t('}'));
    if (end == bytes.rend())
        return false;
    bytes.insert(std::prev(end.base()), rtf.begin(), rtf.end());
    writeFileAtomically(path, bytes);
    return true;
}
