#pragma once

#include "common/GridSheet.h"

#include <QByteArray>

#include <string>

// Row moves of the layer grids (columns 1..8, rows 1..1000): inserting empty rows, deleting rows
// and placing pasted rows. A row holds a layer when its column 1 holds a non-zero number.

// The last row of 1..1000 whose column 1 is not empty (0 when there is none).
int lastLayerRow(const GridSheet& grid);
bool holdsLayer(const GridSheet& grid, int row);

// Moves every layer of rows row..last down by count rows (renumbered by + count) and leaves rows
// row..row+count-1 empty. Nothing happens for count 0 or 1000 and when row lies below the last
// used row. True when rows moved.
bool insertLayerRows(GridSheet& grid, int row, int count);

// Empties rows row1..row2 and moves every later layer up into the gap (renumbered).
void deleteLayerRows(GridSheet& grid, int row1, int row2);

// The message of a paste that would run past row 1000.
inline constexpr const char* kTooManyRowsToPaste =
    "There are too many rows to be pasted at the current location. Operation Canceled.";
// True when span + 1 rows pasted at row fit into rows 1..1000.
inline bool pasteFits(int row, int span)
{
    return 1000 - row >= span;
}

// Copies rows row1..row2 (columns 1..8) of the scratch grid into the layer grid: cells as they
// are (numbers as numbers, texts as texts), rows without a layer emptied. Every pasted layer is
// numbered by its row and gets the thickness formats of its values; on the second side its
// Optim. flag becomes "No".
void placePastedRows(GridSheet& grid, const GridSheet& scratch, int row1, int row2, bool secondSide);

// Layer rows at full precision for the clipboard: the eight cells of each row with their kinds,
// after a token that names the copy.
QByteArray encodeLayerRows(const GridSheet& grid, int row1, int row2, const QByteArray& token);
// Writes rows encoded by encodeLayerRows into the grid from row on; false (grid untouched) when the
// data are not ours or carry another token. rowsWritten receives the number of rows.
bool decodeLayerRows(const QByteArray& data, const QByteArray& token, GridSheet& grid, int row,
                     int* rowsWritten = nullptr);

inline constexpr const char* kLayerRowsMimeType = "application/x-stratavue-layer-rows";
