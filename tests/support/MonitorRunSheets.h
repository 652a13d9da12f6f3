#pragma once

// The run sheets and plant set-ups of the monitored runs besides the six layers: each one is run
// on the deterministic harness with its exact checks (tests/monitor/model) and once more through
// the monitor window against the simulator process as a smoke run (tests/e2e), and both write it
// from here.
#include "support/SixLayerFixture.h"

#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// The sensor-failure run: one crystal layer of A at kSensorFailRate whose sensor fails after
// kSensorFailAfterMs of deposit, with the material's "Sensor Fail" action (its record 16 holds 1
// for "Stop", 2 for "T&P").
inline constexpr std::size_t kSensorFailRecord = 16;
inline constexpr double kSensorFailRate = 10.0;        // A/s
inline constexpr double kSensorFailAfterMs = 30000.0; // simulated deposit time before the sensor fails

struct SensorFailCase
{
    const char* name;
    float action;
    bool stops;
};

inline void PrintTo(const SensorFailCase& c, std::ostream* os)
{
    *os << c.name;
}

inline constexpr SensorFailCase kSensorFailCases[] = {{"Stop", 1.0f, true}, {"TimeAndPower", 2.0f, false}};

inline std::string sensorFailCaseName(const testing::TestParamInfo<SensorFailCase>& info)
{
    return info.param.name;
}

// The relay the manual panel's run gives source 1's shutter.
inline constexpr int kShutterRelay = 1;

class MonitorRunSheets : public SixLayerFixture
{
protected:
    // Machine M1 gets the source of CO3 and a six-position carousel on sensor 1. CO (1.5 A/s) is
    // co-deposited with A (2.5 A/s) on sensors 1 (thickness), 2 and 3; CO3 (0.8 A/s) with A and B
    // (1.2 A/s) on sensors 1 to 4.
    void writeCoDepositionPlant()
    {
        writeCoDepositionMachine();
        std::vector<SourceSpec> sources = m_sources;
        sources.push_back({"Gun CO3", "CO3", 0x800080, 1.0, 1.0});
        writeMachine("M1", "Yes", sources);
        const std::filesystem::path ssf = m_folders.DMMC_FilesFolder + "M1.ssf";
        std::vector<TSourceSensorRecord> records = readSourceSensorFile(ssf);
        records[0].SensorSetting = 2;
        writeSourceSensorFile(ssf, records);
    }
    // "CODEP": row 1 is CO with A by the crystal, row 2 CO3 with A and B by time and power.
    void writeCoDepositionRunSheet()
    {
        writeDesign("CODEP", {{"CO3", 18}, {"CO", 16}});
        RunSheetLayer two = layer("Crystal");
        two.second = RunSheetCoDeposition{1, "No", 1};
        RunSheetLayer three = layer("T&P");
        three.second = RunSheetCoDeposition{1, "No", 1};
        three.third = RunSheetCoDeposition{1, "No", 1};
        writeRunSheet("CODEP", "CODEP", {two, three});
    }
    // "CD2": one crystal layer of CO with A, for the carousel switched during a stop.
    void writeCarouselRunSheet()
    {
        writeDesign("CD2", {{"CO", 20}});
        RunSheetLayer two = layer("Crystal");
        two.second = RunSheetCoDeposition{1, "No", 1};
        writeRunSheet("CD2", "CD2", {two});
    }

    // "SF": one crystal layer of A on sensor 1, about 80 s of deposit, with the material's "Sensor
    // Fail" action.
    void writeSensorFailureRunSheet(float sensorFailAction)
    {
        writeMonitorMaterial("A", {"", "", "", ""}, {1, 0, 0, 0}, 1, float(kSensorFailRate), 0.0f, 0.0f, 0.0f);
        const std::filesystem::path material = monitorMaterialPath(m_folders, "A");
        std::vector<TDMMaterialRecord> records = readMonitorMaterialRecords(material);
        records[kSensorFailRecord - 1].Value = sensorFailAction;
        ::writeMonitorMaterial(material, records);
        writeDesign("SF", {{"A", 80}});
        RunSheetLayer l = layer("Crystal");
        l.opticalChip = "W1";
        l.monitorWavelengthNm = 550;
        writeRunSheet("SF", "SF", {l});
    }

    // Machine M1 as the fixture writes it, with source 1's shutter on a relay.
    void giveSourceOneAShutterRelay()
    {
        const std::filesystem::path file = std::filesystem::path(m_folders.DMMC_FilesFolder) / "M1.ssf";
        std::vector<TSourceSensorRecord> records = readSourceSensorFile(file);
        records[0].SourceShutter = 1;
        records[kShutterRelay - 1].RelayFunction = "SRC 1 Shutter";
        writeSourceSensorFile(file, records);
    }

    // "PG": one crystal layer of A with gas 1 at 50 sccm on a 100 sccm flow controller and gas 2
    // at 30 sccm on a 200 sccm one (the monitor's calibration sets the controllers' sizes).
    void writePlantReadingsRunSheet()
    {
        writeMonitorMaterial("A", {"", "", "", ""}, {1, 0, 0, 0}, 1, 10.0f, 0.0f, 50.0f, 30.0f);
        writeDesign("PG", {{"A", 200}});
        RunSheetLayer l = layer("Crystal");
        l.opticalChip = "W1";
        l.monitorWavelengthNm = 550;
        writeRunSheet("PG", "PG", {l});
    }
    // "HL6": (HL)^6 quarter waves at 520 nm in reflection on two chips W1, of Ta2O5 (n 2.14,
    // source 1, sensor 1) and SiO2 (n 1.461, source 2, sensor 4) at `rate` A/s, SiO2 on the
    // substrate. Layers 1, 2 and 7 (the second chip's first) end by the crystal, the rest by the
    // optical monitor: each Ta2O5 layer on a maximum that rises with each pair on the chip, each
    // SiO2 layer on a minimum.
    void writeTwelveQuarterWaves(float rate)
    {
        writeConstantEntry(m_folders.MaterialFilesFolder, "Ta2O5", 2.14, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "SiO2", 1.461, 0.0);
        std::vector<SourceSpec> sources = m_sources;
        sources.push_back({"Gun H", "Ta2O5", 0x0080FF, 1.0, 1.0});
        sources.push_back({"Gun L", "SiO2", 0x00FF80, 1.0, 1.0});
        writeMachine("M1", "Yes", sources);
        writeMonitorMaterial("Ta2O5", {"", "", "", ""}, {1, 0, 0, 0}, 1, rate, 0.0f, 0.0f, 0.0f);
        writeMonitorMaterial("SiO2", {"", "", "", ""}, {0, 0, 0, 1}, 2, rate, 0.0f, 0.0f, 0.0f);
        std::vector<std::pair<std::string, double>> design;
        for (int k = 0; k < 6; ++k) {
            design.emplace_back("Ta2O5", 520.0 / 4.0 / 2.14);
            design.emplace_back("SiO2", 520.0 / 4.0 / 1.461);
        }
        writeDesign("HL6", design);
        std::vector<RunSheetLayer> rows;
        for (int r = 1; r <= 12; ++r) {
            RunSheetLayer l = layer(r == 1 || r == 2 || r == 7 ? "Crystal" : "Auto");
            l.opticalChip = r == 1 || r == 7 ? "W1" : " ";
            l.monitorWavelengthNm = 520.0;
            rows.push_back(l);
        }
        writeRunSheet("HL6", "HL6", rows);
    }

    // "QWS": L and H quarter waves (LO n 1.46128, source 2, sensor 4; HI n 2.14038, source 1,
    // sensor 1; both at `rate` A/s) alternating on a new chip `chip` (W1 reflection, W2
    // transmission) at `wavelengthNm`, L on the substrate unless `highFirst`; layers 1 and 2 end by
    // the crystal, the rest on their turning points.
    void writeQuarterWaveStack(bool highFirst, const std::string& chip, double wavelengthNm, float rate, int layers)
    {
        writeConstantEntry(m_folders.MaterialFilesFolder, "LO", 1.46128, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "HI", 2.14038, 0.0);
        std::vector<SourceSpec> sources = m_sources;
        sources.push_back({"Gun H", "HI", 0x0080FF, 1.0, 1.0});
        sources.push_back({"Gun L", "LO", 0x00FF80, 1.0, 1.0});
        writeMachine("M1", "Yes", sources);
        writeMonitorMaterial("HI", {"", "", "", ""}, {1, 0, 0, 0}, 1, rate, 0.0f, 0.0f, 0.0f);
        writeMonitorMaterial("LO", {"", "", "", ""}, {0, 0, 0, 1}, 2, rate, 0.0f, 0.0f, 0.0f);
        // Design rows are listed from the incident medium: the last one lies on the substrate.
        std::vector<std::pair<std::string, double>> design;
        for (int k = layers; k >= 1; --k) {
            const bool high = (k % 2 == 1) == highFirst;
            design.emplace_back(high ? "HI" : "LO", wavelengthNm / 4.0 / (high ? 2.14038 : 1.46128));
        }
        writeDesign("QWS", design);
        std::vector<RunSheetLayer> rows;
        for (int r = 1; r <= layers; ++r) {
            RunSheetLayer l = layer(r <= 2 ? "Crystal" : "Auto");
            l.opticalChip = r == 1 ? chip : " ";
            l.monitorWavelengthNm = wavelengthNm;
            rows.push_back(l);
        }
        writeRunSheet("QWS", "QWS", rows);
    }
};
