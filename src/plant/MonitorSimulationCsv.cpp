/*
 * Turns a stored run sheet into CSV text by opening it, simulating it and reading the results
 * back. A refusal at any stage of opening ends the work with only the refusal text set, while rule
 * messages are collected and the run goes on. The first CSV block comes from the simulation's
 * traces, the second from the model's grids, so both can be written only after plot.
 */
#include "plant/MonitorSimulationCsv.h"

#include "common/NumberFormat.h"
#include "common/RunSheetFile.h"
#include "plant/model/MonitorSimulation.h"
#include "plant/model/RunSheetBuilder.h"
#include "plant/model/RunSheetReader.h"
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
    // Opened as the window opens it, with the scaling factors the file stores.
    StoredRunSheet stored;
    std::optional<RunSheetOpenRefusal> refused = readStoredRunSheet(file, stored);
    if (!refused)
        refused = checkRunSheetSources(stored, folders);
    OpenedRunSheet opened;
    if (!refused) {
        opened = openStoredRunSheet(stored, stored.scalingFactors, folders, materials);
        refused = opened.refusal;
    }
    if (refused) {
        out.refusal = refused->message + "\n";
        return out;
    }
    for (const std::string& message : opened.ruleMessages)
        refusal << message << "\n";
    // The simulation works on this very model, which is why its figures can be read from here
    // afterwards.
    RunSheetModel& model = opened.model;
    MonitorSimulation sim(model, materials);
    // Has to precede plot, which copies the windows into each layer's setup.
    for (std::size_t w = 0; w < 3; ++w)
        sim.tscWindowSeconds[w] = opened.tscSeconds[w];
    model.rangeStart = 1;
    model.rangeEnd = model.layerCount();
    sim.plot();

    csv << "kind,layer,index,x_nm,signal_pct\n";
    for (int row = 1; row <= model.layerCount(); ++row) {
        // plot sizes the traces to the layer count before anything else, so at() finds each row
        // even if it was not simulated.
        const MonitorSimulation::LayerTrace& t = sim.traces().at(static_cast<std::size_t>(row));
        // Samples count from 0, the layer's start; turning points count from 1.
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
        // The column order here has to match the heading line above.
        for (int col : {3, 6, 7, 8, 9})
            csv << "," << model.F1Book3.text(row, col);
        for (int col : {6, 7, 8, 9}) {
            double v = 0.0;
            // A cell without a number gives an empty field, so later columns keep their place.
            csv << "," << (model.F1Book4.tryNumber(row, col, v) ? formatNumber(v, "0.0000") : "");
        }
        csv << "\n";
    }
    out.csv = csv.str();
    out.messages = refusal.str();
    return out;
}
