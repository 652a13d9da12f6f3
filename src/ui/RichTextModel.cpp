#include "ui/RichTextModel.h"

#include "ui/PictureLoader.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

// Pictures count as one object-replacement character each, so positions in the result match
// positions in the runs.
QString RtParagraph::text() const
{
    QString all;
    for (const RtRun& run : runs)
        all += run.text;
    return all;
}

namespace {

// Items must be passed in document order, because the cursor, the fresh flag and the open list
// carry over from one call to the next.
struct Emitter
{
    QTextCursor cursor;
    bool fresh = true; // the cursor sits in an empty block nobody has claimed yet
    QTextList* list = nullptr;

    void paragraph(const RtParagraph& p, bool inCell)
    {
        // An empty document, a new cell and the place after a table already offer one empty block.
        // Reusing it avoids a blank line in front of the first paragraph there.
        if (fresh) {
            cursor.setBlockFormat(p.format);
            cursor.setBlockCharFormat(p.charFormat);
        } else {
            cursor.insertBlock(p.format, p.charFormat);
        }
        fresh = false;
        if (p.list != QTextListFormat::ListStyleUndefined) {
            // Neighbouring items of one style join the same list, so their numbering runs on.
            // Another style starts a new list.
            if (list && list->format().style() == p.list) {
                list->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(p.list);
                list = cursor.createList(lf);
            }
        } else if (!inCell) {
            // A plain paragraph ends the list outside tables. Inside a cell the list stays open,
            // so a later item of the same style continues it.
            list = nullptr;
        }
        for (const RtRun& run : p.runs) {
            if (run.format.isImageFormat()) {
                // Equal pictures side by side can share one run, with one character for each
                // picture. A run of two characters must therefore insert the image twice.
                for (int i = 0; i < run.text.size(); ++i)
                    cursor.insertImage(run.format.toImageFormat());
            } else {
                cursor.insertText(run.text, run.format);
            }
        }
    }

    void table(const RtTable& t)
    {
        if (t.rows <= 0 || t.columns <= 0)
            return;
        QTextTable* table = cursor.insertTable(t.rows, t.columns, t.format);
        QTextList* outerList = list;
        for (int r = 0; r < t.rows; ++r) {
            for (int c = 0; c < t.columns; ++c) {
                const RtCell& cell = t.at(r, c);
                if (cell.covered)
                    continue;
                cursor = table->cellAt(r, c).firstCursorPosition();
                // A new cell holds one empty block, which its first paragraph takes over.
                fresh = true;
                // Cleared so that items in this cell do not join a list of the previous cell or of
                // the text around the table.
                list = nullptr;
                std::size_t next = 0;
                // The loop runs one step past the last paragraph to reach tables that end the
                // cell. With two paragraphs and a table whose before is 1, the order is paragraph
                // 0, table, paragraph 1. The tables must be sorted by before.
                for (std::size_t i = 0; i <= cell.paragraphs.size(); ++i) {
                    // The call needs this-> because the local variable table hides the method of
                    // the same name.
                    for (; next < cell.tables.size() && cell.tables[next].before <= i; ++next)
                        this->table(cell.tables[next].table);
                    if (i < cell.paragraphs.size())
                        paragraph(cell.paragraphs[i], true);
                }
            }
        }
        for (int r = 0; r < t.rows; ++r)
            for (int c = 0; c < t.columns; ++c) {
                const RtCell& cell = t.at(r, c);
                // The cell format lives on the cell's first block, so it is set after the content.
                if (!cell.covered)
                    table->cellAt(r, c).setFormat(cell.format);
                // Merging waits until the cells are filled. Covered cells were skipped above and
                // bring no content into the anchor. Spans are cut at the table's edge: in a table
                // of 4 rows, a span of 5 from row 2 becomes 2.
                if (!cell.covered && (cell.rowSpan > 1 || cell.columnSpan > 1))
                    table->mergeCells(r, c, std::min(cell.rowSpan, t.rows - r),
                                      std::min(cell.columnSpan, t.columns - c));
            }
        cursor = table->lastCursorPosition();
        // Steps from the end of the last cell to the block behind the table, which for a nested
        // table still lies in the outer cell.
        cursor.movePosition(QTextCursor::NextBlock);
        fresh = true;
        list = outerList ? nullptr : nullptr;
    }
};

// Where a document keeps a decoded picture's encoded bytes (resources are keyed by address alone).
QUrl encodedBytesUrl(const QString& name)
{
    return QUrl(QStringLiteral("encoded:") + name);
}

// Prefers the bytes kept beside a decoded picture, then an image resource that is itself bytes,
// and encodes a PNG only when just a decoded image is there. This way a JPEG is not encoded again
// on each pass. The result is empty when the name leads to no picture.
QByteArray encodedImage(const QTextDocument& document, const QString& name)
{
    const QVariant encoded = document.resource(QTextDocument::UserResource, encodedBytesUrl(name));
    if (encoded.userType() == QMetaType::QByteArray && !encoded.toByteArray().isEmpty())
        return encoded.toByteArray();
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.userType() == QMetaType::QByteArray)
        return resource.toByteArray();
    QImage image;
    if (resource.userType() == QMetaType::QImage)
        image = resource.value<QImage>();
    else if (resource.userType() == QMetaType::QPixmap)
        image = resource.value<QPixmap>().toImage();
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

RtParagraph paragraphFrom(const QTextBlock& block, RtDocument& model, const QTextDocument& document)
{
    RtParagraph p;
    p.format = block.blockFormat();
    p.charFormat = block.charFormat();
    // A list block's format points at the list object of its own document.
    p.format.clearProperty(QTextFormat::ObjectIndex);
    if (QTextList* list = block.textList())
        p.list = list->format().style();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        RtRun run{fragment.text(), fragment.charFormat()};
        if (run.format.isImageFormat()) {
            const QString name = run.format.toImageFormat().name();
            // A picture used several times is fetched once. When no bytes are found the run stays,
            // without an entry in images.
            if (!model.images.contains(name)) {
                const QByteArray bytes = encodedImage(document, name);
                if (!bytes.isEmpty())
                    model.images.insert(name, bytes);
            }
        }
        p.runs.push_back(std::move(run));
    }
    return p;
}

RtTable tableFrom(QTextTable* table, RtDocument& model, const QTextDocument& document);

// Appends the blocks in reading order. A table inside such a frame is a frame too and is flattened
// along with it.
void blocksOf(QTextFrame::iterator it, std::vector<RtParagraph>& out, RtDocument& model,
              const QTextDocument& document)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame())
            blocksOf(frame->begin(), out, model, document); // nested frames are flattened
        else
            out.push_back(paragraphFrom(it.currentBlock(), model, document));
    }
}

RtTable tableFrom(QTextTable* table, RtDocument& model, const QTextDocument& document)
{
    RtTable t;
    t.format = table->format();
    t.rows = table->rows();
    t.columns = table->columns();
    t.cells.resize(static_cast<std::size_t>(t.rows * t.columns));
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            RtCell& out = t.at(r, c);
            // cellAt gives the anchor for each position of a merged cell. If the cell at (0, 0)
            // spans two columns, asking for (0, 1) returns column 0, which marks that position as
            // covered.
            if (cell.row() != r || cell.column() != c) {
                out.covered = true;
                continue;
            }
            out.format = cell.format().toTableCellFormat();
            out.rowSpan = cell.rowSpan();
            out.columnSpan = cell.columnSpan();
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                // The number of paragraphs gathered so far becomes the nested table's before,
                // which the Emitter uses to put it back in the same place.
                if (auto* inner = qobject_cast<QTextTable*>(it.currentFrame()))
                    out.tables.push_back(
                        RtNestedTable{out.paragraphs.size(), tableFrom(inner, model, document)});
                else if (QTextFrame* frame = it.currentFrame())
                    blocksOf(frame->begin(), out.paragraphs, model, document);
                else
                    out.paragraphs.push_back(paragraphFrom(it.currentBlock(), model, document));
            }
        }
    return t;
}

} // namespace

void toDocument(const RtDocument& model, QTextDocument& document)
{
    document.clear();
    // The loop goes by the encoded bytes, so a picture that is only in model.pictures is not
    // added. Resources go in ahead of the text that names them.
    for (auto it = model.images.cbegin(); it != model.images.cend(); ++it) {
        const QImage picture = model.pictures.value(it.key());
        if (picture.isNull()) {
            document.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
            continue;
        }
        document.addResource(QTextDocument::ImageResource, QUrl(it.key()), picture);
        document.addResource(QTextDocument::UserResource, encodedBytesUrl(it.key()), it.value());
    }
    Emitter emitter{QTextCursor(&document)};
    emitter.cursor.beginEditBlock();
    for (const RtItem& item : model.items) {
        if (const auto* p = std::get_if<RtParagraph>(&item))
            emitter.paragraph(*p, false);
        else
            emitter.table(std::get<RtTable>(item));
    }
    // The emitter's cursor may have been replaced while writing tables. That is fine, because edit
    // blocks are counted by the document and not by the cursor.
    emitter.cursor.endEditBlock();
}

RtDocument fromDocument(const QTextDocument& document)
{
    RtDocument model;
    const QFont font = document.defaultFont();
    model.defaultFamily = font.family();
    // Qt reports -1 as the point size of a font set in pixels, which becomes 0 here, the model's
    // mark for an unknown size.
    model.defaultPointSize = font.pointSizeF() > 0 ? font.pointSizeF() : 0.0;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* frame = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(frame)) {
                model.items.emplace_back(tableFrom(table, model, document));
            } else {
                std::vector<RtParagraph> paragraphs;
                blocksOf(frame->begin(), paragraphs, model, document);
                for (RtParagraph& p : paragraphs)
                    model.items.emplace_back(std::move(p));
            }
        } else {
            model.items.emplace_back(paragraphFrom(it.currentBlock(), model, document));
        }
    }
    return model;
}

QSize documentPictureSize(const QTextDocument& document, const QString& name)
{
    // Asked first because the decoded image may be smaller than the original: the RTF reader
    // decodes pictures no larger than they show.
    const QVariant encoded = document.resource(QTextDocument::UserResource, encodedBytesUrl(name));
    if (encoded.userType() == QMetaType::QByteArray)
        return pictureHeaderSize(encoded.toByteArray());
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>().size();
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().size();
    if (resource.userType() == QMetaType::QByteArray)
        return pictureHeaderSize(resource.toByteArray());
    return {};
}

void copyDocumentPicture(const QTextDocument& from, QTextDocument& to, const QString& name)
{
    to.addResource(QTextDocument::ImageResource, QUrl(name), from.resource(QTextDocument::ImageResource, QUrl(name)));
    const QVariant encoded = from.resource(QTextDocument::UserResource, encodedBytesUrl(name));
    // Without the kept bytes, fromDocument on the target would have to encode the decoded image as
    // PNG.
    if (encoded.isValid())
        to.addResource(QTextDocument::UserResource, encodedBytesUrl(name), encoded);
}
