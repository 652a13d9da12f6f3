// The editing commands of the shared rich-text actions: the action list, its menus, the editor
// handlers and what each command does to the bound editor's document.
#include "ui/DocumentFiles.h"
#include "ui/RichTextModel.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RichTextDialogs.h"
#include "ui/RichTextIcons.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QWidgetAction>

#include <algorithm>

namespace {

using C = RichTextActions::Command;

// One row per command; createActions() turns each row into one shared QAction. A command with no
// shortcut or no icon has an empty string there, not a null pointer, because createActions() reads
// the first character to decide.
struct CommandInfo
{
    // Also the index of the finished action in m_actions, so a command listed twice would
    // overwrite its first action.
    C command;
    const char* caption;
    const char* hint;
    const char* shortcut;
    const char* icon;
    // True for commands that show a state. updateState() sets their marks from the document at the
    // caret.
    bool checkable;
};

// clang-format off
const CommandInfo kCommands[] = {
    {C::Undo, "&Undo", "Undoes the last change", "", "undo", false},
    {C::Redo, "&Redo", "Redoes the last undone change", "", "redo", false},
    {C::Cut, "Cu&t", "Cuts the selection to the clipboard", "", "cut", false},
    {C::Copy, "&Copy", "Copies the selection to the clipboard", "", "copy", false},
    {C::Paste, "&Paste", "Pastes from the clipboard", "", "paste", false},
    {C::PastePlainText, "Paste as P&lain Text", "Pastes the clipboard's text without its formatting", "", "", false},
    {C::SelectAll, "Select &All", "Selects the whole document", "", "", false},
    {C::Find, "&Find...", "Finds text", "Ctrl+F", "find", false},
    {C::FindNext, "Find &Next", "Finds the next occurrence of the text", "F3", "", false},
    {C::Replace, "R&eplace...", "Replaces text", "Ctrl+H", "", false},
    {C::CharacterCase, "C&hange Case", "Switches the selection between upper and lower case", "Shift+F3", "", false},
    {C::Font, "&Font...", "Changes the font of the selection", "", "", false},
    {C::Bold, "&Bold", "Bold", "Ctrl+B", "bold", true},
    {C::Italic, "&Italic", "Italic", "Ctrl+I", "italic", true},
    {C::Underline, "&Underline", "Underline", "Ctrl+U", "underline", true},
    {C::StrikeOut, "&Strikeout", "Strikes the selection through", "", "", true},
    {C::Overline, "&Overline", "Draws a line over the selection", "", "", true},
    {C::AllCaps, "All &Capitals", "Shows the selection in capitals", "", "", true},
    {C::Subscript, "Subs&cript", "Subscript", "Ctrl+=", "", true},
    {C::Superscript, "Su&perscript", "Superscript", "Ctrl+Shift+=", "", true},
    {C::GrowFont, "&Grow Font", "Makes the font larger", "Ctrl+]", "", false},
    {C::ShrinkFont, "S&hrink Font", "Makes the font smaller", "Ctrl+[", "", false},
    {C::GrowFontOnePoint, "Grow Font by One Point", "Makes the font one point larger", "", "", false},
    {C::ShrinkFontOnePoint, "Shrink Font by One Point", "Makes the font one point smaller", "", "", false},
    {C::TextColour, "&Text Colour...", "Colour of the text", "", "textcolour", false},
    {C::TextBackColour, "Text &Background Colour...", "Background colour of the text", "", "backcolour", false},
    {C::Paragraph, "&Paragraph...", "Alignment, indents and spacing of the paragraph", "", "", false},
    {C::AlignLeft, "Align &Left", "Aligns the paragraph to the left", "Ctrl+L", "left", true},
    {C::AlignCentre, "&Centre", "Centres the paragraph", "Ctrl+E", "centre", true},
    {C::AlignRight, "Align &Right", "Aligns the paragraph to the right", "Ctrl+R", "right", true},
    {C::AlignJustify, "&Justify", "Justifies the paragraph", "Ctrl+J", "justify", true},
    {C::IndentIncrease, "&Increase Indent", "Moves the paragraph to the right", "", "indent", false},
    {C::IndentDecrease, "&Decrease Indent", "Moves the paragraph to the left", "", "outdent", false},
    {C::LineSpacing100, "&Single Line Spacing", "Single line spacing", "Ctrl+1", "", true},
    {C::LineSpacing150, "1.5 Line Spacing", "One and a half line spacing", "Ctrl+5", "", true},
    {C::LineSpacing200, "&Double Line Spacing", "Double line spacing", "Ctrl+2", "", true},
    {C::ParagraphColour, "Paragraph Back&ground Colour...", "Background colour of the paragraph", "", "paracolour", false},
    {C::Bullets, "&Bullets", "Bulleted list", "", "bullets", true},
    {C::Numbering, "&Numbering", "Numbered list", "", "numbering", true},
    {C::BulletsNumbering, "Bullets and Numbering...", "Chooses the list style", "", "", false},
    {C::BackgroundColour, "&Background Colour...", "Background colour of the document", "", "", false},
    {C::FillColour, "&Fill Colour...", "Background colour of the selected cells, or of the paragraphs outside a table", "", "", false},
    {C::ShowSpecialCharacters, "&Show Special Characters", "Shows spaces, tabs and paragraph ends", "", "", true},
    {C::WordWrap, "&Word Wrap", "Wraps lines at the window's edge", "", "", true},
    {C::InsertPageBreak, "Insert &Page Break", "Starts a new page before the paragraph", "Ctrl+Return", "", false},
    {C::RemovePageBreak, "&Remove Page Break", "Removes the page break before the paragraph", "", "", false},
    {C::ItemProperties, "Item Pr&operties...", "Size of the picture at the caret", "", "", false},
    {C::Background, "Bac&kground...", "Background colour and picture of the document", "", "", false},
    {C::InsertFile, "&File...", "Inserts the content of a report file", "", "", false},
    {C::InsertPicture, "&Picture...", "Inserts a picture", "", "picture", false},
    {C::InsertHorizontalLine, "&Horizontal Line", "Inserts a horizontal line", "", "", false},
    {C::InsertHyperlink, "Hyper&link...", "Inserts or changes a hyperlink", "Ctrl+K", "link", false},
    {C::InsertSymbol, "&Symbol...", "Inserts a symbol", "", "symbol", false},
    {C::InsertTable, "&Insert Table...", "Inserts a table", "", "table", false},
    {C::InsertRowAbove, "Insert Row &Above", "Inserts a row above", "", "", false},
    {C::InsertRowBelow, "Insert Row &Below", "Inserts a row below", "", "", false},
    {C::InsertColumnLeft, "Insert Column &Left", "Inserts a column to the left", "", "", false},
    {C::InsertColumnRight, "Insert Column &Right", "Inserts a column to the right", "", "", false},
    {C::DeleteRows, "Delete R&ows", "Deletes the selected rows", "", "", false},
    {C::DeleteColumns, "Delete &Columns", "Deletes the selected columns", "", "", false},
    {C::DeleteTable, "&Delete Table", "Deletes the table", "", "", false},
    {C::MergeCells, "&Merge Cells", "Merges the selected cells", "", "", false},
    {C::SplitCells, "S&plit Cells", "Splits a merged cell", "", "", false},
    {C::SelectTable, "Select &Table", "Selects the table", "", "", false},
    {C::SelectRows, "Select Ro&ws", "Selects the rows", "", "", false},
    {C::SelectColumns, "Select Colu&mns", "Selects the columns", "", "", false},
    {C::SelectCell, "Select C&ell", "Selects the cell", "", "", false},
    {C::CellAlignTop, "Align Cell &Top", "Aligns the cell content to the top", "", "", true},
    {C::CellAlignMiddle, "Align Cell &Middle", "Centres the cell content vertically", "", "", true},
    {C::CellAlignBottom, "Align Cell &Bottom", "Aligns the cell content to the bottom", "", "", true},
    {C::CellAlignDefault, "Align Cell by &Default", "Default vertical alignment of the cell", "", "", true},
    {C::CellBorderLeft, "Left Border", "Left border of the selected cells", "", "", false},
    {C::CellBorderRight, "Right Border", "Right border of the selected cells", "", "", false},
    {C::CellBorderTop, "Top Border", "Top border of the selected cells", "", "", false},
    {C::CellBorderBottom, "Bottom Border", "Bottom border of the selected cells", "", "", false},
    {C::CellBordersAll, "All Borders", "All borders of the selected cells", "", "", false},
    {C::CellBordersNone, "No Borders", "Removes the borders of the selected cells", "", "", false},
    {C::TableProperties, "Table &Properties...", "Width, borders, spacing and padding of the table", "", "", false},
};
// clang-format on

bool isTableCommand(C command)
{
    // A range test on the enum values, so it depends on the order in which Command is declared. A
    // table command added outside this range would not be disabled by updateState() when the caret
    // leaves a table.
    return command >= C::InsertRowAbove && command <= C::TableProperties;
}

// Must stay in ascending order: changeFontSize() searches it with upper_bound and lower_bound to
// find the neighbouring size.
const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr double kIndentStep = 24.0; // pixels: a quarter inch
// The width that cellBorders() gives a border it switches on; zero means the border is off.
const double kBorderWidth = 1.0;

// The picture the caret is on: the selected one, else the one just before or after the caret. The
// cursor returned selects it; a null cursor when there is none.
QTextCursor pictureAt(const QTextCursor& caret)
{
    // A null cursor has no document, and the code below asks for it.
    if (caret.isNull())
        return {};
    // A picture takes up one object replacement character in the text. Other embedded objects may
    // use the same character, so the format is checked too. charFormat() describes the character
    // before the cursor's position, so the position must lie behind the picture, not in front of
    // it.
    const auto isPicture = [](const QTextCursor& c) {
        return c.selectedText() == QString(QChar::ObjectReplacementCharacter) &&
               c.charFormat().isImageFormat();
    };
    // With a selection the neighbours of the caret are not looked at: either the selection is
    // exactly one picture or the answer is none.
    if (caret.hasSelection()) {
        QTextCursor c = caret;
        if (c.selectionEnd() - c.selectionStart() == 1) {
            // The selection may have been made backwards, with the position in front of the
            // picture. Setting it again from start to end puts the position behind, where
            // isPicture() reads the right format.
            c.setPosition(caret.selectionStart());
            c.setPosition(caret.selectionEnd(), QTextCursor::KeepAnchor);
            if (isPicture(c))
                return c;
        }
        return {};
    }
    // The character before the caret is tried first, so between two pictures the left one wins.
    // With the caret at 5, the first pass selects 4 to 5 and the second 5 to 6.
    for (const int offset : {-1, 1}) {
        QTextCursor c = caret;
        const int other = caret.position() + offset;
        // At the very start or end of the document there is no character on that side to select.
        if (other < 0 || other >= caret.document()->characterCount())
            continue;
        // The lower position becomes the anchor and the higher one the position, for the same
        // reason as above.
        c.setPosition(std::min(caret.position(), other));
        c.setPosition(std::max(caret.position(), other), QTextCursor::KeepAnchor);
        if (isPicture(c))
            return c;
    }
    return {};
}

// The document property holding the path of its background picture.
constexpr const char* kBackgroundPicture = "backgroundPicture";

bool runActionDialog(QDialog& dialog)
{
    // If a runDialog function is set it takes the place of exec(), and its result decides whether
    // the dialog counts as accepted. The dialogs of the commands here go through this function, so
    // one hook covers them.
    if (RichTextActions::runDialog)
        return RichTextActions::runDialog(dialog);
    return dialog.exec() == QDialog::Accepted;
}

QTextCharFormat linkFormat(const QString& target)
{
    // Only the link's own properties are set. Merged into existing text, this leaves the font,
    // size and weight of that text as they were.
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(target);
    format.setForeground(QColor(Qt::blue));
    format.setFontUnderline(true);
    return format;
}

// The extent of the link at the caret: the run of fragments around it with the same target.
QTextCursor linkAt(const QTextCursor& cursor)
{
    // The search stays within the caret's paragraph, so a link with the same target in the next
    // paragraph is a separate link.
    const QTextBlock block = cursor.block();
    const int position = cursor.position();
    QString href;
    // The first pass finds the target. Both ends of a fragment count as touching it, so a caret
    // right behind a link still finds that link.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.position() <= position && position <= f.position() + f.length() && f.charFormat().isAnchor()) {
            href = f.charFormat().anchorHref();
            // At the border of two links the later one wins, because the loop goes on when the
            // caret is at a fragment's end. With links at 0 to 5 and 5 to 9 and the caret at 5,
            // the first sets href without a break and the second then replaces it.
            if (position < f.position() + f.length())
                break;
        }
    }
    if (href.isEmpty())
        return {};
    int start = -1;
    int end = -1;
    // The second pass finds the extent. One link can consist of several fragments, for example
    // when one word in it is bold, so neighbouring fragments with the same target are joined.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const bool same = f.charFormat().isAnchor() && f.charFormat().anchorHref() == href;
        if (same && start < 0)
            start = f.position();
        if (same)
            end = f.position() + f.length();
        // Example with the caret at 12 and the same target at 0 to 4 and 10 to 14: the plain
        // fragment at 4 finds end 4 before the caret and drops the first run, and the second run
        // then gives 10 to 14.
        if (!same && start >= 0 && end < position)
            start = -1; // an earlier link to the same target
        // The run that reaches the caret has ended, so a later link to the same target must not be
        // joined to it.
        if (!same && start >= 0 && end >= position)
            break;
    }
    if (start < 0)
        return {};
    // The position is put at the end of the link, so charFormat() of the returned cursor gives the
    // link's own format; hyperlinkDialog() reads the target from it.
    QTextCursor link(cursor.document());
    link.setPosition(start);
    link.setPosition(end, QTextCursor::KeepAnchor);
    return link;
}

// The selected cells of the cursor's table (first row, rows, first column, columns); the cell at the
// caret when no cells are selected.
struct CellRange
{
    // The defaults describe a single cell. Rows and columns are counts, so the last selected row
    // is row + rows - 1.
    int row = 0;
    int rows = 1;
    int column = 0;
    int columns = 1;
};
CellRange selectedCells(const QTextCursor& cursor, QTextTable& table)
{
    CellRange range;
    // A complex selection is one that spans cells; a text selection within one cell is not, and
    // takes the path below.
    if (cursor.hasComplexSelection()) {
        cursor.selectedTableCells(&range.row, &range.rows, &range.column, &range.columns);
        return range;
    }
    // The spans are taken over, so a merged cell counts with its full size. For a cell at column 1
    // spanning two columns, inserting a column to the right goes in at 1 + 2 = 3, behind the whole
    // cell.
    const QTextTableCell cell = table.cellAt(cursor);
    range.row = cell.row();
    range.column = cell.column();
    range.rows = cell.rowSpan();
    range.columns = cell.columnSpan();
    return range;
}

void selectCells(QTextEdit& editor, QTextTable& table, int row, int column, int lastRow, int lastColumn)
{
    // All four bounds are inclusive. A cursor that starts in one cell and ends in another selects
    // whole cells; if both corners are the same cell, only its content is selected.
    QTextCursor cursor = table.cellAt(row, column).firstCursorPosition();
    cursor.setPosition(table.cellAt(lastRow, lastColumn).lastCursorPosition().position(),
                       QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// The ranges of the selection's text fragments, last first.
std::vector<std::pair<int, int>> selectedFragments(const QTextCursor& cursor)
{
    std::vector<std::pair<int, int>> ranges;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // Blocks that begin at or after the end of the selection have nothing in it, so the walk stops
    // there.
    for (QTextBlock block = cursor.document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Fragments are clipped to the selection. With a selection from 3 to 8 and fragments
            // at 0 to 5 and 5 to 12, the ranges are 3 to 5 and 5 to 8, returned as 5 to 8 first.
            const int from = std::max(start, f.position());
            const int to = std::min(end, f.position() + f.length());
            // Pictures are left out because the caller replaces the ranges with text, which would
            // remove the picture. Empty overlaps are dropped as well.
            if (from < to && !f.charFormat().isImageFormat())
                ranges.emplace_back(from, to);
        }
    // Working from the back means that a replacement of a different length does not shift the
    // ranges still to be done.
    std::reverse(ranges.begin(), ranges.end());
    return ranges;
}

// Follows links on Ctrl+click, detects typed URLs and runs the actions' shortcuts in the editor.
class EditorHandlers : public QObject
{
public:
    // The editor is the parent and so owns this object, which is why a plain reference to it is
    // enough.
    explicit EditorHandlers(QTextEdit& editor) : QObject(&editor), m_editor(editor)
    {
        // Key events go to the editor itself and mouse events to its viewport, so both need the
        // filter.
        editor.installEventFilter(this);
        editor.viewport()->installEventFilter(this);
        // Without tracking, a widget gets move events only while a button is down, and the link
        // cursor and tooltip would not follow the hovering mouse.
        editor.viewport()->setMouseTracking(true);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_editor) {
            // A shortcut key comes in two steps. Accepting ShortcutOverride tells Qt not to use
            // the key as a shortcut elsewhere but to deliver it as a KeyPress, and that second
            // event runs the command.
            if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (QAction* action = shortcutAction(*key)) {
                    if (event->type() == QEvent::ShortcutOverride) {
                        event->accept();
                    } else {
                        // The commands work on the bound editor, which may still be another one,
                        // so this editor is bound before the action is triggered.
                        RichTextActions::instance().BindEditorActions(&m_editor);
                        action->trigger();
                    }
                    // The key is consumed, so the editor does not also apply its own meaning of
                    // the same combination.
                    return true;
                }
                // These keys end a word. The filter sees them before the editor inserts anything,
                // so detectUrl() runs while the caret is still directly behind the typed word. The
                // key itself then goes on to the editor through the false below.
                if (event->type() == QEvent::KeyPress) {
                    const QString text = key->text();
                    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return ||
                        key->key() == Qt::Key_Enter || text == QStringLiteral(" ") ||
                        text == QStringLiteral(",") || text == QStringLiteral(";"))
                        RichTextActions::detectUrl(m_editor);
                }
            }
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString href = m_editor.anchorAt(mouse->position().toPoint());
            // The hand shows only while Ctrl is held, since a plain click on a link just places
            // the caret. Both cursor shapes are set here, so moving off the link brings the text
            // cursor back.
            const bool jump = !href.isEmpty() && (mouse->modifiers() & Qt::ControlModifier);
            m_editor.viewport()->setCursor(jump ? Qt::PointingHandCursor : Qt::IBeamCursor);
            m_editor.viewport()->setToolTip(
                href.isEmpty() ? QString() : href + QStringLiteral("\nCtrl+click to follow the link"));
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier) &&
                !m_editor.anchorAt(mouse->position().toPoint()).isEmpty()) {
                // The link is remembered and the press consumed, so the editor does not move its
                // caret or start a selection. Following waits for the release.
                m_pressedLink = m_editor.anchorAt(mouse->position().toPoint());
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && !m_pressedLink.isEmpty()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QString href = m_editor.anchorAt(mouse->position().toPoint());
            // The remembered link is cleared before anything is opened, so the next release is an
            // ordinary one. The link is followed only if the mouse is still over the same target;
            // dragging off it cancels.
            const QString pressed = std::exchange(m_pressedLink, QString());
            if (href == pressed)
                RichTextActions::followLink(href);
            // The editor did not see the press, so it does not get the matching release either.
            return true;
        }
        return false;
    }

private:
    static QAction* shortcutAction(const QKeyEvent& key)
    {
        // The combination holds the key together with its modifiers, so it can be compared
        // directly with the actions' shortcuts.
        const QKeySequence typed(key.keyCombination());
        // The editor's own keys for these are kept (they work the same and need no binding).
        static const std::initializer_list<C> own = {C::Undo, C::Redo,  C::Cut,
                                                     C::Copy, C::Paste, C::SelectAll};
        // Goes through the enum values, not the table. Each value below CommandCount needs a row
        // in kCommands, because the action pointer is used below without a check.
        for (int i = 0; i < C::CommandCount; ++i) {
            const auto command = static_cast<C>(i);
            if (std::find(own.begin(), own.end(), command) != own.end())
                continue;
            QAction* action = RichTextActions::instance().action(command);
            // Actions without a shortcut are skipped, and only a full match counts; a key that
            // merely begins a longer sequence runs nothing.
            if (!action->shortcut().isEmpty() &&
                action->shortcut().matches(typed) == QKeySequence::ExactMatch)
                return action;
        }
        return nullptr;
    }

    QTextEdit& m_editor;
    QString m_pressedLink;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The action list

QAction* RichTextActions::action(Command command)
{
    // The actions are made on first use. m_actionOwner doubles as the sign that they exist, which
    // updateState() also relies on.
    if (!m_actionOwner)
        createActions();
    return m_actions[command];
}

void RichTextActions::createActions()
{
    // The actions live as long as the application (menus of every main window share them).
    m_actionOwner = new QObject(QCoreApplication::instance());
    // Fills m_actions from the table. The loop must be complete before updateState() at the end,
    // which goes through the whole array.
    for (const CommandInfo& info : kCommands) {
        auto* action = new QAction(QString::fromUtf8(info.caption), m_actionOwner);
        const QString hint = QString::fromUtf8(info.hint);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        action->setCheckable(info.checkable);
        // Empty strings in the table mean no shortcut, and further down no icon.
        if (*info.shortcut != '\0') {
            action->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
            // Shown in the menus; the editors run them (see attachEditorHandlers), so a grid or a
            // field elsewhere in the program keeps its own keys.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (*info.icon != '\0')
            action->setIcon(richTextIcon(info.icon));
        // Copied out of the row so that the lambda below can hold the command by value.
        const Command command = info.command;
        // The editor's own keys, which differ between platforms (redo, for one).
        const std::pair<Command, QKeySequence::StandardKey> standard[] = {
            {Undo, QKeySequence::Undo}, {Redo, QKeySequence::Redo},   {Cut, QKeySequence::Cut},
            {Copy, QKeySequence::Copy}, {Paste, QKeySequence::Paste}, {SelectAll, QKeySequence::SelectAll}};
        for (const auto& [c, key] : standard)
            if (c == command) {
                // Sets the platform's full list of keys for the command, not just one. For these
                // six the table's shortcut is empty, so nothing set earlier is lost.
                action->setShortcuts(key);
                action->setShortcutContext(Qt::WidgetShortcut);
            }
        // The way in for menus, tool buttons and shortcut keys alike: triggering the action leads
        // to run() with its command.
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        m_actions[command] = action;
    }
    updateState();
}

void RichTextActions::fillMenus(QMenu* edit, QMenu* font, QMenu* paragraph, QMenu* format, QMenu* insert,
                                QMenu* table)
{
    // Takes plain integers so that separators can stand between the commands: a negative number
    // adds a separator, the rest are cast back to Command. action() creates the whole set if this
    // is its first use.
    const auto add = [this](QMenu* menu, std::initializer_list<int> commands) {
        for (const int c : commands) {
            if (c < 0)
                menu->addSeparator();
            else
                menu->addAction(action(static_cast<Command>(c)));
        }
    };
    constexpr int sep = -1;
    add(edit, {Undo, Redo, sep, Cut, Copy, Paste, PastePlainText, sep, SelectAll, sep, Find, FindNext,
               Replace, sep, CharacterCase});
    add(font,
        {Font, sep, Bold, Italic, Underline, StrikeOut, Overline, AllCaps, sep, Subscript, Superscript, sep,
         GrowFont, ShrinkFont, GrowFontOnePoint, ShrinkFontOnePoint, sep, TextColour, TextBackColour});
    add(paragraph, {Paragraph, sep, AlignLeft, AlignCentre, AlignRight, AlignJustify, sep, IndentIncrease,
                    IndentDecrease, sep, LineSpacing100, LineSpacing150, LineSpacing200, sep, ParagraphColour,
                    sep, Bullets, Numbering, BulletsNumbering});
    add(format, {BackgroundColour, FillColour, sep, ShowSpecialCharacters, WordWrap, sep, InsertPageBreak,
                 RemovePageBreak, sep, ItemProperties, Background});
    add(insert, {InsertFile, InsertPicture, InsertHorizontalLine, sep, InsertHyperlink, InsertSymbol});
    add(table, {InsertTable, sep, InsertRowAbove, InsertRowBelow, InsertColumnLeft, InsertColumnRight, sep,
                DeleteRows, DeleteColumns, DeleteTable, sep, MergeCells, SplitCells, sep, SelectTable,
                SelectRows, SelectColumns, SelectCell, sep});
    // Entries appear in the order in which they are added, so the two submenus come between the
    // table commands above and the properties entry added last.
    QMenu* cellAlign = table->addMenu(QStringLiteral("Cell &Vertical Alignment"));
    add(cellAlign, {CellAlignTop, CellAlignMiddle, CellAlignBottom, CellAlignDefault});
    QMenu* borders = table->addMenu(QStringLiteral("Cell &Borders"));
    add(borders, {CellBorderLeft, CellBorderRight, CellBorderTop, CellBorderBottom, sep, CellBordersAll,
                  CellBordersNone});
    add(table, {sep, TableProperties});
}

QMenu* RichTextActions::createCommandMenu(QWidget* parent, std::initializer_list<Command> commands,
                                          const std::function<void()>& beforeShow)
{
    // The parent owns the menu, but the actions in it are the shared ones, so their enabled and
    // checked states are the same in this menu as in the others.
    auto* menu = new QMenu(parent);
    for (Command command : commands)
        menu->addAction(action(command));
    // Runs each time the menu is about to open. The parent is the context of the connection, so it
    // ends with the parent, and the parent must not be null when a function is given.
    if (beforeShow)
        QObject::connect(menu, &QMenu::aboutToShow, parent, beforeShow);
    return menu;
}

QMenu* RichTextActions::createTableSizeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    auto* picker = new TableSizePicker(menu);
    picker->setObjectName(QStringLiteral("TableSizePicker"));
    // A menu holds actions, not widgets, so the picker is wrapped in a widget action, which takes
    // ownership of it.
    auto* holder = new QWidgetAction(menu);
    holder->setDefaultWidget(picker);
    menu->addAction(holder);
    // The menu is the context object, so the connection does not outlive it.
    connect(picker, &TableSizePicker::picked, menu, [this, menu](int rows, int columns) {
        // A click inside an embedded widget does not close the menu as choosing an entry would, so
        // it is closed here, before the table goes in.
        menu->close();
        insertTable(rows, columns);
    });
    return menu;
}

QIcon RichTextActions::printIcon()
{
    return richTextIcon("print");
}

QIcon RichTextActions::printPreviewIcon()
{
    return richTextIcon("preview");
}

void RichTextActions::attachEditorHandlers(QTextEdit& editor)
{
    const QString name = QStringLiteral("RichTextEditorHandlers");
    // The object name marks an editor that already has its handlers, so calling this again for the
    // same editor adds no second filter. Only direct children are searched, which is where the
    // constructor puts the object.
    if (editor.findChild<QObject*>(name, Qt::FindDirectChildrenOnly) == nullptr)
        (new EditorHandlers(editor))->setObjectName(name);
}

// Brings the enabled states and marks in line with the bound editor. General rules are set first
// and narrower ones override them, so the order matters. setChecked() does not emit triggered(),
// so setting a mark here runs no command.
void RichTextActions::updateState()
{
    // Before the first call of action() the array holds no actions to update.
    if (!m_actionOwner)
        return;
    QTextEdit* editor = m_editor;
    // Without an editor all commands are disabled, and the marks keep their last state.
    for (QAction* a : m_actions)
        a->setEnabled(editor != nullptr);
    if (editor == nullptr)
        return;
    const QTextCursor cursor = editor->textCursor();
    const QTextCharFormat chars = editor->currentCharFormat();
    const QTextBlockFormat block = cursor.blockFormat();
    const QTextDocument& document = *editor->document();
    const QTextTable* table = cursor.currentTable();
    // Table commands need the caret in a table. Merging and splitting are narrowed further below,
    // so this loop must come first.
    for (int i = 0; i < CommandCount; ++i)
        if (isTableCommand(static_cast<Command>(i)))
            m_actions[i]->setEnabled(table != nullptr);
    m_actions[Undo]->setEnabled(document.isUndoAvailable());
    m_actions[Redo]->setEnabled(document.isRedoAvailable());
    m_actions[Cut]->setEnabled(cursor.hasSelection() && !editor->isReadOnly());
    m_actions[Copy]->setEnabled(cursor.hasSelection());
    // Merging needs a selection across cells; a text selection inside one cell is not enough.
    m_actions[MergeCells]->setEnabled(table != nullptr && cursor.hasComplexSelection());
    if (table != nullptr) {
        const QTextTableCell cell = table->cellAt(cursor);
        // There is something to split only if the cell covers more than one grid position.
        m_actions[SplitCells]->setEnabled(cell.rowSpan() > 1 || cell.columnSpan() > 1);
        const auto valign = cell.format().verticalAlignment();
        m_actions[CellAlignTop]->setChecked(valign == QTextCharFormat::AlignTop);
        m_actions[CellAlignMiddle]->setChecked(valign == QTextCharFormat::AlignMiddle);
        m_actions[CellAlignBottom]->setChecked(valign == QTextCharFormat::AlignBottom);
        m_actions[CellAlignDefault]->setChecked(valign == QTextCharFormat::AlignNormal);
    }
    // Weights above normal, such as medium or demi-bold, count as bold. The Bold command in run()
    // uses the same limit, so the mark and the effect of the next click agree.
    m_actions[Bold]->setChecked(chars.fontWeight() > QFont::Normal);
    m_actions[Italic]->setChecked(chars.fontItalic());
    m_actions[Underline]->setChecked(chars.fontUnderline());
    m_actions[StrikeOut]->setChecked(chars.fontStrikeOut());
    m_actions[Overline]->setChecked(chars.fontOverline());
    m_actions[AllCaps]->setChecked(chars.fontCapitalization() == QFont::AllUppercase);
    m_actions[Subscript]->setChecked(chars.verticalAlignment() == QTextCharFormat::AlignSubScript);
    m_actions[Superscript]->setChecked(chars.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    const Qt::Alignment align = block.alignment() & Qt::AlignHorizontal_Mask;
    // Left is marked when none of the other three is set, so a paragraph without an explicit
    // alignment also shows as left aligned.
    m_actions[AlignLeft]->setChecked(!(align & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)));
    m_actions[AlignCentre]->setChecked(align & Qt::AlignHCenter);
    m_actions[AlignRight]->setChecked(align & Qt::AlignRight);
    m_actions[AlignJustify]->setChecked(align & Qt::AlignJustify);
    // Heights that are not proportional are shown as 100, which includes the single height that
    // setLineSpacing(100) stores. A proportional height of 115 matches none of the three and
    // leaves them all unmarked.
    const int spacing = block.lineHeightType() == QTextBlockFormat::ProportionalHeight
                            ? static_cast<int>(block.lineHeight())
                            : 100;
    m_actions[LineSpacing100]->setChecked(spacing == 100);
    m_actions[LineSpacing150]->setChecked(spacing == 150);
    m_actions[LineSpacing200]->setChecked(spacing == 200);
    const QTextList* list = cursor.currentList();
    // Only disc and decimal lists have a mark of their own. Another style, such as circles, leaves
    // both buttons unmarked.
    const QTextListFormat::Style style =
        list != nullptr ? list->format().style() : QTextListFormat::ListStyleUndefined;
    m_actions[Bullets]->setChecked(style == QTextListFormat::ListDisc);
    m_actions[Numbering]->setChecked(style == QTextListFormat::ListDecimal);
    m_actions[ShowSpecialCharacters]->setChecked(document.defaultTextOption().flags() &
                                                 QTextOption::ShowTabsAndSpaces);
    m_actions[WordWrap]->setChecked(editor->lineWrapMode() != QTextEdit::NoWrap);
    // The policy is a set of flags, so the bit is tested instead of comparing the value.
    m_actions[RemovePageBreak]->setEnabled(block.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    // Uses the same search as the dialog, so the command is enabled exactly when a picture would
    // be found at or next to the caret.
    m_actions[ItemProperties]->setEnabled(!pictureAt(cursor).isNull());
}

// ---------------------------------------------------------------------------------------------
// The commands

void RichTextActions::run(Command command)
{
    // A checkable action has already flipped its own mark when it gets here. The commands ignore
    // that and read the current state from the editor; updateState() at the end then sets the
    // marks to what the document really holds.
    QTextEdit* editor = m_editor;
    if (editor == nullptr)
        return;
    QTextCursor cursor = editor->textCursor();
    // Applies to the selection, or without one to the text typed next. Merging touches only the
    // properties set in the given format.
    const auto mergeChars = [editor](const QTextCharFormat& format) {
        editor->mergeCurrentCharFormat(format);
    };
    // Changes each paragraph the selection touches, or the caret's paragraph when nothing is
    // selected.
    const auto mergeBlocks = [editor](const QTextBlockFormat& format) {
        QTextCursor c = editor->textCursor();
        c.mergeBlockFormat(format);
    };
    // Both start empty, so a command sets just the property it is about, and the merge leaves the
    // others alone.
    QTextCharFormat chars;
    QTextBlockFormat block;
    switch (command) {
    case Undo:
        editor->undo();
        break;
    case Redo:
        editor->redo();
        break;
    case Cut:
        editor->cut();
        break;
    case Copy:
        editor->copy();
        break;
    case Paste:
        editor->paste();
        break;
    case PastePlainText:
        // Takes the text form of the clipboard, which replaces the selection and gets the
        // formatting in use at the caret.
        editor->insertPlainText(QApplication::clipboard()->text());
        break;
    case SelectAll:
        editor->selectAll();
        break;
    case Find:
        findDialog(false);
        break;
    case FindNext:
        // With nothing searched for so far, the dialog asks for the text first.
        if (m_lastFind.isEmpty())
            findDialog(false);
        else
            findText(m_lastFind, m_lastFindFlags);
        break;
    case Replace:
        findDialog(true);
        break;
    case CharacterCase:
        changeCase();
        break;
    case Font: {
        QFontDialog dialog(editor->currentFont(), editor);
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        dialog.setWindowTitle(QStringLiteral("Font"));
        if (runActionDialog(dialog)) {
            // Copies only the properties that the chosen font sets explicitly, so the merge does
            // not overwrite others with defaults.
            chars.setFont(dialog.currentFont(), QTextCharFormat::FontPropertiesSpecifiedOnly);
            mergeChars(chars);
        }
        break;
    }
    case Bold:
        // The new weight depends on the weight at the caret, not on each character, so a selection
        // of mixed weights comes out uniform. The other toggles below work the same way.
        chars.setFontWeight(editor->fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
        mergeChars(chars);
        break;
    case Italic:
        chars.setFontItalic(!editor->fontItalic());
        mergeChars(chars);
        break;
    case Underline:
        chars.setFontUnderline(!editor->fontUnderline());
        mergeChars(chars);
        break;
    case StrikeOut:
        chars.setFontStrikeOut(!editor->currentCharFormat().fontStrikeOut());
        mergeChars(chars);
        break;
    case Overline:
        chars.setFontOverline(!editor->currentCharFormat().fontOverline());
        mergeChars(chars);
        break;
    case AllCaps:
        chars.setFontCapitalization(editor->currentCharFormat().fontCapitalization() == QFont::AllUppercase
                                        ? QFont::MixedCase
                                        : QFont::AllUppercase);
        mergeChars(chars);
        break;
    case Subscript:
    case Superscript: {
        const auto wanted =
            command == Subscript ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignSuperScript;
        // Subscript and superscript are two values of one property, so choosing one replaces the
        // other, and choosing the active one returns to normal.
        chars.setVerticalAlignment(editor->currentCharFormat().verticalAlignment() == wanted
                                       ? QTextCharFormat::AlignNormal
                                       : wanted);
        mergeChars(chars);
        break;
    }
    case GrowFont:
        changeFontSize(1, false);
        break;
    case ShrinkFont:
        changeFontSize(-1, false);
        break;
    case GrowFontOnePoint:
        changeFontSize(1, true);
        break;
    case ShrinkFontOnePoint:
        changeFontSize(-1, true);
        break;
    case TextColour: {
        const QColor colour = chooseColour(editor->textColor(), QStringLiteral("Text Colour"));
        // An invalid colour means that the dialog was cancelled; the same test guards the other
        // colour commands.
        if (colour.isValid()) {
            chars.setForeground(colour);
            mergeChars(chars);
        }
        break;
    }
    case TextBackColour: {
        const QColor colour =
            chooseColour(editor->textBackgroundColor(), QStringLiteral("Text Background Colour"));
        if (colour.isValid()) {
            chars.setBackground(colour);
            mergeChars(chars);
        }
        break;
    }
    case Paragraph:
        paragraphDialog();
        break;
    case AlignLeft:
        block.setAlignment(Qt::AlignLeft);
        mergeBlocks(block);
        break;
    case AlignCentre:
        block.setAlignment(Qt::AlignHCenter);
        mergeBlocks(block);
        break;
    case AlignRight:
        block.setAlignment(Qt::AlignRight);
        mergeBlocks(block);
        break;
    case AlignJustify:
        block.setAlignment(Qt::AlignJustify);
        mergeBlocks(block);
        break;
    case IndentIncrease:
        indent(1);
        break;
    case IndentDecrease:
        indent(-1);
        break;
    case LineSpacing100:
        setLineSpacing(100);
        break;
    case LineSpacing150:
        setLineSpacing(150);
        break;
    case LineSpacing200:
        setLineSpacing(200);
        break;
    case ParagraphColour: {
        const QColor colour =
            chooseColour(cursor.blockFormat().background().color(), QStringLiteral("Paragraph Colour"));
        if (colour.isValid()) {
            block.setBackground(colour);
            mergeBlocks(block);
        }
        break;
    }
    case Bullets:
        // Choosing the style the list already has removes the list; any other state gives the
        // paragraph this style.
        applyList(cursor.currentList() != nullptr &&
                          cursor.currentList()->format().style() == QTextListFormat::ListDisc
                      ? QTextListFormat::ListStyleUndefined
                      : QTextListFormat::ListDisc);
        break;
    case Numbering:
        applyList(cursor.currentList() != nullptr &&
                          cursor.currentList()->format().style() == QTextListFormat::ListDecimal
                      ? QTextListFormat::ListStyleUndefined
                      : QTextListFormat::ListDecimal);
        break;
    case BulletsNumbering: {
        BulletsDialog dialog(cursor.currentList() != nullptr ? cursor.currentList()->format().style()
                                                             : QTextListFormat::ListStyleUndefined,
                             editor);
        if (runActionDialog(dialog))
            applyList(dialog.chosenStyle());
        break;
    }
    case BackgroundColour: {
        // The background of the whole document belongs to its root frame. Without a brush there,
        // the dialog starts from white.
        QTextFrame* root = editor->document()->rootFrame();
        QTextFrameFormat frame = root->frameFormat();
        const QColor colour = chooseColour(
            frame.background().style() == Qt::NoBrush ? QColor(Qt::white) : frame.background().color(),
            QStringLiteral("Background Colour"));
        if (colour.isValid()) {
            // Set on a copy of the current format, so the frame's margins and other properties are
            // kept when it is written back.
            frame.setBackground(colour);
            root->setFrameFormat(frame);
        }
        break;
    }
    case FillColour: {
        QTextTable* table = cursor.currentTable();
        const QColor colour = chooseColour(QColor(Qt::white), QStringLiteral("Fill Colour"));
        if (!colour.isValid())
            break;
        // Outside a table the colour goes to the selected paragraphs instead.
        if (table == nullptr) {
            block.setBackground(colour);
            mergeBlocks(block);
            break;
        }
        const CellRange range = selectedCells(cursor, *table);
        // The edit block makes the whole fill a single undo step.
        cursor.beginEditBlock();
        for (int r = range.row; r < range.row + range.rows; ++r)
            for (int c = range.column; c < range.column + range.columns; ++c) {
                // A merged cell is returned for each grid position it covers and simply gets the
                // same colour again. The format is read, changed and written back so that the
                // cell's borders and alignment stay.
                QTextTableCell cell = table->cellAt(r, c);
                QTextCharFormat format = cell.format();
                format.setBackground(colour);
                cell.setFormat(format);
            }
        cursor.endEditBlock();
        break;
    }
    case ShowSpecialCharacters: {
        QTextOption option = editor->document()->defaultTextOption();
        // The two flags are switched together, and the one for tabs and spaces decides the
        // direction; updateState() reads the same flag for the mark.
        const QTextOption::Flags shown =
            QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
        option.setFlags(option.flags() & QTextOption::ShowTabsAndSpaces ? option.flags() & ~shown
                                                                        : option.flags() | shown);
        editor->document()->setDefaultTextOption(option);
        break;
    }
    case WordWrap:
        editor->setLineWrapMode(editor->lineWrapMode() == QTextEdit::NoWrap ? QTextEdit::WidgetWidth
                                                                            : QTextEdit::NoWrap);
        break;
    case InsertPageBreak:
        // The break is a property of the paragraph, not a character in the text, so
        // RemovePageBreak only has to set the policy back.
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        mergeBlocks(block);
        break;
    case RemovePageBreak:
        block.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        mergeBlocks(block);
        break;
    case InsertFile:
        insertDocumentFile();
        break;
    case InsertPicture: {
        // A chooseOpenFile function, if set, replaces the file dialog. An empty path means nothing
        // was chosen.
        const QString path =
            chooseOpenFile
                ? chooseOpenFile(editor, QStringLiteral("Insert Picture"),
                                 QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"))
                : QFileDialog::getOpenFileName(editor, QStringLiteral("Insert Picture"), QString(),
                                               QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (!path.isEmpty())
            insertPicture(path);
        break;
    }
    case InsertHorizontalLine:
        insertHorizontalLine();
        break;
    case ItemProperties:
        itemPropertiesDialog();
        break;
    case Background:
        backgroundDialog();
        break;
    case InsertHyperlink:
        hyperlinkDialog();
        break;
    case InsertSymbol:
        symbolDialog();
        break;
    case InsertTable:
        insertTableDialog();
        break;
    case TableProperties:
        tableProperties();
        break;
    case CellBorderLeft:
    case CellBorderRight:
    case CellBorderTop:
    case CellBorderBottom:
    case CellBordersAll:
    case CellBordersNone:
        cellBorders(command);
        break;
    default:
        // The remaining commands need the caret in a table; tableCommand() does nothing if it is
        // elsewhere or the command is not one of its own.
        tableCommand(command);
        break;
    }
    // Formatting can change without the caret moving, so the states are refreshed here after each
    // command, cancelled dialogs included.
    updateState();
}

QColor RichTextActions::chooseColour(const QColor& initial, const QString& title)
{
    // The dialog needs a valid starting colour, so black stands in for an invalid one.
    QColorDialog dialog(initial.isValid() ? initial : QColor(Qt::black), m_editor);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(title);
    // Cancelling returns an invalid colour, which callers must test with isValid() before they
    // change anything.
    return runActionDialog(dialog) ? dialog.currentColor() : QColor();
}

void RichTextActions::changeCase()
{
    QTextCursor cursor = m_editor->textCursor();
    // Without a selection the word at the caret is taken. If there is no word there either,
    // nothing happens.
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    if (!cursor.hasSelection())
        return;
    const QString text = cursor.selectedText();
    // One lower-case letter is enough to turn everything to upper case; only text without any goes
    // to lower case. So "Word" becomes "WORD", and the next call makes it "word".
    const bool toUpper = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLower(); });
    const int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    cursor.beginEditBlock();
    // Fragment by fragment from the end, so each run keeps its format.
    for (const auto& [from, to] : selectedFragments(cursor)) {
        QTextCursor part(m_editor->document());
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        // Each run is converted on its own, and a run that does not change is skipped and left
        // untouched in the document.
        const QString before = part.selectedText();
        const QString after = toUpper ? before.toUpper() : before.toLower();
        if (after == before)
            continue;
        QTextCursor format(m_editor->document());
        // charFormat() gives the format of the character before the position, so from + 1 reads
        // the first character of the run. Ranges are not empty, so that position exists.
        format.setPosition(from + 1);
        part.insertText(after, format.charFormat());
        // Changing the case can change the length: "Straße" has 6 characters and becomes "STRASSE"
        // with 7, so the end of the selection moves by one.
        end += after.size() - before.size();
    }
    cursor.endEditBlock();
    // The same text is selected again, so the command can be repeated on it to switch back.
    QTextCursor selection(m_editor->document());
    selection.setPosition(start);
    selection.setPosition(end, QTextCursor::KeepAnchor);
    m_editor->setTextCursor(selection);
}

void RichTextActions::changeFontSize(int step, bool byPoint)
{
    // fontPointSize() is 0 when the format at the caret sets no size; the size of the current font
    // is used then.
    const double current =
        m_editor->fontPointSize() > 0 ? m_editor->fontPointSize() : m_editor->currentFont().pointSizeF();
    double size = current;
    if (byPoint) {
        // Keeps the size within 1 to 1638 points; at either limit the value does not change and
        // the function returns below.
        size = std::clamp(current + step, 1.0, 1638.0);
    } else if (step > 0) {
        // The first listed size greater than the current one: 12 and 13 both go to 14. From 72
        // upwards there is none, and the size stays.
        const auto* next = std::upper_bound(std::begin(kFontSizes), std::end(kFontSizes), current);
        size = next != std::end(kFontSizes) ? *next : current;
    } else {
        // The last listed size smaller than the current one: 12 goes to 11, 13 to 12 and 100 to
        // 72. From 8 downwards there is none, and the size stays.
        const auto* first = std::lower_bound(std::begin(kFontSizes), std::end(kFontSizes), current);
        size = first != std::begin(kFontSizes) ? *(first - 1) : current;
    }
    if (size == current)
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    // The one new size is applied to the whole selection, so text of mixed sizes becomes uniform.
    m_editor->mergeCurrentCharFormat(format);
}

void RichTextActions::paragraphDialog()
{
    QTextCursor cursor = m_editor->textCursor();
    const QTextBlockFormat original = cursor.blockFormat();
    ParagraphDialog dialog(original, m_editor);
    if (!runActionDialog(dialog))
        return;
    // Only what the dialog changed is merged into each selected paragraph.
    const QTextBlockFormat chosen = dialog.format();
    QTextBlockFormat changes;
    const auto props = chosen.properties();
    for (auto it = props.begin(); it != props.end(); ++it)
        if (original.property(it.key()) != it.value())
            changes.setProperty(it.key(), it.value());
    // Height and type have meaning only as a pair. Going from 150 to 200 percent changes the
    // height alone; without the type, a selected paragraph with single spacing would get a number
    // that its own type does not read as a percentage.
    if (changes.hasProperty(QTextFormat::LineHeight) || changes.hasProperty(QTextFormat::LineHeightType))
        changes.setLineHeight(chosen.lineHeight(), chosen.lineHeightType());
    // An unchanged dialog leaves the document alone and adds no undo step.
    if (!changes.properties().isEmpty())
        cursor.mergeBlockFormat(changes);
}

void RichTextActions::indent(int direction)
{
    QTextCursor cursor = m_editor->textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    cursor.beginEditBlock();
    // Each paragraph is moved relative to its own margin, so differing indents keep their
    // distance; one merged format would make them all equal. A paragraph that begins exactly at
    // the end of the selection is included, and for a plain caret this is just its own paragraph.
    for (QTextBlock b = m_editor->document()->findBlock(start); b.isValid() && b.position() <= end;
         b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat format = b.blockFormat();
        // The margin stops at zero: 30 goes to 6 and then to 0, not to -18.
        format.setLeftMargin(std::max(0.0, format.leftMargin() + direction * kIndentStep));
        c.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

void RichTextActions::setLineSpacing(int percent)
{
    QTextBlockFormat format;
    // Single spacing is stored as its own height type with no value, not as 100 percent;
    // updateState() reads it back as 100.
    if (percent == 100)
        format.setLineHeight(0, QTextBlockFormat::SingleHeight);
    else
        format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    m_editor->textCursor().mergeBlockFormat(format);
}

void RichTextActions::applyList(int style)
{
    // Takes the style as an integer. ListStyleUndefined removes the list, any other value sets or
    // creates one; either way it is one undo step.
    QTextCursor cursor = m_editor->textCursor();
    cursor.beginEditBlock();
    if (style == QTextListFormat::ListStyleUndefined) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        for (QTextBlock b = m_editor->document()->findBlock(start); b.isValid() && b.position() <= end;
             b = b.next())
            if (QTextList* list = b.textList()) {
                // Taking a paragraph out of its list makes Qt add the list's indent to the
                // paragraph's own. The format is therefore read after the removal and its indent
                // set to zero, so the text returns to the margin.
                list->remove(b);
                QTextCursor c(b);
                QTextBlockFormat format = b.blockFormat();
                format.setIndent(0);
                format.setObjectIndex(-1);
                c.setBlockFormat(format);
            }
    } else if (QTextList* list = cursor.currentList()) {
        QTextListFormat format = list->format();
        format.setStyle(static_cast<QTextListFormat::Style>(style));
        list->setFormat(format);
    } else {
        // The paragraphs of the selection become the items of one new list.
        cursor.createList(static_cast<QTextListFormat::Style>(style));
    }
    cursor.endEditBlock();
}

void RichTextActions::insertDocumentFile()
{
    const QString filters = QStringLiteral("RTF Files (*.rtf);;Text Files (*.txt)");
    const QString path =
        chooseOpenFile
            ? chooseOpenFile(m_editor, QStringLiteral("Insert File"), filters)
            : QFileDialog::getOpenFileName(m_editor, QStringLiteral("Insert File"), QString(), filters);
    if (path.isEmpty())
        return;
    // Only the ending decides, in upper or lower case; whatever is not .rtf is read as text.
    const DocumentImportFilter filter = path.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)
                                            ? DocumentImportFilter::Rtf
                                            : DocumentImportFilter::AutoText;
    // The file is read and its pictures decoded off the window's thread; it goes in at the caret
    // when it has come, unless the editor closed meanwhile.
    QPointer<QTextEdit> editor = m_editor;
    // Made on first use and owned by this object, then used again for later files.
    if (m_documentReading == nullptr)
        m_documentReading = new DocumentReading(this);
    // The target editor is captured here, so the text goes into the editor the command was started
    // in even if another is bound by then. The caret is read on arrival, so the text lands where
    // it is at that moment.
    m_documentReading->start(path, filter, [this, editor, path](const ReadDocumentFile& file) {
        if (!editor.isNull())
            insertReadDocument(*editor, path, file);
    });
}

bool RichTextActions::documentReading() const
{
    // False until a first file has been chosen, since the reader does not exist before that.
    return m_documentReading != nullptr && m_documentReading->reading();
}

void RichTextActions::insertReadDocument(QTextEdit& editor, const QString& path, const ReadDocumentFile& file)
{
    // The content is built in a temporary document first, so a file that cannot be opened leaves
    // the editor's document unchanged.
    QTextDocument loaded;
    QString error;
    const QTextCursor cursor = editor.textCursor();
    if (!fillDocument(file, loaded, &error, cursor.charFormat(), cursor.blockFormat())) {
        showError(cannotOpenText(path, error), &editor);
        return;
    }
    // Pictures travel by name: their data moves into this document first.
    for (QTextBlock b = loaded.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                copyDocumentPicture(loaded, *editor.document(), it.fragment().charFormat().toImageFormat().name());
    // The fragment replaces the editor's selection, if there is one. The temporary document can go
    // afterwards, as the fragment holds its own copy of the content.
    editor.textCursor().insertFragment(QTextDocumentFragment(&loaded));
}

void RichTextActions::insertHorizontalLine()
{
    QTextCursor cursor = m_editor->textCursor();
    cursor.beginEditBlock();
    // Remembered before the paragraph is given the line, so the paragraph after it can get the old
    // format back. Without it, the new paragraph would inherit the line.
    const QTextBlockFormat plain = cursor.blockFormat();
    // An empty paragraph becomes the line itself. Otherwise the text is split at the caret: with
    // "ab" before and "cd" behind it, "ab" stays above, the line gets an empty paragraph of its
    // own and "cd" moves below.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    QTextBlockFormat line;
    line.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                     QTextLength(QTextLength::PercentageLength, 100));
    cursor.setBlockFormat(line);
    cursor.insertBlock(plain);
    cursor.endEditBlock();
    // Puts the caret in the paragraph after the line, where typing goes on.
    m_editor->setTextCursor(cursor);
}

void RichTextActions::insertHyperlink(const QString& text, const QString& target)
{
    if (!m_editor)
        return;
    QTextCursor cursor = m_editor->textCursor();
    // With just a caret inside a link, the whole link is taken, so its text and target are changed
    // as one instead of a second link being put inside it.
    if (!cursor.hasSelection()) {
        const QTextCursor link = linkAt(cursor);
        if (!link.isNull())
            cursor = link;
    }
    cursor.beginEditBlock();
    // An empty target removes the link and keeps the text. A merge can set properties but not
    // remove them, so the underline is switched off and the blue is overwritten with the palette's
    // text colour.
    if (target.trimmed().isEmpty()) {
        QTextCharFormat plain;
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        plain.setFontUnderline(false);
        plain.setForeground(m_editor->palette().text());
        cursor.mergeCharFormat(plain);
    } else if (cursor.hasSelection() && (text.isEmpty() || cursor.selectedText() == text)) {
        cursor.mergeCharFormat(linkFormat(target.trimmed()));
    } else {
        // New text replaces the selection in one format: that at the cursor, with the link added.
        // With no text given, the target itself is shown.
        QTextCharFormat format = cursor.charFormat();
        format.merge(linkFormat(target.trimmed()));
        cursor.insertText(text.isEmpty() ? target.trimmed() : text, format);
    }
    cursor.endEditBlock();
    // Text typed after the link is plain again.
    QTextCharFormat next = cursor.charFormat();
    next.setAnchor(false);
    next.setAnchorHref(QString());
    next.clearForeground();
    next.setFontUnderline(false);
    // The selection must go before the plain format is set: setCurrentCharFormat() would otherwise
    // apply it to the selected link and undo the work above. It also has to follow
    // setTextCursor(), which takes the format from the text at the new position.
    cursor.clearSelection();
    m_editor->setTextCursor(cursor);
    m_editor->setCurrentCharFormat(next);
}

void RichTextActions::hyperlinkDialog()
{
    QTextCursor cursor = m_editor->textCursor();
    if (!cursor.hasSelection()) {
        const QTextCursor link = linkAt(cursor);
        // Selects the link in the editor, so the dialog shows its text and insertHyperlink() finds
        // it as the selection. If the text is left as it is, only the target changes there.
        if (!link.isNull())
            m_editor->setTextCursor(cursor = link);
    }
    HyperlinkDialog dialog(cursor.selectedText(),
                           cursor.charFormat().isAnchor() ? cursor.charFormat().anchorHref() : QString(),
                           m_editor);
    if (runActionDialog(dialog))
        insertHyperlink(dialog.text->text(), dialog.target->text());
}

void RichTextActions::symbolDialog()
{
    SymbolDialog dialog(m_editor->currentFont(), m_editor);
    // A symbol of 0 means that none was picked.
    if (!runActionDialog(dialog) || dialog.symbol() == 0)
        return;
    const char32_t code = dialog.symbol();
    QTextCharFormat format = m_editor->currentCharFormat();
    // The symbol is inserted in the family it was picked from; the size and other properties stay
    // those at the caret.
    format.setFontFamilies({dialog.family->currentFont().family()});
    // The code is converted from a full code point, so symbols beyond U+FFFF, which take two
    // QChars, also come out right.
    m_editor->textCursor().insertText(QString::fromUcs4(&code, 1), format);
}

void RichTextActions::itemPropertiesDialog()
{
    QTextCursor picture = pictureAt(m_editor->textCursor());
    if (picture.isNull())
        return;
    QTextImageFormat format = picture.charFormat().toImageFormat();
    const QSize natural = documentPictureSize(*m_editor->document(), format.name());
    // A picture without a stored width or height is shown in its natural size, so that side falls
    // back to it.
    const QSize shown(format.width() > 0 ? qRound(format.width()) : natural.width(),
                      format.height() > 0 ? qRound(format.height()) : natural.height());
    // An empty size, with a side of zero or less, is replaced by 1 by 1 for the dialog.
    ItemPropertiesDialog dialog(shown.isEmpty() ? QSize(1, 1) : shown, natural, m_editor);
    if (!runActionDialog(dialog))
        return;
    if (dialog.width->value() == shown.width() && dialog.height->value() == shown.height())
        return; // unchanged: the document stays unmodified
    format.setWidth(dialog.width->value());
    format.setHeight(dialog.height->value());
    // The cursor from pictureAt() selects just the picture's one character, so only that picture
    // gets the new size.
    picture.setCharFormat(format);
}

void RichTextActions::backgroundDialog()
{
    QTextDocument& document = *m_editor->document();
    QTextFrame* root = document.rootFrame();
    QTextFrameFormat frame = root->frameFormat();
    // With a picture the frame's brush is a texture and no longer tells the colour.
    // applyBackground() keeps the colour in UserProperty for that case, and it is read back here.
    const QColor colour = frame.background().style() == Qt::SolidPattern
                              ? frame.background().color()
                              : frame.property(QTextFormat::UserProperty).value<QColor>();
    const QString path = document.property(kBackgroundPicture).toString();
    BackgroundDialog dialog(colour, path, m_editor);
    dialog.pickPicture = [this] {
        const QString filter = QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif)");
        return chooseOpenFile ? chooseOpenFile(m_editor, QStringLiteral("Background Picture"), filter)
                              : QFileDialog::getOpenFileName(m_editor, QStringLiteral("Background Picture"),
                                                             QString(), filter);
    };
    dialog.pickColour = [this](const QColor& initial) {
        return chooseColour(initial, QStringLiteral("Background"));
    };
    if (!runActionDialog(dialog))
        return;
    const QColor chosen = dialog.chosenColour();
    const QString picturePath = dialog.picture->text().trimmed();
    // Without a picture there is nothing to load, and the colour is applied at once. A null image
    // makes applyBackground() drop the old picture.
    if (picturePath.isEmpty()) {
        applyBackground(chosen, QImage(), QString());
        return;
    }
    QPointer<QTextEdit> editor = m_editor;
    loadReportPicture(picturePath, [this, editor, chosen, picturePath](const QImage& picture) {
        // The picture arrives through a callback, and applyBackground() paints the document of the
        // editor bound at that moment. If another editor has been bound meanwhile, the result is
        // dropped instead of changing the wrong document.
        if (editor == m_editor)
            applyBackground(chosen, picture, picturePath);
    });
}

void RichTextActions::applyBackground(const QColor& chosen, const QImage& picture, const QString& path)
{
    QTextDocument& document = *m_editor->document();
    QTextFrame* root = document.rootFrame();
    QTextFrameFormat frame = root->frameFormat();
    // Also the case for a picture that could not be loaded: only the colour is applied, or the
    // background is cleared if no colour was chosen.
    if (picture.isNull()) {
        if (chosen.isValid())
            frame.setBackground(chosen);
        else
            frame.clearBackground();
        frame.clearProperty(QTextFormat::UserProperty);
    } else {
        // The picture tiles the page over the chosen colour (transparent parts show the colour).
        QImage tile(picture.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content, so it is filled even when no colour was chosen.
        tile.fill(chosen.isValid() ? chosen : QColor(Qt::transparent));
        QPainter painter(&tile);
        painter.drawImage(0, 0, picture);
        // Painting must be finished before the tile is used as a brush.
        painter.end();
        frame.setBackground(QBrush(tile));
        // Remembers the colour beside the texture for the next time the dialog opens.
        if (chosen.isValid())
            frame.setProperty(QTextFormat::UserProperty, chosen);
        else
            frame.clearProperty(QTextFormat::UserProperty);
    }
    root->setFrameFormat(frame);
    // The path is stored only with a picture that was really applied, so the dialog does not offer
    // one that is not shown.
    document.setProperty(kBackgroundPicture, picture.isNull() ? QString() : path);
    // A QObject property is not part of the document's content, so changing it does not mark the
    // document as modified; this does.
    document.setModified(true);
}

void RichTextActions::insertTableDialog()
{
    InsertTableDialog dialog(m_editor);
    if (runActionDialog(dialog))
        insertTable(dialog.rows->value(), dialog.columns->value());
}

void RichTextActions::tableCommand(Command command)
{
    QTextCursor cursor = m_editor->textCursor();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr)
        return;
    // Taken before the switch, so all cases work from the same rows and columns: the selected
    // cells, or the caret's cell with its spans.
    const CellRange range = selectedCells(cursor, *table);
    switch (command) {
    case InsertRowAbove:
        table->insertRows(range.row, 1);
        break;
    case InsertRowBelow:
        // Rows go in before the given index, so the first index behind the range is used: for row
        // 1 and two rows that is 3. At the end of the table this appends.
        table->insertRows(range.row + range.rows, 1);
        break;
    case InsertColumnLeft:
        table->insertColumns(range.column, 1);
        break;
    case InsertColumnRight:
        table->insertColumns(range.column + range.columns, 1);
        break;
    case DeleteRows:
        if (range.rows == table->rows())
            table->removeRows(0, table->rows()); // the whole table
        else
            table->removeRows(range.row, range.rows);
        break;
    case DeleteColumns:
        table->removeColumns(range.column, range.columns);
        break;
    case DeleteTable:
        // Removing all rows removes the table itself, so the pointer must not be used after this.
        table->removeRows(0, table->rows());
        break;
    case MergeCells:
        table->mergeCells(cursor);
        break;
    case SplitCells: {
        const QTextTableCell cell = table->cellAt(cursor);
        // Splits the merged cell back into cells of one row and one column.
        table->splitCell(cell.row(), cell.column(), 1, 1);
        break;
    }
    case SelectTable:
        selectCells(*m_editor, *table, 0, 0, table->rows() - 1, table->columns() - 1);
        break;
    case SelectRows:
        // selectCells() takes inclusive bounds, hence the minus one: row 1 with two rows selects
        // rows 1 to 2 over the full width.
        selectCells(*m_editor, *table, range.row, 0, range.row + range.rows - 1, table->columns() - 1);
        break;
    case SelectColumns:
        selectCells(*m_editor, *table, 0, range.column, table->rows() - 1, range.column + range.columns - 1);
        break;
    case SelectCell: {
        const QTextTableCell cell = table->cellAt(cursor);
        // Selects the content of the caret's cell from its first to its last position; in an empty
        // cell the two are the same.
        QTextCursor select = cell.firstCursorPosition();
        select.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        m_editor->setTextCursor(select);
        break;
    }
    case CellAlignTop:
    case CellAlignMiddle:
    case CellAlignBottom:
    case CellAlignDefault: {
        const auto valign = command == CellAlignTop      ? QTextCharFormat::AlignTop
                            : command == CellAlignMiddle ? QTextCharFormat::AlignMiddle
                            : command == CellAlignBottom ? QTextCharFormat::AlignBottom
                                                         : QTextCharFormat::AlignNormal;
        cursor.beginEditBlock();
        // The same alignment goes to each cell of the range, and the other properties of its
        // format are read and written back unchanged.
        for (int r = range.row; r < range.row + range.rows; ++r)
            for (int c = range.column; c < range.column + range.columns; ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                QTextCharFormat format = cell.format();
                format.setVerticalAlignment(valign);
                cell.setFormat(format);
            }
        cursor.endEditBlock();
        break;
    }
    default:
        break;
    }
}

void RichTextActions::cellBorders(Command command)
{
    QTextCursor cursor = m_editor->textCursor();
    QTextTable* table = cursor.currentTable();
    if (table == nullptr)
        return;
    const CellRange range = selectedCells(cursor, *table);
    // A copy from before any change. Reading the live cell in the loop would see the side already
    // switched and turn it back for the next cell.
    const QTextTableCellFormat first = table->cellAt(range.row, range.column).format().toTableCellFormat();
    // A single side is switched by the first selected cell; all and none set every side.
    const auto flip = [](double width) { return width > 0 ? 0.0 : kBorderWidth; };
    // The switch to shared borders and the changes to the cells are undone together.
    cursor.beginEditBlock();
    QTextTableFormat tableFormat = table->format();
    if (!tableFormat.borderCollapse()) {
        // Cell borders are drawn only where the table's cells share their borders.
        tableFormat.setBorderCollapse(true);
        table->setFormat(tableFormat);
    }
    for (int r = range.row; r < range.row + range.rows; ++r)
        for (int c = range.column; c < range.column + range.columns; ++c) {
            QTextTableCell cell = table->cellAt(r, c);
            // A merged cell may come up more than once. That does no harm, since the width is
            // worked out from the first cell's copy and is the same each time.
            QTextTableCellFormat format = cell.format().toTableCellFormat();
            switch (command) {
            case CellBorderLeft:
                format.setLeftBorder(flip(first.leftBorder()));
                break;
            case CellBorderRight:
                format.setRightBorder(flip(first.rightBorder()));
                break;
            case CellBorderTop:
                format.setTopBorder(flip(first.topBorder()));
                break;
            case CellBorderBottom:
                format.setBottomBorder(flip(first.bottomBorder()));
                break;
            case CellBordersAll:
                format.setBorder(kBorderWidth);
                break;
            // Reached for CellBordersNone, the one other command that run() sends here.
            default:
                format.setBorder(0);
                break;
            }
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(QColor(Qt::black));
            cell.setFormat(format);
        }
    cursor.endEditBlock();
}

// ---------------------------------------------------------------------------------------------
// Find and replace

void RichTextActions::findDialog(bool replace)
{
    QTextCursor cursor = m_editor->textCursor();
    // A selection within one paragraph becomes the search text. One that spans paragraphs contains
    // paragraph separators, and the last text searched for is offered instead.
    const QString selected =
        cursor.hasSelection() && !cursor.selectedText().contains(QChar::ParagraphSeparator)
            ? cursor.selectedText()
            : m_lastFind;
    FindReplaceDialog dialog(replace, selected, m_editor);
    dialog.matchCase->setChecked(m_lastFindFlags & QTextDocument::FindCaseSensitively);
    dialog.wholeWords->setChecked(m_lastFindFlags & QTextDocument::FindWholeWords);
    // Reads the boxes at the moment a button is clicked, so changes made while the dialog is open
    // count for the next search.
    const auto flags = [&dialog] {
        QTextDocument::FindFlags f;
        if (dialog.matchCase->isChecked())
            f |= QTextDocument::FindCaseSensitively;
        if (dialog.wholeWords->isChecked())
            f |= QTextDocument::FindWholeWords;
        if (dialog.backwards->isChecked())
            f |= QTextDocument::FindBackward;
        return f;
    };
    // The buttons do the work while the dialog is open. The lambdas refer to local variables,
    // which works because runActionDialog() below returns before these go out of scope and the
    // connections end with the dialog.
    connect(dialog.findNext, &QPushButton::clicked, &dialog,
            [&] { findText(dialog.findText->text(), flags()); });
    connect(dialog.replace, &QPushButton::clicked, &dialog,
            [&] { replaceNext(dialog.findText->text(), dialog.replaceText->text(), flags()); });
    connect(dialog.replaceAll, &QPushButton::clicked, &dialog, [&] {
        const int count = replaceAll(dialog.findText->text(), dialog.replaceText->text(), flags());
        showInformation(QStringLiteral("%1 replacement(s) made.").arg(count), &dialog);
    });
    // The result is not needed, since there is nothing left to apply when the dialog closes.
    runActionDialog(dialog);
}

bool RichTextActions::findText(const QString& text, QTextDocument::FindFlags flags)
{
    if (!m_editor || text.isEmpty())
        return false;
    // Stored before the search, so the text is remembered even when it is not found. The direction
    // is left out, so Find Next goes forward even after a backward search.
    m_lastFind = text;
    m_lastFindFlags = flags & ~QTextDocument::FindFlags(QTextDocument::FindBackward);
    QTextDocument& document = *m_editor->document();
    // Starts from the editor's selection, so calling this again moves on from the occurrence found
    // last instead of finding it once more.
    QTextCursor found = document.find(text, m_editor->textCursor(), flags);
    if (found.isNull()) {
        // Once more from the other end of the document.
        QTextCursor from(&document);
        // A new cursor stands at the start, which suits a forward search; a backward one has to
        // begin at the end. If the text occurs once, this finds the occurrence already selected.
        if (flags & QTextDocument::FindBackward)
            from.movePosition(QTextCursor::End);
        found = document.find(text, from, flags);
    }
    if (found.isNull()) {
        showInformation(QStringLiteral("Cannot find \"%1\".").arg(text), m_editor);
        return false;
    }
    m_editor->setTextCursor(found);
    return true;
}

bool RichTextActions::replaceNext(const QString& text, const QString& replacement,
                                  QTextDocument::FindFlags flags)
{
    if (!m_editor || text.isEmpty())
        return false;
    QTextCursor cursor = m_editor->textCursor();
    const Qt::CaseSensitivity sensitivity =
        flags & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only if the selection is the text searched for, so the first click merely finds an
    // occurrence and the second replaces it and goes to the next.
    if (cursor.hasSelection() && cursor.selectedText().compare(text, sensitivity) == 0) {
        cursor.insertText(replacement);
        // After the insertion the cursor stands behind the new text. A backward search from there
        // would find the term inside the replacement, as when "a" becomes "aa", so the cursor
        // moves in front of it: from 10 to 8 for two characters.
        if (flags & QTextDocument::FindBackward)
            cursor.setPosition(cursor.position() - static_cast<int>(replacement.size()));
        m_editor->setTextCursor(cursor);
    }
    // The result tells whether a further occurrence was found, not whether something was replaced.
    return findText(text, flags);
}

int RichTextActions::replaceAll(const QString& text, const QString& replacement,
                                QTextDocument::FindFlags flags)
{
    if (!m_editor || text.isEmpty())
        return 0;
    // The whole document is covered from the start, so the direction does not matter and is
    // dropped.
    flags &= ~QTextDocument::FindFlags(QTextDocument::FindBackward);
    QTextDocument& document = *m_editor->document();
    QTextCursor edit(&document);
    int count = 0;
    QTextCursor found = document.find(text, 0, flags);
    while (!found.isNull()) {
        // The block is opened at the first match, so a search without one leaves no edit behind.
        // Edit blocks belong to the document, so the changes made through the other cursor are
        // part of it, and one undo reverts all replacements.
        if (count == 0)
            edit.beginEditBlock();
        found.insertText(replacement);
        ++count;
        // The cursor now stands behind the inserted text, and the search goes on from there.
        // Replacing "a" with "aa" therefore ends, as the new text is not searched again.
        found = document.find(text, found, flags);
    }
    // Must match the beginEditBlock() above, which ran only if there was a match.
    if (count > 0)
        edit.endEditBlock();
    // Remembered for Find Next and for the next opening of the dialog, even if nothing was
    // replaced.
    m_lastFind = text;
    m_lastFindFlags = flags;
    return count;
}
