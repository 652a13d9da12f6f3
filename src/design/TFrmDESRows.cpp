// Design window: the row commands of the layer grids' menu and the plot-link change.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignErrors.h"
#include "design/LayerGrid.h"
#include "design/LayerRows.h"
#include "design/MediaChecks.h"
#include "design/TFrmInsert.h"
#include "design/ThicknessConversion.h"
#include "ui/ClipboardWatch.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QCoreApplication>

namespace {

constexpr int kCopyMark = 4444;
// The copy stores 4444 just before it writes to the clipboard, and that write itself counts as one
// change, giving 4445. A later copy from elsewhere moves the count on, and the paste is refused.
constexpr int kCopiedMark = kCopyMark + 1;

// Names the rows of one Copy Rows: the process and a running number, so a paste recognises its
// own copy and nothing else on the clipboard.
QByteArray nextCopyToken()
{
    // The number rises with each copy, for example 1234:1 and then 1234:2 in process 1234. The
    // process id keeps the copies of two running programs apart.
    static int sequence = 0;
    return QByteArray::number(QCoreApplication::applicationPid()) + ":" + QByteArray::number(++sequence);
}

QByteArray& lastCopyToken()
{
    // Empty until the first Copy Rows of this process, which rowsPasteAllowed takes as nothing to
    // paste.
    static QByteArray token;
    return token;
}

// Row2 - Row1 of the last Copy Rows in any design window (a paste may go to another one).
int& copiedRowSpan()
{
    // One less than the number of rows: copying rows 3 to 5 stores 2, a single row stores 0.
    static int span = 0;
    return span;
}

} // namespace

// Tells whether the selection of the shown grid can be used as whole layer rows. row1 and row2 are
// written only when it returns true, so callers have to test the result first.
bool TFrmDES::rowSelection(int& row1, int& row2) const
{
    if (m_designPage != 2 && m_designPage != 3)
        return false;
    const GridSheet& grid = m_designPage == 2 ? F1Book1 : F1Book2;
    const GridSheet::Range r = grid.selection();
    // Cells of column 1 or whole rows (a click on the row headings selects every column).
    const bool rowsOnly = r.col1 == 1 && (r.col2 == 1 || r.col2 >= LayerColumns::kLastColumn);
    // Selections that begin above row 1, run backwards or reach past the last layer row are
    // refused whole, not cut to fit.
    if (!rowsOnly || r.row1 < 1 || r.row2 < r.row1 || r.row2 > kLayerGridRows)
        return false;
    row1 = r.row1;
    row2 = r.row2;
    return true;
}

bool TFrmDES::rowsPasteAllowed() const
{
    // The change count alone does not prove that the content is a row copy, so a token and data of
    // the layer row type are needed as well. The token inside the data is compared later, when the
    // paste decodes it.
    return clipboardChangeCount() == kCopiedMark && !lastCopyToken().isEmpty() &&
           !clipboardData(kLayerRowsMimeType).isEmpty();
}

void TFrmDES::PopupMenu1Popup()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    // Page 2 holds side 1 and page 3 side 2; the row commands all derive the side this way.
    const int side = m_designPage - 1;
    int row1 = 0, row2 = 0;
    const bool rows = rowSelection(row1, row2);
    for (int i : {5, 6, 8})
        PopupMenu1Items[i]->setEnabled(rows);
    // Pasting needs a single selected row as its start; the number of rows comes from the copy,
    // not from the selection.
    PopupMenu1Items[7]->setEnabled(rows && row1 == row2 && rowsPasteAllowed());
    const GridSheet& grid = layerSheet(side);
    const int r = grid.activeRow();
    // This entry needs the active cell on a material whose row has no phase thickness yet. A row
    // with both filled in is a layer and is removed with the row commands.
    PopupMenu1Items[9]->setEnabled(grid.activeCol() == LayerColumns::Material && r >= 1 &&
                                   r <= kLayerGridRows && !grid.isEmpty(r, LayerColumns::Material) &&
                                   grid.isEmpty(r, LayerColumns::Phase));
}

void TFrmDES::InsertRowsClick()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    // The cell editor is closed before the rows are counted, so that a value still being typed can
    // count towards the last layer row.
    endGridEditing(side, true);
    const int last = lastLayerRow(layerSheet(side));
    // The dialog gets the number of free rows below the last layer as its limit, so an insert
    // cannot push layers off the end.
    insertRows(TFrmInsert::instance().ask(kLayerGridRows - last));
}

void TFrmDES::insertRows(int count)
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    GridSheet& grid = layerSheet(side);
    const int r = grid.activeRow();
    const int c = grid.activeCol();
    // The earlier state is remembered and put back, instead of switching protection on at the end,
    // so a sheet that was unprotected stays so.
    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    insertLayerRows(grid, r, count);
    grid.setProtected(wasProtected);
    // The cursor returns to the cell it was on, which now belongs to the first inserted row if the
    // insert begins at r.
    grid.setActiveCell(r, c);
    layerView(side)->refresh();
}

void TFrmDES::CopyRowsClick()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    endGridEditing(side, true);
    int row1 = 0, row2 = 0;
    if (!rowSelection(row1, row2))
        return;
    GridSheet& grid = layerSheet(side);
    // Mark and token are set before the clipboard is written: the token goes into the data, and
    // the write has to raise the count from this mark.
    clipboardChangeCount() = kCopyMark;
    lastCopyToken() = nextCopyToken();
    // A selection of column 1 alone is widened to all layer columns, so complete rows are copied.
    const GridSheet::Range range{row1, 1, row2, LayerColumns::kLastColumn};
    grid.setSelection(range);
    putGridCopyOnClipboard(grid, range, kLayerRowsMimeType,
                           encodeLayerRows(grid, row1, row2, lastCopyToken()));
    copiedRowSpan() = row2 - row1;
    layerView(side)->showSheetSelection();
    layerView(side)->setFocus();
    // PasteRowsClick reads this text: while it says "Copy" the rows are pasted with their stored
    // values, otherwise they are evaluated again first.
    F1Book3.setTextValue(DesignRows::F1Book_A_P, "Copy");
}

void TFrmDES::PasteRowsClick()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    endGridEditing(side, true);
    GridSheet& grid = layerSheet(side);
    // Sheet rows and columns count from 1, so a smaller position is raised to the first cell.
    const int r = std::max(1, grid.activeRow());
    const int c = std::max(1, grid.activeCol());
    // The end row is inclusive: pasting at row 10 with a span of 2 fills rows 10 to 12.
    const int e = r + copiedRowSpan();
    if (!pasteFits(r, copiedRowSpan())) {
        showWarning(kTooManyRowsToPaste, this);
        return;
    }
    // Something else was copied since: nothing to do (the menu entry is disabled then).
    if (!rowsPasteAllowed())
        return;
    // The rows are first decoded into a scratch sheet as large as the layer grid, at the same row
    // numbers they will have there. Evaluation and placing can then both use r to e.
    F1Book5.setMaxRow(kLayerGridRows);
    F1Book5.setMaxCol(LayerColumns::kLastColumn);
    F1Book5.clearRange({1, 1, kLayerGridRows, LayerColumns::kLastColumn});
    // The token is handed over so that data from another copy is not taken for this one. On
    // failure the design grid has not been touched.
    if (!decodeLayerRows(clipboardData(kLayerRowsMimeType), lastCopyToken(), F1Book5, r))
        return;
    F1Book5.setActiveCell(1, 1);

    if (F1Book3.textValue(DesignRows::F1Book_A_P) != "Copy" && !reevaluatePastedRows(r, e))
        return; // shown; the design grid is untouched

    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    placePastedRows(grid, F1Book5, r, e, side == 2);
    grid.setProtected(wasProtected);
    grid.setActiveCell(r, c);
    layerView(side)->refresh();
    layerView(side)->setFocus();
    // Cell entry and the recount come after the rows are in place, since they work from the
    // sheet's new content. The field settings are updated for the first side only.
    layerCellEntered(side, r, c);
    RecountLayers(side);
    if (side == 1)
        Update_EField_Settings();
}

// Recomputes the index values and thicknesses of the scratch rows for the current design data. The
// first failure shows its message and returns false; earlier scratch rows may be rewritten by
// then, but the caller has placed nothing yet.
bool TFrmDES::reevaluatePastedRows(int row1, int row2)
{
    DesignState& state = designState();
    // The shared design state is brought up to the design rows first, because the range check and
    // the evaluation below take their wavelengths from it.
    state.DesignWavelengthEdit = dataRow(DesignRows::DWL);
    state.DesignWavelength = state.DesignWavelengthEdit;
    state.LambdaMax = dataRow(DesignRows::LambMax);
    state.LambdaMin = dataRow(DesignRows::LambMin);
    const double aoi = dataRow(DesignRows::AOI);
    const double n0 = dataRow(DesignRows::RIIDWLS1);
    const int unit = intRow(DesignRows::TH);
    const DesignWavelengths design{state.DesignWavelengthEdit, state.LambdaMin, state.LambdaMax};
    MaterialModel& model = materialModel();
    for (int m = row1; m <= row2; ++m) {
        // Rows that hold no layer are passed over, so gaps in the copied block stay gaps.
        if (!holdsLayer(F1Book5, m))
            continue;
        const std::string name = materialEntryName(F1Book5.text(m, LayerColumns::Material));
        try {
            loadLibraryEntry(model, dataFolders().MaterialFilesFolder, name, LibraryKind::Material);
        } catch (const MaterialFileRejected& e) {
            // A rejection that was already shown to the user gets no second message, but still
            // ends the paste.
            if (!e.alreadyReported())
                showError(QString::fromStdString(e.what()), this);
            return false;
        } catch (const StratavueError& e) {
            showError(QString::fromStdString(e.what()), this);
            return false;
        }
        // The material has to cover the design's whole wavelength range and not just the design
        // wavelength.
        if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, design)) {
            showWarning(QString::fromStdString("Material  ' " + name + " '  is not defined " +
                                               "within the wavelength or frequency range specified in the " +
                                               "Design Data. Try a different material or change the design " +
                                               "parameters. Operation Canceled."),
                        this);
            return false;
        }
        try {
            // The model takes the wavelength divided by 1000, so 550 goes in as 0.55. The
            // thickness conversion below gets the undivided value.
            model.evaluate(state.DesignWavelength / 1000.0);
        } catch (const StratavueError& e) {
            showError(QString::fromStdString(e.what()), this);
            return false;
        }
        // Read straight after evaluating, because the model is shared and the next row loads
        // another material into it.
        const double n = model.MaterialN;
        const double k = model.MaterialK;
        // The layer number becomes the row's new position, so a row copied from 3 to 10 is
        // numbered 10.
        F1Book5.setNumber(m, LayerColumns::Layer, m);
        F1Book5.setText(m, LayerColumns::Material, name);
        F1Book5.setNumber(m, LayerColumns::N, n);
        F1Book5.setNumber(m, LayerColumns::K, k);
        // All three thicknesses are read before one is overwritten, since the conversion starts
        // from the old set.
        const LayerThicknesses stored{F1Book5.number(m, LayerColumns::Phase),
                                      F1Book5.number(m, LayerColumns::Physical),
                                      F1Book5.number(m, LayerColumns::FWOT)};
        // If the conversion gives no result, the row keeps the thicknesses it was copied with,
        // next to the new N and K.
        if (const auto t = convertLayerThicknesses(unit, stored, n, k, n0, aoi, state.DesignWavelength)) {
            F1Book5.setNumber(m, LayerColumns::Phase, t->phaseDeg);
            F1Book5.setNumber(m, LayerColumns::Physical, t->physicalNm);
            F1Book5.setNumber(m, LayerColumns::FWOT, t->fwot);
        }
    }
    return true;
}

void TFrmDES::DeleteRowsClick()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    endGridEditing(side, true);
    GridSheet& grid = layerSheet(side);
    int row1 = 0, row2 = 0;
    // Without a usable row selection nothing is deleted, but the recount and the cell entry below
    // still run.
    const bool rows = rowSelection(row1, row2);
    if (rows) {
        const bool wasProtected = grid.isProtected();
        grid.setProtected(false);
        deleteLayerRows(grid, row1, row2);
        grid.setProtected(wasProtected);
        grid.setActiveCell(row1, 1);
        layerView(side)->refresh();
        layerView(side)->setFocus();
    }
    RecountLayers(side);
    // After a deletion the cursor row is where the block began; otherwise it is the active row,
    // raised to at least 1.
    layerCellEntered(side, rows ? row1 : std::max(1, grid.activeRow()), 1);
    if (side == 1)
        Update_EField_Settings();
}

void TFrmDES::DeleteMaterialClick()
{
    if (m_designPage != 2 && m_designPage != 3)
        return;
    const int side = m_designPage - 1;
    GridSheet& grid = layerSheet(side);
    const int r = grid.activeRow();
    if (r < 1 || r > kLayerGridRows)
        return;
    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    // Only the columns from Layer to Material are emptied; the row itself stays, and the rows
    // below do not move.
    grid.clearRange({r, LayerColumns::Layer, r, LayerColumns::Material});
    grid.setProtected(wasProtected);
    endGridEditing(side, false);
    layerView(side)->refresh();
}

void TFrmDES::Edit2Change()
{
    // Only the value -1 has an effect: it disables the button and sets both plot rows to 0. Other
    // values leave them as they are.
    if (Edit2 != -1)
        return;
    ToolButton36->setEnabled(false);
    F1Book3.setInteger(DesignRows::POC, 0);
    F1Book3.setInteger(DesignRows::PlotOver, 0);
}
