// The monitor window's shell: creation, activation, the close question and the shutdown of its
// links, and the services the main window calls.
#include "monitor/process/TFrmDEPMO.h"
#include "ui/DocumentFiles.h"
#include "monitor/process/WaysOnDialog.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/process/MonitorPlotPage.h"
#include "monitor/process/TopRowsArrangement.h"
#include "monitor/process/TwoPartBar.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"
#include "common/TableDatabase.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/config/IOAssignmentPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/config/SensorsTimersPage.h"
#include "monitor/config/SourcesPage.h"
#include "monitor/model/logs/ArchiveDates.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/config/ControllerConfigTransfer.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/model/run/LayerPreparation.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/MonitorFolders.h"
#include "monitor/model/link/MonitorJobs.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/run/MonitorLoop.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/model/run/OpticalLayerEvaluation.h"
#include "monitor/model/optical/OpticalLayerSetup.h"
#include "monitor/model/optical/OpticalMonitorJobs.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/reports/SummaryTablesJob.h"
#include "monitor/model/link/SerialLink.h"
#include "monitor/model/link/SerialPort.h"
#include "monitor/model/link/StatusDecoder.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/IOStatusPage.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/LogViewerPages.h"
#include "monitor/process/MaterialDialogQuestions.h"
#include "monitor/process/MonitorRunSheetTest.h"
#include "monitor/process/ManualSourcePanel.h"
#include "monitor/process/MonitorLoopView.h"
#include "monitor/process/LayerPanelsView.h"
#include "ui/GridSheetView.h"
#include "ui/RichTextActions.h"
#include "ui/MonitorMenuRules.h"
#include "monitor/process/ManualEntryPanel.h"
#include "monitor/process/OpcItemListModel.h"
#include "monitor/process/OpticalLayerView.h"
#include "monitor/process/OutgoingRichEdit.h"
#include "monitor/process/RunButtonsView.h"
#include "monitor/process/TFrmOpenRS.h"
#include "monitor/process/SerialLinkMessages.h"
#include "monitor/runtime/LinkControl.h"
#include "monitor/runtime/NetworkCheck.h"
#include "monitor/runtime/ProcessList.h"
#include "monitor/runtime/ProcessPriority.h"
#include "monitor/runtime/MonitorLinkSetup.h"
#include "monitor/runtime/MonitorWindowLinks.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/runtime/ServerProcessCheck.h"
#include "monitor/runtime/SimulatorLauncher.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "plant/model/RunSheetBuilder.h"
#include "ui/ChildRegistry.h"
#include "ui/LedIndicator.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {

// Only the page shown asks for room: the hidden pages of a page control neither widen the window
// nor make it scroll.
void askRoomForTheShownPageOnly(QTabWidget* pages)
{
    // The page at index shown gets Preferred in both directions and the others get Ignored, which
    // makes Qt leave their size hints out of the tab widget's size. With page 2 shown, a wide page
    // 4 no longer sets the minimum width.
    const auto apply = [pages](int shown) {
        for (int i = 0; i < pages->count(); ++i) {
            const QSizePolicy::Policy policy = i == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            pages->widget(i)->setSizePolicy(policy, policy);
        }
    };
    // currentChanged reports later changes, so the page already showing needs this first call. The
    // pages have to be in the tab widget by then: one added afterwards keeps its own policy until
    // the next page change. Passing pages as the connection's context ends the connection together
    // with the widget.
    apply(pages->currentIndex());
    QObject::connect(pages, &QTabWidget::currentChanged, pages, apply);
}

// The Window colour is painted only with auto-fill on, hence the first call. For Panel82 the
// colour is more than decoration: fillMenuSnapshot reads it back from the palette and compares it
// with pure green, so the shade used for a linked machine must stay exactly (0, 255, 0).
void setBackground(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// The colour is looked up at each call, so a panel that is reset takes the application's present
// palette.
QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The model is a child of the view and is freed with it, because setModel takes no ownership. When
// setUpItemLists later gives the main list another model, the first one therefore stays alive,
// unused, until the view goes. The last column stretches, so its set width is just a starting
// value.
QTableView* itemListView(OpcClientKind kind, int group, QWidget* parent, const QString& name)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(new OpcItemListModel(kind, group, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(20);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setColumnWidth(0, 50);
    view->setColumnWidth(1, 320);
    view->setColumnWidth(2, 110);
    view->setColumnWidth(3, 130);
    return view;
}

// Round to the nearest integer, halves to the even neighbour.
int roundEven(double value)
{
    // nearbyint follows the current rounding mode, which is to nearest with ties to even unless
    // something changes it. In readSettings a factor of 0.5 gives 65.0 * 0.5 = 32.5, which becomes
    // 32, and 45.0 * 0.5 = 22.5, which becomes 22.
    return int(std::nearbyint(value));
}

} // namespace

namespace {

// A free function, because the constructor needs its result inside the initialiser list, before
// the window's members are ready. A link field added to the host has to be copied here as well, or
// the runtime is opened with the default of MonitorLinkSetup.
MonitorLinkSetup linkSetup(const MonitorWindowHost& host)
{
    MonitorLinkSetup link;
    link.controllerSocketName = host.controllerSocketName;
    link.companionSocketName = host.companionSocketName;
    link.controllerProbePort = host.controllerProbePort;
    link.companionTcpPort = host.companionTcpPort;
    link.makeSerialPort = host.makeSerialPort;
    return link;
}

} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// m_runtime therefore has to be declared before m_session, and m_session before the members taken
// from it. m_sessionJobCount records how many jobs the scheduler holds before the window adds its
// own; the destructor uses that number to remove the window's jobs again. The steps in the body
// depend on each other too: widgets first, then settings, then the views and pages that use both.
TFrmDEPMO::TFrmDEPMO(const MonitorWindowHost& host, QWidget* parent)
    : MdiChild(ChildKind::DepositionMonitor, parent), m_host(host), m_state(*host.state),
      m_clock(*host.clock), m_runtime(host.openRuntime(*host.clock, linkSetup(host))),
      m_session(m_runtime.session()), m_scheduler(m_session.scheduler()),
      m_sessionJobCount(m_scheduler.jobCount()), m_ioTables(m_session.ioTables()),
      m_controller(&m_runtime.controller()),
      m_processes(&m_runtime.processes()), m_jobs(&m_session.jobs()), m_connection(&m_session.connection()),
      m_sequencer(&m_session.sequencer()), m_manualControl(&m_session.manualControl()),
      m_manualSource(&m_session.manualSource()), m_ioIndicators(&m_session.ioIndicators()),
      m_plantFunctions(&m_session.plantFunctions()), m_itemListRefresh(&m_session.itemListRefresh()),
      m_remoteMirror(&m_session.remoteMirror()), m_logging(&m_session.logging()),
      m_opticalJobs(&m_session.opticalJobs()), m_loop(&m_session.loop()),
      m_preparation(&m_session.preparation()), m_nextLayer(&m_session.nextLayer()),
      m_opticalSetup(&m_session.opticalSetup()), m_runControl(&m_session.runControl()),
      m_process(m_session.process()), m_allocation(m_session.allocation()),
      m_manualEntry(&m_session.manualEntry()), m_omOptions(&m_session.opticalOptions()),
      m_omCalibration(&m_session.opticalCalibration())
{
    // 1. Window.
    setWindowTitle(QStringLiteral("Deposition Monitor"));
    // QSize counts 0 x 0 as valid, so emptiness is tested as well. Without a usable size from the
    // host the window keeps its default size.
    if (m_host.windowSize.isValid() && !m_host.windowSize.isEmpty())
        resize(m_host.windowSize);
    // The two views made next take pages out of PageControl1, entries of Charts and the state
    // label JvGHP3, so these widgets have to exist first. Charts counts from zero while the chart
    // members count from one: Charts[1] is handed over as chart2, Charts[2] as chart3.
    buildWindow();
    buildCharts();
    m_opticalLayerView = std::make_unique<OpticalLayerView>(PageControl1->widget(OpticalMonitorPage),
                                                            PageControl1, Charts[2], Charts[3], Charts[4]);
    m_opticalLayerView->stateLabel = JvGHP3;
    LayerTrendView::Controls trend;
    trend.processPage = PageControl1->widget(ProcessPage);
    trend.chart2 = Charts[1];
    trend.chart3 = Charts[2];
    trend.startSignal = m_opticalLayerView->panel("SignalS");
    trend.messageParent = this;
    // The lambda captures the window and looks errorAnalysisPage up when it is called, so the page
    // need not exist yet at this point.
    trend.omTestEnded = [this] { errorAnalysisPage->testEnded(); };
    trend.showRunButtons = [this] { showRunButtons(); };
    m_layerTrendView = std::make_unique<LayerTrendView>(trend);
    // The session shows on this window from here on; each view joins as it is made.
    attachDisplays();
    // 2-3. The session has the links down and the run at its creation values.
    setLinkIndicator(m_state.LinkLabelOn);
    // 4-5. Timers and the process watcher.
    setUpTimers();
    // 13. Run controls.
    if (m_host.menus != nullptr && m_host.menus->Xtal_Auto_Manual != nullptr)
        m_host.menus->Xtal_Auto_Manual->setText(QStringLiteral("Crystal Monitor - MANUAL Mode"));
    Panel95->setEnabled(false);
    Panel97->hide();
    // 14. The settings file; a file that fails its check leaves no monitor.
    readSettings();
    // The quarter-wave limit goes in as a callback, so a test reads the value
    // m_minLayerQuarterWaves has when it asks for it. readSettings has to come first, since it
    // sets that value.
    m_predictionTest = std::make_unique<MonitorRunSheetTest>(
        dataFolders(), [this] { return m_minLayerQuarterWaves; }, &m_state, this);
    // The predictions draw on the Plot page through the session, which keeps the curves.
    m_session.predictionCurves().chart = plotPage;
    m_predictionTest->chart = &m_session.predictionCurves();
    m_runSheetTest = m_predictionTest.get();
    // 18-19. Communication mode, clients and item lists.
    setUpCommunicationMode();
    setUpItemLists();
    setUpControllerConfiguration();
    setUpHardwareControl();
    setUpStatusViews();
    m_loopView = std::make_unique<MonitorLoopView>(PageControl1->widget(CrystalMonitorPage), JvGHP3);
    attachDisplays();
    // The slope bar belongs to the optical layer view and the error rows to the error analysis
    // page. These two callbacks let the loop view reach them without knowing either class.
    m_loopView->slopeBarReset = [this] { m_opticalLayerView->FDPB->setValue(0); };
    m_loopView->errorAnalysisRowChanged = [this](int row) {
        if (errorAnalysisPage != nullptr)
            errorAnalysisPage->showRow(row);
    };
    setUpManualPanel();
    setUpLayerPanels();
    setUpLayerSequence();
    attachDisplays();
    // The error analysis draws from the run's generator, seeded once here and again by each test.
    m_loop->simulation().seedRun();
    errorAnalysisPage->attach(m_session, JvGHP3);
    // 20. Machine configuration folder.
    cleanMachineFolder();
    // 21. Desktop folder; Open Run Sheet offered.
    DesktopFolder = GetDesktopFolder().toStdString();
    imagesPage->DesktopFolder = QString::fromStdString(DesktopFolder);
    if (m_host.menus != nullptr && m_host.menus->OpenRunSheetFile != nullptr)
        m_host.menus->OpenRunSheetFile->setVisible(true);
    // 23-24. Log files and the archive's dates.
    openLogs();
    setUpRunControl();
    askRoomForTheShownPageOnly(PageControl1);
    askRoomForTheShownPageOnly(PageControl7);
    setUpOperatorControls();
    arrangeTopRows(static_cast<QBoxLayout*>(PageControl1->widget(ProcessPage)->layout()), JvEdit26, PageControl2);
    // This last call hands the session the views that the set-up steps since the previous call
    // have made. A view that is made later needs another call, or the session goes on without it.
    attachDisplays();
}

// Each call builds the whole set anew from the members as they are at that moment, so a view that
// has not been made yet goes in as null. That is why the constructor calls this four times while
// it builds the views. The call is made to be repeated: the recovery dialog is created once, and
// the kept notes are copied only into an empty list.
void TFrmDEPMO::attachDisplays()
{
    MonitorSessionDisplays displays;
    displays.status = this;
    displays.link = this;
    displays.connection = this;
    displays.sequencer = this;
    displays.logs = this;
    displays.omTest = errorAnalysisPage;
    displays.loop = m_loopView.get();
    displays.preparation = m_preparationView.get();
    displays.nextLayer = m_layerTrendView.get();
    displays.run = m_runView.get();
    displays.opticalSetup = m_opticalLayerView.get();
    if (m_waysOn == nullptr) {
        // Made at the first call and kept for the later ones; without the null test each call
        // would leave another dialog behind as a child of the window. The operator's choice goes
        // straight back to the session through onChoice.
        m_waysOn = new WaysOnDialog(this);
        m_waysOn->onChoice = [this](WayOn way) { m_session.chooseWayOn(way); };
    }
    displays.recovery = m_waysOn;
    displays.layerPanels = m_layerPanels.get();
    displays.rateTrends = m_layerPanels.get();
    displays.opticalPage = m_opticalLayerView.get();
    displays.tableSummary = this;
    displays.serial = m_serialMessages.get();
    displays.manualPanel = manualPanel;
    displays.hardwarePanel = this;
    displays.ioIndicators = this;
    displays.itemList = this;
    displays.runMirror = this;
    m_session.attach(displays);
    // The notes the session kept before this window opened.
    const auto& kept = m_session.logging().recentMessages();
    if (MessageList != nullptr && MessageList->count() == 0)
        showMessages(std::vector<std::string>(kept.begin(), kept.end()));
}

TFrmDEPMO::~TFrmDEPMO()
{
    // The session outlives this window: its displays and this window's jobs go first.
    m_session.detach();
    // The remote client is reached through the session's jobs and lives on after the window. A
    // callback left in it could still call into a window that no longer exists.
    m_jobs->clients().remote().onWriteRefused = nullptr;
    // The count taken in the constructor marks where the window's own jobs begin. If the session
    // came with 10 jobs and the window added three, everything from position 10 on goes. The
    // window's jobs capture this, so they must be gone before its members are destroyed.
    m_scheduler.removeJobsFrom(m_sessionJobCount);
    // ShutdownConnections closes the logs through the session and sets m_shutDown. This branch
    // covers a window that is destroyed without having gone through that shutdown.
    if (!m_shutDown)
        m_logging->close();
}

// Both m_loopView and manualPanel are dereferenced here, so the constructor has to create the loop
// view and call setUpManualPanel before this.
void TFrmDEPMO::setUpLayerPanels()
{
    m_loopView->setCrystalChart(Charts[1]);
    // The crystal and signal charts keep room for their axis labels.
    Charts[1]->setMinimumHeight(230);
    Charts[2]->setMinimumHeight(230);
    m_layerPanels =
        std::make_unique<LayerPanelsView>(PageControl1->widget(ProcessPage), *manualPanel,
                                          std::array{Charts[5], Charts[6], Charts[7]}, *m_loopView);
    m_layerPanels->markProcessRow = [this](int row) {
        // The sheet counts rows from 1 and the table model from 0, so sheet row 5 is scrolled to
        // as model row 4. The selection is set on the sheet, from column 1 to its last column; the
        // view takes it over in showSheetSelection.
        GridSheet& table = m_process.runSheet.F1Book1;
        table.setSelection({row, 1, row, table.maxCol()});
        F1Book1->showSheetSelection();
        F1Book1->scrollTo(static_cast<QTableView*>(F1Book1)->model()->index(row - 1, 0));
    };
}

LayerPanelRefresh& TFrmDEPMO::layerPanelRefresh()
{
    return m_session.layerPanelRefresh();
}

RateTrends& TFrmDEPMO::rateTrends()
{
    return m_session.rateTrends();
}

// Builds the window from top to bottom: the top bar, the scrolling pages, then the message strip.
// The pages are all added before the detail widgets, because the later blocks fetch them again
// with PageControl1->widget(). The page-change handler is connected last, so adding the tabs does
// not set off the access check.
void TFrmDEPMO::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(buildTopBar());

    // The pages scroll inside the window when the screen is smaller than a page needs, so that the
    // run controls above them stay in view.
    PagesScroll = new QScrollArea(this);
    PagesScroll->setObjectName(QStringLiteral("PagesScroll"));
    PagesScroll->setFrameShape(QFrame::NoFrame);
    PagesScroll->setWidgetResizable(true);
    PageControl1 = new QTabWidget(PagesScroll);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->tabBar()->installEventFilter(this);
    PagesScroll->setWidget(PageControl1);
    layout->addWidget(PagesScroll, 1);

    // Titles and names are indexed by the page enumerators, and the tabs are added in the same
    // order, so that PageControl1->widget(SummaryPage) finds the right page. A new page needs an
    // enumerator and an entry in both arrays at the same position. The doubled ampersand shows as
    // a single one in a tab. The names become object names, which fillMenuSnapshot reports as the
    // active page.
    const char* const titles[PageCount] = {
        "Process",       "Optical Monitor",   "Crystal Monitor", "Connections", "Materials && Files",
        "Sources",       "Sensors && Timers", "Summary",         "Event Log",   "Data Log",
        "Data Charting", "I/O Status",        "Images"};
    const char* const names[PageCount] = {"TabSheet1",  "TabSheet2",  "TabSheet3", "TabSheet4",  "TabSheet5",
                                          "TabSheet6",  "TabSheet7",  "TabSheet8", "TabSheet24", "TabSheet25",
                                          "TabSheet26", "TabSheet27", "TabSheet28"};
    for (int i = 0; i < PageCount; ++i) {
        QWidget* page = nullptr;
        switch (i) {
        case ConnectionsPage:
            page = buildConnectionsPage();
            break;
        case MaterialsFilesPage_:
            // The questions object comes first because the page's constructor takes a reference to
            // it.
            m_materialQuestions = std::make_unique<MaterialDialogQuestions>(this);
            page = materialsPage =
                new MaterialsFilesPage(dataFolders(), m_state, *m_materialQuestions, PageControl1);
            materialsPage->clearMachineCaption = [this] { clearMachineCaption(); };
            break;
        case SourcesPage_:
            page = sourcesPage = new SourcesPage(m_allocation, PageControl1);
            break;
        case SensorsTimersPage_:
            page = sensorsPage = new SensorsTimersPage(m_allocation, PageControl1);
            break;
        case IOStatusPage:
            page = ioStatusPage = new ::IOStatusPage(m_ioTables, m_state, PageControl1);
            break;
        case ImagesPage:
            page = imagesPage = new MachineImagesPage([this] { return materialsPage->selectedMachine(); },
                                                      [this] {
                                                          // The caption in Panel82 wins when it is not blank;
                                                          // otherwise the machine named in JvEdit28 is used.
                                                          // Both are read when the images page asks, so a
                                                          // change of machine needs no message to that page.
                                                          return !Panel82->text().trimmed().isEmpty()
                                                                     ? Panel82->text().trimmed()
                                                                     : JvEdit28->text();
                                                      },
                                                      PageControl1);
            break;
        default:
            // Pages without a class of their own start out empty with a vertical layout. The
            // blocks further down and addSerialTerminal cast layout() back to QVBoxLayout, so a
            // page that is filled that way has to keep this kind of layout.
            page = new QWidget(PageControl1);
            // Narrow margins: the Process and Crystal Monitor pages fill a 1280 x 1024 screen.
            (new QVBoxLayout(page))->setContentsMargins(4, 4, 4, 4);
            break;
        }
        page->setObjectName(QString::fromLatin1(names[i]));
        PageControl1->addTab(page, QString::fromLatin1(titles[i]));
    }

    // Process page: the run sheet's names and setup grids, the manual panel and the progress
    // panel shown while a run sheet loads.
    buildProcessPage();
    QWidget* process = PageControl1->widget(ProcessPage);
    Panel95 = new QFrame(process);
    Panel95->setObjectName(QStringLiteral("Panel95"));
    Panel97 = new QFrame(process);
    Panel97->setObjectName(QStringLiteral("Panel97"));
    // Optical monitor page: the prediction options.
    QWidget* optical = PageControl1->widget(OpticalMonitorPage);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("PDP Quarter Wave Time Segment [%]"), optical));
    // The connection is made before readSettings sets the limits and the stored value, so the
    // starting percentage reaches m_state by the same path as an operator's change. Any adjustment
    // the box makes to fit its range is passed on too.
    SpinE1 = new QSpinBox(optical);
    SpinE1->setObjectName(QStringLiteral("SpinE1"));
    options->addWidget(SpinE1);
    // The fit window's share of a quarter wave: the next layer's window takes it.
    connect(SpinE1, &QSpinBox::valueChanged, this, [this](int percent) { m_state.PDPQuarterWaveSegment = percent; });
    options->addWidget(new QLabel(QStringLiteral("Polynomial Extrapolation Factor"), optical));
    SpinE2 = new QSpinBox(optical);
    SpinE2->setObjectName(QStringLiteral("SpinE2"));
    options->addWidget(SpinE2);
    options->addStretch(1);
    static_cast<QVBoxLayout*>(optical->layout())->addLayout(options);
    // Summary page: the notes editor and its Save.
    QWidget* summary = PageControl1->widget(SummaryPage);
    ToolButton1 = new QToolButton(summary);
    ToolButton1->setText(QStringLiteral("&Save"));
    connect(ToolButton1, &QToolButton::clicked, this, &TFrmDEPMO::ToolButton1Click);
    buildSummaryToolbar();
    auto* panel89 = new QFrame(summary);
    panel89->setObjectName(QStringLiteral("Panel89"));
    auto* panel89Layout = new QVBoxLayout(panel89);
    panel89Layout->setContentsMargins(4, 4, 4, 4);
    NotesEditor = new QTextEdit(panel89);
    NotesEditor->setObjectName(QStringLiteral("NotesEditor"));
    NotesEditor->setAcceptRichText(true);
    panel89Layout->addWidget(NotesEditor);
    summary->layout()->addWidget(panel89);
    // Data log page: the archive's first and last dates.
    QWidget* dataLog = PageControl1->widget(DataLogPage);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Archive from"), dataLog));
    StartDate = new QLabel(QStringLiteral(" "), dataLog);
    StartDate->setObjectName(QStringLiteral("StartDate"));
    dates->addWidget(StartDate);
    dates->addWidget(new QLabel(QStringLiteral("to"), dataLog));
    EndDate = new QLabel(QStringLiteral(" "), dataLog);
    EndDate->setObjectName(QStringLiteral("EndDate"));
    dates->addWidget(EndDate);
    dates->addStretch(1);
    static_cast<QVBoxLayout*>(dataLog->layout())->addLayout(dates);

    // Has to exist before buildMessagePanel runs, since that method places it in the message
    // strip's row.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(buildMessagePanel());

    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Qt has already switched the page when this runs, so a refusal means going back.
        // m_previousPage holds the last page that was accepted, and the blocker keeps the way back
        // from running this handler a second time. The early return also skips PageControl1Change,
        // so a refused page does not count as visited.
        if (isProtectedPage(index) && !m_accessGranted) {
            // Only a granted password opens the plant-configuration pages.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentIndex(m_previousPage);
            return;
        }
        m_previousPage = index;
        PageControl1Change();
    });
}

QWidget* TFrmDEPMO::buildMessagePanel()
{
    // The run's notes below every page, newest at the bottom: what went wrong or was decided
    // stays in view whichever page the operator is on.
    MessagePanel = new QFrame(this);
    MessagePanel->setObjectName(QStringLiteral("MessagePanel"));
    MessagePanel->setFrameShape(QFrame::NoFrame);
    auto* layout = new QHBoxLayout(MessagePanel);
    layout->setContentsMargins(2, 0, 0, 0);
    auto* title = boldLabel(QStringLiteral("Messages:"), MessagePanel);
    layout->addWidget(title, 0, Qt::AlignTop);
    MessageList = new QListWidget(MessagePanel);
    MessageList->setObjectName(QStringLiteral("MessageList"));
    MessageList->setUniformItemSizes(true);
    MessageList->setFrameShape(QFrame::NoFrame);
    MessageList->setWordWrap(false);
    // There is no horizontal scroll bar because it would take height from the two visible lines.
    // Long notes are cut with an ellipsis, and showMessages puts the full text in each item's
    // tooltip.
    MessageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MessageList->setTextElideMode(Qt::ElideRight);
    MessageList->setToolTip(QStringLiteral("The run's notes with their times, newest at the bottom; they are also "
                                           "kept in a text file beside the run's event log"));
    // Two lines in view: the pages keep their room on a 1280 x 1024 screen.
    const int line = MessageList->fontMetrics().height() + 2;
    // With a font height of 16 pixels a line counts 18, so with no frame the list is 2 * 18 + 2 *
    // 0 = 36 pixels high. The height is fixed, so new notes scroll inside the list and do not push
    // the pages up.
    MessageList->setFixedHeight(2 * line + 2 * MessageList->frameWidth());
    layout->addWidget(MessageList, 3);
    // The status line shares the strip's row, so the pages keep their room on a 1280 x 1024 screen.
    layout->addWidget(StatusBar1, 2, Qt::AlignBottom);
    return MessagePanel;
}

// Adds the lines below those already there, then drops the oldest from the top until at most
// kMessagesKept remain. An empty batch, or a call before the list exists, does nothing.
void TFrmDEPMO::showMessages(const std::vector<std::string>& lines)
{
    if (MessageList == nullptr || lines.empty())
        return;
    // Measured before any line is added, because each new line can raise the scroll bar's maximum.
    // Measured afterwards, a list that stood at the bottom would look scrolled back and would stop
    // following the run.
    const bool atNewest = MessageList->verticalScrollBar()->value() == MessageList->verticalScrollBar()->maximum();
    for (const std::string& line : lines) {
        auto* item = new QListWidgetItem(QString::fromStdString(line), MessageList);
        item->setToolTip(item->text());
    }
    // takeItem hands the item over to the caller, so it has to be deleted here.
    while (MessageList->count() > int(DataLogging::kMessagesKept))
        delete MessageList->takeItem(0);
    // The newest line comes into view unless the operator has scrolled back to read older ones.
    if (atNewest)
        MessageList->scrollToBottom();
}

// The labels are created with the bar as parent, but adding them to a layout moves them into the
// status or run part. setParts at the end gives the bar the two finished halves to arrange.
QWidget* TFrmDEPMO::buildTopBar()
{
    auto* bar = new TwoPartBar(this);
    bar->setFrameShape(QFrame::StyledPanel);
    // The machine, link and state on the left, the run controls on the right (below them on a
    // narrow screen).
    auto* status = new QWidget(bar);
    auto* layout = new QHBoxLayout(status);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(boldLabel(QStringLiteral("Machine:"), bar));
    Panel82 = new QLabel(bar);
    Panel82->setObjectName(QStringLiteral("Panel82"));
    Panel82->setMinimumWidth(160);
    Panel82->setAlignment(Qt::AlignCenter);
    Panel82->setFrameShape(QFrame::Panel);
    Panel82->setFrameShadow(QFrame::Raised);
    setBackground(Panel82, buttonFace());
    layout->addWidget(Panel82);

    JvgLabel171 = boldLabel(QStringLiteral("VCX-20 Connection"), bar);
    layout->addWidget(JvgLabel171);
    Panel39 = new QFrame(bar);
    Panel39->setObjectName(QStringLiteral("Panel39"));
    Panel39->setFrameShape(QFrame::Panel);
    Panel39->setFrameShadow(QFrame::Sunken);
    Panel39->setFixedSize(56, 24);
    JvgLabel170 = boldLabel(QStringLiteral("OFF"), Panel39);
    JvgLabel170->setObjectName(QStringLiteral("JvgLabel170"));
    JvgLabel170->setAlignment(Qt::AlignCenter);
    auto* indicator = new QHBoxLayout(Panel39);
    indicator->setContentsMargins(0, 0, 0, 0);
    indicator->addWidget(JvgLabel170);
    layout->addWidget(Panel39);

    Simul = new QLabel(bar);
    Simul->setObjectName(QStringLiteral("Simul"));
    layout->addWidget(Simul);
    Panel322 = new QLabel(bar);
    Panel322->setObjectName(QStringLiteral("Panel322"));
    layout->addWidget(Panel322);

    layout->addSpacing(12);
    layout->addWidget(boldLabel(QStringLiteral("State:"), bar));
    JvGHP3 = new QLabel(QStringLiteral(" "), bar);
    JvGHP3->setObjectName(QStringLiteral("JvGHP3"));
    JvGHP3->setMinimumWidth(140);
    layout->addWidget(JvGHP3);

    layout->addStretch(1);
    auto* run = new QWidget(bar);
    // From here on layout means the right-hand part's layout, so the widgets below go beside the
    // run controls. It is set up before buildRunControls is given the part.
    layout = new QHBoxLayout(run);
    layout->setContentsMargins(0, 0, 0, 0);
    buildRunControls(run);
    layout->addWidget(new QLabel(QStringLiteral("Start Layer"), bar));
    StartLayer = new QSpinBox(bar);
    StartLayer->setObjectName(QStringLiteral("StartLayer"));
    // Layers are counted from 1 here, and the box starts out disabled like the three buttons after
    // it. The buttons' states then come from showRunButtons, which a job set up in setUpTimers
    // repeats.
    StartLayer->setRange(1, 9999);
    StartLayer->setValue(1);
    StartLayer->setAlignment(Qt::AlignCenter);
    StartLayer->setEnabled(false);
    layout->addWidget(StartLayer);
    JvXPB5 = new QPushButton(QStringLiteral("START"), bar);
    JvXPB6 = new QPushButton(QStringLiteral("RESET"), bar);
    JvXPB7 = new QPushButton(QStringLiteral("STOP"), bar);
    for (QPushButton* button : {JvXPB5, JvXPB6, JvXPB7}) {
        button->setEnabled(false);
        button->setMinimumWidth(80);
        layout->addWidget(button);
    }
    bar->setParts(status, run);
    return bar;
}

// Builds the nested tabs of PageControl7 and fills the ItemLists array on the way. Position g - 1
// holds controller group g: groups 3 to 6 are made here, groups 1 and 2 are taken from the
// configuration page, and the last position, 6, is the companion's list. The main list, group 0,
// is held apart in ItemList.
QWidget* TFrmDEPMO::buildConnectionsPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    PageControl7 = new QTabWidget(page);
    PageControl7->setObjectName(QStringLiteral("PageControl7"));
    layout->addWidget(PageControl7);

    // The controller server's connection: log, item list, buttons and diagnostics.
    auto* server = new QWidget(PageControl7);
    server->setObjectName(QStringLiteral("TabSheet29"));
    auto* serverLayout = new QGridLayout(server);
    serverLayout->addWidget(
        boldLabel(QStringLiteral("Stratavue to VCX-20 Server Connection  -  Data Callback"), server), 0, 0, 1,
        2);
    MsgLog = new QListWidget(server);
    MsgLog->setObjectName(QStringLiteral("MsgLog"));
    MsgLog->setMaximumHeight(110);
    serverLayout->addWidget(MsgLog, 1, 0);
    auto* buttons = new QVBoxLayout;
    ConnectButton = new QPushButton(QStringLiteral("Connect"), server);
    ConnectButton->setObjectName(QStringLiteral("ConnectButton"));
    DisconnectButton = new QPushButton(QStringLiteral("Disconnect"), server);
    DisconnectButton->setObjectName(QStringLiteral("DisconnectButton"));
    connect(ConnectButton, &QPushButton::clicked, this, &TFrmDEPMO::ConnectButtonClick);
    connect(DisconnectButton, &QPushButton::clicked, this, &TFrmDEPMO::DisconnectButtonClick);
    buttons->addWidget(ConnectButton);
    buttons->addWidget(DisconnectButton);
    buttons->addStretch(1);
    serverLayout->addLayout(buttons, 1, 1);
    ItemList = itemListView(OpcClientKind::Controller, 0, server, QStringLiteral("ItemList"));
    serverLayout->addWidget(ItemList, 2, 0);
    serverLayout->addWidget(buildDiagnosticsPanel(server), 2, 1);
    serverLayout->setRowStretch(2, 1);
    serverLayout->setColumnStretch(0, 1);
    PageControl7->addTab(server, QStringLiteral("VCX-20 Server"));

    // The controller's other groups.
    auto* groups = new QTabWidget(PageControl7);
    groups->setObjectName(QStringLiteral("TabSheet30"));
    // Groups 1 and 2 are listed on the controller configuration page.
    for (int g = 3; g <= 6; ++g) {
        ItemLists[std::size_t(g - 1)] =
            itemListView(OpcClientKind::Controller, g, groups, QStringLiteral("ItemList%1").arg(g));
        groups->addTab(ItemLists[std::size_t(g - 1)], QStringLiteral("Group %1").arg(g));
    }
    PageControl7->addTab(groups, QStringLiteral("VCX-20 I/O Groups"));

    ioAssignmentPage = new IOAssignmentPage(m_ioTables, PageControl7);
    ioAssignmentPage->setObjectName(QStringLiteral("TabSheet31"));
    PageControl7->addTab(ioAssignmentPage, QStringLiteral("I/O Assignment"));
    // The two page requests go through showPageGranted and not through a plain setCurrentIndex,
    // because the handler in buildWindow turns a switch to a protected page back while access is
    // not granted.
    connect(ioAssignmentPage, &IOAssignmentPage::sourcesPageRequested, this,
            [this] { showPageGranted(SourcesPage_); });
    connect(ioAssignmentPage, &IOAssignmentPage::sensorsPageRequested, this,
            [this] { showPageGranted(SensorsTimersPage_); });
    controllerConfigPage = new ControllerConfigPage(PageControl7);
    controllerConfigPage->setObjectName(QStringLiteral("TabSheet32"));
    // These two views belong to the configuration page; the array just points at them, so code
    // that walks ItemLists finds every group in its place.
    ItemLists[0] = controllerConfigPage->ItemList1;
    ItemLists[1] = controllerConfigPage->ItemList2;
    PageControl7->addTab(controllerConfigPage, QStringLiteral("VCX-20 Configuration"));

    // The companion server's connection.
    auto* companion = new QWidget(PageControl7);
    companion->setObjectName(QStringLiteral("TabSheet33"));
    auto* companionLayout = new QGridLayout(companion);
    companionLayout->addWidget(
        boldLabel(QStringLiteral("Stratavue to Stratavue Server Connection  -  Data Callback"), companion), 0,
        0, 1, 2);
    MsgLogC2 = new QListWidget(companion);
    MsgLogC2->setObjectName(QStringLiteral("MsgLogC2"));
    MsgLogC2->setMaximumHeight(110);
    companionLayout->addWidget(MsgLogC2, 1, 0);
    auto* companionButtons = new QVBoxLayout;
    ActServer = new QPushButton(QStringLiteral("Connect"), companion);
    ActServer->setObjectName(QStringLiteral("ActServer"));
    SDServer = new QPushButton(QStringLiteral("Disconnect"), companion);
    SDServer->setObjectName(QStringLiteral("SDServer"));
    SDServer->setEnabled(false);
    PC_Server = new QToolButton(companion);
    PC_Server->setObjectName(QStringLiteral("PC_Server"));
    PC_Server->setText(QStringLiteral(" Server"));
    PC_Server->setToolTip(QStringLiteral("Stratavue Server"));
    connect(ActServer, &QPushButton::clicked, this, &TFrmDEPMO::ActServerClick);
    connect(SDServer, &QPushButton::clicked, this, &TFrmDEPMO::SDServerClick);
    connect(PC_Server, &QToolButton::clicked, this, &TFrmDEPMO::PC_ServerClick);
    companionButtons->addWidget(ActServer);
    companionButtons->addWidget(SDServer);
    companionButtons->addWidget(PC_Server);
    companionButtons->addStretch(1);
    companionLayout->addLayout(companionButtons, 1, 1);
    ItemLists[6] = itemListView(OpcClientKind::Companion, 1, companion, QStringLiteral("ItemList7"));
    companionLayout->addWidget(ItemLists[6], 2, 0);
    companionLayout->setRowStretch(2, 1);
    companionLayout->setColumnStretch(0, 1);
    PageControl7->addTab(companion, QStringLiteral("Stratavue Server"));
    // The "I/O Assignment" page takes the focus away from its grids, so each parks its list.
    connect(PageControl7, &QTabWidget::currentChanged, this, [this] {
        if (PageControl7->currentWidget() == ioAssignmentPage)
            ioAssignmentPage->setFocus();
    });
    return page;
}

// Lays out one row for each diagnostic: a test button, a lamp and, for the first five, a pair of
// buttons that call TrueBClick and FalseBClick. The last row, the ping, has no such pair, so TrueB
// and FalseB are filled one position less far than TestB and LB.
QWidget* TFrmDEPMO::buildDiagnosticsPanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("DiagnosticsPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QGridLayout(panel);
    layout->addWidget(boldLabel(QStringLiteral("Link Diagnostics"), panel), 0, 0, 1, 4);
    const char* const captions[] = {"Timer2",     "SKIP_T2",    "ClientIsAct",
                                    "Group0.Con", "Client.Con", "Ping (DC)"};
    // Arrays count from 0, while rows, object names and LinkDiagnostic count from 1. For i = 2 the
    // caption is ClientIsAct, the button TestB3, the grid row 3 and the diagnostic number 3. The
    // enumerators therefore have to follow the order of the captions. Row 0 holds the heading.
    for (int i = 0; i < 6; ++i) {
        const int row = i + 1;
        TestB[std::size_t(i)] = new QPushButton(QString::fromLatin1(captions[i]), panel);
        TestB[std::size_t(i)]->setObjectName(QStringLiteral("TestB%1").arg(i + 1));
        // i is captured by value, so each button keeps its own number after the loop has moved on.
        connect(TestB[std::size_t(i)], &QPushButton::clicked, this, [this, i] { TestBClick(LinkDiagnostic(i + 1)); });
        layout->addWidget(TestB[std::size_t(i)], row, 0);
        LB[std::size_t(i)] = new LedIndicator(panel);
        LB[std::size_t(i)]->setObjectName(QStringLiteral("LB%1").arg(i + 1));
        layout->addWidget(LB[std::size_t(i)], row, 1);
        if (i < 5) {
            TrueB[std::size_t(i)] = new QPushButton(QStringLiteral("True"), panel);
            TrueB[std::size_t(i)]->setObjectName(QStringLiteral("TrueB%1").arg(i + 1));
            FalseB[std::size_t(i)] = new QPushButton(QStringLiteral("False"), panel);
            FalseB[std::size_t(i)]->setObjectName(QStringLiteral("FalseB%1").arg(i + 1));
            connect(TrueB[std::size_t(i)], &QPushButton::clicked, this, [this, i] { TrueBClick(LinkDiagnostic(i + 1)); });
            connect(FalseB[std::size_t(i)], &QPushButton::clicked, this, [this, i] { FalseBClick(LinkDiagnostic(i + 1)); });
            layout->addWidget(TrueB[std::size_t(i)], row, 2);
            layout->addWidget(FalseB[std::size_t(i)], row, 3);
        }
    }
    layout->setRowStretch(7, 1);
    return panel;
}

// These jobs join the scheduler after m_sessionJobCount was taken, which is how the destructor
// tells them from the session's own. A job of this window added to the scheduler before that count
// would stay behind with a dangling this.
void TFrmDEPMO::setUpTimers()
{
    using namespace std::chrono_literals;
    m_scheduler.addJob(
        kProcessWatcherJob, 1500ms, [this] { CheckCompanionServerProcess(); }, true);
    m_scheduler.addJob(
        kLogRefreshJob, 250ms, [this] { refreshConnectionLogs(); }, true);
    // The run buttons follow the run's verdict whichever window is on top.
    m_scheduler.addJob(
        kRunButtonsJob, 100ms, [this] { showRunButtons(); }, true);
}

// Asks the session for the run's present verdict, fills just the Run part of a fresh snapshot and
// lets monitorProcessButtons decide. applyMenuState takes the other overload with buttons that
// have been decided already, so both ways end in the same drawing code.
void TFrmDEPMO::showRunButtons()
{
    MonitorSnapshot snapshot;
    snapshot.Run = m_session.commandContext();
    showRunButtons(monitorProcessButtons(snapshot));
}

void TFrmDEPMO::showRunButtons(const MonitorProcessButtons& buttons)
{
    // START's caption and the buttons' states are the session's verdicts, drawn here only.
    JvXPB5->setText(QString::fromStdString(buttons.JvXPB5Caption));
    JvXPB5->setEnabled(buttons.JvXPB5Enabled);
    JvXPB6->setEnabled(buttons.JvXPB6Enabled);
    JvXPB7->setEnabled(buttons.JvXPB7Enabled);
    // The manual entry panel may not exist yet when the buttons are drawn for the first time.
    if (manualEntryPanel != nullptr)
        manualEntryPanel->Enable_ME->setEnabled(buttons.Enable_MEEnabled);
}

// Runs inside the constructor, so an exception from reading the file ends the window's creation.
// It writes into Panel82, the spin boxes and the Summary page, which buildWindow must have made.
// The serial message display created at the end reaches the session with the next attachDisplays
// call.
void TFrmDEPMO::readSettings()
{
    const SettingsFile settings =
        readCheckedSettingsFile(std::filesystem::path(dataFolders().SettingsFolder) / "Stvuinf.svx");
    // 15. Default monitor machine.
    const QString machine = QString::fromStdString(settings.text(SettingsSlot::DepMonDefaultMachine));
    Panel82->setText(machine);
    m_state.MonitorMachine = machine.toStdString();
    // A sunken red panel means that a machine is named but not yet shown as linked;
    // showMachinePanelLinked turns it green. With no default machine the panel keeps its raised
    // look and button colour.
    if (!machine.isEmpty()) {
        Panel82->setFrameShadow(QFrame::Sunken);
        Panel82->setLineWidth(3);
        setBackground(Panel82, QColor(255, 0, 0));
    }
    // 16. Optical-monitor options.
    try {
        // Only a slot error is caught and replaced by 0.0; any other exception still leaves the
        // method.
        m_minLayerQuarterWaves = minLayerQuarterWaves(settings);
    } catch (const SettingsSlotError&) {
        m_minLayerQuarterWaves = 0.0;
    }
    // The limits scale with the quarter-wave factor. A factor of 1.0 gives 45 to 65, so a stored
    // 80 is shown as 65; a factor of 0.5 gives 22 to 32. The limits come before the value because
    // the box would otherwise fit the value to its old range. At 0.0 both limits become 0 and the
    // box holds 0.
    SpinE1->setMinimum(1);
    SpinE1->setMaximum(roundEven(65.0 * m_minLayerQuarterWaves));
    SpinE1->setMinimum(roundEven(45.0 * m_minLayerQuarterWaves));
    SpinE1->setValue(settings.integer(SettingsSlot::PDPQuarterWaveSegment));
    SpinE2->setValue(settings.integer(SettingsSlot::PolyExtrapolationFactor));
    // 17. The data chart's series.
    for (std::size_t i = 0; i < m_dataLogSeriesPlot.size(); ++i)
        m_dataLogSeriesPlot[i] = settings.flag(SettingsSlot::FirstDataLogSeriesPlot + i);
    // 18. The communication mode and the remote host: the runtime read them from this file.
    // 28. The serial port's settings; the heartbeat job opens the port at its first tick.
    configureSerialPort(m_runtime.serialPort(), settings);
    m_serialMessages = std::make_unique<SerialLinkMessages>(this);
    addSerialTerminal();
}

// Adds the sending and receiving editors side by side at the bottom of the Summary page. The
// outgoing editor works on the runtime's port itself and calls ConnectionClick through its
// callback; the incoming one is read-only.
void TFrmDEPMO::addSerialTerminal()
{
    QWidget* summary = PageControl1->widget(SummaryPage);
    auto* terminal = new QHBoxLayout;
    OutgoingRichEdit1 = new OutgoingRichEdit(
        m_runtime.serialPort(), [this] { ConnectionClick(); }, summary);
    OutgoingRichEdit1->setObjectName(QStringLiteral("OutgoingRichEdit"));
    OutgoingRichEdit1->setMaximumHeight(80);
    IncomingRichEdit = new QTextEdit(summary);
    IncomingRichEdit->setObjectName(QStringLiteral("IncomingRichEdit"));
    IncomingRichEdit->setReadOnly(true);
    IncomingRichEdit->setMaximumHeight(80);
    terminal->addWidget(OutgoingRichEdit1);
    terminal->addWidget(IncomingRichEdit);
    static_cast<QVBoxLayout*>(summary->layout())->addLayout(terminal);
}

SerialPort* TFrmDEPMO::serialPort()
{
    return &m_runtime.serialPort();
}

// A mode of 1 shows the remote server's name in sunken green panels; any other value is shown as
// the local controller link. m_state.CommMode must be set before this runs, which the runtime
// opened in the constructor's initialiser list sees to.
void TFrmDEPMO::setUpCommunicationMode()
{
    const bool remote = m_state.CommMode == 1;
    if (remote) {
        Simul->setText(QStringLiteral("Remote Server"));
        Simul->setFrameShape(QFrame::Panel);
        Simul->setFrameShadow(QFrame::Sunken);
        Simul->setLineWidth(3);
        setBackground(Simul, QColor(0, 255, 0));
        JvgLabel171->setText(QStringLiteral("Server Connection"));
        Panel322->setText(QString::fromStdString(m_state.RemoteHostName));
        Panel322->setFrameShape(QFrame::Panel);
        Panel322->setFrameShadow(QFrame::Sunken);
        Panel322->setLineWidth(3);
        setBackground(Panel322, QColor(0, 255, 0));
    } else {
        Simul->setText(QString());
        JvgLabel171->setText(QStringLiteral("VCX-20 Connection"));
        Panel322->setText(QString());
    }
}

// In local mode the list keeps the controller model it got in buildConnectionsPage. In remote mode
// just the model is exchanged, so pointers to the view stay valid.
void TFrmDEPMO::setUpItemLists()
{
    // The main item list shows the data source's group 0: the remote companion's in remote mode.
    if (m_state.CommMode == 1)
        ItemList->setModel(new OpcItemListModel(OpcClientKind::Remote, 0, ItemList));
}

// The folder is tidied before it is listed, so that the machine list does not offer files which
// have just been removed. The entry field is cleared last, which leaves no machine typed in at the
// start.
void TFrmDEPMO::cleanMachineFolder()
{
    const std::string& folder = dataFolders().MC_FilesFolder;
    removeDottedFiles(folder);
    materialsPage->listMachines(QString::fromStdString(folder));
    materialsPage->JvEdit25->clear();
}

void TFrmDEPMO::openLogs()
{
    // The pages object gets the widgets and two callbacks, so it can change to the charting page
    // and read the link state without knowing this window.
    LogViewerPages::Pages pages;
    pages.eventLog = PageControl1->widget(EventLogPage);
    pages.dataLog = PageControl1->widget(DataLogPage);
    pages.charting = PageControl1->widget(DataChartingPage);
    pages.startDate = StartDate;
    pages.endDate = EndDate;
    pages.showChartingPage = [this] { PageControl1->setCurrentIndex(DataChartingPage); };
    pages.linkIndicatorGreen = [this] { return m_state.LinkLabelOn; };
    m_logPages = std::make_unique<LogViewerPages>(m_state, *m_logging, m_dataLogSeriesPlot, pages, this);
    // Charts[8] is the ninth chart and belongs to the log pages. Entering it here lets
    // ShutdownConnections empty it in the same loop as the others.
    Charts[8] = m_logPages->Chart9;
    // The log pages exist before the logs are opened, so counts reported during the opening
    // already have somewhere to go. The archive's dates are read after it, since they come from
    // the opened logs.
    m_logging->openAtCreation();
    m_logPages->logsOpened();
    const ArchiveDates dates = archiveDates(m_logging->archive());
    StartDate->setText(QString::fromStdString(dates.start));
    EndDate->setText(QString::fromStdString(dates.end));
}

// --- activation and the main window's menus ---------------------------------------------------

void TFrmDEPMO::FormActivate()
{
    // The constants are shown only if the table can be reached; otherwise the page stays as it is
    // and activation goes on.
    if (probeTable(kMaterialTablesAlias, "DepMoCon"))
        materialsPage->showMaterialConstants();
    // The frame is null while the window does not sit in an MDI area.
    if (QMdiSubWindow* frame = subWindow())
        frame->showMaximized();
    switchMainMenus(true);
}

// With true the design entries give way to the monitor's own; with false they come back.
// FormActivate calls it at each activation and ShutdownConnections at the end, so it has to bear
// being repeated. Single entries may be null and are skipped, and without a menu object nothing
// happens.
void TFrmDEPMO::switchMainMenus(bool monitorMode)
{
    MainMenuItems* m = m_host.menus;
    if (m == nullptr)
        return;
    const auto setVisible = [](std::initializer_list<QAction*> items, bool visible) {
        for (QAction* item : items)
            if (item != nullptr)
                item->setVisible(visible);
    };
    // A menu's entry in its parent is hidden through menuAction. Calling setVisible on the QMenu
    // itself would act on the popup window and not on the entry.
    const auto setMenuVisible = [](std::initializer_list<QMenu*> menus, bool visible) {
        for (QMenu* menu : menus)
            if (menu != nullptr)
                menu->menuAction()->setVisible(visible);
    };
    if (monitorMode) {
        setMenuVisible({m->Window1, m->New1, m->mm1Reopen, m->Import1}, false);
        setVisible({m->Open, m->MaSuManager, m->OpenCoatingMachineManager, m->MaSuList, m->DepositionMonitor1,
                    m->Export1, m->Save, m->SaveAs, m->SaveReportAs, m->DefaultDES, m->DefaultMAC, m->Upload,
                    m->MRO_Files},
                   false);
        setVisible({m->Open_DLF, m->Connection, m->Xtal_Auto_Manual, m->Run_Mode}, true);
    } else {
        for (QMenu* menu : {m->File1, m->Edit_D})
            if (menu != nullptr)
                menu->menuAction()->setEnabled(true);
        setMenuVisible({m->Window1, m->New1, m->mm1Reopen, m->Import1}, true);
        setVisible({m->Open, m->MaSuManager, m->OpenCoatingMachineManager, m->MaSuList, m->DepositionMonitor1,
                    m->Export1, m->Save, m->SaveAs, m->SaveReportAs},
                   true);
        setVisible({m->Open_DLF, m->OpenRunSheetFile, m->CloseRunSheetFile}, false);
    }
}

// --- closing ------------------------------------------------------------------------------------

bool TFrmDEPMO::FormCloseQuery()
{
    if (m_state.CommMode == 1 && DisconnectButton->isEnabled())
        DisconnectButtonClick();
    // A run keeps the window open and says why: closing would stop the links and jobs of a
    // controller that goes on depositing. A prediction or a chart load in progress keeps it open too.
    if (!commandPermitted(OperatorCommand::CloseMonitor))
        return false;
    if (m_state.ProcessRunning || m_state.PredictionRunning || m_logPages->loading())
        return false;
    // The password is asked for only while the link is up. The refusals above come first, so the
    // operator does not have to sign in for a close that would be turned down anyway.
    if (m_state.LinkUp &&
        !askUserAccess("Please type your user name and password", "to close the Deposition Monitor module."))
        return false;
    PageControl1->setCurrentIndex(ProcessPage);
    // The links are already shut down when true is returned, so the caller has to go through with
    // the close: a window kept open after this has no running jobs.
    ShutdownConnections();
    return true;
}

void TFrmDEPMO::ShutdownConnections()
{
    // The flag is set before the first step, so a second call, even one made during the shutdown,
    // returns at once. The destructor reads it as well to see whether the logs still need closing.
    if (m_shutDown)
        return;
    m_shutDown = true;
    ItemList->clearSelection();
    // The clients let go of their links before the server programs are asked to quit, so the
    // servers do not vanish under an open connection.
    m_session.closeLinks();
    ItemLists[6]->clearSelection();
    // The servers on this computer are asked to quit: the companion in local mode, then the
    // controller's server program.
    if (m_state.CommMode == 0)
        quitLinkServer(m_host.companionSocketName);
    // The log pages release their series first; the loop then empties what is left in every chart.
    // Positions of Charts that were never filled are null and are skipped.
    m_logPages->FreeDataLogSeries();
    for (QChartView* chart : Charts)
        if (chart != nullptr && chart->chart() != nullptr)
            chart->chart()->removeAllSeries();
    // The controller's server program is asked to quit only if its process is found running,
    // whichever communication mode is set.
    if (m_processes->IsProcessRunning(svlink::kSimulatorProgramName))
        quitLinkServer(m_host.controllerSocketName);
    switchMainMenus(false);
    m_session.closeLogs();
    // No job runs after the close, and the clients' last events no longer reach the monitor
    // state, which the next monitor window's session takes over.
    m_runtime.stop();
    // Closed after the runtime has stopped, so that no job is left that could use the port or open
    // it again.
    m_runtime.serialPort().close();
}

// --- services -----------------------------------------------------------------------------------

QString TFrmDEPMO::GetDesktopFolder()
{
    // The result is not empty even when no desktop folder is known: it is then a sentence and not
    // a path. Code that wants to know whether there is a folder has to check that the path exists,
    // not that the text is filled.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return folder.isEmpty() ? QStringLiteral("No Desktop Folder found.") : folder;
}

long long TFrmDEPMO::GetProcessWorkingSet()
{
    // The first two numbers in statm are the total and the resident size, both in pages, so the
    // second is multiplied by the page size. For example, 2560 resident pages of 4096 bytes make
    // 10485760 bytes. If either number cannot be read the method throws and does not return 0.
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    if (!(statm >> size >> resident))
        throw FileIoError("The working set of the process cannot be read.", "/proc/self/statm");
    return resident * static_cast<long long>(::sysconf(_SC_PAGESIZE));
}

QStringList TFrmDEPMO::machineList() const
{
    return materialsPage->machineNames();
}

// The caption itself is the store for this name, so the result is empty once clearMachineCaption
// has run.
QString TFrmDEPMO::defaultMachine() const
{
    return Panel82->text();
}


QString TFrmDEPMO::loadMachine(int index)
{
    // The images page is reset before the selection changes, so that pictures of the previous
    // machine do not stay up beside the new one.
    imagesPage->reset();
    return materialsPage->selectMachine(index, QString::fromStdString(dataFolders().MC_FilesFolder),
                                        QString::fromStdString(dataFolders().DM_MaterialFilesFolder));
}

void TFrmDEPMO::showCrystalSensorSetupOnly()
{
    // The tab is hidden, not removed. Removing it would move every later page down by one, and the
    // page enumerators would no longer match the tab positions.
    PageControl1->setTabVisible(OpticalMonitorPage, false);
}

int TFrmDEPMO::firstTickedMaterial() const
{
    return materialsPage->firstTickedMaterial();
}

void TFrmDEPMO::openMaterial(int index)
{
    materialsPage->selectMaterial(index);
}

// Clears the selection on the materials page and the caption in the top bar together.
// clearMachineCaption is a method of its own because the materials page also calls it through its
// callback.
void TFrmDEPMO::clearMachineSelection()
{
    materialsPage->clearMachineSelection();
    clearMachineCaption();
}

// Undoes what readSettings did to the panel and empties the name in m_state with it, so the
// caption and the state do not name different machines.
void TFrmDEPMO::clearMachineCaption()
{
    Panel82->setText(QString());
    m_state.MonitorMachine.clear();
    Panel82->setFrameShadow(QFrame::Raised);
    Panel82->setLineWidth(1);
    setBackground(Panel82, buttonFace());
}

void TFrmDEPMO::focusSetupGrid() {}

void TFrmDEPMO::openNotesFile(const QString& path)
{
    // The path is captured by value, so the error text can still name the file if the callback
    // runs after this method has returned. The editor's document is touched only when reading
    // succeeded; after a failure the notes stay as they were.
    m_notesReading.start(path, DocumentImportFilter::Rtf, [this, path](const ReadDocumentFile& file) {
        if (file.ok)
            fillDocument(file, *NotesEditor->document());
        else
            ::showError(RichTextActions::cannotOpenText(path, file.error), this);
    });
}

// Collects what the menu rules need from the state, the widgets and the scheduler, and changes
// nothing. applyMenuState is its counterpart and writes the resulting verdicts back to the
// widgets.
void TFrmDEPMO::fillMenuSnapshot(MonitorSnapshot& s) const
{
    s.LinkUp = m_state.LinkUp;
    s.Run = m_session.commandContext();
    // START is offered again after RESET only while a run sheet with layers is loaded.
    s.RunLayerCount = m_process.RunLayerCount;
    // The caption is tested first, so an empty panel counts as ButtonFace even while its
    // background is green. With a name in it, pure green gives Green and any other colour gives
    // Red. Panel39 is judged by m_state and not by its paint.
    s.Panel82Color = Panel82->text().isEmpty() ? MonitorColor::ButtonFace
                     : Panel82->palette().color(QPalette::Window) == QColor(0, 255, 0) ? MonitorColor::Green
                                                                                       : MonitorColor::Red;
    s.Panel39Color = m_state.LinkLabelOn ? MonitorColor::Green : MonitorColor::Red;
    // The pages are reported by object name, such as TabSheet1 for the Process page and TabSheet31
    // for I/O Assignment. Renaming one of these objects changes what the rules see, even though
    // the tab looks the same.
    s.PageControl1ActivePage = PageControl1->currentWidget()->objectName().toStdString();
    s.PageControl7ActivePage = PageControl7->currentWidget()->objectName().toStdString();
    s.PageControl2ActivePage = PageControl2->currentWidget()->objectName().toStdString();
    s.OMTestMode = m_state.OMTestMode;
    s.TimerCRunning = m_scheduler.isEnabled(MonitorConnection::kConnectLockJob);
    // isHidden tells whether the panel itself was hidden. isVisible would also be false whenever
    // another page is in front, and the rules would then take an open panel for a closed one.
    s.Panel97Visible = !Panel97->isHidden();
    s.Client3Active = m_jobs->clients().remote().isActive();
    s.ActServerEnabled = ActServer->isEnabled();
    materialsPage->fillMenuSnapshot(s);
    fillConfigurationSnapshot(s);
    s.LogViewerFileOpen = m_state.LogViewerFileOpen;
    s.LoggingPaused = m_state.LoggingPaused;
    if (m_host.menus != nullptr && m_host.menus->Run_Mode != nullptr)
        s.Run_ModeCaption = m_host.menus->Run_Mode->text().toStdString();
    fillOperatorSnapshot(s);
}

// Draws the verdicts and leaves the decisions to the rules. The page is changed only if another
// one is showing, so repeated calls do not disturb the operator. The fit display is reset only
// when the rules ask for it.
void TFrmDEPMO::applyMenuState(const MonitorMenuState& state)
{
    const MonitorPanels& p = state.panels;
    ConnectButton->setEnabled(p.ConnectButtonEnabled);
    DisconnectButton->setEnabled(p.DisconnectButtonEnabled);
    PC_Server->setEnabled(p.PC_ServerEnabled);
    if (p.showProcessPage && PageControl1->currentIndex() != ProcessPage)
        PageControl1->setCurrentIndex(ProcessPage);
    showRunButtons(state.process);
    materialsPage->applyMenuState(p);
    for (IoTable table : kIoTables)
        ioAssignmentPage->lockButton(table)->setEnabled(state.configuration.UnlockTableButtonsEnabled);
    applyConfigurationState(state.configuration);
    m_logPages->ClearAllS->setEnabled(p.LogSeriesButtonsEnabled);
    m_logPages->LoadAllS->setEnabled(p.LogSeriesButtonsEnabled);
    if (p.resetFitDisplay)
        m_opticalLayerView->resetFitDisplay();
    applyOperatorMenuState(state);
    followManualPanel(p);
}

// The entry names the mode a click would switch to: while the controller simulates, it offers
// Production Mode. fillMenuSnapshot passes this text on as Run_ModeCaption, so the wording is also
// data for the rules.
void TFrmDEPMO::showControllerSimulation(bool simulation)
{
    if (m_host.menus != nullptr && m_host.menus->Run_Mode != nullptr)
        m_host.menus->Run_Mode->setText(simulation ? QStringLiteral("VCX-20 Production Mode")
                                                   : QStringLiteral("VCX-20 Simulation Mode"));
}

// --- LinkDisplay ----------------------------------------------------------------------------------

void TFrmDEPMO::showRemoteLink(bool up)
{
    setLinkIndicator(up);
}

// Draws the lamp only and leaves m_state.LinkLabelOn alone. The ON and OFF texts matter beyond the
// display, because showLinkUp reads them back to tell a returning link from one that was up
// already.
void TFrmDEPMO::setLinkIndicator(bool on)
{
    setBackground(Panel39, on ? QColor(0, 255, 0) : QColor(255, 0, 0));
    JvgLabel170->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void TFrmDEPMO::showLinkUp()
{
    // Read before setLinkIndicator overwrites the text, as the test would otherwise always find
    // ON.
    const bool cameBack = JvgLabel170->text() != QStringLiteral("ON");
    setLinkIndicator(true);
    // A status line about the link's loss or the server's start goes once the link is up; one
    // about writes the lost link took goes once the link is back.
    const QString shown = StatusBar1->currentMessage();
    // A message is cleared only if it is still the one this window remembered, so an unrelated
    // line in the status bar stays. If the lamp goes from OFF to ON, a remembered command failure
    // is cleared too; if it was ON already, that failure stays both in view and remembered.
    if (!shown.isEmpty() && (shown == m_linkStatusText || (cameBack && shown == m_commandFailureText)))
        StatusBar1->clearMessage();
    m_linkStatusText.clear();
    if (cameBack)
        m_commandFailureText.clear();
}

void TFrmDEPMO::showLinkDown()
{
    setLinkIndicator(false);
    setBackground(Panel82, QColor(255, 0, 0));
}

// The buttons are redrawn at once, so that they change together with the state text and do not
// wait for the next 100 ms tick of their job.
void TFrmDEPMO::showTimeOut()
{
    JvGHP3->setText(QStringLiteral("Time Out"));
    setBackground(JvGHP3, QColor(255, 0, 0));
    showRunButtons();
}

void TFrmDEPMO::showStateBack(const std::string& text)
{
    JvGHP3->setText(QString::fromStdString(text));
    setBackground(JvGHP3, QColor(0, 255, 0));
}

// The text is remembered as well as shown, so that showLinkUp can recognise it later and take away
// exactly this line.
void TFrmDEPMO::showLinkProblem(const std::string& text)
{
    m_linkStatusText = QString::fromStdString(text);
    StatusBar1->showMessage(m_linkStatusText);
}

void TFrmDEPMO::showMachinePanelLinked()
{
    setBackground(Panel82, QColor(0, 255, 0));
}


// --- LogDisplay -----------------------------------------------------------------------------------

void TFrmDEPMO::showDataLogCount(std::size_t count)
{
    // The log pages are made in openLogs, but the session is attached earlier in the constructor
    // and may report before that. Such early calls are dropped here and in the four methods that
    // follow.
    if (m_logPages)
        m_logPages->showDataLogCount(count);
}

void TFrmDEPMO::showEventLogCount(std::size_t count)
{
    if (m_logPages)
        m_logPages->showEventLogCount(count);
}

void TFrmDEPMO::refreshChartDateTitle()
{
    if (m_logPages)
        m_logPages->refreshChartDateTitle();
}

void TFrmDEPMO::appendRemoteChartPoint(const RemoteChartPoint& point)
{
    if (m_logPages)
        m_logPages->appendRemoteChartPoint(point);
}

void TFrmDEPMO::showChartDataSize(const std::string& text)
{
    if (m_logPages)
        m_logPages->showChartDataSize(text);
}

// --- ConnectionHost -------------------------------------------------------------------------------

void TFrmDEPMO::showWarning(const std::string& text)
{
    ::showWarning(QString::fromStdString(text), this);
}

// The leading colons pick the free function from the message helper. Without them the name lookup
// would stop at this member, which takes a std::string and no parent widget.
void TFrmDEPMO::showError(const std::string& text)
{
    ::showError(QString::fromStdString(text), this);
}

void TFrmDEPMO::loadDefaultMachine()
{
    // A loaded run sheet keeps its own machine: its wiring is the one the controller must get.
    const QString machine =
        runSheetLoaded() && !JvEdit28->text().isEmpty() ? JvEdit28->text() : Panel82->text();
    const QStringList machines = machineList();
    // indexOf compares the whole name, case included, and gives -1 if it is not listed; the
    // present selection then stays. Otherwise the position is passed on as it is, so machineList
    // and selectMachine have to count in the same order.
    const int index = int(machines.indexOf(machine));
    if (index < 0)
        return;
    loadMachine(index);
    // Asked after the machine has been loaded, so that the answer belongs to the new machine. A
    // negative number means that no material is ticked, and none is opened.
    if (const int material = firstTickedMaterial(); material >= 0)
        openMaterial(material);
}

void TFrmDEPMO::showStatusText(const std::string& text)
{
    // The connection's own lines (the server starting, its start failed) go when the link is up.
    m_linkStatusText = QString::fromStdString(text);
    if (text.empty())
        StatusBar1->clearMessage();
    else
        StatusBar1->showMessage(m_linkStatusText);
}

// Goes further than showLinkDown: it also drops the selection in the main item list and puts the
// state label to Time Out, which redraws the run buttons.
void TFrmDEPMO::showDisconnected()
{
    ItemList->clearSelection();
    setBackground(Panel82, QColor(255, 0, 0));
    setLinkIndicator(false);
    showTimeOut();
}

void TFrmDEPMO::refreshConnectionLogs()
{
    const auto sync = [](QListWidget* list, const std::vector<std::string>& lines, std::size_t& shown) {
        if (lines.size() < shown) {
            list->clear();
            shown = 0;
        }
        for (; shown < lines.size(); ++shown)
            list->addItem(QString::fromStdString(lines[shown]));
        if (list->count() > 0 && shown > 0)
            list->scrollToBottom();
    };
    sync(MsgLog, m_state.MsgLog, m_shownMsgLog);
    sync(MsgLogC2, m_state.CompanionMsgLog, m_shownCompanionLog);
}

// --- registration ---------------------------------------------------------------------------------

void registerDepositionMonitor(ChildRegistry& registry, std::function<MonitorWindowHost()> host)
{
    // The host function is stored, not its result, so every new window gets a description made at
    // that moment. The window is created without a parent; whoever calls the factory has to take
    // it over.
    registry.setFactory(ChildKind::DepositionMonitor,
                        [host = std::move(host)]() -> MdiChild* { return new TFrmDEPMO(host()); });
}
