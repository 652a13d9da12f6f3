/*
 * Runs the main window: an MDI area whose children come from a registry, the menus that act on
 * them, and the start-up and shut-down sequences. The constructor builds the actions, places them
 * in menus, connects them to the registry and the open dispatcher, and runs FormCreate last. A
 * start-up step that fails shows its message and sets the shared StartupFailed flag, which keeps
 * the timer off and makes the first showing queue a close. Paths from the command line and from
 * other instances wait in PendingCommandLineFile until the window can open them; values shared
 * with the child windows live in mainGlobals() and m_monitorState.
 */
#include "app/TMainForm.h"

#include "app/ChildCommandTable.h"
#include "app/DesignCommands.h"
#include "ui/TFrmREP.h"
#include "app/MainGlobals.h"
#include "app/MaterialCommands.h"
#include "materials/TFrmMASU.h"
#include "app/OpenDispatch.h"
#include "app/RecentFiles.h"
#include "app/SaveCommands.h"
#include "app/StartRegistry.h"
#include "app/StartupChecks.h"
#include "app/TAboutBox.h"
#include "app/TFrmSplash.h"
#include "app/UStartup.h"
#include "common/DataFolders.h"
#include "monitor/model/config/MonitorSettings.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/runtime/MonitorRuntime.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/TableDatabase.h"
#include "core/vurazo/DesignState.h"
#include "materials/NKWorkingTable.h"
#include "performance/TFrmIndexPr.h"
#include "performance/TFrmOPT.h"
#include "performance/TFrmPLOT.h"
#include "performance/TFrmPlotCh1.h"
#include "plant/NewRunSheetCommand.h"
#include "plant/RunSheetOpenCommand.h"
#include "plant/TFrmMAC.h"
#include "plant/TFrmRUNSH.h"
#include "ui/ChildRegistry.h"
#include "ui/ClipboardWatch.h"
#include "ui/DatabaseEngineError.h"
#include "ui/FormTimer.h"
#include "ui/HelpViewer.h"
#include "ui/MdiChild.h"
#include "ui/MdiFrames.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "ui/RichTextActions.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace {

// FormCreate holds the thread for the whole start-up, so without these calls the splash window
// would get no chance to paint itself between the steps.
void processPendingMessages()
{
    QCoreApplication::processEvents();
}

// Entries start out greyed, and one becomes usable only when the code that connects its command
// enables it. The menu owns the returned action.
QAction* disabledAction(QMenu* menu, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setEnabled(false);
    return action;
}

} // namespace

// The order of the calls matters: createMenus uses the actions as insertion points,
// connectChildCommands needs both the actions and the registry, and FormCreate fills the recent
// files list that the Reopen menu shows.
TMainForm::TMainForm(const MainFormEnvironment& environment, QWidget* parent)
    : QMainWindow(parent), m_mdiArea(new QMdiArea(this))
{
    // HandleCommandLineFile compares the caption with AppCaption to learn whether files can be
    // opened yet. As long as a different text stands here, paths that arrive are only remembered;
    // setDefaults puts the real caption in place.
    setWindowTitle(QStringLiteral("MDI Application"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_mdiArea);
    m_registry = std::make_unique<ChildRegistry>(m_mdiArea);
    m_registry->setFullScreenToggle([this] { ToggleFullScreen(); });
    m_recentFiles = std::make_unique<RecentFiles>();
    // The dispatcher is handed the registry and the recent files list, so both have to exist
    // before it.
    m_openDispatch = std::make_unique<OpenDispatch>(*m_registry, *m_recentFiles);
    statusBar()->setSizeGripEnabled(true);

    // Edit2 and Button1 are never shown. They work as a pair: a click on Button1 passes the number
    // in Edit2 on to the registry.
    Edit2 = new QLineEdit(this);
    Edit2->hide();
    Button1 = new QPushButton(this);
    Button1->hide();

    createActions();
    createMenus();
    setInitialMenuState();
    connectChildCommands();
    buildCommandTable();
    connectMenuOpenings();
    Timer1 = new FormTimer(
        250, [this] { Timer1Timer(); }, this);

    FormCreate(environment);
    // The timer handler runs against settings and globals that FormCreate fills, so the timer is
    // switched on only when every start-up step has passed.
    if (!mainGlobals().StartupFailed)
        Timer1->setEnabled(true);
}

TMainForm::~TMainForm()
{
    // The monitor windows refer to their sessions: they go first, also a window that was closed
    // and waits for its deferred deletion (it is no longer in the area's list).
    if (!m_monitorRuntimes.empty()) {
        // Members are destroyed after this body but before the base class deletes the child
        // widgets, so without this loop the windows would outlive m_monitorRuntimes. Deleting one
        // window may take another with it; its QPointer then turns null, and deleting null does
        // nothing.
        QList<QPointer<QMdiSubWindow>> windows;
        for (QMdiSubWindow* window : m_mdiArea->findChildren<QMdiSubWindow*>())
            windows.append(window);
        for (const QPointer<QMdiSubWindow>& window : windows)
            delete window.data();
    }
}

// The returned reference stays valid while the vector grows, because the vector holds pointers and
// the runtimes themselves do not move. It ends when a later call finds no window attached to that
// session, so a window has to be attached before the next runtime is opened.
MonitorRuntime& TMainForm::openMonitorRuntime(const Clock& clock, const MonitorLinkSetup& link)
{
    // A session no window shows any more gives way to the new one.
    std::erase_if(m_monitorRuntimes, [](const std::unique_ptr<MonitorRuntime>& runtime) {
        return !runtime->session().windowAttached();
    });
    m_monitorRuntimes.push_back(std::make_unique<MonitorRuntime>(m_monitorState, clock, dataFolders(), link));
    return *m_monitorRuntimes.back();
}

// Within a menu, the order of creation is the order on screen. The submenus New1, mm1Reopen and
// Import1 are only created here; createMenus gives them their places.
void TMainForm::createActions()
{
    File1 = new QMenu(QStringLiteral("&File"), this);
    New1 = new QMenu(QStringLiteral("New"), this);
    NewDesign = disabledAction(New1, QStringLiteral("Design"));
    NewReport = disabledAction(New1, QStringLiteral("Report"));
    Open = disabledAction(File1, QStringLiteral("Open..."));
    OpenDES = disabledAction(File1, QStringLiteral("Open Design"));
    mm1Reopen = new QMenu(QStringLiteral("Reopen"), this);
    OpenSummary = disabledAction(File1, QStringLiteral("Open Summary..."));
    Save = disabledAction(File1, QStringLiteral("&Save"));
    // A disabled action does not react to its shortcut, so Ctrl+S does nothing until Save is
    // enabled.
    Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveAs = disabledAction(File1, QStringLiteral("Save As..."));
    SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    SaveReportAs = disabledAction(File1, QStringLiteral("Save Report As..."));
    Export1 = disabledAction(File1, QStringLiteral("Export"));
    Import1 = new QMenu(QStringLiteral("Import"), this);
    DES_Spectrum = disabledAction(Import1, QStringLiteral("Design Spectrum - CSV files"));
    MA_T_Spectrum = disabledAction(Import1, QStringLiteral("Material Transmittance Spectrum - CSV files"));
    MA_R_Spectrum = disabledAction(Import1, QStringLiteral("Material Reflectance Spectrum - CSV files"));
    // A single "&" would mark a shortcut letter; the doubled one shows as "n & k".
    MASU_Data = disabledAction(Import1, QStringLiteral("Material or Substrate n && k data - TXT files"));
    MASU_Data_CSV = disabledAction(Import1, QStringLiteral("Material or Substrate n && k data - CSV files"));
    DEScsvF = disabledAction(Import1, QStringLiteral("Design - CSV files - { Material, Thickness [nm] }"));
    RunSheet_New = disabledAction(New1, QStringLiteral("Run Sheet"));
    // Ctrl+S belongs to File > Save; "Run Sheet" has no shortcut of its own.
    OpenRunSheetFile = disabledAction(File1, QStringLiteral("Open Run Sheet"));
    CloseRunSheetFile = disabledAction(File1, QStringLiteral("Close Run Sheet"));
    OpenOMEAF = disabledAction(File1, QStringLiteral("Open OM Error Analysis File"));
    SaveOMEAF = disabledAction(File1, QStringLiteral("Save OM Error Analysis File"));
    // Connected directly to the area and enabled from the start; with no active child window the
    // slot does nothing.
    Close1 = File1->addAction(QStringLiteral("&Close"), m_mdiArea, &QMdiArea::closeActiveSubWindow);
    PageSetup = disabledAction(File1, QStringLiteral("Page Setup..."));
    PrintPreview = disabledAction(File1, QStringLiteral("Print Preview"));
    Print1 = disabledAction(File1, QStringLiteral("&Print..."));
    Stratavue_Exit = File1->addAction(QStringLiteral("E&xit"), this, &TMainForm::Stratavue_ExitClick);

    Edit_D = new QMenu(QStringLiteral("&Edit"), this);
    CopyDesFS_ = disabledAction(Edit_D, QStringLiteral("Copy Design - First Side"));
    CopyDesSS_ = disabledAction(Edit_D, QStringLiteral("Copy Design - Second Side"));
    CopyDesPlot_ = disabledAction(Edit_D, QStringLiteral("Copy Design Plot"));
    CopyOptPlot_ = disabledAction(Edit_D, QStringLiteral("Copy Optimization Plot"));
    CopyRSPlot_ = disabledAction(Edit_D, QStringLiteral("Copy Run Sheet Plot"));
    Copy_TSD = disabledAction(Edit_D, QStringLiteral("Copy Tabular Spectral Data"));
    LockAll = disabledAction(Edit_D, QStringLiteral("Lock All Layers"));
    UnlockAll = disabledAction(Edit_D, QStringLiteral("Unlock All Layers"));

    Performance = new QMenu(QStringLiteral("&Performance"), this);
    Plot = disabledAction(Performance, QStringLiteral("Plot"));
    PlotOver = disabledAction(Performance, QStringLiteral("Plot Over"));

    Optimization = new QMenu(QStringLiteral("&Optimization"), this);
    // An action group is exclusive by default, so checking one algorithm unchecks the other.
    // Neither is checked at this point.
    auto* algorithms = new QActionGroup(this);
    Simplex_Algo = disabledAction(Optimization, QStringLiteral("Simplex"));
    BFGS_Algo = disabledAction(Optimization, QStringLiteral("Broyden-Fletcher-Goldfarb-Shanno (BFGS)"));
    for (QAction* algorithm : {Simplex_Algo, BFGS_Algo}) {
        algorithm->setCheckable(true);
        algorithms->addAction(algorithm);
    }

    // The rich-text editing menus; the shared rich-text actions fill them.
    Edit_R = new QMenu(QStringLiteral("&Edit"), this);
    Font_R = new QMenu(QStringLiteral("F&ont"), this);
    Para_R = new QMenu(QStringLiteral("&Paragraph"), this);
    Format_R = new QMenu(QStringLiteral("Fo&rmat"), this);
    Insert_R = new QMenu(QStringLiteral("&Insert"), this);
    Table_R = new QMenu(QStringLiteral("T&able"), this);
    RichTextActions::instance().fillMenus(Edit_R, Font_R, Para_R, Format_R, Insert_R, Table_R);

    Analysis_P = new QMenu(QStringLiteral("&Analysis"), this);
    DesParAnalysis_ = disabledAction(Analysis_P, QStringLiteral("Design Parameter Analysis"));
    LayerThickVariation_ = disabledAction(Analysis_P, QStringLiteral("Layer Thickness Variation - Activate"));

    Window1 = new QMenu(QStringLiteral("&Window"), this);
    WindowCascadeItem =
        Window1->addAction(QStringLiteral("&Cascade"), this, [this] { cascadeFrames(*m_mdiArea); });
    WindowTileItem =
        Window1->addAction(QStringLiteral("&Tile Horizontally"), this, [this] { tileFrames(*m_mdiArea); });
    WindowTileItem2 =
        Window1->addAction(QStringLiteral("Tile &Vertically"), this,
                           [this] { tileFrames(*m_mdiArea, TileDirection::Vertical); });
    WindowMinimizeItem = Window1->addAction(QStringLiteral("&Minimize All"), this, [this] {
        for (QMdiSubWindow* child : m_mdiArea->subWindowList())
            child->showMinimized();
    });
    ShowAllItem = disabledAction(Window1, QStringLiteral("Show All"));

    Tools1 = new QMenu(QStringLiteral("&Tools"), this);
    MaSuManager = disabledAction(Tools1, QStringLiteral("Open Material && Substrate Manager"));
    MaSuList = disabledAction(Tools1, QStringLiteral("Open Material && Substrate Library"));
    OpenCoatingMachineManager = disabledAction(Tools1, QStringLiteral("Open Coating Machine Manager"));
    DepositionMonitor1 = disabledAction(Tools1, QStringLiteral("Deposition Monitor"));
    RIP = disabledAction(Tools1, QStringLiteral("Refractive Index Profile"));
    FileManager1 = disabledAction(Tools1, QStringLiteral("Open File Manager - Delete/Rename File"));
    MRO_Files = disabledAction(Tools1, QStringLiteral("Most Recently Opened Files"));
    Setup = disabledAction(Tools1, QStringLiteral("Setup"));
    DefaultDES = disabledAction(Tools1, QStringLiteral("Set Default Machine Configuration - Design"));
    DefaultMAC =
        disabledAction(Tools1, QStringLiteral("Set Default Machine Configuration - Deposition Monitor"));
    Upload = disabledAction(Tools1, QStringLiteral("Upload Files to Network"));
    Download = disabledAction(Tools1, QStringLiteral("Download Files from Network"));
    Open_DLF = disabledAction(Tools1, QStringLiteral("Open Production Data Log File"));
    Connection = disabledAction(Tools1, QStringLiteral("Connect to Server"));
    Xtal_Auto_Manual = disabledAction(Tools1, QStringLiteral("Crystal Monitor - AUTO Mode"));
    Run_Mode = disabledAction(Tools1, QStringLiteral("VCX-20 Simulation Mode"));
    RS232_Main = disabledAction(Tools1, QStringLiteral("VCX-20 Serial Port Configuration"));
    // The arrays hold the addresses of the member pointers, so the loops can assign the members
    // themselves: i = 0 sets UnlockSource1 and captions it "Unlock Source 1".
    QAction** sources[] = {&UnlockSource1, &UnlockSource2, &UnlockSource3,
                           &UnlockSource4, &UnlockSource5, &UnlockSource6};
    for (int i = 0; i < 6; ++i)
        *sources[i] = disabledAction(Tools1, QStringLiteral("Unlock Source %1").arg(i + 1));
    QAction** sensors[] = {&UnlockSensor1, &UnlockSensor2, &UnlockSensor3, &UnlockSensor4};
    for (int i = 0; i < 4; ++i)
        *sensors[i] = disabledAction(Tools1, QStringLiteral("Unlock Sensor %1").arg(i + 1));
    UnlockPFT = disabledAction(Tools1, QStringLiteral("Unlock Position Feedback Timeout"));
    UnlockSOT = disabledAction(Tools1, QStringLiteral("Unlock Switch Over Idle Time"));
    UnlockOM = disabledAction(Tools1, QStringLiteral("Unlock Optical Monitor Relay"));
    UnlockAllSources = disabledAction(Tools1, QStringLiteral("Unlock All Sources"));
    UnlockAllSensors = disabledAction(Tools1, QStringLiteral("Unlock All Sensors && Timers"));
    LockAllSources = disabledAction(Tools1, QStringLiteral("Lock All Sources"));
    LockAllSensors = disabledAction(Tools1, QStringLiteral("Lock All Sensors && Timers"));

    Help1 = new QMenu(QStringLiteral("&Help"), this);
    Help = Help1->addAction(QStringLiteral("Stratavue Help"), this, &TMainForm::HelpClick);
    HelpAboutItem = Help1->addAction(QStringLiteral("About..."), this, &TMainForm::HelpAbout1Execute);
}

void TMainForm::createMenus()
{
    // Items were added to their menus in creation order; this places submenus and separators.
    File1->insertMenu(Open, New1);
    File1->insertMenu(OpenSummary, mm1Reopen);
    File1->insertSeparator(Save);
    // Each insertion goes directly before the named action, so the later one ends up closer to it.
    // Import1 first and the separator second gives Import, separator, Open Run Sheet; the other
    // way round the line would stand above Import.
    File1->insertMenu(OpenRunSheetFile, Import1);
    File1->insertSeparator(OpenRunSheetFile);
    File1->insertSeparator(Close1);
    File1->insertSeparator(PageSetup);
    File1->insertSeparator(Stratavue_Exit);
    Edit_D->insertSeparator(LockAll);
    Window1->insertSeparator(ShowAllItem);
    Tools1->insertSeparator(RIP);
    Tools1->insertSeparator(FileManager1);
    Tools1->insertSeparator(Connection);
    Tools1->insertSeparator(UnlockSource1);
    Help1->insertSeparator(HelpAboutItem);

    // Edit_D and Edit_R carry the same caption, and both are on the bar. Which of them the user
    // sees is a matter of visibility alone, and both start hidden.
    QMenuBar* MM1 = menuBar();
    for (QMenu* menu : {File1, Edit_D, Performance, Optimization, Edit_R, Font_R, Para_R, Format_R, Insert_R,
                        Table_R, Analysis_P, Window1, Tools1, Help1})
        MM1->addMenu(menu);
}

// A menu's place on the bar belongs to its menuAction, so that is what has to be hidden. File,
// Tools and Help stay visible.
void TMainForm::setInitialMenuState()
{
    // The state the menu-state timer gives a frame with no child window.
    for (QMenu* menu : {Edit_D, Performance, Optimization, Edit_R, Font_R, Para_R, Format_R, Insert_R,
                        Table_R, Analysis_P, Window1})
        menu->menuAction()->setVisible(false);
    for (QAction* item : {OpenDES,
                          Export1,
                          SaveReportAs,
                          MA_R_Spectrum,
                          OpenRunSheetFile,
                          CloseRunSheetFile,
                          PageSetup,
                          PrintPreview,
                          Print1,
                          Xtal_Auto_Manual,
                          DES_Spectrum,
                          DEScsvF,
                          MASU_Data,
                          MASU_Data_CSV,
                          OpenOMEAF,
                          SaveOMEAF,
                          RIP,
                          Connection,
                          Open_DLF,
                          Run_Mode,
                          RS232_Main,
                          UnlockSource1,
                          UnlockSource2,
                          UnlockSource3,
                          UnlockSource4,
                          UnlockSource5,
                          UnlockSource6,
                          UnlockSensor1,
                          UnlockSensor2,
                          UnlockSensor3,
                          UnlockSensor4,
                          UnlockPFT,
                          UnlockSOT,
                          UnlockOM,
                          UnlockAllSources,
                          UnlockAllSensors,
                          LockAllSources,
                          LockAllSensors})
        item->setVisible(false);
}

// Each step relies on those before it: the folders come first because the checks, aliases and
// settings are all found through them, and the settings come before the recent files list because
// they hold its length. An early return follows a failure that has already been reported and
// flagged, so the caller has only StartupFailed to look at.
void TMainForm::FormCreate(const MainFormEnvironment& environment)
{
    MainGlobals& g = mainGlobals();
    g.PendingCommandLineFile.clear();
    setDataFolders(deriveDataFolders(environment.programFolder.toStdString()));
    // Each argument overwrites the pending path while the caption is not yet AppCaption. With two
    // files named on the command line, the second one is left for FormShow to open.
    for (const QString& argument : environment.arguments)
        HandleCommandLineFile(argument);
    g.StartupFailed = false;

    processPendingMessages();
    writeStartRegistryValues(dataFolders());
    processPendingMessages();

    // The splash is optional. It is shown ahead of the checks so that it is already on screen
    // while they run.
    if (environment.splash != nullptr)
        environment.splash->show();
    processPendingMessages();

    if (!runStartupChecks(environment))
        return;

    MonitorState& monitor = m_monitorState;
    g.DefaultTitleFont = QStringLiteral("[Arial], 10, [Bold], [clBlack]");
    processPendingMessages();

    try {
        registerTableAliases();
    } catch (const StratavueError& e) {
        failStartup(QString::fromStdString(e.what()));
        return;
    }
    // Has to run before readSettings, so that values from the settings file are not overwritten by
    // the built-in ones.
    setDefaults();
    setMenuHints();
    g.LibrarySummaryOpenCount = 0;
    g.LayerWindowCreated = 0;
    g.IndexProfileWindowCreated = 0;
    monitor.PredictionRunning = false;
    monitor.MonitorRunSheetOpening = false;

    if (!readSettings())
        return;
    configureRecentFiles();
    deleteTemporaryFiles(dataFolders());

    // The last step that can fail; what follows only resets state and copies values.
    if (const auto failure = checkHelpFile(dataFolders())) {
        failStartup(QString::fromStdString(failure->message));
        return;
    }
    monitor.SimulationResetTicks = 0;
    monitor.ManualPanelIsReset = false;
    monitor.WaitingForOpcServer = false;
    followRunPhase(monitor, "start-up");
    g.MasuCsvImportPending = false;
    g.ScalingDialogCancelled = false;
    copyCommunicationSettings();
}

// Checks the folders first, then the screen. A failed folder check is shown as an error and a
// failed screen check as a warning, but both end the start-up.
bool TMainForm::runStartupChecks(const MainFormEnvironment& environment)
{
    if (const auto failure = checkDataFolderTree(dataFolders())) {
        failStartup(QString::fromStdString(failure->message));
        return false;
    }
    MainGlobals& g = mainGlobals();
    // A positive value from the environment takes precedence; with 0 or less the window's own
    // logical resolution is used. The result is also kept for other code to read.
    g.ScreenPixelsPerInch = environment.pixelsPerInch > 0 ? environment.pixelsPerInch : logicalDpiX();
    if (const auto failure = checkScreenResolution(g.ScreenPixelsPerInch)) {
        failStartup(QString::fromStdString(failure->message), true);
        return false;
    }
    return true;
}

// Neither throws nor closes the window: it reports and sets the flag, so each caller has to return
// by itself straight afterwards.
void TMainForm::failStartup(const QString& message, bool warningIcon)
{
    if (warningIcon)
        showWarning(message, this);
    else
        showError(message, this);
    mainGlobals().StartupFailed = true;
}

// Table code names the alias instead of a path. The folders must be set before this, and
// MaSu_FormClick and DepositionMonitor1Click rely on the materials alias registered here.
void TMainForm::registerTableAliases()
{
    registerTableAlias(kMaterialTablesAlias, dataFolders().ParadoxFolder);
    registerTableAlias(kPrintTablesAlias, dataFolders().DBaseFolder);
}

void TMainForm::setDefaults()
{
    MainGlobals& g = mainGlobals();
    // The function returns a reference to the counter, so this assignment resets the shared count
    // itself.
    clipboardChangeCount() = 0;
    g.IndexProfileShown = false;
    g.ReportWindowWidth = 700;
    g.ReportWindowHeight = 500;
    g.DesignWindowWidth = 708;
    g.DesignWindowHeight = 641;
    TFrmPLOT::PlotWindowWidth = 738;
    TFrmPLOT::PlotWindowHeight = 542;
    g.MaSuWindowWidth = 984;
    g.MaSuWindowHeight = 660;
    g.OptWindowWidth = 980;
    g.OptWindowHeight = 644;
    g.MacWindowWidth = 742;
    g.MacWindowHeight = 460;
    g.RunShWindowWidth = 1016;
    g.RunShWindowHeight = 681;
    g.DepMoWindowWidth = 1;
    g.DepMoWindowHeight = 1;
    g.MainCloseAccepted = false;
    // From here on HandleCommandLineFile opens a path at once instead of leaving it for FormShow,
    // so changing the caption elsewhere would also change how incoming files are treated.
    setWindowTitle(QString::fromLatin1(AppCaption));
    setWindowIcon(QApplication::windowIcon());
    g.PhaseCellRow = g.PhysicalCellRow = g.OpticalCellRow = 1;
    g.KeyDownRow = g.KeyDownCol = g.DesignPage = 1;
    g.Msg1Result = 1;
    DesignState& design = designState();
    design.MaxLayers = 1000;
    // The two scratch rows lie directly behind the last possible layer: with 1000 layers they are
    // rows 1001 and 1002. MaxLayers must be set before they are derived from it.
    g.LayerScratchRow1 = design.MaxLayers + 1;
    g.LayerScratchRow2 = design.MaxLayers + 2;
    design.DesignPointCount = 251;
    design.PointCount = 251;
    // Points include both ends of the range, so 251 points enclose 250 intervals.
    design.PointIntervals = design.PointCount - 1;
    g.GridOddRowColor = g.GridOddRowColor2 = 0xFFFFFF;
    g.GridEvenRowColor = g.GridEvenRowColor2 = 12898211;
    g.GridAccentColor = g.GridAccentColor2 = 16768220;
}

void TMainForm::setMenuHints()
{
    // The part before the bar is empty in all entries. section with index 1 returns what follows
    // the first bar, so "|Opens a file" becomes "Opens a file"; a text without a bar would give an
    // empty tip.
    const std::pair<QAction*, const char*> hints[] = {
        {Open, "|Opens a file"},
        {NewDesign, "|Creates a new design"},
        {Save, "|Saves a current file"},
        {SaveAs, "|Saves a current file with different name"},
        {NewReport, "|Creates a new report"},
        {SaveReportAs, "|Saves a current report with different name"},
        {Export1, "|Exports a current file"},
        {Close1, "|Closes a current window"},
        {PageSetup, "|Sets margins, paper size, orientation, source, headers and footers"},
        {PrintPreview, "|Shows the document as it will be printed"},
        {Print1, "|Sets print settings and prints the document"},
        {Stratavue_Exit, "|Exits the Stratavue application"},
        {MaSuList, "|Opens a list of materials and substrates used in the Stratavue application"},
        {MaSuManager, "|Opens the Material & Substrate Manager"},
    };
    // The text after "|" is the long hint the status bar shows.
    for (const auto& [action, hint] : hints)
        action->setStatusTip(QString::fromLatin1(hint).section(QLatin1Char('|'), 1));
}

bool TMainForm::readSettings()
{
    try {
        const std::filesystem::path path =
            std::filesystem::path(dataFolders().SettingsFolder) / "Stvuinf.svx";
        // The shared records are replaced first, because copySettingsValues reads from them and
        // not from the file. Both calls stand in the try block since a slot may turn out to be
        // unreadable only when it is copied.
        settingsRecords() = readCheckedSettingsFile(path);
        copySettingsValues();
        return true;
    } catch (const StratavueError& e) {
        // A file of the wrong layout, a failed tally or a slot that does not parse all end here
        // with the settings file's own message.
        failStartup(QString::fromStdString(e.what()));
        return false;
    }
}

// Takes copies, so a later change to the settings records does not reach the globals or the
// monitor state until this runs again.
void TMainForm::copySettingsValues()
{
    const SettingsFile& s = settingsRecords();
    MainGlobals& g = mainGlobals();
    g.MinLayerQuarterWaves = minLayerQuarterWaves(s);
    copyMonitorSettings(s, m_monitorState);
    g.RecentFilesMaxItems = s.integer(SettingsSlot::RecentFilesCount);
    // Import folders inside the program folder are kept relative to it.
    const auto importFolder = [&s](std::size_t slot) {
        return QString::fromStdString(programFolderPath(s.text(slot), dataFolders().AppFolder));
    };
    g.DesignSpectrumImportFolder = importFolder(SettingsSlot::ImportDesignSpectrumDir);
    g.MaterialSpectrumImportFolder = importFolder(SettingsSlot::ImportMaterialSpectrumDir);
    g.DesignCsvImportFolder = importFolder(SettingsSlot::ImportDesignDir);
}

void TMainForm::copyCommunicationSettings()
{
    copyMonitorCommunicationSettings(settingsRecords(), m_monitorState);
}

void TMainForm::configureRecentFiles()
{
    // The limit is set before the stored list is loaded and shown, and it comes from the settings,
    // so readSettings must have succeeded.
    m_recentFiles->setMaxItems(mainGlobals().RecentFilesMaxItems);
    m_recentFiles->load();
    refreshReopenMenu();
}

// Fills the menu from the current list. It also runs whenever File is about to open, so files
// opened since the last time appear in it.
void TMainForm::refreshReopenMenu()
{
    m_recentFiles->fillMenu(mm1Reopen, [this](const QString& path) { adpMRUClick(path); });
}

// Runs before FormCreate, when neither the settings nor the default window sizes have been set.
// That is why sizes and limits are handed over as functions that read the globals when a window is
// created, and not as values.
void TMainForm::connectChildCommands()
{
    // The path carried by the signal is not used here; OPEN_FILE_EXTERNAL takes it from
    // PendingCommandLineFile.
    connect(this, &TMainForm::fileOpenRequested, this, [this] { OPEN_FILE_EXTERNAL(); });
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    registerDesignWindows(*m_registry, *m_openDispatch);
    installPlotWindows(*m_registry, Plot, PlotOver);
    // The refractive index profile window: created once, hidden until its command shows it.
    setIndexProfileWindow(new TFrmIndexPr(&mainGlobals().IndexProfileShown, this));
    installPlotLayoutDialog(*m_registry);
    registerOptimizationWindow(*m_registry);
    // Switching the menu's own action greys the whole menu on the bar and leaves the enabled state
    // of its entries untouched.
    m_registry->setMainMenusSwitch([this](bool enabled) {
        for (QMenu* menu : {File1, Edit_D, Window1, Tools1, Help1})
            menu->menuAction()->setEnabled(enabled);
    });
    registerMaterialManagerWindow(*m_registry, Save);
    registerMeasuredCurveReader(
        *m_openDispatch,
        [this] {
            // The command can stop with a database error and open nothing, so the window on top is
            // checked before it is used. The caller gets null when it is not the material manager.
            MaSu_FormClick();
            MdiChild* top = m_registry->topChild();
            return top && top->kind() == ChildKind::MaterialManager ? dynamic_cast<TFrmMASU*>(top) : nullptr;
        },
        Save);
    registerMachineManager(*m_registry, [] {
        const MainGlobals& g = mainGlobals();
        return QSize(g.MacWindowWidth, g.MacWindowHeight);
    });
    registerRunSheetWindow(*m_registry, [] {
        const MainGlobals& g = mainGlobals();
        RunSheetWindowHost host;
        // A width of 0 or less leaves the host's own size untouched; the defaults give 1016 x 681.
        if (g.RunShWindowWidth > 0)
            host.windowSize = QSize(g.RunShWindowWidth, g.RunShWindowHeight);
        usePlotLayoutStore(host);
        host.minimumQuarterWaves = [] { return mainGlobals().MinLayerQuarterWaves; };
        return host;
    });
    m_openDispatch->registerReader(DocumentKind::RunSheet, [this](const QString& path) {
        return Open_Stratavue_RunSheet(*m_registry, path, this);
    });
    // Captures the registry itself and not the main window. The registry holds this factory, so
    // the pointer is good whenever the factory is called.
    m_registry->setFactory(ChildKind::Report,
                           [registry = m_registry.get()] { return new TFrmREP(*registry); });
    Plot->setEnabled(true); // Plot Over follows the design's own button (menu-state timer)
    connect(NewDesign, &QAction::triggered, this, &TMainForm::NewDesignClick);
    connect(OpenDES, &QAction::triggered, this, [this] { OpenDESClick(*m_openDispatch, this); });
    OpenDES->setEnabled(true); // shown only while a default design machine is set
    connect(NewReport, &QAction::triggered, this, &TMainForm::NewReportClick);
    connect(RunSheet_New, &QAction::triggered, this, [this] { RunSheet_NewClick(*m_registry, this); });
    connect(Open, &QAction::triggered, this, &TMainForm::OpenClick);
    connect(OpenSummary, &QAction::triggered, this, &TMainForm::OpenSummaryClick);
    // Save, Save As and Export; owned by the main window. Save and Save As follow the child on top.
    new SaveCommands(*this);
    connect(MaSuManager, &QAction::triggered, this, &TMainForm::MaSu_FormClick);
    connect(OpenCoatingMachineManager, &QAction::triggered, this, &TMainForm::CMM_FormClick);
    connect(DepositionMonitor1, &QAction::triggered, this, &TMainForm::DepositionMonitor1Click);
    Open->setEnabled(true);
    OpenSummary->setEnabled(true);
    // The state is worked out just before the menu appears, so a window kind registered later is
    // still picked up. The New submenu hangs under File and is covered by this as well.
    connect(File1, &QMenu::aboutToShow, this, [this] {
        updateChildCommands();
        refreshReopenMenu();
    });
    connect(Tools1, &QMenu::aboutToShow, this, &TMainForm::updateChildCommands);
}

void TMainForm::updateChildCommands()
{
    // A command that opens a window is offered once that window's kind can be created.
    NewDesign->setEnabled(m_registry->hasFactory(ChildKind::Design));
    NewReport->setEnabled(m_registry->hasFactory(ChildKind::Report));
    RunSheet_New->setEnabled(m_registry->hasFactory(ChildKind::RunSheet));
    MaSuManager->setEnabled(m_registry->hasFactory(ChildKind::MaterialManager));
    OpenCoatingMachineManager->setEnabled(m_registry->hasFactory(ChildKind::MachineManager));
    DepositionMonitor1->setEnabled(m_registry->hasFactory(ChildKind::DepositionMonitor));
}

void TMainForm::Button1Click()
{
    bool isNumber = false;
    const int position = Edit2->text().toInt(&isNumber);
    // toInt returns 0 for text that is not a number, and the flag keeps that 0 out of the
    // registry. "12" sets 12; an empty field leaves the previous value, and the registry's command
    // runs in both cases.
    if (isNumber)
        m_registry->Edit2 = position;
    m_registry->Button1Click();
}

void TMainForm::NewDesignClick()
{
    m_registry->NewDesignClick();
}

void TMainForm::NewReportClick()
{
    m_registry->NewReportClick();
}

void TMainForm::OpenClick()
{
    // The visibility of Open Design is used as information here: the entry is shown only while a
    // default design machine is set, and the dispatcher is told so.
    m_openDispatch->OpenClick(this, OpenDES->isVisible(),
                              QString::fromStdString(dataFolders().AppFilesFolder));
}

void TMainForm::OpenSummaryClick()
{
    m_openDispatch->OpenSummaryClick(this, QString::fromStdString(dataFolders().SummaryFolder));
}

void TMainForm::adpMRUClick(const QString& path)
{
    m_openDispatch->adpMRUClick(path);
}

void TMainForm::OPEN_FILE_EXTERNAL()
{
    m_openDispatch->OPEN_FILE_EXTERNAL(mainGlobals().PendingCommandLineFile);
}

void TMainForm::MaSu_FormClick()
{
    // The working table is created when the database lacks it; only a database that cannot be
    // opened stops the command.
    if (!NKWorkingTable::ensureDataTable(kMaterialTablesAlias)) {
        ShowDatabaseEngineError();
        return;
    }
    m_registry->openSingleInstance(ChildKind::MaterialManager);
}

void TMainForm::CMM_FormClick()
{
    m_registry->openSingleInstance(ChildKind::MachineManager);
}

void TMainForm::DepositionMonitor1Click()
{
    // The monitor is opened only into an empty area. With any child window open the command does
    // nothing and gives no message.
    if (m_registry->childCount() > 0)
        return;
    // The table is probed first, so a database problem is reported before a monitor window exists.
    if (!probeTable(kMaterialTablesAlias, "DepMoCon")) {
        ShowDatabaseEngineError();
        return;
    }
    m_registry->openDepositionMonitor();
}

// Serves both phases of the program. During start-up the path is only stored, and FormShow opens
// it; once the caption is AppCaption it is opened right away. A new path replaces one that is
// still waiting.
void TMainForm::HandleCommandLineFile(const QString& path)
{
    mainGlobals().PendingCommandLineFile = path;
    if (windowTitle() == QLatin1String(AppCaption))
        openPendingCommandLineFile();
}

void TMainForm::openPendingCommandLineFile()
{
    // A copy: the receivers may clear the pending file while the signal is delivered.
    const QString path = mainGlobals().PendingCommandLineFile;
    emit fileOpenRequested(path);
}

// Answers 1 when the block is accepted and 0 when its tag is unknown. Either way the real work is
// queued and runs after the reply has been returned.
int TMainForm::WMCopyData(quint32 tag, const QByteArray& block)
{
    if (tag != CopyDataTag) {
        // Answer first, so that the sender is not kept waiting while the message is shown.
        QTimer::singleShot(0, this,
                           [] { showError(QStringLiteral("Invalid data structure passed in WM_COPYDATA")); });
        return 0;
    }
    // The path is taken out of the block before replying and captured by value, so the queued call
    // does not depend on the message data.
    const QString path = firstHandOverString(block);
    QTimer::singleShot(0, this, [this, path] { HandleCommandLineFile(path); });
    return 1;
}

void TMainForm::WMRestoreInstance()
{
    // Clears the minimized bit alone, so a window that was maximized before it was minimized comes
    // back maximized.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again each time a hidden window reappears. The flag limits FormShow to the
    // first one, otherwise a path still pending could be opened again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainForm::FormShow()
{
    // The close is queued because the window is still in the middle of being shown; it takes
    // effect once control is back in the event loop.
    if (mainGlobals().StartupFailed)
        QTimer::singleShot(0, this, &QWidget::close);
    if (!mainGlobals().PendingCommandLineFile.isEmpty())
        openPendingCommandLineFile();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // This event reports both gaining and losing activation, and the second test lets only the
    // gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::FormActivate()
{
    // The layer information and refractive index profile windows are created at the first
    // activation (counter reaching 1) and kept for the whole run.
    MainGlobals& g = mainGlobals();
    // FormCreate sets both counters to 0 and each activation adds one, so the value 1 marks the
    // first activation only.
    ++g.LayerWindowCreated;
    ++g.IndexProfileWindowCreated;
}

// FormClose does the final clean-up and must not run for a refused close, after which the program
// carries on.
void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::FormCloseQuery()
{
    MainGlobals& g = mainGlobals();
    // Tested before any child is touched, so a running process or prediction refuses the close
    // with all windows still in place.
    if (m_monitorState.ProcessRunning || m_monitorState.PredictionRunning)
        return false;
    // The flag is already true while the children receive their close events and is corrected
    // afterwards. If one of three children refuses, the other two are closed all the same, the
    // list still holds one window and the result is false.
    g.MainCloseAccepted = true;
    m_mdiArea->closeAllSubWindows();
    // A child that refused to close keeps the program open.
    g.MainCloseAccepted = m_mdiArea->subWindowList().isEmpty();
    return g.MainCloseAccepted;
}

void TMainForm::FormClose()
{
    // Stopped first, so that no further tick runs while the program is being taken down.
    Timer1->setEnabled(false);
    // After a failed start-up the data folders may be the very thing that failed the check, so
    // nothing is deleted in them.
    if (!mainGlobals().StartupFailed)
        deleteTemporaryFiles(dataFolders());
}

void TMainForm::Stratavue_ExitClick()
{
    close();
}

void TMainForm::HelpAbout1Execute()
{
    // Without an about box the command does nothing. The same box serves every call, so it is
    // centred anew each time on the screen it is on.
    if (m_aboutBox == nullptr)
        return;
    if (const QScreen* screen = m_aboutBox->screen())
        m_aboutBox->move(screen->geometry().center() - m_aboutBox->rect().center());
    m_aboutBox->exec();
}

void TMainForm::HelpClick()
{
    showHelpContents();
}

void TMainForm::ShowDatabaseEngineError()
{
    showDatabaseEngineError(this);
}

void TMainForm::Disable_ALL_MDIChildren()
{
    m_registry->Disable_ALL_MDIChildren();
}

void TMainForm::Enable_ALL_MDIChildren()
{
    m_registry->Enable_ALL_MDIChildren();
}

// Derived from the window state on each call, so no separate flag can fall out of step with what
// is on screen.
bool TMainForm::hasBorder() const
{
    return !windowState().testFlag(Qt::WindowFullScreen);
}

void TMainForm::ToggleFullScreen()
{
    // The full-screen state leaves the frame to the window manager, which takes its border away
    // and gives it the whole display. Changing the window's flags instead would unmap and map it
    // again, and a window manager that meets both at once may leave the frame unmapped for good.
    if (hasBorder()) {
        // State and bounds have to be saved before the switch, since afterwards both describe the
        // full-screen window.
        m_savedWindowState = windowState();
        m_savedBounds = geometry();
        showFullScreen();
    } else if (m_savedWindowState.testFlag(Qt::WindowMaximized)) {
        // A window that was maximized returns to that state and needs no bounds. Otherwise the
        // normal state is restored first and the saved position and size are applied to it.
        showMaximized();
    } else {
        showNormal();
        setGeometry(m_savedBounds);
    }
}
