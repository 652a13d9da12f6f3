/*
 * Reads RTF bytes into an RtDocument and, through readRtf, on into a QTextDocument. Reader takes
 * tokens one at a time and keeps a stack of groups, where a new group copies its parent's state
 * and closing it brings the parent's back. The group's destination decides whether a token is
 * content, table data, picture data or ignored. Finished paragraphs go to the document or into the
 * open cell at their table depth. Tables are collected row by row and laid out only when shallower
 * content or the end of the input closes them.
 */
#include "ui/RtfReader.h"

#include "common/rtf/RtfTokenizer.h"
#include "ui/PictureLoader.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

// The place where a group's tokens go. Child groups inherit it, so tests for the end of a
// destination compare the closed group with its parent.
enum class Dest
{
    Normal,
    Skip,
    FontTable,
    ColorTable,
    Pict,
    FieldInst,
    Pn,
    ListTable,
    ListOverrides
};

// The size is in points. The colours are indexes into the colour table, where 0 means none is set,
// and font -1 stands for the document's default font.
struct CharState
{
    int font = -1;
    double size = 12.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool caps = false;
    bool overline = false;
    int foreground = 0;
    int background = 0;
    int vertical = 0; // -1 sub, 1 super
    int link = -1;    // index of the field whose result this text is
};

// Distances are in twips. The reader holds a single ParaState outside the group stack, so closing
// a group does not undo paragraph settings; \pard does.
struct ParaState
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0, right = 0, first = 0, before = 0, after = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    bool pageBreakBefore = false;
    int depth = 0; // table nesting: 0 outside tables, 1 in a table, 2 and more in a table in a cell
    QTextListFormat::Style list = QTextListFormat::ListStyleUndefined;
};

struct Group
{
    Dest dest = Dest::Normal;
    CharState chars;
    int field = -1; // field of this group and its children
    bool nestProps = false; // row definition of a table inside a cell
};

// The instruction gathers the raw text of the field, and href is filled from it once the
// instruction's group closes. An empty href means the result is shown as ordinary text.
struct Field
{
    QString instruction;
    QString href;
};

struct Border
{
    int width = 0; // twips
    bool present = false;
    int color = 0;
};

// The right edge is in twips, measured from the left end of the row, so a cell's width follows
// from the edge before it. A padding of -1 means not given, which differs from a given 0.
struct CellDef
{
    int right = 0;
    Border borders[4]; // top, left, bottom, right
    int fill = 0;
    int padding[4] = {-1, -1, -1, -1};
    Qt::Alignment vertical = Qt::AlignTop;
    bool hFirst = false, hMerge = false, vFirst = false, vMerge = false;
};

struct RowDef
{
    std::vector<CellDef> cells;
    int padding[4] = {-1, -1, -1, -1}; // top, left, bottom, right in twips
    int gap = -1;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct CellData
{
    std::vector<RtParagraph> paragraphs;
    std::vector<RtNestedTable> tables;

    bool empty() const { return paragraphs.empty() && tables.empty(); }
};

// A row stores its own copy of the definition, because the next row may change it or use it again
// without repeating it.
struct RowData
{
    RowDef def;
    std::vector<CellData> cells;
};

// A table being read at one nesting depth.
struct TableLevel
{
    // Stays as it is when a row ends, so a row without a \trowd of its own takes the definition
    // before it.
    RowDef row;
    CellDef cell;
    // Index into the cell's borders that the coming \brdr words describe, or -1 when they belong
    // to something other than a cell side.
    int borderSide = -1;
    CellData current;
    // Finished cells of the row still open. They move into rows when the row ends.
    std::vector<CellData> rowCells;
    std::vector<RowData> rows;
};

// A list of the list table: its id and the number format of its first level.
struct ListDef
{
    int id = -1;
    int numberFormat = -1;
};

struct Picture
{
    enum Kind
    {
        None,
        Png,
        Jpeg,
        Other
    } kind = None;
    // The goals are in twips and the scales in percent.
    int width = 0, height = 0, goalWidth = 0, goalHeight = 0, scaleX = 100, scaleY = 100;
    QByteArray data;
    // The first hex digit of a byte whose second digit has not arrived yet, or -1. It is kept here
    // because the pair may be split between two text tokens.
    int nibble = -1;
};

// Limits both the cells one row definition keeps and the columns a finished table may have.
constexpr int kMaxTableColumns = 256;
// The longest side a picture may show at: 31680 twips are 2112 pixels. Cell edges may reach four
// times as far.
constexpr int kMaxTwips = 31680;
constexpr std::size_t kMaxTableCells = 1000000;
constexpr int kMaxTableDepth = 16;

// Formats without a case become a plain disc, so a list with an unusual numbering still looks like
// a list.
QTextListFormat::Style listStyle(int numberFormat)
{
    switch (numberFormat) {
    case 0:
    case 22:
        return QTextListFormat::ListDecimal;
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    default:
        return QTextListFormat::ListDisc;
    }
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Names destinations whose text must not reach the document even without \* in front. Some would
// show content twice: listtext and pntext repeat a list marker as text, and nonshppict holds a
// second form of a picture.
bool isSkippedDestination(std::string_view w)
{
    static const char* const names[] = {"stylesheet",
                                        "info",
                                        "header",
                                        "headerl",
                                        "headerr",
                                        "headerf",
                                        "footer",
                                        "footerl",
                                        "footerr",
                                        "footerf",
                                        "footnote",
                                        "annotation",
                                        "revtbl",
                                        "rsidtbl",
                                        "xmlnstbl",
                                        "filetbl",
                                        "generator",
                                        "themedata",
                                        "colorschememapping",
                                        "latentstyles",
                                        "datastore",
                                        "pgdsctbl",
                                        "object",
                                        "xe",
                                        "tc",
                                        "txe",
                                        "bkmkstart",
                                        "bkmkend",
                                        "private",
                                        "userprops",
                                        "docvar",
                                        "template",
                                        "pntext",
                                        "pntxta",
                                        "pntxtb",
                                        "nonshppict",
                                        "atnid",
                                        "atnauthor",
                                        "listtext",
                                        "fldtype",
                                        "mmathPr",
                                        "nonesttables",
                                        "pnseclvl",
                                        "author",
                                        "operator",
                                        "title",
                                        "subject",
                                        "keywords",
                                        "comment",
                                        "doccomm",
                                        "company",
                                        "creatim",
                                        "revtim",
                                        "printim",
                                        "buptim",
                                        "picprop",
                                        "blipuid",
                                        "shpinst",
                                        "sp",
                                        "sn",
                                        "sv"};
    return std::any_of(std::begin(names), std::end(names), [w](const char* n) { return w == n; });
}

// Good for one run only, because run moves the finished document out of the object.
class Reader
{
public:
    Reader(std::span<const std::uint8_t> bytes, RtfPictures pictures, Progress* progress)
        : m_tokens(bytes), m_pictures(pictures), m_progress(progress)
    {
    }

    RtDocument run()
    {
        // The base group stays on the stack to the end, so group() has something to return even
        // for input without braces.
        m_groups.push_back(Group{});
        while (true) {
            RtfToken t = m_tokens.next();
            switch (t.type) {
            case RtfTokenType::End:
                // The last paragraph must end before the tables close, since it may still belong
                // to an open cell.
                finishParagraph(false);
                closeTablesBelow(0);
                return std::move(m_doc);
            case RtfTokenType::GroupStart:
                // The copy gives the child its parent's formatting, destination and field. The
                // character state is the same, so the cached format stays valid.
                m_groups.push_back(m_groups.back());
                m_star = false;
                break;
            case RtfTokenType::GroupEnd:
                groupEnd();
                break;
            case RtfTokenType::ControlWord:
                controlWord(t);
                break;
            case RtfTokenType::Text:
                text(t.text);
                m_star = false;
                break;
            case RtfTokenType::Binary:
                // Raw bytes need no hex decoding and are added directly to the picture. In other
                // destinations they are dropped.
                if (group().dest == Dest::Pict)
                    m_pict.data.append(reinterpret_cast<const char*>(t.data.data()),
                                       static_cast<qsizetype>(t.data.size()));
                break;
            }
        }
    }

private:
    Group& group() { return m_groups.back(); }
    // Meant for changes: asking for the state throws away the cached format. Code that only reads
    // goes through group().chars, as format() does.
    CharState& chars()
    {
        m_formatValid = false;
        return group().chars;
    }

    void groupEnd()
    {
        // Copied before the pop, as the checks below need the destination and field of the group
        // that just ended.
        const Group closed = m_groups.back();
        // A surplus closing brace leaves the base group in place.
        if (m_groups.size() > 1)
            m_groups.pop_back();
        m_formatValid = false;
        m_star = false;
        // A picture may contain inner groups that inherit its destination, so it is finished only
        // when the outermost one closes. By then the parent is current, and the picture takes the
        // formatting of the text around it.
        if (closed.dest == Dest::Pict && group().dest != Dest::Pict)
            finishPicture(closed);
        // Saves a font whose entry ended with its group instead of a semicolon.
        if (closed.dest == Dest::FontTable && !m_fontName.isEmpty())
            endFontEntry();
        // The link target has to be known here, because \fldrslt, which follows in the same field,
        // looks at href when it is read.
        if (closed.dest == Dest::FieldInst && group().dest != Dest::FieldInst && closed.field >= 0)
            parseField(m_fields[static_cast<std::size_t>(closed.field)]);
    }

    void setDest(Dest d) { group().dest = d; }

    void controlWord(const RtfToken& t)
    {
        const std::string_view w = t.word;
        const int p = t.param;
        // A switch such as \b turns on without a number or with one other than 0, and \b0 turns it
        // off.
        const bool on = !t.hasParam || p != 0;
        if (w == "*") {
            m_star = true;
            return;
        }
        // The mark from \* counts for the next control word only, so it is taken and cleared at
        // once.
        const bool starred = m_star;
        m_star = false;
        Dest& dest = group().dest;
        // Child groups copy the destination, so the whole tree below a skipped group is ignored
        // until it closes.
        if (dest == Dest::Skip)
            return;

        // Destinations.
        if (w == "fonttbl")
            return setDest(Dest::FontTable);
        if (w == "colortbl") {
            m_colors.clear();
            m_colorOpen = false;
            return setDest(Dest::ColorTable);
        }
        if (w == "pict") {
            m_pict = Picture{};
            return setDest(Dest::Pict);
        }
        if (w == "field") {
            m_fields.push_back(Field{});
            // An index and not a pointer is kept, because m_fields may move its elements as it
            // grows.
            group().field = static_cast<int>(m_fields.size()) - 1;
            return;
        }
        if (w == "fldinst")
            return setDest(Dest::FieldInst);
        if (w == "fldrslt") {
            // Fields that are not links, or have no target, show their result as plain text.
            if (group().field >= 0 && !m_fields[static_cast<std::size_t>(group().field)].href.isEmpty())
                chars().link = group().field;
            return;
        }
        // Stands before the test for starred words, which would otherwise skip this group and lose
        // the picture in it.
        if (w == "shppict")
            return;
        if (w == "nesttableprops") {
            // From here to the end of the group, row and cell definitions go to the nested table.
            // See def().
            group().nestProps = true;
            return;
        }
        if (w == "listtable") {
            m_listDefs.clear();
            return setDest(Dest::ListTable);
        }
        if (w == "listoverridetable")
            return setDest(Dest::ListOverrides);
        if (w == "pn") {
            // Bullets are assumed until a \pnlvlbody or \pndec says the paragraph is numbered.
            m_para.list = QTextListFormat::ListDisc;
            return setDest(Dest::Pn);
        }
        // An unknown destination marked with \* is skipped, as RTF asks of readers. The ones
        // handled here must therefore be tested above, and words inside \pn are exempt.
        if (isSkippedDestination(w) || (starred && dest != Dest::Pn))
            return setDest(Dest::Skip);

        switch (dest) {
        case Dest::FontTable:
            if (w == "f") {
                // A new font number also ends the entry before it if that had no semicolon. The
                // name must be stored before m_fontNumber changes.
                if (!m_fontName.isEmpty())
                    endFontEntry();
                m_fontNumber = p;
            }
            return;
        case Dest::ColorTable:
            if (w == "red" || w == "green" || w == "blue") {
                // The first component of an entry starts from black, so components left out count
                // as 0 and none carry over from the colour before.
                if (!m_colorOpen) {
                    m_current = QColor(0, 0, 0);
                    m_colorOpen = true;
                }
                const int v = std::clamp(p, 0, 255);
                if (w == "red")
                    m_current.setRed(v);
                else if (w == "green")
                    m_current.setGreen(v);
                else
                    m_current.setBlue(v);
            }
            return;
        case Dest::Pict:
            pictureWord(w, p);
            return;
        case Dest::Pn:
            if (w == "pnlvlbody" || w == "pndec")
                m_para.list = QTextListFormat::ListDecimal;
            else if (w == "pnlvlblt")
                m_para.list = QTextListFormat::ListDisc;
            return;
        case Dest::ListTable:
            if (w == "list")
                m_listDefs.push_back(ListDef{});
            else if (!m_listDefs.empty() && w == "listid")
                m_listDefs.back().id = p;
            else if (!m_listDefs.empty() && (w == "levelnfc" || w == "levelnfcn") &&
                     m_listDefs.back().numberFormat < 0)
                m_listDefs.back().numberFormat = p; // the first level's
            return;
        case Dest::ListOverrides:
            if (w == "listoverride") {
                m_overrideList = -1;
            } else if (w == "listid") {
                m_overrideList = p;
            } else if (w == "ls") {
                // Links the number used by \ls to a style through the list's id. If list 7 has
                // format 0 and an override names \listid7 and then \ls3, m_listStyles[3] becomes
                // decimal. The list table and \listid must have been read by then.
                for (const ListDef& list : m_listDefs)
                    if (list.id == m_overrideList && list.numberFormat >= 0)
                        m_listStyles[p] = listStyle(list.numberFormat);
            }
            return;
        case Dest::FieldInst:
        case Dest::Skip:
            return;
        case Dest::Normal:
            break;
        }
        normalWord(w, p, t.hasParam, on);
    }

    void pictureWord(std::string_view w, int p)
    {
        if (w == "pngblip")
            m_pict.kind = Picture::Png;
        else if (w == "jpegblip")
            m_pict.kind = Picture::Jpeg;
        else if (w == "emfblip" || w == "wmetafile" || w == "macpict" || w == "dibitmap" || w == "wbitmap" ||
                 w == "pmmetafile")
            m_pict.kind = Picture::Other;
        else if (w == "picw")
            m_pict.width = p;
        else if (w == "pich")
            m_pict.height = p;
        else if (w == "picwgoal")
            m_pict.goalWidth = p;
        else if (w == "pichgoal")
            m_pict.goalHeight = p;
        else if (w == "picscalex")
            m_pict.scaleX = p;
        else if (w == "picscaley")
            m_pict.scaleY = p;
    }

    // Handles words of the document body one after the other, returning at the first match. Words
    // that match nothing are ignored. The order matters for the border words, which end in a test
    // on the prefix alone.
    void normalWord(std::string_view w, int p, bool hasParam, bool on)
    {
        // Paragraph and section breaks, special characters.
        if (w == "par" || w == "sect")
            return endParagraph();
        if (w == "page") {
            // The break belongs to the following paragraph, so this one ends first and the flag
            // waits until the next is taken.
            endParagraph();
            m_pageBreakPending = true;
            return;
        }
        // A line separator breaks the line within the paragraph, so no new block is started.
        if (w == "line")
            return text("\u2028");
        if (w == "tab")
            return text("\t");
        if (w == "emdash")
            return text("\u2014");
        if (w == "endash")
            return text("\u2013");
        if (w == "bullet")
            return text("\u2022");
        if (w == "lquote")
            return text("\u2018");
        if (w == "rquote")
            return text("\u2019");
        if (w == "ldblquote")
            return text("\u201C");
        if (w == "rdblquote")
            return text("\u201D");
        if (w == "emspace" || w == "enspace" || w == "qmspace")
            return text(" ");
        // Paragraph format.
        if (w == "pard") {
            // Also sets the table depth to 0, so a paragraph is outside tables after \pard unless
            // \intbl or \itap follows.
            m_para = ParaState{};
            return;
        }
        if (w == "ql") {
            m_para.alignment = Qt::AlignLeft;
            return;
        }
        if (w == "qc") {
            m_para.alignment = Qt::AlignHCenter;
            return;
        }
        if (w == "qr") {
            m_para.alignment = Qt::AlignRight;
            return;
        }
        if (w == "qj") {
            m_para.alignment = Qt::AlignJustify;
            return;
        }
        if (w == "li") {
            m_para.left = p;
            return;
        }
        if (w == "ri") {
            m_para.right = p;
            return;
        }
        if (w == "fi") {
            m_para.first = p;
            return;
        }
        if (w == "sb") {
            m_para.before = p;
            return;
        }
        if (w == "sa") {
            m_para.after = p;
            return;
        }
        if (w == "sl") {
            m_para.lineSpacing = p;
            return;
        }
        if (w == "slmult") {
            m_para.lineMultiple = on;
            return;
        }
        if (w == "pagebb") {
            m_para.pageBreakBefore = on;
            return;
        }
        if (w == "intbl") {
            // Raises the depth to 1 but does not lower it, so \itap2 followed by \intbl still
            // means depth 2.
            m_para.depth = std::max(m_para.depth, 1);
            return;
        }
        if (w == "itap") {
            m_para.depth = std::clamp(p, 0, kMaxTableDepth);
            return;
        }
        if (w == "ls") {
            // The style the list table gives the list; a list it does not describe is bulleted.
            const auto style = m_listStyles.find(p);
            // A known list style replaces what \pn may have set, while an unknown one leaves that
            // alone.
            if (style != m_listStyles.end())
                m_para.list = style->second;
            else if (m_para.list == QTextListFormat::ListStyleUndefined)
                m_para.list = QTextListFormat::ListDisc;
            return;
        }
        if (w == "deff") {
            m_defaultFontNumber = p; // the font of text that names none
            return;
        }
        // Character format.
        if (w == "plain") {
            // The link comes from the field around the text and not from its formatting, so a
            // reset inside a link must keep it.
            const int link = group().chars.link;
            chars() = CharState{};
            group().chars.link = link;
            return;
        }
        if (w == "f") {
            chars().font = p;
            return;
        }
        if (w == "fs") {
            // RTF counts in half points: \fs24 gives 12 points. A missing or non-positive size
            // falls back to 12, and the cap of 3276 allows 1638 points at most.
            chars().size = hasParam && p > 0 ? std::min(p, 3276) / 2.0 : 12.0;
            return;
        }
        if (w == "b") {
            chars().bold = on;
            return;
        }
        if (w == "i") {
            chars().italic = on;
            return;
        }
        if (w == "ul") {
            chars().underline = on;
            return;
        }
        if (w == "ulnone") {
            chars().underline = false;
            return;
        }
        // Double, dotted, dashed and similar underlines all become a plain one.
        if (w == "uld" || w == "uldb" || w == "ulw" || w == "ulth" || w == "uldash") {
            chars().underline = on;
            return;
        }
        if (w == "strike" || w == "striked") {
            chars().strike = on;
            return;
        }
        if (w == "caps") {
            chars().caps = on;
            return;
        }
        if (w == kRtfOverlineWord) {
            chars().overline = on;
            return;
        }
        if (w == "cf") {
            chars().foreground = p;
            return;
        }
        if (w == "cb" || w == "chcbpat" || w == "highlight") {
            chars().background = p;
            return;
        }
        if (w == "sub") {
            chars().vertical = on ? -1 : 0;
            return;
        }
        if (w == "super") {
            chars().vertical = on ? 1 : 0;
            return;
        }
        if (w == "nosupersub") {
            chars().vertical = 0;
            return;
        }
        // Tables.
        if (w == "trowd") {
            // Only the definition starts afresh. Cells and rows already read at this level stay
            // untouched.
            TableLevel& level = def();
            level.row = RowDef{};
            level.cell = CellDef{};
            level.borderSide = -1;
            return;
        }
        if (w == "cellx") {
            TableLevel& level = def();
            // \cellx closes the definition of a cell, so the borders, fill and padding read before
            // it belong to this edge.
            level.cell.right = std::clamp(p, 0, kMaxTwips * 4);
            // Cells beyond 256 are dropped, but the definition is still reset below so that its
            // settings do not leak into a later one.
            if (static_cast<int>(level.row.cells.size()) < kMaxTableColumns)
                level.row.cells.push_back(level.cell);
            level.cell = CellDef{};
            level.borderSide = -1;
            return;
        }
        if (w == "cell")
            return endCell(1);
        if (w == "row")
            return endRow(1);
        // A nested cell ends at the depth of its paragraph, and at 2 or deeper even if no \itap
        // was given. Plain \cell and \row mean the outermost table.
        if (w == "nestcell")
            return endCell(std::max(m_para.depth, 2));
        if (w == "nestrow")
            return endRow(std::max(m_para.depth, 2));
        if (w == "trgaph") {
            def().row.gap = p;
            return;
        }
        if (w == "trqc") {
            def().row.alignment = Qt::AlignHCenter;
            return;
        }
        if (w == "trqr") {
            def().row.alignment = Qt::AlignRight;
            return;
        }
        if (w == "trpaddt") {
            def().row.padding[0] = p;
            return;
        }
        if (w == "trpaddl") {
            def().row.padding[1] = p;
            return;
        }
        if (w == "trpaddb") {
            def().row.padding[2] = p;
            return;
        }
        if (w == "trpaddr") {
            def().row.padding[3] = p;
            return;
        }
        if (w == "clpadt") {
            def().cell.padding[0] = p;
            return;
        }
        if (w == "clpadl") {
            def().cell.padding[1] = p;
            return;
        }
        if (w == "clpadb") {
            def().cell.padding[2] = p;
            return;
        }
        if (w == "clpadr") {
            def().cell.padding[3] = p;
            return;
        }
        if (w == "clbrdrt") {
            def().borderSide = 0;
            return;
        }
        if (w == "clbrdrl") {
            def().borderSide = 1;
            return;
        }
        if (w == "clbrdrb") {
            def().borderSide = 2;
            return;
        }
        if (w == "clbrdrr") {
            def().borderSide = 3;
            return;
        }
        // These borders belong to the row or the paragraph. Clearing the side keeps the \brdr
        // words after them from changing the last cell side.
        if (w == "trbrdrt" || w == "trbrdrl" || w == "trbrdrb" || w == "trbrdrr" || w == "trbrdrh" ||
            w == "trbrdrv" || w == "brdrt" || w == "brdrl" || w == "brdrb" || w == "brdrr" || w == "box") {
            def().borderSide = -1;
            return;
        }
        if (def().borderSide >= 0) {
            Border& b = def().cell.borders[def().borderSide];
            if (w == "brdrnil" || w == "brdrnone") {
                b.present = false;
                b.width = 0;
                return;
            }
            if (w == "brdrw") {
                // The width stays as given whether it comes before or after the line style, except
                // that a 0 before the style is replaced by its default.
                b.width = std::clamp(p, 0, 255);
                return;
            }
            if (w == "brdrcf") {
                b.color = p;
                return;
            }
            // Any other \brdr word is taken as a line style and makes the side visible, by default
            // 15 twips or one pixel wide. This prefix test must come after the exact names above,
            // which it would match too.
            if (w.substr(0, 4) == "brdr") {
                b.present = true;
                if (b.width == 0)
                    b.width = 15;
                return;
            }
        }
        if (w == "clcbpat") {
            def().cell.fill = p;
            return;
        }
        if (w == "clvertalt") {
            def().cell.vertical = Qt::AlignTop;
            return;
        }
        if (w == "clvertalc") {
            def().cell.vertical = Qt::AlignVCenter;
            return;
        }
        if (w == "clvertalb") {
            def().cell.vertical = Qt::AlignBottom;
            return;
        }
        if (w == "clmgf") {
            def().cell.hFirst = true;
            return;
        }
        if (w == "clmrg") {
            def().cell.hMerge = true;
            return;
        }
        if (w == "clvmgf") {
            def().cell.vFirst = true;
            return;
        }
        if (w == "clvmrg") {
            def().cell.vMerge = true;
            return;
        }
    }

    std::optional<QColor> color(int index) const
    {
        // Index 0 means the automatic colour, and a number outside the table is treated the same
        // way: the property is left unset.
        if (index <= 0 || index >= static_cast<int>(m_colors.size()))
            return std::nullopt;
        return m_colors[static_cast<std::size_t>(index)];
    }

    const QTextCharFormat& format()
    {
        // Text often arrives in many tokens with unchanged formatting, so the format is built once
        // and reused until chars() or the end of a group makes it invalid.
        if (m_formatValid)
            return m_format;
        const CharState& s = group().chars;
        QTextCharFormat f;
        const auto font = m_fonts.find(s.font >= 0 ? s.font : m_defaultFontNumber);
        if (font != m_fonts.end())
            f.setFontFamilies(QStringList{font->second});
        f.setFontPointSize(s.size);
        f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.italic);
        f.setFontUnderline(s.underline);
        f.setFontStrikeOut(s.strike);
        if (s.caps)
            f.setFontCapitalization(QFont::AllUppercase);
        if (s.overline)
            f.setFontOverline(true);
        if (const auto c = color(s.foreground))
            f.setForeground(*c);
        if (const auto c = color(s.background))
            f.setBackground(*c);
        if (s.vertical != 0)
            f.setVerticalAlignment(s.vertical < 0 ? QTextCharFormat::AlignSubScript
                                                  : QTextCharFormat::AlignSuperScript);
        if (s.link >= 0) {
            f.setAnchor(true);
            f.setAnchorHref(m_fields[static_cast<std::size_t>(s.link)].href);
        }
        m_format = f;
        m_formatValid = true;
        // Each rebuild gets a new number, and text() compares these numbers instead of whole
        // formats to see whether a run can go on.
        ++m_formatSerial;
        return m_format;
    }

    void text(const std::string& utf8)
    {
        switch (group().dest) {
        case Dest::Normal: {
            const QTextCharFormat& f = format();
            // Text joins the last run while the format has not been rebuilt. It must not join a
            // picture's run, since each character there stands for one picture when the document
            // is built.
            if (!m_paragraph.runs.empty() && m_lastSerial == m_formatSerial &&
                !m_paragraph.runs.back().format.isImageFormat()) {
                m_paragraph.runs.back().text += QString::fromUtf8(utf8);
            } else {
                m_paragraph.runs.push_back(RtRun{QString::fromUtf8(utf8), f});
                m_lastSerial = m_formatSerial;
            }
            m_paragraphEmpty = false;
            return;
        }
        case Dest::FontTable:
            // Bytes are collected raw and decoded as a whole, because the name can arrive in
            // several tokens.
            for (const char c : utf8) {
                if (c == ';')
                    endFontEntry();
                else
                    m_fontBytes += c;
            }
            // Empty again after a semicolon, so a name that is not empty tells the other methods
            // that an entry is still open.
            m_fontName = QString::fromUtf8(m_fontBytes);
            return;
        case Dest::ColorTable:
            for (const char c : utf8)
                if (c == ';') {
                    // A semicolon without components before it stores an entry with no colour. In
                    // a table that begins with a lone semicolon, that is index 0 and the first
                    // real colour is index 1.
                    m_colors.push_back(m_colorOpen ? std::optional<QColor>(m_current) : std::nullopt);
                    m_colorOpen = false;
                }
            return;
        case Dest::Pict:
            for (const char c : utf8) {
                const int v = hexDigit(c);
                // Line breaks and blanks between the hex digits are passed over.
                if (v < 0)
                    continue;
                if (m_pict.nibble < 0) {
                    m_pict.nibble = v;
                } else {
                    // Two digits make a byte: 4 followed by F gives 4 * 16 + 15 = 79.
                    m_pict.data.append(static_cast<char>(m_pict.nibble * 16 + v));
                    m_pict.nibble = -1;
                }
            }
            return;
        case Dest::FieldInst:
            if (group().field >= 0)
                m_fields[static_cast<std::size_t>(group().field)].instruction += QString::fromUtf8(utf8);
            return;
        default:
            return;
        }
    }

    void endFontEntry()
    {
        // A later entry with the same number replaces the earlier one.
        m_fonts[m_fontNumber] = QString::fromUtf8(m_fontBytes).trimmed();
        m_fontBytes.clear();
        m_fontName.clear();
    }

    // Finds the target of a HYPERLINK field. Any other kind of field keeps an empty href.
    static void parseField(Field& field)
    {
        const QString inst = field.instruction.trimmed();
        if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return;
        QString rest = inst.mid(9).trimmed();
        QString target, anchor;
        // Takes the next argument off the front of rest: up to the closing quote if it starts with
        // one, else up to the next space. With no closing quote it takes everything that is left.
        auto takeArgument = [&rest]() {
            rest = rest.trimmed();
            QString value;
            if (rest.startsWith(QLatin1Char('"'))) {
                const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
                value = rest.mid(1, end < 0 ? -1 : end - 1);
                rest = end < 0 ? QString() : rest.mid(end + 1);
            } else {
                const qsizetype end = rest.indexOf(QLatin1Char(' '));
                value = rest.left(end < 0 ? rest.size() : end);
                rest = end < 0 ? QString() : rest.mid(end);
            }
            return value;
        };
        // Each turn removes at least one character from rest, so the loop ends on malformed
        // instructions too.
        while (!rest.trimmed().isEmpty()) {
            rest = rest.trimmed();
            // The switch \l names a place inside the target and has its argument kept as the
            // anchor.
            if (rest.startsWith(QLatin1String("\\l"))) {
                rest = rest.mid(2);
                anchor = takeArgument();
            } else if (rest.startsWith(QLatin1Char('\\'))) {
                rest = rest.mid(2);
                // Another switch is dropped together with its argument, unless a further switch
                // follows directly.
                if (!rest.trimmed().startsWith(QLatin1Char('\\')))
                    takeArgument();
            } else if (target.isEmpty()) {
                target = takeArgument();
            } else {
                takeArgument();
            }
        }
        // A target notes.rtf with the anchor top becomes notes.rtf#top, and an anchor alone
        // becomes #top, a place in the same document.
        field.href = anchor.isEmpty() ? target : target + QLatin1Char('#') + anchor;
    }

    // The size a picture shows at in the document: its goal size (or its own size) times its
    // scale, no larger than a page.
    static QSizeF shownSizeOf(const Picture& pict, QSize natural)
    {
        // A goal of 1440 twips is 96 pixels, and a scale of 50 makes that 48. Without a goal the
        // picture's own size is used. The scale is held between 1 and 1000 percent before the
        // result is capped.
        const double width = pict.goalWidth > 0 ? twipsToPixels(pict.goalWidth) : natural.width();
        const double height = pict.goalHeight > 0 ? twipsToPixels(pict.goalHeight) : natural.height();
        return {std::min(width * std::clamp(pict.scaleX, 1, 1000) / 100.0, twipsToPixels(kMaxTwips)),
                std::min(height * std::clamp(pict.scaleY, 1, 1000) / 100.0, twipsToPixels(kMaxTwips))};
    }

    void finishPicture(const Group& closed)
    {
        const Picture& pict = m_pict;
        // PNG and JPEG pictures go through the bounded picture path, decoded no larger than they show.
        LoadedPicture decoded;
        if ((pict.kind == Picture::Png || pict.kind == Picture::Jpeg) && m_pictures == RtfPictures::KeptEncoded) {
            // Only the header is read: its size, and that the bytes are a picture.
            decoded.natural = pictureHeaderSize(pict.data);
            decoded.ok = decoded.natural.isValid() && !decoded.natural.isEmpty();
        } else if (pict.kind == Picture::Png || pict.kind == Picture::Jpeg) {
            // The decoder calls back with the picture's own size and gets the largest size needed,
            // rounded up and at least one pixel. The lambda holds a copy of the picture data's
            // description, so it does not depend on m_pict.
            const PictureRequest request{PictureRequest::Kinds::Any,
                                         [pict](QSize natural) {
                                             const QSizeF shown = shownSizeOf(pict, natural);
                                             return QSize(std::max(1, static_cast<int>(std::ceil(shown.width()))),
                                                          std::max(1, static_cast<int>(std::ceil(shown.height()))));
                                         },
                                         true};
            decoded = decodePictureBytes(pict.data, request, m_progress);
        }
        // The original bytes are kept for the document even when the decoded image is smaller.
        QByteArray bytes = decoded.ok ? pict.data : QByteArray();
        // If decoding failed, the empty QSize stands for -1 by -1, so a picture without goals ends
        // up as a placeholder of one pixel after the clamp below.
        const QSizeF shown = shownSizeOf(pict, decoded.ok ? decoded.natural : QSize());
        double width = shown.width();
        double height = shown.height();
        QImage picture = decoded.shown;
        if (bytes.isEmpty()) {
            // Other picture kinds, and pictures that do not decode: an empty placeholder of their size.
            const int w = std::clamp(static_cast<int>(width), 1, 2000);
            const int h = std::clamp(static_cast<int>(height), 1, 2000);
            picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            width = w;
            height = h;
        }
        // The running number keeps names distinct within one document. The placeholder is a PNG
        // whatever the source was, so jpg is used only for a JPEG that was accepted.
        const QString name = QStringLiteral("rtf-image-%1.%2")
                                 .arg(++m_imageCount)
                                 .arg(pict.kind == Picture::Jpeg && decoded.ok ? QStringLiteral("jpg")
                                                                                : QStringLiteral("png"));
        m_doc.images.insert(name, bytes);
        // In the mode that keeps pictures encoded no image was decoded, so only the bytes are
        // stored and the document decodes them itself.
        if (!picture.isNull())
            m_doc.pictures.insert(name, picture);
        QTextImageFormat f;
        // Merging first carries over the surrounding format, including a link, and the image's own
        // properties are then set on top.
        f.merge(format());
        f.setObjectType(QTextFormat::ImageObject);
        f.setName(name);
        f.setWidth(width);
        f.setHeight(height);
        (void)closed;
        m_paragraph.runs.push_back(RtRun{QString(QChar::ObjectReplacementCharacter), f});
        m_paragraphEmpty = false;
    }

    RtParagraph takeParagraph()
    {
        // Hands out the collected runs and leaves an empty paragraph for the next. The formatting
        // is read now, at the paragraph's end, so a setting given after its text still applies.
        // m_para itself is kept, and following paragraphs inherit it until \pard.
        RtParagraph p = std::move(m_paragraph);
        m_paragraph = RtParagraph{};
        QTextBlockFormat& f = p.format;
        f.setAlignment(m_para.alignment);
        if (m_para.left)
            f.setLeftMargin(twipsToPixels(m_para.left));
        if (m_para.right)
            f.setRightMargin(twipsToPixels(m_para.right));
        if (m_para.first)
            f.setTextIndent(twipsToPixels(m_para.first));
        if (m_para.before)
            f.setTopMargin(twipsToPixels(m_para.before));
        if (m_para.after)
            f.setBottomMargin(twipsToPixels(m_para.after));
        // Multiple spacing counts 240 as single, so \sl360 with \slmult1 gives 150 percent.
        // Spacing without \slmult is not carried over.
        if (m_para.lineSpacing > 0 && m_para.lineMultiple)
            f.setLineHeight(m_para.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        if (m_para.pageBreakBefore || m_pageBreakPending)
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pageBreakPending = false;
        p.list = m_para.list;
        p.charFormat = format();
        // A list item's marker is drawn in the block's format: in the font and size of the item's
        // text, not in those the paragraph mark happens to carry.
        if (p.list != QTextListFormat::ListStyleUndefined) {
            for (const RtRun& run : p.runs) {
                if (run.format.isImageFormat())
                    continue;
                for (const auto property :
                     {QTextFormat::FontPointSize, QTextFormat::FontFamilies, QTextFormat::FontFamily})
                    if (run.format.hasProperty(property))
                        p.charFormat.setProperty(property, run.format.property(property));
                // Only the first text run decides, even if later runs use another font.
                break;
            }
        }
        m_paragraphEmpty = true;
        return p;
    }

    void endParagraph() { finishParagraph(true); }

    // The table being read at a depth (1 and up).
    TableLevel& level(int depth)
    {
        // Depths outside 1 to 16 are forced into range. Levels are created on demand, even by a
        // lookup, and one that stays empty yields no table when closed. Growing the vector can
        // move the levels, so a reference must not be kept across a request for a deeper one.
        depth = std::clamp(depth, 1, kMaxTableDepth);
        if (static_cast<int>(m_levels.size()) < depth)
            m_levels.resize(static_cast<std::size_t>(depth));
        return m_levels[static_cast<std::size_t>(depth - 1)];
    }

    // The table that row and cell definitions describe: one inside a cell in a nested-table
    // property group, else the outermost.
    TableLevel& def() { return level(group().nestProps ? std::max(m_para.depth, 2) : 1); }

    // Ends the paragraph being read; at the end of the file only when it holds something.
    void finishParagraph(bool always)
    {
        // At the end of the input an empty paragraph is not content, while an explicit \par always
        // makes one, even if blank.
        if (!always && m_paragraph.runs.empty())
            return;
        const int depth = m_para.depth;
        RtParagraph p = takeParagraph();
        // Deeper tables must close before the paragraph is stored, so that they come before it in
        // the cell or document. At depth 0 this ends all open tables.
        closeTablesBelow(depth);
        if (depth > 0)
            level(depth).current.paragraphs.push_back(std::move(p));
        else
            m_doc.items.emplace_back(std::move(p));
    }

    void endCell(int depth)
    {
        // A cell always receives a paragraph, so an empty \cell still holds one blank line.
        RtParagraph p = takeParagraph();
        // Nested tables are attached before the last paragraph is added. With one paragraph
        // already in the cell, the nested table gets before = 1 and the closing paragraph follows
        // it.
        closeTablesBelow(depth);
        TableLevel& l = level(depth);
        l.current.paragraphs.push_back(std::move(p));
        l.rowCells.push_back(std::move(l.current));
        l.current = CellData{};
    }

    void endRow(int depth)
    {
        // Content left without a \cell of its own becomes the last cell of the row.
        if (!level(depth).current.empty())
            endCell(depth);
        closeTablesBelow(depth);
        TableLevel& l = level(depth);
        // The definition is copied while the cells are moved, so the level keeps the definition
        // for a following row.
        l.rows.push_back(RowData{l.row, std::move(l.rowCells)});
        l.rowCells.clear();
    }

    // Ends the tables deeper than depth: each goes into the cell that holds it, the outermost
    // into the document.
    void closeTablesBelow(int depth)
    {
        // Works from the deepest table outwards, so that each one lies in its holder's cell before
        // the holder is closed itself.
        for (int d = static_cast<int>(m_levels.size()); d > std::max(depth, 0); --d) {
            std::optional<RtTable> t = finishTable(m_levels[static_cast<std::size_t>(d - 1)]);
            if (!t)
                continue;
            if (d == 1) {
                m_doc.items.emplace_back(std::move(*t));
            } else {
                CellData& holder = level(d - 1).current;
                holder.tables.push_back(RtNestedTable{holder.paragraphs.size(), std::move(*t)});
            }
        }
    }

    // Turns the rows collected at one level into a grid and leaves the level ready for another
    // table. It returns nothing if the level held no rows, and throws if the grid would be too
    // large.
    std::optional<RtTable> finishTable(TableLevel& level)
    {
        // Input that stops in the middle of a row still gives up its open cell here and its open
        // row below.
        if (!level.current.empty()) {
            level.rowCells.push_back(std::move(level.current));
            level.current = CellData{};
        }
        if (!level.rowCells.empty()) {
            level.rows.push_back(RowData{level.row, std::move(level.rowCells)});
            level.rowCells.clear();
        }
        if (level.rows.empty())
            return std::nullopt;
        std::vector<RowData> rows = std::move(level.rows);
        level.rows.clear();
        // Column boundaries: every cell edge of every row.
        std::vector<int> bounds;
        for (RowData& row : rows) {
            // Cells without a definition get one 1440 twips wide to the right of the last: after
            // an edge at 2000 comes one at 3440.
            while (row.def.cells.size() < row.cells.size()) {
                CellDef extra;
                extra.right = (row.def.cells.empty() ? 0 : row.def.cells.back().right) + 1440;
                row.def.cells.push_back(extra);
            }
            int previous = 0;
            for (CellDef& c : row.def.cells) {
                // Edges must rise from cell to cell. After 2000, an edge given as 1500 becomes
                // 2001, so no cell has a negative width.
                c.right = std::max(c.right, previous + 1);
                previous = c.right;
                bounds.push_back(c.right);
            }
        }
        std::sort(bounds.begin(), bounds.end());
        // Edges less than 10 twips apart count as one, and the lowest is kept. From 2000, 2006 and
        // 2012 remain 2000 and 2012, since each is compared with the last one kept.
        bounds.erase(std::unique(bounds.begin(), bounds.end(), [](int a, int b) { return b - a < 10; }),
                     bounds.end());
        // Rows that end without a single cell (a stray \row) hold nothing: no table of no columns.
        if (bounds.empty())
            return std::nullopt;
        // Every row gets a cell per column: a few wide rows among many narrow ones must not
        // blow up into millions of cells.
        if (bounds.size() * rows.size() > kMaxTableCells)
            throw RtfFormatError("The rich-text file cannot be read: a table is too large.");
        if (bounds.size() > static_cast<std::size_t>(kMaxTableColumns))
            throw RtfFormatError("The rich-text file cannot be read: a table has too many columns.");
        // Finds the column that ends at an edge, allowing for edges merged above: 2006 searches
        // from 1997 and finds 2000. The 9 belongs to the limit of 10 there, and both must change
        // together.
        auto column = [&bounds](int edge) {
            const auto it = std::lower_bound(bounds.begin(), bounds.end(), edge - 9);
            return static_cast<int>(std::min<std::ptrdiff_t>(it - bounds.begin(),
                                                             static_cast<std::ptrdiff_t>(bounds.size()) - 1));
        };
        RtTable t;
        t.rows = static_cast<int>(rows.size());
        t.columns = static_cast<int>(bounds.size());
        t.cells.resize(static_cast<std::size_t>(t.rows) * static_cast<std::size_t>(t.columns));
        QList<QTextLength> widths;
        int left = 0;
        for (const int b : bounds) {
            // Widths are the distances between neighbouring boundaries, so the first column is
            // measured from 0.
            widths.append(QTextLength(QTextLength::FixedLength, twipsToPixels(b - left)));
            left = b;
        }
        const RowDef& first = rows.front().def;
        t.format.setColumnWidthConstraints(widths);
        t.format.setCellSpacing(0);
        t.format.setBorderCollapse(true);
        t.format.setAlignment(first.alignment);
        // The first row decides for the whole table: its left padding if given, otherwise its gap,
        // otherwise 0.
        const int pad = first.padding[1] >= 0 ? first.padding[1] : std::max(first.gap, 0);
        t.format.setCellPadding(twipsToPixels(pad));
        // The table's border is the width most sides of its cells have; cells keep the sides that
        // differ, so a cell bordered on one side only stays so.
        std::map<int, int> widthCount;
        int border = 0;
        QColor borderColor(Qt::black);
        for (const RowData& row : rows)
            for (const CellDef& c : row.def.cells)
                for (const Border& b : c.borders)
                    ++widthCount[b.present ? b.width : 0];
        int most = 0;
        for (const auto& [width, count] : widthCount)
            if (count > most) {
                most = count;
                border = width;
            }
        const auto tableColor = [&]() -> std::optional<QColor> {
            for (const RowData& row : rows)
                for (const CellDef& c : row.def.cells)
                    for (const Border& b : c.borders)
                        if (border > 0 && b.present && b.width == border)
                            return color(b.color);
            return std::nullopt;
        }();
        if (tableColor)
            borderColor = *tableColor;
        t.format.setBorder(twipsToPixels(border));
        t.format.setBorderStyle(border > 0 ? QTextFrameFormat::BorderStyle_Solid
                                           : QTextFrameFormat::BorderStyle_None);
        t.format.setBorderBrush(borderColor);

        for (int r = 0; r < t.rows; ++r) {
            RowData& row = rows[static_cast<std::size_t>(r)];
            int edge = 0;
            int lastAnchor = -1;
            for (std::size_t k = 0; k < row.def.cells.size(); ++k) {
                const CellDef& def = row.def.cells[k];
                // A cell starts in the column after the previous edge. With boundaries at 1000,
                // 2000 and 3000, a row with edges 1000 and 3000 gives column 0 and then columns 1
                // to 2, a span of 2.
                const int c0 = edge == 0 ? 0 : column(edge) + 1;
                const int c1 = column(def.right);
                edge = def.right;
                // A cell so narrow that its edge was merged with the one before it has no column
                // left and is passed over.
                if (c0 >= t.columns || c1 < c0)
                    continue;
                RtCell& cell = t.at(r, c0);
                // Widens the last anchor of the row to take in these columns. Without an anchor to
                // its left, the cell is treated as an ordinary one.
                if (def.hMerge && lastAnchor >= 0) {
                    RtCell& anchor = t.at(r, lastAnchor);
                    anchor.columnSpan = c1 - lastAnchor + 1;
                    for (int c = c0; c <= c1; ++c)
                        t.at(r, c).covered = true;
                    continue;
                }
                if (def.vMerge) {
                    int ar = r - 1;
                    // Climbs past covered cells to the anchor of the merge. From row 2 with row 1
                    // covered it reaches row 0, and the span becomes 3. In the first row there is
                    // nothing above, and the cell stands on its own.
                    while (ar >= 0 && t.at(ar, c0).covered)
                        --ar;
                    if (ar >= 0) {
                        t.at(ar, c0).rowSpan = r - ar + 1;
                        for (int c = c0; c <= c1; ++c)
                            t.at(r, c).covered = true;
                        continue;
                    }
                }
                lastAnchor = c0;
                cell.columnSpan = c1 - c0 + 1;
                for (int c = c0 + 1; c <= c1; ++c)
                    t.at(r, c).covered = true;
                // A row may define more cells than it fills. The rest keep no paragraphs and show
                // as empty cells.
                if (k < row.cells.size()) {
                    cell.paragraphs = std::move(row.cells[k].paragraphs);
                    cell.tables = std::move(row.cells[k].tables);
                }
                if (const auto fill = color(def.fill))
                    cell.format.setBackground(*fill);
                // Sides that differ from the table's border are the cell's own.
                const QTextFormat::Property sides[] = {
                    QTextFormat::TableCellTopBorder, QTextFormat::TableCellLeftBorder,
                    QTextFormat::TableCellBottomBorder, QTextFormat::TableCellRightBorder};
                const QTextFormat::Property brushes[] = {
                    QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellLeftBorderBrush,
                    QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellRightBorderBrush};
                for (int s = 0; s < 4; ++s) {
                    const Border& b = def.borders[s];
                    const int width = b.present ? b.width : 0;
                    if (width == border)
                        continue;
                    // Set for width 0 as well, since a side without a line must override a table
                    // border that has one.
                    cell.format.setProperty(sides[s], twipsToPixels(width));
                    if (width > 0)
                        if (const auto bc = color(b.color))
                            cell.format.setProperty(brushes[s], QBrush(*bc));
                }
                if (def.vertical != Qt::AlignTop)
                    cell.format.setVerticalAlignment(def.vertical == Qt::AlignVCenter
                                                         ? QTextCharFormat::AlignMiddle
                                                         : QTextCharFormat::AlignBottom);
                // Values of -1 are left unset, so the table's own cell padding applies to those
                // sides.
                const int* cp = def.padding;
                if (cp[0] >= 0)
                    cell.format.setTopPadding(twipsToPixels(cp[0]));
                if (cp[1] >= 0)
                    cell.format.setLeftPadding(twipsToPixels(cp[1]));
                if (cp[2] >= 0)
                    cell.format.setBottomPadding(twipsToPixels(cp[2]));
                if (cp[3] >= 0)
                    cell.format.setRightPadding(twipsToPixels(cp[3]));
            }
        }
        return t;
    }

    RtfTokenizer m_tokens;
    RtDocument m_doc;
    std::vector<Group> m_groups;
    bool m_star = false;

    std::map<int, QString> m_fonts;
    int m_defaultFontNumber = -1;
    int m_fontNumber = 0;
    std::string m_fontBytes;
    QString m_fontName;
    // Entries without a value stand for the automatic colour and hold their place, so later
    // indexes stay right.
    std::vector<std::optional<QColor>> m_colors;
    QColor m_current;
    bool m_colorOpen = false;
    std::vector<Field> m_fields;
    // One picture at a time is enough, because \pict starts it afresh and its data is used when
    // the group closes.
    Picture m_pict;
    int m_imageCount = 0;
    RtfPictures m_pictures = RtfPictures::Decoded;
    Progress* m_progress = nullptr; // the pictures' decoding reports here and stops on its cancel

    // The cached result of format() for the current group. It may be used only while m_formatValid
    // is set.
    QTextCharFormat m_format;
    bool m_formatValid = false;
    unsigned m_formatSerial = 0;
    // Starts at a value the serial does not have at the beginning, so no text is taken for a
    // continuation.
    unsigned m_lastSerial = ~0u;

    ParaState m_para;
    RtParagraph m_paragraph;
    bool m_paragraphEmpty = true;
    bool m_pageBreakPending = false;

    std::vector<TableLevel> m_levels; // tables being read, outermost first

    std::vector<ListDef> m_listDefs;
    // The list id of the override being read, or -1 until its \listid arrives.
    int m_overrideList = -1;
    std::map<int, QTextListFormat::Style> m_listStyles; // by \ls number
};

} // namespace

// Throws when the input cannot be read, for example for a table that is too large. Callers that
// want a result instead of an exception use readRtf.
RtDocument parseRtf(std::span<const std::uint8_t> bytes, RtfPictures pictures, Progress* progress)
{
    return Reader(bytes, pictures, progress).run();
}

bool readRtf(std::span<const std::uint8_t> bytes, QTextDocument& document, QString* error, RtfPictures pictures)
{
    try {
        toDocument(parseRtf(bytes, pictures), document);
        return true;
    } catch (const std::exception& e) {
        // After a failure the document is empty, not half filled, whether parsing or building it
        // went wrong. The message is passed on only if the caller gave a place for it.
        document.clear();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}
