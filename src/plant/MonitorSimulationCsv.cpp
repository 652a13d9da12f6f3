#include "plant/MonitorSimulationCsv.h"

#include "common/NumberFormat.h"
#include "common/RunSheetFile.h"
#include "plant/MonitorSimulation.h"
#include "plant/model/RunSheetBuilder.h"
#include "plant/model/RunSheetRules.h"

#include <algorithm>
#include <sstream>

namespace {

std::string csvNumber(double v)
{
    return formatNumber(v, "General");
}

} // namespace

RunSheetSimulationCsv simulateRunSheetFile(const std::filesystem::path& file, const DataFolders& folders,
                                           MaterialLookup& materials)
{
    RunSheetSimulationCsv out;
    std::ostringstream csv, refusal;
    const RunSheetData data = readRunSheetFile(file);
    NewRunSheetResult built = buildNewRunSheet(data.designName, data.machineName, folders, materials);
    if (built.outcome != NewRunSheetOutcome::Built) {
        out.refusal = built.message + "\n";
        return out;
    }
    RunSheetModel& model = built.model;
    const int layers = std::min<int>(model.layerCount(), static_cast<int>(data.layers.size()));
    for (int row = 1; row <= layers; ++row) {
        const RunSheetLayer& l = data.layers[row - 1];
        const std::string old = model.F1Book1.text(row, BasicCol::MonitorChip);
        if (!l.opticalChip.empty() && l.opticalChip != " " && l.opticalChip != old) {
            const RunSheetRuleResult r = changeMonitorChip(model, row, l.opticalChip, old, materials);
            if (r.refused)
                refusal << "layer " << row << ": " << r.message << "\n";
        }
    }
    for (int row = 1; row <= layers; ++row) {
        const RunSheetLayer& l = data.layers[row - 1];
        if (l.monitorWavelengthNm > 0.0) {
            const RunSheetRuleResult r = enterMonitorWavelength(
                model, row, formatNumber(l.monitorWavelengthNm, "General"), 0.0, materials);
            if (r.refused)
                refusal << "layer " << row << ": " << r.message << "\n";
        }
        if (!l.cutoff.empty())
            model.F1Book3.setText(row, TermCol::Cutoff, l.cutoff);
    }
    MonitorSimulation sim(model, materials);
    double seconds[3] = {5, 10, 15};
    const std::string* texts[3] = {&data.tsc1Seconds, &data.tsc2Seconds, &data.tsc3Seconds};
    for (int w = 0; w < 3; ++w)
        if (parseNumber(*texts[w], seconds[w]))
            sim.tscWindowSeconds[static_cast<std::size_t>(w)] = seconds[w];
    model.rangeStart = 1;
    model.rangeEnd = model.layerCount();
    sim.plot();

    csv << "kind,layer,index,x_nm,signal_pct\n";
    for (int row = 1; row <= model.layerCount(); ++row) {
        const MonitorSimulation::LayerTrace& t = sim.traces().at(static_cast<std::size_t>(row));
        for (std::size_t k = 0; k < t.samples.size(); ++k)
            csv << "sample," << row << "," << k << "," << csvNumber(t.samples[k].x) << ","
                << csvNumber(t.samples[k].y) << "\n";
        for (std::size_t k = 0; k < t.turning.size(); ++k)
            csv << "turn," << row << "," << k + 1 << "," << csvNumber(t.turning[k].x) << ","
                << csvNumber(t.turning[k].y) << "\n";
    }
    csv << "\nlayer,material,qwot,start,end,cycles,last_min,last_max,relative,cutoff,tsv,tsc1,tsc2,tsc3\n";
    for (int row = 1; row <= model.layerCount(); ++row) {
        csv << row << "," << model.F1Book1.text(row, BasicCol::Material);
        for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
            csv << "," << model.F1Book1.text(row, col);
        for (int col : {3, 6, 7, 8, 9})
            csv << "," << model.F1Book3.text(row, col);
        for (int col : {6, 7, 8, 9}) {
            double v = 0.0;
            csv << "," << (model.F1Book4.tryNumber(row, col, v) ? formatNumber(v, "0.0000") : "");
        }
        csv << "\n";
    }
    out.csv = csv.str();
    out.messages = refusal.str();
    return out;
}
