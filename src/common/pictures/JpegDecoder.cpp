#include "common/pictures/JpegDecoder.h"

#include "common/Progress.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include <jpeglib.h>

namespace {

// libjpeg calls error_exit on a fatal error and emit_message(-1) on a warning such as a premature
// end of data; both jump back to the decoder with the library's text.
struct ReturningErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX];
};

// libjpeg calls the monitor between rows of every pass; it bounds the work of the scans read so
// far, reports the share done and takes a cancel request.
struct WorkMonitor
{
    jpeg_progress_mgr base;
    ReturningErrorManager* errors = nullptr;
    Progress* progress = nullptr;
    int lastPerMille = -1;
};

void errorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ReturningErrorManager*>(cinfo->err);
    manager->base.format_message(cinfo, manager->text);
    std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        errorExit(cinfo);
}

void outputMessage(j_common_ptr) {}

// Copies a refusal's text into the error text; false when there is none.
bool refused(ReturningErrorManager& errors, const std::string& why)
{
    if (why.empty())
        return false;
    std::snprintf(errors.text, sizeof errors.text, "%s", why.c_str());
    return true;
}

[[noreturn]] void failWith(ReturningErrorManager& errors)
{
    std::longjmp(errors.jump, 1);
}

// The share of the work done, in per mille: a multi-scan picture first reads its scans (their
// number is not known ahead, so the share approaches 900), then every picture puts out its rows.
int perMilleDone(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.output_scanline == 0 && cinfo.progressive_mode) {
        const jpeg_progress_mgr& p = *cinfo.progress;
        const double scan = p.pass_limit > 0 ? double(p.pass_counter) / double(p.pass_limit) : 0.0;
        const double scans = std::max(cinfo.input_scan_number - 1, 0) + scan;
        return static_cast<int>(900.0 * scans / (scans + 1.0));
    }
    const double rows = cinfo.output_height > 0 ? double(cinfo.output_scanline) / cinfo.output_height : 0.0;
    const int rowsShare = cinfo.progressive_mode ? 100 : 1000;
    return 1000 - rowsShare + static_cast<int>(rowsShare * rows);
}

void monitorWork(j_common_ptr common)
{
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    auto* monitor = reinterpret_cast<WorkMonitor*>(common->progress);
    ReturningErrorManager& errors = *monitor->errors;
    const auto scans = static_cast<std::uint64_t>(std::max(cinfo->input_scan_number, 1));
    if (refused(errors, pictureScanRefusal(cinfo->image_width, cinfo->image_height, scans)))
        failWith(errors);
    if (monitor->progress == nullptr)
        return;
    if (monitor->progress->cancelRequested()) {
        std::snprintf(errors.text, sizeof errors.text, "Canceled");
        failWith(errors);
    }
    const int done = perMilleDone(*cinfo);
    if (done != monitor->lastPerMille) {
        monitor->lastPerMille = done;
        monitor->progress->report(done, 1000);
    }
}

// Reads the header; false with the reason in `errors` for a stream libjpeg refuses or an
// unsupported colour space. Nothing in this frame has a destructor,
// so the error jump skips nothing.
bool readHeader(jpeg_decompress_struct& cinfo, ReturningErrorManager& errors, std::span<const std::uint8_t> bytes)
{
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.num_components != 3) {
        std::snprintf(errors.text, sizeof errors.text, "Unsupported JPEG color space");
        return false;
    }
    return true;
}

// Decodes the rows into `rgb` (width x height x 3 bytes, owned by the caller and sized before the
// first row is read). The row buffer comes from libjpeg's own pool, freed with the decompressor,
// and this frame holds nothing with a destructor, so the error jump skips nothing.
bool readRows(jpeg_decompress_struct& cinfo, ReturningErrorManager& errors, std::uint8_t* rgb)
{
    if (setjmp(errors.jump) != 0)
        return false;
    const bool gray = cinfo.out_color_space == JCS_GRAYSCALE;
    const std::size_t width = cinfo.output_width;
    const std::size_t rowBytes = width * 3;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width * cinfo.output_components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, row, 1);
        std::uint8_t* target = rgb + y * rowBytes;
        if (gray) {
            for (std::size_t x = 0; x < width; ++x)
                target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = row[0][x];
        } else {
            std::copy(row[0], row[0] + rowBytes, target);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The memory decoding takes: the RGB rows and, for a picture of several scans, libjpeg's buffer of
// every component's coefficients (64 of two bytes per block).
std::uint64_t decodingBytes(jpeg_decompress_struct& cinfo)
{
    std::uint64_t bytes = std::uint64_t(cinfo.image_width) * cinfo.image_height * 3;
    if (jpeg_has_multiple_scans(&cinfo))
        for (int c = 0; c < cinfo.num_components; ++c)
            bytes += std::uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks * 128;
    return bytes;
}

// The largest of libjpeg's reductions (1/8, 1/4, 1/2) that keeps the picture at least the size it
// is wanted at; 1 when it is wanted whole or no larger than it is.
unsigned reductionFor(const jpeg_decompress_struct& cinfo, const WantedPictureSize& wanted)
{
    if (!wanted)
        return 1;
    const PictureSize natural{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
    const PictureSize size = wanted(natural);
    if (size.width <= 0 || size.height <= 0)
        return 1;
    for (const unsigned denominator : {8u, 4u, 2u}) {
        const auto reduced = [denominator](unsigned side) { return (side + denominator - 1) / denominator; };
        if (reduced(cinfo.image_width) >= unsigned(size.width) && reduced(cinfo.image_height) >= unsigned(size.height))
            return denominator;
    }
    return 1;
}

bool startDecompress(jpeg_decompress_struct& cinfo, ReturningErrorManager& errors, unsigned reduction)
{
    if (setjmp(errors.jump) != 0)
        return false;
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction;
    cinfo.out_color_space = cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    return true;
}

// Runs the decompression in steps, each of which may return through the error jump; the picture's
// buffer is sized between them, outside any jump.
bool decompress(jpeg_decompress_struct& cinfo, ReturningErrorManager& errors,
                std::span<const std::uint8_t> bytes, const WantedPictureSize& wanted, JpegDecodeResult& result)
{
    DecodedJpeg& out = result.image;
    if (!readHeader(cinfo, errors, bytes))
        return false;
    if (refused(errors, pictureSizeRefusal(cinfo.image_width, cinfo.image_height, decodingBytes(cinfo))))
        return false;
    result.natural = {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
    if (!startDecompress(cinfo, errors, reductionFor(cinfo, wanted)))
        return false;
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    try {
        out.rgb.assign(std::size_t(cinfo.output_width) * cinfo.output_height * 3, 0);
    } catch (const std::bad_alloc&) {
        std::snprintf(errors.text, sizeof errors.text, "Insufficient memory");
        return false;
    }
    return readRows(cinfo, errors, out.rgb.data());
}

} // namespace

JpegDecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, Progress* progress, const WantedPictureSize& wanted)
{
    JpegDecodeResult result;
    if (bytes.empty()) {
        result.error = "Empty input file";
        return result;
    }
    jpeg_decompress_struct cinfo{};
    ReturningErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = errorExit;
    errors.base.emit_message = emitMessage;
    errors.base.output_message = outputMessage;
    WorkMonitor monitor{};
    monitor.base.progress_monitor = monitorWork;
    monitor.errors = &errors;
    monitor.progress = progress;
    jpeg_create_decompress(&cinfo);
    cinfo.progress = &monitor.base;
    result.ok = decompress(cinfo, errors, bytes, wanted, result);
    jpeg_destroy_decompress(&cinfo);
    if (!result.ok) {
        result.error = errors.text;
        result.image = DecodedJpeg{};
        result.natural = {};
    } else if (progress != nullptr) {
        progress->report(1000, 1000);
    }
    return result;
}
