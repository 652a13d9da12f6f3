/*
 * Turns the rich text model into one RTF string, and can save that string to a file. A writer
 * object walks the model's items in order, appending paragraphs and tables to a shared output
 * body; tables go through their cells back to paragraphs and deeper tables. Fonts and colours are
 * looked up as indices while the body grows, and lists are counted as they are met, so the list
 * tables can be added only once the body is finished. A Qt text document is first converted to the
 * model and then takes the same path.
 */
#include "ui/RtfWriter.h"

#include "ui/PictureLoader.h"

#include "common/FileIo.h"
#include "common/rtf/RtfOutput.h"

#include <QBuffer>
#include <QImage>
#include <QTextDocument>

#include <cmath>

namespace {

// Text width of the A4 page the header sets up, for tables sized in percent.
constexpr int kTextWidthTwips = 11906 - 2 * 1134;

// Holds the state of one pass over one model. The output, the list numbering and the collected
// lists build up as items are written, so paragraphs must be visited in document order and an
// object is good for a single run().
class Writer
{
public:
    explicit Writer(const RtDocument& model) : m_model(model) {}

    // Sets the defaults first because charFormat() falls back on them for each run without its own
    // font or size. The list tables come last, since m_lists is complete only after the last item.
    std::string run()
    {
        // Text that sets no font is in the document's default font; a model that has none
        // writes Arial 12.
        m_defaultFont = m_out.fontIndex(m_model.defaultFamily.isEmpty() ? std::string("Arial")
                                                                        : m_model.defaultFamily.toStdString());
        // A model size of zero or less keeps the 12 points that m_defaultSize starts with.
        if (m_model.defaultPointSize > 0)
            m_defaultSize = m_model.defaultPointSize;
        for (const RtItem& item : m_model.items) {
            if (const auto* p = std::get_if<RtParagraph>(&item))
                paragraph(*p, 0, false);
            else
                table(std::get<RtTable>(item), 1);
        }
        return withListTables(m_out.finish());
    }

private:
    // Gives the colour table index for a brush. Just red, green and blue are passed on, so
    // transparency is lost; callers check for Qt::NoBrush first, as such a brush would still yield
    // a colour.
    int colorOf(const QBrush& brush)
    {
        const QColor c = brush.color();
        return m_out.colorIndex(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                                static_cast<std::uint8_t>(c.blue()));
    }

    // RTF number format of a list level (\levelnfc) for a list style; 23 is a bullet.
    static int numberFormat(QTextListFormat::Style style)
    {
        switch (style) {
        case QTextListFormat::ListDecimal:
            return 0;
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        // Disc, circle, square and any style not named above share the one bullet format, so their
        // different shapes are not kept.
        default:
            return 23;
        }
    }

    // The label a reader without list support shows (\listtext).
    static std::string listLabel(int format, int number)
    {
        if (format == 23)
            return "\\u8226?";
        std::string label;
        if (format == 3 || format == 4) {
            // Letters count in base 26 without a zero, hence the n - 1 in both places. For 28 the
            // first pass gives (27 % 26) = 1, a B, and leaves n = 27 / 26 = 1; the second puts an
            // A in front, making AB.
            for (int n = number; n > 0; n = (n - 1) / 26)
                label.insert(label.begin(), static_cast<char>((format == 3 ? 'A' : 'a') + (n - 1) % 26));
        } else if (format == 1 || format == 2) {
            // The values must stay in falling order with the subtractive pairs among them, because
            // the loop takes the largest that fits each time. 14 takes 10, then 4, and gives xiv;
            // format 1 then raises it to XIV.
            static const std::pair<int, const char*> numerals[] = {
                {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
            int n = number;
            for (const auto& [value, text] : numerals)
                for (; n >= value; n -= value)
                    label += text;
            if (format == 1)
                for (char& ch : label)
                    ch = static_cast<char>(ch - 'a' + 'A');
        } else {
            label = std::to_string(number);
        }
        return label + ".";
    }

    // Each run of list paragraphs of one style is a list of its own (\lsN), so numbering starts
    // again at 1 after any other paragraph.
    void listParagraph(const RtParagraph& p)
    {
        // A new list starts at the first list paragraph, after a paragraph outside any list, or
        // when the style changes. Two runs of the same style with plain text between them
        // therefore get two entries in m_lists.
        if (m_lists.empty() || !m_listOpen || m_lists.back() != p.list) {
            m_lists.push_back(p.list);
            m_listNumber = 0;
        }
        m_listOpen = true;
        const int format = numberFormat(p.list);
        m_out.body() += "{\\listtext\\pard\\plain " + listLabel(format, ++m_listNumber) + "\\tab}";
        // The newest list is the last entry, so the size of m_lists is its number counted from 1.
        // withListTables() numbers the entries the same way, and the two must agree or paragraphs
        // would point at the wrong list.
        m_out.word("ls", static_cast<long long>(m_lists.size()));
    }

    // The list and list-override tables of the lists used, placed in the header before the page
    // set-up.
    std::string withListTables(std::string rtf) const
    {
        // Without list paragraphs the text goes back as it came, with no empty list tables in the
        // header.
        if (m_lists.empty())
            return rtf;
        std::string tables = "{\\*\\listtable";
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            const int format = numberFormat(m_lists[i]);
            // One number serves as template id, list id and \ls number: entry 0 becomes 1 in all
            // three, which ties the paragraph to its override and the override to its list.
            const std::string id = std::to_string(i + 1);
            tables += "{\\list\\listtemplateid" + id + "\\listsimple{\\listlevel\\levelnfc" +
                      std::to_string(format) + "\\levelnfcn" + std::to_string(format) +
                      "\\leveljc0\\levelstartat1\\levelfollow0";
            // The first byte of \leveltext is the length of the label. The bullet is one
            // character; a numbered label is two, the place of the level's number (\'00) and a
            // full stop, and \levelnumbers says that this place is character 1.
            tables += format == 23 ? "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}"
                                   : "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}";
            // The same 360 twip hanging indent that paragraphFormat() writes on the list
            // paragraphs themselves; change both together.
            tables += "\\fi-360\\li360}\\listid" + id + "}";
        }
        tables += "}\n{\\*\\listoverridetable";
        for (std::size_t i = 0; i < m_lists.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            tables += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
        }
        tables += "}\n";
        const std::size_t at = rtf.find("\\paperw");
        rtf.insert(at == std::string::npos ? rtf.size() - 2 : at, tables);
        return rtf;
    }

    // depth: 0 outside tables, 1 in a table, 2 and more in tables inside cells.
    void paragraphFormat(const RtParagraph& p, int depth)
    {
        const QTextBlockFormat& f = p.format;
        // \pard clears the settings left by the paragraph before, so it must precede everything
        // else here, \ls included. It is also why indents and spacing of zero can be left out
        // below.
        m_out.word("pard");
        if (depth > 0)
            m_out.word("intbl");
        if (depth > 1)
            m_out.word("itap", depth);
        // A plain paragraph closes the running list, which makes the next list paragraph start a
        // new one.
        if (p.list != QTextListFormat::ListStyleUndefined)
            listParagraph(p);
        else
            m_listOpen = false;
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            m_out.word("qc");
        else if (a & (Qt::AlignRight | Qt::AlignTrailing) && !(a & Qt::AlignLeft))
            m_out.word("qr");
        else if (a & Qt::AlignJustify)
            m_out.word("qj");
        else
            m_out.word("ql");
        int left = pixelsToTwips(f.leftMargin());
        int first = pixelsToTwips(f.textIndent());
        // The text of a list item moves in by 360 twips and its first line hangs back by as much,
        // leaving room for the label. The paragraph's own text indent is replaced, not added.
        if (p.list != QTextListFormat::ListStyleUndefined) {
            left += 360;
            first = -360;
        }
        if (left)
            m_out.word("li", left);
        if (f.rightMargin() != 0)
            m_out.word("ri", pixelsToTwips(f.rightMargin()));
        if (first)
            m_out.word("fi", first);
        if (f.topMargin() != 0)
            m_out.word("sb", pixelsToTwips(f.topMargin()));
        if (f.bottomMargin() != 0)
            m_out.word("sa", pixelsToTwips(f.bottomMargin()));
        // With \slmult1, 240 stands for single spacing, so 150 percent becomes 150 * 240 / 100 =
        // 360. Exactly 100 percent writes nothing, and other kinds of line height are not carried
        // over.
        if (f.lineHeightType() == QTextBlockFormat::ProportionalHeight && f.lineHeight() > 0 &&
            f.lineHeight() != 100) {
            m_out.word("sl", std::lround(f.lineHeight() * 240.0 / 100.0));
            m_out.word("slmult", 1);
        }
        if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            m_out.word("pagebb");
        // The space ends the last control word; otherwise text that follows could be read as part
        // of its name or number.
        m_out.body() += ' ';
    }

    // Writes the full character format of one run. Callers open a group first, so that bold,
    // colour and the rest end with the run and nothing has to be switched off.
    void charFormat(const QTextCharFormat& f)
    {
        QString family;
        // The family property may hold a list or a single string. RTF names one font here, so the
        // first of a list is used; the older single-family property comes next, and the default
        // font last.
        const QVariant families = f.property(QTextFormat::FontFamilies);
        if (families.userType() == QMetaType::QStringList) {
            const QStringList list = families.value<QStringList>();
            if (!list.isEmpty())
                family = list.constFirst();
        } else if (families.userType() == QMetaType::QString) {
            family = families.toString();
        }
        if (family.isEmpty())
            family = f.stringProperty(QTextFormat::FontFamily);
        m_out.word("f", family.isEmpty() ? m_defaultFont : m_out.fontIndex(family.toStdString()));
        const double size = f.fontPointSize() > 0 ? f.fontPointSize() : m_defaultSize;
        // \fs counts half points, so 10.5 points is written as 21, and sizes in between are
        // rounded to the nearest half point.
        m_out.word("fs", std::lround(size * 2));
        // RTF bold is on or off: demi-bold and heavier weights become bold, lighter ones such as
        // medium stay plain.
        if (f.fontWeight() >= QFont::DemiBold)
            m_out.word("b");
        if (f.fontItalic())
            m_out.word("i");
        if (f.fontUnderline())
            m_out.word("ul");
        if (f.fontStrikeOut())
            m_out.word("strike");
        if (f.fontCapitalization() == QFont::AllUppercase)
            m_out.word("caps");
        if (f.fontOverline())
            m_out.word(kRtfOverlineWord);
        if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
            m_out.word("cf", colorOf(f.foreground()));
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            m_out.word("chcbpat", colorOf(f.background()));
        if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
            m_out.word("sub");
        else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            m_out.word("super");
        m_out.body() += ' ';
    }

    // Writes one picture, looked up in the model's images by the name in the format. A picture
    // with no bytes, one that cannot be decoded or one without a usable size writes nothing.
    void picture(const QTextImageFormat& f)
    {
        const QByteArray bytes = m_model.images.value(f.name());
        if (bytes.isEmpty())
            return;
        const bool png = bytes.startsWith("\x89PNG");
        const bool jpeg = bytes.startsWith("\xFF\xD8");
        QByteArray data = bytes;
        // A PNG or JPEG picture goes out as it is: its header gives its size, nothing is decoded.
        QSize size = pictureHeaderSize(bytes);
        // Other formats are decoded and stored again as PNG. The size is then taken from the
        // decoded image, and the pngblip word below fits because jpeg is false here.
        if (!png && !jpeg) {
            const LoadedPicture decoded = decodePictureBytes(bytes, PictureRequest{});
            if (!decoded.ok)
                return;
            size = decoded.image.size();
            data.clear();
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            decoded.image.save(&buffer, "PNG");
        }
        if (!size.isValid() || size.isEmpty())
            return;
        // \picw and \pich give the picture's own pixels, the goal words the size it shows at in
        // twips. A width or height not set in the format falls back to the picture's own.
        const double width = f.width() > 0 ? f.width() : size.width();
        const double height = f.height() > 0 ? f.height() : size.height();
        m_out.body() += "{\\pict";
        m_out.word(jpeg ? "jpegblip" : "pngblip");
        m_out.word("picw", size.width());
        m_out.word("pich", size.height());
        m_out.word("picwgoal", pixelsToTwips(width));
        m_out.word("pichgoal", pixelsToTwips(height));
        m_out.hex(reinterpret_cast<const std::uint8_t*>(data.constData()),
                  static_cast<std::size_t>(data.size()));
        m_out.body() += '}';
    }

    // Writes text in pieces, cut at the characters that need a control word of their own: line
    // separators, paragraph ends and non-breaking spaces. The pieces between go through
    // m_out.text().
    void runText(const QString& text)
    {
        qsizetype start = 0;
        // The loop runs one step past the last character so that the final piece is written by the
        // same branch as the others; at() is not called on that step.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool end = i == text.size();
            const QChar c = end ? QChar() : text.at(i);
            if (end || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
                c == QLatin1Char('\n')) {
                m_out.text(text.mid(start, i - start).toStdString());
                if (!end)
                    m_out.word(c == QChar::LineSeparator ? "line " : "par ");
                start = i + 1;
            } else if (c == QChar::Nbsp) {
                m_out.text(text.mid(start, i - start).toStdString());
                m_out.body() += "\\~";
                start = i + 1;
            }
        }
    }

    // Writes runs in order, each in its own group. Neighbouring runs with the same target share
    // one hyperlink field, so a link that is partly bold stays a single link.
    void runs(const std::vector<RtRun>& runs)
    {
        QString openLink;
        for (const RtRun& run : runs) {
            const QString href = run.format.isAnchor() ? run.format.anchorHref() : QString();
            if (href != openLink) {
                // Three groups are open while a link runs: the field, its \fldrslt and the group
                // inside that. They must be closed before another field or unlinked text begins.
                if (!openLink.isEmpty())
                    m_out.body() += "}}}";
                if (!href.isEmpty()) {
                    m_out.body() += "{\\field{\\*\\fldinst{HYPERLINK \"";
                    m_out.text(href.toStdString());
                    m_out.body() += "\"}}{\\fldrslt{";
                }
                openLink = href;
            }
            m_out.body() += '{';
            charFormat(run.format);
            if (run.format.isImageFormat()) {
                // Each character of an image run stands for one picture, so a run of two
                // characters writes the same picture twice.
                for (qsizetype i = 0; i < run.text.size(); ++i)
                    picture(run.format.toImageFormat());
            } else {
                runText(run.text);
            }
            m_out.body() += '}';
        }
        if (!openLink.isEmpty())
            m_out.body() += "}}}";
    }

    // One paragraph; in a table the last paragraph of a cell ends with \cell (\nestcell in a table
    // inside a cell) instead of \par.
    void paragraph(const RtParagraph& p, int depth, bool lastInCell)
    {
        paragraphFormat(p, depth);
        // With no run to carry it, the character format of an empty paragraph is written in an
        // empty group.
        if (p.runs.empty()) {
            m_out.body() += '{';
            charFormat(p.charFormat);
            m_out.body() += '}';
        }
        runs(p.runs);
        m_out.body() += !lastInCell ? "\\par\n" : depth > 1 ? "\\nestcell\n" : "\\cell\n";
    }

    // Gives one width in twips per column. Without a constraint a column gets an equal share of
    // the text width, 9638 / 3 = 3212 for three columns; 50 percent gives 4819. No width is below
    // 1, so the cell edges summed from them keep rising.
    std::vector<int> columnWidths(const RtTable& t) const
    {
        const QList<QTextLength> constraints = t.format.columnWidthConstraints();
        std::vector<int> widths;
        for (int c = 0; c < t.columns; ++c) {
            int twips = kTextWidthTwips / std::max(t.columns, 1);
            if (c < constraints.size()) {
                const QTextLength& l = constraints[c];
                if (l.type() == QTextLength::FixedLength)
                    twips = pixelsToTwips(l.rawValue());
                else if (l.type() == QTextLength::PercentageLength)
                    twips = static_cast<int>(kTextWidthTwips * l.rawValue() / 100.0);
            }
            widths.push_back(std::max(twips, 1));
        }
        return widths;
    }

    // The table's border on every side of a cell, except where the cell has a side of its own.
    void cellBorders(const RtTable& t, const RtCell& cell)
    {
        const bool tableBorder = t.format.borderStyle() != QTextFrameFormat::BorderStyle_None;
        const QBrush tableBrush = t.format.borderBrush();
        const struct
        {
            const char* word;
            QTextFormat::Property width;
            QTextFormat::Property brush;
        } sides[] = {{"clbrdrt", QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderBrush},
                     {"clbrdrl", QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderBrush},
                     {"clbrdrb", QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderBrush},
                     {"clbrdrr", QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderBrush}};
        for (const auto& side : sides) {
            // A cell side that is set wins even when its width is 0, so a cell can drop a line
            // that the table would draw.
            const bool own = cell.format.hasProperty(side.width);
            const int border = pixelsToTwips(own ? cell.format.doubleProperty(side.width)
                                                 : (tableBorder ? t.format.border() : 0.0));
            if (border <= 0)
                continue;
            // The colour comes from the cell's side, then from the table, and is black if neither
            // has a brush.
            QBrush brush = own ? cell.format.brushProperty(side.brush) : tableBrush;
            if (brush.style() == Qt::NoBrush)
                brush = tableBrush.style() == Qt::NoBrush ? QBrush(Qt::black) : tableBrush;
            m_out.word(side.word);
            m_out.word("brdrs");
            // 75 is the largest width \brdrw takes, so thicker lines are cut to it.
            m_out.word("brdrw", std::min(border, 75));
            m_out.word("brdrcf", colorOf(brush));
        }
    }

    // Writes fill, vertical alignment and padding of one cell. These words, like the borders,
    // belong to the next \cellx, so they must be written before it.
    void cellFormat(const RtCell& cell)
    {
        const QTextTableCellFormat& f = cell.format;
        if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
            m_out.word("clcbpat", colorOf(f.background()));
        if (f.verticalAlignment() == QTextCharFormat::AlignMiddle)
            m_out.word("clvertalc");
        else if (f.verticalAlignment() == QTextCharFormat::AlignBottom)
            m_out.word("clvertalb");
        const struct
        {
            QTextFormat::Property property;
            const char* word;
            const char* unit;
        } pads[] = {{QTextFormat::TableCellTopPadding, "clpadt", "clpadft"},
                    {QTextFormat::TableCellLeftPadding, "clpadl", "clpadfl"},
                    {QTextFormat::TableCellBottomPadding, "clpadb", "clpadfb"},
                    {QTextFormat::TableCellRightPadding, "clpadr", "clpadfr"}};
        for (const auto& pad : pads)
            if (f.hasProperty(pad.property)) {
                m_out.word(pad.word, pixelsToTwips(f.doubleProperty(pad.property)));
                // Unit 3 declares the padding to be in twips; without a unit word readers may
                // ignore the value.
                m_out.word(pad.unit, 3);
            }
    }

    // A table at a depth of 1, or inside a cell at 2 and more: there each row's definition follows
    // its cells in a \nesttableprops group, and readers without nested tables get an empty
    // paragraph instead.
    void table(const RtTable& t, int depth)
    {
        if (t.rows <= 0 || t.columns <= 0)
            return;
        const std::vector<int> widths = columnWidths(t);
        const int pad = pixelsToTwips(t.format.cellPadding());
        for (int r = 0; r < t.rows; ++r) {
            // Marks where the row's definition starts, so that a nested row can cut it out of the
            // body again.
            const std::size_t rowStart = m_out.body().size();
            m_out.word("trowd");
            m_out.word("trgaph", pad);
            m_out.word("trleft", 0);
            const Qt::Alignment a = t.format.alignment();
            if (a & Qt::AlignHCenter)
                m_out.word("trqc");
            else if (a & Qt::AlignRight)
                m_out.word("trqr");
            for (const char* side : {"trpaddl", "trpaddt", "trpaddr", "trpaddb"})
                m_out.word(side, pad);
            for (const char* side : {"trpaddfl", "trpaddft", "trpaddfr", "trpaddfb"})
                m_out.word(side, 3);
            // Cell definitions: a cell merged across columns is one wider cell; the rows a cell
            // spans down carry a continuation cell.
            std::vector<const RtCell*> contents;
            // \cellx takes the right edge of a cell measured from the table's left, not its width:
            // three columns of 3212 give 3212, 6424 and 9636.
            int edge = 0;
            for (int c = 0; c < t.columns;) {
                const RtCell& cell = t.at(r, c);
                const RtCell* anchor = &cell;
                bool continuation = false;
                // Finds the cell that covers this one by going up, then left, to the first
                // uncovered cell. If cell (0,0) spans two rows and two columns, then at (1,0) the
                // walk goes up to row 0 and stops there; ar differs from r, so row 1 gets a
                // continuation cell two columns wide.
                if (cell.covered) {
                    int ar = r;
                    while (ar > 0 && t.at(ar, c).covered)
                        --ar;
                    int ac = c;
                    while (ac > 0 && t.at(ar, ac).covered)
                        --ac;
                    anchor = &t.at(ar, ac);
                    continuation = true;
                    if (ar == r) {
                        ++c; // part of a wider cell already written
                        continue;
                    }
                }
                // The span is at least 1, so the loop moves on, and ends at the last column, so
                // widths is not read past its end.
                const int span = std::max(1, std::min(anchor->columnSpan, t.columns - c));
                if (continuation)
                    m_out.word("clvmrg");
                else if (cell.rowSpan > 1)
                    m_out.word("clvmgf");
                // Borders and format come from the anchor, so a continuation cell looks like the
                // cell it continues.
                cellBorders(t, *anchor);
                cellFormat(*anchor);
                for (int k = 0; k < span; ++k)
                    edge += widths[static_cast<std::size_t>(c + k)];
                m_out.word("cellx", edge);
                // One entry for each \cellx, in the same order, so that the row ends up with as
                // many cell ends as definitions. A null entry makes cellContent() write an empty
                // cell.
                contents.push_back(continuation ? nullptr : &cell);
                c += span;
            }
            m_out.body() += '\n';
            std::string definition;
            // The definition has to be taken out before the contents are written, since the resize
            // cuts off everything after rowStart.
            if (depth > 1) {
                definition = m_out.body().substr(rowStart);
                m_out.body().resize(rowStart);
            }
            for (const RtCell* cell : contents)
                cellContent(cell, depth);
            if (depth > 1)
                m_out.body() += "{\\*\\nesttableprops " + definition + "\\nestrow}{\\nonesttables\\par}\n";
            else
                m_out.body() += "\\row\n";
        }
        // Clears \intbl, so that what follows an outer table is not taken as part of it.
        if (depth == 1)
            m_out.body() += "\\pard\n";
    }

    // The paragraphs and tables of a cell; the cell ends with its last paragraph, or with an empty
    // one after a table.
    void cellContent(const RtCell* cell, int depth)
    {
        const std::size_t count = cell ? cell->paragraphs.size() : 0;
        std::size_t next = 0;
        for (std::size_t k = 0; k < count; ++k) {
            // Writes the tables that stand before paragraph k. The loop stops at the first one
            // placed later, so cell->tables must be sorted by before.
            for (; next < cell->tables.size() && cell->tables[next].before <= k; ++next)
                table(cell->tables[next].table, depth + 1);
            // The last paragraph ends the cell only if no table is left. With two paragraphs and a
            // table whose before is 2, the second ends with \par, the table follows, and the empty
            // paragraph below ends the cell.
            paragraph(cell->paragraphs[k], depth, k + 1 == count && next == cell->tables.size());
        }
        if (cell && next < cell->tables.size()) {
            for (; next < cell->tables.size(); ++next)
                table(cell->tables[next].table, depth + 1);
        } else if (count > 0) {
            return;
        }
        // Reached for a continuation cell, a cell without paragraphs and a cell that ends with a
        // table: each still needs one paragraph to carry the cell end.
        m_out.word("pard");
        m_out.word("intbl");
        if (depth > 1)
            m_out.word("itap", depth);
        m_out.body() += depth > 1 ? "\\nestcell\n" : "\\cell\n";
    }

    // Held by reference, so the model must outlive the writer.
    const RtDocument& m_model;
    RtfOutput m_out;
    // Font table index used by runs that name no font; run() sets it before the first item.
    int m_defaultFont = 0;
    double m_defaultSize = 12.0;
    // Number of the latest item in the current list, used for the \listtext label; back to 0 when
    // a list starts.
    int m_listNumber = 0;
    std::vector<QTextListFormat::Style> m_lists; // style of list \ls(i+1)
    bool m_listOpen = false;                     // the paragraph before was a list paragraph
};

} // namespace

std::string writeRtf(const RtDocument& model)
{
    return Writer(model).run();
}

// The converted model is a temporary that lives until the inner call returns, which is long enough
// because the result is a string of its own.
std::string writeRtf(const QTextDocument& document)
{
    return writeRtf(fromDocument(document));
}

// The whole text is built before the file is touched, so an exception while writing the RTF leaves
// an existing file as it was.
void saveRtf(const QString& path, const RtDocument& model)
{
    const std::string rtf = writeRtf(model);
    writeFileAtomically(path.toStdString(),
                        std::span(reinterpret_cast<const std::uint8_t*>(rtf.data()), rtf.size()));
}

void saveRtf(const QString& path, const QTextDocument& document)
{
    saveRtf(path, fromDocument(document));
}
