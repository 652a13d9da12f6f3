#pragma once

#include "common/pictures/PictureBounds.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// A JPEG picture decoded by libjpeg: rows of 8-bit RGB pixels, top row first.
struct DecodedJpeg
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3 bytes
};

// The smallest size a picture of the given natural size is wanted at; the decoder may then decode
// it at a reduced scale (a half, a quarter or an eighth) that is still at least that size.
struct PictureSize
{
    int width = 0;
    int height = 0;
};
using WantedPictureSize = std::function<PictureSize(PictureSize natural)>;

struct JpegDecodeResult
{
    bool ok = false;
    std::string error; // libjpeg's description of what was wrong, when not ok
    DecodedJpeg image;
    PictureSize natural; // the picture's own size, which `image` has unless it was reduced
};

class Progress;

// Decodes a whole JPEG file held in memory. A truncated or corrupt stream (also one libjpeg would
// only warn about and pad with grey) and an unsupported colour space give ok = false and the
// reason; libjpeg's errors return here instead of ending the program. A picture that declares more
// than kMaxPicturePixels or needs more than kMaxPictureBytes (its pixels and, for a picture of
// several scans, libjpeg's buffer of all its coefficients) is refused after its header, before
// anything is decoded; one whose scans read so far pass kMaxPictureScanPixels is refused at that
// scan. With `progress`, the decoder
// reports its work in per mille (step of 1000) and stops with the error "Canceled" once a cancel
// is requested. With `wanted`, a picture larger than the size it is wanted at is decoded at the
// smallest of libjpeg's reduced scales that still gives that size: far less memory and work.
JpegDecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, Progress* progress = nullptr,
                            const WantedPictureSize& wanted = {});
