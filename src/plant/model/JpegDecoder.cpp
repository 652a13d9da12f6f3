#include "plant/model/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>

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

// Runs the decompression; jumps back through the error manager on any error. `out` belongs to the
// caller, so nothing of this frame needs to survive the jump.
bool decompress(jpeg_decompress_struct& cinfo, ReturningErrorManager& errors,
                std::span<const std::uint8_t> bytes, DecodedJpeg& out)
{
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool gray = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    if (!gray && cinfo.num_components != 3) {
        std::snprintf(errors.text, sizeof errors.text, "Unsupported JPEG color space");
        return false;
    }
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * 3;
    out.rgb.assign(rowBytes * static_cast<std::size_t>(out.height), 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(out.width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        std::uint8_t* target = out.rgb.data() + y * rowBytes;
        if (gray) {
            for (int x = 0; x < out.width; ++x)
                target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = row[static_cast<std::size_t>(x)];
        } else {
            std::copy(row.begin(), row.end(), target);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

JpegDecodeResult decodeJpeg(std::span<const std::uint8_t> bytes)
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
    jpeg_create_decompress(&cinfo);
    result.ok = decompress(cinfo, errors, bytes, result.image);
    jpeg_destroy_decompress(&cinfo);
    if (!result.ok) {
        result.error = errors.text;
        result.image = DecodedJpeg{};
    }
    return result;
}
