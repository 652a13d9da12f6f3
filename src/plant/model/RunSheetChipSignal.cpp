/*
 * Turns the rows of a run sheet's grids into inputs for a private engine state and reads back the
 * monitor signal of one chip. chipStartAbove and chipAt find and describe a chip, setEngineInputs
 * loads what holds for the whole chip and sizes the tables, setChipLayers fills in the layers up
 * to a chosen top one, and evaluate then varies that top layer. The calls need that order, since
 * each leaves values in the shared engine state that the next relies on. The model is held by
 * reference and read afresh on each call, so it must outlive this object.
 */
#include "plant/model/RunSheetChipSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t kEntryNameLength = 12;

std::string entryName(const std::string& text)
{
    return text.substr(0, kEntryNameLength);
}

} // namespace

RunSheetChipSignal::RunSheetChipSignal(const RunSheetModel& model, MaterialLookup& materials)
    : m_model(model), m_engine(std::make_unique<EngineState>()), m_signal(*m_engine, materials)
{
}

RunSheetChipSignal::~RunSheetChipSignal() = default;

double RunSheetChipSignal::wavelength(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::MonitorWavelength, v) ? v : 0.0;
}

bool RunSheetChipSignal::hasWavelength(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::MonitorWavelength, v) && v > 0.0;
}

double RunSheetChipSignal::thickness(int row) const
{
    double v = 0.0;
    return m_model.F1Book1.tryNumber(row, BasicCol::ScaledOMThickness, v) ? v : 0.0;
}

double RunSheetChipSignal::sumThickness(int from, int to) const
{
    double sum = 0.0;
    for (int row = from; row <= to; ++row)
        sum += thickness(row);
    return sum;
}

RunSheetChipSignal::Chip RunSheetChipSignal::chipAt(int start) const
{
    const GridSheet& chips = m_model.F1Book2;
    Chip chip;
    chip.start = start;
    double count = 0.0;
    chips.tryNumber(start, ChipCol::LayersOnChip, count);
    // A cell without a number leaves count at 0, and negative values are raised to 0; 2.6 becomes
    // 3.
    chip.count = std::max(0, static_cast<int>(std::lround(count)));
    chip.substrate = entryName(chips.text(start, ChipCol::Substrate));
    // Just the exact text "1" gives one side and just "R" gives reflectance; any other text, blank
    // included, means two sides or transmittance.
    chip.sides = chips.text(start, ChipCol::Faces) == "1" ? 1 : 2;
    chip.quantity = chips.text(start, ChipCol::ReflOrTrans) == "R" ? 0 : 1;
    const double first = wavelength(start);
    // A first row without a positive wavelength marks the chip mixed at once and skips the loop.
    // Otherwise the comparison is exact: 550, 550, 551 stops at j = 2 as mixed.
    chip.mixed = !hasWavelength(start);
    for (int j = 1; j < chip.count && !chip.mixed; ++j)
        chip.mixed = wavelength(start + j) != first;
    return chip;
}

int RunSheetChipSignal::chipStartAbove(int row) const
{
    for (int r = row; r >= 1; --r)
        if (!chipCellEmpty(m_model.F1Book2.text(r, ChipCol::Substrate)))
            return r;
    return 0;
}

void RunSheetChipSignal::setEngineInputs(const Chip& chip)
{
    EngineState& st = *m_engine;
    const GridSheet& basic = m_model.F1Book1;
    const std::string medium = entryName(basic.text(ParamRow::Medium, BasicCol::ParameterValue));
    st.IncidentMediumName = medium;
    st.ExitMediumName = medium;
    st.SubstrateName = chip.substrate;
    st.IncidenceAngleRad = m_model.parameter(ParamRow::Aoi) * std::numbers::pi / 180.0;
    st.SideCount = chip.sides;
    st.PlotQuantity = chip.quantity;
    m_signal.Polarization = basic.text(ParamRow::Polarization, BasicCol::ParameterValue);
    m_signal.SubstrateNKStale = true;
    // Must precede the allocation, which sizes the tables for this count; the lower bound of 1
    // covers a chip whose count is 0.
    st.LayerCount[1] = std::clamp(chip.count, 1, kMaxDesignLayers);
    m_signal.AllocMonitorNKTables();
}

void RunSheetChipSignal::setChipLayers(const Chip& chip, int count, const std::function<double(int row)>& thicknessOf)
{
    EngineState& st = *m_engine;
    st.LayerCount[1] = count;
    for (int j = 1; j <= count; ++j) {
        // Chip layers count from 1, so with start 5, layer 3 is read from row 7.
        const int row = chip.start + j - 1;
        st.LayerMaterial[1][j] = entryName(m_model.F1Book1.text(row, BasicCol::Material));
        st.LayerPhysicalThickness[1][j] = thicknessOf ? thicknessOf(row) : thickness(row);
    }
    // The grid holds nanometres and the engine micrometres: 550 becomes 0.55. The count must be at
    // least 1, or this would read the row above the chip.
    st.GridWavelengthUm[1] = wavelength(chip.start + count - 1) / 1000.0;
}

double RunSheetChipSignal::evaluate(double topThickness, bool firstPoint, int fullReload, int prepareOnly)
{
    EngineState& st = *m_engine;
    // The top layer is whichever setChipLayers counted last. The value stays in the engine after
    // the call, so a finished layer needs setLayerThickness to get its own thickness back.
    st.LayerPhysicalThickness[1][st.LayerCount[1]] = topThickness;
    if (firstPoint)
        m_signal.MonitorTablesReady = false;
    m_signal.ComputeMonitorSignal(fullReload, prepareOnly);
    return m_signal.MonitorSignal;
}

void RunSheetChipSignal::setLayerThickness(int layer, double thicknessNm)
{
    m_engine->LayerPhysicalThickness[1][layer] = thicknessNm;
}
