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
class GridSheetView : public QTableView
{
    Q_OBJECT
public:
    explicit GridSheetView(GridSheet& sheet, QWidget* parent = nullptr);

    GridSheetModel* model() const { return m_model; }
    GridSheet& sheet() const;

    // Re-reads the sheet and applies column layout and selection.
    void refresh();
    // Shows the sheet's selection in the view.
    void showSheetSelection();

signals:
    void sheetSelectionChanged();

private:
    void applyColumns();
    void writeSelectionToSheet();

    GridSheetModel* m_model;
    bool m_applyingSelection = false;
};
