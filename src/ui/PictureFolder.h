#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>

class QLabel;
class QSpinBox;

// The picture files of an image folder as the image pages browse them: by name, without the
// temporary files of an unfinished save.
QStringList pictureFiles(const QString& folder);

// One of a folder's pictures: its path, its name without extension, its position (1-based) and
// the folder's picture count.
struct FolderPicture
{
    QString path;
    QString name;
    int position = 0;
    int count = 0;
};

// The picture at `index` (clamped to the files); nothing when the folder holds none.
std::optional<FolderPicture> pictureAt(const QString& folder, int index);

// A picked file that lies in the folder (folder ends with a separator) as one of its pictures;
// nothing for a file elsewhere or one that does not exist.
std::optional<FolderPicture> pickedPicture(const QString& folder, const QString& picked);

// Shows "position of count" and sets the stepper to the position; `quiet` is set meanwhile so
// that the stepper's change handler does not show the picture again.
void showPictureCounter(QLabel& counter, QSpinBox& stepper, bool& quiet, int position, int count);

// The bytes of a file as a QByteArray and back.
QByteArray pictureBytes(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> pictureBytes(const QByteArray& bytes);
