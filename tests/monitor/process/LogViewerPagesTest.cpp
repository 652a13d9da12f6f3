// The monitor window's log viewers and data chart through real clicks and keys: the current logs
// growing while the logger writes, the archive loads with their cap, the date search, a browsed
// pair opened read-only, and the chart's legend, zoom, scaling and cursor read-out.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/charts/DataChartRules.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/VirtualClock.h"
#include "monitor/process/LogTableModel.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/MonitorWarningDialogs.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/FakeSerialPort.h"
#include "support/LogArchiveFixture.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/DesktopKeys.h"
#include "support/MonitorTestHost.h"
#include "support/SimulatorProcess.h"

#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QString cell(QTableView* view, int row, int column)
{
    return view->model()->data(view->model()->index(row, column)).toString();
}

class LogViewerPagesTest : public ::testing::Test
{
protected:
    LogViewerPagesTest()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        changeSettingsFile(settingsFilePath(), [](SettingsFile& s) {
            for (std::size_t i = 0; i < 19; ++i)
                s.setFlag(SettingsSlot::FirstDataLogSeriesPlot + i, true);
        });
        registerDepositionMonitor(form->registry(), [this] { return monitorTestHost(*form, clock); });
    }

    fs::path archivePath() const { return fs::path(dataFolders().LogFolder) / "VCX20DL.dml"; }

    TFrmDEPMO* openMonitor()
    {
        form->DepositionMonitor1Click();
        monitor = dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
        if (monitor != nullptr)
            pages = &monitor->logPages();
        return monitor;
    }

    void clickTab(int index)
    {
        QTabBar* bar = monitor->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // Turns the event loop until the chart's records and the views' rows are all in (the records
    // are read on a thread of their own, the rows added in steps).
    void waitForLoad()
    {
        ASSERT_TRUE(waitUntil(
            [&] { return !pages->loading() && !pages->dataLogModel().growing() && !pages->eventLogModel().growing(); },
            120'000));
        QCoreApplication::processEvents();
    }

    // Clicks "Load All Series", lets the deferred clear run and waits for the load.
    void loadAllSeries()
    {
        click(pages->LoadAllS);
        ASSERT_TRUE(pages->Timer20->isEnabled());
        pages->Timer20->fire();
        waitForLoad();
    }

    // Steps the picker's day by `days` with the arrow keys and closes it with Enter.
    void chooseDate(int days)
    {
        QTest::keyClick(pages->DTP, Qt::Key_Home);
        for (int i = 0; i < std::abs(days); ++i)
            QTest::keyClick(pages->DTP, days < 0 ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(pages->DTP, Qt::Key_Return);
    }

    // A move of the mouse over a widget with no button down.
    static void moveMouse(QWidget* widget, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }

    // A remote monitor over a companion server that a driving monitor's mirror fills: connected,
    // the Data Charting tab clicked, two seconds of the plot job; the server's values are the
    // chart's records.
    void plotTheServersValues()
    {
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setInteger(SettingsSlot::CommunicationMode, 1); });
        const QString companionSocket = uniqueSocketName("remotechart");
        SimulatorProcess companion({"--companion", "--socket", companionSocket, "--port", "0"});
        ASSERT_TRUE(companion.start());
        registerDepositionMonitor(form->registry(), [this, companionSocket] {
            return monitorTestHost(*form, clock, uniqueSocketName("remotechartctl"), companionSocket);
        });

        // The driving monitor's mirror writes every item of the run's group.
        SocketOpcClient mirror(OpcClientKind::Companion);
        mirror.setLocalSocketName(companionSocket.toStdString());
        for (int g = 0; g < mirror.groupCount(); ++g)
            mirror.group(g).setActive(true);
        mirror.connectToServer();
        ASSERT_TRUE(waitUntil([&] { return mirror.isConnected(); }));
        const auto mirrored = [](int row) -> std::string {
            switch (row) {
            case 2: return "AR2  Run# 0042";
            case 6: return "01.03.2026 12:00:05";
            case 11: return "2.5"; // the rate
            case 13: return "3";   // the layer
            case 24: return "Deposit";
            default: return "1";
            }
        };
        for (int row = 0; row < 128; ++row)
            mirror.group(0).writeItem(row, mirrored(row));

        ASSERT_NE(openMonitor(), nullptr);
        form->Connection->trigger(); // "Connect to Server": the remote client connects
        ASSERT_TRUE(waitUntil([&] { return monitor->JvgLabel170->text() == "ON"; }));
        const MonitorState& state = form->monitorState();
        ASSERT_TRUE(waitUntil([&] { return state.Items.ItemValues[127] == "1"; }));
        clickTab(TFrmDEPMO::DataChartingPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::DataChartingPage);

        clock.advance(monitor->scheduler(), 2500ms); // item-list refreshes, then the plot job
        const DataChartRecords& records = pages->chartRecords();
        ASSERT_FALSE(records.empty());
        EXPECT_DOUBLE_EQ(records.y(8, 0), 2.5);
        EXPECT_DOUBLE_EQ(records.y(17, 0), 1.0); // depositing
        EXPECT_DOUBLE_EQ(records.y(18, 0), 3.0);
        EXPECT_EQ(pages->BottomAxis->titleText(), "Date: 01.03.2026  AR2  Run# 0042");
        EXPECT_NE(pages->S_Size->text(), "");

        // The next second's values follow.
        const std::size_t before = records.size();
        mirror.group(0).writeItem(6, "01.03.2026 12:00:06");
        mirror.group(0).writeItem(11, "3.5");
        ASSERT_TRUE(waitUntil([&] { return state.Items.ItemValues[11] == "3.5"; }));
        clock.advance(monitor->scheduler(), 1000ms);
        ASSERT_GT(records.size(), before);
        EXPECT_DOUBLE_EQ(records.y(8, records.size() - 1), 3.5);
        EXPECT_GT(records.x(records.size() - 1), records.x(0));
        EXPECT_TRUE(pages->Chart9->isVisible());
        if (qEnvironmentVariableIsSet("SV_SCREENSHOT_CHART")) {
            QCoreApplication::processEvents();
            form->screen()->grabWindow(0).save(qEnvironmentVariable("SV_SCREENSHOT_CHART"));
        }
        monitor->closeWindow();
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    VirtualClock clock;
    TFrmDEPMO* monitor = nullptr;
    LogViewerPages* pages = nullptr;
};

TEST_F(LogViewerPagesTest, TheCurrentLogsGrowRecordByRecordWhileTheViewsAreBrowsed)
{
    ASSERT_NE(openMonitor(), nullptr);
    form->monitorState().DataLogMode = 3; // always log
    clickTab(TFrmDEPMO::DataLogPage);
    DataLogging& logging = monitor->logging();
    const fs::path data = logging.dataLogPath();
    // Samples fall on whole seconds and their records 87 ms later.
    clock.advance(monitor->scheduler(), 100ms);
    MonitorState& state = form->monitorState();
    state.Status.DMStateText = "Standby";
    for (int second = 1; second <= 60; ++second) {
        // The controller's state as the status decoding reports it.
        if (second == 20)
            state.Status.DMStateText = "Deposit";
        if (second == 45)
            state.Status.DMStateText = "Process End";
        clock.advance(monitor->scheduler(), 1000ms);
        // Browsing: the view draws its rows while the logger goes on.
        QCoreApplication::processEvents();
        ASSERT_EQ(pages->DLLV->model()->rowCount(), second);
    }
    EXPECT_EQ(logging.RunDataLogCount, 60u);
    EXPECT_EQ(DataLogReader(data).recordCount(), 60u);
    // Rows numbered from the archive's count on (an empty archive: from 0), one second apart.
    for (int row = 0; row < 60; ++row) {
        EXPECT_EQ(cell(pages->DLLV, row, 0), QString::number(row));
        if (row > 0) {
            const QTime before = QTime::fromString(cell(pages->DLLV, row - 1, 1), "hh:mm:ss");
            const QTime now = QTime::fromString(cell(pages->DLLV, row, 1), "hh:mm:ss");
            EXPECT_EQ(before.secsTo(now), 1) << row;
        }
    }
    // One event row per state, the last one's state time kept current.
    clickTab(TFrmDEPMO::EventLogPage);
    ASSERT_EQ(pages->ELLV->model()->rowCount(), 3);
    EXPECT_EQ(cell(pages->ELLV, 0, 1), "Standby");
    EXPECT_EQ(cell(pages->ELLV, 0, 6), "00:00:19");
    EXPECT_EQ(cell(pages->ELLV, 1, 1), "Deposit");
    EXPECT_EQ(cell(pages->ELLV, 2, 1), "Process End");
    EXPECT_EQ(cell(pages->ELLV, 2, 6), "00:00:16");
    clock.advance(monitor->scheduler(), 1000ms);
    EXPECT_EQ(cell(pages->ELLV, 2, 6), "00:00:17");
}

TEST_F(LogViewerPagesTest, LoadAllSeriesAndGoToLoadAtMost100000KBOfTheArchive)
{
    // 200,000 records from 1 March 2026 00:00, one a second, all 19 channels charted.
    writeFixtureDataLog(archivePath(), 200'000, fixtureDay(2026, 3, 1));
    ASSERT_NE(openMonitor(), nullptr);
    EXPECT_EQ(monitor->StartDate->text(), "01.03.2026");
    clickTab(TFrmDEPMO::DataChartingPage);

    // The window works on during the load, but a GoTo clicked meanwhile starts nothing.
    click(pages->LoadAllS);
    bool clickedDuringLoad = false;
    QTimer::singleShot(0, pages, [&] {
        clickedDuringLoad = pages->loading();
        click(pages->GoToDate);
    });
    pages->Timer20->fire();
    waitForLoad();
    EXPECT_TRUE(clickedDuringLoad);
    EXPECT_EQ(pages->DeferredLogAction, 0);
    EXPECT_FALSE(pages->Timer20->isEnabled());
    const DataChartRecords& records = pages->chartRecords();
    ASSERT_EQ(records.size(), 131'579u);
    EXPECT_DOUBLE_EQ(records.x(0), fixtureDay(2026, 3, 1) + 68'421.0 / 86'400.0);
    EXPECT_EQ(monitor->logging().ChartDataSizeKB, 100'000.0);
    EXPECT_EQ(pages->DLLV->model()->rowCount(), 131'579);
    EXPECT_EQ(cell(pages->DLLV, 0, 0), "68421");
    EXPECT_EQ(cell(pages->DLLV, 131'578, 0), "199999");
    EXPECT_TRUE(pages->LogLoadDone || !TFrmSavePLF::instance().isVisible());
    EXPECT_FALSE(form->monitorState().LoggingPaused);
    EXPECT_TRUE(pages->LoadAllS->isEnabled());
    EXPECT_EQ(pages->S_Size->text(), "99,561 KB"); // the last report: 131,001 records x 0.76 KB
    // The view starts at the first record over the 60 minute span.
    EXPECT_NEAR(pages->xWindow().min, records.x(0), 1e-6);
    EXPECT_NEAR(pages->xWindow().max - pages->xWindow().min, 0.0416667, 1e-6);
    // The sample job titles the chart with the first shown row's date and run, also while its own
    // record waits for the writer.
    click(pages->ScrlXUp);
    form->monitorState().DataLogMode = 3;
    clock.advance(monitor->scheduler(), 1'000ms);
    EXPECT_TRUE(monitor->logging().DataLogRecordPending);
    EXPECT_EQ(pages->BottomAxis->titleText(), "Date: 01.03.2026     Run#  RUN 7");
    form->monitorState().DataLogMode = 0;

    // GoTo the archive's first day: the 131,579 records from its first record. The archive's
    // first and last dates are read on the load's thread: the picker opens once they are in.
    click(pages->GoToDate);
    pages->Timer20->fire();
    EXPECT_TRUE(pages->loading());
    EXPECT_FALSE(pages->DTP->isVisible()) << "the window's thread waited for the archive's dates";
    waitForLoad();
    ASSERT_TRUE(pages->DTP->isVisible());
    EXPECT_EQ(monitor->EndDate->text(), "03.03.2026");
    EXPECT_EQ(pages->DTP->date(), QDate(2026, 3, 3));
    chooseDate(-2);
    ASSERT_EQ(pages->DeferredLogAction, 20);
    pages->Timer20->fire(); // the search, on the load's thread
    EXPECT_TRUE(pages->loading());
    waitForLoad();
    EXPECT_EQ(pages->GoToDateRecord, 0);
    pages->Timer20->fire(); // the load
    waitForLoad();
    ASSERT_EQ(records.size(), 131'579u);
    EXPECT_DOUBLE_EQ(records.x(0), fixtureDay(2026, 3, 1));
    EXPECT_EQ(cell(pages->DLLV, 0, 0), "0");

    // A date outside the archive is refused and the chart keeps its records.
    click(pages->GoToDate);
    pages->Timer20->fire();
    waitForLoad();
    pages->DTP->setDateRange(QDate(2020, 1, 1), QDate(2030, 1, 1));
    chooseDate(2);
    EXPECT_EQ(messages.texts().back(),
              "The selected date is not recorded in the database. Operation Canceled.");
    EXPECT_FALSE(pages->DTP->isVisible());
    EXPECT_EQ(records.size(), 131'579u);
}

TEST_F(LogViewerPagesTest, GoToNeedsMoreThan240ArchiveRecords)
{
    writeFixtureDataLog(archivePath(), 240, fixtureDay(2026, 3, 1));
    ASSERT_NE(openMonitor(), nullptr);
    clickTab(TFrmDEPMO::DataChartingPage);
    click(pages->GoToDate);
    EXPECT_FALSE(pages->Timer20->isEnabled());
    EXPECT_FALSE(pages->DTP->isVisible());
    EXPECT_EQ(monitor->StartDate->text(), " ");
    monitor->closeWindow();

    writeFixtureDataLog(archivePath(), 241, fixtureDay(2026, 3, 1));
    ASSERT_NE(openMonitor(), nullptr);
    EXPECT_EQ(monitor->StartDate->text(), "01.03.2026");
    clickTab(TFrmDEPMO::DataChartingPage);
    click(pages->GoToDate);
    pages->Timer20->fire();
    waitForLoad();
    EXPECT_TRUE(pages->DTP->isVisible());
    // 241 records hold the date, but fewer than 240 follow any probe after the first: the first
    // record is the hit, with 241 after it.
    chooseDate(0);
    pages->Timer20->fire();
    waitForLoad();
    EXPECT_EQ(pages->GoToDateRecord, 0);
}

TEST_F(LogViewerPagesTest, ABrowsedPairOpensReadOnlyWhileLoggingGoesOnInTheCurrentPair)
{
    const DataFolders& f = dataFolders();
    const fs::path data = fs::path(f.LogDataFolder) / "AR2 D-3-1-26 T-10-00-00.dml";
    const fs::path events = fs::path(f.LogEventFolder) / "AR2 D-3-1-26 T-10-00-00.dml";
    writeFixtureDataLog(data, 500, fixtureDay(2026, 3, 1, 10));
    {
        std::ofstream out(events, std::ios::binary);
        for (int i = 0; i < 3; ++i) {
            TEventLogRecord e;
            e.Event = i == 1 ? "Deposit" : "Standby";
            e.Layer = i;
            e.StateStart = fixtureDay(2026, 3, 1, 10) + i / 1440.0;
            const auto bytes = encodeEventLogRecord(e);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    const std::string dataBefore = fileBytes(data);
    const std::string eventsBefore = fileBytes(events);

    ASSERT_NE(openMonitor(), nullptr);
    MonitorState& state = form->monitorState();
    state.DataLogMode = 3;
    state.PendingDataLogFile = data.string();
    state.PendingEventLogFile = events.string();
    state.OpenLogTick = 4; // the link is down
    pages->Open_DL_EL_File->setEnabled(true);
    pages->Open_DL_EL_File->fire();
    EXPECT_FALSE(pages->Open_DL_EL_File->isEnabled());
    waitForLoad();
    EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::DataChartingPage);
    EXPECT_EQ(pages->chartRecords().size(), 500u);
    EXPECT_EQ(pages->DLLV->model()->rowCount(), 500);
    EXPECT_EQ(cell(pages->DLLV, 499, 0), "499");
    ASSERT_EQ(pages->ELLV->model()->rowCount(), 3);
    EXPECT_EQ(cell(pages->ELLV, 1, 1), "Deposit");
    EXPECT_EQ(cell(pages->ELLV, 0, 3), "");

    // Ten seconds of logging go to the scratch pair; the opened files keep every byte.
    const fs::path live = monitor->logging().dataLogPath();
    clock.advance(monitor->scheduler(), 10'100ms);
    monitor->logging().waitLogsWritten();
    EXPECT_EQ(DataLogReader(live).recordCount(), 10u);
    EXPECT_NE(live, data);
    EXPECT_EQ(fileBytes(data), dataBefore);
    EXPECT_EQ(fileBytes(events), eventsBefore);
    EXPECT_EQ(pages->DLLV->model()->rowCount(), 500);

    // START of a fresh run returns the views to the logger's pair, emptied, with the source columns
    // hidden until RESET.
    pages->runStarted();
    EXPECT_EQ(pages->DLLV->model()->rowCount(), 0);
    EXPECT_FALSE(pages->viewsOpenedPair());
    EXPECT_EQ(pages->DLLV->columnWidth(15), 0);
    clock.advance(monitor->scheduler(), 1'000ms);
    EXPECT_EQ(pages->DLLV->model()->rowCount(), 11);
    pages->runReset();
    EXPECT_EQ(pages->DLLV->columnWidth(23), 80);
    EXPECT_TRUE(pages->DLLV->isEnabled());
}

// A large browsed data log opens while the window goes on: its records are read on a thread of
// their own, and the window's thread gets work per turn that does not grow with the log. The data
// view's rows come in steps of at most LogTableModel::kRowsPerStep with turns of the event loop
// between them (a zero-interval timer ticks), for a log of N and of 10 N records alike.
TEST_F(LogViewerPagesTest, ALargeBrowsedDataLogOpensWithoutHoldingTheWindow)
{
    ASSERT_NE(openMonitor(), nullptr);
    MonitorState& state = form->monitorState();
    for (const std::size_t records : {std::size_t(30'000), std::size_t(300'000)}) { // 300,000: 46 MB
        SCOPED_TRACE(records);
        const fs::path data =
            fs::path(dataFolders().LogDataFolder) / ("BIG" + std::to_string(records) + " D-3-1-26 T-10-00-00.dml");
        writeFixtureDataLog(data, records, fixtureDay(2026, 3, 1, 10));
        state.PendingDataLogFile = data.string();
        state.OpenLogTick = 4;
        pages->Open_DL_EL_File->setEnabled(true);

        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();
        int largestStep = 0;
        int stepsWithoutTurn = 0;
        int ticksAtLastStep = -1;
        const auto connection = QObject::connect(
            &pages->dataLogModel(), &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
                largestStep = std::max(largestStep, last - first + 1);
                stepsWithoutTurn += ticks == ticksAtLastStep ? 1 : 0;
                ticksAtLastStep = ticks;
            });
        QStringList sizes;
        pages->Open_DL_EL_File->fire();
        ASSERT_TRUE(waitUntil(
            [&] {
                if (sizes.isEmpty() || sizes.back() != pages->S_Size->text())
                    sizes << pages->S_Size->text();
                return !pages->loading() && !pages->dataLogModel().growing();
            },
            120'000));
        QObject::disconnect(connection);

        EXPECT_LE(largestStep, int(LogTableModel::kRowsPerStep));
        EXPECT_EQ(stepsWithoutTurn, 0) << "the event loop turns between the row steps";
        if (records > 100'000) // a small log may be read before the window looks
            EXPECT_GT(sizes.size(), 2) << "the chart's size shows as it grows";
        EXPECT_EQ(pages->chartRecords().size(), records);
        EXPECT_EQ(pages->DLLV->model()->rowCount(), int(records));
        EXPECT_EQ(cell(pages->DLLV, int(records) - 1, 0), QString::number(records - 1));
        EXPECT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::DataChartingPage);
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_FALSE(state.LoggingPaused);
    }
}

TEST_F(LogViewerPagesTest, TheChartShowsSeriesZoomsScalesAndReadsTheCursor)
{
    // A disabled channel has no series and its legend row does nothing.
    changeSettingsFile(settingsFilePath(),
                       [](SettingsFile& s) { s.setFlag(SettingsSlot::FirstDataLogSeriesPlot + 2, false); });
    writeFixtureDataLog(archivePath(), 3'600, fixtureDay(2026, 3, 1, 8));
    ASSERT_NE(openMonitor(), nullptr);
    monitor->resize(1200, 900);
    clickTab(TFrmDEPMO::DataChartingPage);
    loadAllSeries();
    ASSERT_EQ(pages->chartRecords().size(), 3'600u);

    // Show all: every enabled channel's series, each drawn with at most two points per column.
    click(pages->HSAllS);
    EXPECT_EQ(pages->HSAllS->text(), "Hide All Series");
    QCoreApplication::processEvents();
    EXPECT_EQ(pages->DataLogSeries[3], nullptr);
    EXPECT_FALSE(pages->SH[2]->isEnabled());
    const int width = int(pages->Chart9->chart()->plotArea().width());
    for (int c : {1, 8, 18, 19}) {
        ASSERT_NE(pages->DataLogSeries[std::size_t(c)], nullptr);
        EXPECT_TRUE(pages->DataLogSeries[std::size_t(c)]->isVisible());
        EXPECT_GT(pages->DataLogSeries[std::size_t(c)]->count(), 100);
        EXPECT_LE(pages->DataLogSeries[std::size_t(c)]->count(), 2 * std::max(width, 100) + 2);
    }
    EXPECT_EQ(pages->SH[7]->text(), "Hide");

    // Line width: a double-click on the name cycles 1, 2, 3, 1; the Reset Line panel follows.
    for (int expected : {2, 3, 1}) {
        QTest::mouseDClick(pages->SSL[7], Qt::LeftButton);
        EXPECT_EQ(pages->DataLogSeries[8]->pen().width(), expected);
        pages->Timer_4->fire();
        EXPECT_EQ(!pages->Panel_3->isHidden(), expected != 1);
    }
    EXPECT_EQ(pages->Panel_2->text(), "Deposition Rate [A/sec]  -  Line Width = 1");
    pages->Timer_3->fire();
    EXPECT_TRUE(pages->Panel_2->isHidden());
    // Colour: the dialog's choice goes to the panel and the line; channel 3 does nothing.
    int asked = 0;
    pages->chooseColor = [&](const QColor&) -> std::optional<QColor> {
        ++asked;
        return QColor(10, 20, 30);
    };
    QTest::mouseDClick(pages->CP[7], Qt::LeftButton);
    EXPECT_EQ(pages->DataLogSeries[8]->pen().color(), QColor(10, 20, 30));
    QTest::mouseDClick(pages->CP[2], Qt::LeftButton);
    EXPECT_EQ(asked, 1);

    // Y scaling: a maximum under the minimum returns to its entry value; 50 turns scientific.
    pages->SSMin->setFocus();
    pages->SSMin->selectAll();
    QTest::keyClicks(pages->SSMin, "90");
    QTest::keyClick(pages->SSMin, Qt::Key_Return); // on to the maximum
    pages->SSMax->selectAll();
    QTest::keyClicks(pages->SSMax, "80");
    QTest::keyClick(pages->SSMax, Qt::Key_Return);
    EXPECT_EQ(pages->ChartYMax, 100.0);
    EXPECT_EQ(pages->LeftAxis->max(), 100.0);
    EXPECT_EQ(pages->LeftAxis->min(), 90.0);
    pages->SSMin->setFocus();
    pages->SSMin->selectAll();
    QTest::keyClicks(pages->SSMin, "0");
    QTest::keyClick(pages->SSMin, Qt::Key_Return);
    pages->SSMax->selectAll();
    QTest::keyClicks(pages->SSMax, "50");
    QTest::keyClick(pages->SSMax, Qt::Key_Return);
    EXPECT_EQ(pages->SSMax->text(), "5.00E+01");
    EXPECT_EQ(pages->LeftAxis->max(), 50.0);

    // Zoom on the last ten minutes of the hour by dragging over the plot; undo with the right button.
    QChart* chart = pages->Chart9->chart();
    const QRectF plot = chart->plotArea();
    const auto viewPoint = [&](double fx, double fy) {
        return pages->Chart9->mapFromScene(
            QPointF(plot.left() + fx * plot.width(), plot.top() + fy * plot.height()));
    };
    const AxisWindow before = pages->xWindow();
    QTest::mousePress(pages->Chart9->viewport(), Qt::LeftButton, {}, viewPoint(5.0 / 6, 0.01));
    QTest::mouseMove(pages->Chart9->viewport(), viewPoint(0.9, 0.5));
    QTest::mouseRelease(pages->Chart9->viewport(), Qt::LeftButton, {}, viewPoint(0.99, 0.99));
    QCoreApplication::processEvents();
    const AxisWindow zoomed = pages->xWindow();
    EXPECT_NEAR((zoomed.max - zoomed.min) * 1440.0, 0.16 * 60.0, 0.5);
    EXPECT_FALSE(pages->ComboBox6->isEnabled());
    // The zoomed window is decimated again from the records: every record in it is drawn.
    const auto records = pages->chartRecords().visibleRange(zoomed.min, zoomed.max);
    EXPECT_GE(pages->DataLogSeries[8]->count(), int(records.last - records.first));

    // The cursor read-out on the rate channel chosen in the popup menu.
    click(pages->Chart9Options);
    ASSERT_TRUE(pages->PopupM->isVisible());
    QTest::mouseClick(pages->PopupM, Qt::LeftButton, {},
                      pages->PopupM->actionGeometry(pages->PM[7]).center());
    EXPECT_TRUE(pages->AxisSeriesChecked);
    EXPECT_EQ(pages->LeftAxis->titleText(), "Deposition Rate [A/sec]");
    pages->Timer21->fire();
    const QRectF plotNow = chart->plotArea();
    const QPoint at = pages->Chart9->mapFromScene(plotNow.center());
    moveMouse(pages->Chart9->viewport(), at);
    const double t = zoomed.min + (pages->Chart9->mapToScene(at).x() - plotNow.left()) / plotNow.width() *
                                      (zoomed.max - zoomed.min);
    const QString time = QTime(8, 0)
                             .addMSecs(int(std::llround((t - fixtureDay(2026, 3, 1, 8)) * 86'400'000.0)))
                             .toString("hh:mm:ss");
    const auto k = std::size_t(std::lround((t - fixtureDay(2026, 3, 1, 8)) * 86'400.0));
    const double rate = fixtureDataRecord(0, k).DepositionRate;
    EXPECT_EQ(pages->YSvalue->text().toStdString(), cursorValueText(rate));
    EXPECT_EQ(pages->Lvalue->text().toStdString(), std::to_string(fixtureDataRecord(0, k).LayerNumber));
    EXPECT_EQ(pages->Xvalue->text(), time);
    // Without the 50 ms tick a second move reads nothing.
    moveMouse(pages->Chart9->viewport(), viewPoint(0.1, 0.5));
    EXPECT_EQ(pages->Xvalue->text(), time);

    QTest::mouseClick(pages->Chart9->viewport(), Qt::RightButton, {}, at);
    EXPECT_NEAR(pages->xWindow().min, before.min, 1e-7);
    EXPECT_NEAR(pages->xWindow().max, before.max, 1e-7);
    EXPECT_TRUE(pages->ComboBox6->isEnabled());

    // Scrolling moves the window by a tenth of its span.
    click(pages->ScrlXUp);
    EXPECT_NEAR(pages->xWindow().min, before.min + (before.max - before.min) / 10, 1e-7);
    EXPECT_EQ(pages->ChartXAxisReset, 0);

    // Hide all again.
    click(pages->HSAllS);
    EXPECT_EQ(pages->SH[0]->text(), "Show");
    EXPECT_FALSE(pages->DataLogSeries[1]->isVisible());
}

} // namespace

namespace {

// A remote monitor plots the driving monitor's run from the companion server's items: the item
// list's values, refreshed from the server, reach the data chart once a second.
TEST_F(LogViewerPagesTest, ARemoteMonitorPlotsTheServersValuesOnTheDataChart)
{
    plotTheServersValues();
}

// The same on an X server: the window shown and active, the Data Charting tab clicked where it is
// drawn.
class LogViewerPagesOnDesktop : public LogViewerPagesTest
{
};

TEST_F(LogViewerPagesOnDesktop, ARemoteMonitorPlotsTheServersValuesOnTheDataChart)
{
    ASSERT_TRUE(desktop::showActive(*form));
    plotTheServersValues();
}


TEST_F(LogViewerPagesTest, TheRemoteViewFollowsNewPointsUntilAScrollAndAgainAfterResetX)
{
    ASSERT_NE(openMonitor(), nullptr);
    clickTab(TFrmDEPMO::DataChartingPage);
    form->monitorState().CommMode = 1; // remote: the plot is fed second by second
    const double start = fixtureDay(2026, 3, 1, 12);
    const auto point = [&](int second) {
        RemoteChartPoint p;
        p.x = start + second / 86'400.0;
        p.channels[7] = second; // the rate
        p.channels[17] = 1;     // layer 1
        p.runLabel = "RUN 9";
        return p;
    };
    click(pages->ResetX); // span "10 min", following
    EXPECT_EQ(pages->ChartXAxisReset, 1);
    for (int s = 0; s < 30; ++s)
        monitor->appendRemoteChartPoint(point(s));
    EXPECT_NEAR(pages->xWindow().max, point(29).x, 2e-6);
    EXPECT_NEAR(pages->xWindow().max - pages->xWindow().min, 0.0069444, 1e-6);
    EXPECT_EQ(pages->BottomAxis->titleText(), "Date: 01.03.2026  RUN 9");

    click(pages->ScrlXDown);
    const AxisWindow fixed = pages->xWindow();
    monitor->appendRemoteChartPoint(point(30));
    EXPECT_NEAR(pages->xWindow().max, fixed.max, 1e-9);
    click(pages->ResetX);
    monitor->appendRemoteChartPoint(point(31));
    EXPECT_NEAR(pages->xWindow().max, point(31).x, 2e-6);
    EXPECT_EQ(pages->chartRecords().size(), 32u);
}

} // namespace
