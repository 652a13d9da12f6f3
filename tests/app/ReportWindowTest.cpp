/*
 * Drives the report window through the main form: tests type into the editor, trigger menu
 * actions, save to a temporary folder, reopen the file and compare the resulting document. Dialogs
 * are answered by function hooks on RichTextActions, whose single instance acts on one bound
 * editor at a time, so the window in front decides where an action lands. The hooks are static and
 * outlive a test, so whoever sets one must also clear it. Files and pictures are read off the
 * window's thread, so a check on content has to wait for the reading first. Two further fixtures
 * click through real menus and measure how long the window is held.
 */
#include "app/MainCommands.h"
#include "app/OpenDispatch.h"
#include "app/RecentFiles.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "design/DesignDataSheet.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/RichTextActions.h"
#include "ui/RichTextDialogs.h"
#include "ui/TFrmREP.h"

#include "support/DesktopKeys.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"
#include "support/ProgramFolderCopy.h"
#include "support/EditorReading.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A file that is open is brought to the front when opened again; the saved report is closed so that
// opening the file reads it back from the disk into a new window.
void closeSavedReport(TFrmREP*& report)
{
    // QPointer becomes null when the window object is destroyed, which is how the helper proves
    // that the window is gone and not merely hidden.
    QPointer<TFrmREP> saved = report;
    report->closeWindow();
    // The window is deleted through a deferred delete, which would otherwise wait for the event
    // loop. Sending those events now destroys the window before the caller opens the file again.
    // The caller's pointer is then set to null, since references into the old window are dead from
    // here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(saved.isNull());
    report = nullptr;
}


// Holds a main form that runs on a copy of the program folder, with save dialogs answered from the
// fields `chosen` and `chosenFilter`. Tests set those fields before triggering a save and read
// back what the dialog was given from `dialogTitles` and `proposed`.
class ReportWindowTest : public testing::Test
{
protected:
    ReportWindowTest() : form(environment())
    {
        // With the timer stopped, menu states do not change behind a test's back; a test that
        // needs them brought up to date calls Timer1Timer itself.
        form.Timer1->setEnabled(false);
        // Answers in place of the save dialog. An empty `chosen` accepts the proposal and adds the
        // extension, so a start of "/tmp/Notes" returns "/tmp/Notes.rtf". The filter is written
        // only when a test has set one; otherwise the caller's own value stays as it was.
        RichTextActions::chooseSaveFile = [this](QWidget*, const QString& title, const QString& start,
                                                 const QString&, QString* selected) {
            dialogTitles << title;
            proposed << start;
            if (!chosenFilter.isEmpty())
                *selected = chosenFilter;
            return chosen.isEmpty() ? start + QStringLiteral(".rtf") : chosen;
        };
    }
    ~ReportWindowTest() override
    {
        // The hooks are static, while their lambdas refer to this fixture or to locals of a
        // finished test. This body runs before the members are destroyed, so no stale hook is left
        // when the form is taken down. The dialog hook runDialog is not among them: a test that
        // sets it resets it itself.
        RichTextActions::chooseSaveFile = nullptr;
        RichTextActions::openUrl = nullptr;
        RichTextActions::askSave = nullptr;
    }

    MainFormEnvironment environment()
    {
        MainFormEnvironment e;
        e.programFolder = folder.root();
        return e;
    }
    // Relies on a new report becoming the registry's top child. Returns null when the top child is
    // some other kind of window, so callers check the result before using it.
    TFrmREP* newReport()
    {
        form.NewReportClick();
        return dynamic_cast<TFrmREP*>(form.registry().topChild());
    }
    QString picturePath()
    {
        // Each call writes the same path again with the same 6 x 4 red picture. The size and the
        // colour are relied on by the tests that resize the picture and tile it.
        const QString path = temp.filePath(QStringLiteral("dot.png"));
        QImage image(6, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        return path;
    }
    // Types "Plain bold", makes "bold" bold, then adds a 2 x 2 table and a picture.
    void writeContent(TFrmREP& report)
    {
        QTextEdit& editor = *report.RichViewEdit1;
        editor.setFocus();
        QTest::keyClicks(&editor, QStringLiteral("Plain "));
        // Bold goes on just before the word and off right after it, so that the text breaks into
        // the fragments "Plain " and "bold", and the paragraph that follows starts without it.
        RichTextActions::instance().toggleBold();
        QTest::keyClicks(&editor, QStringLiteral("bold"));
        RichTextActions::instance().toggleBold();
        QTest::keyClick(&editor, Qt::Key_Return);
        RichTextActions::instance().insertTable(2, 2);
        QTest::keyClicks(&editor, QStringLiteral("cell"));
        // After insertTable the caret is in the first cell, which is where "cell" lands. Moving to
        // the end takes the caret out of the table, so that the picture is placed in the text
        // below it.
        editor.moveCursor(QTextCursor::End);
        RichTextActions::instance().insertPicture(picturePath());
        EXPECT_TRUE(picturesRead());
    }
    // Opens a report file as File > Open does; the window reads it off the window's thread, and the
    // step waits for it as a user would. Null when no report window is in front.
    TFrmREP* openReportFile(const QString& path)
    {
        form.registry().NewReportFlag = 0;
        form.openDispatch().openChosenFile(path);
        auto* opened = dynamic_cast<TFrmREP*>(form.registry().topChild());
        // The window exists before its text does. Without this wait a caller would compare a
        // document that is still being filled.
        if (opened != nullptr)
            EXPECT_TRUE(QTest::qWaitFor([opened] { return !opened->reading(); }, 60000));
        return opened;
    }
    // Pictures are read off the window's thread; a step waits for them as a user would.
    static bool picturesRead()
    {
        // qWaitFor keeps processing events while it waits, which lets the result of the loading
        // reach the window. It returns false if loading is still going on after 60 seconds.
        return QTest::qWaitFor([] { return !RichTextActions::instance().pictureLoading(); }, 60000);
    }
    // A fragment is a run of text in one format, and the whole run has to equal the word. A bold
    // "bold" beside a plain "Plain " matches, but bold spread over both words would not, so the
    // check also catches a format that leaks into its neighbours.
    static bool hasBoldWord(const QTextDocument& document, const QString& word)
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().text() == word && it.fragment().charFormat().fontWeight() > QFont::Normal)
                    return true;
        return false;
    }
    // A picture sits in the text as a character whose format is an image format, so it is found by
    // walking the fragments like any other text.
    static int pictures(const QTextDocument& document)
    {
        int count = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                count += it.fragment().charFormat().isImageFormat() ? 1 : 0;
        return count;
    }
    // Returns the table around the first block that lies in one, or null when the document has
    // none. currentTable gives the innermost table, so an outer table is found before a nested one
    // only if its own text comes first.
    static QTextTable* firstTable(QTextDocument& document)
    {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            if (QTextTable* table = QTextCursor(block).currentTable())
                return table;
        return nullptr;
    }

    // Members are built in the order declared. `folder` has to come before `form`, because
    // environment() reads the folder's root while the form is being constructed. `messages` also
    // comes first, so it is there while the form is built and is destroyed only after it.
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    TMainForm form;
    QTemporaryDir temp;
    QString chosen;
    QString chosenFilter;
    // Both lists grow by one entry for each save dialog, so index 1 belongs to the second dialog
    // of a test unless the list was cleared in between.
    QStringList dialogTitles;
    QStringList proposed;
};

TEST_F(ReportWindowTest, NewReportsAreNumberedAndCounted)
{
    // Emitting aboutToShow stands for opening the File menu, the moment at which its items are
    // brought up to date.
    emit form.File1->aboutToShow();
    EXPECT_TRUE(form.NewReport->isEnabled());
    TFrmREP* first = newReport();
    TFrmREP* second = newReport();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->windowTitle(), "Report1");
    EXPECT_EQ(second->windowTitle(), "Report2");
    EXPECT_EQ(form.registry().ReportCount, 2);
    // The shared actions follow the newest window: after two new reports they are bound to the
    // second one's editor, not the first one's.
    EXPECT_EQ(RichTextActions::instance().editor(), second->RichViewEdit1);
    second->closeWindow();
    // The count falls as part of closeWindow; no pending delete is run before this check.
    EXPECT_EQ(form.registry().ReportCount, 1);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ReportWindowTest, SaveReportAsDropsOnlyLowerCaseExtensionsAndTheFileReopensTheSame)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    writeContent(*report);

    // Two saves of the same report show the rule for the caption: the upper-case ending stays,
    // giving "Coating.RTF", while the lower-case one is cut off, giving "Coating".
    chosen = temp.filePath(QStringLiteral("Coating.RTF"));
    form.SaveReportAsClick();
    EXPECT_EQ(dialogTitles.value(0), "Save Report As");
    ASSERT_TRUE(QFile::exists(chosen));
    EXPECT_EQ(report->windowTitle(), "Coating.RTF");

    chosen = temp.filePath(QStringLiteral("Coating.rtf"));
    form.SaveReportAsClick();
    EXPECT_EQ(report->windowTitle(), "Coating");

    closeSavedReport(report);
    auto* opened = openReportFile(chosen);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), "Coating");
    // The caption shows only the short name, but the editor keeps the full path as its document
    // name.
    EXPECT_EQ(RichTextActions::documentName(*opened->RichViewEdit1), chosen);
    QTextDocument& document = *opened->RichViewEdit1->document();
    EXPECT_TRUE(document.toPlainText().startsWith("Plain bold")) << document.toPlainText().toStdString();
    EXPECT_TRUE(hasBoldWord(document, "bold"));
    QTextTable* table = firstTable(document);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), "cell");
    EXPECT_EQ(pictures(document), 1);
    // Filling the document while loading must not count as an edit, or a report that was only
    // opened would look as if it had changes to save.
    EXPECT_FALSE(document.isModified());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ReportWindowTest, SavedReportReopensWithEveryCharacterFormatAndFont)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTextEdit& editor = *report->RichViewEdit1;
    editor.setFocus();
    RichTextActions& actions = RichTextActions::instance();
    // Text typed in the report's own font, then one word per character format of the Font menu,
    // then a word in a font chosen in the Font dialog.
    QTest::keyClicks(&editor, QStringLiteral("plain "));
    // Each command has a word of its own. The words are looked up later by a "contains" search
    // that takes the first hit, so no word here may be part of another one or of "plain" and
    // "serif".
    const struct
    {
        RichTextActions::Command command;
        const char* word;
    } formats[] = {{RichTextActions::Bold, "bold"},         {RichTextActions::Italic, "italic"},
                   {RichTextActions::Underline, "under"},   {RichTextActions::StrikeOut, "strike"},
                   {RichTextActions::Overline, "over"},     {RichTextActions::AllCaps, "caps"},
                   {RichTextActions::Subscript, "low"},     {RichTextActions::Superscript, "high"}};
    for (const auto& f : formats) {
        // The command is triggered once to switch the format on and again to switch it off, and
        // the space is typed in between words without it. Each word therefore carries a single
        // format, and a command that failed to switch off would show in the words after it.
        actions.action(f.command)->trigger();
        QTest::keyClicks(&editor, QString::fromLatin1(f.word));
        actions.action(f.command)->trigger();
        QTest::keyClicks(&editor, QStringLiteral(" "));
    }
    // Replaces running the dialog: the lambda sets the font as a user would, and true stands for
    // pressing OK. The cast to a reference throws if a dialog of another type turns up, so a wrong
    // command cannot pass unnoticed.
    RichTextActions::runDialog = [](QDialog& dialog) {
        auto& fonts = dynamic_cast<QFontDialog&>(dialog);
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(14);
        fonts.setCurrentFont(font);
        return true;
    };
    actions.action(RichTextActions::Font)->trigger();
    // Reset at once, because the fixture's destructor does not clear this hook and a later dialog
    // would be cast to a font dialog.
    RichTextActions::runDialog = nullptr;
    QTest::keyClicks(&editor, QStringLiteral("serif"));
    // Taken as a copy while the window still exists; `editor` refers into a window that
    // closeSavedReport destroys a few lines further down.
    const QFont reportFont = editor.document()->defaultFont();

    chosen = temp.filePath(QStringLiteral("Formats.rtf"));
    form.SaveReportAsClick();
    closeSavedReport(report);
    auto* opened = openReportFile(chosen);
    ASSERT_NE(opened, nullptr);
    const QTextDocument& document = *opened->RichViewEdit1->document();
    // The font a word is shown in: its own format over the document's default font.
    const auto shown = [&document](const QString& word) -> std::optional<QTextCharFormat> {
        // Searches for the word inside a fragment instead of comparing the two, because after
        // reading a plain word may share its fragment with the spaces around it.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().text().contains(word))
                    return it.fragment().charFormat();
        return std::nullopt;
    };
    // Attributes that the format leaves unset are taken from the document's default font. The
    // check thus passes whether the file names the report font on the word itself or only as the
    // document's default.
    const auto font = [&document](const QTextCharFormat& f) { return f.font().resolve(document.defaultFont()); };
    const auto plain = shown(QStringLiteral("plain"));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(font(*plain).family(), reportFont.family());
    EXPECT_EQ(font(*plain).pointSizeF(), reportFont.pointSizeF());
    const auto serif = shown(QStringLiteral("serif"));
    ASSERT_TRUE(serif.has_value());
    EXPECT_EQ(font(*serif).family(), "DejaVu Serif");
    EXPECT_EQ(font(*serif).pointSizeF(), 14);

    // Each word is tested against all eight formats, not just its own. For "italic" the italic
    // check expects true and the other seven expect false, so a format that is lost and one that
    // is added by mistake both fail. SCOPED_TRACE puts the word into the failure message.
    for (const auto& f : formats) {
        SCOPED_TRACE(f.word);
        const auto format = shown(QString::fromLatin1(f.word));
        ASSERT_TRUE(format.has_value());
        EXPECT_EQ(font(*format).family(), reportFont.family());
        EXPECT_EQ(font(*format).pointSizeF(), reportFont.pointSizeF());
        EXPECT_EQ(format->fontWeight() > QFont::Normal, f.command == RichTextActions::Bold);
        EXPECT_EQ(format->fontItalic(), f.command == RichTextActions::Italic);
        EXPECT_EQ(format->fontUnderline(), f.command == RichTextActions::Underline);
        EXPECT_EQ(format->fontStrikeOut(), f.command == RichTextActions::StrikeOut);
        EXPECT_EQ(format->fontOverline(), f.command == RichTextActions::Overline);
        EXPECT_EQ(format->fontCapitalization() == QFont::AllUppercase, f.command == RichTextActions::AllCaps);
        EXPECT_EQ(format->verticalAlignment() == QTextCharFormat::AlignSubScript,
                  f.command == RichTextActions::Subscript);
        EXPECT_EQ(format->verticalAlignment() == QTextCharFormat::AlignSuperScript,
                  f.command == RichTextActions::Superscript);
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ReportWindowTest, SharedSaveKeepsTheFullPathAndALaterSaveWritesThere)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTest::keyClicks(report->RichViewEdit1, QStringLiteral("first"));
    chosen = temp.filePath(QStringLiteral("Notes.rtf"));
    form.Save->trigger();
    // Save puts the whole path into the caption, unlike Save Report As, which shows only the file
    // name.
    EXPECT_EQ(report->windowTitle(), chosen);

    QTest::keyClicks(report->RichViewEdit1, QStringLiteral(" second"));
    chosen.clear(); // accept what the dialog proposes
    form.Save->trigger();
    // The second dialog proposes the path of the first save without its extension. The hook adds
    // ".rtf" again, so the accepted proposal leads back to the same file.
    EXPECT_EQ(proposed.value(1), temp.filePath(QStringLiteral("Notes")));
    // The file is read straight into a document without a window, so the check sees what is on the
    // disk. The caret was still behind "first" when " second" was typed, which gives "first
    // second".
    QTextDocument reread;
    ASSERT_TRUE(loadDocumentFile(temp.filePath("Notes.rtf"), DocumentImportFilter::Rtf, reread));
    EXPECT_EQ(reread.toPlainText(), "first second");
}

TEST_F(ReportWindowTest, ExportStartsInTheExportFolderWhereverTheReportWasSaved)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTest::keyClicks(report->RichViewEdit1, QStringLiteral("text"));
    chosen = temp.filePath(QStringLiteral("Notes.rtf"));
    form.Save->trigger();
    ASSERT_EQ(report->windowTitle(), chosen); // the caption holds the saved path

    chosen.clear();
    // Clearing drops the entry left by the first save, so the single entry counted below is the
    // one from the export.
    proposed.clear();
    report->exportReport();
    ASSERT_EQ(proposed.size(), 1);
    // The folder and the name are joined without a separator, so the folder's text has to end in
    // one. Only "Notes" is taken from the caption; the directory of the saved file is left out.
    EXPECT_EQ(proposed[0], QString::fromStdString(dataFolders().ExportFolder) + QStringLiteral("Notes"));
    EXPECT_EQ(dialogTitles.back(), "Export Report As");
}

TEST_F(ReportWindowTest, AReportFileThatCannotBeReadLeavesNoWindow)
{
    // The number of windows is compared with the count at the start instead of zero, so the test
    // does not depend on what the form has already opened.
    const int before = form.registry().childCount();
    // Three ways to be unreadable: an empty file, a group that is never closed, and bytes without
    // an RTF header. The space after \x02 ends the hex escape, and as no literal holds a zero
    // byte, write() puts out the text in full.
    for (const char* bytes : {"", "{\\rtf1 unfinished", "\x01\x02 no rtf"}) {
        const QString path = temp.filePath(QStringLiteral("Broken.rtf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Earlier messages are dropped, so both the wait and the count of one below refer to this
        // file alone.
        messages.clear();
        form.openDispatch().openChosenFile(path);
        // The window reads the file off the window's thread, then names it and closes.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !messages.texts().empty(); }, 10000)) << bytes;
        // Runs the pending delete of the window that closed itself, so that it is gone when the
        // windows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form.registry().childCount(), before) << bytes;
        ASSERT_EQ(messages.texts().size(), 1u) << bytes;
        EXPECT_TRUE(messages.texts()[0].startsWith("Cannot open the file " + path)) << messages.texts()[0].toStdString();
    }
}

TEST_F(ReportWindowTest, TextFilesOpenAsPlainTextAndSaveAsText)
{
    const QString path = temp.filePath(QStringLiteral("Log.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has CRLF line ends, the editor's plain text shows them as a single "\n", and the
    // saved copy must have CRLF again.
    file.write("line one\r\nline two\r\n");
    file.close();
    TFrmREP* report = openReportFile(path);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "Log");
    EXPECT_TRUE(report->RichViewEdit1->toPlainText().startsWith("line one\nline two"));

    chosen = temp.filePath(QStringLiteral("Copy.txt"));
    chosenFilter = QStringLiteral("ANSI Text Files (*.txt)");
    form.SaveReportAsClick();
    EXPECT_EQ(report->windowTitle(), "Copy");
    QFile copy(chosen);
    // Opened without the Text flag, so that Qt does not translate line ends and the comparison
    // sees the bytes as they were written. Only the start is compared, which leaves open how the
    // file ends.
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("line one\r\nline two"));
}

TEST_F(ReportWindowTest, SilentTablePropertiesSetOnlyThePaddingInOneUndoStep)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    TableCellPadding = 2;
    RichTextActions::instance().insertTable(2, 2);
    QTextTable* table = report->RichViewEdit1->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    const QTextTableFormat before = table->format();

    // With the interactive flag off, tableProperties applies TableCellPadding directly to the
    // table at the caret. It returns false here even though the padding has changed, so the result
    // does not tell whether anything was done.
    TablePropsInteractive = false;
    TableCellPadding = 4;
    EXPECT_FALSE(RichTextActions::instance().tableProperties());
    // The expected format is the old one with only the padding replaced. Comparing whole formats
    // shows that border, spacing and width are left alone.
    QTextTableFormat expected = before;
    expected.setCellPadding(4);
    EXPECT_EQ(table->format(), expected);
    report->RichViewEdit1->undo(); // one undo takes the whole change back
    EXPECT_EQ(table->format(), before);
    // The flag is a global that later tests share, so it is put back before this test ends.
    TablePropsInteractive = true;
}

TEST_F(ReportWindowTest, TypedUrlBecomesALinkThatOpensWithTheDesktop)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTextEdit& editor = *report->RichViewEdit1;
    QTest::keyClicks(&editor, QStringLiteral("see www.example.com now"));
    QTextCursor cursor(editor.document());
    // A cursor reports the format of the character before it. The URL fills positions 4 to 18, so
    // position 8 looks at the dot after "www". Position 22 looks at the "o" of "now", which must
    // lie outside the link.
    cursor.setPosition(8);
    EXPECT_TRUE(cursor.charFormat().isAnchor());
    EXPECT_EQ(cursor.charFormat().anchorHref(), "http://www.example.com");
    cursor.setPosition(22);
    EXPECT_FALSE(cursor.charFormat().isAnchor()); // " now" is plain text
    QString opened;
    RichTextActions::openUrl = [&opened](const QString& target) { opened = target; };
    RichTextActions::followLink(editor.anchorAt(editor.cursorRect(QTextCursor(editor.document())).center()));
    cursor.setPosition(8);
    RichTextActions::followLink(cursor.charFormat().anchorHref());
    EXPECT_EQ(opened, "http://www.example.com");
}

TEST_F(ReportWindowTest, ClosingAModifiedReportAsksAndCancelKeepsIt)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTest::keyClicks(report->RichViewEdit1, QStringLiteral("unsaved"));
    int asked = 0;
    int answer = QMessageBox::Cancel;
    // `answer` is captured by reference, so changing the variable changes what the next question
    // returns without setting the hook again.
    RichTextActions::askSave = [&](QWidget*, const QString&) {
        ++asked;
        return answer;
    };
    report->closeWindow();
    EXPECT_EQ(asked, 1);
    // Cancel stops the close: the window stays open and is still counted. Closing again asks a
    // second time, and Discard then lets the window go.
    EXPECT_FALSE(report->isClosed());
    EXPECT_EQ(form.registry().ReportCount, 1);
    answer = QMessageBox::Discard;
    report->closeWindow();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form.registry().ReportCount, 0);
}

TEST_F(ReportWindowTest, PrintToPdfWritesAFile)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    writeContent(*report);
    // The printer writes to a PDF file and the document is sent to it directly, so the test needs
    // neither a print dialog nor a real printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = temp.filePath(QStringLiteral("report.pdf"));
    printer.setOutputFileName(pdf);
    RichTextActions::instance().printTo(*report->RichViewEdit1, printer);
    // QFile gives size 0 for a file that does not exist, so this one check covers both a missing
    // and an empty PDF.
    EXPECT_GT(QFile(pdf).size(), 0);
}

TEST_F(ReportWindowTest, MenuTimerShowsTheReportItemsAndTheRichTextMenus)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    // One tick by hand, as the fixture has stopped the timer. The tick decides which items are
    // visible for the window in front; whether the File items are enabled is checked only after
    // the menu's aboutToShow below.
    form.Timer1Timer();
    for (const QAction* item :
         {form.Save, form.SaveReportAs, form.Export1, form.PageSetup, form.PrintPreview, form.Print1})
        EXPECT_TRUE(item->isVisible()) << item->text().toStdString();
    EXPECT_FALSE(form.SaveAs->isVisible());
    EXPECT_FALSE(form.Edit_D->menuAction()->isVisible());
    for (const QMenu* menu : form.richTextMenus()) {
        EXPECT_TRUE(menu->menuAction()->isVisible()) << menu->title().toStdString();
        EXPECT_TRUE(menu->menuAction()->isEnabled()) << menu->title().toStdString();
    }
    emit form.File1->aboutToShow();
    for (const QAction* item : {form.SaveReportAs, form.PageSetup, form.PrintPreview, form.Print1})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(ReportWindowTest, RichTextMenusAndToolBarsActOnTheReportInFront)
{
    TFrmREP* first = newReport();
    TFrmREP* second = newReport();
    ASSERT_NE(second, nullptr);
    // Finds a menu item by its caption without the "&" that marks the shortcut letter. text()
    // returns a copy, so removing the character does not alter the menu. A missing item is
    // reported as a failure and gives null.
    const auto command = [this](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text().remove(QLatin1Char('&')) == text)
                return action;
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    };
    RichTextActions::runDialog = [](QDialog& dialog) {
        auto& table = dynamic_cast<InsertTableDialog&>(dialog);
        table.rows->setValue(3);
        table.columns->setValue(2);
        return true;
    };
    command(form.Table_R, "Insert Table...")->trigger();
    RichTextActions::runDialog = nullptr;
    QTextTable* table = firstTable(*second->RichViewEdit1->document());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    // The second report is in front, so the table has gone there and the first one stays without
    // any.
    EXPECT_EQ(firstTable(*first->RichViewEdit1->document()), nullptr);

    // The insert-table button's drop-down picker inserts into its own report.
    auto* picker = second->pmFakeDropDown->findChild<TableSizePicker*>();
    ASSERT_NE(picker, nullptr);
    second->RichViewEdit1->moveCursor(QTextCursor::End);
    // The picker is used here without its drop-down being opened, so it is given its preferred
    // size first; the click position is worked out from its cells.
    picker->resize(picker->sizeHint());
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->cellCentre(1, 2));
    // A table has a block in each cell and would be met many times in this walk. The set keeps
    // each table once, leaving two: the 3 x 2 table from the dialog and the 1 x 2 table from the
    // picker.
    QSet<QTextTable*> tables;
    for (QTextBlock block = second->RichViewEdit1->document()->begin(); block.isValid(); block = block.next())
        if (QTextTable* t = QTextCursor(block).currentTable())
            tables.insert(t);
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(std::count_if(tables.begin(), tables.end(),
                            [](const QTextTable* t) { return t->rows() == 1 && t->columns() == 2; }),
              1);

    // The size box shows the size at the caret from the start and sets a typed size.
    EXPECT_EQ(first->FontSize->currentText(), QString::number(first->RichViewEdit1->font().pointSize()));
    emit second->FontSize->textActivated(QStringLiteral("14"));
    EXPECT_EQ(second->RichViewEdit1->currentCharFormat().fontPointSize(), 14);
    // Text that is not a number is ignored, so the size stays at the 14 set before.
    emit second->FontSize->textActivated(QStringLiteral("big"));
    EXPECT_EQ(second->RichViewEdit1->currentCharFormat().fontPointSize(), 14);

    // The print button shows a printer, not the save drawing.
    EXPECT_NE(second->ToolButton22->icon().pixmap(24).toImage(),
              second->ToolButton2->icon().pixmap(24).toImage());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ReportWindowTest, DesignReportPreviewPrintsWhatIsShownAndASavedReportReopens)
{
    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    // Two materials make two layers, which is what the layer table is checked for after the report
    // has been saved and reopened.
    design->F1Book1View->model()->enterText(1, LayerColumns::Material, "Ta2O5");
    design->F1Book1View->model()->enterText(2, LayerColumns::Material, "SiO2");
    const QString templates = QString::fromStdString(dataFolders().TemplateFolder);
    // The preview's pages are drawn from the editor bound when it opens.
    QString previewed;
    int previewPages = 0;
    // Runs while the preview would be on screen and notes the text of the editor bound at that
    // moment. updatePreview lays the pages out so that they can be counted. A dialog without a
    // preview widget only has its text noted.
    RichTextActions::runDialog = [&](QDialog& dialog) {
        previewed = RichTextActions::instance().editor()->toPlainText();
        if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
            preview->updatePreview();
            previewPages = preview->pageCount();
        }
        return true;
    };

    // Summary shown and edited: Print Preview shows the edited summary, built once.
    design->ToolButton26Click();
    ASSERT_TRUE(waitUntilReadIn(*design->RichViewEdit1));
    ASSERT_TRUE(design->isShowingSummary());
    // This cell holds the name of the file made for the summary. Finding the same name after the
    // preview shows that the preview used the edited text and did not build the summary anew.
    const QString copy = QString::fromStdString(design->F1Book3.textValue(DesignRows::DERTF0xx));
    ASSERT_FALSE(copy.isEmpty());
    QTextCursor end(design->RichViewEdit1->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("Edited by hand"));
    form.PrintPreviewClick();
    EXPECT_TRUE(previewed.contains("Edited by hand"));
    EXPECT_TRUE(previewed.contains("Design: " + design->windowTitle())) << previewed.toStdString();
    EXPECT_GE(previewPages, 1);
    EXPECT_EQ(QString::fromStdString(design->F1Book3.textValue(DesignRows::DERTF0xx)), copy);

    // Saved as RTF, the report reopens in a report window with its text and its layer table.
    chosen = temp.filePath(QStringLiteral("DesignReport.rtf"));
    form.SaveReportAsClick();
    ASSERT_TRUE(QFile::exists(chosen));

    // Design pages shown: a fresh build is previewed and its numbered copy deleted afterwards.
    design->ToolButton26Click();
    ASSERT_FALSE(design->isShowingSummary());
    // Emptied so that the checks below cannot be satisfied by text left from the first preview.
    previewed.clear();
    form.PrintPreviewClick();
    ASSERT_TRUE(waitUntilReadIn(*design->RichViewEdit1));
    RichTextActions::runDialog = nullptr;
    EXPECT_FALSE(previewed.contains("Edited by hand"));
    EXPECT_TRUE(previewed.contains("Design: " + design->windowTitle())) << previewed.toStdString();
    // The cell still holds a name, but the file it points to in the template folder must be gone.
    const QString freshCopy = QString::fromStdString(design->F1Book3.textValue(DesignRows::DERTF0xx));
    EXPECT_FALSE(freshCopy.isEmpty());
    EXPECT_FALSE(QFile::exists(templates + freshCopy));

    auto* opened = openReportFile(chosen);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), "DesignReport");
    QTextDocument& document = *opened->RichViewEdit1->document();
    EXPECT_TRUE(document.toPlainText().contains("Edited by hand"));
    EXPECT_TRUE(document.toPlainText().contains("Design: " + design->windowTitle()));
    // The layer table: a header row and the two layers.
    QTextTable* layers = nullptr;
    // Looks only at tables placed directly in the document and picks the one with three rows, as
    // the report may hold other tables too.
    for (QTextFrame* f : document.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f); t != nullptr && t->rows() == 3)
            layers = t;
    ASSERT_NE(layers, nullptr);
    EXPECT_GE(layers->columns(), 5);
    EXPECT_EQ(layers->cellAt(1, 1).firstCursorPosition().block().text(), "Ta2O5");
    EXPECT_EQ(layers->cellAt(2, 1).firstCursorPosition().block().text(), "SiO2");
    EXPECT_TRUE(messages.texts().empty())
        << (messages.texts().empty() ? std::string() : messages.texts()[0].toStdString());
}

TEST_F(ReportWindowTest, DesignSummaryBindsTheSharedActions)
{
    // Both globals are set to values other than the ones expected below, so the checks show that
    // opening the design has set them to true and 4.
    TablePropsInteractive = false;
    TableCellPadding = 2;
    form.NewDesignClick();
    auto* design = dynamic_cast<TFrmDES*>(form.registry().topChild());
    ASSERT_NE(design, nullptr);
    EXPECT_TRUE(TablePropsInteractive);
    EXPECT_EQ(TableCellPadding, 4);
    design->ToolButton26Click(); // the summary
    ASSERT_TRUE(waitUntilReadIn(*design->RichViewEdit1));
    form.Timer1Timer();
    EXPECT_EQ(RichTextActions::instance().editor(), design->RichViewEdit1);
    design->RichViewEdit1->clear(); // the design report it shows starts in its own formats
    design->RichViewEdit1->setCurrentCharFormat(QTextCharFormat());
    RichTextActions::instance().action(RichTextActions::Bold)->trigger();
    QTest::keyClicks(design->RichViewEdit1, QStringLiteral("summary"));
    EXPECT_TRUE(hasBoldWord(*design->RichViewEdit1->document(), "summary"))
        << design->RichViewEdit1->toPlainText().toStdString() << " / "
        << (messages.texts().empty() ? std::string() : messages.texts()[0].toStdString());

    // The summary's tool buttons run the shared actions on the summary.
    RichTextActions::runDialog = [](QDialog&) { return true; }; // the proposed 2 x 2 table
    // The button at index 17 inserts a table. The hook returns true without changing the dialog,
    // so its proposed size is accepted.
    design->ToolBar1Buttons[17]->trigger();
    RichTextActions::runDialog = nullptr;
    EXPECT_NE(firstTable(*design->RichViewEdit1->document()), nullptr);

    // A URL typed into the summary becomes a link as in a report.
    QTest::keyClicks(design->RichViewEdit1, QStringLiteral("www.example.com "));
    bool link = false;
    for (QTextBlock block = design->RichViewEdit1->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            link = link || it.fragment().charFormat().anchorHref() == "http://www.example.com";
    EXPECT_TRUE(link);
}

} // namespace

// Builds a list, a table with one bordered side and a table inside a cell, then saves and reopens
// the report. The order of typing matters, because each action works at the caret.
TEST_F(ReportWindowTest, SavedReportKeepsNumberedListsNestedTablesAndOneSidedBorders)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTextEdit& editor = *report->RichViewEdit1;
    editor.setFocus();
    RichTextActions& actions = RichTextActions::instance();
    QTest::keyClicks(&editor, QStringLiteral("intro"));
    QTest::keyClick(&editor, Qt::Key_Return);
    // Numbering is switched on for "one" and carried to the next paragraph by Return. The Return
    // after "two" opens a third item; switching numbering off there turns it back into plain text,
    // so "after" does not belong to the list.
    actions.action(RichTextActions::Numbering)->trigger();
    QTest::keyClicks(&editor, QStringLiteral("one"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("two"));
    QTest::keyClick(&editor, Qt::Key_Return);
    actions.action(RichTextActions::Numbering)->trigger();
    QTest::keyClicks(&editor, QStringLiteral("after"));
    QTest::keyClick(&editor, Qt::Key_Return);
    actions.insertTable(1, 2);
    // The caret is in the first cell after insertTable. All borders are removed first and the
    // bottom one is added afterwards; in the other order it would be removed again.
    actions.action(RichTextActions::CellBordersNone)->trigger();
    actions.action(RichTextActions::CellBorderBottom)->trigger();
    QTest::keyClicks(&editor, QStringLiteral("left"));
    QTextTable* outer = firstTable(*editor.document());
    ASSERT_NE(outer, nullptr);
    editor.setTextCursor(outer->cellAt(0, 1).firstCursorPosition());
    QTest::keyClicks(&editor, QStringLiteral("holder"));
    // The new line gives the inner table a place below "holder" in the same cell. The cell's own
    // text thus comes first, followed by the nested table.
    QTest::keyClick(&editor, Qt::Key_Return);
    actions.insertTable(2, 2);
    QTest::keyClicks(&editor, QStringLiteral("inner"));

    chosen = temp.filePath(QStringLiteral("Shapes.rtf"));
    form.SaveReportAsClick();
    closeSavedReport(report);
    auto* opened = openReportFile(chosen);
    ASSERT_NE(opened, nullptr);
        QTextDocument& document = *opened->RichViewEdit1->document();

    QStringList numbered;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.textList() && block.textList()->format().style() == QTextListFormat::ListDecimal)
            numbered << block.text();
    EXPECT_EQ(numbered, QStringList({"one", "two"}));

    // The first block that lies in a table is the one with "left" in the outer table, so this
    // finds the outer table and not the nested one.
    QTextTable* table = firstTable(document);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns(), 2);
    // The width a side is drawn with: the cell's own, else the table's border.
    const QTextTableCellFormat left = table->cellAt(0, 0).format().toTableCellFormat();
    const auto drawn = [&](QTextFormat::Property side) {
        // hasProperty tells a side set to width 0 from a side that was never set. Only the latter
        // takes the table's border, so the file may express "no border" in either way.
        return left.hasProperty(side) ? left.doubleProperty(side) : table->format().border();
    };
    EXPECT_GT(drawn(QTextFormat::TableCellBottomBorder), 0.0);
    EXPECT_EQ(drawn(QTextFormat::TableCellTopBorder), 0.0);
    EXPECT_EQ(drawn(QTextFormat::TableCellLeftBorder), 0.0);
    EXPECT_EQ(drawn(QTextFormat::TableCellRightBorder), 0.0);
    QTextTable* nested = nullptr;
    const QTextTableCell holder = table->cellAt(0, 1);
    // Walking a cell yields both blocks and frames. currentFrame is null at a block, and the cast
    // then gives null too, so only a table is kept.
    for (auto it = holder.begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            nested = t;
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->rows(), 2);
    EXPECT_EQ(nested->columns(), 2);
    EXPECT_EQ(nested->cellAt(0, 0).firstCursorPosition().block().text(), "inner");
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ReportWindowTest, ItemPropertiesResizeThePictureAndBackgroundTilesAPicture)
{
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTextEdit& editor = *report->RichViewEdit1;
    editor.setFocus();
    RichTextActions& actions = RichTextActions::instance();
    QAction* properties = actions.action(RichTextActions::ItemProperties);
    QTest::keyClicks(&editor, QStringLiteral("text "));
    EXPECT_FALSE(properties->isEnabled()); // no picture at the caret
    actions.insertPicture(picturePath()); // 6 x 4
    ASSERT_TRUE(picturesRead());
    EXPECT_TRUE(properties->isEnabled());

    // Typing a width of 60 with "Keep proportions" on makes the picture 60 x 40.
    RichTextActions::runDialog = [](QDialog& dialog) {
        auto& item = dynamic_cast<ItemPropertiesDialog&>(dialog);
        EXPECT_EQ(item.width->value(), 6);
        EXPECT_EQ(item.height->value(), 4);
        item.width->setFocus();
        item.width->selectAll();
        QTest::keyClicks(item.width, QStringLiteral("60"));
        EXPECT_EQ(item.height->value(), 40);
        return true;
    };
    properties->trigger();
    QTextCursor before(editor.document());
    // The picture is the single character before the caret. Selecting just that character makes
    // charFormat return the picture's format with its new size.
    before.setPosition(editor.textCursor().position() - 1);
    before.setPosition(editor.textCursor().position(), QTextCursor::KeepAnchor);
    const QTextImageFormat picture = before.charFormat().toImageFormat();
    EXPECT_EQ(picture.width(), 60);
    EXPECT_EQ(picture.height(), 40);

    // Background: white under a tiled picture typed into the picture box.
    const QString tile = picturePath();
    RichTextActions::runDialog = [&tile](QDialog& dialog) {
        auto& background = dynamic_cast<BackgroundDialog&>(dialog);
        background.colour->setFocus();
        // One step down from the first entry selects index 1, the index the dialog is expected to
        // show when it is opened again.
        QTest::keyClick(background.colour, Qt::Key_Down); // "White"
        background.picture->setFocus();
        QTest::keyClicks(background.picture, tile);
        return true;
    };
    actions.action(RichTextActions::Background)->trigger();
    // The tile is read off the window's thread like an inserted picture, so the background brush
    // can be checked only after this wait.
    ASSERT_TRUE(picturesRead());
    // The background belongs to the format of the document's root frame. A tiled picture shows
    // there as a texture brush, whose first pixel must have the red of the test picture.
    const QBrush brush = editor.document()->rootFrame()->frameFormat().background();
    EXPECT_EQ(brush.style(), Qt::TexturePattern);
    EXPECT_EQ(brush.textureImage().pixelColor(0, 0), QColor(Qt::red));
    // Opened again, the dialog shows the picture; "No Picture" and "Window colour" clear it all.
    RichTextActions::runDialog = [&tile](QDialog& dialog) {
        auto& background = dynamic_cast<BackgroundDialog&>(dialog);
        EXPECT_EQ(background.picture->text(), tile);
        EXPECT_EQ(background.colour->currentIndex(), 1);
        QTest::mouseClick(background.noPicture, Qt::LeftButton);
        background.colour->setFocus();
        // One step up returns to the first entry, the opposite of the Key_Down above. Only with
        // the picture and the colour both cleared does the brush become NoBrush.
        QTest::keyClick(background.colour, Qt::Key_Up);
        return true;
    };
    actions.action(RichTextActions::Background)->trigger();
    RichTextActions::runDialog = nullptr;
    EXPECT_EQ(editor.document()->rootFrame()->frameFormat().background().style(), Qt::NoBrush);
    EXPECT_TRUE(messages.texts().empty());
}

namespace {

// The report on an X server, its menus opened by clicks on the menu bar as a user opens them.
class ReportWindowOnDesktop : public ReportWindowTest
{
protected:
    // Clears the one hook that this class adds; the base destructor, which runs next, clears the
    // others it knows.
    ~ReportWindowOnDesktop() override { RichTextActions::chooseOpenFile = nullptr; }
    // Insert > Picture clicked; the file dialog answers `path`. Returns the longest turn of the
    // window's event loop (its own processor time) until the picture has come or been refused.
    double insertPictureByClicks(const QString& path)
    {
        // `path` is captured by value, because the hook stays set after this method has returned
        // and its argument is gone.
        RichTextActions::chooseOpenFile = [path](QWidget*, const QString&, const QString&) { return path; };
        QMenu* insert = form.Insert_R;
        QAction* picture = RichTextActions::instance().action(RichTextActions::InsertPicture);
        form.Timer1Timer(); // the menu bar follows the window in front, as the program's timer does
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(insert->menuAction()).center());
        // The menu has to be open before an item in it can be clicked, as the click position comes
        // from the menu's layout on screen.
        EXPECT_TRUE(QTest::qWaitFor([insert] { return insert->isVisible(); }));
        // The first function starts the work and the second tells when it has ended. The click
        // happens inside the measurement, so the time it takes on the window's thread counts as
        // well.
        return longestEventLoopStretchMs(
            [&] { QTest::mouseClick(insert, Qt::LeftButton, {}, insert->actionGeometry(picture).center()); },
            [] { return !RichTextActions::instance().pictureLoading(); });
    }
};

} // namespace

// Insert > Picture of a picture of many scans (1000 x 1000 pixels in 2090 scans: the work of 2090
// million pixels) is refused by the scan bound, named in the message; a 2300 x 2300 picture comes
// as a copy of 1600 x 1600 pixels, which the report keeps and saves. Neither takes a turn of the
// event loop longer than 100 ms of the window thread's own time.
TEST_F(ReportWindowOnDesktop, InsertPictureIsBoundedAndNeverHoldsTheWindow)
{
    ASSERT_TRUE(desktop::showActive(form));
    TFrmREP* report = newReport();
    ASSERT_NE(report, nullptr);
    QTextEdit& editor = *report->RichViewEdit1;
    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("Plant: "));

    const QString manyScans = temp.filePath(QStringLiteral("many scans.jpg"));
    const std::vector<std::uint8_t> scans = manyScanJpeg(1000, 1000);
    {
        QFile file(manyScans);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(scans.data()), qint64(scans.size()));
    }
    // Refusing must be as quick for the window as accepting: at one million pixels a scan, the
    // bound of 1024 million is passed long before the 2090 scans are done.
    EXPECT_LE(insertPictureByClicks(manyScans), 100.0);
    ASSERT_EQ(messages.texts().size(), 1u);
    const QString refusal = messages.texts()[0];
    // Only the start and the end of the message are compared, so the scan count between them is
    // not fixed by the test.
    EXPECT_TRUE(refusal.startsWith("Cannot read the picture " + manyScans + ": Picture of 1000 x 1000 pixels in "))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith("or more scans is more work to decode than the 1024 million pixels times scans "
                                 "that can be shown."))
        << refusal.toStdString();
    EXPECT_EQ(pictures(*editor.document()), 0);

    const QString large = temp.filePath(QStringLiteral("hall.jpg"));
    {
        const std::vector<std::uint8_t> jpeg = gradientJpeg(2300, 2300);
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
    }
    // Drops the refusal, so that the check below shows that the second picture brought no message
    // of its own.
    messages.clear();
    EXPECT_LE(insertPictureByClicks(large), 100.0);
    EXPECT_TRUE(messages.texts().empty()) << (messages.texts().empty() ? std::string() : messages.texts()[0].toStdString());
    ASSERT_EQ(pictures(*editor.document()), 1);
    QTextImageFormat format;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                format = it.fragment().charFormat().toImageFormat();
    EXPECT_EQ(format.width(), 1600);
    EXPECT_EQ(format.height(), 1600);
    // The size in the format only says how large the picture is drawn. The image held in the
    // document under the format's name is checked too, to show that the smaller copy itself is
    // kept.
    const QImage kept = editor.document()->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
    EXPECT_EQ(kept.size(), QSize(1600, 1600));
    EXPECT_EQ(editor.document()->firstBlock().text().left(7), QStringLiteral("Plant: "));
}

namespace {

// The report on an X server opened from File > Reopen, the menus clicked as a user clicks them.
class ReportOpenOnDesktop : public ReportWindowOnDesktop
{
protected:
    // File > Reopen > the newest entry, clicked; returns the longest the window thread's timers
    // waited (its own processor time between two 10 ms timer events) until the report window in
    // front has read its file or closed. `whileReading` sees the window while it reads.
    double reopenByClicks(const std::function<void(TFrmREP&)>& whileReading)
    {
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form.File1->menuAction()).center());
        // The File menu must be on screen before positions inside it mean anything; the same holds
        // for the submenu below.
        EXPECT_TRUE(QTest::qWaitFor([this] { return form.File1->isVisible(); }, 2000));
        const QPoint reopen = form.File1->actionGeometry(form.mm1Reopen->menuAction()).center();
        // The pointer is first placed 20 pixels to the left, so that the second move is a real
        // movement onto the item. Hovering there opens the submenu without a click.
        QTest::mouseMove(form.File1->windowHandle(), reopen - QPoint(20, 0));
        QTest::mouseMove(form.File1->windowHandle(), reopen);
        EXPECT_TRUE(QTest::qWaitFor([this] { return form.mm1Reopen->isVisible(); }, 2000));
        // A negative result means that the submenu was empty and nothing was clicked or measured.
        if (form.mm1Reopen->actions().isEmpty())
            return -1.0;
        QAction* newest = form.mm1Reopen->actions().front();
        // Counted before the click, so that a higher number later shows that the report window has
        // appeared.
        const int before = form.registry().childCount();
        QPointer<TFrmREP> report;
        // Asked again and again while the time is measured. It first looks for the new window and
        // remembers it, then hands it to `whileReading` for as long as it reads. An empty
        // `whileReading` is skipped.
        const auto readOrClosed = [&] {
            if (report.isNull())
                report = form.registry().childCount() > before
                             ? dynamic_cast<TFrmREP*>(form.registry().topChild())
                             : nullptr;
            else if (report->reading() && whileReading)
                whileReading(*report);
            // Without a window, the work is over only if the count is back at its start and the
            // File menu has closed; the menu check keeps the state before the click from counting
            // as finished. With a window, it is over when reading ends. A failed report goes from
            // count 1 to 2 and back to 1, and the QPointer turns null when the window is deleted.
            return report.isNull() ? form.registry().childCount() == before && !form.File1->isVisible()
                                   : !report->reading();
        };
        return longestTimerGapMs(
            [&] {
                QTest::mouseClick(form.mm1Reopen, Qt::LeftButton, {},
                                  form.mm1Reopen->actionGeometry(newest).center());
            },
            readOrClosed);
    }
    // A report file holding `rtf`, made the newest recent file.
    QString reportFile(const QString& name, const std::string& rtf)
    {
        // The file is written and closed before it is added to the recent files. Adding puts it on
        // top of the list, and reopenByClicks picks the first entry, so the last call decides
        // which file is opened.
        const QString path = temp.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rtf.data(), qint64(rtf.size()));
        file.close();
        form.recentFiles().add(path);
        return path;
    }
};

} // namespace

// A report holding an 8000 x 8000 picture and a progressive one of many scans (slow to decode by
// design, under the scan bound) opens from File > Reopen: the window shows "Reading ..." while the
// file is read and its pictures decoded off the window's thread, and no timer of the window waits
// more than 100 ms of the window thread's time. A report that cannot be read is named in a message
// and its window closes.
TEST_F(ReportOpenOnDesktop, AReportWithLargePicturesOpensWithoutHoldingTheWindow)
{
    ASSERT_TRUE(desktop::showActive(form));
    // Puts text before, between and after the two pictures, so the document can be checked for its
    // first words as well as for both pictures.
    const std::string rtf = "{\\rtf1\\ansi Plant run 42\\par " +
                            rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par " +
                            rtfJpegPicture(manyScanJpeg(600, 600), 600, 600, 3000) + "\\par end\\par}";
    const QString path = reportFile(QStringLiteral("Pictures.rtf"), rtf);
    QString shownWhileReading;
    bool editableWhileReading = false;
    // The callback notes the status text and remembers whether the editor could be edited at any
    // moment during reading; once true, the flag stays true. If it never ran, the status text
    // would be empty and the comparison below would fail.
    const double longestMs = reopenByClicks([&](TFrmREP& report) {
        if (auto* status = report.findChild<QStatusBar*>())
            shownWhileReading = status->currentMessage();
        editableWhileReading = editableWhileReading || !report.RichViewEdit1->isReadOnly();
    });
    EXPECT_LE(longestMs, 100.0);
    EXPECT_EQ(shownWhileReading, "Reading Pictures.rtf ...");
    EXPECT_FALSE(editableWhileReading);
    // reopenByClicks returns only the time, so the window is fetched again from the registry.
    auto* report = dynamic_cast<TFrmREP*>(form.registry().topChild());
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(report->reading());
    EXPECT_EQ(report->windowTitle(), "Pictures");
    const QTextDocument& document = *report->RichViewEdit1->document();
    EXPECT_EQ(pictures(document), 2);
    EXPECT_TRUE(document.toPlainText().startsWith("Plant run 42")) << document.toPlainText().toStdString();
    EXPECT_FALSE(document.isModified());
    // The lock and the status text belong to the reading alone: once the file is in, the editor
    // accepts input and the status bar is empty.
    EXPECT_FALSE(report->RichViewEdit1->isReadOnly());
    EXPECT_EQ(RichTextActions::documentName(*report->RichViewEdit1), path);
    EXPECT_TRUE(report->findChild<QStatusBar*>()->currentMessage().isEmpty());
    EXPECT_TRUE(messages.texts().empty())
        << (messages.texts().empty() ? std::string() : messages.texts()[0].toStdString());

    // A broken report: its message, and no window is left.
    const int windows = form.registry().childCount();
    const QString broken = reportFile(QStringLiteral("Broken.rtf"), "{\\rtf1 unfinished");
    EXPECT_LE(reopenByClicks({}), 100.0);
    // Carries out a delete that may still be pending, so that the window which closed itself is
    // not counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form.registry().childCount(), windows);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith("Cannot open the file " + broken))
        << messages.texts()[0].toStdString();
}
