/*
 * Checks the monitor chip and the monitoring wavelength of one run sheet row and, when they hold,
 * fills in the values that depend on them. Each check finishes all its tests before its first
 * write, so new tests belong above the writes. The two are linked through the chip table: the chip
 * check stores the substrate's range on every row of the group, and the wavelength check reads it
 * back, so the chip has to be checked first for its range to count. Both load their own entry into
 * the shared MaterialLookup before asking it anything.
 */
#include "monitor/model/run/MonitorLoadChecks.h"

#include "common/Errors.h"
#include "core/vurazo/MaterialLookup.h"
#include "plant/model/RunSheetRules.h"

namespace {

// Ends the messages composed in this file; a refusal caused by a library entry carries the
// library's own text without it.
constexpr const char* kClosesTail =
    "Deposition Monitor will close the selected Run Sheet. Operation Canceled.";

MonitorCheckResult failed(std::string message)
{
    return MonitorCheckResult{false, std::move(message)};
}

// A NaN fails both comparisons and therefore counts as out of range.
bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

bool hasChip(const RunSheetModel& model, int row)
{
    return !chipCellEmpty(model.F1Book1.text(row, BasicCol::MonitorChip));
}

// The prediction of a layer no longer holds once its chip or wavelength is set.
void clearPrediction(RunSheetModel& model, int row)
{
    for (int c : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
        model.F1Book1.clearCell(row, c);
}

} // namespace

std::string monitorChipUnknownMessage(const std::string& chip, const std::string& machine)
{
    return "The Monitor Chip ' " + chip + " ' is not defined in the ' " + machine +
           " ' Machine Configuration file. " + kClosesTail;
}

std::string opticalCutoffUnwatchedMessage(int row, const std::string& material, const std::string& cutoff)
{
    return "The Layer " + std::to_string(row) + " ' " + material + " ' has the Cut-off Type ' " + cutoff +
           " ' but no monitoring wavelength or Monitor Chip. " + kClosesTail;
}

MonitorCheckResult CheckMonitorChip(RunSheetModel& model, int row, MaterialLookup& materials)
{
    // This sheet holds the layers and the machine's chip rows side by side: the same row number
    // means a layer in one column and a chip in another.
    GridSheet& basic = model.F1Book1;
    GridSheet& chips = model.F1Book2;
    const int layers = model.layerCount();
    if (row < 1 || row > layers || !hasChip(model, row))
        return {};
    const std::string chip = basic.text(row, BasicCol::MonitorChip);

    // Only the machine's chip rows count: an unknown name must not take another chip's substrate.
    int chipRow = 0;
    for (int k = 1; k <= model.chipRowCount() && chipRow == 0; ++k)
        if (basic.text(k, BasicCol::ChipName) == chip)
            chipRow = k;
    if (chipRow == 0)
        return failed(monitorChipUnknownMessage(chip, model.machineName));

    double minNm = 0.0, maxNm = 0.0;
    try {
        // The range belongs to the entry loaded last, so the load has to come first.
        materials.load(MaterialLookup::Library::Substrates, basic.text(chipRow, BasicCol::ChipSubstrate));
        materials.validRangeNm(minNm, maxNm);
    } catch (const StratavueError& e) {
        return failed(e.what());
    }

    // The group runs up to the row before the next chip or to the last layer. With chips on rows 3
    // and 7, row 3 gives last = 6 and a layer count of 6 - 3 + 1 = 4.
    int last = row;
    while (last < layers && !hasChip(model, last + 1))
        ++last;
    for (int j = row; j <= last; ++j) {
        const std::string wavelength = basic.text(j, BasicCol::MonitorWavelength);
        if (wavelength.empty())
            continue;
        if (!within(basic.number(j, BasicCol::MonitorWavelength), minNm, maxNm))
            return failed("The Monitor Chip ' " + chip + " ' is not defined at the selected wavelength of " +
                          wavelength + " nm. " + kClosesTail);
    }

    const std::string finish = basic.text(chipRow, BasicCol::ChipFinish);
    chips.setText(row, ChipCol::Chip, chip);
    chips.setText(row, ChipCol::Substrate, basic.text(chipRow, BasicCol::ChipSubstrate));
    // These two finishes count as one face; any other text, an empty one included, counts as two.
    chips.setText(row, ChipCol::Faces, finish == "Polish/Ground" || finish == "Polish/Polish/AR" ? "1" : "2");
    chips.setNumber(row, ChipCol::LayersOnChip, last - row + 1);
    chips.setText(row, ChipCol::ReflOrTrans,
                  basic.text(chipRow, BasicCol::ChipMeasurement) == "Reflection" ? "R" : "T");
    // The range goes on the chipless rows too, because the wavelength check looks only at its own
    // row for it.
    for (int j = row; j <= last; ++j) {
        chips.setNumber(j, ChipCol::LambdaMin, minNm);
        chips.setNumber(j, ChipCol::LambdaMax, maxNm);
        clearPrediction(model, j);
    }
    // The chip above now ends at the row before.
    for (int e = row - 1; e >= 1; --e)
        if (hasChip(model, e)) {
            // A chip set on row 5 below one on row 2 leaves the upper chip rows 2 to 4, so its
            // count becomes 5 - 2 = 3. Only the nearest chip above is affected.
            chips.setNumber(e, ChipCol::LayersOnChip, row - e);
            break;
        }
    return {};
}

MonitorCheckResult CheckMonitorWavelength(RunSheetModel& model, int row, MaterialLookup& materials)
{
    GridSheet& basic = model.F1Book1;
    if (row < 1 || row > model.layerCount())
        return {};
    const double nm = basic.number(row, BasicCol::MonitorWavelength);
    // Written as a negation so that a NaN is also treated as no wavelength.
    if (!(nm > 0.0))
        return {};
    const std::string shown = basic.text(row, BasicCol::MonitorWavelength);
    const std::string head = "The selected wavelength of " + shown + " nm is not within the ";

    // The wavelength must lie in both ranges; either failure gives the same message.
    if (!within(nm, model.parameter(ParamRow::MediumLambdaMin), model.parameter(ParamRow::MediumLambdaMax)) ||
        !within(nm, model.parameter(ParamRow::MonoMin), model.parameter(ParamRow::MonoMax)))
        return failed("The selected wavelength of " + shown + " nm is not within the range of " +
                      "the optical monochromator. " + kClosesTail);
    const std::string material = basic.text(row, BasicCol::Material);
    if (!within(nm, basic.number(row, BasicCol::MaterialLambdaMin),
                basic.number(row, BasicCol::MaterialLambdaMax)))
        return failed(head + "wavelength range of the ' " + material + " ' material. " + kClosesTail);
    const GridSheet& chips = model.F1Book2;
    // An empty range cell means that no chip check has filled this row, and the chip test is
    // skipped.
    if (!chips.text(row, ChipCol::LambdaMin).empty() &&
        !within(nm, chips.number(row, ChipCol::LambdaMin), chips.number(row, ChipCol::LambdaMax))) {
        std::string chip;
        // The chip's name stands only on the first row of its group, so the message takes the
        // nearest name at or above this row.
        for (int j = row; j >= 1 && chip.empty(); --j)
            chip = chips.text(j, ChipCol::Chip);
        return failed(head + "wavelength range of the ' " + chip + " ' Monitor Chip. " + kClosesTail);
    }

    double n = 0.0, k = 0.0;
    try {
        materials.load(MaterialLookup::Library::Materials, material);
        // The lookup takes micrometres: 550 nm is asked for as 0.55. With n = 2.0 the quarter-wave
        // thickness is then 550 / (4 * 2.0) = 68.75.
        materials.nkAt(nm / 1000.0, n, k);
    } catch (const StratavueError& e) {
        return failed(e.what());
    }
    // An index that is not positive gives no quarter-wave thickness rather than a division by it.
    if (n > 0.0)
        basic.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(nm, n));
    else
        basic.clearCell(row, BasicCol::QuarterWaveThickness);
    clearPrediction(model, row);
    return {};
}
