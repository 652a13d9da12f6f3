/*
 * Fits a picture's width and height into a fixed box, with the aspect ratio deciding which side is
 * filled.
 */
#include "monitor/model/config/MachinePreviewFrame.h"

#include <algorithm>
#include <cmath>

namespace {

int roundEven(double value)
{
    return int(std::nearbyint(value));
}

PreviewFrame fillWidth(double aspect)
{
    // An aspect of 1.5 gives height 174.67, rounded to 175, and top 78.17, rounded to 78.
    return PreviewFrame{372, roundEven(165.5 - 131.0 / aspect), 262, roundEven(262.0 / aspect)};
}

} // namespace

PreviewFrame machinePreviewFrame(int width, int height)
{
    if (width <= 0 || height <= 0)
        return kEmptyPreviewFrame;
    if (width >= height)
        return fillWidth(std::min(double(width) / height, 1.5));
    const double aspect = double(height) / width;
    if (aspect < 1.187)
        return fillWidth(aspect);
    return PreviewFrame{roundEven(503.0 - 155.5 / aspect), 10, roundEven(311.0 / aspect), 311};
}
