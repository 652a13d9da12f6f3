#include "plant/LayerReport.h"

#include "common/NumberFormat.h"
#include "plant/RunSheetModel.h"

namespace {

std::string fixed(const GridSheet& sheet, int row, int col, int decimals, bool emptyWhenZero = false)
{
    double value = 0;
    if (!sheet.tryNumber(row, col, value))
        return sheet.text(row, col);
    if (emptyWhenZero && value == 0)
        return {};
    return formatFixed(value, decimals);
}

std::string fabricationText(const std::string& faces, const std::string& mode)
{
    if (faces == "1")
        return mode == "T" ? "Polish/Polish/AR" : "Polish/Ground";
    if (faces == "2")
        return "Polish/Polish";
    return {};
}

std::string measurementText(const std::string& mode)
{
    return mode == "R" ? "Reflection" : mode == "T" ? "Transmission" : std::string();
}

} // namespace

std::string terminationMethodText(const std::string& cutoff)
{
    return cutoff == "T&P" ? "Time & Power" : cutoff;
}

LayerReportFields layerReportFields(const RunSheetModel& m, int k, const std::string& sourceCaption)
{
    const GridSheet& bs = m.F1Book1;
    const GridSheet& chips = m.F1Book2;
    const GridSheet& lt = m.F1Book3;
    const int n = m.layerCount();

    // The chip row at or above the layer, its number among the chips and the chip count.
    int c = k;
    while (c >= 1 && chips.text(c, ChipCol::Chip).empty())
        --c;
    int before = 0, count = 0;
    for (int r = 1; r <= n; ++r)
        if (!chips.text(r, ChipCol::Chip).empty()) {
            ++count;
            if (r < c)
                ++before;
        }
    const std::string q = std::to_string(before + 1);
    const std::string p = std::to_string(k - c + 1);

    std::string source;
    const std::string material = bs.text(k, BasicCol::Material);
    for (int r = 1; r <= m.sourceRowCount(); ++r)
        if (bs.text(r, BasicCol::SourceMaterial) == material) {
            source = bs.text(r, BasicCol::SourceName);
            break;
        }

    LayerReportFields f;
    f[0] = sourceCaption;
    f[1] = m.designName;
    f[2] = m.machineName;
    f[4] = material;
    f[5] = std::to_string(k) + " of " + bs.text(ParamRow::LayerCount, BasicCol::ParameterValue);
    f[8] = source;
    f[9] = fixed(bs, k, BasicCol::CrystalThickness, 2);
    f[10] = fixed(bs, k, BasicCol::MonitorWavelength, 1);
    f[11] = fixed(bs, k, BasicCol::Qwot, 4, true);
    f[12] = lt.text(k, 3);
    f[13] = bs.text(k, BasicCol::SignalStart);
    f[14] = bs.text(k, BasicCol::SignalEnd);
    for (int i = 0; i < 3; ++i)
        f[15 + static_cast<std::size_t>(i)] = fixed(lt, k, 6 + i, 2);
    f[18] = terminationMethodText(lt.text(k, TermCol::Cutoff));
    if (c >= 1) {
        f[3] = "Layer " + p + " on Chip " + q;
        f[6] = "Position on Monitor Chip " + q;
        f[7] = p + " of " + chips.text(c, ChipCol::LayersOnChip);
        f[19] = chips.text(c, ChipCol::Chip);
        f[20] = q + " of " + std::to_string(count);
        f[21] = chips.text(c, ChipCol::Substrate);
        const std::string mode = chips.text(c, ChipCol::ReflOrTrans);
        f[22] = fabricationText(chips.text(c, ChipCol::Faces), mode);
        f[23] = measurementText(mode);
    }
    return f;
}

ReportTableData layerReportTable(const LayerReportFields& fields)
{
    ReportTableData t;
    ReportRecord rec;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        t.fields.push_back(ReportField::memo("C" + std::to_string(i + 1), i == 0));
        rec.push_back(fields[i]);
    }
    t.records.push_back(std::move(rec));
    return t;
}

void writeLayerReportTable(const LayerReportFields& fields, const std::string& alias)
{
    const ReportTableData t = layerReportTable(fields);
    writeReportTable(alias, "LyrInf", t.fields, t.records);
}
