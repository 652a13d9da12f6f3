/*
 * Runs the commands of the shared RichTextActions object against a real QTextEdit and reads the
 * document back: its text, character and paragraph formats, lists and tables. The fixture binds
 * its editor to that single object and puts its own function in the runDialog hook, so a test
 * answers a dialog in code by filling its fields and returning true to accept or false to cancel.
 * A typical test writes and selects text, triggers an action and checks the result, often with one
 * undo to show that the change was a single step. The last test builds two dialogs directly and
 * checks their labels and width.
 */
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/RichTextDialogs.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>

namespace {

using A = RichTextActions;

class RichTextActionsTest : public testing::Test
{
public: // the table of dialog cases checks through the helpers
    RichTextActionsTest()
    {
        editor.resize(500, 300);
        actions().BindEditorActions(&editor);
        // Takes the place of showing the dialog. With no answer set it reports a cancel, since
        // calling an empty std::function would throw; the count still shows that a dialog came up.
        A::runDialog = [this](QDialog& dialog) {
            ++dialogs;
            return answer ? answer(dialog) : false;
        };
    }
    // The actions object and the hooks outlive the fixture. The editor is about to be destroyed
    // and the runDialog hook captures this, so both must be let go before the next test.
    ~RichTextActionsTest() override
    {
        actions().BindEditorActions(nullptr);
        A::runDialog = nullptr;
        A::openUrl = nullptr;
    }
    static A& actions() { return A::instance(); }
    // Goes through the QAction, as a menu or toolbar does, so the link from action to command is
    // tested as well.
    void run(A::Command command) { actions().action(command)->trigger(); }
    // Writes the text and selects the characters [from, to).
    void write(const QString& text, int from = 0, int to = 0)
    {
        // Setting plain text also clears the undo history, so a later undo() can only take back
        // what the test did after this.
        editor.setPlainText(text);
        select(from, to);
    }
    // The anchor goes to from and the caret to to; equal values give a bare caret with no
    // selection.
    void select(int from, int to)
    {
        QTextCursor cursor(editor.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }
    // A cursor reports the format of the character before it, so charAt(5) reads the character at
    // index 4. For a selection [4, 7) the positions to ask for are 5 to 7; position 4 would read
    // the character in front of it.
    QTextCharFormat charAt(int position) const
    {
        QTextCursor cursor(editor.document());
        cursor.setPosition(position);
        return cursor.charFormat();
    }
    QTextBlockFormat blockFormat(int block) const
    {
        return editor.document()->findBlockByNumber(block).blockFormat();
    }
    // Finds the first table by walking the blocks, as the blocks inside a cell know their table.
    // Gives null when the document has none.
    QTextTable* table()
    {
        for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
            if (QTextTable* t = QTextCursor(b).currentTable())
                return t;
        return nullptr;
    }

    RecordingMessageResponder messages;
    QTextEdit editor;
    std::function<bool(QDialog&)> answer;
    int dialogs = 0;
};

// What each dialog does to the selection "two" of "one two three" when it is answered.
struct DialogCase
{
    const char* name;
    A::Command command;
    // Fills in the dialog and returns how it was closed: true for accepted, false for cancelled.
    std::function<bool(QDialog&)> fill;
    std::function<void(RichTextActionsTest&, const QTextEdit&)> check;
};

TEST_F(RichTextActionsTest, DialogsChangeTheSelectionAsAnswered)
{
    const DialogCase cases[] = {
        {"font", A::Font,
         [](QDialog& d) {
             // Casting to a reference throws when the command opens another kind of dialog, so a
             // wrong dialog fails the case instead of being skipped.
             auto& font = dynamic_cast<QFontDialog&>(d);
             // Starts from the font the dialog proposes, so size and italics are the only
             // differences.
             QFont chosen = font.currentFont();
             chosen.setPointSize(20);
             chosen.setItalic(true);
             font.setCurrentFont(chosen);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             EXPECT_EQ(t.charAt(5).fontPointSize(), 20);
             EXPECT_TRUE(t.charAt(5).fontItalic());
             EXPECT_FALSE(t.charAt(1).fontItalic()); // "one" is outside the selection
         }},
        {"text colour", A::TextColour,
         [](QDialog& d) {
             dynamic_cast<QColorDialog&>(d).setCurrentColor(Qt::red);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             EXPECT_EQ(t.charAt(5).foreground().color(), QColor(Qt::red));
             // The first word must have no foreground brush at all, not just a different colour.
             EXPECT_EQ(t.charAt(1).foreground().style(), Qt::NoBrush);
         }},
        {"text background", A::TextBackColour,
         [](QDialog& d) {
             dynamic_cast<QColorDialog&>(d).setCurrentColor(Qt::yellow);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             EXPECT_EQ(t.charAt(5).background().color(), QColor(Qt::yellow));
         }},
        {"paragraph colour", A::ParagraphColour,
         [](QDialog& d) {
             dynamic_cast<QColorDialog&>(d).setCurrentColor(Qt::cyan);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             EXPECT_EQ(t.blockFormat(0).background().color(), QColor(Qt::cyan));
         }},
        {"paragraph", A::Paragraph,
         [](QDialog& d) {
             auto& p = dynamic_cast<ParagraphDialog&>(d);
             p.alignment->setCurrentIndex(1); // centre
             p.leftIndent->setValue(18.0);    // points
             p.spaceAfter->setValue(6.0);
             p.lineSpacing->setValue(150);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             const QTextBlockFormat f = t.blockFormat(0);
             EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
             // 18 points are 18 * 96 / 72 = 24 pixels, and the 6 points after the paragraph are 8.
             // The dialog works in points and the document format in pixels.
             EXPECT_DOUBLE_EQ(f.leftMargin(), 24.0); // pixels
             EXPECT_DOUBLE_EQ(f.bottomMargin(), 8.0);
             EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::ProportionalHeight);
             EXPECT_DOUBLE_EQ(f.lineHeight(), 150.0);
             EXPECT_FALSE(f.hasProperty(QTextFormat::BlockRightMargin)); // untouched field
         }},
        {"symbol", A::InsertSymbol,
         [](QDialog& d) {
             // The chosen character replaces the selected word instead of being added beside it.
             dynamic_cast<SymbolDialog&>(d).selectSymbol(0x03A9);
             return true;
         },
         [](RichTextActionsTest&, const QTextEdit& e) {
             EXPECT_EQ(e.toPlainText(), QString::fromUtf8("one \u03A9 three"));
         }},
        {"hyperlink", A::InsertHyperlink,
         [](QDialog& d) {
             auto& h = dynamic_cast<HyperlinkDialog&>(d);
             EXPECT_EQ(h.text->text(), "two"); // proposed from the selection
             h.target->setText("http://example.com");
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit& e) {
             // The proposed text was left as it was, so only the format changes. Position 9 reads
             // the "t" of "three", just past the link.
             EXPECT_EQ(e.toPlainText(), "one two three");
             EXPECT_TRUE(t.charAt(5).isAnchor());
             EXPECT_EQ(t.charAt(5).anchorHref(), "http://example.com");
             EXPECT_FALSE(t.charAt(9).isAnchor());
         }},
        {"insert table", A::InsertTable,
         [](QDialog& d) {
             auto& table = dynamic_cast<InsertTableDialog&>(d);
             table.rows->setValue(3);
             table.columns->setValue(4);
             return true;
         },
         [](RichTextActionsTest& t, const QTextEdit&) {
             ASSERT_NE(t.table(), nullptr);
             EXPECT_EQ(t.table()->rows(), 3);
             EXPECT_EQ(t.table()->columns(), 4);
         }},
        {"list style", A::BulletsNumbering,
         [](QDialog& d) {
             auto& b = dynamic_cast<BulletsDialog&>(d);
             // Looks the entry up by its style value, so the case does not depend on the order of
             // the items in the box.
             b.style->setCurrentIndex(b.style->findData(static_cast<int>(QTextListFormat::ListUpperRoman)));
             return true;
         },
         [](RichTextActionsTest&, const QTextEdit& e) {
             const QTextList* list = e.document()->firstBlock().textList();
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->format().style(), QTextListFormat::ListUpperRoman);
         }},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same fresh text with "two" at [4, 7) selected and an empty
        // undo history.
        write("one two three", 4, 7);
        answer = c.fill;
        dialogs = 0;
        run(c.command);
        EXPECT_EQ(dialogs, 1);
        c.check(*this, editor);
        editor.document()->undo(); // each change is one undo step
        EXPECT_EQ(editor.toPlainText(), "one two three");
        // A case touches only some of these properties, but checking them all after one undo()
        // shows that no part of its change needed a second step.
        EXPECT_FALSE(charAt(5).isAnchor());
        EXPECT_EQ(table(), nullptr);
        EXPECT_EQ(editor.document()->firstBlock().textList(), nullptr);
        EXPECT_EQ(blockFormat(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

        // Cancelled, the same dialog changes nothing.
        answer = [&c](QDialog& d) {
            // The fields are still filled before the cancel, so this proves that entered values
            // are dropped, not merely that an untouched dialog does nothing.
            c.fill(d);
            return false;
        };
        // The undo may have moved the caret, so the selection is made again before the document is
        // recorded.
        select(4, 7);
        // HTML carries the formats as well as the text, so a stray colour or margin would show in
        // the comparison.
        const QString html = editor.toHtml();
        run(c.command);
        EXPECT_EQ(editor.toHtml(), html);
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(RichTextActionsTest, ParagraphDialogMergesOnlyWhatChangedIntoEachParagraph)
{
    write("left\nright", 0, 0);
    // "left" fills 0 to 3 and "right" starts at 5, so 6 puts the caret in the second paragraph and
    // only that one is aligned right.
    select(6, 6);
    run(A::AlignRight);
    select(0, 10); // both paragraphs
    answer = [](QDialog& d) {
        // Only this field changes. If the dialog wrote back all its values, one alignment would be
        // forced on both paragraphs. The 12 points become 12 * 96 / 72 = 16 pixels.
        dynamic_cast<ParagraphDialog&>(d).spaceBefore->setValue(12.0);
        return true;
    };
    run(A::Paragraph);
    EXPECT_EQ(blockFormat(0).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(blockFormat(1).alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(blockFormat(0).topMargin(), 16.0);
    EXPECT_DOUBLE_EQ(blockFormat(1).topMargin(), 16.0);
}

TEST_F(RichTextActionsTest, FindWrapsAroundAndHonoursCaseAndWholeWords)
{
    write("Cat scatter cat", 13, 13); // caret inside the last "cat"
    // From 13 on there is no whole "cat" left, so the search starts again at the top and, ignoring
    // case, finds "Cat" at 0.
    EXPECT_TRUE(actions().findText("cat", {}));
    EXPECT_EQ(editor.textCursor().selectionStart(), 0); // wrapped to the start
    // Repeats the last search text without asking, from the end of the current match, and so
    // reaches the "cat" at 5.
    run(A::FindNext);
    EXPECT_EQ(editor.textCursor().selectionStart(), 5); // inside "scatter"
    EXPECT_TRUE(
        actions().findText("cat", QTextDocument::FindWholeWords | QTextDocument::FindCaseSensitively));
    EXPECT_EQ(editor.textCursor().selectionStart(), 12);
    EXPECT_TRUE(messages.texts().empty());
    // Only a search that finds nothing in the whole text reports it; the wrap above stayed silent.
    EXPECT_FALSE(actions().findText("dog", {}));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Cannot find \"dog\".");
}

TEST_F(RichTextActionsTest, ReplaceAllIsOneUndoStepAndDoesNotRescanItsOwnText)
{
    write("a cat, a Cat and a caterpillar");
    // Matches "cat" and "Cat", as case is ignored, but not the start of "caterpillar", which is no
    // whole word.
    EXPECT_EQ(actions().replaceAll("cat", "cats", QTextDocument::FindWholeWords), 2);
    EXPECT_EQ(editor.toPlainText(), "a cats, a cats and a caterpillar");
    editor.document()->undo();
    EXPECT_EQ(editor.toPlainText(), "a cat, a Cat and a caterpillar");
    // The replacement contains the search text, so searching must go on behind each inserted
    // piece; otherwise it would keep finding its own output. The count of 8 is five before the
    // last "a" and three from there on.
    EXPECT_EQ(actions().replaceAll("a", "aa", QTextDocument::FindCaseSensitively), 8);
    EXPECT_EQ(editor.toPlainText(), "aa caat, aa Caat aand aa caaterpillaar");
}

TEST_F(RichTextActionsTest, ReplaceDialogButtonsReplaceOneOrAll)
{
    write("red green red blue red", 0, 0);
    answer = [](QDialog& d) {
        auto& f = dynamic_cast<FindReplaceDialog&>(d);
        // isVisibleTo asks whether the button would show along with its dialog, so the check also
        // holds for one that is not on screen.
        EXPECT_TRUE(f.replaceAll->isVisibleTo(&f));
        f.findText->setText("red");
        f.replaceText->setText("pink");
        f.findNext->click(); // selects the first "red"
        f.replace->click();  // replaces it and selects the next
        EXPECT_EQ(f.findText->text(), "red");
        // Cancelling takes nothing back: the buttons have already changed the text while the
        // dialog was open.
        return false;
    };
    run(A::Replace);
    EXPECT_EQ(editor.toPlainText(), "pink green red blue red");
    EXPECT_EQ(editor.textCursor().selectedText(), "red");
    // "pink" is one character longer than "red", so the second "red" has moved from 10 to 11.
    EXPECT_EQ(editor.textCursor().selectionStart(), 11);

    answer = [](QDialog& d) {
        auto& f = dynamic_cast<FindReplaceDialog&>(d);
        EXPECT_EQ(f.findText->text(), "red"); // the selection is proposed
        f.replaceText->setText("grey");
        f.replaceAll->click();
        return false;
    };
    run(A::Replace);
    // Two "red" were left, at 11 and at the end, which matches the count in the message.
    EXPECT_EQ(editor.toPlainText(), "pink green grey blue grey");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "2 replacement(s) made.");
}

TEST_F(RichTextActionsTest, HyperlinkIsEditedRemovedAndFollowedByCtrlClick)
{
    write("see one two", 4, 7);
    actions().insertHyperlink("one", "http://one.example");
    // Without a selection the command has to find the extent of the link around the caret, and it
    // offers its text and target for editing.
    select(5, 5); // caret inside the link, no selection
    answer = [](QDialog& d) {
        auto& h = dynamic_cast<HyperlinkDialog&>(d);
        EXPECT_EQ(h.text->text(), "one");
        EXPECT_EQ(h.target->text(), "http://one.example");
        h.target->setText("http://two.example");
        return true;
    };
    run(A::InsertHyperlink);
    EXPECT_EQ(charAt(5).anchorHref(), "http://two.example");
    // Positions 5 and 7 read the first and last characters of "one", so the whole link has changed
    // and not just the part at the caret. Position 9 is in "two" and must stay plain.
    EXPECT_EQ(charAt(7).anchorHref(), "http://two.example");
    EXPECT_FALSE(charAt(9).isAnchor());

    A::attachEditorHandlers(editor);
    editor.show();
    // The clicks below need real coordinates, so the editor has to be on screen before the caret
    // rectangle is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QStringList opened;
    A::openUrl = [&opened](const QString& target) { opened << target; };
    QTextCursor inside(editor.document());
    inside.setPosition(5);
    // The rectangle lies on the border between two characters; two pixels to the right falls on a
    // character inside the link.
    const QPoint at = editor.cursorRect(inside).center() + QPoint(2, 0);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(opened.isEmpty()); // a plain click places the caret for editing
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(opened, QStringList{"http://two.example"});

    // The clicks have moved the caret, so it is put back inside the link.
    select(5, 5);
    answer = [](QDialog& d) {
        // An empty target removes the link and keeps its text.
        dynamic_cast<HyperlinkDialog&>(d).target->clear();
        return true;
    };
    run(A::InsertHyperlink);
    for (int position : {5, 7})
        EXPECT_FALSE(charAt(position).isAnchor()) << position;
    EXPECT_EQ(editor.toPlainText(), "see one two");
}

TEST_F(RichTextActionsTest, TableCommandsReshapeTheTable)
{
    struct Case
    {
        const char* name;
        std::vector<A::Command> commands;
        int rows;
        int columns;
    };
    // Every case starts from 2 rows and 3 columns. Adding a row above and below gives 4 by 3, and
    // deleting the table is written as 0 by 0.
    const Case cases[] = {
        {"row above and below", {A::InsertRowAbove, A::InsertRowBelow}, 4, 3},
        {"column left and right", {A::InsertColumnLeft, A::InsertColumnRight}, 2, 5},
        {"delete row", {A::DeleteRows}, 1, 3},
        {"delete column", {A::DeleteColumns}, 2, 2},
        {"delete table", {A::DeleteTable}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.clear();
        actions().insertTable(2, 3);
        // The second row's middle cell has neighbours on both sides, so an insertion on the wrong
        // side of the caret still leaves a valid table; only the sizes are compared.
        editor.setTextCursor(table()->cellAt(1, 1).firstCursorPosition());
        for (A::Command command : c.commands) {
            // The enabled state has to follow the caret into the table, and stay right after the
            // first of two commands.
            EXPECT_TRUE(actions().action(command)->isEnabled());
            run(command);
        }
        // The table is looked up afresh because DeleteTable destroys it, which would leave an
        // older pointer dangling.
        QTextTable* t = table();
        EXPECT_EQ(t != nullptr ? t->rows() : 0, c.rows);
        EXPECT_EQ(t != nullptr ? t->columns() : 0, c.columns);
    }
    editor.clear();
    EXPECT_FALSE(actions().action(A::DeleteRows)->isEnabled()); // outside a table
}

TEST_F(RichTextActionsTest, MergeSplitAlignAndBorderCells)
{
    actions().insertTable(2, 2);
    QTextTable* t = table();
    ASSERT_NE(t, nullptr);
    // The new table leaves the caret in its first row, so that row is selected and merging makes
    // one cell across both columns.
    run(A::SelectRows); // the first row
    run(A::MergeCells);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 2);
    editor.setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    run(A::SplitCells);
    EXPECT_EQ(t->cellAt(0, 0).columnSpan(), 1);

    // Puts the caret back in one cell without a selection, so the commands below apply to that
    // cell alone.
    editor.setTextCursor(t->cellAt(0, 0).firstCursorPosition());
    run(A::CellAlignBottom);
    EXPECT_EQ(t->cellAt(0, 0).format().verticalAlignment(), QTextCharFormat::AlignBottom);
    EXPECT_TRUE(actions().action(A::CellAlignBottom)->isChecked());
    run(A::CellBordersAll);
    EXPECT_DOUBLE_EQ(t->cellAt(0, 0).format().toTableCellFormat().leftBorder(), 1.0);
    EXPECT_TRUE(t->format().borderCollapse());
    // The left side was on after CellBordersAll, so this turns it off, from 1 to 0, and must leave
    // the top side at 1.
    run(A::CellBorderLeft); // switches that side only
    EXPECT_DOUBLE_EQ(t->cellAt(0, 0).format().toTableCellFormat().leftBorder(), 0.0);
    EXPECT_DOUBLE_EQ(t->cellAt(0, 0).format().toTableCellFormat().topBorder(), 1.0);
    EXPECT_DOUBLE_EQ(t->cellAt(1, 1).format().toTableCellFormat().leftBorder(), 0.0); // not selected
}

TEST_F(RichTextActionsTest, InteractiveTablePropertiesApplyTheDialogInOneStep)
{
    TablePropsInteractive = true;
    actions().insertTable(2, 2);
    QTextTable* t = table();
    ASSERT_NE(t, nullptr);
    // A copy of the format, kept to compare with after the cancel and again after the undo.
    const QTextTableFormat before = t->format();
    answer = [](QDialog& d) {
        auto& p = dynamic_cast<TablePropertiesDialog&>(d);
        p.width->setValue(50);
        p.alignment->setCurrentIndex(1);
        p.border->setValue(1.5);      // points
        p.cellPadding->setValue(6.0); // points
        // The values have been entered by now, so the comparison after this shows that cancelling
        // discards them.
        return false;                 // cancelled
    };
    EXPECT_FALSE(actions().tableProperties());
    EXPECT_EQ(t->format(), before);

    // Copied first because answer is reassigned next; a function that called answer itself would
    // then call itself without end.
    const auto filled = answer;
    answer = [filled](QDialog& d) {
        filled(d);
        return true;
    };
    EXPECT_TRUE(actions().tableProperties());
    EXPECT_EQ(dialogs, 2);
    const QTextTableFormat after = t->format();
    EXPECT_EQ(after.width(), QTextLength(QTextLength::PercentageLength, 50));
    EXPECT_EQ(after.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 1.5 points are 1.5 * 96 / 72 = 2 pixels and 6 points are 8, while the width is a percentage
    // and is not converted.
    EXPECT_DOUBLE_EQ(after.border(), 2.0);
    EXPECT_DOUBLE_EQ(after.cellPadding(), 8.0);
    // A field left alone in the dialog must keep the table's former value.
    EXPECT_DOUBLE_EQ(after.cellSpacing(), before.cellSpacing());
    editor.document()->undo();
    EXPECT_EQ(t->format(), before);
}

TEST_F(RichTextActionsTest, TableSizePickerInsertsTheSizeClicked)
{
    QWidget parent;
    QMenu* menu = actions().createTableSizeMenu(&parent);
    auto* picker = menu->findChild<TableSizePicker*>();
    ASSERT_NE(picker, nullptr);
    // The menu is never opened, so nothing has laid the picker out; it needs its size before
    // positions inside it can be used.
    picker->resize(picker->sizeHint());
    // Moving with no button pressed is enough to mark a size. Rows and columns count from 1, so
    // the cell (3, 4) means 3 rows and 4 columns.
    QMouseEvent move(QEvent::MouseMove, picker->cellCentre(3, 4), picker->mapToGlobal(picker->cellCentre(3, 4)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picker, &move);
    EXPECT_EQ(picker->rows(), 3);
    EXPECT_EQ(picker->columns(), 4);
    // The click inserts the table into the bound editor, though the menu belongs to another
    // widget.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellCentre(3, 4));
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->rows(), 3);
    EXPECT_EQ(table()->columns(), 4);
}

TEST_F(RichTextActionsTest, TextCommandsKeepRunsAndStepSizes)
{
    write("ab CD ef", 0, 8);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // A separate cursor makes "CD" bold, so the editor's own selection still covers the whole
    // text.
    QTextCursor b(editor.document());
    b.setPosition(3);
    b.setPosition(5, QTextCursor::KeepAnchor);
    b.mergeCharFormat(bold);
    // Mixed case turns to upper and, on the next run, all upper to lower. The text must be
    // replaced without losing the bold run in the middle, and the selection must survive for the
    // second run.
    run(A::CharacterCase); // some lower case: all upper
    EXPECT_EQ(editor.toPlainText(), "AB CD EF");
    EXPECT_EQ(charAt(4).fontWeight(), QFont::Bold);
    EXPECT_NE(charAt(1).fontWeight(), QFont::Bold);
    run(A::CharacterCase); // all upper: all lower
    EXPECT_EQ(editor.toPlainText(), "ab cd ef");
    EXPECT_EQ(editor.textCursor().selectedText(), "ab cd ef");

    QTextCharFormat size;
    size.setFontPointSize(12);
    editor.mergeCurrentCharFormat(size);
    // From 12 the size grows to 14, one point less makes 13, and ShrinkFont then gives 12. The
    // step is thus 2 upwards and 1 downwards here, not a fixed difference.
    run(A::GrowFont);
    EXPECT_EQ(charAt(1).fontPointSize(), 14);
    run(A::ShrinkFontOnePoint);
    EXPECT_EQ(charAt(1).fontPointSize(), 13);
    run(A::ShrinkFont);
    EXPECT_EQ(charAt(1).fontPointSize(), 12);
    run(A::Superscript);
    EXPECT_EQ(charAt(1).verticalAlignment(), QTextCharFormat::AlignSuperScript);
    // Both commands set the same property, so subscript replaces superscript instead of adding to
    // it.
    run(A::Subscript);
    EXPECT_EQ(charAt(1).verticalAlignment(), QTextCharFormat::AlignSubScript);
}

TEST_F(RichTextActionsTest, ListsIndentsAndPageBreaksToggle)
{
    write("one\ntwo", 0, 7);
    run(A::Bullets);
    ASSERT_NE(editor.document()->lastBlock().textList(), nullptr);
    // Both paragraphs belong to one list, not to two lists of one item.
    EXPECT_EQ(editor.document()->firstBlock().textList()->count(), 2);
    EXPECT_TRUE(actions().action(A::Bullets)->isChecked());
    // Numbering turns the bullet list into a numbered one; used again, it takes the paragraphs out
    // of the list, and no indent may be left behind.
    run(A::Numbering);
    EXPECT_EQ(editor.document()->firstBlock().textList()->format().style(), QTextListFormat::ListDecimal);
    run(A::Numbering);
    EXPECT_EQ(editor.document()->firstBlock().textList(), nullptr);
    EXPECT_EQ(blockFormat(1).indent(), 0);

    run(A::IndentIncrease);
    run(A::IndentIncrease);
    run(A::IndentDecrease);
    // Two steps in and one step out leave one step of 24 pixels on each selected paragraph.
    EXPECT_DOUBLE_EQ(blockFormat(0).leftMargin(), 24.0);
    EXPECT_DOUBLE_EQ(blockFormat(1).leftMargin(), 24.0);
    run(A::IndentDecrease);
    // The margin is already 0 after the previous step, and a further decrease must not make it
    // negative.
    run(A::IndentDecrease);
    EXPECT_DOUBLE_EQ(blockFormat(0).leftMargin(), 0.0);

    select(5, 5);
    run(A::InsertPageBreak);
    // The break is a property of the paragraph that holds the caret, here the second one. The text
    // is not split, and removing the break restores the automatic policy.
    EXPECT_EQ(blockFormat(1).pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_TRUE(actions().action(A::RemovePageBreak)->isEnabled());
    run(A::RemovePageBreak);
    EXPECT_EQ(blockFormat(1).pageBreakPolicy(), QTextFormat::PageBreak_Auto);
}

TEST_F(RichTextActionsTest, ActionsFollowTheBoundEditor)
{
    QMenu edit, font, paragraph, format, insert, tableMenu;
    actions().fillMenus(&edit, &font, &paragraph, &format, &insert, &tableMenu);
    for (QMenu* menu : {&edit, &font, &paragraph, &format, &insert, &tableMenu})
        EXPECT_FALSE(menu->actions().isEmpty()) << menu->title().toStdString();

    QTextEdit other;
    // One set of actions serves whichever editor was bound last, so the commands now reach this
    // editor and no longer the fixture's.
    actions().BindEditorActions(&other);
    run(A::Bold);
    // With nothing selected, Bold applies to what is typed next.
    QTest::keyClicks(&other, "x");
    EXPECT_EQ(other.currentCharFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(editor.toPlainText().isEmpty());
    actions().BindEditorActions(nullptr);
    EXPECT_FALSE(actions().action(A::Bold)->isEnabled());
    // Binding to the fixture's editor again enables the actions, and none of them refers to the
    // local editor when it is destroyed at the end of the test.
    actions().BindEditorActions(&editor);
    EXPECT_TRUE(actions().action(A::Bold)->isEnabled());
}

} // namespace

TEST(RichTextDialogs, LabelsShowTheirMnemonicsAndTitlesFit)
{
    // A label's "&" marks the mnemonic of the control beside it; shown as a character it means
    // the label has no control to go to.
    BackgroundDialog background(QColor(Qt::white), QString());
    ItemPropertiesDialog item(QSize(6, 4), QSize(6, 4));
    // The list type is spelled out because the two dialogs are of different classes, from which a
    // braced list could not deduce a common pointer type.
    for (QDialog* dialog : std::initializer_list<QDialog*>{&background, &item}) {
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text().contains(QLatin1Char('&')))
                EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    }
    // The title bar holds the whole title beside its buttons.
    EXPECT_GE(item.minimumSizeHint().expandedTo(item.minimumSize()).width(),
              item.fontMetrics().horizontalAdvance(item.windowTitle()) + 150);
}
