/*
 * Fits a picture's aspect ratio into a frame of fixed height by scaling width and left edge about
 * a fixed centre.
 */
#include "plant/MachineImageFrame.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return static_cast<int>(lower) + 1;
    if (fraction < 0.5)
        return static_cast<int>(lower);
    // Exact halves land here: 2.5 has the even lower neighbour 2 and stays 2, 3.5 has the odd 3
    // and becomes 4.
    const int even = static_cast<int>(lower);
    return even % 2 == 0 ? even : even + 1;
}

} // namespace

MachineImageFrame layoutMachineImageFrame(int width, int height)
{
    if (width <= 0 || height <= 0)
        return kEmptyMachineImageFrame;
    MachineImageFrame frame;
    frame.top = 10;
    frame.height = 280;
    // A picture of 100 x 200 has a = 2: width 140, left 218 - 70 = 148.
    if (width < height) {
        const double a = static_cast<double>(height) / width;
        frame.width = roundHalfEven(280.0 / a);
        frame.left = roundHalfEven(218.0 - 140.0 / a);
    } else {
        // A picture of 400 x 200 has ratio 2, capped to 1.5: width 420, left 218 - 210 = 8.
        const double r = std::min(static_cast<double>(width) / height, 1.5);
        frame.width = roundHalfEven(280.0 * r);
        frame.left = roundHalfEven(218.0 - 140.0 * r);
    }
    return frame;
}
