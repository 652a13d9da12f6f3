// The monitor's reports through real clicks: the run summary from the templates, the workbook
// export of a browsed run's logs, and the production data log browser's listing, Open, Delete and
// summary.
#include "app/TMainForm.h"
#include "materials/TFrmMSlist.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogBrowser.h"
#include "monitor/model/logs/LogRecords.h"
#include "monitor/model/logs/LogViewRows.h"
#include "monitor/model/reports/MonitorSummary.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/process/TFrmOpenLOG.h"
#include "monitor/config/IOAssignmentPage.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/RtfReader.h"
#include "ui/TemplateReport.h"

#include "support/DesktopKeys.h"
#include "support/DocumentTables.h"
#include "support/FakeSerialPort.h"
#include "support/LogArchiveFixture.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/MonitorTestHost.h"
#include "support/ZipMemberText.h"
#include "support/EditorReading.h"
#include "support/EventLoopStretch.h"
#include "support/ManyScanJpeg.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QStyle>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <random>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Tests the monitor's summaries, workbook exports and log browser by writing real log files into a
// copy of the program folder and then clicking through the windows as a user would. The helpers
// encode records to disk, the fixture opens the main window over them, and the browser's user part
// runs inside the call that opens it. Opening a run only leaves its paths in the monitor state;
// the viewer pages load them on a separate command. Merges, loads and exports finish off the
// window's thread, so checks on their results come after a wait, and delays inside the monitor
// pass by advancing a virtual clock.
void writeData(const fs::path& path, const std::vector<TDataLogRecord>& records)
{
    // Opening without append truncates, so an empty record list leaves a file of zero bytes. The
    // tests use that to make a log that exists but holds no run.
    std::ofstream out(path, std::ios::binary);
    for (const TDataLogRecord& r : records) {
        const auto bytes = encodeDataLogRecord(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

// The event log of a run carries the same file name as its data log and differs only in the
// folder, so callers pass the same name to both writers.
void writeEvents(const fs::path& path, const std::vector<TEventLogRecord>& records)
{
    std::ofstream out(path, std::ios::binary);
    for (const TEventLogRecord& r : records) {
        const auto bytes = encodeEventLogRecord(r);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
}

// The layer number is fixed at 2, which the export test later looks for as a numeric cell. Tests
// that need a damaged record build a sound one here and then overwrite its time stamp.
TDataLogRecord dataRecord(const CivilDateTime& at, const std::string& run, double pressure)
{
    TDataLogRecord r;
    r.TimeStamp = logDateTimeFromCivil(at);
    r.RunNumber = run;
    r.ChamberPressure = pressure;
    r.LayerNumber = 2;
    return r;
}

// Qt turns paragraph and table cell boundaries into line breaks here, so a table row does not come
// out as one line. Search for the text of single cells, not for whole rows.
QString editorText(QTextEdit* editor)
{
    return editor->document()->toPlainText();
}

// Sets up the main window over a program folder copy with three logs: two runs of AR2 and an empty
// log of BP. The monitor window is registered but not opened, so a test must call openMonitor
// before it uses the monitor pointer. The folder copy is declared before the window, so the window
// is destroyed first and its files are still there while it closes.
class MonitorReportsTest : public ::testing::Test
{
protected:
    // The part before " D-" is the run sheet the browser groups by. The date in the name is month
    // first, so D-3-7-09 is 7 March 2009, while the screens show the same day as 07.03.2009.
    static constexpr const char* kPast = "AR2 D-3-7-09 T-14-05-09.dml";
    static constexpr const char* kLater = "AR2 D-3-8-09 T-09-00-00.dml";
    static constexpr const char* kEmpty = "BP D-3-9-09 T-10-00-00.dml";

    MonitorReportsTest()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        // With the main window's own timer stopped, it cannot fire between the steps of a test.
        form->Timer1->setEnabled(false);
        form->show();
        registerDepositionMonitor(form->registry(), [this] { return monitorTestHost(*form, clock); });
        const DataFolders& f = dataFolders();
        fs::create_directories(f.LogDataFolder);
        fs::create_directories(f.LogEventFolder);
        // The first and last stamps give the run its length: from 14:05:09 to 15:07:14 is
        // 01:02:05, which the browser's list must show. The first and last pressures, 2.5e-6 and
        // 4.5e-6, come back in the export test.
        writeData(fs::path(f.LogDataFolder) / kPast,
                  {dataRecord({2009, 3, 7, 14, 5, 9, 0}, "RUN 1", 2.5e-6),
                   dataRecord({2009, 3, 7, 14, 5, 10, 0}, "RUN 1", 3.5e-6),
                   dataRecord({2009, 3, 7, 15, 7, 14, 0}, "RUN 1", 4.5e-6)});
        TEventLogRecord e;
        e.Event = "Deposit";
        e.RunNumber = "RUN 1";
        e.Layer = 1;
        e.StateStart = logDateTimeFromCivil({2009, 3, 7, 14, 5, 9, 0});
        e.StateTime = "00:00:05";
        // Only this run gets an event log. RUN 2 has a data log alone, and the browser is still
        // expected to list it.
        writeEvents(fs::path(f.LogEventFolder) / kPast, {e});
        writeData(fs::path(f.LogDataFolder) / kLater,
                  {dataRecord({2009, 3, 8, 9, 0, 0, 0}, "RUN 2", 1e-6), dataRecord({2009, 3, 8, 10, 0, 0, 0}, "RUN 2", 1e-6)});
        writeData(fs::path(f.LogDataFolder) / kEmpty, {});
    }

    // Yields null when the window on top is not the monitor, so callers assert on the result. The
    // pointer is also kept in the fixture, because the log pages, the scheduler and the editors
    // are reached through it afterwards.
    TFrmDEPMO* openMonitor()
    {
        form->DepositionMonitor1Click();
        monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
        return monitor;
    }

    // The cell's rectangle is in the coordinates of the grid's viewport, so the click has to go to
    // the viewport; sent to the grid itself it would be off by the headers and the frame.
    static void clickCell(QTableWidget* grid, int row, int column)
    {
        const QRect rect = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Opens the browser from the Tools menu; `user` plays the user's part while it is shown.
    void browse(const std::function<void(TFrmOpenLOG&)>& user)
    {
        // While this scope lives, a modal dialog is handed to the function instead of blocking in
        // its own loop, so the user's part has ended and the browser is closed by the time browse
        // returns. A failed ASSERT inside the user's part leaves only that lambda: the dialog is
        // still closed and the test goes on after browse.
        ModalRunnerScope scope([&](QDialog& dialog) {
            dialog.show();
            // The cast is unchecked, so nothing in the user's part may open another modal dialog;
            // questions go through the message responder, whose answers are queued beforehand.
            user(static_cast<TFrmOpenLOG&>(dialog));
            dialog.close();
            return 0;
        });
        // Triggering a disabled action does nothing, and the checks in the user's part would then
        // be skipped without a failure. This line turns that case into one.
        ASSERT_TRUE(form->Open_DLF->isEnabled());
        form->Open_DLF->trigger();
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    VirtualClock clock;
    TFrmDEPMO* monitor = nullptr;
};

TEST_F(MonitorReportsTest, BrowserListsRunsOpensOneAndItsDataLogExports)
{
    ASSERT_NE(openMonitor(), nullptr);
    browse([&](TFrmOpenLOG& b) {
        EXPECT_EQ(b.size(), QSize(699, 496));
        EXPECT_EQ(b.windowTitle(), "Open Production Data Log File");
        // The grid keeps 15 rows however few sheets there are, with empty text in the unused ones.
        // The two AR2 logs share one row, which puts BP in the second.
        EXPECT_EQ(b.F1Book1->rowCount(), 15);
        EXPECT_EQ(b.F1Book1->item(0, 0)->text(), "AR2");
        EXPECT_EQ(b.F1Book1->item(1, 0)->text(), "BP");
        EXPECT_FALSE(b.ToolButton18->isEnabled());

        clickCell(b.F1Book1, 0, 0);
        EXPECT_EQ(b.Panel4->text(), "AR2");
        EXPECT_EQ(b.F1Book1->item(0, 0)->background().color(), QColor(0, 255, 0));
        QTest::mouseClick(b.PageControl1->tabBar(), Qt::LeftButton, {},
                          b.PageControl1->tabBar()->tabRect(TFrmOpenLOG::RunsPage).center());
        ASSERT_EQ(b.PageControl1->currentIndex(), TFrmOpenLOG::RunsPage);
        EXPECT_EQ(b.F1Book2->rowCount(), 15);
        // Run number, time and date of the first record, time and date of the last, then the time
        // between them.
        const QStringList first = {"RUN 1", "14:05:09", "07.03.2009", "15:07:14", "07.03.2009", "01:02:05"};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(b.F1Book2->item(0, c)->text(), first[c]) << c;
        EXPECT_EQ(b.F1Book2->item(1, 0)->text(), "RUN 2");
        EXPECT_EQ(b.F1Book2->item(2, 0)->text(), "");

        // The click lands in the fourth column on purpose: a click anywhere in the row must mark
        // the run, not just one on its number.
        clickCell(b.F1Book2, 0, 3);
        EXPECT_EQ(b.markedRun(), 0);
        ASSERT_TRUE(b.ToolButton18->isEnabled());
        QTest::mouseClick(b.ToolButton18, Qt::LeftButton);
        EXPECT_FALSE(b.isVisible());
    });
    MonitorState& state = form->monitorState();
    // Open in the browser only leaves the pair's paths and title in the state and closes. The
    // viewers read nothing until Open_DL_EL_File fires below, which is why the export button is
    // still disabled at that point.
    EXPECT_EQ(state.PendingDataLogFile, dataFolders().LogDataFolder + kPast);
    EXPECT_EQ(state.PendingEventLogFile, dataFolders().LogEventFolder + kPast);
    EXPECT_EQ(state.PendingRunLogTitle, "AR2 D-3-7-09 T-14-05-09");

    LogViewerPages& pages = monitor->logPages();
    ASSERT_TRUE(pages.Open_DL_EL_File->isEnabled());
    EXPECT_FALSE(pages.ExcelDLog->isEnabled());
    pages.Open_DL_EL_File->fire();
    ASSERT_TRUE(waitUntil([&] { return !pages.loading(); })); // the chart loads off the window's thread
    ASSERT_EQ(pages.DLLV->model()->rowCount(), 3);
    ASSERT_TRUE(pages.ExcelDLog->isEnabled());
    ASSERT_TRUE(pages.ExcelELog->isEnabled());

    std::vector<std::string> opened;
    // Replaces the opening of a finished workbook, so the test collects the paths and starts no
    // spreadsheet program.
    pages.openExportedFile = [&](const std::string& path) { opened.push_back(path); };
    // The rows are written off the window's thread: the click returns before the workbook is there.
    QTest::mouseClick(pages.ExcelDLog, Qt::LeftButton);
    EXPECT_TRUE(pages.exporting());
    EXPECT_TRUE(opened.empty());
    // The other export button is locked while one export runs, so the event log can be exported
    // only after the wait below.
    EXPECT_FALSE(pages.ExcelELog->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !pages.exporting(); }));
    QTest::mouseClick(pages.ExcelELog, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !pages.exporting(); }));
    // The text after << is evaluated only when the check fails. That is why front() may stand here
    // although the list is empty whenever the check passes.
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], dataFolders().ExportFolder + "AR2 D-3-7-09 T-14-05-09 Data Log.xlsx");
    // The texts are looked for in the sheet's own XML, so the workbook must carry its strings
    // inside the cells. A change to a shared string table would break these checks even if the
    // workbook looked the same in a spreadsheet.
    const std::string strings = zipMemberText(opened[0], "xl/worksheets/sheet1.xml");
    for (const char* text : {"AR2 D-3-7-09 T-14-05-09", "Chamber Press [Torr]", "COMM VCX-20", "15:07:14",
                             "07.03.2009", "RUN 1"})
        EXPECT_NE(strings.find(text), std::string::npos) << text;
    // The readings are numbers a spreadsheet can sum, shown as the view shows them.
    const std::string cells = zipMemberText(opened[0], "xl/worksheets/sheet1.xml");
    for (const char* value : {"<v>2.5E-06</v>", "<v>4.5E-06</v>", "<v>2</v>"})
        EXPECT_NE(cells.find(value), std::string::npos) << value;
    // The pressure 2.5e-6 is stored as the number 2.5E-06 and appears as 2.50E-6 through the cell
    // format 0.00E-0. Finding the formatted text in the sheet would mean it had been written as a
    // string, which cannot be summed.
    EXPECT_EQ(strings.find("2.50E-6"), std::string::npos);
    EXPECT_NE(zipMemberText(opened[0], "xl/styles.xml").find("formatCode=\"0.00E-0\""), std::string::npos);
    const std::string events = zipMemberText(opened[1], "xl/worksheets/sheet1.xml");
    for (const char* text : {"Process Time", "Deposit", "00:00:05"})
        EXPECT_NE(events.find(text), std::string::npos) << text;
    EXPECT_TRUE(pages.StatusBar2->text().isEmpty());
    EXPECT_TRUE(pages.ExcelDLog->isEnabled());

    // Deleting the pair the viewers show returns them to the monitor's own logs first.
    messages.queueAnswer(MessageAnswer::Yes);
    browse([&](TFrmOpenLOG& b) {
        clickCell(b.F1Book1, 0, 0);
        clickCell(b.F1Book2, 0, 0);
        QTest::mouseClick(b.ToolButton19, Qt::LeftButton);
    });
    // Without the pair there is nothing left to view or open, so the viewers leave it, the pending
    // path is emptied and the export button locks again. The row count differing from the run's 3
    // shows that the table itself was refilled too.
    EXPECT_FALSE(fs::exists(dataFolders().LogDataFolder + kPast));
    EXPECT_FALSE(pages.viewsOpenedPair());
    EXPECT_FALSE(pages.ExcelDLog->isEnabled());
    EXPECT_TRUE(state.PendingDataLogFile.empty());
    EXPECT_NE(pages.DLLV->model()->rowCount(), 3);
}

TEST_F(MonitorReportsTest, DamagedRecordsAreMarkedInTheViewersAndPassedOverByTheBrowser)
{
    // A power cut's zeros first, then NaN and absurd stamps between and after two sound records.
    const char* name = "DMG D-3-9-09 T-10-00-00.dml";
    const DataFolders& f = dataFolders();
    // Each of these three records is sound apart from its stamp, so the stamp alone has to be
    // enough to mark it as damaged.
    TDataLogRecord nanStamp = dataRecord({2009, 3, 9, 10, 0, 5, 0}, "RUN 9", 1e-6);
    nanStamp.TimeStamp = std::nan("");
    TDataLogRecord absurd = dataRecord({2009, 3, 9, 10, 0, 20, 0}, "RUN 9", 1e-6);
    absurd.TimeStamp = 1e300;
    TDataLogRecord early = absurd;
    early.TimeStamp = -1e9;
    // With the zeros put in front and the random bytes behind, the file holds seven records:
    // zeros, 10:00:00, NaN, 10:00:10, 1e300, -1e9, random. The sound ones end up in rows 1 and 3
    // and the damaged ones in rows 0, 2, 4, 5 and 6. Moving a record here moves the rows checked
    // below.
    writeData(fs::path(f.LogDataFolder) / name,
              {dataRecord({2009, 3, 9, 10, 0, 0, 0}, "RUN 9", 1e-6), nanStamp,
               dataRecord({2009, 3, 9, 10, 0, 10, 0}, "RUN 9", 2e-6), absurd, early});
    {
        // The zeros go in front of the sound records, random bytes behind them.
        const std::vector<std::uint8_t> rest = readFileBytes(fs::path(f.LogDataFolder) / name);
        std::vector<std::uint8_t> bytes(kDataLogRecordSize, 0);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        // The seed is fixed, and the standard defines this engine's output, so the same bytes are
        // written on each run and platform.
        std::mt19937 random(98);
        for (std::size_t i = 0; i < kDataLogRecordSize; ++i)
            bytes.push_back(static_cast<std::uint8_t>(random()));
        // The index is the start of the last record plus 132. With a plausible length there, the
        // record cannot be rejected for its run number's length and must be recognised by
        // something else.
        bytes[bytes.size() - kDataLogRecordSize + 132] = 5; // a run number's length within its field
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before the browser reads it. It replaces the version written above.
        std::ofstream(fs::path(f.LogDataFolder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TEventLogRecord e;
    e.Event = "Deposit";
    e.RunNumber = "RUN 9";
    e.StateStart = logDateTimeFromCivil({2009, 3, 9, 10, 0, 0, 0});
    e.StateTime = "00:00:10";
    // Left at its defaults and written as the second record, this is the damaged one the event
    // viewer must report: 1 of 2.
    TEventLogRecord zero;
    writeEvents(fs::path(f.LogEventFolder) / name, {e, zero});

    ASSERT_NE(openMonitor(), nullptr);
    browse([&](TFrmOpenLOG& b) {
        ASSERT_EQ(b.F1Book1->item(2, 0)->text(), "DMG");
        clickCell(b.F1Book1, 2, 0);
        QTest::mouseClick(b.PageControl1->tabBar(), Qt::LeftButton, {},
                          b.PageControl1->tabBar()->tabRect(TFrmOpenLOG::RunsPage).center());
        // Only the two sound records count towards the run: from 10:00:00 to 10:00:10 is 10
        // seconds. If one of the absurd stamps were taken in, the end or the length would be far
        // off.
        const QStringList run = {"RUN 9", "10:00:00", "09.03.2009", "10:00:10", "09.03.2009", "00:00:10"};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(b.F1Book2->item(0, c)->text(), run[c]) << c;
        clickCell(b.F1Book2, 0, 3);
        QTest::mouseClick(b.ToolButton18, Qt::LeftButton);
    });
    LogViewerPages& pages = monitor->logPages();
    // Clears what came before, so the single message counted below is the one from loading the
    // pair.
    messages.clear();
    pages.Open_DL_EL_File->fire();
    ASSERT_TRUE(waitUntil([&] { return !pages.loading(); }));
    const auto cell = [](QTableView* view, int row, int column) {
        return view->model()->index(row, column).data().toString();
    };
    // The viewer says how many records are damaged as the pair opens.
    ASSERT_EQ(messages.texts().size(), 1u);
    // A single arg fills both places, because Qt replaces every occurrence of the lowest numbered
    // marker. The wording follows the count: "records" for 5 and "record" for 1.
    EXPECT_EQ(messages.texts()[0],
              QString("The data log \"%1\" holds 5 damaged records of 7; they show as \"Damaged record\" and are "
                      "left out of the chart.\nThe event log \"%1\" holds 1 damaged record of 2; they show as "
                      "\"Damaged record\".")
                  .arg(name));
    ASSERT_EQ(pages.DLLV->model()->rowCount(), 7);
    // A damaged row carries the text in its second column and leaves the date column blank, so no
    // time or date made from broken bytes is shown.
    for (int row : {0, 2, 4, 5, 6}) {
        EXPECT_EQ(cell(pages.DLLV, row, 1), kDamagedRowText) << row;
        EXPECT_EQ(cell(pages.DLLV, row, 2), "") << row;
    }
    EXPECT_EQ(cell(pages.DLLV, 1, 1), "10:00:00");
    EXPECT_EQ(cell(pages.DLLV, 3, 2), "09.03.2009");
    ASSERT_EQ(pages.ELLV->model()->rowCount(), 2);
    EXPECT_EQ(cell(pages.ELLV, 0, 1), "Deposit");
    EXPECT_EQ(cell(pages.ELLV, 1, 1), kDamagedRowText);
    // The text stands whole in its cell: the views elide what is wider than the cell's text room.
    for (QTableView* view : {pages.DLLV, pages.ELLV}) {
        // Qt's styles keep this margin on both sides of a cell's text, so the text fits when its
        // width plus twice the margin is no more than the column's width.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        EXPECT_LE(view->fontMetrics().horizontalAdvance(QString::fromLatin1(kDamagedRowText)) + 2 * margin,
                  view->columnWidth(1))
            << view->objectName().toStdString();
    }
}

TEST_F(MonitorReportsTest, DeleteRemovesAPastPairRefusesTheLiveOneAndTheSummaryListsTheRuns)
{
    ASSERT_NE(openMonitor(), nullptr);
    // The returned name has no extension, so ".dml" is added wherever the file is meant. The log
    // file already exists once the run is started, before it has a record.
    const std::string live = monitor->logging().startRun("LIVE");
    const DataFolders& f = dataFolders();
    ASSERT_TRUE(fs::exists(fs::path(f.LogDataFolder) / (live + ".dml")));

    // The logger's own pair with a record in it is listed but cannot be deleted.
    {
        std::ofstream out(fs::path(f.LogDataFolder) / (live + ".dml"), std::ios::binary | std::ios::app);
        const auto bytes = encodeDataLogRecord(dataRecord({2026, 12, 13, 8, 0, 0, 0}, "LIVE 1", 1e-6));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    browse([&](TFrmOpenLOG& b) {
        ASSERT_EQ(b.F1Book1->item(2, 0)->text(), "LIVE");
        clickCell(b.F1Book1, 2, 0);
        clickCell(b.F1Book2, 0, 0);
        // Delete is offered for the live log as for the others. The refusal comes as a message
        // after the click, so a disabled button would be the wrong result here.
        ASSERT_TRUE(b.ToolButton19->isEnabled());
        QTest::mouseClick(b.ToolButton19, Qt::LeftButton);
    });
    // One message means the refusal came without a question first; no answer is queued for one.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("logging")) << messages.texts()[0].toStdString();
    EXPECT_TRUE(fs::exists(fs::path(f.LogDataFolder) / (live + ".dml")));
    messages.clear();

    browse([&](TFrmOpenLOG& b) {
        clickCell(b.F1Book1, 0, 0);
        clickCell(b.F1Book2, 0, 0);
        // No: nothing changes.
        messages.queueAnswer(MessageAnswer::No);
        QTest::mouseClick(b.ToolButton19, Qt::LeftButton);
        EXPECT_TRUE(fs::exists(fs::path(f.LogDataFolder) / kPast));
        messages.queueAnswer(MessageAnswer::Yes);
        QTest::mouseClick(b.ToolButton19, Qt::LeftButton);
        // Two messages stand for the two questions, the one answered No and the one answered Yes.
        // The deletion itself reports nothing further.
        ASSERT_EQ(messages.messages().size(), 2u);
        EXPECT_TRUE(messages.texts()[1].startsWith(
            "You are about to delete the Production Data Log File with the Run Number RUN 1 from the database."));
        // Both files of the pair go. The sheet stays selected and its list is read again, so RUN 2
        // moves from the second row to the first.
        EXPECT_FALSE(fs::exists(fs::path(f.LogDataFolder) / kPast));
        EXPECT_FALSE(fs::exists(fs::path(f.LogEventFolder) / kPast));
        EXPECT_EQ(b.Panel4->text(), "AR2");
        EXPECT_EQ(b.F1Book2->item(0, 0)->text(), "RUN 2");
        EXPECT_EQ(b.F1Book2->item(1, 0)->text(), "");

        b.PageControl1->setCurrentIndex(TFrmOpenLOG::RunsPage);
        ASSERT_TRUE(b.JvXPB2->isEnabled());
        QTest::mouseClick(b.JvXPB2, Qt::LeftButton);
        ASSERT_TRUE(waitUntilReadIn(b));
        EXPECT_TRUE(b.PageControl1->isTabVisible(TFrmOpenLOG::SummaryPage));
        EXPECT_EQ(b.PageControl1->currentIndex(), TFrmOpenLOG::SummaryPage);
        // With RUN 1 deleted the summary has RUN 2 left to list: it starts at 09:00:00 and its
        // second record is at 10:00:00, hence the length 01:00:00.
        const QString summary = editorText(b.RichViewEdit1);
        EXPECT_TRUE(summary.contains("AR2")) << summary.toStdString();
        EXPECT_TRUE(summary.contains("RUN 2"));
        EXPECT_TRUE(summary.contains("09:00:00"));
        EXPECT_TRUE(summary.contains("01:00:00"));
        EXPECT_TRUE(b.ToolButton1->isEnabled());
    });
    // Closing clears the summary.
    ASSERT_NE(logBrowserWindow(), nullptr);
    // The browser window outlives its closing, so its editor can still be looked at and whatever
    // was left in it would show at the next opening.
    EXPECT_TRUE(logBrowserWindow()->RichViewEdit1->document()->isEmpty());
    EXPECT_FALSE(logBrowserWindow()->PageControl1->isTabVisible(TFrmOpenLOG::SummaryPage));

    // A summary still merging when the window closes is not appended after the closing.
    browse([&](TFrmOpenLOG& b) {
        clickCell(b.F1Book1, 0, 0);
        b.PageControl1->setCurrentIndex(TFrmOpenLOG::RunsPage);
        QTest::mouseClick(b.JvXPB2, Qt::LeftButton);
    });
    // The merge goes on after the window has closed. The wait lets it finish and processEvents
    // delivers what it may have queued; without both, the editor would look empty simply because
    // the result had not arrived yet.
    ASSERT_TRUE(waitUntilReadIn(*logBrowserWindow()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(logBrowserWindow()->RichViewEdit1->document()->isEmpty());

    browse([&](TFrmOpenLOG& b) {
        clickCell(b.F1Book1, 0, 0);
        // A finished summary brings its own page to the front, so the runs page is selected again
        // before the button is clicked.
        const auto askSummary = [&] {
            b.PageControl1->setCurrentIndex(TFrmOpenLOG::RunsPage);
            QTest::mouseClick(b.JvXPB2, Qt::LeftButton);
        };
        // Delete Summary drops the summaries asked for before it: the one merging and the one waiting.
        askSummary();
        // The second request is made while the first is still being merged, so one is running and
        // one is queued when Delete Summary is clicked.
        askSummary();
        QTest::mouseClick(b.ToolButton10, Qt::LeftButton);
        ASSERT_TRUE(waitUntilReadIn(b));
        QCoreApplication::processEvents();
        EXPECT_TRUE(b.RichViewEdit1->document()->isEmpty());
        EXPECT_FALSE(b.PageControl1->isTabVisible(TFrmOpenLOG::SummaryPage));

        // Each summary appended is shown from its start at the left: its heading in view, at the
        // view's top unless the view is scrolled to the end, and centred as the template has it.
        QTextEdit* summary = b.RichViewEdit1;
        const QString heading = "Stratavue - Production Data Log Summary";
        // The headings are counted to show that summaries are appended: after the third request
        // there must be three. The last heading is the newest one, so its position is what the
        // view is measured against.
        for (int count = 1; count <= 4; ++count) {
            askSummary();
            ASSERT_TRUE(waitUntilReadIn(b));
            QCoreApplication::processEvents();
            const QString text = editorText(summary);
            ASSERT_EQ(text.count(heading), count) << text.toStdString();
            QTextCursor start(summary->document());
            start.setPosition(int(text.lastIndexOf(heading)));
            const QRect shown = summary->cursorRect(start);
            const QScrollBar* down = summary->verticalScrollBar();
            EXPECT_EQ(summary->horizontalScrollBar()->value(), 0) << count;
            EXPECT_GE(shown.top(), 0) << count;
            // A heading less than one line below the top edge counts as being at the top. When too
            // little text follows it to fill the view, it cannot get that far up, and the scroll
            // bar standing at its end is accepted instead.
            EXPECT_TRUE(shown.top() < shown.height() || down->value() == down->maximum()) << count;
            EXPECT_LE(shown.bottom(), summary->viewport()->height()) << count;
            EXPECT_EQ(start.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << count;
        }
    });
}

// The same paths on the X server, by clicks at the drawn controls.
class MonitorReportsOnDesktop : public MonitorReportsTest
{
protected:
    // Opens the past run AR2 RUN 1 from the browser into the viewers.
    LogViewerPages& openPastRun()
    {
        // Needs openMonitor first, since the viewers belong to the monitor window. The first sheet
        // and first run are clicked, which is RUN 1 only while no earlier AR2 log has been added.
        browse([&](TFrmOpenLOG& b) {
            clickCell(b.F1Book1, 0, 0);
            clickCell(b.F1Book2, 0, 0);
            QTest::mouseClick(b.ToolButton18, Qt::LeftButton);
        });
        LogViewerPages& pages = monitor->logPages();
        pages.Open_DL_EL_File->fire();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a reference.
        EXPECT_TRUE(waitUntil([&] { return !pages.loading(); }));
        return pages;
    }
};

// An empty log (a run with data logging disabled) is listed as empty, can be deleted, and blocks
// none of the runs listed after it.
TEST_F(MonitorReportsOnDesktop, AnEmptyLogIsListedAndDeletedAndTheRunsAfterItStayUsable)
{
    if (!desktop::showActive(*form))
        GTEST_SKIP() << "the platform gives the window no focus";
    const char* emptyRun = "AR2 D-3-1-09 T-08-00-00.dml"; // listed before the two runs of AR2
    writeData(fs::path(dataFolders().LogDataFolder) / emptyRun, {});
    ASSERT_NE(openMonitor(), nullptr);
    browse([&](TFrmOpenLOG& b) {
        clickCell(b.F1Book1, 0, 0);
        QTest::mouseClick(b.PageControl1->tabBar(), Qt::LeftButton, {},
                          b.PageControl1->tabBar()->tabRect(TFrmOpenLOG::RunsPage).center());
        ASSERT_EQ(b.PageControl1->currentIndex(), TFrmOpenLOG::RunsPage);
        // With no record to take a run number from, the first column carries the fixed text for an
        // empty log and the start time stays blank.
        EXPECT_EQ(b.F1Book2->item(0, 0)->text(), kEmptyLogText);
        EXPECT_EQ(b.F1Book2->item(0, 1)->text(), "");
        EXPECT_EQ(b.F1Book2->item(1, 0)->text(), "RUN 1");
        EXPECT_TRUE(b.JvXPB2->isEnabled());

        // A run after the empty log can be marked and opened.
        clickCell(b.F1Book2, 2, 3);
        // The third row is RUN 2, as the empty log takes the first row and RUN 1 the second.
        EXPECT_EQ(b.markedRun(), 2);
        EXPECT_TRUE(b.ToolButton18->isEnabled());
        EXPECT_TRUE(b.ToolButton19->isEnabled());

        // The empty log itself: nothing to open, but it can be deleted.
        clickCell(b.F1Book2, 0, 0);
        EXPECT_EQ(b.markedRun(), 0);
        EXPECT_FALSE(b.ToolButton18->isEnabled());
        ASSERT_TRUE(b.ToolButton19->isEnabled());
        messages.queueAnswer(MessageAnswer::Yes);
        QTest::mouseClick(b.ToolButton19, Qt::LeftButton);
        ASSERT_EQ(messages.texts().size(), 1u);
        // The question names the file, since an empty log has no run number to name.
        EXPECT_EQ(messages.texts()[0], "You are about to delete the empty Production Data Log File "
                                       "AR2 D-3-1-09 T-08-00-00 from the database. Do you still want to delete it?");
        EXPECT_FALSE(fs::exists(fs::path(dataFolders().LogDataFolder) / emptyRun));
        EXPECT_EQ(b.F1Book2->item(0, 0)->text(), "RUN 1");
        EXPECT_EQ(b.F1Book2->item(1, 0)->text(), "RUN 2");
        EXPECT_EQ(b.F1Book2->item(2, 0)->text(), "");
    });
}

// A second export of the same log asks before it replaces the workbook: Cancel exports nothing,
// No keeps the earlier workbook and writes the new one beside it, Yes replaces it.
TEST_F(MonitorReportsOnDesktop, ASecondExportAsksBeforeItReplacesTheWorkbook)
{
    if (!desktop::showActive(*form))
        GTEST_SKIP() << "the platform gives the window no focus";
    ASSERT_NE(openMonitor(), nullptr);
    LogViewerPages& pages = openPastRun();
    ASSERT_TRUE(pages.ExcelDLog->isEnabled());
    std::vector<std::string> opened;
    pages.openExportedFile = [&](const std::string& path) { opened.push_back(path); };
    // The result only says that no export is running any more, which is also true after Cancel.
    // Whether a workbook was written has to be read from the opened paths and the files.
    const auto exportDataLog = [&] {
        QTest::mouseClick(pages.ExcelDLog, Qt::LeftButton);
        return waitUntil([&] { return !pages.exporting(); });
    };
    const fs::path workbook = dataFolders().ExportFolder + "AR2 D-3-7-09 T-14-05-09 Data Log.xlsx";
    messages.clear();
    ASSERT_TRUE(exportDataLog());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], workbook.string());
    EXPECT_TRUE(messages.texts().empty());

    // The user's own work in the earlier workbook stands for it here.
    const std::vector<std::uint8_t> earlier = {'m', 'i', 'n', 'e'};
    // Four bytes that are no workbook at all, so a comparison of the bytes shows whether the file
    // was touched, and finding a readable sheet in it later proves it was replaced.
    writeFileAtomically(workbook, earlier);
    const QString question = "The workbook ' AR2 D-3-7-09 T-14-05-09 Data Log.xlsx ' already exists. "
                             "Do you want to overwrite it ?";
    messages.queueAnswer(MessageAnswer::Cancel);
    ASSERT_TRUE(exportDataLog());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], question);
    // Still the one path from the first export: Cancel neither writes a workbook nor opens the
    // existing one. Messages and paths are never cleared from here on, so the counts below include
    // those of the earlier steps.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(readFileBytes(workbook), earlier);

    messages.queueAnswer(MessageAnswer::No);
    ASSERT_TRUE(exportDataLog());
    ASSERT_EQ(messages.texts().size(), 2u);
    ASSERT_EQ(opened.size(), 2u);
    // The number goes in front of the extension, starting at 2, and the new workbook is the one
    // opened while the earlier one keeps its bytes.
    EXPECT_EQ(opened[1], dataFolders().ExportFolder + "AR2 D-3-7-09 T-14-05-09 Data Log (2).xlsx");
    EXPECT_NE(zipMemberText(opened[1], "xl/worksheets/sheet1.xml").find("RUN 1"), std::string::npos);
    EXPECT_EQ(readFileBytes(workbook), earlier);

    messages.queueAnswer(MessageAnswer::Yes);
    ASSERT_TRUE(exportDataLog());
    ASSERT_EQ(messages.texts().size(), 3u);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], workbook.string());
    EXPECT_NE(zipMemberText(workbook, "xl/worksheets/sheet1.xml").find("RUN 1"), std::string::npos);
    EXPECT_TRUE(pages.ExcelDLog->isEnabled());
}

// Builds a run of two layers whose values can be told apart in a summary: wavelengths 550 + layer,
// so 551 and 552, and the sources SRC 1 and SRC 2. The optical monitor setting is passed as plain
// text so that a test can also give it a value that is neither Yes nor No.
MonitorProcessModel summaryRun(const std::string& opticalMon)
{
    MonitorProcessModel m = newMonitorProcessModel();
    RunSheetModel& r = m.runSheet;
    r.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, opticalMon);
    // Must agree with the loop below, which fills the rows of layers 1 and 2.
    r.F1Book1.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, 2);
    for (int layer = 1; layer <= 2; ++layer) {
        r.F1Book1.setText(layer, BasicCol::Material, layer == 1 ? "TIO2" : "SIO2");
        r.F1Book1.setNumber(layer, BasicCol::MonitorWavelength, 550 + layer);
        r.F1Book5.setText(layer, 1, layer == 1 ? "TIO2" : "SIO2");
        r.F1Book6.setText(layer, SourceCol::Source, "SRC " + std::to_string(layer));
    }
    m.runSheetName = "AR2";
    m.machineName = "M1";
    m.designName = "Four";
    return m;
}

TEST_F(MonitorReportsTest, TablesMergeTheTemplateOfTheRunIntoTheNotesEditor)
{
    ASSERT_NE(openMonitor(), nullptr);
    const MonitorProcessModel optical = summaryRun("Yes");
    // The window is given a pointer, so the model is a named local that lives through the clicks
    // that use it.
    monitor->summaryModel = &optical;
    // The scaling factors as loading the run sheet shows them.
    monitor->JvGHP8->setText("1.5");
    monitor->JvGHP9->setText("-0.5");
    monitor->JvGHP10->setText("2.0");
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    // The button stays locked from the click until the merged text has been read into the editor,
    // which keeps a second summary from being started meanwhile.
    EXPECT_FALSE(monitor->Tables->isEnabled());
    clock.advance(monitor->scheduler(), 250ms); // the link is down: 200 ms
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    EXPECT_TRUE(monitor->Tables->isEnabled());
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SummaryPage);
    QString text = editorText(monitor->NotesEditor);
    for (const char* value : {"AR2", "M1", "Four", "TIO2", "SIO2", "551.0", "552.0", "SRC 2", "Layer Termination",
                              "Offset 1.5,  Shift -0.5,  P-Shift 2.0", "Xtal Thickness [nm]",
                              "Cum. Thickness [nm]", "Xtal 1 [nm]"})
        EXPECT_TRUE(text.contains(value)) << value << "\n" << text.toStdString();
    // The grids' thicknesses are nanometres, the crystal columns thicknesses.
    EXPECT_FALSE(text.contains("[kA]"));
    EXPECT_FALSE(text.contains("Xtal 1 [%]"));

    // Crystal only: no optical tables.
    const MonitorProcessModel crystal = summaryRun("No");
    monitor->summaryModel = &crystal;
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    clock.advance(monitor->scheduler(), 250ms);
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    // The new summary replaces the old one in the editor. Were it appended, 551.0 and the
    // termination heading of the optical summary would still be found here.
    text = editorText(monitor->NotesEditor);
    EXPECT_TRUE(text.contains("SRC 1"));
    EXPECT_FALSE(text.contains("551.0"));
    EXPECT_FALSE(text.contains("Layer Termination"));

    // Neither Yes nor No: a message naming the value, the editor as it was.
    const MonitorProcessModel maybe = summaryRun("Maybe");
    monitor->summaryModel = &maybe;
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    clock.advance(monitor->scheduler(), 250ms);
    // Nothing is merged for this value, so the wait has to end by itself and the button has to be
    // free again, just as after a summary.
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("\"Maybe\""));
    EXPECT_EQ(editorText(monitor->NotesEditor), text);
    EXPECT_TRUE(monitor->Tables->isEnabled());

    // A missing template of the six stops every process summary with its code.
    messages.clear();
    fs::remove(fs::path(dataFolders().TemplateFolder) / "DMTEM026.rtf");
    monitor->summaryModel = &optical;
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    clock.advance(monitor->scheduler(), 250ms);
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("ERROR CODE = Err0030"));

    // Above the working-set limit: a message says why nothing happens.
    messages.clear();
    // The hook reports the size in bytes, and the message counts a megabyte as 1,000,000 bytes:
    // 300,000,000 is shown as 300 MB.
    monitor->workingSet = [] { return 300'000'000LL; };
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    clock.advance(monitor->scheduler(), 250ms);
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("300 MB"));
    // Plots checks the same limit, so this click adds a second message.
    QTest::mouseClick(monitor->Plots, Qt::LeftButton);
    EXPECT_EQ(messages.messages().size(), 2u);
}

// The I/O summary from a template holding two 8000 x 8000 pictures and a progressive one of many
// scans, by a click on Tables: the template is merged, its output read and the pictures decoded off
// the window's thread, so no timer of the window waits more than 100 ms of the window thread's time;
// the summary then shows its tables and the three pictures.
TEST_F(MonitorReportsTest, ASummaryWithLargePicturesInItsTemplateShowsWithoutHoldingTheWindow)
{
    // Each of these pictures has 64 million pixels, which is 256 MB once decoded at four bytes a
    // pixel. That is long enough to hold up the window visibly if it were done on its thread.
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    const std::string picture =
        large + large + rtfJpegPicture(manyScanJpeg(600, 600), 600, 600, 3000) + "\\par ";
    const std::string templatePath = dataFolders().TemplateFolder + kIoSummaryTemplate.fileName;
    // The pictures go to the end of the template, so the tables stay at the top, where the view is
    // expected to stand. Their number, two large and one progressive, is checked at the end.
    ASSERT_TRUE(addToRtfFileEnd(templatePath, picture));

    ASSERT_NE(openMonitor(), nullptr);
    monitor->ioTables().write(IoTable::Inputs, 1, "Door Closed", IoTextKind::Setup);
    // The page in front decides what Tables makes: with the connections page showing its
    // assignment tab it is the I/O summary, so no run model is set here.
    monitor->PageControl7->setCurrentWidget(monitor->ioAssignmentPage);
    monitor->GoTo_IOClick();
    // The Connections page painted first: the summary is what is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor));
    QCoreApplication::processEvents();
    const double longestMs = longestTimerGapMs(
        [&] {
            QTest::mouseClick(monitor->Tables, Qt::LeftButton);
            clock.advance(monitor->scheduler(), 250ms); // the link is down: 200 ms
        },
        [&] {
            // Ends either with the summary shown and fully read or with any message, so an error
            // stops the measurement at once. The message list is then asserted to be empty, so
            // that ending cannot pass as success.
            return (monitor->PageControl1->currentIndex() == TFrmDEPMO::SummaryPage &&
                    !RichTextActions::readingInto(*monitor->NotesEditor)) ||
                   !messages.messages().empty();
        });
    EXPECT_LE(longestMs, 100.0);
    ASSERT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SummaryPage);
    EXPECT_TRUE(editorText(monitor->NotesEditor).contains("Door Closed"));
    // Qt keeps an embedded picture in the text as one object replacement character, so counting
    // these counts the pictures.
    EXPECT_EQ(monitor->NotesEditor->document()->toRawText().count(QChar::ObjectReplacementCharacter), 3);
    EXPECT_EQ(monitor->NotesEditor->verticalScrollBar()->value(), 0); // shown from its top
    EXPECT_FALSE(monitor->NotesEditor->isReadOnly());
}

// The library summary and the log browser's summary write the same report tables (MSwave, MSList)
// and output file (MSRTF0.rtf). The library's merge, slowed by two large pictures in its template,
// still runs while the browser's summaries of AR2 and then CQ are asked for: each merge reads the
// tables its own window wrote, whatever the next one writes while it waits, and each summary shows
// its own values.
TEST_F(MonitorReportsTest, SummariesWritingTheSameTablesMeanwhileEachShowTheirOwnValues)
{
    const std::string large = rtfJpegPicture(gradientJpeg(8000, 8000), 8000, 8000, 6000) + "\\par ";
    ASSERT_TRUE(addToRtfFileEnd(dataFolders().TemplateFolder + "MSTEM005.rtf", large + large));
    // The browser then lists AR2, BP and CQ, which is why the loop below clicks rows 0 and 2.
    writeData(fs::path(dataFolders().LogDataFolder) / "CQ D-3-10-09 T-11-00-00.dml",
              {dataRecord({2009, 3, 10, 11, 0, 0, 0}, "RUN 5", 1e-6)});
    ASSERT_NE(openMonitor(), nullptr);
    TFrmMSlist* library = showLibrarySummary(form.get(), {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(library));
    QCoreApplication::processEvents();
    messages.clear();

    QTest::mouseClick(library->JvXPB2, Qt::LeftButton);
    // Makes sure the library's merge is still running when the browser starts; otherwise the
    // summaries would not overlap and the test would show nothing. The reading is watched on
    // RichViewEdit2, while the finished text is looked up in RichViewEdit1.
    ASSERT_TRUE(RichTextActions::readingInto(*library->RichViewEdit2));
    browse([&](TFrmOpenLOG& b) {
        const auto clickTab = [&](int page) {
            QTest::mouseClick(b.PageControl1->tabBar(), Qt::LeftButton, {},
                              b.PageControl1->tabBar()->tabRect(page).center());
        };
        // The second pass does not wait for the first, so the tables for CQ are asked for while
        // the AR2 summary may still be unfinished.
        for (int row : {0, 2}) { // AR2, then CQ
            clickTab(TFrmOpenLOG::RunSheetPage);
            clickCell(b.F1Book1, row, 0);
            clickTab(TFrmOpenLOG::RunsPage);
            ASSERT_TRUE(b.JvXPB2->isEnabled());
            QTest::mouseClick(b.JvXPB2, Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntilReadIn(b));
        ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
        const QString summaries = editorText(b.RichViewEdit1);
        // A count of exactly one catches both ways of mixing up the tables: values of one sheet
        // shown twice, or those of the other missing.
        for (const char* part : {"AR2", "CQ", "RUN 1", "RUN 2", "RUN 5"})
            EXPECT_EQ(summaries.count(part), 1) << part << "\n" << summaries.toStdString();
        EXPECT_LT(summaries.indexOf("AR2"), summaries.indexOf("CQ")); // in the order asked
    });
    ASSERT_TRUE(waitUntilReadIn(*library));
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    const QString shown = editorText(library->RichViewEdit1);
    EXPECT_TRUE(shown.contains("Material Library Summary")) << shown.toStdString();
    // RUN 1 appears in the browser's tables alone. Found here, it would mean the library had
    // merged what the browser wrote.
    EXPECT_FALSE(shown.contains("RUN 1"));
    EXPECT_EQ(library->RichViewEdit1->document()->toRawText().count(QChar::ObjectReplacementCharacter), 2);
    library->close();
}

TEST_F(MonitorReportsTest, EveryShippedSummaryTemplateMergesItsTables)
{
    // One, two and three materials, with and without the optical monitor: each template fills
    // every field it names from the tables the summary writes.
    const QString folder = QString::fromStdString(dataFolders().TemplateFolder);
    // Merges a template directly, without a window, and reads the output file back as RTF. The
    // caller must have written the tables before, and the same output file is overwritten on each
    // call, so it is read at once. The table rows are put in front of the plain text, so a value
    // can be found in either form.
    const auto merge = [&](const char* name, const char* code) {
        const TemplateMergeResult merged =
            TemplateReport(folder + name, folder + kMonitorSummaryOutput).execute(QString::fromLatin1(code));
        EXPECT_TRUE(merged.ok()) << name << ": " << merged.message.toStdString();
        QTextDocument document;
        QString error;
        EXPECT_TRUE(readRtf(readFileBytes(dataFolders().TemplateFolder + kMonitorSummaryOutput), document, &error));
        return documentTableRows(document).join('\n') + '\n' + document.toPlainText();
    };
    for (const char* optical : {"Yes", "No"})
        for (int materials = 1; materials <= 3; ++materials) {
            MonitorProcessModel m = summaryRun(optical);
            // The flags build on each other: the second material is in use for 2 and 3 materials,
            // the third only for 3. Together with the two optical settings that makes six cases.
            m.runSheet.CoDep2Used = materials >= 2;
            m.runSheet.CoDep3Used = materials == 3;
            for (int layer = 1; layer <= 2; ++layer) {
                // The second material is filled in even when its flag is off. The check that ZRO2
                // is missing with one material therefore tests the flag and not just an empty
                // table.
                m.runSheet.F1Book7.setText(layer, 1, layer == 1 ? "TIO2" : "SIO2");
                m.runSheet.F1Book7.setText(layer, CoDepCol::Material, "ZRO2");
                if (materials == 3)
                    m.runSheet.F1Book8.setText(layer, CoDepCol::Material, "HFO2");
            }
            const std::string name = monitorSummaryTemplateName(m).value();
            SCOPED_TRACE(name);
            writeMonitorSummaryTables(monitorSummaryTables(m, {}), true);
            const QString text = merge(name.c_str(), "Err0000");
            // A field that no table filled keeps its opening braces in the output, so finding them
            // means that the template names something the tables do not supply.
            EXPECT_FALSE(text.contains("{{")) << text.toStdString();
            EXPECT_TRUE(text.contains("SRC 2"));
            EXPECT_EQ(text.contains("ZRO2"), materials >= 2);
            EXPECT_EQ(text.contains("HFO2"), materials == 3);
        }

    IoAssignmentTables io;
    io.write(IoTable::Inputs, 1, "Door Closed", IoTextKind::Setup);
    writeMonitorSummaryTables(ioSummaryTables("M1", "File doesn't exist.", "13.12.2026   08:00:00", io), false);
    QString text = merge(kIoSummaryTemplate.fileName, kIoSummaryTemplate.errorCode);
    EXPECT_FALSE(text.contains("{{"));
    EXPECT_TRUE(text.contains("Door Closed"));

    // A run made up in memory, without a log file behind it: the summary tables are built from
    // this list and not from the folder.
    LogRun run;
    run.runNumber = "RUN 7";
    run.runSheet = "AR2";
    run.stamp = " D-3-7-09 T-14-05-09.dml";
    run.hasRecords = true;
    writeLogSummaryTables(logSummaryTables("AR2", {run}));
    text = merge(kLogSummaryTemplate, kLogSummaryErrorCode);
    EXPECT_FALSE(text.contains("{{"));
    EXPECT_TRUE(text.contains("RUN 7"));
}

TEST_F(MonitorReportsTest, IoSummaryListsTheAssignmentsAndPlotsAppendPictures)
{
    ASSERT_NE(openMonitor(), nullptr);
    monitor->ioTables().write(IoTable::Inputs, 1, "Door Closed", IoTextKind::Setup);
    monitor->ioTables().write(IoTable::Relays, 2, "Heater On", IoTextKind::Setup);
    // Puts the assignment tab in front before going to the connections page, so that Tables lists
    // the I/O assignments instead of a process run.
    monitor->PageControl7->setCurrentWidget(monitor->ioAssignmentPage);
    monitor->GoTo_IOClick();
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    QTest::mouseClick(monitor->Tables, Qt::LeftButton);
    clock.advance(monitor->scheduler(), 250ms);
    ASSERT_TRUE(waitUntilReadIn(*monitor->NotesEditor));
    EXPECT_TRUE(messages.messages().empty()) << messages.texts().front().toStdString();
    const QString text = editorText(monitor->NotesEditor);
    for (const char* value : {"Door Closed", "Heater On", "32", "I/O Assignment"})
        EXPECT_TRUE(text.contains(value)) << value << "\n" << text.toStdString();

    // A plot of the data chart goes after the summary.
    monitor->PageControl1->setCurrentIndex(TFrmDEPMO::DataChartingPage);
    monitor->PlotsClick();
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SummaryPage);
    // Qt writes an embedded picture as an img tag, which the plain text would not show.
    EXPECT_TRUE(monitor->NotesEditor->toHtml().contains("<img"));
    // Clears the notes editor of the summary and the plot together.
    QTest::mouseClick(monitor->ToolButton33, Qt::LeftButton);
    EXPECT_TRUE(monitor->NotesEditor->document()->isEmpty());
}

} // namespace
