#include "ui/GridSheetView.h"

#include "common/GridSheet.h"
#include "ui/GridSheetModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>

GridSheetView::GridSheetView(GridSheet& sheet, QWidget* parent)
    : QTableView(parent), m_model(new GridSheetModel(sheet, this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GridSheetView::writeSelectionToSheet);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &GridSheetView::writeSelectionToSheet);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        showSheetSelection();
    });
    applyColumns();
    showSheetSelection();
}

GridSheet& GridSheetView::sheet() const
{
    return m_model->sheet();
}

void GridSheetView::refresh()
{
    m_model->refresh();
}

void GridSheetView::applyColumns()
{
    const GridSheet& s = sheet();
    const int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int col = 1; col <= s.maxCol(); ++col) {
        setColumnHidden(col - 1, s.isColHidden(col));
        const int widthChars = s.colWidth(col);
        if (widthChars > 0)
            setColumnWidth(col - 1, widthChars * charWidth + 8);
    }
}

void GridSheetView::showSheetSelection()
{
    const GridSheet& s = sheet();
    const GridSheet::Range r = s.selection();
    if (s.maxRow() < 1 || s.maxCol() < 1 || r.row1 < 1 || r.col1 < 1 || r.row1 > s.maxRow() ||
        r.col1 > s.maxCol())
        return;
    const int row2 = std::clamp(std::max(r.row1, r.row2), 1, s.maxRow());
    const int col2 = std::clamp(std::max(r.col1, r.col2), 1, s.maxCol());
    m_applyingSelection = true;
    const QModelIndex first = m_model->index(r.row1 - 1, r.col1 - 1);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(first, m_model->index(row2 - 1, col2 - 1)),
                             QItemSelectionModel::ClearAndSelect);
    m_applyingSelection = false;
}

void GridSheetView::writeSelectionToSheet()
{
    if (m_applyingSelection)
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const QModelIndex current = selectionModel()->currentIndex();
    if (selected.isEmpty()) {
        if (!current.isValid())
            return;
        sheet().setActiveCell(current.row() + 1, current.column() + 1);
    } else if (selected.size() == 1) {
        sheet().setActiveCell(selected.front().row() + 1, selected.front().column() + 1);
    } else {
        GridSheet::Range r{selected.front().row() + 1, selected.front().column() + 1, 0, 0};
        r.row2 = r.row1;
        r.col2 = r.col1;
        for (const QModelIndex& i : selected) {
            r.row1 = std::min(r.row1, i.row() + 1);
            r.col1 = std::min(r.col1, i.column() + 1);
            r.row2 = std::max(r.row2, i.row() + 1);
            r.col2 = std::max(r.col2, i.column() + 1);
        }
        sheet().setSelection(r);
    }
    emit sheetSelectionChanged();
}
