#pragma once

#include "monitor/model/run/RunControl.h"

#include <QPointer>

class QMessageBox;

class TFrmDEPMO;

// The monitor window's side of the run buttons: the process panel's captions, the start layer, the
// state lamp and the pages a run locks.
class RunButtonsView final : public RunControlDisplay
{
public:
    explicit RunButtonsView(TFrmDEPMO& window) : m_window(window) {}

    void showInformation(const std::string& text) override;
    void showStarting() override;
    void showFreshRun() override;
    void showResume(int layer) override;
    void showManualTargetItems() override;
    void clearDataChart() override;
    void lockRunPages(bool locked) override;
    void showStopped(int layer, bool deposit) override;
    void disableRunButtons() override;
    void showIdle() override;
    void resetOpticalTest() override {}
    void noteResetProblem(const std::string& line) override;
    void showOperatorNote(const std::string& line) override;
    // A box beside the window ("StopNote") the operator closes; RESUME and RESET close it too.
    void showStopNote(const std::string& note) override;

private:
    TFrmDEPMO& m_window;
    QPointer<QMessageBox> m_stopNote;
};
