#pragma once

#include <QString>

// Program-wide values owned by the main window's unit (set during its creation, read by every
// window). The deposition monitor's values live in MonitorState, which the main window owns.
struct MainGlobals
{
    // Start-up.
    QString PendingCommandLineFile; // opened by extension once start-up is complete
    bool StartupFailed = false;
    int ScreenPixelsPerInch = 0;
    bool MainCloseAccepted = false;

    // Defaults shared by the windows.
    QString DefaultTitleFont;
    bool IndexProfileShown = false;
    int ReportWindowWidth = 0, ReportWindowHeight = 0;
    int DesignWindowWidth = 0, DesignWindowHeight = 0;
    // The plot window keeps its own default size (TFrmPLOT::PlotWindowWidth, PlotWindowHeight).
    int MaSuWindowWidth = 0, MaSuWindowHeight = 0;
    int OptWindowWidth = 0, OptWindowHeight = 0;
    int MacWindowWidth = 0, MacWindowHeight = 0;
    int RunShWindowWidth = 0, RunShWindowHeight = 0;
    int DepMoWindowWidth = 0, DepMoWindowHeight = 0;
    int PhaseCellRow = 0, PhysicalCellRow = 0, OpticalCellRow = 0;
    int KeyDownRow = 0, KeyDownCol = 0, DesignPage = 0;
    int Msg1Result = 0;
    int LayerScratchRow1 = 0, LayerScratchRow2 = 0;
    // Grid row colours as 0xBBGGRR values.
    int GridOddRowColor = 0, GridEvenRowColor = 0, GridAccentColor = 0;
    int GridOddRowColor2 = 0, GridEvenRowColor2 = 0, GridAccentColor2 = 0;
    int LibrarySummaryOpenCount = 0;
    int LayerWindowCreated = 0;
    int IndexProfileWindowCreated = 0;

    // From the settings file.
    double MinLayerQuarterWaves = 0.0;
    int RecentFilesMaxItems = 0;
    QString DesignSpectrumImportFolder;
    QString MaterialSpectrumImportFolder;
    QString DesignCsvImportFolder;

    // Reset at the end of start-up.
    bool MasuCsvImportPending = false;
    QString MasuCsvFileName; // the CSV file of a pending n,k hand-over
    bool ScalingDialogCancelled = false;

    // Which default the default-machine dialog edits: 1 designs, 2 the deposition monitor.
    int DefaultMachineMode = 1;
};

// The one set of main-unit values.
MainGlobals& mainGlobals();
