#pragma once

// Where the Images tab places its picture frame: always 280 pixels high at top 10, centred on
// x = 218, as wide as the picture's aspect ratio asks but at most 3:2.
struct MachineImageFrame
{
    int left = 8;
    int top = 10;
    int width = 420;
    int height = 280;

    bool operator==(const MachineImageFrame&) const = default;
};

// The empty frame: 420 x 280 at (8, 10).
inline constexpr MachineImageFrame kEmptyMachineImageFrame{};

// The frame for a picture of width x height pixels; results rounded half to even.
MachineImageFrame layoutMachineImageFrame(int width, int height);
