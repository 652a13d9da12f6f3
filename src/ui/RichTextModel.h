#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QTextFormat>
#include <QTextListFormat>

#include <variant>
#include <vector>

class QTextDocument;

// A plain copy of a rich-text document as the RTF reader and writer and the template merge see it:
// paragraphs of formatted runs and tables of cells holding paragraphs and tables. Pictures are runs of one
// object-replacement character with a QTextImageFormat whose name keys the encoded bytes in images.

// Document units are pixels of 1/96 inch; RTF counts twips (1/1440 inch).
inline double twipsToPixels(double twips)
{
    return twips / 15.0;
}
inline int pixelsToTwips(double pixels)
{
    return static_cast<int>(pixels * 15.0 + (pixels < 0 ? -0.5 : 0.5));
}

struct RtRun
{
    QString text;
    QTextCharFormat format;
};

struct RtParagraph
{
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    std::vector<RtRun> runs;
    // A paragraph of a bulleted or numbered list; ListStyleUndefined when none.
    QTextListFormat::Style list = QTextListFormat::ListStyleUndefined;

    QString text() const;
};

struct RtNestedTable;

struct RtCell
{
    QTextTableCellFormat format;
    std::vector<RtParagraph> paragraphs;
    // Tables inside the cell, each with the number of the cell's paragraphs that come before it.
    std::vector<RtNestedTable> tables;
    int rowSpan = 1;
    int columnSpan = 1;
    bool covered = false; // part of a merged cell whose anchor lies above or to the left
};

struct RtTable
{
    QTextTableFormat format; // column widths as fixed lengths in pixels
    int rows = 0;
    int columns = 0;
    std::vector<RtCell> cells; // rows * columns, row by row

    RtCell& at(int row, int column) { return cells[static_cast<std::size_t>(row * columns + column)]; }
    const RtCell& at(int row, int column) const
    {
        return cells[static_cast<std::size_t>(row * columns + column)];
    }
};

struct RtNestedTable
{
    std::size_t before = 0; // paragraphs of the cell before the table
    RtTable table;
};

using RtItem = std::variant<RtParagraph, RtTable>;

struct RtDocument
{
    std::vector<RtItem> items;
    QHash<QString, QByteArray> images; // encoded PNG or JPEG bytes by image name
    // The pictures as the document shows them, decoded (off the window's thread where the reading
    // is) by image name; a picture of `images` without one here is decoded by the document.
    QHash<QString, QImage> pictures;
    // Font family and point size of text that sets none (the document's default font); empty
    // and 0 when the model does not come from a document.
    QString defaultFamily;
    double defaultPointSize = 0.0;
};

// RTF has no overline: the writer marks it with this control word of its own, which other readers
// skip as an unknown word.
inline constexpr const char* kRtfOverlineWord = "svoverline";

// Builds the document's content from the model (the document is cleared first). A decoded picture
// goes in as it is, with its encoded bytes kept beside it for fromDocument.
void toDocument(const RtDocument& model, QTextDocument& document);
// Copies a document into the model; images held as QImage or QPixmap are encoded as PNG.
RtDocument fromDocument(const QTextDocument& document);
// The own size of the picture a document holds under `name`, from its encoded bytes' header where
// the document keeps them (nothing is decoded); empty when it holds none.
QSize documentPictureSize(const QTextDocument& document, const QString& name);
// Copies the picture `from` holds under `name` into `to`, with its encoded bytes where kept.
void copyDocumentPicture(const QTextDocument& from, QTextDocument& to, const QString& name);
