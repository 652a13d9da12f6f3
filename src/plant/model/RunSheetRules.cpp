/*
 * Applies edits to the pages of a run sheet model and keeps the pages in step with each other.
 * Layers are rows 1 to layerCount, and a monitor chip covers the row that names it and the rows
 * down to the next named chip. The entry rules get the new value together with the earlier one; a
 * refusal puts the earlier one back and returns a message for the caller to show. An accepted chip
 * or wavelength clears the predictions and results that rested on the old one. Material data comes
 * from a lookup that must be loaded before it is asked for a range or an index.
 */
#include "plant/model/RunSheetRules.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

// Used for the source page and the co-deposition pages alike.
const char* const kSweepPatternMessage =
    "The Sweep Pattern can be a number greater than or equal to 1 and smaller than or equal to 2 to the "
    "power of "
    "assigned outputs for the deposition source Sweep Pattern. Operation Canceled.";
const char* const kIADPowerMessage =
    "The IAD Power can be a number greater than or equal to 1 and smaller than or equal to 2 to the power of "
    "assigned outputs (IAD Power#). Operation Canceled.";

namespace {

// Compared with sensorHeadChoice, which holds one choice per sensor. The head cells of the crystal
// page are tested for the text "6" instead.
constexpr int kMultiCrystalHead = 2;

bool hasWavelength(const RunSheetModel& model, int row)
{
    return !model.F1Book1.text(row, BasicCol::MonitorWavelength).empty();
}

void clearRow(GridSheet& sheet, int row, int firstCol, int lastCol)
{
    for (int col = firstCol; col <= lastCol; ++col)
        sheet.clearCell(row, col);
}

void clearResults(RunSheetModel& model, int row)
{
    clearTerminationResults(model, row);
    clearSignalAnalysisResults(model, row);
}

// A layer whose monitor wavelength is gone can only be terminated by its crystal.
void removeWavelength(RunSheetModel& model, int row)
{
    // The step marks go too, because enterMonitorWavelength writes them together with a
    // wavelength. The chip cell is left alone, so the row may still name a chip or lie under one.
    for (int col :
         {BasicCol::StepDown, BasicCol::MonitorWavelength, BasicCol::StepUp, BasicCol::QuarterWaveThickness,
          BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
        model.F1Book1.clearCell(row, col);
    model.F1Book3.setText(row, TermCol::Cutoff, "Crystal");
    clearResults(model, row);
}

bool chipNamed(const RunSheetModel& model, int row)
{
    return !chipCellEmpty(model.F1Book1.text(row, BasicCol::MonitorChip));
}

// The nearest row above `row` naming a chip, 0 when none.
int chipRowAbove(const RunSheetModel& model, int row)
{
    for (int g = row - 1; g >= 1; --g)
        if (chipNamed(model, g))
            return g;
    return 0;
}

// The next row below `row` naming a chip, layer count + 1 when none.
int chipRowBelow(const RunSheetModel& model, int row)
{
    // Returning layer count + 1 lets callers use the result as an exclusive end. With chips on
    // rows 1 and 6 of 10 layers, row 1 gives 6 and row 6 gives 11.
    const int layers = model.layerCount();
    for (int next = row + 1; next <= layers; ++next)
        if (chipNamed(model, next))
            return next;
    return layers + 1;
}

// The wavelength printed in a message: rounded to one decimal, shortest form.
std::string messageWavelength(double nm)
{
    // For example, 632.84 becomes 6328 after scaling and rounding, and then 632.8.
    return formatNumber(std::round(nm * 10.0) / 10.0, "General");
}

std::string replacedTail(double previousNm)
{
    return "It will be replaced with the original wavelength of " + messageWavelength(previousNm) +
           " nm. Operation Canceled.";
}

bool containsInvalidCharacter(std::string_view entry)
{
    return entry.find_first_of("$%/") != std::string_view::npos;
}

double entryNumber(const std::string& entry)
{
    double value = 0.0;
    // A text that does not parse reads as 0. The pocket, sweep and IAD checks then refuse it, as
    // they start at 1, and the wavelength rule treats it as an entry without a positive
    // wavelength.
    if (!parseNumber(entry, value))
        return 0.0;
    return value;
}

int sweepPatternCount(const RunSheetModel& model, double sourceNumber)
{
    // Source numbers count from 1 and must be whole: 3 reads index 2, while 2.5 rounds to 3,
    // differs from it and falls back to one pattern.
    const long source = std::lround(sourceNumber);
    if (sourceNumber != static_cast<double>(source) || source < 1 || source > kRunSheetSources)
        return 1; // no source: only the first pattern
    return model.SweepPatternCount[static_cast<std::size_t>(source - 1)];
}

void writeRecorded(GridSheet& sheet, int row, int col, double recorded)
{
    sheet.setNumber(row, col, recorded);
}

// Recomputes the per-crystal thickness sums of a multi-crystal sensor (1 to 4).
void recomputeCrystalSums(RunSheetModel& model, int sensor)
{
    GridSheet& crystal = model.F1Book5;
    const int layers = model.layerCount();
    const int headCol = CrystalCol::FirstSensorHead + sensor - 1;
    const int sumCol = CrystalCol::FirstXtalThickness + sensor - 1;
    // The running sum is the thickness on the crystal now in use. With thicknesses 100, 200 and 50
    // and changes No, No and Yes, the sum reaches 300 at row 2. The Yes at row 3 writes 300 to row
    // 2 and restarts at 50, which the last row then shows. Sums left on other rows by earlier
    // changes are not cleared here; the caller has to do that.
    double sum = 0.0;
    for (int j = 1; j <= layers; ++j) {
        if (crystal.text(j, headCol) == "6") {
            const double thickness = model.F1Book6.number(j, SourceCol::CrystalThickness);
            const std::string change = crystal.text(j, CrystalCol::XtalChange);
            // A layer whose change cell is neither Yes nor No adds nothing.
            if (change == "No")
                sum += thickness;
            else if (change == "Yes") {
                // A change on the first layer has no row above to take a finished sum, so it just
                // starts the count.
                if (j > 1) {
                    crystal.setNumber(j - 1, sumCol, sum);
                    crystal.setCellStyle(j - 1, sumCol, boldBlackStyle());
                }
                sum = thickness;
            }
        }
        // The last row gets the open sum even when this sensor does not watch the last layer.
        if (j == layers) {
            crystal.setNumber(j, sumCol, sum);
            crystal.setCellStyle(j, sumCol, boldBlackStyle());
        }
    }
}

void setChange(GridSheet& sheet, int row, int col, bool yes)
{
    sheet.setText(row, col, yes ? "Yes" : "No");
    sheet.setCellStyle(row, col, yes ? boldRedStyle() : boldBlackStyle());
}

} // namespace

void clearTerminationResults(RunSheetModel& model, int row)
{
    clearRow(model.F1Book3, row, TermCol::FirstResult, TermCol::LastResult);
}

void clearSignalAnalysisResults(RunSheetModel& model, int row)
{
    clearRow(model.F1Book4, row, SignalCol::FirstResult, SignalCol::LastResult);
}

void clearSignalPrediction(RunSheetModel& model, int row)
{
    // The wavelength, its quarter-wave thickness and the chip stay, so the inputs of the
    // prediction are kept.
    for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
        model.F1Book1.clearCell(row, col);
    clearResults(model, row);
}

void writeLayerFigures(RunSheetModel& model, int row, const LayerWatch::Figures& figures)
{
    GridSheet& term = model.F1Book3;
    GridSheet& signal = model.F1Book4;
    // Without turn figures the termination cells and the first signal result keep what they hold,
    // while the three TSC cells below are still written or cleared.
    if (figures.turns) {
        const LayerWatch::TurnFigures& f = *figures.turns;
        term.setNumber(row, 3, f.cycles);
        // A missing figure clears its cell, so a value from an earlier call cannot stay beside the
        // new ones.
        auto put = [&](int col, const std::optional<double>& v) {
            if (v)
                term.setNumber(row, col, *v);
            else
                term.clearCell(row, col);
        };
        put(6, f.lastMin);
        put(7, f.lastMax);
        if (f.relative) {
            GridSheet::CellStyle style;
            style.hasTextColor = true;
            style.textColor = f.relativeColor;
            style.bold = true;
            style.pointSize = 9;
            term.setCellStyle(row, 8, style);
            term.setText(row, 8, LayerWatch::relativeText(*f.relative));
        } else {
            term.clearCell(row, 8);
        }
        signal.setNumber(row, SignalCol::FirstResult, f.tsv);
    }
    for (int w = 0; w < 3; ++w) {
        const int col = SignalCol::FirstResult + 1 + w;
        if (figures.tsc[w])
            signal.setNumber(row, col, *figures.tsc[w]);
        else
            signal.clearCell(row, col);
    }
}

// For example, 550 nm at an index of 2.2 gives 550 / 8.8 = 62.5 nm. The index must not be 0;
// enterMonitorWavelength checks this before calling.
double quarterWaveThickness(double wavelengthNm, double n)
{
    return wavelengthNm / (4.0 * n);
}

// The inverse of quarterWaveThickness: 550 nm and 62.5 nm give 550 / 250 = 2.2.
double indexOfQuarterWave(double wavelengthNm, double thicknessNm)
{
    return wavelengthNm / (4.0 * thicknessNm);
}

RunSheetRuleResult changeMonitorChip(RunSheetModel& model, int row, const std::string& newChip,
                                     const std::string& oldChip, MaterialLookup& materials)
{
    RunSheetRuleResult result;
    GridSheet& basic = model.F1Book1;
    GridSheet& chips = model.F1Book2;
    const int layers = model.layerCount();
    // An unchanged chip, or one blank form replaced by another, is no edit and leaves the results
    // standing.
    if (row < 1 || row > layers || newChip == oldChip || (chipCellEmpty(newChip) && chipCellEmpty(oldChip)))
        return result;

    // The cell may already hold the new name, so a refusal writes the old one back. The refusals
    // come before the first write to the chip page, which leaves that page and the results as they
    // were.
    const auto refuse = [&](std::string message) {
        basic.setText(row, BasicCol::MonitorChip, oldChip);
        result.refused = true;
        result.message = std::move(message);
        return result;
    };

    if (!chipCellEmpty(newChip)) {
        int chipRow = 0;
        // The machine's chip list is on the same page as the layers but has its own row count, so
        // chipRow is a list row and not a layer row.
        for (int k = 1; k <= model.chipRowCount(); ++k)
            if (basic.text(k, BasicCol::ChipName) == newChip) {
                chipRow = k;
                break;
            }
        if (chipRow == 0) {
            const std::string head = "The Monitor Chip ' " + newChip +
                                     " ' is not an optical chip of the Machine configuration ' " +
                                     model.machineName + " '. ";
            if (!chipCellEmpty(oldChip))
                return refuse(head + "It will be replaced with the original Monitor Chip ' " + oldChip +
                              " '. Operation Canceled.");
            return refuse(head + "Operation Canceled.");
        }
        double minNm = 0.0, maxNm = 0.0;
        try {
            // The load has to come first, as the valid range is that of the loaded substrate. A
            // library error becomes a refusal with its own text.
            materials.load(MaterialLookup::Library::Substrates, basic.text(chipRow, BasicCol::ChipSubstrate));
            materials.validRangeNm(minNm, maxNm);
        } catch (const StratavueError& e) {
            return refuse(e.what());
        }
        const int end = chipRowBelow(model, row); // first row after the covered ones
        // The new chip must suit each wavelength it will cover, not just the one on its own row.
        // Rows without a wavelength are passed over, and both ends of the range are allowed.
        for (int j = row; j < end; ++j) {
            if (!hasWavelength(model, j))
                continue;
            const double nm = basic.number(j, BasicCol::MonitorWavelength);
            if (nm >= minNm && nm <= maxNm)
                continue;
            const std::string head = "The Monitor Chip ' " + newChip + " ' " +
                                     "is not defined at the selected wavelength of " +
                                     basic.text(j, BasicCol::MonitorWavelength) + " nm. ";
            if (!chipCellEmpty(oldChip))
                return refuse(head + "It will be replaced with the " + "original Monitor Chip ' " + oldChip +
                              " '. Operation " + "Canceled.");
            return refuse(head + "Operation Canceled.");
        }
        basic.setText(row, BasicCol::MonitorChip, newChip);
        const std::string finish = basic.text(chipRow, BasicCol::ChipFinish);
        chips.setText(row, ChipCol::Chip, newChip);
        chips.setText(row, ChipCol::Substrate, basic.text(chipRow, BasicCol::ChipSubstrate));
        chips.setText(row, ChipCol::Faces,
                      finish == "Polish/Ground" || finish == "Polish/Polish/AR" ? "1" : "2");
        // With chips on rows 1 and 6, a new chip on row 4 covers rows 4 and 5, so its count is 6 -
        // 4 = 2. The chip above is cut short further down to 4 - 1 = 3.
        chips.setNumber(row, ChipCol::LayersOnChip, end - row);
        chips.setText(row, ChipCol::ReflOrTrans,
                      basic.text(chipRow, BasicCol::ChipMeasurement) == "Reflection" ? "R" : "T");
        // The substrate range is repeated on each covered row, so wavelength checks can read it
        // from their own row without searching for the chip.
        for (int j = row; j < end; ++j) {
            chips.setNumber(j, ChipCol::LambdaMin, minNm);
            chips.setNumber(j, ChipCol::LambdaMax, maxNm);
            clearRow(basic, j, BasicCol::Qwot, BasicCol::SignalEnd);
            clearResults(model, j);
        }
        if (const int above = chipRowAbove(model, row); above > 0)
            chips.setNumber(above, ChipCol::LayersOnChip, row - above);
        return result;
    }

    // The chip is removed.
    basic.setText(row, BasicCol::MonitorChip, newChip);
    clearRow(basic, row, BasicCol::Qwot, BasicCol::SignalEnd);
    const int above = chipRowAbove(model, row);
    const int next = chipRowBelow(model, row);
    // With no chip above, the rows down to the next chip have nothing left to monitor them
    // optically, so their cut-off becomes Crystal.
    if (above == 0)
        for (int j = row; j < next; ++j)
            model.F1Book3.setText(j, TermCol::Cutoff, "Crystal");
    clearResults(model, row);
    // This must come before the copying below, which fills the range cells of this row again from
    // the chip above.
    clearRow(chips, row, ChipCol::Chip, ChipCol::LambdaMax);
    if (above > 0) {
        // The chip above takes over the freed rows. With chips on rows 1, 4 and 8, removing the
        // one on row 4 gives row 1 a count of 8 - 1 = 7 and copies its range to rows 2 to 7.
        chips.setNumber(above, ChipCol::LayersOnChip, next - above);
        for (int j = above + 1; j < next; ++j) {
            copyCell(chips, above, ChipCol::LambdaMin, chips, j, ChipCol::LambdaMin);
            copyCell(chips, above, ChipCol::LambdaMax, chips, j, ChipCol::LambdaMax);
        }
        for (int j = row + 1; j < next; ++j)
            clearResults(model, j);
    } else {
        // No chip stands above, so the rows from 1 to the next chip are all without one and must
        // not keep a range.
        for (int j = 1; j < next; ++j) {
            clearRow(chips, j, ChipCol::LambdaMin, ChipCol::LambdaMax);
            clearResults(model, j);
        }
    }
    return result;
}

bool wavelengthWithinLimits(const RunSheetModel& model, int row, double nm)
{
    const GridSheet& basic = model.F1Book1;
    const auto within = [nm](double low, double high) { return nm >= low && nm <= high; };
    // The medium, the monochromator and the layer's material must each allow the wavelength; the
    // limits themselves count as allowed.
    if (!within(model.parameter(ParamRow::MediumLambdaMin), model.parameter(ParamRow::MediumLambdaMax)) ||
        !within(model.parameter(ParamRow::MonoMin), model.parameter(ParamRow::MonoMax)) ||
        !within(basic.number(row, BasicCol::MaterialLambdaMin),
                basic.number(row, BasicCol::MaterialLambdaMax)))
        return false;
    // An empty range cell means that no chip range applies to the row, so the chip sets no limit.
    if (model.F1Book2.text(row, ChipCol::LambdaMin).empty())
        return true;
    return within(model.F1Book2.number(row, ChipCol::LambdaMin),
                  model.F1Book2.number(row, ChipCol::LambdaMax));
}

RunSheetRuleResult enterMonitorWavelength(RunSheetModel& model, int row, const std::string& typed,
                                          double previousNm, MaterialLookup& materials)
{
    RunSheetRuleResult result;
    GridSheet& basic = model.F1Book1;
    if (row < 1 || row > model.layerCount())
        return result;
    const double nm = entryNumber(typed);

    // A refused entry: the previous wavelength comes back, or the entry goes when there was none.
    const auto refuse = [&](const std::string& head, const std::string& namedTail) {
        // The second argument lets a message name the limit that was missed. With an earlier
        // wavelength the tail also says which value comes back.
        result.refused = true;
        if (previousNm != 0.0) {
            basic.setNumber(row, BasicCol::MonitorWavelength, previousNm);
            result.message = head + namedTail + replacedTail(previousNm);
        } else {
            removeWavelength(model, row);
            result.message = head + namedTail + "Operation Canceled.";
        }
        return result;
    };

    // The same value is written back as a number and the results stay, as nothing they rest on has
    // changed. An unreadable text typed where there was no wavelength also arrives here, as 0
    // equals 0, and is removed.
    if (nm == previousNm) {
        if (previousNm == 0.0)
            removeWavelength(model, row);
        else
            basic.setNumber(row, BasicCol::MonitorWavelength, previousNm);
        return result;
    }
    if (nm > 0.0) {
        const std::string head = "The selected wavelength of " + typed + " nm is not within the ";
        const auto within = [nm](double low, double high) { return nm >= low && nm <= high; };
        if (!within(model.parameter(ParamRow::MediumLambdaMin), model.parameter(ParamRow::MediumLambdaMax)) ||
            !within(model.parameter(ParamRow::MonoMin), model.parameter(ParamRow::MonoMax)))
            return refuse(head, "range of the optical monochromator. ");
        const std::string material = basic.text(row, BasicCol::Material);
        if (!within(basic.number(row, BasicCol::MaterialLambdaMin),
                    basic.number(row, BasicCol::MaterialLambdaMax)))
            return refuse(head, "wavelength range of the ' " + material + " ' material. ");
        const GridSheet& chips = model.F1Book2;
        if (!chips.text(row, ChipCol::LambdaMin).empty() &&
            !within(chips.number(row, ChipCol::LambdaMin), chips.number(row, ChipCol::LambdaMax))) {
            // Only the first row of a chip names it, so the name is searched upwards from this
            // row.
            std::string chip;
            for (int j = row; j >= 1 && chip.empty(); --j)
                chip = chips.text(j, ChipCol::Chip);
            return refuse(head, "wavelength range of the ' " + chip + " ' Monitor Chip. ");
        }
        double n = 0.0, k = 0.0;
        try {
            materials.load(MaterialLookup::Library::Materials, material);
            // The lookup takes the wavelength divided by 1000, so 550 nm is asked for as 0.55.
            materials.nkAt(nm / 1000.0, n, k);
        } catch (const StratavueError& e) {
            // The material cannot give its index: the entry is refused with the library's message.
            refuse({}, {});
            result.message = e.what();
            return result;
        }
        basic.setNumber(row, BasicCol::MonitorWavelength, nm);
        // An index of 0 or less would make the quarter-wave formula meaningless, so the cell is
        // emptied instead.
        if (n > 0.0)
            basic.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(nm, n));
        else
            basic.clearCell(row, BasicCol::QuarterWaveThickness);
        basic.setText(row, BasicCol::StepDown, "<");
        basic.setText(row, BasicCol::StepUp, ">");
        clearRow(basic, row, BasicCol::Qwot, BasicCol::SignalEnd);
        clearResults(model, row);
        return result;
    }
    // Here the number is 0 or negative. Just the text "0" removes an existing wavelength; an entry
    // such as "abc" or "-5" brings the earlier one back without a message and without counting as
    // refused.
    if (typed != "0" && previousNm != 0.0) {
        basic.setNumber(row, BasicCol::MonitorWavelength, previousNm);
        return result;
    }
    removeWavelength(model, row);
    return result;
}

void movePlotRangeMark(RunSheetModel& model, int x)
{
    const int layers = model.layerCount();
    if (x < 1 || x > layers)
        return;
    GridSheet& basic = model.F1Book1;
    // q and r become the first and last marked rows. With marks on 3 and 8, a click on 1 gives 1
    // to 3, on 5 gives 3 to 5, on 10 gives 8 to 10, and on 3 or 8 gives that row alone. With a
    // single mark, the click sets the other end of the range.
    int q = 0, r = 0;
    for (int row = 1; row <= layers; ++row)
        if (basic.text(row, BasicCol::RangeMarker) == "*") {
            if (q == 0)
                q = row;
            r = row;
        }
    int first = x, last = x;
    if (q == 0) {
        // no marks yet: the clicked layer alone
    } else if (q == r) {
        if (x == q)
            return;
        first = std::min(x, q);
        last = std::max(x, q);
    } else if (x < q) {
        first = x;
        last = q;
    } else if (x < r) {
        first = q;
        last = x;
    } else if (x > r) {
        first = r;
        last = x;
    } // x == q or x == r: that mark alone
    // The old marks are removed first so that at most two remain, which the search above relies on
    // at the next click.
    for (int row = 1; row <= layers; ++row)
        basic.clearCell(row, BasicCol::RangeMarker);
    basic.setText(first, BasicCol::RangeMarker, "*");
    basic.setText(last, BasicCol::RangeMarker, "*");
    model.rangeStart = first;
    model.rangeEnd = last;
}

void toggleCrystalChange(RunSheetModel& model, int row)
{
    GridSheet& crystal = model.F1Book5;
    const int layers = model.layerCount();
    if (row < 1 || row > layers || crystal.text(row, CrystalCol::Sensors).empty())
        return;
    // Any text other than "No" turns into No.
    const bool toYes = crystal.text(row, CrystalCol::XtalChange) == "No";
    setChange(crystal, row, CrystalCol::XtalChange, toYes);
    // The co-deposition pages repeat the change for rows that have a material there, so they must
    // follow the crystal page.
    for (GridSheet* page : {&model.F1Book7, &model.F1Book8})
        if (!page->text(row, CoDepCol::Material).empty())
            setChange(*page, row, CoDepCol::XtalChange, toYes);
    // A new change only adds a finished sum on the row above and alters later ones, so recomputing
    // the sensors that watch this layer is enough.
    if (toYes) {
        for (int s = 1; s <= kRunSheetSensors; ++s)
            if (crystal.text(row, CrystalCol::FirstSensorHead + s - 1) == "6")
                recomputeCrystalSums(model, s);
        return;
    }
    // Taking a change back leaves its finished sum on the row above, which recomputing would not
    // remove, so these rows are emptied first. The last row is spared: multi-crystal sensors
    // rewrite it, and other sensors keep their figure.
    for (int j = 1; j < layers; ++j)
        clearRow(crystal, j, CrystalCol::FirstXtalThickness,
                 CrystalCol::FirstXtalThickness + kRunSheetSensors - 1);
    for (int s = 1; s <= kRunSheetSensors; ++s)
        if (model.sensorHeadChoice[static_cast<std::size_t>(s - 1)] == kMultiCrystalHead)
            recomputeCrystalSums(model, s);
}

void setAllCrystalChangesNo(RunSheetModel& model)
{
    GridSheet& crystal = model.F1Book5;
    const int layers = model.layerCount();
    for (int j = 1; j <= layers; ++j) {
        setChange(crystal, j, CrystalCol::XtalChange, false);
        // The last row must be emptied before the summing below, which adds to what the cell
        // holds.
        clearRow(crystal, j, CrystalCol::FirstXtalThickness,
                 CrystalCol::FirstXtalThickness + kRunSheetSensors - 1);
    }
    for (GridSheet* page : {&model.F1Book7, &model.F1Book8})
        for (int j = 1; j <= page->maxRow(); ++j)
            if (!page->text(j, CoDepCol::XtalChange).empty())
                setChange(*page, j, CoDepCol::XtalChange, false);
    if (layers < 1)
        return;
    for (int j = 1; j <= layers; ++j)
        for (int s = 0; s < kRunSheetSensors; ++s) {
            if (crystal.text(j, CrystalCol::FirstSensorHead + s).empty())
                continue;
            const int col = CrystalCol::FirstXtalThickness + s;
            // Without changes one crystal takes the whole growth, so the sum goes to the last row:
            // layers of 100, 200 and 50 on one sensor give 350. Any filled head cell counts here,
            // not just "6".
            crystal.setNumber(layers, col,
                              crystal.number(layers, col) +
                                  model.F1Book6.number(j, SourceCol::CrystalThickness));
            crystal.setCellStyle(layers, col, boldBlackStyle());
        }
}

namespace {
void setColumnToOne(RunSheetModel& model, int sourceCol, int coDepCol)
{
    const int layers = model.layerCount();
    for (int j = 1; j <= layers; ++j)
        model.F1Book6.setNumber(j, sourceCol, 1);
    // A co-deposition column of 0 means that the setting exists on the source page alone.
    if (coDepCol == 0)
        return;
    for (GridSheet* page : {&model.F1Book7, &model.F1Book8})
        for (int j = 1; j <= page->maxRow(); ++j)
            if (!page->text(j, coDepCol).empty())
                page->setNumber(j, coDepCol, 1);
}
} // namespace

void setAllPocketsToOne(RunSheetModel& model)
{
    setColumnToOne(model, SourceCol::Pocket, CoDepCol::Pocket);
}

void setAllSweepPatternsToOne(RunSheetModel& model)
{
    setColumnToOne(model, SourceCol::Sweep, CoDepCol::Sweep);
}

void setAllIADPowersToOne(RunSheetModel& model)
{
    setColumnToOne(model, SourceCol::IADPower, 0);
}

RunSheetRuleResult checkSourceEntry(RunSheetModel& model, int row, int col, const std::string& entry,
                                    double recorded)
{
    RunSheetRuleResult result;
    GridSheet& source = model.F1Book6;
    if (col != SourceCol::Pocket && col != SourceCol::Sweep && col != SourceCol::IADPower)
        return result;
    // The recorded number is the cell's value before the edit and replaces the refused entry.
    const auto refuse = [&](const char* message) {
        writeRecorded(source, row, col, recorded);
        result.refused = true;
        result.message = message;
        return result;
    };
    if (containsInvalidCharacter(entry)) {
        // The whole-number format is set before the value is put back, so the restored number
        // shows without decimals.
        source.setNumberFormat({row, col, row, col}, "0");
        return refuse(kRunSheetInvalidEntry);
    }
    const int layers = model.layerCount();
    if (row >= 1 && row <= layers) {
        const double v = entryNumber(entry);
        // With 6 pockets, 1 and 6 pass while 0 and 7 are refused. The limit is read from the row
        // itself, so it follows the source assigned to that layer.
        if (col == SourceCol::Pocket && !(v >= 1.0 && v <= source.number(row, SourceCol::Pockets)))
            return refuse(kRunSheetInvalidEntry);
        if (col == SourceCol::Sweep &&
            !(v >= 1.0 && v <= sweepPatternCount(model, source.number(row, SourceCol::SourceNumber))))
            return refuse(kSweepPatternMessage);
        if (col == SourceCol::IADPower && !(v >= 1.0 && v <= model.IADPatternCount))
            return refuse(kIADPowerMessage);
    }
    // An entry typed below the last layer is not checked above; it is accepted and then wiped here
    // with the rest of those rows.
    for (int j = layers + 1; j <= source.maxRow(); ++j)
        for (int c : {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower})
            source.clearCell(j, c);
    return result;
}

RunSheetRuleResult checkCoDepositionEntry(RunSheetModel& model, int pageNumber, int row, int col,
                                          const std::string& entry, double recorded)
{
    RunSheetRuleResult result;
    GridSheet& page = pageNumber == 3 ? model.F1Book8 : model.F1Book7;
    if (col != CoDepCol::Pocket && col != CoDepCol::Sweep)
        return result;
    bool skipCleanUp = false;
    // A recorded 0 skips the checks and goes straight to the clean-up, which empties the pocket
    // and sweep cells of rows without a material.
    if (recorded != 0.0) {
        const auto refuse = [&](const char* message) {
            writeRecorded(page, row, col, recorded);
            result.refused = true;
            result.message = message;
        };
        if (containsInvalidCharacter(entry)) {
            page.setNumberFormat({row, col, row, col}, "0");
            refuse(kRunSheetInvalidEntry);
            // An invalid character or a refused sweep pattern ends the work with the recorded
            // value restored, while a refused pocket still runs the clean-up.
            skipCleanUp = true;
        } else if (row >= 1 && row <= model.layerCount()) {
            const double v = entryNumber(entry);
            if (col == CoDepCol::Pocket && !(v >= 1.0 && v <= page.number(row, CoDepCol::Pockets)))
                refuse(kRunSheetInvalidEntry);
            else if (col == CoDepCol::Sweep &&
                     !(v >= 1.0 && v <= sweepPatternCount(model, page.number(row, CoDepCol::SourceNumber)))) {
                refuse(kSweepPatternMessage);
                skipCleanUp = true;
            }
        }
    }
    if (!skipCleanUp)
        for (int j = 1; j <= page.maxRow(); ++j)
            if (page.text(j, CoDepCol::Material).empty()) {
                page.clearCell(j, CoDepCol::Pocket);
                page.clearCell(j, CoDepCol::Sweep);
            }
    return result;
}

std::optional<unsigned> runSheetBandFill(int grid, int row, int col, int maxRow)
{
    struct Bands
    {
        int grid, lastBanded;
        std::initializer_list<int> accents;
    };
    // Column 1 and columns 3 .. lastBanded are banded (on Basic Setup 1, 3, 4, 5, 7, 9, 10, 11).
    static const Bands kBands[] = {{1, 11, {4, 7}},  {3, 9, {9}},  {4, 9, {5}},           {5, 10, {6}},
                                   {6, 11, {6, 10, 11}}, {7, 10, {3, 7, 9, 10}}, {8, 10, {3, 7, 9, 10}}};
    // Bands come in pairs of rows, so an odd last row stays unfilled: with 9 rows, (9 / 2) * 2 = 8
    // and row 9 gets no colour.
    if (row < 1 || row > (maxRow / 2) * 2)
        return std::nullopt;
    for (const Bands& b : kBands) {
        if (b.grid != grid)
            continue;
        const bool banded = col == 1 || (col >= 3 && col <= b.lastBanded && !(grid == 1 && (col == 6 || col == 8)));
        if (!banded)
            return std::nullopt;
        // Odd rows are white in the banded columns, so accents show on even rows alone. On grid 4,
        // an even row gives 0xDCDCFF in column 5, the plain band colour in column 3 and no fill in
        // column 2.
        if (row % 2 == 1)
            return 0xFFFFFFu;
        if (grid == 1 && col == 5)
            return 0x8080FFu;
        for (const int accent : b.accents)
            if (accent == col)
                return 0xDCDCFFu;
        return kRunSheetBandEvenFill;
    }
    return std::nullopt;
}
