#pragma once

#include <QTableView>

class GridSheet;
class GridSheetModel;

// The visible grid of a window: a QTableView over a GridSheet through its own GridSheetModel.
//
//   F1Book1 = new GridSheetView(m_sheet, this);
//   F1Book1->model()->setEntryHandler([this](int r, int c, const QString& t) { return checkEntry(r, c, t);
//   }); connect(F1Book1->model(), &GridSheetModel::cellEdited, this, &TFrmX::cellEdited);
//   ... change m_sheet ... F1Book1->refresh();
//
// refresh() re-reads cells and headings and applies the sheet's hidden columns, column widths (in
// characters) and selection. A selection made in the view is written to the sheet at once
// (bounding range; the current cell is the active cell when a single cell is selected) and
// announced by sheetSelectionChanged().
//
// With setTabSkipsLockedCells(true), Tab and Back-tab in a protected sheet go to the next
// (previous) shown cell that takes input.
//
// With setEnterMovesDown(true), Enter in an editable cell moves the current cell one row down in
// the same column (never past the last row): after an in-cell edit it ends with Enter, unless the
// entry was refused, and on a cell that is not being edited.
class GridSheetView : public QTableView
{
    Q_OBJECT
public:
    explicit GridSheetView(GridSheet& sheet, QWidget* parent = nullptr);

    using QTableView::edit;
    GridSheetModel* model() const { return m_model; }
    GridSheet& sheet() const;

    // Re-reads the sheet and applies column layout and selection.
    void refresh();
    // Shows the sheet's selection in the view.
    void showSheetSelection();

    void setEnterMovesDown(bool moves) { m_enterMovesDown = moves; }
    bool enterMovesDown() const { return m_enterMovesDown; }
    void setTabSkipsLockedCells(bool skips) { m_tabSkipsLockedCells = skips; }

signals:
    void sheetSelectionChanged();

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumns();
    void writeSelectionToSheet();
    void moveCurrentDown();

    GridSheetModel* m_model;
    bool m_applyingSelection = false;
    bool m_enterMovesDown = false;
    bool m_tabSkipsLockedCells = false;
    // Editors this view opened and has not closed yet.
    QList<QWidget*> m_openEditors;
    // The editor in which Enter was pressed, and whether its entry was refused since.
    QWidget* m_enterEditor = nullptr;
    bool m_entryRefused = false;
};
