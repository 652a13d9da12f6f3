/*
 * Checks how a path becomes an open window: the extension picks a document kind, the reader
 * registered for that kind is called, and a successful open joins the recent files. The fixture
 * joins a real registry and dispatcher to small test windows and to readers that log their calls
 * and refuse when readerSucceeds is false. Paths arrive from the open dialog, the recent list, the
 * summary command or OPEN_FILE_EXTERNAL, which empties the pending path of a known kind and uses
 * the names stored in designs, run sheets and curves. Messages are recorded, so refusals and
 * caught exceptions are compared by their text.
 */
#include "app/OpenDispatch.h"
#include "app/RecentFiles.h"
#include "common/Errors.h"
#include "common/MeasuredCurveFile.h"
#include "common/RunSheetFile.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"

#include "support/QuietMenuInterfaces.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// A report window that remembers what the registry handed it at construction.
class TestReport : public MdiChild
{
public:
    // Copies the registry's pending values while the factory is running, because they describe
    // just the window being opened at that moment.
    explicit TestReport(const ChildRegistry& registry)
        : MdiChild(ChildKind::Report), path(registry.PendingReportCaption), format(registry.ReportOpenFormat)
    {
    }
    QString path;
    int format;
};

class TestDesign : public MdiChild, public QuietDesignMenus
{
public:
    TestDesign() : MdiChild(ChildKind::Design) {}
    bool isShowingSummary() const override { return false; }
    void ToolButton26Click() override {}
    QString designName() const override { return storedName; }
    void setStatusBarText(const QString&) override {}
    // Unlike any file name used in these tests, so a window titled StoredName must have got its
    // title from here.
    QString storedName = "StoredName";
};

class TestManager : public MdiChild, public MaterialManagerInterface
{
public:
    TestManager() : MdiChild(ChildKind::MaterialManager) {}
    void setMeasuredCurveCaption(const QString& name) override { curveCaption = name; }
    QString curveCaption;
};

class TestMonitor : public MdiChild, public QuietMonitor
{
public:
    TestMonitor() : MdiChild(ChildKind::DepositionMonitor) {}
    void openNotesFile(const QString& path) override { notes = path; }
    QString notes;
};

class OpenDispatchTest : public testing::Test
{
protected:
    // dispatch is initialized through makeRegistry, which assigns area and registry. Both are
    // declared earlier and so already constructed; declared after dispatch, they would be reset to
    // null by their own initialization.
    OpenDispatchTest() : recent(dir.filePath("recent.ini")), dispatch(*makeRegistry(), recent)
    {
        registry->setFactory(ChildKind::Report, [this] { return new TestReport(*registry); });
        registry->setFactory(ChildKind::Design, [] { return new TestDesign; });
        registry->setFactory(ChildKind::RunSheet, [] { return new MdiChild(ChildKind::RunSheet); });
        registry->setFactory(ChildKind::MaterialManager, [] { return new TestManager; });
        registry->setFactory(ChildKind::DepositionMonitor, [] { return new TestMonitor; });
        // Readers as the windows will register them: each opens a window on top.
        dispatch.registerReader(DocumentKind::Design, [this](const QString& path) {
            // Logged before readerSucceeds is looked at, so a refused call is recorded too. It
            // logs the dispatcher's field instead of the argument to prove that the field is set
            // before the reader runs.
            calls << "design " + dispatch.DesignFileToOpen;
            // The right side runs only if the reader is to succeed, so a refusal leaves no window
            // behind.
            return readerSucceeds && registry->CreateMDI_Design(path) != nullptr;
        });
        dispatch.registerReader(DocumentKind::RunSheet, [this](const QString& path) {
            calls << "runsheet " + dispatch.OpenFilePath;
            registry->NewRunSheetFlag = 0;
            return readerSucceeds && registry->CreateMDI_RunSheet(path) != nullptr;
        });
        dispatch.registerReader(DocumentKind::MeasuredCurve, [this](const QString&) {
            calls << "curve " + dispatch.OpenFilePath;
            return readerSucceeds && registry->openSingleInstance(ChildKind::MaterialManager) != nullptr;
        });
    }

    ChildRegistry* makeRegistry()
    {
        area = new QMdiArea;
        // The frame becomes the owner of the area, which is why the raw pointer is not deleted
        // here. The registry is declared after the frame and so is destroyed while the area still
        // exists.
        frame.setCentralWidget(area);
        frame.show();
        registry = std::make_unique<ChildRegistry>(area);
        return registry.get();
    }
    QString file(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // One byte is enough because the fixture's readers never look inside. Tests about stored
        // names write complete files instead.
        f.write("x");
        return path;
    }

    QTemporaryDir dir;
    RecordingMessageResponder messages;
    QMainWindow frame;
    QMdiArea* area = nullptr;
    std::unique_ptr<ChildRegistry> registry;
    RecentFiles recent;
    OpenDispatch dispatch;
    QStringList calls;
    bool readerSucceeds = true;
};

TEST(DocumentKindTest, ExtensionDecidesTheKindWithoutRegardToCase)
{
    struct Case
    {
        const char* path;
        // Empty when the path names no known document, as with ".svux", ".sv" or a dot that stands
        // only in a folder's name, like "/d.svu/readme".
        std::optional<DocumentKind> kind;
    };
    const Case cases[] = {
        {"/d/a.svu", DocumentKind::Design},
        {"/d/A.SVU", DocumentKind::Design},
        {"/d/r1.Rst", DocumentKind::RunSheet},
        {"/d/n.rtf", DocumentKind::Report},
        {"/d/n.TXT", DocumentKind::TextReport},
        {"/d/c.msd", DocumentKind::MeasuredCurve},
        {"/d/a.svux", std::nullopt},
        {"/d/a.sv", std::nullopt},
        {"/d.svu/readme", std::nullopt},
        {"/d/design", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(documentKindOf(c.path), c.kind) << c.path;
}

TEST(OpenDialogFilterTest, DesignsAreLeftOutWhileADesignMachineIsSet)
{
    EXPECT_EQ(OpenDispatch::openDialogFilter(false),
              "Stratavue Design files (*.svu);;Stratavue Run Sheet files (*.rst);;"
              "Stratavue Material Spectral Data files (*.msd);;Stratavue Report files (*.rtf)");
    EXPECT_FALSE(OpenDispatch::openDialogFilter(true).contains("svu"));
}

TEST_F(OpenDispatchTest, EachKindReachesItsReaderAndJoinsTheRecentList)
{
    const QString design = file("D1.SVU");
    const QString runSheet = file("R1.rst");
    const QString curve = file("C1.msd");
    dispatch.openChosenFile(design);
    dispatch.openChosenFile(runSheet);
    dispatch.openChosenFile(curve);
    EXPECT_EQ(calls, (QStringList{"design " + design, "runsheet " + runSheet, "curve " + curve}));
    // The newest entry comes first, so the list is the reverse of the order in which the three
    // files were opened.
    EXPECT_EQ(recent.entries(), (QStringList{curve, runSheet, design}));
    EXPECT_EQ(registry->DesignCount, 1);
    EXPECT_EQ(registry->RunShCount, 1);
    EXPECT_EQ(registry->findKind(ChildKind::RunSheet)->windowTitle(), "R1");
    EXPECT_EQ(registry->MaSuCount, 1);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(OpenDispatchTest, ReportsOpenAsRtfOrPlainText)
{
    const QString rtf = file("Notes.rtf");
    const QString txt = file("Log.TXT");
    dispatch.adpMRUClick(rtf);
    dispatch.adpMRUClick(txt);
    ASSERT_EQ(registry->ReportCount, 2);
    // Position 0 is the window opened last, here the text file; the RTF report has moved to
    // position 1.
    auto* textReport = static_cast<TestReport*>(registry->MDIChildren(0));
    auto* rtfReport = static_cast<TestReport*>(registry->MDIChildren(1));
    // Format 1 marks an RTF report and 2 plain text. The registry holds the value while the window
    // is being constructed.
    EXPECT_EQ(rtfReport->format, 1);
    EXPECT_EQ(rtfReport->path, rtf);
    EXPECT_EQ(rtfReport->windowTitle(), "Notes");
    EXPECT_EQ(textReport->format, 2);
    EXPECT_EQ(textReport->windowTitle(), "Log");
    EXPECT_EQ(recent.entries(), (QStringList{txt, rtf}));
}

TEST_F(OpenDispatchTest, MissingRecentFileIsRefusedAndStaysOnTop)
{
    const QString present = file("Here.svu");
    const QString missing = dir.filePath("Gone.svu");
    recent.add(missing);
    recent.add(present);
    dispatch.adpMRUClick(missing);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text,
              "The File: ' " + missing + " ' you are trying to open does not exist. Operation Canceled.");
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(registry->childCount(), 0);
    // The click moves the missing file from second place to the top although nothing was opened;
    // it is not dropped from the list.
    EXPECT_EQ(recent.entries(), (QStringList{missing, present}));
}

TEST_F(OpenDispatchTest, UnknownExtensionOpensNothingAndSaysNothing)
{
    QString pending = file("notes.docx");
    dispatch.adpMRUClick(pending);
    dispatch.OPEN_FILE_EXTERNAL(pending);
    // A path of unknown kind is left as it was, whereas one of a known kind is emptied even if its
    // reader fails.
    EXPECT_EQ(pending, dir.filePath("notes.docx"));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(registry->childCount(), 0);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(OpenDispatchTest, KindWithoutReaderSaysSo)
{
    // Shares the registry and the recent list with the fixture's dispatcher but has no readers of
    // its own.
    OpenDispatch bare(*registry, recent);
    bare.openChosenFile(file("D1.svu"));
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "Stratavue Design files cannot be opened in this version of Stratavue.");
    EXPECT_EQ(registry->childCount(), 0);
}

TEST_F(OpenDispatchTest, CommandLineDesignTakesItsStoredName)
{
    file("D1.svu");
    // A path relative to the current folder still gives a full path in the recent-files list.
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process, so it is changed only for the one call and
    // put back right after it.
    QDir::setCurrent(dir.path());
    QString pending = "D1.svu";
    dispatch.OPEN_FILE_EXTERNAL(pending);
    QDir::setCurrent(previous);
    EXPECT_TRUE(pending.isEmpty());
    ASSERT_EQ(registry->DesignCount, 1);
    EXPECT_EQ(registry->topChild()->windowTitle(), "StoredName");
    // The entry joins the opened file's folder to the stored name and the kind's suffix, so D1.svu
    // is listed as StoredName.svu.
    EXPECT_EQ(recent.entries(), QStringList{dir.path() + "/StoredName.svu"});
}

TEST_F(OpenDispatchTest, CommandLineFileRefusedByItsReaderChangesNoOtherWindow)
{
    // Leaves a design on top that has nothing to do with the file. As the refused reader opens
    // nothing, renaming the top child regardless would give this one a wrong title.
    registry->NewDesignClick();
    readerSucceeds = false;
    QString pending = file("Broken.svu");
    dispatch.OPEN_FILE_EXTERNAL(pending);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(registry->topChild()->windowTitle(), "Design1");
    EXPECT_TRUE(recent.entries().isEmpty());
}

TEST_F(OpenDispatchTest, CommandLineRunSheetAndCurveTakeTheNamesTheirFilesStore)
{
    RunSheetData sheet;
    sheet.designName = "D1";
    sheet.machineName = "M1";
    sheet.runSheetName = "Batch7";
    // The file name differs from the stored Batch7, so the title shows which of the two was used.
    const QString runSheetPath = dir.filePath("copy.rst");
    writeRunSheetFile(runSheetPath.toStdString(), sheet);
    QString pending = runSheetPath;
    dispatch.OPEN_FILE_EXTERNAL(pending);
    ASSERT_EQ(registry->RunShCount, 1);
    EXPECT_EQ(registry->topChild()->windowTitle(), "Batch7");

    MeasuredCurve curve;
    curve.curve = {{400.0, 50.0}, {500.0, 60.0}};
    curve.fileName = "Film on glass.msd";
    const QString curvePath = dir.filePath("c.msd");
    writeMeasuredCurveFile(curvePath.toStdString(), curve);
    pending = curvePath;
    dispatch.OPEN_FILE_EXTERNAL(pending);
    auto* manager = dynamic_cast<TestManager*>(registry->topChild());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->curveCaption, "Film on glass.msd");
    // Batch7 is stored without a suffix and gets ".rst", while the curve's stored name already
    // ends in ".msd" and is used as it is.
    EXPECT_EQ(recent.entries(), (QStringList{dir.path() + "/Film on glass.msd", dir.path() + "/Batch7.rst"}));

    // Reports join no list on this road.
    pending = file("Notes.rtf");
    dispatch.OPEN_FILE_EXTERNAL(pending);
    EXPECT_EQ(registry->ReportCount, 1);
    EXPECT_EQ(recent.entries().size(), 2);
}

TEST_F(OpenDispatchTest, NothingAReaderThrowsEscapesAnOpenCommand)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        // A message without %1, like that of the file error, must be shown exactly as the
        // exception carries it.
        QString message; // the error shown; %1 is the path
    };
    const Case cases[] = {
        {"no memory", [] { throw std::bad_alloc(); },
         "There is not enough memory to open the file ' %1 '. Operation Canceled."},
        {"file error", [] { throw FileIoError("Cannot read the file x (it is not a regular file).", "x"); },
         "Cannot read the file x (it is not a regular file)."},
        {"other", [] { throw std::length_error("vector"); },
         "The file ' %1 ' cannot be opened: vector. Operation Canceled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DocumentKind kind :
             {DocumentKind::Design, DocumentKind::RunSheet, DocumentKind::MeasuredCurve})
            dispatch.registerReader(kind, [&](const QString&) -> bool {
                // c is captured by reference, which holds because these readers are called only
                // within this pass of the loop and the next pass registers new ones.
                c.raise();
                return true;
            });
        const QString path = file("Bad.rst");
        QString pending = file("Bad.svu");
        // Kept as a copy because OPEN_FILE_EXTERNAL empties pending, while the message still has
        // to be compared with the path.
        const QString designPath = pending;
        // Drops the messages of the previous case, so the three counted below are one for each way
        // of opening.
        messages.clear();
        EXPECT_NO_THROW(dispatch.openChosenFile(path));
        EXPECT_NO_THROW(dispatch.adpMRUClick(file("Bad.msd")));
        EXPECT_NO_THROW(dispatch.OPEN_FILE_EXTERNAL(pending));
        EXPECT_TRUE(pending.isEmpty());
        ASSERT_EQ(messages.texts().size(), 3u);
        EXPECT_EQ(messages.texts()[0], QString(c.message).replace("%1", path));
        EXPECT_EQ(messages.texts()[2], QString(c.message).replace("%1", designPath));
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
        EXPECT_EQ(registry->childCount(), 0);
    }
}

TEST_F(OpenDispatchTest, SummaryGoesToTheMonitorNotesWhenTheMonitorIsOnTop)
{
    const QString summary = file("Run.rtf");
    dispatch.openSummaryFile(summary);
    EXPECT_EQ(registry->ReportCount, 1);
    // Closing the report brings the count back to 0, so the later check can show that the monitor
    // took the summary and no report was opened.
    registry->topChild()->closeWindow();

    auto* monitor = static_cast<TestMonitor*>(registry->openDepositionMonitor());
    ASSERT_NE(monitor, nullptr);
    dispatch.openSummaryFile(summary);
    EXPECT_EQ(monitor->notes, summary);
    EXPECT_EQ(registry->ReportCount, 0);
    // The same file was opened twice, once as a report and once as notes, and still stands in the
    // list a single time.
    EXPECT_EQ(recent.entries(), QStringList{summary});
}

} // namespace
