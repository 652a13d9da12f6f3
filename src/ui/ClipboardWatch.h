#pragma once

#include "common/GridSheet.h"

#include <QByteArray>
#include <QString>

// The program's watch on the system clipboard.
//
// ClipboardChangeCount follows the clipboard: a command that wants to know whether the clipboard
// still holds what it put there sets it to a mark (Copy Rows sets 4444) just before it copies; the
// main window's QClipboard::dataChanged connection calls noteClipboardChange(), which adds 1
// whenever the clipboard holds data. Qt emits dataChanged for our own copy too, so the count reads
// mark + 1 right after it and more once anything else was copied, in this program or another.
int& clipboardChangeCount();
void noteClipboardChange();

// Puts the grid's own copy of a range on the clipboard as tab-separated text; a non-empty
// ownData also goes on it under ownMimeType (for a paste that wants more than the text shows).
void putGridCopyOnClipboard(const GridSheet& sheet, const GridSheet::Range& range,
                            const QString& ownMimeType = {}, const QByteArray& ownData = {});

// The clipboard's data of that MIME type (empty when it holds none).
QByteArray clipboardData(const QString& mimeType);
