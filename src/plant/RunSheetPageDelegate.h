#pragma once

#include <QStyledItemDelegate>

#include <map>
#include <string>

class GridSheet;

// Draws the cells of a run-sheet page grid: numbers of General cells in their column's number
// pattern, and cells without a fill of their own in the page's row bands. The sheet's values and
// styles stay as they are.
class RunSheetPageDelegate : public QStyledItemDelegate
{
public:
    // grid: 1 (Basic Setup) or 3 .. 8, as the bands are laid out per page.
    RunSheetPageDelegate(int grid, const GridSheet& sheet, QObject* parent = nullptr);

    void setColumnFormat(int col, const std::string& pattern);
    // What the cell shows: its text and its fill.
    QString shownText(const QModelIndex& index) const;
    QColor shownFill(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_grid;
    const GridSheet& m_sheet;
    std::map<int, std::string> m_formats; // by 1-based column
};
