/*
 * Turns a folder's directory listing into numbered pictures and moves picture bytes between Qt and
 * standard containers. Both lookups list the folder afresh through pictureFiles, so positions and
 * counts follow the disk at that moment and nothing is cached. Positions are 1-based for display,
 * while list indexes are 0-based.
 */
#include "ui/PictureFolder.h"

#include "common/FileIo.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

QStringList pictureFiles(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeIf([](const QString& name) { return isSaveTemporaryName(name.toStdString()); });
    return names;
}

std::optional<FolderPicture> pictureAt(const QString& folder, int index)
{
    const QStringList files = pictureFiles(folder);
    // Must come before the clamp, whose upper bound would be -1 for an empty list.
    if (files.isEmpty())
        return std::nullopt;
    const int count = static_cast<int>(files.size());
    // With 5 files, index 9 becomes 4 (shown as 5 of 5) and index -1 becomes 0.
    index = std::clamp(index, 0, count - 1);
    const QString& file = files.at(index);
    return FolderPicture{folder + "/" + file, QFileInfo(file).completeBaseName(), index + 1, count};
}

std::optional<FolderPicture> pickedPicture(const QString& folder, const QString& picked)
{
    const QFileInfo info(picked);
    // The folder and the bare file name are joined without a separator, hence the precondition on
    // `folder`. Comparing absolute paths lets a relative spelling of the same file match.
    if (picked.isEmpty() || !info.exists() ||
        info.absoluteFilePath() != QFileInfo(folder + info.fileName()).absoluteFilePath())
        return std::nullopt;
    const QStringList files = pictureFiles(folder);
    // Gives -1 for a directory or a save's temporary file, since the listing leaves both out.
    const int k = static_cast<int>(files.indexOf(info.fileName()));
    if (k < 0)
        return std::nullopt;
    return FolderPicture{picked, info.completeBaseName(), k + 1, static_cast<int>(files.size())};
}

void showPictureCounter(QLabel& counter, QSpinBox& stepper, bool& quiet, int position, int count)
{
    counter.setText(QStringLiteral("%1 of %2").arg(position).arg(count));
    // Raised before setRange too, because narrowing the range can itself change the value and
    // signal it.
    quiet = true;
    // A count of 0 still gives the valid range 1 to 1.
    stepper.setRange(1, std::max(count, 1));
    stepper.setValue(position);
    quiet = false;
}

QByteArray pictureBytes(std::span<const std::uint8_t> bytes)
{
    // Copies the bytes, so the result outlives the span.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::span<const std::uint8_t> pictureBytes(const QByteArray& bytes)
{
    // Only a view: the array must stay alive and unmodified while the span is used.
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}
