// runsheet build --design D --machine M --dump [--program FOLDER]: builds a new run sheet as the
// "New Run Sheet" command does (nothing is written) and prints every grid, or the message that
// refused it (exit status 1).
// runsheet simulate FILE --csv [--program FOLDER]: rebuilds the run sheet FILE names (its design and
// machine), applies its chips, monitor wavelengths, cut-off types and TSC windows as the window's
// rules do, runs the optical-monitor Plot over every layer and prints, per layer, the samples, the
// turning points, the figures, TSV and TSC as CSV.

#include "common/DataFolders.h"
#include "common/NumberFormat.h"
#include "common/RunSheetFile.h"
#include "plant/MonitorSimulation.h"
#include "plant/RunSheetBuilder.h"
#include "plant/RunSheetRules.h"

#include <algorithm>
#include <exception>

#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: runsheet build --design DESIGN --machine MACHINE --dump [--program FOLDER]\n"
                 "       runsheet simulate FILE --csv [--program FOLDER]\n";
    return 2;
}

std::string csvNumber(double v)
{
    return formatNumber(v, "General");
}

int simulate(const std::string& file, const std::string& program)
{
    const DataFolders folders = deriveDataFolders(program);
    FolderMaterials materials(folders);
    const RunSheetData data = readRunSheetFile(file);
    NewRunSheetResult built = buildNewRunSheet(data.designName, data.machineName, folders, materials);
    if (built.outcome != NewRunSheetOutcome::Built) {
        std::cerr << built.message << "\n";
        return 1;
    }
    RunSheetModel& model = built.model;
    const int layers = std::min<int>(model.layerCount(), static_cast<int>(data.layers.size()));
    for (int row = 1; row <= layers; ++row) {
        const RunSheetLayer& l = data.layers[row - 1];
        const std::string old = model.F1Book1.text(row, BasicCol::MonitorChip);
        if (!l.opticalChip.empty() && l.opticalChip != " " && l.opticalChip != old) {
            const RunSheetRuleResult r = changeMonitorChip(model, row, l.opticalChip, old, materials);
            if (r.refused)
                std::cerr << "layer " << row << ": " << r.message << "\n";
        }
    }
    for (int row = 1; row <= layers; ++row) {
        const RunSheetLayer& l = data.layers[row - 1];
        if (l.monitorWavelengthNm > 0.0) {
            const RunSheetRuleResult r = enterMonitorWavelength(
                model, row, formatNumber(l.monitorWavelengthNm, "General"), 0.0, materials);
            if (r.refused)
                std::cerr << "layer " << row << ": " << r.message << "\n";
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

    std::cout << "kind,layer,index,x_nm,signal_pct\n";
    for (int row = 1; row <= model.layerCount(); ++row) {
        const MonitorSimulation::LayerTrace& t = sim.traces().at(static_cast<std::size_t>(row));
        for (std::size_t k = 0; k < t.samples.size(); ++k)
            std::cout << "sample," << row << "," << k << "," << csvNumber(t.samples[k].x) << ","
                      << csvNumber(t.samples[k].y) << "\n";
        for (std::size_t k = 0; k < t.turning.size(); ++k)
            std::cout << "turn," << row << "," << k + 1 << "," << csvNumber(t.turning[k].x) << ","
                      << csvNumber(t.turning[k].y) << "\n";
    }
    std::cout
        << "\nlayer,material,qwot,start,end,cycles,last_min,last_max,relative,cutoff,tsv,tsc1,tsc2,tsc3\n";
    for (int row = 1; row <= model.layerCount(); ++row) {
        std::cout << row << "," << model.F1Book1.text(row, BasicCol::Material);
        for (int col : {BasicCol::Qwot, BasicCol::SignalStart, BasicCol::SignalEnd})
            std::cout << "," << model.F1Book1.text(row, col);
        for (int col : {3, 6, 7, 8, 9})
            std::cout << "," << model.F1Book3.text(row, col);
        for (int col : {6, 7, 8, 9}) {
            double v = 0.0;
            std::cout << "," << (model.F1Book4.tryNumber(row, col, v) ? formatNumber(v, "0.0000") : "");
        }
        std::cout << "\n";
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "simulate") {
        std::string program = SV_PROGRAM_DIR;
        bool csv = false;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--csv")
                csv = true;
            else if (arg == "--program" && i + 1 < argc)
                program = argv[++i];
            else
                return usage();
        }
        if (!csv)
            return usage();
        try {
            return simulate(argv[2], program);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    if (argc < 2 || std::string(argv[1]) != "build")
        return usage();
    std::string design, machine, program = SV_PROGRAM_DIR;
    bool dump = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dump")
            dump = true;
        else if ((arg == "--design" || arg == "--machine" || arg == "--program") && i + 1 < argc)
            (arg == "--design" ? design : arg == "--machine" ? machine : program) = argv[++i];
        else
            return usage();
    }
    if (design.empty() || machine.empty() || !dump)
        return usage();

    const DataFolders folders = deriveDataFolders(program);
    FolderMaterials materials(folders);
    const NewRunSheetResult result = buildNewRunSheet(design, machine, folders, materials);
    if (result.outcome != NewRunSheetOutcome::Built) {
        std::cerr << result.message << "\n";
        return 1;
    }
    std::cout << dumpRunSheet(result.model);
    return 0;
}
