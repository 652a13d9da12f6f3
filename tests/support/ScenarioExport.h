#pragma once

#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"
#include "monitor/model/MonitorProcessModel.h"
#include "monitor/model/MonitorState.h"
#include "plant/model/RunSheetModel.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

// How the simulator's optical truth may differ from what the monitor assumes: a factor on every
// layer's tooling and offsets on the n,k of named materials.
struct ScenarioTruth
{
    double toolingFactor = 1.0;
    // Layers whose chip takes another share of the coating (a chip shutter half closed, a chip out
    // of the beam), by run sheet row: the factor on top of toolingFactor.
    std::map<int, double> layerTooling;
    std::map<std::string, std::pair<double, double>> nkOffset;
    std::uint64_t seed = 7;
    double noiseCounts = 0.0;
    // The reading's calibration as the monitor takes it against the truth: the monitor reads
    // readingOffset + readingGain x the chip's true signal [%].
    double readingGain = 1.0, readingOffset = 0.0;
};

// The simulator's optical scenario of the run loaded in the monitor: one line per layer on a monitor
// chip with the chip's media, geometry and calibration as the monitor predicts them, the layer's
// tooling (chip thickness per crystal thickness, from the scaled optical thickness) and the n,k at
// the layer's wavelength of every material on the chip so far, looked up as the monitor does.
inline std::string opticalScenarioText(const MonitorProcessModel& model, MaterialLookup& materials,
                                       const MonitorState& monitor, const ScenarioTruth& truth = {})
{
    const RunSheetModel& rs = model.runSheet;
    const GridSheet& basic = rs.F1Book1;
    const GridSheet& chips = rs.F1Book2;
    const auto lookup = [&](MaterialLookup::Library library, const std::string& name, double nm) {
        materials.load(library, name);
        std::pair<double, double> nk;
        materials.nkAt(nm / 1000.0, nk.first, nk.second);
        return nk;
    };
    const auto num = [](double v) { return formatFixed(v, 9); };
    const std::string medium = basic.text(ParamRow::Medium, BasicCol::ParameterValue);
    // The scenario's span and offset that make the monitor's own decoding of the counts read
    // offset + gain x the true signal.
    const double calibMin = monitor.OMCalibMin;
    const double calibMax = calibMin + (monitor.OMCalibMax - monitor.OMCalibMin) / truth.readingGain;
    const double calibOffset = monitor.MonitorCalibration.OMOffset +
                               ((1.0 - truth.readingGain) * (calibMin + monitor.MonitorCalibration.OMOffset) -
                                truth.readingOffset) / truth.readingGain;

    std::ostringstream out;
    out << "seed=" << truth.seed << " noise=" << num(truth.noiseCounts) << "\n";
    int chipStart = 0;
    for (int row = 1; row <= model.RunLayerCount; ++row) {
        if (!chipCellEmpty(chips.text(row, ChipCol::Substrate)))
            chipStart = row;
        double nm = 0.0;
        if (chipStart == 0 || !basic.tryNumber(row, BasicCol::MonitorWavelength, nm) || nm <= 0.0)
            continue;
        double crystalNm = 0.0, scaledNm = 0.0;
        basic.tryNumber(row, BasicCol::CrystalThickness, crystalNm);
        basic.tryNumber(row, BasicCol::ScaledOMThickness, scaledNm);
        // Tooling in percent: chip thickness per crystal thickness, both in nm.
        const auto layerShare = truth.layerTooling.find(row);
        const double tooling = (crystalNm > 0.0 ? 100.0 * scaledNm / crystalNm * truth.toolingFactor : 100.0) *
                               (layerShare == truth.layerTooling.end() ? 1.0 : layerShare->second);
        const auto substrate =
            lookup(MaterialLookup::Library::Substrates, chips.text(chipStart, ChipCol::Substrate), nm);
        const double mediumN = lookup(MaterialLookup::Library::Substrates, medium, nm).first;
        out << "layer=" << row << " wavelength=" << num(nm) << " chip=" << (row == chipStart ? "new" : "keep")
            << " incident=" << num(mediumN) << " substrate=" << num(substrate.first)
            << " substrate-k=" << num(substrate.second) << " exit=" << num(mediumN)
            << " sides=" << (chips.text(chipStart, ChipCol::Faces) == "1" ? 1 : 2)
            << " angle=" << num(rs.parameter(ParamRow::Aoi))
            << " polarization=" << basic.text(ParamRow::Polarization, BasicCol::ParameterValue)
            << " signal=" << (chips.text(chipStart, ChipCol::ReflOrTrans) == "R" ? "R" : "T")
            << " tooling=" << num(tooling) << " min=" << num(calibMin) << " max=" << num(calibMax)
            << " offset=" << num(calibOffset);
        std::set<std::string> names;
        for (int r = chipStart; r <= row; ++r)
            names.insert(basic.text(r, BasicCol::Material));
        for (const std::string& name : names) {
            auto nk = lookup(MaterialLookup::Library::Materials, name, nm);
            if (const auto it = truth.nkOffset.find(name); it != truth.nkOffset.end()) {
                nk.first += it->second.first;
                nk.second += it->second.second;
            }
            out << " nk:" << name << "=" << num(nk.first) << "," << num(nk.second);
        }
        out << "\n";
    }
    return out.str();
}

inline void writeOpticalScenario(const std::filesystem::path& file, const MonitorProcessModel& model,
                                 MaterialLookup& materials, const MonitorState& monitor,
                                 const ScenarioTruth& truth = {})
{
    std::ofstream out(file, std::ios::binary);
    out << opticalScenarioText(model, materials, monitor, truth);
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}
