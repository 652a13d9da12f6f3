/*
 * Flattens a document's top-level tables into plain strings, one per table row, in document order.
 */
#pragma once

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

// The texts of every table cell of a document, row by row, cells joined by "|".
inline QStringList documentTableRows(const QTextDocument& document)
{
    QStringList rows;
    // Only direct children of the root frame are visited, so nested tables add no rows.
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            for (int r = 0; r < table->rows(); ++r) {
                QStringList cells;
                for (int c = 0; c < table->columns(); ++c) {
                    // A merged cell is returned for each grid position it spans, so its text
                    // repeats.
                    const QTextTableCell cell = table->cellAt(r, c);
                    QTextCursor cursor(cell.firstCursorPosition());
                    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    // Paragraph breaks inside a cell come back as U+2029, not as '\n'.
                    cells << cursor.selectedText();
                }
                rows << cells.join('|');
            }
    return rows;
}
