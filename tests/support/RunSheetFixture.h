#pragma once

#include "common/DataFolders.h"
#include "common/RunSheetFile.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SourceSensorFile.h"
#include "common/DesignRecord.h"
#include "plant/model/RunSheetBuilder.h"

#include "support/TempFolder.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// A data folder tree for run sheets: a small library, machines, monitor materials, a source/sensor
// file and designs, all written through the formats' own writers.
//
// Library: A (n 2.0), B (n 1.5), C (n 1.8, 300 to 850 nm), CO (n 2.2), D (n 1.6, no monitor
// material), X (on no machine); substrates AIR (200 to 2000 nm), BK7 (350 to 1100 nm), NARROW
// (600 to 700 nm).
// Machine M1 (optical monitoring, 400 to 900 nm): sources A, B, C, CO, D; chips W1 (BK7) and W2
// (NARROW). M1.ssf: source 1 with two sweep outputs and 8 pockets, one IAD output, sensor heads
// single, dual, multi-crystal, single. Machine M2: crystal monitoring only, the same sources, no
// .ssf. Machine M3 and the co-deposition materials on request (writeCoDepositionMachine).
class RunSheetFixture : public testing::Test
{
protected:
    struct SourceSpec
    {
        std::string name, material;
        std::int32_t colorBgr;
        double crystalTooling, opticalTooling;
    };

    // The tree under `base` (the system temporary folder by default).
    explicit RunSheetFixture(const std::filesystem::path& base = std::filesystem::temp_directory_path())
        : m_dir("runsheet", base)
    {
        m_folders = deriveDataFolders(m_dir.path());
        for (const std::string* folder :
             {&m_folders.MaterialFilesFolder, &m_folders.SubstrateFilesFolder, &m_folders.MC_FilesFolder,
              &m_folders.DM_MaterialFilesFolder, &m_folders.DMMC_FilesFolder, &m_folders.AppFilesFolder,
              &m_folders.SettingsFolder})
            std::filesystem::create_directories(*folder);
        writeConstantEntry(m_folders.MaterialFilesFolder, "A", 2.0, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "B", 1.5, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "C", 1.8, 0.0, 300, 850);
        writeConstantEntry(m_folders.MaterialFilesFolder, "CO", 2.2, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "D", 1.6, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "X", 1.4, 0.0);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 2000);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "BK7", 1.52, 0.0, 350, 1100);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "NARROW", 1.52, 0.0, 600, 700);

        writeMachine("M1", "Yes", m_sources);
        writeMachine("M2", "No", m_sources);

        // A: sensors 1 and 2, source 1, rate 2.5, gas 1 12.3 sccm, gas 2 4.
        writeMonitorMaterial("A", {"", "", "", ""}, {1, 1, 0, 0}, 1, 2.5f, 0.0f, 12.3f, 4.0f);
        // B and C: sensor 4, sources 2 and 3; B gas 1 in mbar.
        writeMonitorMaterial("B", {"", "", "", ""}, {0, 0, 0, 1}, 2, 1.2f, 1.0f, 0.0002f, 0.0f);
        writeMonitorMaterial("C", {"", "", "", ""}, {0, 0, 0, 1}, 3, 3.0f, 0.0f, 0.0f, 0.0f);
        writeSensorFile("M1");
    }

    // Copies the library, substrates, machines and monitor materials into the data folders `to` (a
    // program folder's) and writes there from now on.
    void moveInto(const DataFolders& to)
    {
        namespace fs = std::filesystem;
        for (const auto& [from, into] : {std::pair{m_folders.MaterialFilesFolder, to.MaterialFilesFolder},
                                         {m_folders.SubstrateFilesFolder, to.SubstrateFilesFolder},
                                         {m_folders.MC_FilesFolder, to.MC_FilesFolder},
                                         {m_folders.DM_MaterialFilesFolder, to.DM_MaterialFilesFolder},
                                         {m_folders.DMMC_FilesFolder, to.DMMC_FilesFolder}})
            for (const fs::directory_entry& e : fs::directory_iterator(from))
                if (e.is_regular_file())
                    fs::copy_file(e.path(), fs::path(into) / e.path().filename(),
                                  fs::copy_options::overwrite_existing);
        m_folders = to;
    }

    void writeMachine(const std::string& name, const std::string& optical,
                      const std::vector<SourceSpec>& sources)
    {
        MachineConfigData data;
        data.opticalMonitor = optical;
        data.medium = "AIR";
        data.angleOfIncidence = 0.0;
        data.polarization = "Ave";
        data.monochromatorMin = 400.0;
        data.monochromatorMax = 900.0;
        for (const SourceSpec& s : sources)
            data.sources.push_back({s.name, s.material, s.colorBgr, s.crystalTooling, s.opticalTooling});
        data.chips = {{"W1", "BK7", "Polish/Ground", "Reflection"},
                      {"W2", "NARROW", "Polish/Polish", "Transmission"}};
        writeMachineConfigRecords(m_folders.MC_FilesFolder + name, assembleMachineConfigRecords(data));
    }

    void writeMonitorMaterial(const std::string& material, const std::array<std::string, 4>& roles,
                              const std::array<int, 4>& thicknessSensors, int source, float rate,
                              float gasUnit, float gas1, float gas2)
    {
        std::vector<TDMMaterialRecord> records = newMonitorMaterialRecords();
        for (int k = 0; k < 4; ++k) {
            records[k].LongText = roles[k];
            records[kThicknessSensorRecord - 1 + k].Value = thicknessSensors[k] ? 1.0f : 0.0f;
        }
        records[2].Value = static_cast<float>(source);
        records[28].Value = rate;
        records[33].Value = gasUnit;
        records[34].Value = gas1;
        records[35].Value = gas2;
        ::writeMonitorMaterial(monitorMaterialPath(m_folders, material), records);
    }

    void writeSensorFile(const std::string& machine)
    {
        std::vector<TSourceSensorRecord> records(kSourceSensorRecordCount);
        records[0].OutputFunction = "SRC 1 Sweep#";
        records[1].OutputFunction = "SRC 1 Sweep#";
        records[2].OutputFunction = "IAD Power#";
        records[3].OutputFunction = "SRC 2 Shutter";
        const int pocketChoice[6] = {2, 1, 0, 0, 0, 0}; // 8, 4, 1 pockets
        for (int s = 0; s < 6; ++s)
            records[s].CruciblePositions = pocketChoice[s];
        const int heads[4] = {0, 1, 2, 0};
        for (int k = 0; k < 4; ++k)
            records[k].SensorSetting = heads[k];
        ::writeSourceSensorFile(m_folders.DMMC_FilesFolder + machine + ".ssf", records);
    }

    // A design of first-side layers (material, thickness) from the incident medium on, and
    // second-side materials.
    void writeDesign(const std::string& name, const std::vector<std::pair<std::string, double>>& firstSide,
                     const std::vector<std::string>& secondSide = {})
    {
        writeDesignFile(designPath(name), designRecords(firstSide, secondSide));
    }
    static DesignRecords designRecords(const std::vector<std::pair<std::string, double>>& firstSide,
                                       const std::vector<std::string>& secondSide = {})
    {
        DesignRecords records(25);
        records[6].designInt = static_cast<std::int32_t>(firstSide.size());
        records[7].designInt = static_cast<std::int32_t>(secondSide.size());
        for (std::size_t i = 0; i < firstSide.size(); ++i) {
            records[i].layerFS.material = firstSide[i].first;
            records[i].layerFS.physical = firstSide[i].second;
        }
        for (std::size_t i = 0; i < secondSide.size(); ++i) {
            records[i].layerSS.material = secondSide[i];
            records[i].layerSS.physical = 100.0;
        }
        setDesignRecordTallies(records);
        return records;
    }
    std::filesystem::path designPath(const std::string& name) const
    {
        return m_folders.AppFilesFolder + name + ".svu";
    }

    std::filesystem::path rst(const std::string& name) const
    {
        return m_folders.AppFilesFolder + name + ".rst";
    }
    static RunSheetLayer layer(const std::string& cutoff, double gain = 1.0, const std::string& xtal = "No",
                               int pocket = 1, int sweep = 1, int iad = 1)
    {
        RunSheetLayer l;
        l.cutoff = cutoff;
        l.omGain = gain;
        l.xtalChange = xtal;
        l.crucible = pocket;
        l.sweep = sweep;
        l.iadPower = iad;
        return l;
    }
    // A run sheet file in the designs folder.
    void writeRunSheet(const std::string& name, const std::string& design, std::vector<RunSheetLayer> layers,
                       const std::string& machine = "M1",
                       std::array<std::string, 3> factors = {"0.0", "0.0", "0.0"})
    {
        RunSheetData data;
        data.designName = design;
        data.machineName = machine;
        data.runSheetName = name;
        data.offsetPercentText = factors[0];
        data.shiftPercentText = factors[1];
        data.pShiftPercentText = factors[2];
        data.layers = std::move(layers);
        writeRunSheetFile(rst(name), data);
    }

    // Co-deposition: machine M3 is M1 with a source "Gun CO3" for CO3 (n 2.1). Monitor material CO
    // (source 4, rate 1.5) is measured by sensor 1 ("Th Xtal") and its own sensor 2, with A on sensor
    // 3: two materials. CO3 (source 5, rate 0.8) adds B on sensor 4: three materials.
    void writeCoDepositionMachine()
    {
        writeConstantEntry(m_folders.MaterialFilesFolder, "CO3", 2.1, 0.0);
        std::vector<SourceSpec> sources = m_sources;
        sources.push_back({"Gun CO3", "CO3", 0x800080, 1.1, 0.95});
        writeMachine("M3", "Yes", sources);
        writeSensorFile("M3");
        writeMonitorMaterial("CO", {"Th Xtal", "CO", "A", ""}, {0, 0, 0, 0}, 4, 1.5f, 0.0f, 0.0f, 0.0f);
        writeMonitorMaterial("CO3", {"Th Xtal", "CO3", "A", "B"}, {0, 0, 0, 0}, 5, 0.8f, 0.0f, 0.0f, 0.0f);
    }

    NewRunSheetResult build(const std::string& design, const std::string& machine = "M1")
    {
        FolderMaterials materials(m_folders);
        return buildNewRunSheet(design, machine, m_folders, materials);
    }
    RunSheetModel built(const std::string& design, const std::string& machine = "M1")
    {
        NewRunSheetResult result = build(design, machine);
        EXPECT_EQ(result.outcome, NewRunSheetOutcome::Built) << result.message;
        return std::move(result.model);
    }

    TempFolder m_dir;
    DataFolders m_folders;
    std::vector<SourceSpec> m_sources = {{"Gun A", "A", 0x0000FF, 1.2, 0.9},
                                         {"Gun B", "B", 0x00FF00, 1.0, 1.1},
                                         {"Gun C", "C", 0xFF0000, 0.8, 1.0},
                                         {"Gun CO", "CO", 0x008080, 1.0, 1.0},
                                         {"Gun D", "D", 0x808080, 1.0, 1.0}};
};
