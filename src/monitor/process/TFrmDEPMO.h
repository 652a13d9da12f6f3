#pragma once

#include "common/BackgroundJob.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/link/IoIndicatorJobs.h"
#include "monitor/model/link/ItemListRefresh.h"
#include "monitor/model/link/LinkDisplay.h"
#include "monitor/model/link/RemoteMirror.h"
#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/manual/ManualSourceControl.h"
#include "monitor/model/reports/MonitorSummary.h"
#include "monitor/model/reports/SummaryTablesJob.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/run/SequencerDisplay.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/link/StatusDisplay.h"
#include "monitor/model/TimerScheduler.h"
#include "monitor/process/MonitorWindowHost.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/DocumentReading.h"
#include "ui/MdiChild.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandSequencer;
enum class OperatorCommand;
class ErrorAnalysisPage;
class ControllerConfigPage;
class ContinuousSimulationHost;
class CrystalMonitorControls;
class ManualEntryPanel;
class ManualTargetEntry;
class OpticalMonitorCalibration;
class OpticalMonitorOptions;
class OpticalMonitorOptionsPanel;
class ControllerConfigTransfer;
class SourceSensorConfiguration;
struct TSourceSensorRecord;
class GridSheetView;
class HardwareControlPanel;
class LogViewerPages;
class MachineImagesPage;
class MonitorPlotPage;
class QComboBox;
class HostCheck;
class IOAssignmentPage;
class IOStatusPage;
class LedIndicator;
class ManualSourcePanel;
class MaterialDialogQuestions;
class MaterialsFilesPage;
class MonitorJobs;
class MonitorLoop;
class MonitorLoopView;
class OpticalLayerEvaluation;
class OpticalMonitorJobs;
class QChart;
class QChartView;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class RunSheetTestRunner;
class RunButtonsView;
class RunControl;
class TFrmOpenRS;
class MonitorRunSheetTest;
class QStatusBar;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolButton;
class SchedulerTimer;
class SummaryTablesJob;
class QToolBar;
struct MonitorProcessModel;
struct MonitorProcessButtons;
class OutgoingRichEdit;
class LayerTrendView;
class LayerPanelsView;
class LayerPanelRefresh;
class RateTrends;
class LayerPreparation;
class LayerPreparationView;
class MaterialLookup;
class NextLayerSequence;
class OpticalLayerSetup;
class OpticalLayerView;
class PlantFunctionIndicators;
class RemoteRunPanel;
class SerialLink;
class SerialLinkMessages;
class SensorsTimersPage;
class OpcClient;
class ProcessCheck;
class SourcesPage;
class ChildRegistry;
class MonitorWindowLinks;
class MonitorSession;
class WaysOnDialog;

// The deposition monitor window: the full-screen shell with its pages, the controller connection
// and the commands of the main window's Tools menu while it is on top. The run's logic lives in
// src/monitor/model; this window shows its state and passes the operator's commands on.
class TFrmDEPMO : public MdiChild,
                  public DepositionMonitorInterface,
                  public StatusDisplay,
                  public LinkDisplay,
                  public ConnectionHost,
                  public LogDisplay,
                  public SequencerDisplay,
                  public IoIndicatorDisplay,
                  public ManualHardwareDisplay,
                  public ItemListDisplay,
                  public RunMirrorWindow,
                  public TableSummaryBuilder
{
    Q_OBJECT
public:
    // Runs the creation steps; throws SettingsFileError when the settings file fails its check
    // (the window is then not opened) and FileIoError when a log file cannot be opened.
    explicit TFrmDEPMO(const MonitorWindowHost& host, QWidget* parent = nullptr);
    ~TFrmDEPMO() override;

    // Pages of PageControl1, in tab order.
    enum Page
    {
        ProcessPage,
        OpticalMonitorPage,
        CrystalMonitorPage,
        ConnectionsPage,
        MaterialsFilesPage_,
        SourcesPage_,
        SensorsTimersPage_,
        SummaryPage,
        EventLogPage,
        DataLogPage,
        DataChartingPage,
        IOStatusPage,
        ImagesPage,
        PageCount
    };

    // --- DepositionMonitorInterface ---------------------------------------------------------------
    void hideStartupTabs() override;
    QStringList machineList() const override;
    QString defaultMachine() const override;
    QString loadMachine(int index) override;
    void showCrystalSensorSetupOnly() override;
    int firstTickedMaterial() const override;
    void openMaterial(int index) override;
    void clearMachineSelection() override;
    void focusSetupGrid() override;
    // Reads the report off the window's thread (its pictures decoded there) and puts it into the
    // notes when it has come; a report that cannot be read is named in a message and leaves the
    // notes as they were.
    void openNotesFile(const QString& path) override;
    // A report for the notes is being read.
    bool notesReading() const { return m_notesReading.reading(); }
    void fillMenuSnapshot(MonitorSnapshot& snapshot) const override;
    void applyMenuState(const MonitorMenuState& state) override;
    // START (or RESUME), RESET, STOP and the manual target's entry as the run's verdict draws them.
    void showRunButtons();
    void DepMon_TabSheet4_TabSheet31(MainMenuItems& menus) override;
    void ConnectionClick() override;
    void Xtal_Auto_ManualClick() override;
    void Run_ModeClick() override;
    void lockCommandClick(int index) override;
    SerialPort* serialPort() override;

    // --- StatusDisplay ----------------------------------------------------------------------------
    bool runSheetLoaded() const { return m_process.loaded; }
    void blankManualDisplays() override;
    void showPressure(const std::string& text) override;
    void showOmReference(const std::string& text) override;
    void showOmSignal(const std::string& text) override;
    void showControlVoltage(int gas, const std::string& text) override;
    void showControllerSimulation(bool simulation) override;
    void showControllerStop() override;
    void clearManualTarget() override;
    void showSensorPosition(int sensor, const std::string& text, bool enabled) override;
    void enableCrystalSwitch(int sensor, bool enabled) override;
    void showControllerNote(const std::string& line) override;

    // --- LinkDisplay ------------------------------------------------------------------------------
    void showLinkUp() override;
    void showLinkDown() override;
    void showTimeOut() override;
    void showStateBack(const std::string& text) override;
    void showLinkProblem(const std::string& text) override;
    void showMachinePanelLinked() override;
    void showRemoteLink(bool up) override;

    // --- ConnectionHost ---------------------------------------------------------------------------
    void showWarning(const std::string& text) override;
    void showError(const std::string& text) override;
    bool askUserAccess(const std::string& line1, const std::string& line2) override;
    void loadDefaultMachine() override;
    void showStatusText(const std::string& text) override;
    void showDisconnected() override;
    void MapManualPanelInputs() override;
    void connectionLogChanged() override { refreshConnectionLogs(); }

    // --- SequencerDisplay -------------------------------------------------------------------------
    // The manual thickness target's caption the run reads (" ": none).
    std::string manualTarget() const;
    void showRunState(const std::string& text) override;
    void showCommandFailure(const std::string& message) override;
    // The crystal read-out's thickness caption ("0.000" when blank).
    std::string currentThickness() const;

    // --- LogDisplay -------------------------------------------------------------------------------
    void showDataLogCount(std::size_t count) override;
    void showEventLogCount(std::size_t count) override;
    void refreshChartDateTitle() override;
    void appendRemoteChartPoint(const RemoteChartPoint& point) override;
    void showChartDataSize(const std::string& text) override;
    void showMessages(const std::vector<std::string>& lines) override;

    // --- IoIndicatorDisplay -----------------------------------------------------------------------
    void showIoLed(IoTable table, int n, bool on) override;
    void showLastLayer(LastLayerPanel panel, const std::string& text) override;

    // --- ManualHardwareDisplay ---------------------------------------------------------------------
    void refreshHardwarePanel() override;

    // --- ItemListDisplay, RunMirrorWindow ---------------------------------------------------------
    void showItemRows(const std::vector<int>& rows) override;
    void showRemoteStatus(const RemoteRunStatus& status) override;
    void showRemoteCommandRun(RemoteCommand command, const std::string& failure) override;
    void showFlagRow(int row) override;

    // --- handlers ---------------------------------------------------------------------------------
    void ConnectButtonClick();
    void DisconnectButtonClick();
    void ActServerClick();
    void SDServerClick();
    void PC_ServerClick();
    void CheckCompanionServerProcess();
    // The rows of the link diagnostics panel, TestB1 .. TestB6 in order; the first ("Timer2")
    // shows and switches the link watchdog job.
    enum class LinkDiagnostic
    {
        LinkWatchdog = 1,
        SequencerBusy,
        LinkUp,
        Group0Connected,
        ClientConnected,
        ControllerPing
    };
    void TestBClick(LinkDiagnostic row);
    void TrueBClick(LinkDiagnostic row);
    void FalseBClick(LinkDiagnostic row);
    // The page-change rules; every command that changes the page runs them.
    void PageControl1Change();
    // The access gate: a press on a protected tab's header asks for a user pair first.
    bool PageControl1MouseDown(int tabIndex);
    void ToolButton1Click();
    // Shows "Connections" with its "I/O Assignment" page, every assignment table locked.
    void GoTo_IOClick();
    void ShutdownConnections();
    // The run summary (TFrmDEPMOSummary.cpp): Tables in two phases, Append Plot, Delete Summary,
    // print preview and print, Select Cell and Fill Color, the help button and the toolbar's enabling.
    void TablesClick();
    void PlotsClick();
    void ToolButton33Click();
    void ToolButton2Click();
    void ToolButton3Click();
    void ToolButton20Click();
    void ToolButton21Click();
    void HelpDesClick();
    void DisableSummaryToolbar();
    void EnableSummaryToolbar();
    // Copies the connection logs of the monitor state into the two log lists.
    void refreshConnectionLogs();

    // --- the run sheet -----------------------------------------------------------------------------
    // Loads the run sheet at `path` (a .rst file of the designs folder): closes open run-sheet
    // windows after their questions, reads and checks the run sheet and its files, fills the
    // process table and setup pages and readies START. A refused run sheet leaves the monitor as
    // it was; one that fails a load check or the run-sheet test is closed again.
    void OpenRunSheetInMonitor(const QString& path);
    // The monitor's part of closing the loaded run sheet: empty names and grids, the machine list
    // enabled, the setup page by "Optical Mon", Open Run Sheet offered again.
    void CloseRunSheetInMonitor();
    // The run-sheet test of an optical run sheet (the prediction); without one such run sheets
    // are refused after their checks.
    void setRunSheetTest(RunSheetTestRunner* runner) { m_runSheetTest = runner; }
    // A click on a heading of the OM Signal Analysis grid: the TSV and TSC columns (6 to 9) open
    // the termination signal analysis when they hold values; ignored while a prediction runs.
    void F1Book4HeaderClick(int col);
    // Shows setup page `index` (0 "Basic Setup" .. 6 "Co-Dep 3rd Material") under Panel77.
    void showSetupPage(int index);
    int shownSetupPage() const;
    const MonitorProcessModel& process() const { return m_process; }
    MonitorProcessModel& process() { return m_process; }

    // --- the setup pages' selector and arrows, the grids' clicks and the Plot page -----------------
    void Panel77Click();
    // The selector closed on entry `index` of its list (-1: nothing chosen).
    void CB5CloseUp(int index);
    void JvSB2Click(); // previous setup page
    void JvSB3Click(); // next setup page
    // Every click of the process table: the range marks in column 5.
    void F1Book1Click(int row, int col);
    // A press on a cell of setup page `page` (0 .. 6): the material column selects the layer and
    // plots it on the Plot page.
    void setupGridMouseDown(int page, int row, int col);
    // The Layer Information window for the layer whose label was clicked.
    void ShowLayerDetail(int row);
    int ProcessGridRow = 0, ProcessGridCol = 0;
    int SetupPageTopRow = 1;
    // --- run control -------------------------------------------------------------------------------
    // START / RESUME, RESET (one step per call; calls during the sequence are ignored) and STOP;
    // the remote-command timer and the simulation call the same entry points.
    void JvXPB5Click();
    // The run buttons after START, RESET or STOP ran, from a click or a remote command.
    void showCommandRun(OperatorCommand command);
    void JvXPB6Click();
    void JvXPB7Click();
    // Whether the run's phase allows the operator's command now; a refusal is shown with its text.
    bool commandPermitted(OperatorCommand command);
    // A remote monitor's START, RESET and STOP requests to the driving monitor.
    void JvXPB5RemClick();
    void JvXPB6RemClick();
    void JvXPB7RemClick();
    void sendFromRemote(RemoteCommand command);
    // The main window's Open Run Sheet (the picker of the monitor's machine, or a file dialog when
    // no machine is shown) and Close Run Sheet (refused while a run is in progress; false then).
    void OpenRunSheetFileClick();
    bool CloseRunSheetFileClick();
    RunControl& runControl() { return *m_runControl; }
    // The main window's File menu: Open and Save of the optical-monitor error analysis file.
    void OpenOMEAFClick();
    void SaveOMEAFClick();
    // The picker, created on first use and kept; null before.
    TFrmOpenRS* runSheetPicker() { return m_picker.get(); }
    // The file dialog Open Run Sheet shows without a machine; tests replace it.
    std::function<QString()> chooseRunSheetFile;

    static QString GetDesktopFolder();
    // The working-set size of this process in bytes; throws FileIoError when it cannot be read.
    static long long GetProcessWorkingSet();

    // Controls (names as the window has them).
    QTabWidget* PageControl1 = nullptr;
    QScrollArea* PagesScroll = nullptr; // holds PageControl1
    QTabWidget* PageControl7 = nullptr; // the "Connections" pages
    QLabel* Panel82 = nullptr;          // default machine
    QFrame* Panel39 = nullptr;          // link indicator panel
    QLabel* JvgLabel170 = nullptr;      // "ON" / "OFF"
    QLabel* JvgLabel171 = nullptr;
    QLabel* JvGHP3 = nullptr; // process state
    QLabel* Simul = nullptr;
    QLabel* Panel322 = nullptr;
    QPushButton* JvXPB5 = nullptr; // START
    QPushButton* JvXPB6 = nullptr; // RESET
    QPushButton* JvXPB7 = nullptr; // STOP
    QSpinBox* StartLayer = nullptr;
    QLineEdit* RunNo = nullptr;       // run number, at most 15 characters
    QLabel* NewTT = nullptr;          // manual thickness target; " " when none is set
    QWidget* Panel342 = nullptr;      // the remote buttons, remote mode only
    QPushButton* JvXPB5Rem = nullptr; // remote START
    QPushButton* JvXPB6Rem = nullptr; // remote RESET
    QPushButton* JvXPB7Rem = nullptr; // remote STOP
    QPushButton* ConnectButton = nullptr;
    QPushButton* DisconnectButton = nullptr;
    QPushButton* ActServer = nullptr;
    QPushButton* SDServer = nullptr;
    QToolButton* PC_Server = nullptr;
    QToolButton* ToolButton1 = nullptr; // "&Save"
    QListWidget* MsgLog = nullptr;
    // The message log below the pages: the run's notes with their times, newest at the bottom.
    QFrame* MessagePanel = nullptr;
    QListWidget* MessageList = nullptr;
    QListWidget* MsgLogC2 = nullptr;
    QTableView* ItemList = nullptr;
    std::array<QTableView*, 7> ItemLists{}; // ItemList1 .. ItemList7
    QWidget* Panel95 = nullptr;             // manual panel
    QWidget* Panel97 = nullptr;             // progress panel
    QSpinBox* SpinE1 = nullptr;
    QSpinBox* SpinE2 = nullptr;
    QLabel* StartDate = nullptr;
    QLabel* EndDate = nullptr;
    QTextEdit* NotesEditor = nullptr;
    // The Summary page's toolbar and the buttons it enables and disables together.
    QWidget* ToolBar1 = nullptr; // the summary toolbar: its buttons wrap onto more rows
    QToolButton* Tables = nullptr;
    QToolButton* Plots = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* ToolButton3 = nullptr;
    QToolButton* ToolButton33 = nullptr;
    QToolButton* ToolButton20 = nullptr;
    QToolButton* ToolButton21 = nullptr;
    QToolButton* HelpDes = nullptr;
    std::vector<QToolButton*> summaryToolbarButtons;
    // The loaded run the table summary reads (none: an empty run), and what the process page adds
    // to it: the TSC window lengths and the scaling-factor captions.
    const MonitorProcessModel* summaryModel = nullptr;
    MonitorSummaryHeader summaryHeader;
    // The process working set in bytes; tests stand in for the system's figure.
    std::function<long long()> workingSet = [] { return GetProcessWorkingSet(); };
    // The serial terminal pair beside the notes: typed characters go to the port; nothing fills the other.
    OutgoingRichEdit* OutgoingRichEdit1 = nullptr;
    QTextEdit* IncomingRichEdit = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<LedIndicator*, 6> LB{};             // diagnostics LEDs LB1 .. LB6
    std::array<QPushButton*, 6> TestB{};           // TestB1 .. TestB6
    std::array<QPushButton*, 5> TrueB{}, FalseB{}; // TrueB1 .. TrueB5, FalseB1 .. FalseB5
    std::array<QChartView*, 9> Charts{};           // Chart1 .. Chart9
    // Process page: the run sheet's names, the process page control and the setup grids.
    QLineEdit* JvEdit26 = nullptr;      // run sheet
    QLineEdit* JvEdit27 = nullptr;      // design
    QLineEdit* JvEdit28 = nullptr;      // machine
    QTabWidget* PageControl2 = nullptr; // Process, Plot, OM Error Analysis, Scaling Factors
    QLabel* Panel77 = nullptr;          // setup page title
    QStackedWidget* setupGrids = nullptr;
    GridSheetView* F1Book1 = nullptr;
    std::array<GridSheetView*, 7> SetupViews{}; // F1Book1, F1Book3 .. F1Book8 in page order
    GridSheetView* F1Book9 = nullptr;           // the error analysis page's grid
    ErrorAnalysisPage* errorAnalysisPage = nullptr;
    QToolButton *JvSB2 = nullptr, *JvSB3 = nullptr; // previous / next setup page
    QComboBox* CB5 = nullptr;                       // the setup page selector
    MonitorPlotPage* plotPage = nullptr;
    MachineImagesPage* imagesPage = nullptr;
    QLabel* JvGHP8 = nullptr; // scaling factors
    QLabel* JvGHP9 = nullptr;
    QLabel* JvGHP10 = nullptr;
    SourcesPage* sourcesPage = nullptr;
    SensorsTimersPage* sensorsPage = nullptr;
    MaterialsFilesPage* materialsPage = nullptr;
    IOAssignmentPage* ioAssignmentPage = nullptr;
    ::IOStatusPage* ioStatusPage = nullptr;
    ControllerConfigPage* controllerConfigPage = nullptr;
    // The Process page's "Hardware Control" sub-page.
    QWidget* TabSheet11 = nullptr;
    HardwareControlPanel* hardwarePanel = nullptr;
    // The Crystal Monitor page's read-outs of the controller's most recent layer, MRLD_LM first.
    std::array<QLabel*, kLastLayerPanelCount> MRLD{};
    // A remote monitor's view of the driving monitor's run (remote mode only).
    RemoteRunPanel* remoteRunPanel = nullptr;
    // The manual source panel in Panel95 and the run panel's crucible, sweep and IAD selectors.
    ManualSourcePanel* manualPanel = nullptr;
    QFrame* RunSourcePanel = nullptr;

    std::string DesktopFolder;
    // The sources' and sensors' channels in the I/O tables, shown by their two pages.
    SourceSensorAllocation& allocation() { return m_allocation; }

    // --- the machine's source/sensor file and the controller configuration (TFrmDEPMOConfig.cpp) --
    // Writes the chosen machine's .ssf from the hardware pages (after the overwrite question) and
    // rebuilds the tables and the controller lists from it.
    void SaveMachineConfiguration();
    // The I/O tables and hardware pages to their defaults; no machine configuration loaded.
    void ResetMachineConfiguration();
    // The hardware pages, I/O tables and controller lists from a source/sensor file's records.
    void BuildIOAssignmentTable(const std::vector<TSourceSensorRecord>& records);
    void Save_MC1Click();
    SourceSensorConfiguration& sourceSensorConfig() { return *m_sourceSensorConfig; }
    ControllerConfigTransfer& configTransfer() { return *m_configTransfer; }
    // The Save buttons of the "I/O Assignment", "Sources" and "Sensors && Timers" pages.
    QPushButton* Save_MC1 = nullptr;
    QPushButton* Save_MC2 = nullptr;
    QPushButton* Save_MC3 = nullptr;

    TimerScheduler& scheduler() { return m_scheduler; }
    MonitorSession& session() { return m_session; }
    // The question after the controller came back without the run's layer.
    WaysOnDialog* waysOnDialog() const { return m_waysOn; }
    CommandSequencer& sequencer() { return *m_sequencer; }
    ManualHardwareControl& manualControl() { return *m_manualControl; }
    ManualSourceControl& manualSource() { return *m_manualSource; }
    MonitorConnection& connection() { return *m_connection; }
    MonitorJobs& jobs() { return *m_jobs; }
    IoIndicatorJobs& ioIndicators() { return *m_ioIndicators; }
    PlantFunctionIndicators& plantFunctions() { return *m_plantFunctions; }
    ItemListRefresh& itemListRefresh() { return *m_itemListRefresh; }
    RemoteMirror& remoteMirror() { return *m_remoteMirror; }
    OpcClient& controllerClient() { return *m_controller; }
    MonitorState& state() { return m_state; }
    // The controller's output, input and relay assignments.
    IoAssignmentTables& ioTables() { return m_ioTables; }
    DataLogging& logging() { return *m_logging; }
    // The Event Log, Data Log and Data Charting pages.
    LogViewerPages& logPages() { return *m_logPages; }
    // The optical-monitor page's read-outs, Layer and Chip tabs and charts a layer's set-up fills.
    OpticalLayerView& opticalLayerView() { return *m_opticalLayerView; }
    // The process page's trend charts, layer panels and run buttons between two layers.
    LayerTrendView& layerTrendView() { return *m_layerTrendView; }
    // The 200 ms monitoring loop and the read-outs it writes.
    MonitorLoop& monitorLoop() { return *m_loop; }
    MonitorLoopView& loopView() { return *m_loopView; }
    // The optical layer's fits and termination rules, whose ticks the Optical Monitor page shows.
    OpticalMonitorJobs& opticalJobs() { return *m_opticalJobs; }
    // The source panels, the manual panel's layer read-outs and the rate trend charts, with the jobs
    // that refresh them per layer and every 500 ms.
    LayerPanelsView& layerPanels() { return *m_layerPanels; }
    LayerPanelRefresh& layerPanelRefresh();
    RateTrends& rateTrends();
    // The steps between two layers ("NextLayer"), the layer's preparation with the panels it fills,
    // and the optical monitor's layer set-up ("OpticalLayerSetup") that hands the layer to the upload.
    NextLayerSequence& nextLayerSequence() { return *m_nextLayer; }
    LayerPreparationView& preparationView() { return *m_preparationView; }
    OpticalLayerSetup& opticalLayerSetup() { return *m_opticalSetup; }

    // The operator's controls (TFrmDEPMOOperator.cpp): the process page's manual entries, the
    // crystal page's curve choice and switches, the optical-monitor page's switches, options and
    // calibration.
    ManualEntryPanel* manualEntryPanel = nullptr;
    CrystalMonitorControls* crystalControls = nullptr;
    OpticalMonitorOptionsPanel* opticalOptions = nullptr;
    ManualTargetEntry& manualEntry() { return *m_manualEntry; }
    OpticalMonitorOptions& omOptions() { return *m_omOptions; }
    OpticalMonitorCalibration& omCalibration() { return *m_omCalibration; }
    // Shows the manual target's caption (NewTT) wherever the run reads it.
    void showManualTarget();
    // The change toggles show the session's state again; the termination boxes.
    void showChangesRearmed();
    void showTerminationBoxes(bool autoTermination, bool cycles);

    static constexpr const char* kProcessWatcherJob = "ProcessWatcher";
    static constexpr const char* kLogRefreshJob = "LogRefresh";
    static constexpr const char* kRunButtonsJob = "RunButtons";

    void FormActivate() override;
    void FormDeactivate() override {}

protected:
    bool FormCloseQuery() override;
    void FormClose() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Creation, in the order of its steps.
    void buildWindow();
    // Attaches this window and the views made so far to the session's displays.
    void attachDisplays();
    QWidget* buildTopBar();
    QWidget* buildMessagePanel();
    QWidget* buildConnectionsPage();
    QWidget* buildDiagnosticsPanel(QWidget* parent);
    void buildCharts();
    void setUpLayerPanels();
    void buildProcessPage();
    // Lets the run sheet's tables give way to what stands above them on the Process page.
    void letSetupTablesGiveWay();
    bool closeRunSheetWindows(const QString& runSheetName);
    void showLoadedRunSheet();
    void refreshProcessGrids();
    void buildSetupNavigation(QWidget* parent, class QVBoxLayout* layout);
    // Shows setup page `index` from `topRow` and sets the arrows by the pages in use.
    void showSetupPageAt(int index, int topRow);
    int setupTopRow(int index) const;
    void connectGridClicks();
    void readSettings();
    void addSerialTerminal();
    void setUpCommunicationMode();
    void setUpItemLists();
    void setUpControllerConfiguration();
    // Shows the set-up on the Sources and Sensors && Timers pages, the I/O tables and the lists.
    void showSourceSensorConfiguration();
    // The menu timer's view of the configuration: both sides' stamps, the upload, the file loaded.
    void fillConfigurationSnapshot(MonitorSnapshot& snapshot) const;
    void applyConfigurationState(const MonitorConfiguration& configuration);
    void setUpHardwareControl();
    void setUpManualPanel();
    // The session's verdict on MANUAL and the manual panel, drawn.
    void followManualPanel(const MonitorPanels& p);
    void setUpStatusViews();
    void buildLastLayerPanels();
    void cleanMachineFolder();
    void openLogs();
    void setUpTimers();
    void showRunButtons(const MonitorProcessButtons& buttons);
    void buildSummaryToolbar();
    void makeTableSummary() override;
    void makeIoSummary();
    void makeProcessSummary();
    // Merges the summary template off the window's thread and shows the summary once it is read.
    void showSummaryDocument(const QString& templatePath, const QString& code);
    void buildRunControls(QWidget* bar);
    void setUpOperatorControls();
    void fillOperatorSnapshot(MonitorSnapshot& s) const;
    void applyOperatorMenuState(const MonitorMenuState& state);
    void setUpRunControl();
    void setUpLayerSequence();
    void switchMainMenus(bool monitorMode);
    void applyLockCommand(int index, bool unlock);
    void setPanelsUnlocked(int index, bool unlocked);
    void setLinkIndicator(bool on);
    // The machine caption panel blank: no caption, raised bevel of width 1, button face.
    void clearMachineCaption();
    bool isProtectedPage(int index) const;
    // Shows a page as the window's own commands do, past the password gate.
    void showPageGranted(int index);
    QAction* lockItem(int index) const;

    MonitorWindowHost m_host;
    MonitorState& m_state;
    const Clock& m_clock;
    // The run's machinery, owned by the app; this window shows it and passes commands on.
    MonitorWindowLinks& m_runtime;
    MonitorSession& m_session;
    TimerScheduler& m_scheduler;
    // The scheduler's jobs before this window's own: those after go with the window.
    std::size_t m_sessionJobCount = 0;
    IoAssignmentTables& m_ioTables;
    OpcClient* m_controller = nullptr;
    ProcessCheck* m_processes = nullptr;
    MonitorJobs* m_jobs = nullptr;
    MonitorConnection* m_connection = nullptr;
    CommandSequencer* m_sequencer = nullptr;
    ManualHardwareControl* m_manualControl = nullptr;
    ManualSourceControl* m_manualSource = nullptr;
    IoIndicatorJobs* m_ioIndicators = nullptr;
    PlantFunctionIndicators* m_plantFunctions = nullptr;
    ItemListRefresh* m_itemListRefresh = nullptr;
    RemoteMirror* m_remoteMirror = nullptr;
    DataLogging* m_logging = nullptr;
    OpticalMonitorJobs* m_opticalJobs = nullptr;
    MonitorLoop* m_loop = nullptr;
    LayerPreparation* m_preparation = nullptr;
    NextLayerSequence* m_nextLayer = nullptr;
    OpticalLayerSetup* m_opticalSetup = nullptr;
    RunControl* m_runControl = nullptr;
    MonitorProcessModel& m_process;
    std::unique_ptr<OpticalLayerView> m_opticalLayerView;
    std::unique_ptr<LayerTrendView> m_layerTrendView;
    std::unique_ptr<MonitorLoopView> m_loopView;
    std::unique_ptr<LayerPanelsView> m_layerPanels;
    std::unique_ptr<LayerPreparationView> m_preparationView;
    std::unique_ptr<MaterialDialogQuestions> m_materialQuestions;
    std::unique_ptr<LogViewerPages> m_logPages;
    // The settings' data-log series flags, channels 1 to 19.
    std::array<bool, 19> m_dataLogSeriesPlot{};
    // The serial link's error box.
    std::unique_ptr<SerialLinkMessages> m_serialMessages;
    std::size_t m_shownMsgLog = 0;
    // The status line the link's loss or the server's start put there, which goes with the link up.
    QString m_linkStatusText;
    // A command's lost writes, shown until the link has been down and is back.
    QString m_commandFailureText;
    std::size_t m_shownCompanionLog = 0;
    int m_previousPage = ProcessPage;
    bool m_accessGranted = false;
    bool m_shutDown = false;
    double m_minLayerQuarterWaves = 0.0;
    RunSheetTestRunner* m_runSheetTest = nullptr;
    // The monitor's own run-sheet test: the prediction in the test dialog.
    std::unique_ptr<MonitorRunSheetTest> m_predictionTest;
    SourceSensorAllocation& m_allocation;
    std::unique_ptr<RunButtonsView> m_runView;
    WaysOnDialog* m_waysOn = nullptr;
    std::unique_ptr<TFrmOpenRS> m_picker;
    ManualTargetEntry* m_manualEntry = nullptr;
    OpticalMonitorOptions* m_omOptions = nullptr;
    class ContinuousHost;
    std::unique_ptr<ContinuousSimulationHost> m_continuousHost;
    OpticalMonitorCalibration* m_omCalibration = nullptr;
    SourceSensorConfiguration* m_sourceSensorConfig = nullptr;
    ControllerConfigTransfer* m_configTransfer = nullptr;
    // Last, so that it ends first: a report read for the notes.
    DocumentReading m_notesReading;
};

// Registers the monitor window's factory; the host is taken afresh for every new monitor.
void registerDepositionMonitor(ChildRegistry& registry, std::function<MonitorWindowHost()> host);
