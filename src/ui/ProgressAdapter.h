#pragma once

#include <QMetaObject>

#include <vector>

class Progress;
class QAbstractButton;
class QAction;
class QLabel;
class QProgressBar;

// Shows a run's progress in a window and takes its Cancel, for as long as the adapter lives (one
// run, on the stack beside its Progress). At every report and poll it puts the text and the step
// into the window's label and progress bar (where given) and processes the pending events, so the
// window repaints and a click on Cancel reaches the run's cancel request. Nothing else in the
// windows turns the event loop.
//
//   Progress run;
//   ProgressAdapter shown(run);
//   shown.showTextIn(StatusText);
//   shown.cancelWith(CancelButton);
//   simulation.plot(&run);
class ProgressAdapter
{
public:
    explicit ProgressAdapter(Progress& progress);
    // Takes the listener off the run and lets go of the Cancel controls.
    ~ProgressAdapter();
    ProgressAdapter(const ProgressAdapter&) = delete;
    ProgressAdapter& operator=(const ProgressAdapter&) = delete;

    // The report's text goes into the label (when the text is not empty).
    void showTextIn(QLabel* label);
    // The step goes into the bar; a report with a total sets the bar's range to 0 .. total.
    void showStepsIn(QProgressBar* bar);
    // A click on the button or a trigger of the action asks the run to stop.
    void cancelWith(QAbstractButton* button);
    void cancelWith(QAction* action);

private:
    void show();

    Progress& m_progress;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    std::vector<QMetaObject::Connection> m_connections;
};
