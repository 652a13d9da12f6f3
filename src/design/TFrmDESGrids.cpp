// Design window: the layer grids, the material choice and the thickness conversions.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/ProgramMaterials.h"
#include "design/DesignErrors.h"
#include "design/DesignHandover.h"
#include "design/LayerGrid.h"
#include "design/LayerGridDelegate.h"
#include "design/MediaChecks.h"
#include "design/ThicknessConversion.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"

#include <QEvent>
#include <QLabel>

#include <cmath>
#include <numbers>

namespace {

constexpr double kMaxThickness = 1e9;

// typeLayerCell lets only the three thickness columns through, so the default case stands for
// FWOT.
const char* thicknessRangeMessage(int col)
{
    switch (col) {
    case LayerColumns::Phase:
        return "Phase Thickness must be a number greater than or equal to 0 and smaller than or equal to "
               "10E+09.";
    case LayerColumns::Physical:
        return "Physical Thickness must be a number greater than or equal to 0 and smaller than or equal to "
               "10E+09.";
    default:
        return "Optical Thickness must be a number greater than or equal to 0 and smaller than or equal to "
               "10E+09.";
    }
}

// A typed material name the library does not hold: said as such, not as a damaged file.
std::string unknownLayerMaterialMessage(int side, const std::string& name)
{
    return std::string(side == 1 ? "The First Side material  ' " : "The Second Side material  ' ") + name +
           " '  does not exist in the material database. Operation canceled.";
}

// Phase, physical and FWOT are three forms of the same thickness and are written together, so that
// no column keeps the value of an earlier conversion.
void writeThicknesses(GridSheet& grid, int row, const LayerThicknesses& t)
{
    grid.setNumber(row, LayerColumns::Phase, t.phaseDeg);
    grid.setNumber(row, LayerColumns::Physical, t.physicalNm);
    grid.setNumber(row, LayerColumns::FWOT, t.fwot);
    formatThicknessCells(grid, row);
}

} // namespace

// The code here writes to the sheets, not through the views, so the views need a refresh after a
// batch of changes.
void TFrmDES::refreshLayerGrids()
{
    F1Book1View->refresh();
    F1Book2View->refresh();
}

bool TFrmDES::layerEntry(int side, int row, int col, const QString& text)
{
    // The window writes the grid itself and refreshes the view from it; the result tells the grid
    // whether the entry was taken (a refused one keeps the cursor where it is).
    if (col == LayerColumns::Material) {
        // A name the library does not hold is refused before the row changes.
        const std::string name = materialEntryName(text.trimmed().toStdString());
        if (!name.empty() && !libraryEntryExists(dataFolders().MaterialFilesFolder, name)) {
            showError(QString::fromStdString(unknownLayerMaterialMessage(side, name)), this);
            return false;
        }
        chooseLayerMaterial(side, row, text);
        const GridSheet& grid = layerSheet(side);
        // chooseLayerMaterial returns no result, so success is read from the row. A refusal puts
        // the previous name back or clears the row, and then either the Optim. cell is empty or
        // the name differs from the entry.
        return !text.isEmpty() && !grid.isEmpty(row, LayerColumns::Optim) &&
               grid.text(row, LayerColumns::Material) == materialEntryName(text.toStdString());
    }
    if (col >= LayerColumns::Phase && col <= LayerColumns::FWOT)
        return typeLayerCell(side, row, col, text);
    // The other columns take no typed entry; Optim. is changed by a click.
    return false;
}

void TFrmDES::F1Book1Click(int row, int col)
{
    layerCellEntered(1, row, col);
}

void TFrmDES::F1Book2Click(int row, int col)
{
    layerCellEntered(2, row, col);
}

// Rows and columns count from 1, so anything below that, or beyond the last grid row, is ignored.
// Besides recording the clicked row, this saves the row's material, which ApplyLayerMaterial puts
// back if a new choice is refused.
void TFrmDES::layerCellEntered(int side, int row, int col)
{
    if (row < 1 || col < 1 || row > kLayerGridRows)
        return;
    GridSheet& grid = layerSheet(side);
    const int clickedRow = side == 1 ? DesignRows::F1Book1Row : DesignRows::F1Book2Row;
    const int remembered = side == 1 ? DesignRows::F1Book1_Ma1 : DesignRows::F1Book2_Ma1;
    const int restore = side == 1 ? DesignRows::F1Book1_Ma2 : DesignRows::F1Book2_Ma2;
    F1Book3.setInteger(clickedRow, row);
    const std::string material = grid.text(row, LayerColumns::Material);
    // An empty row leaves the last remembered material in place.
    if (!material.empty()) {
        F1Book3.setTextValue(remembered, material);
        F1Book3.setTextValue(restore, material);
    }
    // A click in the Optim. column of a first-side layer toggles its flag.
    if (side == 1 && col == LayerColumns::Optim && !grid.isEmpty(row, LayerColumns::Layer)) {
        // Anything other than "Yes" counts as off, so the first click on such a cell switches it
        // on.
        const bool wasYes = grid.text(row, LayerColumns::Optim) == "Yes";
        grid.setText(row, LayerColumns::Optim, wasYes ? "No" : "Yes");
        layerView(side)->model()->refreshCells(row, LayerColumns::Optim, row, LayerColumns::Optim);
    }
}

// Prepares the row for ApplyLayerMaterial, which reads the name from the grid: the new name has to
// be in the cell before that call, and the old one has to be saved before it is overwritten.
void TFrmDES::chooseLayerMaterial(int side, int row, const QString& material)
{
    if (row < 1 || row > kLayerGridRows || material.isEmpty())
        return;
    layerCellEntered(side, row, LayerColumns::Material);
    GridSheet& grid = layerSheet(side);
    const std::string previous = grid.text(row, LayerColumns::Material);
    const int restore = side == 1 ? DesignRows::F1Book1_Ma2 : DesignRows::F1Book2_Ma2;
    // Unlike layerCellEntered, this stores an empty name too, so the restore row always matches
    // this row's state before the change.
    F1Book3.setTextValue(restore, previous);
    grid.setText(row, LayerColumns::Material, materialEntryName(material.toStdString()));
    // The layer number of a new layer is its row number; an existing number is kept.
    if (grid.isEmpty(row, LayerColumns::Layer))
        grid.setNumber(row, LayerColumns::Layer, row);
    ApplyLayerMaterial(side, row);
    refreshLayerGrids();
}

// Checks the material named in the row and then fills in n, k and the thicknesses. On false, the
// row has already been put back or cleared, so the caller has nothing to undo.
bool TFrmDES::ApplyLayerMaterial(int side, int row)
{
    GridSheet& grid = layerSheet(side);
    DesignState& state = designState();
    state.DesignAOI = JvEdit[1]->value();
    state.DesignWavelength = JvEdit[3]->value();
    state.IncidentIndexAtDWL = dataRow(DesignRows::RIIDWLS1);
    const std::string name = grid.text(row, LayerColumns::Material);
    // Taken before "No" is written below, since afterwards a new layer could not be told from an
    // existing one.
    const bool existingLayer = !grid.isEmpty(row, LayerColumns::Optim);

    auto refuse = [&](const QString& message, bool alreadyShown) {
        const bool wasProtected = grid.isProtected();
        grid.setProtected(false);
        if (existingLayer) {
            // Putting back the name is enough for an existing layer: its n, k and thicknesses are
            // not written until all the checks that can refuse have passed.
            const int restore = side == 1 ? DesignRows::F1Book1_Ma2 : DesignRows::F1Book2_Ma2;
            grid.setText(row, LayerColumns::Material, F1Book3.textValue(restore));
        } else {
            // Removes the whole row, including the layer number chooseLayerMaterial has just given
            // it.
            grid.clearRange({row, 1, row, LayerColumns::kLastColumn});
        }
        grid.setProtected(wasProtected);
        if (!alreadyShown)
            showWarning(message, this);
        return false;
    };

    MaterialModel& model = materialModel();
    try {
        loadLibraryEntry(model, dataFolders().MaterialFilesFolder, name, LibraryKind::Material);
    } catch (const MaterialFileRejected& e) {
        // The model's own message is an error box; its reporter has usually shown it already.
        if (!e.alreadyReported())
            showError(QString::fromStdString(e.what()), this);
        // The message was dealt with above, so only the undo part of refuse is wanted.
        return refuse({}, true);
    } catch (const StratavueError& e) {
        return refuse(QString::fromStdString(e.what()), false);
    }
    const DesignWavelengths design{designState().DesignWavelengthEdit, state.LambdaMin, state.LambdaMax};
    // Tested before evaluate, so that a material whose range does not cover the design is refused
    // with this message and not with the model's own.
    if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, design)) {
        return refuse(QString::fromStdString(
                          "Material  ' " + name + " '  is not defined within the " +
                          "wavelength or frequency range specified in the Design Data. Try a " +
                          "different material or change the design parameters. Operation " + "Canceled."),
                      false);
    }
    double n = 0.0;
    double k = 0.0;
    try {
        model.evaluate(state.DesignWavelength / 1000.0);
        // Copied out of the shared model and written to the grid only after evaluate has
        // succeeded.
        n = model.MaterialN;
        k = model.MaterialK;
    } catch (const StratavueError& e) {
        return refuse(QString::fromStdString(e.what()), false);
    }
    grid.setNumber(row, LayerColumns::N, n);
    grid.setNumber(row, LayerColumns::K, k);

    const int unit = intRow(DesignRows::TH);
    LayerThicknesses stored{grid.number(row, LayerColumns::Phase), grid.number(row, LayerColumns::Physical),
                            grid.number(row, LayerColumns::FWOT)};
    if (!existingLayer) {
        // A new layer: a quarter wave in the unit's own form.
        stored = {90.0, 100.0, 0.25};
        // From now on the row counts as an existing layer, so a later refusal restores its
        // material instead of clearing it.
        grid.setText(row, LayerColumns::Optim, "No");
    }
    // The conversion may give no result; the three thickness cells then stay as they are.
    if (const auto t = convertLayerThicknesses(unit, stored, n, k, state.IncidentIndexAtDWL, state.DesignAOI,
                                               state.DesignWavelength))
        writeThicknesses(grid, row, *t);
    RecountLayers(side);
    // RecountLayers resets the field range only when the count has changed. This call also covers
    // a changed material in a stack of the same size, unless SuppressEFieldRefresh is set.
    if (side == 1 && !SuppressEFieldRefresh)
        Update_EField_Settings();
    return true;
}

// Returns true only if the value was stored. Each refusal comes before the first write, so the old
// thickness stays in the cell.
bool TFrmDES::typeLayerCell(int side, int row, int col, const QString& text)
{
    GridSheet& grid = layerSheet(side);
    if (row < 1 || row > kLayerGridRows || col < LayerColumns::Phase || col > LayerColumns::FWOT)
        return false;
    // Only an existing thickness can be typed over.
    if (grid.isEmpty(row, col) || grid.isEmpty(row, LayerColumns::Layer))
        return false;
    const std::string entry = text.trimmed().toStdString();
    double value = 0.0;
    // Entries with $, % or / are refused before the parser sees them. An empty entry skips the
    // parser and keeps the value 0.
    if (entry.find_first_of("$%/") != std::string::npos || (!entry.empty() && !parseNumber(entry, value))) {
        showWarning(kInvalidNumericEntry, this);
        return false;
    }
    // Both limits are allowed values.
    if (value < 0.0 || value > kMaxThickness) {
        showWarning(thicknessRangeMessage(col), this);
        return false;
    }
    grid.setNumber(row, col, value); // an emptied cell becomes 0
    ConvertEditedThickness(side, row, col);
    refreshLayerGrids();
    return true;
}

// The edited column leads: its value is read back from the grid and all three thicknesses are
// computed from it, with the current angle, wavelength and the row's own n and k.
void TFrmDES::ConvertEditedThickness(int side, int row, int col)
{
    GridSheet& grid = layerSheet(side);
    DesignState& state = designState();
    state.DesignAOI = JvEdit[1]->value();
    // Set before the effective index is computed below, which takes the angle in radians from the
    // state.
    state.DesignAOIRad = state.DesignAOI * std::numbers::pi / 180.0;
    state.DesignWavelength = JvEdit[3]->value();
    state.IncidentIndexAtDWL = dataRow(DesignRows::RIIDWLS1);
    const double n = grid.number(row, LayerColumns::N);
    const double f =
        EffectiveIndex(n, grid.number(row, LayerColumns::K), state.IncidentIndexAtDWL, state.DesignAOIRad);
    const double lambda = state.DesignWavelength;
    const double value = grid.number(row, col);
    const LayerThicknesses t = col == LayerColumns::Phase      ? thicknessesFromPhase(value, lambda, f, n)
                               : col == LayerColumns::Physical ? thicknessesFromPhysical(value, lambda, f, n)
                                                               : thicknessesFromFwot(value, lambda, f, n);
    writeThicknesses(grid, row, t);
    // An edited thickness does not change the number of layers, so only the total is updated and
    // the field range is left alone.
    updateTotalThickness(side);
}

void TFrmDES::updateTotalThickness(int side)
{
    // The leading :: picks the free function, which would otherwise be hidden by the member of the
    // same name. Edit 14 shows the first side's total, edit 15 the second's.
    const LayerRecount recount = ::RecountLayers(layerSheet(side));
    JvEdit[side == 1 ? 14 : 15]->setValue(recount.totalPhysicalNm);
}

// Brings the state, the count panel, the stored counter row and the total into line with the grid.
// Needed after any change that can add or remove a layer.
void TFrmDES::RecountLayers(int side)
{
    const LayerRecount recount = ::RecountLayers(layerSheet(side));
    designState().LayerCount[side] = recount.count;
    (side == 1 ? Panel8 : Panel10)->setText(QString::number(recount.count));
    // Has to be stored before fieldRangeFollowsLayerCount runs, because that compares the range
    // with the Counter1 row.
    F1Book3.setInteger(side == 1 ? DesignRows::Counter1 : DesignRows::Counter2, recount.count);
    JvEdit[side == 1 ? 14 : 15]->setValue(recount.totalPhysicalNm);
    if (side == 1)
        fieldRangeFollowsLayerCount();
}

void TFrmDES::ColourLayerGrid(int side)
{
    GridSheetView* view = layerView(side);
    if (view == nullptr)
        return;
    auto* delegate = static_cast<LayerGridDelegate*>(view->itemDelegate());
    // The thickness columns follow the order of the units, so TH is used as an offset: 0 marks the
    // Phase column, 2 the column two places to its right.
    delegate->setAccentColumn(LayerColumns::Phase + intRow(DesignRows::TH));
    // Changing the accent alters no cell data, so the repaint has to be requested.
    view->viewport()->update();
}

// Recomputes both sides in one call. If it throws, the two total edits keep their old values,
// while the views are refreshed in either case to show what the sheets now hold.
void TFrmDES::Thickness_Conversion_FS_SS()
{
    try {
        const SideTotals totals =
            ::Thickness_Conversion_FS_SS(F1Book1, F1Book2, F1Book3, JvEdit[1]->value(), JvEdit[3]->value(),
                                         designState(), materialModel(), dataFolders());
        JvEdit[14]->setValue(totals.firstSideNm);
        JvEdit[15]->setValue(totals.secondSideNm);
    } catch (const MaterialFileRejected& e) {
        if (!e.alreadyReported())
            showError(QString::fromStdString(e.what()), this);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    refreshLayerGrids();
}

// Closes an open cell editor from code by sending the delegate's own signals, which the view
// answers as if the user had finished the edit. Does nothing if no editor is open on the current
// cell.
void TFrmDES::endGridEditing(int side, bool keepMaterialChoice)
{
    GridSheetView* view = layerView(side);
    const QModelIndex current = view->currentIndex();
    QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr;
    if (editor == nullptr)
        return;
    QAbstractItemDelegate* delegate = view->itemDelegate();
    // A typed thickness is committed; a material open in the list is applied only when asked.
    if (current.column() + 1 != LayerColumns::Material || keepMaterialChoice)
        emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TFrmDES::ParkFirstSideList()
{
    // With false, a material still open in the list is dropped while a typed thickness is kept.
    endGridEditing(1, false);
}

void TFrmDES::ParkSecondSideList()
{
    endGridEditing(2, false);
}

// Open grid edits are finished on both sides before the parameter edits are reloaded.
void TFrmDES::PreserveDesignData_MainMenu1()
{
    ParkFirstSideList();
    ParkSecondSideList();
    ReloadParameterEdits();
}

// Stores the cursor position when the grid loses the focus. Values below 1, as without an active
// cell, are stored as 1, so the rows hold a usable grid position.
void TFrmDES::F1Book1Exit()
{
    F1Book3.setInteger(DesignRows::F1Book1_acR, std::max(1, F1Book1.activeRow()));
    F1Book3.setInteger(DesignRows::F1Book1_acC, std::max(1, F1Book1.activeCol()));
}

void TFrmDES::F1Book2Exit()
{
    F1Book3.setInteger(DesignRows::F1Book2_acR, std::max(1, F1Book2.activeRow()));
    F1Book3.setInteger(DesignRows::F1Book2_acC, std::max(1, F1Book2.activeCol()));
}

// Only watches: the result of handleSubstrateKey is not needed, as it is false on every path, and
// the base class still decides whether the event is consumed.
bool TFrmDES::eventFilter(QObject* watched, QEvent* event)
{
    handleSubstrateKey(watched, event);
    if (event->type() == QEvent::FocusOut) {
        if (watched == F1Book1View)
            F1Book1Exit();
        else if (watched == F1Book2View)
            F1Book2Exit();
    }
    return MdiChild::eventFilter(watched, event);
}
