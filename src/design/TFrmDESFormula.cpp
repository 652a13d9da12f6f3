// Design window: the formula buttons of both sides and the apply of an accepted formula.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/EffectiveIndex.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignErrors.h"
#include "design/DesignHandover.h"
#include "design/LayerGrid.h"
#include "design/MediaChecks.h"
#include "design/TFrmFormula.h"
#include "design/ThicknessConversion.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <map>
#include <numbers>

namespace {

constexpr char kSymbolOrder[] = {'A', 'B', 'C', 'H', 'L', 'M'};

int formulaRow(int side)
{
    return side == 1 ? DesignRows::Formula_FS : DesignRows::Formula_SS;
}
// pair counts from 1 and the materials of a side lie in consecutive rows, so pair 1 is the base
// row and pair 6 is base + 5.
int materialRow(int side, int pair)
{
    return (side == 1 ? DesignRows::FormulaFsMaterial1 : DesignRows::FormulaSsMaterial1) + pair - 1;
}
int symbolRow(int side, int pair)
{
    return (side == 1 ? DesignRows::FormulaFsChar1 : DesignRows::FormulaSsChar1) + pair - 1;
}

} // namespace

void TFrmDES::BitBtn3Click()
{
    openFormula(1);
}

void TFrmDES::BitBtn4Click()
{
    openFormula(2);
}

// Clears all twelve lists, but text and stored rows only for the side whose flag is set, so
// openFormula has to set the side flags before it can call this.
void TFrmDES::Reset_All_Formula_ComboBoxes()
{
    TFrmFormula& formula = TFrmFormula::instance();
    for (int k = 1; k <= 12; ++k)
        formula.ComboBox[k]->setCurrentIndex(-1);
    if (formula.FormulaForFirstSide) {
        // Relies on the row order in DesignRows: everything from Formula_FS up to the row before
        // Formula_SS belongs to the first side.
        formula.FormulaTextFS.clear();
        for (int r = DesignRows::Formula_FS; r < DesignRows::Formula_SS; ++r)
            F1Book3.setText(r, 1, "");
    }
    if (formula.FormulaForSecondSide) {
        formula.FormulaTextSS.clear();
        // The end row is the sixth and last symbol row of the second side.
        for (int r = DesignRows::Formula_SS; r <= DesignRows::FormulaSsChar1 + 5; ++r)
            F1Book3.setText(r, 1, "");
    }
}

// Fills the letter-to-material map that applyFormula reads. If two symbol lists show the same
// letter, the one with the higher k wins because it is written later. Letters without an
// assignment keep the entry they had. The name is cut to 12 characters, and that cut name is the
// one looked up and written to the grid.
void TFrmDES::MapFormulaSymbols()
{
    TFrmFormula& formula = TFrmFormula::instance();
    for (char letter : kSymbolOrder)
        for (int k = 1; k <= 6; ++k)
            if (formula.symbolList(k)->currentIndex() >= 0 &&
                formula.symbolList(k)->currentText() == QChar(letter))
                formula.SymbolMaterial[letter] = formula.materialList(k)->currentText().left(12);
}

// Loads the stored formula of one side into the shared dialog, runs it modally and applies the
// result. The dialog is a single instance used for both sides, so its flags, titles and texts are
// set anew on each opening.
void TFrmDES::openFormula(int side)
{
    TFrmFormula& formula = TFrmFormula::instance();
    formula.FormulaForFirstSide = side == 1;
    formula.FormulaForSecondSide = side == 2;
    formula.FormulaCancelled = false;
    // A result the last apply refused is not applied by this dialog's close box.
    formula.FormulaAccepted = false;
    formula.setWindowTitle(side == 1 ? "Stratavue - Design Formula: FIRST SIDE"
                                     : "Stratavue - Design Formula: SECOND SIDE");
    formula.Panel1->setText(side == 1 ? "Input Medium" : "Substrate");
    formula.Panel2->setText(side == 1 ? "Substrate" : "Output Medium");
    formula.ThicknessUnit = intRow(DesignRows::TH);
    (side == 1 ? formula.FormulaTextFS : formula.FormulaTextSS) = textRow(formulaRow(side));

    // The materials a design may use: the default machine's, or the whole material folder.
    formula.setMaterialNames(DesignMachineSet ? LB1 : TFrmFormula::materialFolderNames());
    bool dropped = false;
    for (int k = 1; k <= 6 && !dropped; ++k) {
        const QString stored = textRow(materialRow(side, k));
        // An empty stored name is an unused pair and no reason to drop the formula.
        if (!TFrmFormula::selectText(formula.materialList(k), stored) && !stored.isEmpty()) {
            // A stored material the lists do not offer drops the side's formula.
            Reset_All_Formula_ComboBoxes();
            // Also ends this loop and skips the symbol lists below, which would otherwise be
            // filled again from a formula just dropped.
            dropped = true;
        }
    }
    for (int k = 1; k <= 6 && !dropped; ++k)
        TFrmFormula::selectText(formula.symbolList(k), textRow(symbolRow(side, k)));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        formula.move(screen->availableGeometry().center() - formula.rect().center());
    formula.CB_Designs->setCurrentIndex(-1);
    // The outcome is read from the dialog's flags, not from the return value of exec.
    formula.exec();

    // A refused material brings the dialog back with the typed formula and its assignments, so
    // that another material can be chosen or the dialog cancelled.
    while (!formula.FormulaCancelled && formula.FormulaAccepted) {
        // Cleared on each pass, so only a refusal by the apply that follows brings the dialog
        // back.
        formula.FormulaRefused = false;
        applyFormula(side);
        if (!formula.FormulaRefused)
            break;
        (side == 1 ? formula.FormulaTextFS : formula.FormulaTextSS) =
            side == 1 ? formula.FormulaResultFS : formula.FormulaResultSS;
        // If the dialog is then closed without a new acceptance, the loop condition fails and
        // nothing is applied.
        formula.FormulaAccepted = false;
        formula.exec();
    }
}

// Works in two passes: the first collects n and k for each material, the second rebuilds the
// side's grid. A refusal can occur only in the first pass; it sets FormulaRefused, which makes
// openFormula show the dialog again, and leaves the grid cells and formula rows as they were.
void TFrmDES::applyFormula(int side)
{
    TFrmFormula& formula = TFrmFormula::instance();
    refreshLayerGrids();
    // Has to come before the layer loop, which takes its material names from this map.
    MapFormulaSymbols();

    DesignState& state = designState();
    state.DesignWavelengthEdit = JvEdit[3]->value();
    state.LambdaMax = JvEdit[5]->value();
    state.LambdaMin = JvEdit[6]->value();
    state.DesignWavelength = JvEdit[3]->value();
    const DesignWavelengths design{state.DesignWavelengthEdit, state.LambdaMin, state.LambdaMax};

    // Every material is read and checked before anything changes; n and k at the design wavelength.
    std::map<QString, OpticalConstants> constants;
    MaterialModel& model = materialModel();
    for (const FormulaLayer& layer : formula.FormulaLayers) {
        const QString name = formula.SymbolMaterial[layer.symbol];
        // Each distinct material is loaded once: a stack of 40 layers made of two materials reads
        // two entries.
        if (constants.count(name) != 0)
            continue;
        try {
            loadLibraryEntry(model, dataFolders().MaterialFilesFolder, name.toStdString(),
                             LibraryKind::Material);
            // The range belongs to the entry loaded just above. The shared model holds it only
            // until the next load, so the check and the evaluation stay in the same pass.
            if (!rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, design)) {
                formula.FormulaAccepted = false;
                showWarning("Material  ' " + name + " '  is not defined within " +
                                "the wavelength or frequency range specified in the Design Data. Try a " +
                                "different material or change the design parameters. Operation " +
                                "Canceled.",
                            this);
                formula.FormulaRefused = true;
                return;
            }
            // The model takes a thousandth of the design wavelength: 550 is passed as 0.55.
            model.evaluate(state.DesignWavelength / 1000.0);
            constants[name] = {model.MaterialN, model.MaterialK};
        } catch (const MaterialFileRejected& e) {
            formula.FormulaAccepted = false;
            // An error that was already shown is not shown twice, but it still counts as a
            // refusal.
            if (!e.alreadyReported())
                showError(QString::fromStdString(e.what()), this);
            formula.FormulaRefused = true;
            return;
        } catch (const StratavueError& e) {
            formula.FormulaAccepted = false;
            showError(QString::fromStdString(e.what()), this);
            formula.FormulaRefused = true;
            return;
        }
    }

    // Physical thickness is not a formula unit: the window goes over to phase thickness.
    if (ComboBox10->currentIndex() == kPhysicalUnit) {
        ComboBox10->setCurrentIndex(kPhaseUnit);
        // Called directly so that the switch is complete before the unit is read from the TH row
        // further down.
        ComboBox10Change();
    }
    state.DesignAOI = JvEdit[1]->value();
    // The zero goes to the edit, the state and the stored row together, so the three agree when
    // showTotalAngle runs.
    setEditsQuietly({{2, 0.0}});
    state.DesignAOR = 0.0;
    setRow(DesignRows::AOR, 0.0);
    showTotalAngle();
    state.DesignWavelength = JvEdit[3]->value();

    setTextRow(formulaRow(side), side == 1 ? formula.FormulaResultFS : formula.FormulaResultSS);
    for (int k = 1; k <= 6; ++k) {
        setTextRow(materialRow(side, k), formula.FormulaMaterialNames[k - 1]);
        // Rows count pairs from 1, the dialog's arrays from 0.
        setTextRow(symbolRow(side, k), formula.FormulaSymbolChars[k - 1]);
    }

    // Closes an editor still open on this grid first, so that it cannot write into the cells
    // rebuilt below.
    side == 1 ? ParkFirstSideList() : ParkSecondSideList();
    GridSheet& grid = layerSheet(side);
    // The previous protection is remembered and put back at the end, rather than being switched on
    // regardless.
    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    // The whole grid is emptied, so a formula with fewer layers than the old design leaves no old
    // rows below it.
    grid.clearRange({1, 1, kLayerGridRows, LayerColumns::kLastColumn});

    const double lambda = state.DesignWavelength;
    // EffectiveIndex takes the angle in radians: 45 degrees gives about 0.785.
    const double aoiRad = std::numbers::pi * state.DesignAOI / 180.0;
    const double n0 = dataRow(DesignRows::RIIDWLS1);
    const int unit = intRow(DesignRows::TH);
    for (int i = 1; i <= static_cast<int>(formula.FormulaLayers.size()); ++i) {
        const FormulaLayer& layer = formula.FormulaLayers[i - 1];
        const QString name = formula.SymbolMaterial[layer.symbol];
        const OpticalConstants nk = constants[name];
        const double f = EffectiveIndex(nk.n, nk.k, n0, aoiRad);
        grid.setNumber(i, LayerColumns::Layer, i);
        grid.setText(i, LayerColumns::Material, name.toStdString());
        grid.setNumber(i, LayerColumns::N, nk.n);
        grid.setNumber(i, LayerColumns::K, nk.k);
        // A filled Optim. cell also marks the row as an existing layer for ApplyLayerMaterial, so
        // it must not be left empty.
        grid.setText(i, LayerColumns::Optim, "No");
        const double n = grid.number(i, LayerColumns::N);
        LayerThicknesses t;
        // The formula gives one number per layer, read in the unit of the TH row; the conversion
        // derives the other two forms from it.
        if (unit == kFwotUnit)
            t = thicknessesFromFwot(layer.thickness, lambda, f, n);
        else
            t = thicknessesFromPhase(layer.thickness, lambda, f, n);
        grid.setNumber(i, LayerColumns::Phase, t.phaseDeg);
        grid.setNumber(i, LayerColumns::Physical, t.physicalNm);
        grid.setNumber(i, LayerColumns::FWOT, t.fwot);
        formatThicknessCells(grid, i);
    }
    grid.setActiveCell(1, 1);
    grid.setProtected(wasProtected);
    layerView(side)->setFocus();
    OrganizingDataClick();
    grid.setActiveCell(1, 1);
    refreshLayerGrids();
    formula.FormulaAccepted = false;
}
