#pragma once

#include "monitor/model/config/IoAssignmentTables.h"

#include <QWidget>

#include <array>

class GridSheetView;
class IoPickListDelegate;
class QFrame;
class QPushButton;
class QScrollBar;

// The "I/O Assignment" page of the "Connections" pages: the output, input and relay assignment
// grids over the monitor's IoAssignmentTables, each in its panel with "Fill" and "Clear", the
// administrator lock of each table, the output grid's scroll bar and the "Go to Page" buttons.
//
// A click on an Options cell opens the table's pick list over it (refused on rows the source and
// sensor set-up owns); choosing an item commits it, and a list that closes without a choice (the
// focus left it, or the grid was left) changes nothing. Every change comes from the pick list,
// Fill and Clear: the grids take no typing.
class IOAssignmentPage : public QWidget
{
    Q_OBJECT
public:
    IOAssignmentPage(IoAssignmentTables& tables, QWidget* parent = nullptr);

    // Disables the three table panels in the button-face colour and captions their buttons
    // "Unlock ... Table".
    void lockTables();
    bool isLocked(IoTable table) const;

    // Re-reads the three grids after their tables changed elsewhere.
    void refreshGrids();

    // The grid's pick list over (row, col), 1-based: opens only in column 2 of a pickable row.
    void gridClick(IoTable table, int row, int col);
    // Parks the grid's pick list without committing.
    void gridExit(IoTable table);
    void F1B10Exit() { gridExit(IoTable::Outputs); }
    void F1B11Exit() { gridExit(IoTable::Inputs); }
    void F1B12Exit() { gridExit(IoTable::Relays); }

    void fillClick(IoTable table);
    void clearClick(IoTable table);
    // Locks an unlocked table; unlocks a locked one when the password dialog grants the
    // administrator's access.
    void lockClick(IoTable table);
    // The output grid's top row := position (1 to 15).
    void JvScrollBar1Change(int position);

    GridSheetView* grid(IoTable table) const { return m_grids[index(table)]; }
    QPushButton* fillButton(IoTable table) const { return m_fill[index(table)]; }
    QPushButton* clearButton(IoTable table) const { return m_clear[index(table)]; }
    QPushButton* lockButton(IoTable table) const { return m_lock[index(table)]; }
    QFrame* tablePanel(IoTable table) const { return m_panels[index(table)]; }

    // Controls (names as the window has them).
    QFrame* Panel217; // outputs
    QFrame* Panel221; // inputs
    QFrame* Panel222; // relays
    GridSheetView* F1B10;
    GridSheetView* F1B11;
    GridSheetView* F1B12;
    QPushButton* JvXPButton4;  // output Fill
    QPushButton* JvXPButton5;  // output Clear
    QPushButton* JvXPButton10; // input Fill
    QPushButton* JvXPButton11; // input Clear
    QPushButton* JvXPButton12; // relay Fill
    QPushButton* JvXPButton13; // relay Clear
    QFrame* Panel225;          // the output lock button and the scroll bar; takes the page's focus
    QPushButton* JvXPButton7;  // output lock
    QScrollBar* JvScrollBar1;
    QPushButton* JvXPButton8; // input lock
    QPushButton* JvXPButton9; // relay lock
    QPushButton* JvXPButton2; // go to "Sources"
    QPushButton* JvXPButton3; // go to "Sensors & Timers"

signals:
    void sourcesPageRequested();
    void sensorsPageRequested();

private:
    static std::size_t index(IoTable table) { return static_cast<std::size_t>(table); }
    QFrame* buildTable(IoTable table);
    void setLocked(IoTable table, bool locked);
    // Re-reads a grid from its table.
    void showGrid(IoTable table);
    void picked(IoTable table, int row, const QString& item);
    void dismissed(IoTable table, int row);

    IoAssignmentTables& m_tables;
    std::array<QFrame*, 3> m_panels{};
    std::array<GridSheetView*, 3> m_grids{};
    std::array<IoPickListDelegate*, 3> m_delegates{};
    std::array<QPushButton*, 3> m_fill{}, m_clear{}, m_lock{};
};
