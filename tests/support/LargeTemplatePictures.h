#pragma once

#include "support/ManyScanJpeg.h"

#include <string>

// Puts two 8000 x 8000 pictures and a progressive one of many scans at the end of a report
// template: merging or reading it on the window's thread holds that thread for hundreds of
// milliseconds. False when the template has no closing brace.
inline bool addLargePicturesToTemplate(const std::string& templatePath)
{
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    return addToRtfFileEnd(templatePath,
                           large + large + rtfJpegPicture(manyScanJpeg(600, 600), 600, 600, 3000) + "\\par ");
}
