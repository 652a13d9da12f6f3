/*
 * Turns the picture bounds into refusal texts, where an empty string means the picture is
 * accepted.
 */
#include "common/pictures/PictureBounds.h"

std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t bytes)
{
    const std::string size = "Picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // 8000 x 8000 is exactly 64,000,000 pixels and passes; 8001 x 8000 is refused.
    if (width * height > kMaxPicturePixels)
        return size + " is larger than the " + std::to_string(kMaxPicturePixels / 1'000'000) +
               " million pixels that can be shown";
    constexpr std::uint64_t mb = 1024 * 1024;
    // The size is rounded up, so one byte over the bound reads as 513 MB and not as the 512 MB
    // that is allowed.
    if (bytes > kMaxPictureBytes)
        return size + " needs " + std::to_string((bytes + mb - 1) / mb) + " MB to decode, more than the " +
               std::to_string(kMaxPictureBytes / mb) + " MB a picture may take";
    return {};
}

std::string pictureScanRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t scans)
{
    // At 64,000,000 pixels the sixteenth scan still passes and the seventeenth is refused.
    if (scans * width * height <= kMaxPictureScanPixels)
        return {};
    return "Picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels in " +
           std::to_string(scans) + " or more scans is more work to decode than the " +
           std::to_string(kMaxPictureScanPixels / 1'000'000) + " million pixels times scans that can be shown";
}
