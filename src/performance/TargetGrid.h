#pragma once

#include "performance/TargetList.h"
#include "ui/CheckedCellDelegate.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <array>
#include <optional>

// The target grid: a QTableView over the table OptData, which mirrors the program's Target
// Function list (targetList()).
//
// TargetGridModel holds the rows of OptData and an explicit edit state: typing into a cell puts
// the row into edit and keeps the typed text in a row buffer; post() commits the row into the list
// (rounding, an angle of 0 forces "Ave", an emptied cell keeps its old value, a changed wavelength
// removes a duplicate and sorts) and re-reads OptData; cancel() drops the buffer. The type and
// polarization cells are not typed into: they toggle by click.
//
// TargetGridView posts an edited row on Enter, Up and Down, when the current row or column
// changes, and when the grid loses the focus; it refuses a typed value outside its column's range
// with the field message and keeps the cell in edit; it skips the type and polarization columns on
// Left and Right, appends no row on Down or Tab, and deletes the current row on Ctrl+Delete after
// "Delete record?" (never the only row).
//
//   auto* grid = new TargetGridView(this);
//   connect(grid, &TargetGridView::listChanged, this, [this] { redrawMarkers(); showCount(); });
//   ... targetList().replace(generator) ...; grid->reload(); grid->goToFirstRow();

class TargetGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class State
    {
        Browse,
        Edit
    };
    enum Column
    {
        Lambda,
        Angle,
        Type,
        Polar,
        Target,
        Tolerance,
        Weight,
        ColumnCount
    };

    explicit TargetGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Keeps the typed text of a cell in the row buffer (the row goes into edit); refuses a text that
    // is not a number or lies outside the column's range.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Re-reads OptData (the list itself while there is no table database).
    void reload();
    const std::vector<TargetEntry>& rows() const { return m_rows; }

    State state() const { return m_editRow >= 0 ? State::Edit : State::Browse; }
    int editRow() const { return m_editRow; }
    // Commits the row in edit into the list and OptData; std::nullopt in browse state.
    std::optional<TargetGridOutcome> post();
    void cancel();
    // Click toggles of a row in browse state: "R [%]" <-> "T [%]"; "Ave" -> "S" -> "P" -> "Ave" when
    // the angle is above 0.
    TargetGridOutcome toggleType(int row);
    TargetGridOutcome togglePolar(int row);
    // Deletes a row unless it is the only one; false when nothing was deleted.
    bool deleteRow(int row);

    // The refusal text for a typed cell text, "" when it is accepted (an empty text is accepted:
    // the cell keeps its old value).
    static QString entryRefusal(int column, const QString& text);

    // The row the indicator marks.
    void setIndicatorRow(int row);

    // The text of the last failure to read or write OptData ("" for none), taken once. The list
    // keeps the edit; the grid shows the list while the table cannot be read.
    QString takeError();

private:
    template <typename Work> void guarded(Work&& work);

    QString cellText(int row, int column, bool forEdit) const;

    std::vector<TargetEntry> m_rows;
    int m_editRow = -1;
    std::array<std::optional<QString>, ColumnCount> m_typed;
    int m_indicatorRow = -1;
    QString m_error;
};

// The cell editor: a line edit that refuses an out-of-range value with the field message and
// stays open.
class TargetCellDelegate : public CheckedCellDelegate
{
    Q_OBJECT
public:
    explicit TargetCellDelegate(QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TargetGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TargetGridView(QWidget* parent = nullptr);

    TargetGridModel* targetModel() const { return m_model; }
    // Re-reads OptData after the list changed from outside (Insert, Replace, Clear All, restore);
    // the grid is enabled only while it holds rows.
    void reload();
    void goToFirstRow();
    // Posts a row in edit (the window calls it before Start and Optimize).
    void postEdit();
    bool cellEditorOpen() const { return state() == EditingState; }

signals:
    // After every committed edit, toggle or deletion: the markers and the count display follow.
    void listChanged();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Posts the row in edit, then puts the cursor on `row` (moved up when a duplicate before it was
    // deleted) in `column`; shows the duplicate message. False when nothing was in edit.
    bool postAndPlace(int row, int column);
    void place(int row, int column);
    void closeCellEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
    void report(const TargetGridOutcome& outcome);
    void showTableError();
    void clickCell(int row, int column, const TargetEntry& clicked);
    void deleteCurrentRow();

    TargetGridModel* m_model;
    bool m_placing = false;
    bool m_closingEditor = false;
    // The last post and the row it committed (the click toggles follow the clicked entry).
    std::optional<TargetGridOutcome> m_lastPost;
    int m_lastPostRow = -1;
};
