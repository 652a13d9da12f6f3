/*
 * Decodes a picture from memory and aborts when a successful result contradicts itself: three
 * bytes for each pixel, and no more than kMaxPicturePixels.
 */
#include "FuzzTarget.h"

#include "common/pictures/JpegDecoder.h"

#include <cstdlib>

SV_FUZZ_TARGET(Jpeg)
{
    const JpegDecodeResult result = decodeJpeg(fuzzBytes(data, size));
    if (result.ok && result.image.rgb.size() != std::size_t(result.image.width) * result.image.height * 3)
        std::abort();
    // Widened to 64 bits before the multiplication, so a large width times height can't wrap round
    // in 32 bits and slip under the limit.
    if (result.ok && std::uint64_t(result.image.width) * result.image.height > kMaxPicturePixels)
        std::abort();
    return 0;
}
