/*
 * Turns one run-sheet row into display texts by combining three grids of the model: basic layer
 * data, the chip table and the termination results. It first finds the chip the layer grows on,
 * since the caption and positions depend on it, then fills the layer texts, and last the chip
 * texts and the substrate's optical constants. A layer without a chip gets only the first two
 * groups. The model is only read.
 */
#include "plant/model/LayerPointInfo.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"

namespace {

// Gives an empty text when the cell holds no number, so a missing result can be told from a real
// 0.00.
std::string fixedOrEmpty(const GridSheet& sheet, int row, int col, int decimals)
{
    double value = 0.0;
    return sheet.tryNumber(row, col, value) ? formatFixed(value, decimals) : std::string();
}

bool named(const GridSheet& chips, int row)
{
    return !chipCellEmpty(chips.text(row, ChipCol::Chip));
}

} // namespace

LayerPointInfo layerPointInfo(const RunSheetModel& model, int k, MaterialLookup& materials)
{
    const GridSheet& basic = model.F1Book1;
    const GridSheet& chips = model.F1Book2;
    const GridSheet& term = model.F1Book3;
    LayerPointInfo info;
    info.layer = k;

    // Walks up to the row that names the chip, because the layers below it on the same chip leave
    // the cell empty. With chips named in rows 1 and 4, layer 5 stops at c = 4; c reaches 0 when
    // no row up to k names one.
    int c = k;
    while (c >= 1 && !named(chips, c))
        --c;
    const int layers = model.layerCount();
    // Counts the chips of the whole run and, in chipNumber, those before row c. In the example
    // above that gives 2 chips and 1 before, which the next step raises to chip 2, with layer 5 at
    // position 5 - 4 + 1 = 2.
    for (int r = 1; r <= layers; ++r)
        if (named(chips, r)) {
            ++info.chipCount;
            if (r < c)
                ++info.chipNumber;
        }
    if (c >= 1) {
        info.positionOnChip = k - c + 1;
        ++info.chipNumber;
    }

    info.caption =
        "Layer " + std::to_string(info.positionOnChip) + " on Chip " + std::to_string(info.chipNumber);
    info.design = model.designName;
    info.machine = model.machineName;
    info.material = basic.text(k, BasicCol::Material);
    info.positionInRun =
        std::to_string(k) + " of " + basic.text(ParamRow::LayerCount, BasicCol::ParameterValue);
    info.chipPositionLabel = "Position on Monitor Chip " + std::to_string(info.chipNumber);
    // The first source row with the layer's material wins; without a match the source stays empty.
    for (int r = 1; r <= model.sourceRowCount(); ++r)
        if (basic.text(r, BasicCol::SourceMaterial) == info.material) {
            info.source = basic.text(r, BasicCol::SourceName);
            break;
        }
    info.designThickness = formatFixed(basic.number(k, BasicCol::DesignThickness), 2);
    info.crystalThickness = formatFixed(basic.number(k, BasicCol::CrystalThickness), 2);
    info.chipThickness = formatFixed(basic.number(k, BasicCol::ScaledOMThickness), 2);
    const double wavelengthNm = basic.number(k, BasicCol::MonitorWavelength);
    info.wavelength = formatFixed(wavelengthNm, 1);
    const double quarterWaves = basic.number(k, BasicCol::Qwot);
    info.quarterWaves = quarterWaves == 0.0 ? std::string() : formatFixed(quarterWaves, 4);
    info.cycles = term.text(k, TermCol::FirstResult);
    info.signalStart = basic.text(k, BasicCol::SignalStart);
    info.signalEnd = basic.text(k, BasicCol::SignalEnd);
    info.lastMinimum = fixedOrEmpty(term, k, TermCol::FirstResult + 3, 2);
    info.lastMaximum = fixedOrEmpty(term, k, TermCol::FirstResult + 4, 2);
    info.relative = fixedOrEmpty(term, k, TermCol::FirstResult + 5, 2);
    info.termination = term.text(k, TermCol::Cutoff);
    if (info.termination == "T&P")
        info.termination = "Time & Power";

    // Row c = 0 is no chip row, so the chip texts stay empty and no substrate is loaded.
    if (c < 1)
        return info;
    info.positionOnChipText =
        std::to_string(info.positionOnChip) + " of " + chips.text(c, ChipCol::LayersOnChip);
    info.chipName = chips.text(c, ChipCol::Chip);
    info.chipPositionInStack = std::to_string(info.chipNumber) + " of " + std::to_string(info.chipCount);
    info.chipSubstrate = chips.text(c, ChipCol::Substrate);
    const std::string faces = chips.text(c, ChipCol::Faces);
    const std::string mode = chips.text(c, ChipCol::ReflOrTrans);
    // With one face, each mode other than "T" reads as ground, an empty one too; other face counts
    // leave the text empty.
    if (faces == "1")
        info.fabrication = mode == "T" ? "Polish/Polish/AR" : "Polish/Ground";
    else if (faces == "2")
        info.fabrication = "Polish/Polish";
    info.measurement = mode == "R" ? "Reflection" : mode == "T" ? "Transmission" : "";

    try {
        // The name is cut to its first 12 characters for the lookup, while the shown substrate
        // keeps its full text.
        materials.load(MaterialLookup::Library::Substrates, info.chipSubstrate.substr(0, 12));
        double n = 0.0, kappa = 0.0;
        // The sheet holds nanometres and the lookup is given a thousandth of that: 550 nm goes in
        // as 0.55.
        materials.nkAt(wavelengthNm / 1000.0, n, kappa);
        info.refractiveIndex = formatFixed(n, 5);
        info.extinction = formatFixed(kappa, 5);
    } catch (const StratavueError&) {
        // The lookup reported the file; the two values stay empty.
    }
    return info;
}
