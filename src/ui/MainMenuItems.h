#pragma once

#include <array>

class QAction;
class QMenu;

// The items of the main window's menu MM1 by their names: what the menu-state timer and the main
// window's commands set, and what a window's own menu rules (MainMenuRules) may set while it is on
// top. The main window holds them; they are nullptr until its menus are built.
struct MainMenuItems
{
    // Main menu MM1.
    QMenu* File1 = nullptr;
    QMenu* New1 = nullptr;
    QMenu* mm1Reopen = nullptr;
    QMenu* Import1 = nullptr;
    QMenu* Edit_D = nullptr;
    QMenu* Performance = nullptr;
    QMenu* Optimization = nullptr;
    QMenu* Edit_R = nullptr;
    QMenu* Font_R = nullptr;
    QMenu* Para_R = nullptr;
    QMenu* Format_R = nullptr;
    QMenu* Insert_R = nullptr;
    QMenu* Table_R = nullptr;
    QMenu* Analysis_P = nullptr;
    QMenu* Window1 = nullptr;
    QMenu* Tools1 = nullptr;
    QMenu* Help1 = nullptr;

    // File
    QAction* NewDesign = nullptr;
    QAction* NewReport = nullptr;
    QAction* Open = nullptr;
    QAction* OpenDES = nullptr;
    QAction* OpenSummary = nullptr;
    QAction* Save = nullptr;
    QAction* SaveAs = nullptr;
    QAction* SaveReportAs = nullptr;
    QAction* Export1 = nullptr;
    QAction* DES_Spectrum = nullptr;
    QAction* MA_T_Spectrum = nullptr;
    QAction* MA_R_Spectrum = nullptr;
    QAction* MASU_Data = nullptr;
    QAction* MASU_Data_CSV = nullptr;
    QAction* DEScsvF = nullptr;
    QAction* RunSheet_New = nullptr;
    QAction* OpenRunSheetFile = nullptr;
    QAction* CloseRunSheetFile = nullptr;
    QAction* OpenOMEAF = nullptr;
    QAction* SaveOMEAF = nullptr;
    QAction* Close1 = nullptr;
    QAction* PageSetup = nullptr;
    QAction* PrintPreview = nullptr;
    QAction* Print1 = nullptr;
    QAction* Stratavue_Exit = nullptr;
    // Edit
    QAction* CopyDesFS_ = nullptr;
    QAction* CopyDesSS_ = nullptr;
    QAction* CopyDesPlot_ = nullptr;
    QAction* CopyOptPlot_ = nullptr;
    QAction* CopyRSPlot_ = nullptr;
    QAction* Copy_TSD = nullptr;
    QAction* LockAll = nullptr;
    QAction* UnlockAll = nullptr;
    // Performance, Optimization, Analysis
    QAction* Plot = nullptr;
    QAction* PlotOver = nullptr;
    QAction* Simplex_Algo = nullptr;
    QAction* BFGS_Algo = nullptr;
    QAction* DesParAnalysis_ = nullptr;
    QAction* LayerThickVariation_ = nullptr;
    // Window
    QAction* WindowCascadeItem = nullptr;
    QAction* WindowTileItem = nullptr;
    QAction* WindowTileItem2 = nullptr;
    QAction* WindowMinimizeItem = nullptr;
    QAction* ShowAllItem = nullptr;
    // Tools
    QAction* MaSuManager = nullptr;
    QAction* MaSuList = nullptr;
    QAction* OpenCoatingMachineManager = nullptr;
    QAction* DepositionMonitor1 = nullptr;
    QAction* RIP = nullptr;
    QAction* FileManager1 = nullptr;
    QAction* MRO_Files = nullptr;
    QAction* Setup = nullptr;
    QAction* DefaultDES = nullptr;
    QAction* DefaultMAC = nullptr;
    QAction* Upload = nullptr;
    QAction* Download = nullptr;
    QAction* Open_DLF = nullptr;
    QAction* Connection = nullptr;
    QAction* Xtal_Auto_Manual = nullptr;
    QAction* Run_Mode = nullptr;
    QAction* RS232_Main = nullptr;
    // The seventeen source, sensor and timer lock items.
    QAction *UnlockSource1 = nullptr, *UnlockSource2 = nullptr, *UnlockSource3 = nullptr,
            *UnlockSource4 = nullptr, *UnlockSource5 = nullptr, *UnlockSource6 = nullptr;
    QAction *UnlockSensor1 = nullptr, *UnlockSensor2 = nullptr, *UnlockSensor3 = nullptr,
            *UnlockSensor4 = nullptr;
    QAction* UnlockPFT = nullptr;
    QAction* UnlockSOT = nullptr;
    QAction* UnlockOM = nullptr;
    QAction* UnlockAllSources = nullptr;
    QAction* UnlockAllSensors = nullptr;
    QAction* LockAllSources = nullptr;
    QAction* LockAllSensors = nullptr;
    // Help
    QAction* Help = nullptr;
    QAction* HelpAboutItem = nullptr;

    // The six rich-text menus Edit_R, Font_R, Para_R, Format_R, Insert_R, Table_R.
    std::array<QMenu*, 6> richTextMenus() const
    {
        return {Edit_R, Font_R, Para_R, Format_R, Insert_R, Table_R};
    }
    // The seventeen source, sensor and timer lock items of the Tools menu.
    std::array<QAction*, 17> lockItems() const
    {
        return {UnlockSource1,  UnlockSource2, UnlockSource3, UnlockSource4,    UnlockSource5,
                UnlockSource6,  UnlockSensor1, UnlockSensor2, UnlockSensor3,    UnlockSensor4,
                UnlockPFT,      UnlockSOT,     UnlockOM,      UnlockAllSources, UnlockAllSensors,
                LockAllSources, LockAllSensors};
    }
};
