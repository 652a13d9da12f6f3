#pragma once

#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "support/TestLibrary.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A design file of folder/<name>.svu with the given layer materials and media (records 13 to 15).
inline void writeDesignUsing(const std::string& folder, const std::string& name,
                             const std::vector<std::string>& firstSide,
                             const std::vector<std::string>& secondSide, const std::string& input = "AIR",
                             const std::string& substrate = "Glass", const std::string& output = "AIR")
{
    DesignRecords records(25);
    records[6].designInt = static_cast<std::int32_t>(firstSide.size());
    records[7].designInt = static_cast<std::int32_t>(secondSide.size());
    for (std::size_t i = 0; i < firstSide.size(); ++i)
        records[i].layerFS.material = firstSide[i];
    for (std::size_t i = 0; i < secondSide.size(); ++i)
        records[i].layerSS.material = secondSide[i];
    records[12].formulaFS = input;
    records[13].formulaFS = substrate;
    records[14].formulaFS = output;
    setDesignRecordTallies(records);
    const std::vector<std::uint8_t> bytes = encodeDesignRecords(records);
    writeFileAtomically(folder + name + ".svu", bytes);
}

// A machine configuration folder/<name> with these source materials and chip substrates.
inline void writeMachineUsing(const std::string& folder, const std::string& name,
                              const std::vector<std::string>& sources, const std::vector<std::string>& chips)
{
    MachineConfigData data;
    for (std::size_t i = 0; i < sources.size(); ++i)
        data.sources.push_back({"S" + std::to_string(i + 1), sources[i]});
    for (std::size_t i = 0; i < chips.size(); ++i)
        data.chips.push_back({"C" + std::to_string(i + 1), chips[i], "Polish/Polish", "Transmission"});
    writeMachineConfigRecords(folder + name, assembleMachineConfigRecords(data));
}

// The users of a material `x` on disk: design "Uses" with x on its second side only, design
// "Other" without it, machine "Coater" naming x in three source rows, and the deposition monitor's
// material file and notes of x. The material entry x itself is in the material library.
inline void writeMaterialUsersTree(const DataFolders& folders, const std::string& x)
{
    writeConstantEntry(folders.MaterialFilesFolder, x, 1.8, 0.0);
    writeDesignUsing(folders.AppFilesFolder, "Uses", {"SiO2", "TiO2"}, {x});
    writeDesignUsing(folders.AppFilesFolder, "Other", {"TiO2"}, {}, "AIR", "CrownGlass", "AIR");
    writeMachineUsing(folders.MC_FilesFolder, "Coater", {x, "SiO2", x, x}, {"Glass"});
    std::filesystem::create_directories(folders.DMMC_FilesFolder);
    std::ofstream(folders.DM_MaterialFilesFolder + x, std::ios::binary) << "monitor material";
    std::ofstream(folders.DMMC_FilesFolder + x + ".txt", std::ios::binary) << "notes";
}
