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
// after the appended content. The clipboard is not used.
void appendDocumentAtEnd(QTextEdit& editor, const QTextDocument& source);

// Inserts the picture at the cursor as an item of its own (a resource name of its own, so that
// later pictures never replace it); the cursor ends after it.
void insertPictureAt(QTextEdit& editor, QTextCursor& cursor, const QImage& picture);
