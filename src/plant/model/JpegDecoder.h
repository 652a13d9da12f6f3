#pragma once

#include "plant/model/PictureBounds.h"

#include <cstdint>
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

struct JpegDecodeResult
{
    bool ok = false;
    std::string error; // libjpeg's description of what was wrong, when not ok
    DecodedJpeg image;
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
// is requested.
JpegDecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, Progress* progress = nullptr);
