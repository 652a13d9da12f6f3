#include "common/Errors.h"
#include "common/ReportTable.h"
#include "common/TableDatabase.h"
#include "ui/ChartPicture.h"
#include "ui/DocumentFiles.h"
#include "ui/RichTextActions.h"
#include "ui/MessageHelper.h"
#include "ui/RtfReader.h"
#include "ui/RtfWriter.h"
#include "ui/TemplateReport.h"

#include "support/ManyScanJpeg.h"
#include "support/TempFolder.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QRegularExpression>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The image is written through a QBuffer straight into the returned array. A buffer has no file
// suffix from which Qt could choose an encoder, so the format has to be named, and the buffer must
// be open for writing before save runs.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A new QImage holds uninitialised pixels, so the fill is what makes later pixel comparisons
// repeatable.
QImage filled(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The span borrows the string's storage and copies nothing, so the string must live as long as the
// span is read. A temporary passed straight into a call lasts until that full expression ends.
std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes the document, reads the bytes into a fresh QTextDocument and returns the model of that. A
// failed read is reported with the reader's message and the function still returns, because the
// ASSERT macros of gtest need a function returning void; the caller then compares whatever was
// read.
RtDocument roundTrip(const QTextDocument& document)
{
    const std::string rtf = writeRtf(document);
    QTextDocument back;
    QString error;
    EXPECT_TRUE(readRtf(bytesOf(rtf), back, &error)) << error.toStdString();
    return fromDocument(back);
}

// Gives the top-level paragraphs that hold at least one run. Tables and empty paragraphs are
// skipped, so an index counts paragraphs with content: an empty block before a table does not
// shift the numbers. The pointers lead into the given document, which must outlive them.
std::vector<const RtParagraph*> paragraphs(const RtDocument& d)
{
    std::vector<const RtParagraph*> out;
    for (const RtItem& item : d.items)
        if (const auto* p = std::get_if<RtParagraph>(&item))
            if (!p->runs.empty())
                out.push_back(p);
    return out;
}

// Looks at the top-level items only and gives null when none is a table; a table inside a cell is
// not found here. The pointer leads into the given document.
const RtTable* firstTable(const RtDocument& d)
{
    for (const RtItem& item : d.items)
        if (const auto* t = std::get_if<RtTable>(&item))
            return t;
    return nullptr;
}

// The run holding a text, in the whole document.
const RtRun* runWith(const RtDocument& d, const QString& text)
{
    // The text must lie within one run, so a word that changes format halfway is not found. The
    // return type is spelled out because the two returns, a run's address and nullptr, would not
    // deduce to one type.
    auto inParagraph = [&](const RtParagraph& p) -> const RtRun* {
        for (const RtRun& r : p.runs)
            if (r.text.contains(text))
                return &r;
        return nullptr;
    };
    // Items are walked in document order and the first match wins, so a searched word should not
    // occur earlier in the document. Cells are searched through their own paragraphs, not through
    // tables nested in them.
    for (const RtItem& item : d.items) {
        if (const auto* p = std::get_if<RtParagraph>(&item)) {
            if (const RtRun* r = inParagraph(*p))
                return r;
        } else {
            for (const RtCell& c : std::get<RtTable>(item).cells)
                for (const RtParagraph& p : c.paragraphs)
                    if (const RtRun* r = inParagraph(p))
                        return r;
        }
    }
    return nullptr;
}

// Joins the cell's paragraphs with line feeds, so a cell without paragraphs gives an empty string.
// Tables nested in the cell add nothing to the text.
QString cellText(const RtCell& cell)
{
    QStringList parts;
    for (const RtParagraph& p : cell.paragraphs)
        parts << p.text();
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Builds three text blocks and a table, then checks the model read back part by part: paragraphs
// first, then run formats, pictures and cells. The blocks arrive as ps[0], ps[1] and ps[2], told
// apart by left, centred and right alignment.
TEST(RtfDocument, RoundTripKeepsTextFormatsTablesAndPictures)
{
    QTextDocument doc;
    // The pictures are registered as encoded bytes under a name; the image formats inserted
    // further down refer to them by that same name.
    doc.addResource(QTextDocument::ImageResource, QUrl("red.png"), encoded(filled(8, 6, Qt::red), "PNG"));
    doc.addResource(QTextDocument::ImageResource, QUrl("blue.jpg"), encoded(filled(10, 4, Qt::blue), "JPEG"));
    QTextCursor c(&doc);
    // Gives the runs one common family and size and then applies a single change, so neighbouring
    // runs differ in just the property under test. The setter runs last and could override the
    // common values.
    auto fmt = [](auto setter) {
        QTextCharFormat f;
        f.setFontFamilies({"Liberation Serif"});
        f.setFontPointSize(11);
        setter(f);
        return f;
    };
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    // Margins are in pixels, and RTF counts in twips, 15 to a pixel here: 20 px is 300 twips and 8
    // px is 120. Both are whole numbers, so the checks below can ask for exact equality.
    left.setLeftMargin(20);
    left.setTopMargin(8);
    // A new document already has one block, so the first format is set on it; inserting a block
    // here would leave an empty one in front.
    c.setBlockFormat(left);
    c.insertText("bold", fmt([](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }));
    c.insertText("italic", fmt([](QTextCharFormat& f) { f.setFontItalic(true); }));
    c.insertText("under", fmt([](QTextCharFormat& f) { f.setFontUnderline(true); }));
    c.insertText("strike", fmt([](QTextCharFormat& f) { f.setFontStrikeOut(true); }));
    c.insertText("red", fmt([](QTextCharFormat& f) { f.setForeground(QColor(200, 0, 0)); }));
    c.insertText("onyellow", fmt([](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); }));
    c.insertText("sub",
                 fmt([](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); }));
    c.insertText("sup",
                 fmt([](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }));
    QTextBlockFormat center;
    center.setAlignment(Qt::AlignHCenter);
    c.insertBlock(center);
    // The escapes are UTF-8 bytes for é, € and µ. The euro sign lies outside Latin-1, so it also
    // tests that characters beyond that range survive.
    c.insertText("centred \xC3\xA9\xE2\x82\xAC\xC2\xB5 link: ", fmt([](QTextCharFormat&) {}));
    c.insertText("site", fmt([](QTextCharFormat& f) {
                     f.setAnchor(true);
                     f.setAnchorHref("https://example.org/a?b=1");
                 }));
    QTextImageFormat png;
    png.setName("red.png");
    // The picture has 8 x 6 pixels and is shown at 16 x 12, so the shown size has to be stored
    // apart from the pixel size. The JPEG below gets no shown size and must come back at its own
    // width of 10.
    png.setWidth(16);
    png.setHeight(12);
    c.insertImage(png);
    QTextImageFormat jpg;
    jpg.setName("blue.jpg");
    c.insertImage(jpg);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(right);
    c.insertText("after the page break", fmt([](QTextCharFormat&) {}));
    // Starts a block with a plain format, so the alignment and page break of the block above do
    // not carry on to where the table goes in.
    c.insertBlock(QTextBlockFormat());
    QTextTableFormat tf;
    tf.setCellPadding(80 / 15.0); // 4 pt
    tf.setBorder(1);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                  QTextLength(QTextLength::FixedLength, 120),
                                  QTextLength(QTextLength::FixedLength, 80)});
    QTextTable* table = c.insertTable(3, 3, tf);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            table->cellAt(r, k).firstCursorPosition().insertText(QString("r%1c%2").arg(r).arg(k),
                                                                 fmt([](QTextCharFormat&) {}));
    QTextTableCellFormat fill;
    fill.setBackground(QColor(0, 128, 255));
    table->cellAt(1, 1).setFormat(fill);
    // The arguments are row, column, rows and columns: one row high and two columns wide from (2,
    // 0). Cell (2, 1) disappears under the merged one, and (2, 2) stays on its own.
    table->mergeCells(2, 0, 1, 2);

    const RtDocument back = roundTrip(doc);
    const auto ps = paragraphs(back);
    // A lower bound is enough: the checks use the first three paragraphs, and ASSERT stops the
    // test before ps[2] is reached in a shorter list.
    ASSERT_GE(ps.size(), 3u);
    EXPECT_EQ(ps[0]->text(), "bolditalicunderstrikeredonyellowsubsup");
    // The mask drops vertical alignment flags, which may be set beside the horizontal one and
    // would spoil a plain comparison.
    EXPECT_EQ(ps[0]->format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(ps[0]->format.leftMargin(), 20);
    EXPECT_DOUBLE_EQ(ps[0]->format.topMargin(), 8);
    EXPECT_EQ(ps[1]->format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(ps[2]->format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The break must sit on the paragraph it precedes. The next check makes sure that it did not
    // land on the paragraph before.
    EXPECT_TRUE(ps[2]->format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_FALSE(ps[1]->format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);

    // Pairs a text with a test of its format. Some tests also refuse a neighbour's format, such as
    // bold without italic or strike without underline, which catches a format that runs on into
    // the next run.
    const struct
    {
        const char* text;
        // Each lambda has a type of its own, so std::function gives the rows of the table one
        // common type.
        std::function<bool(const QTextCharFormat&)> has;
    } formats[] = {
        {"bold", [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold && !f.fontItalic(); }},
        {"italic", [](const QTextCharFormat& f) { return f.fontItalic() && f.fontWeight() != QFont::Bold; }},
        {"under", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
        {"strike", [](const QTextCharFormat& f) { return f.fontStrikeOut() && !f.fontUnderline(); }},
        {"red", [](const QTextCharFormat& f) { return f.foreground().color() == QColor(200, 0, 0); }},
        {"onyellow", [](const QTextCharFormat& f) { return f.background().color() == QColor(255, 255, 0); }},
        {"sub",
         [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"sup",
         [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"site",
         [](const QTextCharFormat& f) {
             return f.isAnchor() && f.anchorHref() == "https://example.org/a?b=1";
         }},
        {"centred",
         [](const QTextCharFormat& f) {
             return f.fontFamilies().toStringList().value(0) == "Liberation Serif" &&
                    f.fontPointSize() == 11 && !f.isAnchor();
         }},
    };
    for (const auto& expected : formats) {
        // The word "red" also occurs within "centred", but the run holding it alone comes first in
        // the document, so the search finds the intended one.
        const RtRun* run = runWith(back, expected.text);
        ASSERT_NE(run, nullptr) << expected.text;
        EXPECT_TRUE(expected.has(run->format)) << expected.text;
    }
    // Only the start is compared because the two pictures follow in the same paragraph and add
    // their own characters to its text.
    EXPECT_TRUE(ps[1]->text().startsWith("centred \xC3\xA9\xE2\x82\xAC\xC2\xB5 link: site"));

    // Pictures: kind, pixels and shown size.
    std::vector<QTextImageFormat> images;
    for (const RtRun& r : ps[1]->runs)
        if (r.format.isImageFormat())
            images.push_back(r.format.toImageFormat());
    ASSERT_EQ(images.size(), 2u);
    // The encoded bytes are looked up under the names found in the formats read back, not under
    // the names given at the start, so the test does not depend on how the reader names pictures.
    const QByteArray pngBytes = back.images.value(images[0].name());
    const QByteArray jpgBytes = back.images.value(images[1].name());
    // The signatures show that each picture kept its kind: a JPEG turned into a PNG on the way
    // would fail here.
    EXPECT_TRUE(pngBytes.startsWith("\x89PNG"));
    EXPECT_TRUE(jpgBytes.startsWith("\xFF\xD8"));
    // PNG is lossless, so one pixel can be compared exactly. JPEG may shift colours, which is why
    // that picture is checked by its size instead.
    EXPECT_EQ(QImage::fromData(pngBytes).pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(QImage::fromData(jpgBytes).size(), QSize(10, 4));
    EXPECT_DOUBLE_EQ(images[0].width(), 16);
    EXPECT_DOUBLE_EQ(images[0].height(), 12);
    EXPECT_DOUBLE_EQ(images[1].width(), 10);

    const RtTable* t = firstTable(back);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->rows, 3);
    ASSERT_EQ(t->columns, 3);
    const auto widths = t->format.columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), 100);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 120);
    EXPECT_DOUBLE_EQ(widths[2].rawValue(), 80);
    EXPECT_NEAR(t->format.cellPadding(), 80 / 15.0, 1e-9);
    EXPECT_DOUBLE_EQ(t->format.border(), 1);
    EXPECT_EQ(cellText(t->at(0, 2)), "r0c2");
    EXPECT_EQ(cellText(t->at(1, 1)), "r1c1");
    EXPECT_EQ(t->at(1, 1).format.background().color(), QColor(0, 128, 255));
    // A cell without a fill must come back with no brush, not with an explicit white or a copy of
    // the filled cell's colour.
    EXPECT_EQ(t->at(0, 0).format.background().style(), Qt::NoBrush);
    // A horizontal merge shows in two places of the model: the span on the cell that holds the
    // text and the covered flag on the one it hides. Both are checked.
    EXPECT_EQ(t->at(2, 0).columnSpan, 2);
    EXPECT_TRUE(t->at(2, 1).covered);
    EXPECT_EQ(cellText(t->at(2, 2)), "r2c2");
}

TEST(RtfDocument, FontTableAndSizesSurviveWhereTheTextSetsNone)
{
    // Text in the document's default font, and words with the formats RTF lacks or names apart.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QTextCursor c(&doc);
    // Inserted without a format, this run names no font of its own, so the expected family and
    // size can come only from the document's default font.
    c.insertText(QStringLiteral("default "));
    QTextCharFormat caps;
    caps.setFontCapitalization(QFont::AllUppercase);
    c.insertText(QStringLiteral("caps "), caps);
    QTextCharFormat over;
    over.setFontOverline(true);
    c.insertText(QStringLiteral("over"), over);

    // Read back into a document of another default font: the saved fonts hold.
    const std::string rtf = writeRtf(doc);
    QTextDocument back;
    // Family and size both differ from the source document. If the saved text had lost its font,
    // resolving against this default would give DejaVu Serif at 20 pt instead of DejaVu Sans at 9.
    back.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 20));
    ASSERT_TRUE(readRtf(bytesOf(rtf), back));
    const RtDocument model = fromDocument(back);
    for (const char* word : {"default", "caps", "over"}) {
        const RtRun* run = runWith(model, QString::fromLatin1(word));
        ASSERT_NE(run, nullptr) << word;
        // Resolving fills what the run leaves unset from the document's default, which gives the
        // font the text is really shown in, whether the run or the document holds it.
        const QFont font = run->format.font().resolve(back.defaultFont());
        EXPECT_EQ(font.family(), "DejaVu Sans") << word;
        EXPECT_EQ(font.pointSizeF(), 9) << word;
        // Comparing two truth values tests both directions: the word "caps" must have the property
        // and the other two words must not.
        EXPECT_EQ(run->format.fontCapitalization() == QFont::AllUppercase, std::string(word) == "caps");
        EXPECT_EQ(run->format.fontOverline(), std::string(word) == "over");
    }

    // A file whose text names no font is in the default font of its header.
    const std::string foreign = "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 DejaVu Serif;}}\\fs22 text\\par}";
    QTextDocument read;
    ASSERT_TRUE(readRtf(bytesOf(foreign), read));
    const RtRun* text = runWith(fromDocument(read), QStringLiteral("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->format.font().resolve(read.defaultFont()).family(), "DejaVu Serif");
    EXPECT_EQ(text->format.fontPointSize(), 11);
}

TEST(RtfDocument, VerticalMergeAndBulletsSurvive)
{
    RtDocument model;
    RtTable t;
    t.rows = 2;
    t.columns = 2;
    // The cells are sized to rows times columns, here 2 x 2, before at() is used to fill them.
    t.cells.resize(4);
    t.format.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 50), QTextLength(QTextLength::FixedLength, 60)});
    // A vertical merge is described twice in the model: the span of 2 on the upper cell and the
    // covered flag on the cell below it. The covered cell gets no text.
    t.at(0, 0).rowSpan = 2;
    t.at(0, 0).paragraphs.push_back(RtParagraph{{}, {}, {RtRun{"tall", {}}}});
    t.at(1, 0).covered = true;
    t.at(0, 1).paragraphs.push_back(RtParagraph{{}, {}, {RtRun{"a", {}}}});
    t.at(1, 1).paragraphs.push_back(RtParagraph{{}, {}, {RtRun{"b", {}}}});
    // The fourth member is the list style. The cell paragraphs above leave it out, so they belong
    // to no list.
    model.items.emplace_back(RtParagraph{{}, {}, {RtRun{"one", {}}}, QTextListFormat::ListDisc});
    model.items.emplace_back(RtParagraph{{}, {}, {RtRun{"two", {}}}, QTextListFormat::ListDisc});
    model.items.emplace_back(t);
    QTextDocument doc;
    toDocument(model, doc);
    const RtDocument back = roundTrip(doc);
    const auto ps = paragraphs(back);
    ASSERT_GE(ps.size(), 2u);
    EXPECT_EQ(ps[0]->list, QTextListFormat::ListDisc);
    EXPECT_EQ(ps[1]->list, QTextListFormat::ListDisc);
    EXPECT_EQ(ps[1]->text(), "two");
    const RtTable* tb = firstTable(back);
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->at(0, 0).rowSpan, 2);
    EXPECT_TRUE(tb->at(1, 0).covered);
    EXPECT_EQ(cellText(tb->at(1, 1)), "b");
}

// A cell's own side overrides the table's border, and a side without a setting takes the table's.
// The test makes one side thinner and one thicker and checks that the other sides are not turned
// into settings of their own.
TEST(RtfDocument, CellsKeepTheirOwnBorderSides)
{
    RtDocument model;
    RtTable t;
    t.rows = 1;
    t.columns = 2;
    t.cells.resize(2);
    t.format.setBorder(1);
    t.format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    t.at(0, 0).format.setLeftBorder(0); // no left side
    t.at(0, 1).format.setTopBorder(2);  // a thicker top
    t.at(0, 1).format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    for (RtCell& cell : t.cells)
        cell.paragraphs.push_back(RtParagraph{{}, {}, {RtRun{"x", {}}}});
    model.items.emplace_back(t);
    QTextDocument doc;
    toDocument(model, doc);
    const RtDocument back = roundTrip(doc);
    const RtTable* tb = firstTable(back);
    ASSERT_NE(tb, nullptr);
    EXPECT_DOUBLE_EQ(tb->format.border(), 1.0);
    const QTextTableCellFormat& first = tb->at(0, 0).format;
    EXPECT_DOUBLE_EQ(first.leftBorder(), 0.0);
    // The presence of the property is asked, not its width. A side that equals the table's border
    // must stay unset, so that it still follows the table and is not pinned to a copy of the
    // value.
    EXPECT_FALSE(first.hasProperty(QTextFormat::TableCellRightBorder)); // the table's border
    const QTextTableCellFormat& second = tb->at(0, 1).format;
    EXPECT_DOUBLE_EQ(second.topBorder(), 2.0);
    EXPECT_FALSE(second.hasProperty(QTextFormat::TableCellLeftBorder));
    EXPECT_EQ(second.verticalAlignment(), QTextCharFormat::AlignBottom);
}

TEST(RtfDocument, ReadsWhatWordProcessorsWrite)
{
    // The sample mixes features whose result is traced below. With uc1, the code u8364 is the euro
    // sign and the following hex byte is its one fallback character, which must be skipped. With
    // uc2, u945 is alpha and the two letters xx are its fallback. The colour table opens with an
    // empty entry, so cf1 is red and cf2 is blue. The last line wraps its text in twenty groups to
    // test plain nesting.
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial{\\*\\panose "
        "020b0604020202020204};}"
        "{\\f1\\froman\\fprq2 Times New Roman;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\stylesheet{ Normal;}{\\s1 heading 1;}}{\\info{\\title Hidden}{\\author Nobody}}"
        "{\\*\\generator Some Writer}{\\*\\unknowndest {nested {deeper} text} more}\\viewkind4\\uc1\r\n"
        "\\pard\\qr\\li720\\sa200\\f1\\fs28 Caf\\'e9 \\'b5m \\u8364\\'80 \\uc2\\u945 xx\\b bold\\b0 \r\n"
        "{\\cf1 red {\\i italic {\\cf2 blue}}}{\\super 2}\\par\r\n"
        "{\\header Header text\\par}"
        "\\pard{\\field{\\*\\fldinst{HYPERLINK \"http://x.test/\" }}{\\fldrslt{\\ul link}}}\\par\r\n"
        "{\\pict\\wmetafile8\\picw100\\pich50\\picwgoal1500\\pichgoal750 0102030405}after\\par\r\n"
        "{{{{{{{{{{{{{{{{{{{{deep}}}}}}}}}}}}}}}}}}}}\\par}";
    QTextDocument doc;
    QString error;
    ASSERT_TRUE(readRtf(bytesOf(rtf), doc, &error)) << error.toStdString();
    const RtDocument d = fromDocument(doc);
    const auto ps = paragraphs(d);
    // The four are the formatted line, the link, the metafile line and the deeply nested word. The
    // page header between them ends in a paragraph mark of its own but must not add a fifth.
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0]->text(), QString::fromUtf8("Caf\xC3\xA9 \xC2\xB5m \xE2\x82\xAC \xCE\xB1"
                                               "boldred italic blue2"));
    EXPECT_EQ(ps[0]->format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Indents come in twips, 15 to a pixel: li720 gives 48 and sa200 gives 13.33. The size fs28 is
    // in half-points, so 14 pt is expected further down.
    EXPECT_DOUBLE_EQ(ps[0]->format.leftMargin(), 48);
    EXPECT_DOUBLE_EQ(ps[0]->format.bottomMargin(), 200 / 15.0);
    // This run lies in the innermost group: it replaces the colour, takes italic from the group
    // around it, and family and size from the paragraph. The checks cover each of these levels.
    const RtRun* blue = runWith(d, "blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->format.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(blue->format.fontItalic());
    EXPECT_EQ(blue->format.fontFamilies().toStringList().value(0), "Times New Roman");
    EXPECT_EQ(blue->format.fontPointSize(), 14);
    EXPECT_EQ(runWith(d, "red ")->format.foreground().color(), QColor(255, 0, 0));
    // The red text stands before the italic group opens, so italic must not reach back to it.
    EXPECT_FALSE(runWith(d, "red ")->format.fontItalic());
    EXPECT_EQ(runWith(d, "bold")->format.fontWeight(), QFont::Bold);
    EXPECT_EQ(runWith(d, "2")->format.verticalAlignment(), QTextCharFormat::AlignSuperScript);
    const RtRun* link = runWith(d, "link");
    ASSERT_NE(link, nullptr);
    // The address is taken from between the quotes of the field instruction, without the space
    // that follows them.
    EXPECT_EQ(link->format.anchorHref(), "http://x.test/");
    EXPECT_TRUE(link->format.fontUnderline());
    // The metafile reads as an empty placeholder of its shown size.
    ASSERT_TRUE(ps[2]->runs.front().format.isImageFormat());
    // The goal width of 1500 twips makes 100 pixels at 15 twips each.
    EXPECT_DOUBLE_EQ(ps[2]->runs.front().format.toImageFormat().width(), 100);
    // The picture occupies one object replacement character in the text, ahead of the word that
    // follows it.
    EXPECT_EQ(ps[2]->text(), QString(QChar::ObjectReplacementCharacter) + "after");
    EXPECT_EQ(ps[3]->text(), "deep");
    // Text of the page header, of the document information and of an unknown starred destination
    // must be skipped along with its nested groups, not leak into the body.
    EXPECT_FALSE(doc.toPlainText().contains("Header") || doc.toPlainText().contains("Hidden") ||
                 doc.toPlainText().contains("nested"));
}

// Feeds inputs that must be refused. For each one the loader has to return false, give a message
// and leave the document empty, so a caller never sees half a document.
TEST(RtfDocument, BrokenFilesFailWithoutDocument)
{
    TempFolder folder("rtfbroken");
    const std::string valid = writeRtf(RtDocument{{RtParagraph{{}, {}, {RtRun{"text", {}}}}}, {}});
    // One row of 250 columns among 5,000 narrow rows would be 1.25 million cells.
    std::string wide = "{\\rtf1 \\trowd";
    // Each cellx value is the right edge of a cell in twips, so the edges must grow: 20, 40 and so
    // on up to 5000. The narrow rows below have one cell reaching the same 5000.
    for (int c = 1; c <= 250; ++c)
        wide += "\\cellx" + std::to_string(c * 20);
    wide += "\\row";
    for (int r = 0; r < 5000; ++r)
        wide += "\\trowd\\cellx5000\\intbl x\\cell\\row";
    wide += "}";
    // In order: a file cut in half, an outer group left open, the oversized table, groups 100,000
    // deep, a binary picture that claims four billion bytes with hardly one present, and text
    // without an RTF header.
    const std::vector<std::string> cases = {valid.substr(0, valid.size() / 2),
                                            "{\\rtf1 {\\b x}",
                                            wide,
                                            std::string(100000, '{') + "\\rtf1" + std::string(100000, '}'),
                                            "{\\rtf1 {\\pict\\pngblip\\bin4000000000 x}}",
                                            "not rtf at all"};
    for (const std::string& bytes : cases) {
        const auto path = folder / "broken.rtf";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file. Each case overwrites the one before it.
        std::ofstream(path, std::ios::binary) << bytes;
        QTextDocument doc;
        QString error;
        EXPECT_FALSE(
            loadDocumentFile(QString::fromStdString(path.string()), DocumentImportFilter::Rtf, doc, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(doc.isEmpty());
    }
}

TEST(RtfDocument, TextFiltersReadAndWriteTheirEncodings)
{
    TempFolder folder("rtftext");
    const QString text = QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC 5 \xC2\xB5m\nline 2");
    // The same text in code page 1252, where é is E9, the euro sign 80 and µ B5, with the line end
    // as carriage return and line feed.
    const QByteArray ansi("caf\xE9 \x80 5 \xB5m\r\nline 2");
    QByteArray utf16("\xFF\xFE", 2);
    const QString crlf = QString(text).replace("\n", "\r\n");
    // Writes each UTF-16 unit low byte first, to match the byte order mark FF FE put in front. The
    // euro sign, U+20AC, becomes AC 20.
    for (const QChar ch : crlf) {
        utf16.append(static_cast<char>(ch.unicode() & 0xFF));
        utf16.append(static_cast<char>(ch.unicode() >> 8));
    }
    const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
    // The explicit filters come with matching bytes. AutoText has to work out the encoding itself,
    // in the last case from UTF-16 whose two-byte mark has been cut off.
    const struct
    {
        QByteArray bytes;
        DocumentImportFilter filter;
    } cases[] = {{ansi, DocumentImportFilter::AnsiText},        {utf16, DocumentImportFilter::UnicodeText},
                 {utf8, DocumentImportFilter::UnicodeText},     {ansi, DocumentImportFilter::AutoText},
                 {utf16, DocumentImportFilter::AutoText},       {utf8, DocumentImportFilter::AutoText},
                 {utf16.mid(2), DocumentImportFilter::AutoText}};
    // The style is handed to the loader and looked for in the last block afterwards, since plain
    // text carries no size of its own. The value 17 is unusual enough not to be mistaken for a
    // default.
    QTextCharFormat style;
    style.setFontPointSize(17);
    for (const auto& c : cases) {
        const QString path = QString::fromStdString((folder / "in.txt").string());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // The file must be closed before loading, or buffered bytes might not be on disk yet.
        f.close();
        QTextDocument doc;
        ASSERT_TRUE(loadDocumentFile(path, c.filter, doc, nullptr, style));
        // The document's plain text separates blocks with a single line feed, so the carriage
        // return and line feed pairs of the input must each have become one break.
        EXPECT_EQ(doc.toPlainText(), text) << int(c.filter);
        EXPECT_EQ(QTextCursor(doc.lastBlock()).charFormat().fontPointSize(), 17);
    }
    QTextDocument doc;
    doc.setPlainText(text);
    // Saving is compared byte for byte with the arrays that loading started from, so the written
    // files need the same line ends and, for Unicode, the same byte order mark.
    const struct
    {
        DocumentSaveFormat format;
        QByteArray expected;
    } saves[] = {{DocumentSaveFormat::AnsiText, ansi}, {DocumentSaveFormat::UnicodeText, utf16}};
    for (const auto& s : saves) {
        const QString path = QString::fromStdString((folder / "out.txt").string());
        saveDocumentFile(path, s.format, doc);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), s.expected);
    }
    // RTF keeps the same characters both ways.
    const QString rtfPath = QString::fromStdString((folder / "out.rtf").string());
    saveDocumentFile(rtfPath, DocumentSaveFormat::Rtf, doc);
    QTextDocument back;
    ASSERT_TRUE(loadDocumentFile(rtfPath, DocumentImportFilter::Rtf, back));
    EXPECT_EQ(back.toPlainText(), text);
}

namespace {

// Gives each merge test its own report database in a temporary folder: MS_name with one row and
// nk_data with three. gtest builds a new fixture for every test, so tables that one test rewrites
// or drops are back for the next.
class TemplateMerge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Aliases are cleared first, so one left over from an earlier test cannot stand beside the
        // one registered here.
        clearTableAliases();
        registerTableAlias(kPrintTablesAlias, m_folder.path().string());
        // The name is stored as UTF-8 and holds a euro sign, so the merge tests also show that
        // characters outside Latin-1 pass from table to document.
        writeReportTable(kPrintTablesAlias, "MS_name", {ReportField::string("MaSu_name", 0, true)},
                         {{std::string("Ta2O5 \xE2\x82\xAC")}});
        // The values are chosen to show the decimals of the fields: the merge tests expect 400.0
        // as 400.00, 1.4 as 1.40000 and 1.481234 cut to 1.48123.
        writeReportTable(kPrintTablesAlias, "nk_data",
                         {ReportField::smallInt("Points", true), ReportField::bcd("Lambda", 10, 2),
                          ReportField::bcd("N_Coef", 9, 5)},
                         {{1.0, 400.0, 1.52}, {2.0, 550.5, 1.481234}, {3.0, 700.0, 1.4}});
    }
    void TearDown() override { clearTableAliases(); }

    QString path(const char* name) const { return QString::fromStdString((m_folder / name).string()); }
    // SV_TEST_DATA_DIR has to be defined as a string literal, because the path is formed by
    // joining adjacent literals at compile time.
    static QString sample() { return QStringLiteral(SV_TEST_DATA_DIR "/rtf/sample-template.rtf"); }

    // Puts the RTF header and the closing brace around the body, so the body must keep its own
    // groups balanced. Braces that belong to a merge field are written escaped in the body, since
    // bare ones would open and close RTF groups. A second call with the same name replaces the
    // file.
    void writeTemplate(const char* name, const std::string& body)
    {
        std::ofstream(m_folder / name, std::ios::binary) << "{\\rtf1\\ansi " << body << "}";
    }

    TempFolder m_folder{"rtfmerge"};
};

} // namespace

TEST_F(TemplateMerge, SampleTemplateRepeatsRowsAndParagraphs)
{
    const QString out = path("MSRTF1.rtf");
    const TemplateMergeResult result = TemplateReport(sample(), out).execute("Err0047");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    QTextDocument doc;
    ASSERT_TRUE(loadDocumentFile(out, DocumentImportFilter::Rtf, doc));
    const RtDocument d = fromDocument(doc);
    const RtTable* t = firstTable(d);
    ASSERT_NE(t, nullptr);
    // One header row and one row for each of the three records of nk_data: the template's single
    // data row has been repeated.
    ASSERT_EQ(t->rows, 4);
    const char* expected[3][3] = {
        {"1", "400.00", "1.52000"}, {"2", "550.50", "1.48123"}, {"3", "700.00", "1.40000"}};
    // Row r of the expected values sits in table row r + 1, below the header.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(cellText(t->at(r + 1, c)), expected[r][c]) << r << "," << c;
    // The field's format (italic) covers the whole value; the header row keeps its fill.
    EXPECT_TRUE(runWith(d, "1.48123")->format.fontItalic());
    EXPECT_EQ(t->at(0, 0).format.background().color(), QColor(220, 230, 245));
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Report of Ta2O5 \xE2\x82\xAC")));
    EXPECT_EQ(runWith(d, "Ta2O5")->format.foreground().color(), QColor(0, 0, 160));
    // The lines are compared as one piece, so their order, their number and the absence of blank
    // lines between the repeated paragraphs are checked together.
    EXPECT_TRUE(text.contains(
        "Points:\nPoint 1 at 400.00 nm\nPoint 2 at 550.50 nm\nPoint 3 at 700.00 nm\nEnd of report."));
    // Double braces left in the text would mean that a field or a repeat mark was not replaced.
    EXPECT_FALSE(text.contains("{{"));
}

TEST_F(TemplateMerge, MemoBreaksEmptyTablesAndErrors)
{
    // The memo value holds a line break, which must become a break in the document.
    writeReportTable(kPrintTablesAlias, "Tdata",
                     {ReportField::memo("Material"), ReportField::string("MatchExtr")},
                     {{std::string("first\r\nsecond"), std::string("Yes")}});
    writeReportTable(kPrintTablesAlias, "none", {ReportField::string("X")}, {});
    // The field of the table without rows stands between brackets, so its empty result can be seen
    // as a bare pair. The bold group holds the memo field alone.
    writeTemplate("memo.rtf", "{\\b \\{\\{Tdata.Material\\}\\}} [\\{\\{none.X\\}\\}]\\par");
    const QString out = path("out.rtf");
    ASSERT_TRUE(TemplateReport(path("memo.rtf"), out).execute("E").ok());
    QTextDocument doc;
    ASSERT_TRUE(loadDocumentFile(out, DocumentImportFilter::Rtf, doc));
    EXPECT_EQ(doc.toPlainText(), "first\nsecond []");
    // The second line of the memo must be bold too: the format of the field applies to the whole
    // value, past the break.
    EXPECT_EQ(runWith(fromDocument(doc), "second")->format.fontWeight(), QFont::Bold);

    // Unknown names fail naming them and leave no output, not even the earlier one.
    const struct
    {
        // The first two bodies name an unknown field and an unknown table. The third opens a
        // repeat that is never closed, and there the message must quote the closing mark that was
        // expected.
        const char* body;
        const char* named;
    } errors[] = {{"\\{\\{Tdata.Missing\\}\\}\\par", "'Tdata.Missing'"},
                  {"\\{\\{NoTable.Field\\}\\}\\par", "'NoTable'"},
                  {"\\{\\{#nk_data\\}\\}\\par never closed\\par", "{{/nk_data}}"}};
    for (const auto& e : errors) {
        writeTemplate("bad.rtf", e.body);
        // The output of an earlier good merge has to be there at this point, or finding no file
        // after the failure would prove nothing. The merge at the end of the loop puts it back for
        // the next case.
        ASSERT_TRUE(QFile::exists(out));
        const TemplateMergeResult r = TemplateReport(path("bad.rtf"), out).execute("E");
        EXPECT_EQ(r.status, TemplateMergeResult::Status::Failed);
        EXPECT_TRUE(r.message.contains(e.named)) << r.message.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        ASSERT_TRUE(TemplateReport(path("memo.rtf"), out).execute("E").ok());
    }
}

// A merge given the tables as they are at one moment shows them so, whatever is written to the
// report database before it runs: another window's tables of the same names, or tables dropped.
TEST_F(TemplateMerge, TablesTakenBeforeTheMergeStayAsTheyWere)
{
    writeTemplate("names.rtf", "\\{\\{MS_name.MaSu_name\\}\\} \\{\\{nk_data.N_Coef\\}\\}\\par");
    const QString out = path("out.rtf");
    TemplateReport report(path("names.rtf"), out);
    // The order matters: the tables are taken before the two calls below change the database, and
    // the merge runs after them.
    report.takeTablesNow();
    // The new table has the same name but other fields, so a merge that read the database now
    // would not find MaSu_name at all.
    writeReportTable(kPrintTablesAlias, "MS_name", {ReportField::memo("Other", true)},
                     {{std::string("other")}});
    dropTable(kPrintTablesAlias, "nk_data");

    const TemplateMergeResult result = report.execute("E");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    QTextDocument doc;
    ASSERT_TRUE(loadDocumentFile(out, DocumentImportFilter::Rtf, doc));
    // The coefficient field stands outside a repeat, so the first of the three rows supplies its
    // value, 1.52 shown with five decimals.
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Ta2O5 \xE2\x82\xAC 1.52000"));
    // Without the copy the merge reads the database as it is now.
    EXPECT_FALSE(TemplateReport(path("names.rtf"), out).execute("E").ok());
}

// A row ended without any cell holds nothing: alone it makes no table (none of no columns, which
// the merge could not walk), beside rows with cells it is an empty row of their table.
TEST_F(TemplateMerge, RowsWithoutCellsMakeNoTable)
{
    // Two rows without cells stand between a and b and must leave no item. The later pair has a
    // row with one cell followed by one without, which together make a table of two rows and one
    // column. That gives four items: a, b, the table and c.
    const std::string body = "a\\par\\row\\trowd\\row b\\par"
                             "\\trowd\\cellx2000\\intbl x\\cell\\row\\trowd\\row\\pard c\\par";
    const RtDocument read = parseRtf(bytesOf("{\\rtf1\\ansi " + body + "}"));
    ASSERT_EQ(read.items.size(), 4u);
    // std::get throws when the item is of the other kind, so these lines check the kind of each
    // item as well as its text.
    EXPECT_EQ(std::get<RtParagraph>(read.items[0]).text(), "a");
    EXPECT_EQ(std::get<RtParagraph>(read.items[1]).text(), "b");
    const RtTable& t = std::get<RtTable>(read.items[2]);
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.columns, 1);
    EXPECT_EQ(cellText(t.at(0, 0)), "x");
    EXPECT_EQ(cellText(t.at(1, 0)), "");
    EXPECT_EQ(std::get<RtParagraph>(read.items[3]).text(), "c");

    // The first half of the same body goes through a full merge, which must step over the stray
    // rows and still succeed.
    writeTemplate("stray.rtf", "a\\par\\row\\trowd\\row b\\par");
    const QString out = path("out.rtf");
    const TemplateMergeResult result = TemplateReport(path("stray.rtf"), out).execute("E");
    ASSERT_TRUE(result.ok()) << result.message.toStdString();
    QTextDocument doc;
    ASSERT_TRUE(loadDocumentFile(out, DocumentImportFilter::Rtf, doc));
    EXPECT_EQ(doc.toPlainText(), "a\nb");
}

TEST_F(TemplateMerge, MissingTemplateGivesCodeAndRemovesOldOutput)
{
    const QString out = path("MSRTF2.rtf");
    // A good merge comes first so that an output file exists; only then does its absence after the
    // second run show that it was removed.
    ASSERT_TRUE(TemplateReport(sample(), out).execute("Err0050").ok());
    ASSERT_TRUE(QFile::exists(out));
    // No template of this name was written to the test's folder. The result must tell this case
    // apart from an ordinary failure and hand back the code passed to execute.
    const TemplateMergeResult r = TemplateReport(path("MSTEM009.rtf"), out).execute("Err0050");
    EXPECT_EQ(r.status, TemplateMergeResult::Status::MissingTemplate);
    EXPECT_EQ(r.code, "Err0050");
    EXPECT_FALSE(QFile::exists(out));

    // The responder must exist before the message is shown, so that the text is recorded and can
    // be compared.
    RecordingMessageResponder responder;
    showMissingTemplate(r.code, ". Please contact the customer support at Ulmar Vurazo.");
    ASSERT_EQ(responder.messages().size(), 1u);
    // The code is set between a fixed opening and the caller's ending. The ending brings its own
    // full stop, so the full text must show just one after the code.
    EXPECT_EQ(responder.messages()[0].text,
              "Some of the Input files are not found!. ERROR CODE = Err0050. Please "
              "contact the customer support at Ulmar Vurazo.");
    EXPECT_EQ(responder.messages()[0].icon, MessageIcon::Error);
}

// A report holding a numbered list, a table with a cell that holds a table of its own, and cells
// bordered on one side only reads back with all three.
TEST(RtfDocument, NestedTablesOneSidedBordersAndNumberedListsSurvive)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText("intro");
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    c.insertBlock();
    // insertList opens a block of its own, so the one inserted just before stays empty. The
    // comparison below picks out paragraphs by list style and is not disturbed by it.
    c.insertList(numbered);
    c.insertText("first");
    // A block inserted within a list item continues the list, which makes this the second entry.
    c.insertBlock();
    c.insertText("second");
    c.insertBlock();
    // The new block would still continue the list, so it gets a plain format and is taken out of
    // the list if it is still in one. Otherwise "between" would count as a third item.
    c.setBlockFormat(QTextBlockFormat());
    if (QTextList* list = c.currentList())
        list->remove(c.block());
    c.insertText("between");
    QTextListFormat roman;
    roman.setStyle(QTextListFormat::ListLowerRoman);
    c.insertBlock();
    c.insertList(roman);
    c.insertText("roman");
    c.insertBlock();
    c.setBlockFormat(QTextBlockFormat());
    if (QTextList* list = c.currentList())
        list->remove(c.block());

    // The outer table has no border at all, so a side seen on one of its cells must come from the
    // cell itself.
    QTextTableFormat plain;
    plain.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    plain.setBorder(0);
    plain.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 120), QTextLength(QTextLength::FixedLength, 200)});
    QTextTable* outer = c.insertTable(1, 2, plain);
    outer->cellAt(0, 0).firstCursorPosition().insertText("left");
    QTextTableCellFormat underlined;
    underlined.setBottomBorder(2);
    underlined.setBottomBorderBrush(QColor(Qt::red));
    outer->cellAt(0, 0).setFormat(underlined);
    QTextCursor inCell = outer->cellAt(0, 1).firstCursorPosition();
    inCell.insertText("above");
    // The nested table goes in after the text of the cell, so its place among the cell's
    // paragraphs has to be kept as well.
    inCell.insertBlock();
    QTextTableFormat framed;
    framed.setBorder(1);
    framed.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    framed.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 80), QTextLength(QTextLength::FixedLength, 80)});
    QTextTable* inner = inCell.insertTable(2, 2, framed);
    const char* texts[] = {"a1", "b1", "a2", "b2"};
    // The index runs row by row: 0 and 1 fill the first row, 2 and 3 the second, so "a2" lands in
    // row 1, column 0.
    for (int i = 0; i < 4; ++i)
        inner->cellAt(i / 2, i % 2).firstCursorPosition().insertText(texts[i]);
    // Three sides are switched off and the right one is left unset, so it takes the table's width
    // of 1 and the cell is bordered on that side alone.
    QTextTableCellFormat rightOnly;
    rightOnly.setTopBorder(0);
    rightOnly.setLeftBorder(0);
    rightOnly.setBottomBorder(0);
    inner->cellAt(1, 1).setFormat(rightOnly);

    // The empty paragraph the cell kept before its table stays there.
    const std::size_t before = firstTable(fromDocument(doc))->at(0, 1).tables.at(0).before;
    const RtDocument once = roundTrip(doc);
    // Written again, the document reads back the same, so a saved report keeps its shape.
    QTextDocument again;
    toDocument(once, again);
    // The same checks run on the first reading and on a second trip made from it, so a loss that
    // shows only when a read document is saved again is caught too.
    for (const RtDocument& back : {once, roundTrip(again)}) {
        std::vector<std::pair<QString, QTextListFormat::Style>> lists;
        // Only paragraphs with a list style are gathered, in order. An exact match therefore also
        // proves that "intro" and "between" did not slip into a list.
        for (const RtItem& item : back.items)
            if (const auto* p = std::get_if<RtParagraph>(&item))
                if (p->list != QTextListFormat::ListStyleUndefined)
                    lists.emplace_back(p->text(), p->list);
        const std::vector<std::pair<QString, QTextListFormat::Style>> expected = {
            {"first", QTextListFormat::ListDecimal},
            {"second", QTextListFormat::ListDecimal},
            {"roman", QTextListFormat::ListLowerRoman}};
        EXPECT_EQ(lists, expected);

        const RtTable* tb = firstTable(back);
        ASSERT_NE(tb, nullptr);
        ASSERT_EQ(tb->rows, 1);
        ASSERT_EQ(tb->columns, 2);
        EXPECT_EQ(tb->format.borderStyle(), QTextFrameFormat::BorderStyle_None);
        const QTextTableCellFormat& left = tb->at(0, 0).format;
        EXPECT_DOUBLE_EQ(left.bottomBorder(), 2.0);
        EXPECT_EQ(left.bottomBorderBrush().color(), QColor(Qt::red));
        // The remaining sides must come back as zero, as the borderless table has nothing to lend
        // them.
        EXPECT_DOUBLE_EQ(left.topBorder(), 0.0);
        EXPECT_DOUBLE_EQ(left.leftBorder(), 0.0);
        EXPECT_DOUBLE_EQ(left.rightBorder(), 0.0);

        const RtCell& holder = tb->at(0, 1);
        // Only the start is compared, because the cell may hold further empty paragraphs around
        // its table.
        EXPECT_EQ(cellText(holder).left(5), "above");
        ASSERT_EQ(holder.tables.size(), 1u);
        // The expected place was read from the source document, so the test does not rely on how
        // many empty blocks Qt leaves around an inserted table.
        EXPECT_EQ(holder.tables[0].before, before);
        const RtTable& nested = holder.tables[0].table;
        ASSERT_EQ(nested.rows, 2);
        ASSERT_EQ(nested.columns, 2);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cellText(nested.at(i / 2, i % 2)), texts[i]);
        EXPECT_DOUBLE_EQ(nested.format.border(), 1.0);
        const QTextTableCellFormat& corner = nested.at(1, 1).format;
        EXPECT_DOUBLE_EQ(corner.topBorder(), 0.0);
        EXPECT_DOUBLE_EQ(corner.bottomBorder(), 0.0);
        EXPECT_FALSE(corner.hasProperty(QTextFormat::TableCellRightBorder)); // the table's own
    }
}

// Lists as word processors write them: the list table names each list's number format.
TEST(RtfDocument, ListTableGivesTheListStyle)
{
    // The overrides are listed in the opposite order to the lists, so ls1 must be led to list 70
    // by its id and not by position. That list's first level has number format 0, decimal, while
    // its second has another that must not win. List 80 has format 23, a bullet.
    const std::string rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
        "{\\*\\listtable{\\list\\listtemplateid7{\\listlevel\\levelnfc0\\levelnfcn0{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01.;}}{\\listname ;}\\listid70}"
        "{\\list\\listtemplateid8{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid80}}"
        "{\\*\\listoverridetable{\\listoverride\\listid80\\listoverridecount0\\ls2}"
        "{\\listoverride\\listid70\\listoverridecount0\\ls1}}"
        "\\pard{\\listtext 1.\\tab}\\ls1 one\\par"
        "\\pard{\\listtext \\'b7\\tab}\\ls2 dot\\par"
        "\\pard\\ls9 unknown\\par}";
    const RtDocument d = parseRtf(bytesOf(rtf));
    const auto ps = paragraphs(d);
    ASSERT_EQ(ps.size(), 3u);
    // The marker text written out for older readers, "1." and a tab, must be dropped; otherwise it
    // would show beside the marker that the list draws itself.
    EXPECT_EQ(ps[0]->text(), "one");
    EXPECT_EQ(ps[0]->list, QTextListFormat::ListDecimal);
    EXPECT_EQ(ps[1]->text(), "dot");
    EXPECT_EQ(ps[1]->list, QTextListFormat::ListDisc);
    // No override defines number 9. The paragraph still counts as a list item and falls back to a
    // bullet.
    EXPECT_EQ(ps[2]->list, QTextListFormat::ListDisc);
}

namespace {

// A page exported as HTML carries its pictures as PNG files beside it, and refers to them there.
TEST(HtmlExport, PicturesAreWrittenBesideThePage)
{
    TempFolder folder("htmlpictures");
    QTextEdit editor;
    editor.setPlainText(QStringLiteral("Plot of Design1"));
    QImage plot(40, 30, QImage::Format_RGB32);
    plot.fill(Qt::blue);
    appendPictureItem(editor, plot);
    appendPictureItem(editor, plot); // the same picture twice: two items

    // Export as..., HTML chosen in the save dialog.
    const QString page = QString::fromStdString((folder.path() / "Plot1.htm").string());
    // Stands in for the save dialog: it returns the path and reports the chosen filter through the
    // last argument. The hook captures a local variable by reference, so it has to be reset before
    // the test ends.
    RichTextActions::chooseSaveFile = [&](QWidget*, const QString&, const QString&, const QString&,
                                          QString* selected) {
        *selected = QStringLiteral("HTML Files (*.htm *.html)");
        return page;
    };
    RecordingMessageResponder messages;
    EXPECT_EQ(RichTextActions::instance().exportDocument(editor, QStringLiteral("Export"), QString(),
                                                         QStringLiteral("Plot1")),
              page);
    RichTextActions::chooseSaveFile = nullptr;
    EXPECT_TRUE(messages.texts().empty());

    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // The names under which the editor holds its pictures mean nothing outside it, so none may
    // remain in the page.
    EXPECT_FALSE(html.contains(QStringLiteral("picture:"))) << html.toStdString();
    const QRegularExpression source(QStringLiteral("<img src=\"([^\"]+)\""));
    int pictures = 0;
    // Each step takes one image tag and the loop header counts it. The count is checked at the
    // end, since a page without pictures would pass the body of the loop unseen.
    for (auto match = source.globalMatch(html); match.hasNext(); ++pictures) {
        const QString src = match.next().captured(1);
        EXPECT_TRUE(src.startsWith(QStringLiteral("Plot1_files/"))) << src.toStdString();
        // The source is relative to the page, so the folder of the page is put in front to open
        // the file.
        const QImage written(QString::fromStdString(folder.path().string()) + QLatin1Char('/') + src);
        ASSERT_FALSE(written.isNull()) << src.toStdString();
        EXPECT_EQ(written.size(), plot.size());
        EXPECT_EQ(written.pixelColor(5, 5), QColor(Qt::blue));
    }
    // The two items hold equal pictures, yet the page must show both.
    EXPECT_EQ(pictures, 2);
}

} // namespace

TEST(RtfDocument, NumberedListMarkersKeepTheSizeOfTheirText)
{
    // A report's editor: 10 pt text, a numbered list typed into it.
    QTextDocument doc;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.0);
    doc.setDefaultFont(font);
    QTextCursor c(&doc);
    c.insertText("intro");
    c.insertBlock();
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    c.insertList(numbered);
    c.insertText("one");
    c.insertBlock();
    c.insertText("two");

    // The marker is drawn in the block's character format; read back, it must not grow.
    const auto markerSizes = [](const QTextDocument& d) {
        std::vector<double> sizes;
        for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
            if (b.textList() != nullptr)
                sizes.push_back(b.charFormat().font().resolve(d.defaultFont()).pointSizeF());
        return sizes;
    };
    // Checks the source first, so that a difference after reading can be put down to the trip
    // through RTF.
    ASSERT_EQ(markerSizes(doc), std::vector<double>({10.0, 10.0}));
    QTextDocument back;
    // Both documents share one default font, so a size that is merely left unset still resolves to
    // 10 pt and only a wrong explicit size makes the check fail.
    back.setDefaultFont(font);
    ASSERT_TRUE(readRtf(bytesOf(writeRtf(doc)), back));
    EXPECT_EQ(markerSizes(back), std::vector<double>({10.0, 10.0}));
}

namespace {

// A report holding `jpeg` as a picture shown at `goalTwips` a side.
std::string reportWithPicture(const std::vector<std::uint8_t>& jpeg, int goalTwips)
{
    // The pixel size is fixed at 8000 x 8000, so the function suits only pictures of that size.
    // Only the shown size varies.
    return "{\\rtf1\\ansi " + rtfJpegPicture(jpeg, 8000, 8000, goalTwips) + "\\par}";
}

} // namespace

// A picture of 8000 x 8000 pixels inside a report, baseline or progressive: the reader decodes it
// through the bounded picture path no larger than it shows (the document then decodes nothing when
// it paints), and keeps the file's bytes, which a save writes unchanged. A report read only to be
// merged decodes no picture at all.
TEST(RtfDocument, APictureIsDecodedAtTheSizeItShowsAndKeepsItsBytes)
{
    // Both JPEG kinds go through the same checks; the trace below names the kind in a failure
    // message.
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<std::uint8_t> jpeg = gradientJpeg(8000, 8000, progressive);
        const QByteArray original(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
        const std::string rtf = reportWithPicture(jpeg, 6000); // 400 pixels a side
        const RtDocument read = parseRtf(bytesOf(rtf));
        ASSERT_EQ(read.images.size(), 1);
        const QString name = read.images.keys().front();
        EXPECT_EQ(read.images.value(name), original);
        // The model keeps two forms under one name: images has the encoded bytes and pictures the
        // decoded one. At 15 twips a pixel, 6000 twips make the 400 expected here, far below the
        // 8000 of the file.
        EXPECT_EQ(read.pictures.value(name).size(), QSize(400, 400));

        QTextDocument document;
        toDocument(read, document);
        // The resource must already be an image; encoded bytes in its place would leave the
        // decoding to Qt at full size.
        EXPECT_EQ(document.resource(QTextDocument::ImageResource, QUrl(name)).userType(), QMetaType::QImage);
        // The real size of the picture is still known although the resource itself is the reduced
        // one.
        EXPECT_EQ(documentPictureSize(document, name), QSize(8000, 8000));
        EXPECT_EQ(fromDocument(document).images.value(name), original);

        // The name found in the first reading is used again below, so both readings must give the
        // picture the same name.
        const RtDocument merged = parseRtf(bytesOf(rtf), RtfPictures::KeptEncoded);
        EXPECT_TRUE(merged.pictures.isEmpty());
        EXPECT_EQ(merged.images.value(name), original);
    }
}
