/*
 * Moves, places and serialises whole rows of a layer grid. Insertion and deletion shift rows
 * inside one grid through moveLayer, which renumbers and reformats the row and empties its source.
 * Pasting copies rows between two grids at equal row numbers. For the clipboard, encodeLayerRows
 * writes a cell as a kind byte followed by its value, and decodeLayerRows expects exactly that
 * sequence, so the two must change together.
 */
#include "design/LayerRows.h"

#include "design/LayerGrid.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRows = kLayerGridRows;
constexpr int kCols = LayerColumns::kLastColumn;
constexpr quint32 kMagic = 0x53564c52; // "SVLR"

void copyCell(const GridSheet& from, int fromRow, GridSheet& to, int toRow, int col)
{
    // Emptiness is tested first, so that an empty source cell wipes whatever the target held.
    if (from.isEmpty(fromRow, col))
        to.clearCell(toRow, col);
    else if (from.isNumber(fromRow, col))
        to.setNumber(toRow, col, from.number(fromRow, col));
    else
        to.setText(toRow, col, from.text(fromRow, col));
}

// Moves the layer of row from to row to, numbered number; row from is emptied.
void moveLayer(GridSheet& grid, int from, int to, double number)
{
    grid.setNumber(to, LayerColumns::Layer, number);
    for (int col = 2; col <= kCols; ++col)
        copyCell(grid, from, grid, to, col);
    // copyCell carries values without their formats, so the formats are derived again at the new
    // row.
    formatThicknessCells(grid, to);
    grid.clearRange({from, 1, from, kCols});
}

} // namespace

bool holdsLayer(const GridSheet& grid, int row)
{
    double value = 0.0;
    return grid.tryNumber(row, LayerColumns::Layer, value) && value != 0.0;
}

int lastLayerRow(const GridSheet& grid)
{
    // Tests for content of whatever kind, unlike holdsLayer: a row with a text or 0 in column 1
    // also counts as the last.
    for (int row = kRows; row >= 1; --row)
        if (!grid.isEmpty(row, LayerColumns::Layer))
            return row;
    return 0;
}

bool insertLayerRows(GridSheet& grid, int row, int count)
{
    const int last = lastLayerRow(grid);
    // An empty grid gives last = 0, which the comparison with row turns away too.
    if (count <= 0 || count >= kRows || last < row || row < 1)
        return false;
    // Runs from the bottom up so that a layer is moved on before its row becomes a target. With
    // count 2 at row 3 and layers down to row 5, row 5 goes to 7, 4 to 6 and 3 to 5.
    for (int m = last; m >= row; --m) {
        if (holdsLayer(grid, m) && m + count <= kRows)
            moveLayer(grid, m, m + count, grid.number(m, LayerColumns::Layer) + count);
    }
    return true;
}

void deleteLayerRows(GridSheet& grid, int row1, int row2)
{
    if (row1 < 1 || row2 < row1)
        return;
    row2 = std::min(row2, kRows);
    grid.clearRange({row1, 1, row2, kCols});
    const int span = row2 - row1 + 1;
    // Runs from the top down, so the target rows are already free. Deleting rows 3 to 4 gives span
    // 2: row 5 lands on row 3 and row 6 on row 4, their numbers lowered by 2.
    for (int d = row2 + 1; d <= kRows; ++d)
        if (holdsLayer(grid, d))
            moveLayer(grid, d, d - span, grid.number(d, LayerColumns::Layer) - span);
}

void placePastedRows(GridSheet& grid, const GridSheet& scratch, int row1, int row2, bool secondSide)
{
    for (int m = row1; m <= row2 && m <= kRows; ++m) {
        if (!holdsLayer(scratch, m)) {
            grid.clearRange({m, 1, m, kCols});
            continue;
        }
        for (int col = 2; col <= kCols; ++col)
            copyCell(scratch, m, grid, m, col);
        grid.setNumber(m, LayerColumns::Layer, m);
        formatThicknessCells(grid, m);
        if (secondSide)
            grid.setText(m, LayerColumns::Optim, "No");
    }
}

QByteArray encodeLayerRows(const GridSheet& grid, int row1, int row2, const QByteArray& token)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version is fixed here and in decodeLayerRows, so the byte layout does not depend
    // on the Qt release in use.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << token << qint32(row2 - row1 + 1);
    for (int row = row1; row <= row2; ++row) {
        for (int col = 1; col <= kCols; ++col) {
            if (grid.isEmpty(row, col))
                out << quint8(0);
            else if (grid.isNumber(row, col))
                out << quint8(1) << grid.number(row, col);
            else
                out << quint8(2) << QString::fromStdString(grid.text(row, col));
        }
    }
    return data;
}

bool decodeLayerRows(const QByteArray& data, const QByteArray& token, GridSheet& grid, int row,
                     int* rowsWritten)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QByteArray readToken;
    qint32 count = 0;
    in >> magic >> readToken >> count;
    // The count is checked here because it sizes the cell vector below.
    if (in.status() != QDataStream::Ok || magic != kMagic || readToken != token || count < 0 || count > kRows)
        return false;
    // Read everything first: damaged data leave the grid as it was.
    struct Cell
    {
        quint8 kind = 0;
        double number = 0.0;
        QString text;
    };
    std::vector<Cell> cells(std::size_t(count) * kCols);
    for (Cell& cell : cells) {
        in >> cell.kind;
        if (cell.kind == 1)
            in >> cell.number;
        else if (cell.kind == 2)
            in >> cell.text;
        else if (cell.kind != 0)
            return false;
    }
    // Reading past the end yields kind 0, which looks like an empty cell, so data cut short show
    // only in the stream status.
    if (in.status() != QDataStream::Ok)
        return false;
    for (int r = 0; r < count && row + r <= kRows; ++r) {
        for (int col = 1; col <= kCols; ++col) {
            // Cells lie row after row, eight to a row: r = 1, col = 3 is cell 1 * 8 + 2 = 10.
            const Cell& cell = cells[std::size_t(r) * kCols + (col - 1)];
            if (cell.kind == 0)
                grid.clearCell(row + r, col);
            else if (cell.kind == 1)
                grid.setNumber(row + r, col, cell.number);
            else
                grid.setText(row + r, col, cell.text.toStdString());
        }
    }
    if (rowsWritten != nullptr)
        *rowsWritten = count;
    return true;
}
