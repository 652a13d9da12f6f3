#pragma once

#include <QString>

#include <array>

// Program-wide values owned by the main window's unit (set during its creation, read by every
// window), plus the deposition monitor's values that start-up reads from the settings file until
// the monitor's own unit holds them.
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
    bool MonitorRunSheetOpening = false;

    // From the settings file.
    double MinLayerQuarterWaves = 0.0;
    int RecentFilesMaxItems = 0;
    int MaxPDP = 0;
    double OMStabilityFactor = 0.0;
    QString DesignSpectrumImportFolder;
    QString MaterialSpectrumImportFolder;
    QString DesignCsvImportFolder;
    int CommMode = 0;
    QString RemoteHostName;

    // Reset at the end of start-up.
    int SimulationResetTicks = 0;
    bool ManualPanelIsReset = false;
    bool WaitingForOpcServer = false;
    bool MasuCsvImportPending = false;
    QString MasuCsvFileName; // the CSV file of a pending n,k hand-over
    bool ScalingDialogCancelled = false;

    // The deposition monitor's values read at start-up.
    bool ControllerConfigured = false;
    bool ProcessRunning = false;
    bool PredictionRunning = false;
    struct Calibration
    {
        double MFC1Size = 0, MFC2Size = 0, MFC1Adj = 0, MFC2Adj = 0, PressureAdj = 0, OMGain = 0,
               OMOffset = 0;
    } MonitorCalibration;
    int DataLogMode = 0;
    int MonitorProcessPriority = 0;
    std::array<QString, 6> UserIONames;
    // The controller link is up (false until the link exists); Setup locks the priority meanwhile.
    bool LinkUp = false;

    // Which default the default-machine dialog edits: 1 designs, 2 the deposition monitor.
    int DefaultMachineMode = 1;
};

// The one set of main-unit values.
MainGlobals& mainGlobals();
