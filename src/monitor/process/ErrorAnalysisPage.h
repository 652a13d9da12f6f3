#pragma once

#include "monitor/model/optical/OMTestControl.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ErrorAnalysisGrid;
class GridSheetView;
class MonitorSession;
class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
struct MonitorProcessModel;
struct MonitorState;

// The "OM Error Analysis" tab of the monitor's Process page: the error grid F1Book9 with a box per
// layer in column 3, the Check, Set, Randomize and Clear commands, the optical-monitor test's
// buttons with its noise and rate options, the workbook export, and the .mea Save and Open the
// main window's File menu calls. The rules are ErrorAnalysisGrid's and OMTestControl's, which the
// monitor session owns; the page shows them and forwards the operator's commands.
class ErrorAnalysisPage : public QWidget, public OMTestDisplay
{
    Q_OBJECT
public:
    ErrorAnalysisPage(MonitorProcessModel& process, QWidget* parent = nullptr);
    ~ErrorAnalysisPage() override;

    // Shows the session's error grid and optical-monitor test; `statePanel` is the monitor's
    // process state label. Until then the page's commands do nothing.
    void attach(MonitorSession& session, QLabel* statePanel);
    ErrorAnalysisGrid& grid() { return *m_grid; }
    OMTestControl& control() { return *m_control; }

    // A run sheet was loaded or closed: boxes cleared, the view re-read.
    void runSheetChanged();
    // Re-reads the grid and shows the boxes of the layer rows.
    void refresh();
    // Re-reads one row of the grid the simulated deposition wrote.
    void showRow(int row);
    // The Process page's inner tab changed: the view goes back to the first row's error cell; the
    // operator's entries stay.
    void PageControl2Change();

    // --- handlers ---------------------------------------------------------------------------------
    void CU_All_LClick();
    void CU_Even_LClick();
    void CU_Odd_LClick();
    void Set_All_L_ErrClick();
    void Set_Even_L_ErrClick();
    void Set_Odd_L_ErrClick();
    void Rand_ErrClick();
    void JvXPButton20Click();
    void Start_OMClick();
    void Stop_OMClick();
    void NextL_OMClick();
    void Reset_OMClick();
    // The test deposited its last layer.
    void testEnded();
    void Signal_OMClick();
    void JvXPButton14Click();
    void Export_OMClick();
    void OM_SNClick(int item);
    void DR_VarClick(int item);
    // A click on the box of `row` (column 3 of the grid).
    void F1Book9ObjValueChanged(int row);
    // Main window File menu: Save and Open of the .mea file.
    void SaveOMEAFClick();
    void OpenOMEAFClick();

    // --- OMTestDisplay ----------------------------------------------------------------------------
    void showRunState(const std::string& text) override;
    void showPanel(const OMTestPanel& panel) override;
    void resetCrystalChart(int layer) override;
    void showTestFailure(const std::string& message) override;

    // The file dialogs and the opening of the exported workbook; tests replace them.
    std::function<QString(const QString& proposed)> chooseSaveFile;
    std::function<QString()> chooseOpenFile;
    std::function<void(const QString& path)> openWorkbook;
    // The chart reset of RESUME (the crystal-monitor page's); may be empty.
    std::function<void(int layer)> onResetCrystalChart;
    // Whether the run's phase allows a new test to start (it shows the refusal when not); may be
    // empty. RESUME of a stopped test is the test's own.
    std::function<bool()> testStartAllowed;
    // The test's controls as shown, for the lists elsewhere that mirror its choices; may be empty.
    std::function<void(const OMTestPanel& panel)> onPanelShown;

    // Controls (names as the window has them).
    GridSheetView* F1Book9 = nullptr;
    QPushButton *CU_All_L = nullptr, *CU_Even_L = nullptr, *CU_Odd_L = nullptr;
    QDoubleSpinBox *SetAllLErr = nullptr, *SetEvenLErr = nullptr, *SetOddLErr = nullptr;
    QPushButton *Set_All_L_Err = nullptr, *Set_Even_L_Err = nullptr, *Set_Odd_L_Err = nullptr;
    QPushButton* Rand_Err = nullptr;
    QPushButton* JvXPButton20 = nullptr; // Clear
    QSpinBox* JvSE_OM = nullptr;         // start layer
    QPushButton *Start_OM = nullptr, *NextL_OM = nullptr, *Reset_OM = nullptr, *Stop_OM = nullptr;
    QPushButton *Signal_OM = nullptr, *Export_OM = nullptr;
    QGroupBox* Panel320 = nullptr;       // the options panel
    QPushButton* JvXPButton14 = nullptr; // its Close
    QButtonGroup* OM_SN = nullptr;
    QButtonGroup* DR_Var = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCommands();
    bool errorEntry(int row, int col, const QString& text);
    void errorEdited(int row, int col);
    void setRowCommandsEnabled(bool enabled);

    MonitorProcessModel& m_process;
    MonitorSession* m_session = nullptr;
    QLabel* m_statePanel = nullptr;
    ErrorAnalysisGrid* m_grid = nullptr;
    OMTestControl* m_control = nullptr;
    // The error cell's number when its edit began, to tell a changed entry from a confirmed one.
    double m_errorBeforeEdit = 0.0;
    bool m_panelApplying = false;
};
