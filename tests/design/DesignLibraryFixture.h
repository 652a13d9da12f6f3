#pragma once

#include "common/DataFolders.h"
#include "core/vurazo/MaterialFile.h"
#include "support/TempFolder.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// A throw-away library: MATDAT, SUBDAT and the design folder under a temporary folder, with
// entries of constant n and k over a chosen wavelength range.
class DesignLibraryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        folders.AppFilesFolder = (root() / "Stratavue").string() + "/";
        folders.MaterialFilesFolder = (root() / "MATDAT").string() + "/";
        folders.SubstrateFilesFolder = (root() / "SUBDAT").string() + "/";
        std::filesystem::create_directories(folders.AppFilesFolder);
        std::filesystem::create_directories(folders.MaterialFilesFolder);
        std::filesystem::create_directories(folders.SubstrateFilesFolder);
    }

public:
    void material(const std::string& name, double n, double k = 0.0, double minNm = 300, double maxNm = 1200)
    {
        writeConstantEntry(folders.MaterialFilesFolder, name, n, k, minNm, maxNm);
    }
    void medium(const std::string& name, double n, double k = 0.0, double minNm = 200, double maxNm = 2000)
    {
        writeConstantEntry(folders.SubstrateFilesFolder, name, n, k, minNm, maxNm);
    }
    // A library file whose last tally is wrong.
    static void writeBadEntry(const std::string& path)
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes(2 * kMaterialRecordSize, '\0');
        bytes[kMaterialRecordSize + 88] = 7;
        out << bytes;
    }

    std::filesystem::path root() const { return m_root.path(); }

    DataFolders folders;

private:
    TempFolder m_root{"design"};
};
