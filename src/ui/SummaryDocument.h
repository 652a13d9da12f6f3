#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QTextCursor;
class QTextDocument;
class QTextEdit;

// Helpers of the summary documents that windows build from merged reports and chart pictures.

// Appends the whole of source at the end of the editor's document, as a paste at the end would:
// a non-empty last paragraph is ended first, pictures come with their images, and the caret ends
// after the appended content. The clipboard is not used. Returns where the appended content starts.
int appendDocumentAtEnd(QTextEdit& editor, const QTextDocument& source);

// Scrolls the editor to show its document from the paragraph at `position`: that paragraph at the
// top of the view (the page's top for the first) and the view fully left, as a reader of what was
// appended there expects. The caret stays where it is.
void showFromItsStart(QTextEdit& editor, int position);

// Inserts the picture at the cursor as an item of its own (a resource name of its own, so that
// later pictures never replace it); the cursor ends after it.
void insertPictureAt(QTextEdit& editor, QTextCursor& cursor, const QImage& picture);
