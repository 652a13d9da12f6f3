#pragma once

// The frame of the machine picture's preview on the "Materials && Files" page, inside the box
// 262 wide at x 372 and 311 high at y 10: a picture at least as wide as high (or up to 1.187 times
// higher than wide) fills the width, a taller one the height; centred; the aspect of a wide picture
// is taken as at most 1.5. Rounded to the nearest integer, halves to even.
struct PreviewFrame
{
    int left = 372, top = 10, width = 262, height = 311;
    bool operator==(const PreviewFrame&) const = default;
};

// The frame with no picture: the whole box.
inline constexpr PreviewFrame kEmptyPreviewFrame{};
PreviewFrame machinePreviewFrame(int width, int height);
