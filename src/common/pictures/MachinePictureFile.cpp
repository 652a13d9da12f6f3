/*
 * Loads a picture file into memory and passes the bytes to decodeJpeg, turning a StratavueError
 * from the read or a failed decode into a message in the result.
 */
#include "common/pictures/MachinePictureFile.h"

#include "common/Errors.h"
#include "common/FileIo.h"

#include <filesystem>
#include <utility>

MachinePictureFile readMachinePicture(const std::string& path, Progress* progress, const WantedPictureSize& wanted)
{
    MachinePictureFile file;
    try {
        file.bytes = readFileBytes(path);
    } catch (const StratavueError& error) {
        file.message = error.what();
        return file;
    }
    JpegDecodeResult decoded = decodeJpeg(file.bytes, progress, wanted);
    if (!decoded.ok) {
        // The bytes stay in the result here; this flag separates a bad picture from a file that
        // was not read.
        file.undecodable = true;
        file.message = "The picture ' " + std::filesystem::path(path).filename().string() +
                       " ' cannot be read: " + decoded.error + ". Operation canceled.";
        return file;
    }
    file.ok = true;
    file.image = std::move(decoded.image);
    file.natural = decoded.natural;
    return file;
}
