/*
 * Counts clipboard changes in one program-wide counter and moves grid ranges and typed data to and
 * from the clipboard.
 */
#include "ui/ClipboardWatch.h"

#include "common/GridText.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

int& clipboardChangeCount()
{
    static int count = 0;
    return count;
}

void noteClipboardChange()
{
    // A cleared clipboard also signals a change, but without formats it leaves the count as it
    // was.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data != nullptr && !data->formats().isEmpty())
        ++clipboardChangeCount();
}

void putGridCopyOnClipboard(const GridSheet& sheet, const GridSheet::Range& range, const QString& ownMimeType,
                            const QByteArray& ownData)
{
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(gridRangeText(sheet, range)));
    if (!ownMimeType.isEmpty() && !ownData.isEmpty())
        data->setData(ownMimeType, ownData);
    // The clipboard takes ownership of data, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

QByteArray clipboardData(const QString& mimeType)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(mimeType) ? data->data(mimeType) : QByteArray{};
}
