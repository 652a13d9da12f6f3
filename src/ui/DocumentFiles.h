#pragma once

#include "ui/RichTextModel.h"

#include <QString>
#include <QTextFormat>

#include <optional>

class Progress;
class QTextDocument;

// Loading and saving the documents of the rich-text editors.

// Import filters of the open step; the numbers are those stored as ReportOpenFormat.
enum class DocumentImportFilter
{
    Rtf = 1,
    AnsiText = 2,    // Windows-1252
    UnicodeText = 3, // UTF-16 with its byte-order mark (UTF-8 with one is read too)
    AutoText = 4     // Unicode when the file carries a byte-order mark or looks like UTF-16, else ANSI
};

enum class DocumentSaveFormat
{
    Rtf,
    AnsiText,
    UnicodeText // UTF-16 little-endian with its byte-order mark
};

// A file read through a filter, not yet in a document: an RTF file as its model (pictures
// decoded), a text file as its text; or why it cannot be read. Reading touches no window, so it
// runs off the window's thread; `progress` (optional) may cancel the pictures' decoding.
struct ReadDocumentFile
{
    bool ok = false;
    QString error;
    std::optional<RtDocument> rtf;
    QString text;
};
ReadDocumentFile readDocumentFile(const QString& path, DocumentImportFilter filter,
                                  Progress* progress = nullptr);
// Puts a file read into the document (cleared first), as loadDocumentFile does.
bool fillDocument(const ReadDocumentFile& file, QTextDocument& document, QString* error = nullptr,
                  const QTextCharFormat& textFormat = {}, const QTextBlockFormat& paragraphFormat = {});

// Loads a file into the document through the filter; plain text takes the given paragraph and
// character format (the editor's current style). On failure the document is left empty and
// error holds the reason.
bool loadDocumentFile(const QString& path, DocumentImportFilter filter, QTextDocument& document,
                      QString* error = nullptr, const QTextCharFormat& textFormat = {},
                      const QTextBlockFormat& paragraphFormat = {});

// Saves the document through the atomic save; throws FileIoError.
void saveDocumentFile(const QString& path, DocumentSaveFormat format, const QTextDocument& document);

// Saves the document as HTML through the atomic save: each picture the document holds is written
// as a PNG file into the folder "<name>_files" beside the page, which refers to it there. Throws
// FileIoError.
void saveDocumentHtml(const QString& path, const QTextDocument& document);

// The text of a text file in one of the text filters' encodings.
QString decodeText(const QByteArray& bytes, DocumentImportFilter filter);
