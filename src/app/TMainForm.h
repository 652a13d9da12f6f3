#pragma once

#include "monitor/model/MonitorState.h"
#include "ui/MainMenuItems.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMenu;
class QPushButton;
class FormTimer;
class TAboutBox;
class TFrmSplash;
class ChildCommandTable;
class ChildRegistry;
class MdiChild;
class OpenDispatch;
class RecentFiles;

// What the main window's creation needs from the entry sequence.
struct MainFormEnvironment
{
    QStringList arguments; // command-line arguments, without the program
    QString programFolder; // the folder of the program file
    TFrmSplash* splash = nullptr;
    int pixelsPerInch = 0; // 0: the screen's logical dots per inch
};

// The MDI frame of the program. Its creation is the start-up: folders, checks, registry values,
// table database, defaults, settings file, temporary-file clean-up and the help page. A failed
// step shows its message and sets mainGlobals().StartupFailed; the entry sequence then destroys
// the window without showing it.
//
// Menus are named QAction / QMenu members (MainMenuItems: the names the menu-state timer and the
// commands use). The menu-state timer Timer1 shows, hides and enables them by the window on top.
// Commands whose windows are not part of the program yet stay disabled.
class Clock;
class MonitorRuntime;
struct MonitorLinkSetup;

class TMainForm : public QMainWindow, public MainMenuItems
{
    Q_OBJECT
public:
    explicit TMainForm(const MainFormEnvironment& environment, QWidget* parent = nullptr);
    ~TMainForm() override;

    QMdiArea* mdiArea() const { return m_mdiArea; }

    // Stores the path as the pending command-line file; when start-up is complete (caption
    // "Stratavue") opens it at once.
    void HandleCommandLineFile(const QString& path);
    // Receivers of a later start's hand-over (single instance): the command line (answer 1 when
    // taken, 0 for a wrong tag) and the restore request.
    int WMCopyData(quint32 tag, const QByteArray& block);
    void WMRestoreInstance();

    // Opens the pending command-line file by its extension.
    void openPendingCommandLineFile();

    // Disables or enables every document child below the topmost one (the deposition monitor
    // is never touched), around long computations of the topmost child.
    void Disable_ALL_MDIChildren();
    void Enable_ALL_MDIChildren();

    // Switches between the normal frame and a borderless frame covering the display.
    void ToggleFullScreen();
    bool hasBorder() const;

    // Shows the database-engine warning (Err0001); the program keeps running.
    void ShowDatabaseEngineError();

    void HelpAbout1Execute();
    void HelpClick();
    void Stratavue_ExitClick();

    // The deposition monitor's state, owned here for the whole run; the menu timer, Setup and the
    // monitor window get it by reference.
    MonitorState& monitorState() { return m_monitorState; }
    // The monitor session of a new monitor window, on the clock and links given: made afresh and
    // kept here beside the monitor's state after the window has gone (until the next one opens).
    MonitorRuntime& openMonitorRuntime(const Clock& clock, const MonitorLinkSetup& link);

    // The child-window registry, the open dispatch and the recent-files list (File > Reopen).
    ChildRegistry& registry() const { return *m_registry; }
    OpenDispatch& openDispatch() const { return *m_openDispatch; }
    RecentFiles& recentFiles() const { return *m_recentFiles; }
    // Brings the child at the position in Edit2 to the front.
    void Button1Click();
    void NewDesignClick();
    void NewReportClick();
    void OpenClick();
    void OpenSummaryClick();
    void adpMRUClick(const QString& path);
    // Opens PendingCommandLineFile by its extension.
    void OPEN_FILE_EXTERNAL();
    void MaSu_FormClick();
    void CMM_FormClick();
    void DepositionMonitor1Click();

    // --- menu-state timer (MenuState.cpp) -------------------------------------------------------
    // One tick of the 250 ms menu-state timer.
    void Timer1Timer();
    // The number of children the previous tick saw.
    int LastChildCount = 0;
    // Show or hide the six rich-text menus.
    void MM1_Report_Items_Visible_True();
    void MM1_Report_Items_Visible_False();
    // Window > Show All: shows and restores every child (which reverses their order).
    void ShowAllItemClick();
    // The Refractive Index Profile window: shown by Tools > Refractive Index Profile, closed by the
    // timer when no design with layers is on top. Until one is set the command stays disabled.
    void setIndexProfileWindow(QWidget* window);

    // --- main-window commands (MainCommands.cpp) ------------------------------------------------
    // Opening a top-level menu.
    void File1Click();
    void Edit_DClick();
    void PerformanceClick();
    void OptimizationClick();
    void Window1Click();
    void Tools1Click();
    void Help1Click();
    // With a design on top: completes its cell editing and refreshes its parameter edits.
    void PreserveDesignData_MainMenu1();
    // With the deposition monitor on top: its refresh of the Tools menu's items.
    void DepMon_TabSheet4_TabSheet31();
    // Commands dispatched to the topmost child by its kind.
    void PrintPreviewClick();
    void Print1Click();
    void PageSetupClick();
    void SaveReportAsClick();
    void DesParAnalysis_Click();
    void LayerThickVariation_Click();
    void MASU_DataClick();
    void LockAllClick();
    void UnlockAllClick();
    void Simplex_AlgoClick();
    void BFGS_AlgoClick();
    void CopyDesFS_Click();
    void CopyDesSS_Click();
    void CopyDesPlot_Click();
    void CopyOptPlot_Click();
    void CopyRSPlot_Click();
    void Copy_TSDClick();
    void RIPClick();
    // The clipboard changed: clipboardChangeCount() + 1 when it holds at least one format.
    void hkClipboardMonitor1Change();
    // The commands' table: which kinds of window on top each item serves.
    ChildCommandTable& commandTable() const { return *m_commands; }

    TAboutBox* aboutBox() const { return m_aboutBox; }
    void setAboutBox(TAboutBox* box) { m_aboutBox = box; }

    FormTimer* Timer1;
    QLineEdit* Edit2;     // hidden: position of the child to bring to the front
    QPushButton* Button1; // hidden

signals:
    // A document is to be opened by its extension (the command line or a later start).
    void fileOpenRequested(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void createMenus();
    void setInitialMenuState();
    void FormCreate(const MainFormEnvironment& environment);
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void failStartup(const QString& message, bool warningIcon = false);
    bool runStartupChecks(const MainFormEnvironment& environment);
    void registerTableAliases();
    void setDefaults();
    void setMenuHints();
    bool readSettings();
    void copySettingsValues();
    void copyCommunicationSettings();
    void configureRecentFiles();
    void connectChildCommands();
    void updateChildCommands();
    void refreshReopenMenu();
    void buildCommandTable();
    void connectMenuOpenings();
    // Enables an item the timer's rules enable, when the item has a handler for the window on top.
    void setCommandEnabled(QAction* item, bool enabled);
    void showMenu(QMenu* menu, bool visible);
    void closeIndexProfile();
    void ensureBorderIcons();
    void designOnTop(MdiChild& child);
    void plotOnTop(MdiChild& child);
    void monitorOnTop(MdiChild& child);
    void runCommand(QAction* item, bool repaint = false);

    MonitorState m_monitorState;
    std::vector<std::unique_ptr<MonitorRuntime>> m_monitorRuntimes;
    QMdiArea* m_mdiArea;
    std::unique_ptr<ChildRegistry> m_registry;
    std::unique_ptr<RecentFiles> m_recentFiles;
    std::unique_ptr<OpenDispatch> m_openDispatch;
    std::unique_ptr<ChildCommandTable> m_commands;
    QPointer<QWidget> m_indexProfileWindow;
    TAboutBox* m_aboutBox = nullptr;
    bool m_shown = false;
    Qt::WindowStates m_savedWindowState;
    QRect m_savedBounds;
};
