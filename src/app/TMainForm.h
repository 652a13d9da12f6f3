#pragma once

#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <memory>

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
class ChildRegistry;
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
// Menus are named QAction / QMenu members (the names the menu-state timer and the commands use).
// Commands whose windows are not part of the program yet are visible and disabled.
class TMainForm : public QMainWindow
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
    // One tick of the 250 ms menu-state timer.
    void Timer1Timer();

    TAboutBox* aboutBox() const { return m_aboutBox; }
    void setAboutBox(TAboutBox* box) { m_aboutBox = box; }

    // Main menu MM1.
    QMenu* File1;
    QMenu* New1;
    QMenu* mm1Reopen;
    QMenu* Import1;
    QMenu* Edit_D;
    QMenu* Performance;
    QMenu* Optimization;
    QMenu* Edit_R;
    QMenu* Font_R;
    QMenu* Para_R;
    QMenu* Format_R;
    QMenu* Insert_R;
    QMenu* Table_R;
    QMenu* Analysis_P;
    QMenu* Window1;
    QMenu* Tools1;
    QMenu* Help1;

    // File
    QAction* NewDesign;
    QAction* NewReport;
    QAction* Open;
    QAction* OpenDES;
    QAction* OpenSummary;
    QAction* Save;
    QAction* SaveAs;
    QAction* SaveReportAs;
    QAction* Export1;
    QAction* DES_Spectrum;
    QAction* MA_T_Spectrum;
    QAction* MA_R_Spectrum;
    QAction* MASU_Data;
    QAction* MASU_Data_CSV;
    QAction* DEScsvF;
    QAction* RunSheet_New;
    QAction* OpenRunSheetFile;
    QAction* CloseRunSheetFile;
    QAction* OpenOMEAF;
    QAction* SaveOMEAF;
    QAction* Close1;
    QAction* PageSetup;
    QAction* PrintPreview;
    QAction* Print1;
    QAction* Stratavue_Exit;
    // Edit
    QAction* CopyDesFS_;
    QAction* CopyDesSS_;
    QAction* CopyDesPlot_;
    QAction* CopyOptPlot_;
    QAction* CopyRSPlot_;
    QAction* Copy_TSD;
    QAction* LockAll;
    QAction* UnlockAll;
    // Performance, Optimization, Analysis
    QAction* Plot;
    QAction* PlotOver;
    QAction* Simplex_Algo;
    QAction* BFGS_Algo;
    QAction* DesParAnalysis_;
    QAction* LayerThickVariation_;
    // Window
    QAction* WindowCascadeItem;
    QAction* WindowTileItem;
    QAction* WindowTileItem2;
    QAction* WindowMinimizeItem;
    QAction* ShowAllItem;
    // Tools
    QAction* MaSuManager;
    QAction* MaSuList;
    QAction* OpenCoatingMachineManager;
    QAction* DepositionMonitor1;
    QAction* RIP;
    QAction* FileManager1;
    QAction* MRO_Files;
    QAction* Setup;
    QAction* DefaultDES;
    QAction* DefaultMAC;
    QAction* Upload;
    QAction* Download;
    QAction* Open_DLF;
    QAction* Connection;
    QAction* Xtal_Auto_Manual;
    QAction* Run_Mode;
    QAction* RS232_Main;
    // The seventeen source, sensor and timer lock items.
    QAction *UnlockSource1, *UnlockSource2, *UnlockSource3, *UnlockSource4, *UnlockSource5, *UnlockSource6;
    QAction *UnlockSensor1, *UnlockSensor2, *UnlockSensor3, *UnlockSensor4;
    QAction* UnlockPFT;
    QAction* UnlockSOT;
    QAction* UnlockOM;
    QAction* UnlockAllSources;
    QAction* UnlockAllSensors;
    QAction* LockAllSources;
    QAction* LockAllSensors;
    // Help
    QAction* Help;
    QAction* HelpAboutItem;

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

    QMdiArea* m_mdiArea;
    std::unique_ptr<ChildRegistry> m_registry;
    std::unique_ptr<RecentFiles> m_recentFiles;
    std::unique_ptr<OpenDispatch> m_openDispatch;
    TAboutBox* m_aboutBox = nullptr;
    bool m_shown = false;
    Qt::WindowStates m_savedWindowState;
    QRect m_savedBounds;
};
