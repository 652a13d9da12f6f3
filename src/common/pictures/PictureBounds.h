#pragma once

#include <cstdint>
#include <string>

// The bounds on every picture the program reads, whatever its kind. A picture's header declares its
// size before its data is read; these bounds refuse one that would take more pixels, decoding work
// or memory than any window shows or a desktop can spare.

// Pixels (width x height): far more than any frame shows.
inline constexpr std::uint64_t kMaxPicturePixels = 64'000'000;

// Decoding work in pixels times scans: a progressive picture reads every pixel once per scan, so a
// legal picture of many scans can take minutes. Sixteen scans of the largest picture; ordinary
// progressive pictures have about ten.
inline constexpr std::uint64_t kMaxPictureScanPixels = 16 * kMaxPicturePixels;

// Memory to decode one picture: its decoded pixels and the decoder's own buffers.
inline constexpr std::uint64_t kMaxPictureBytes = 512ull * 1024 * 1024;

// Why a picture of width x height pixels that takes `bytes` of memory to decode is refused, naming
// the bound it passes (pixels first); empty when it passes neither.
std::string pictureSizeRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t bytes);

// Why a picture whose scans read so far make more work than kMaxPictureScanPixels is refused;
// empty while within.
std::string pictureScanRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t scans);
