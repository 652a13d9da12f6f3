#pragma once

#include "common/DataFolders.h"
#include "core/vurazo/MaterialFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A throw-away library: DATA/MATDAT and DATA/SUBDAT folders under a temporary folder, with
// entries of constant n and k over a chosen wavelength range.
class DesignLibraryFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() / ("sv_design_" + std::to_string(::getpid()) + "_" +
                                                           info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_root);
        folders.AppFilesFolder = (m_root / "Stratavue").string() + "/";
        folders.MaterialFilesFolder = (m_root / "MATDAT").string() + "/";
        folders.SubstrateFilesFolder = (m_root / "SUBDAT").string() + "/";
        std::filesystem::create_directories(folders.AppFilesFolder);
        std::filesystem::create_directories(folders.MaterialFilesFolder);
        std::filesystem::create_directories(folders.SubstrateFilesFolder);
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_root, ec);
    }

public:
    static void writeEntry(const std::string& path, double n, double k, double minNm, double maxNm)
    {
        MaterialEntry entry;
        entry.lambdaNm = {minNm, maxNm};
        entry.n = {n, n};
        entry.k = {k, k};
        entry.lambdaMinNm = minNm;
        entry.lambdaMaxNm = maxNm;
        entry.nModel.kind = kLinearModel;
        entry.nModel.lastIndex = 1;
        entry.kModel.kind = kLinearModel;
        entry.kModel.lastIndex = 1;
        writeMaterialFile(path, buildMaterialRecords(entry));
    }

    void material(const std::string& name, double n, double k = 0.0, double minNm = 300, double maxNm = 1200)
    {
        writeEntry(folders.MaterialFilesFolder + name, n, k, minNm, maxNm);
    }
    void medium(const std::string& name, double n, double k = 0.0, double minNm = 200, double maxNm = 2000)
    {
        writeEntry(folders.SubstrateFilesFolder + name, n, k, minNm, maxNm);
    }
    // A library file whose last tally is wrong.
    static void writeBadEntry(const std::string& path)
    {
        std::ofstream out(path, std::ios::binary);
        std::string bytes(2 * kMaterialRecordSize, '\0');
        bytes[kMaterialRecordSize + 88] = 7;
        out << bytes;
    }

    std::filesystem::path root() const { return m_root; }

    DataFolders folders;

private:
    std::filesystem::path m_root;
};
