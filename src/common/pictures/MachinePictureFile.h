#pragma once

#include "common/pictures/JpegDecoder.h"

#include <cstdint>
#include <string>
#include <vector>

// A machine picture read from its file: the file's own bytes (what a save into an image folder
// writes) and the decoded picture, or the message to show.
struct MachinePictureFile
{
    bool ok = false;
    // The file was read but is no JPEG picture that can be shown.
    bool undecodable = false;
    std::string message;
    std::vector<std::uint8_t> bytes;
    DecodedJpeg image;
    PictureSize natural; // the picture's own size; `image` is smaller when decoded reduced
};

class Progress;

// Reads and decodes the picture at `path`. A file that cannot be read gives the file error's text;
// one that cannot be decoded "The picture ' <name> ' cannot be read: <reason>. Operation canceled."
// `progress` (optional) sees the decoder's per mille and may cancel it; with `wanted` the picture
// may be decoded reduced (see decodeJpeg).
MachinePictureFile readMachinePicture(const std::string& path, Progress* progress = nullptr,
                                      const WantedPictureSize& wanted = {});
