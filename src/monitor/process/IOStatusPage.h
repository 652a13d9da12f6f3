#pragma once

#include <QWidget>

#include <array>

class IoAssignmentTables;
class LedIndicator;
class QLabel;
struct MonitorState;

// The "I/O Status" page: one line per controller output, input and relay with its number, its LED
// and the function assigned to it. Every showing renews the labels from the assignment tables and
// the user's I/O names, and the LEDs' off colours (grey for a free or reserved channel, red for
// an assigned one).
class IOStatusPage : public QWidget
{
    Q_OBJECT
public:
    IOStatusPage(const IoAssignmentTables& tables, const MonitorState& state, QWidget* parent = nullptr);

    void TabSheet40Show();

    std::array<LedIndicator*, 32> OLED{};
    std::array<QLabel*, 32> OL{};
    std::array<LedIndicator*, 16> ILED{};
    std::array<QLabel*, 16> IL{};
    std::array<LedIndicator*, 15> RLED{};
    std::array<QLabel*, 15> RL{};

protected:
    void showEvent(QShowEvent* event) override;

private:
    const IoAssignmentTables& m_tables;
    const MonitorState& m_state;
};
