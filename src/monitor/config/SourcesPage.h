#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class SourceSensorAllocation;

// The "Sources" page: one editor panel per source (1 to 6) under its header label, with the
// crucible positions, the position feedback, the shutter relay and the control voltage. Each choice
// claims or gives back controller channels through the allocation; the lock commands enable the
// panels.
class SourcesPage : public QWidget
{
    Q_OBJECT
public:
    explicit SourcesPage(SourceSensorAllocation& allocation, QWidget* parent = nullptr);

    // Shows the allocation's state: checks, items, channel labels and what is enabled.
    void refresh();

    struct SourceControls
    {
        QGroupBox* positionsBox;  // RG1, RG3, ...
        QButtonGroup* positions;  // ids 0..5 for "1" .. "64"
        QGroupBox* voltageBox;    // RG2, RG4, ...
        QButtonGroup* voltage;    // ids 0..2 for "10", "5", "2.5"
        QCheckBox* feedback;      // CheckBox1, ...
        QCheckBox* single;        // CheckBox15, ...
        QCheckBox* shutter;       // CheckBox19, ...
        QLabel* outputsCaption;   // "Position Outputs"
        QLabel* feedbackCaption;  // "Position Feedback"
        QLabel* singleCaption;    // "Single"
        QLabel* inputsCaption;    // "Position Inputs"
        std::array<QLabel*, 6> outputs;
        std::array<QLabel*, 6> inputs;
        QLabel* shutterLabel;
    };
    std::array<SourceControls, 6> sources{};

protected:
    // Loaders change the allocation without the page; it shows their result when it is shown.
    void showEvent(QShowEvent* event) override;

private:
    // Runs a change of the allocation with its warnings shown, then shows the new state.
    void apply(const std::function<void()>& change);

    SourceSensorAllocation& m_allocation;
};
