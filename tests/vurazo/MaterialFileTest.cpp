/*
 * Checks how a material entry becomes 96-byte records and comes back, first in memory, then
 * through a file, and finally with the library in the program folder. The round trip runs in a
 * fixed order: build the records, write them, read them with their check, and only then rebuild
 * the entry. The library test goes one step further and evaluates the loaded models at known
 * wavelengths.
 */
#include "core/vurazo/MaterialFile.h"

#include "common/DataFolders.h"
#include "core/vurazo/MaterialModel.h"

#include "common/Errors.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Eight table points need eight records while the n model has only six coefficients, so the last
// two records show what is written when coefficients run out.
MaterialEntry eightPointEntry()
{
    MaterialEntry e;
    for (int i = 0; i < 8; ++i) {
        e.lambdaNm.push_back(400 + 50 * i);
        e.n.push_back(2.0 - 0.01 * i);
        e.k.push_back(0.001 * i);
    }
    e.lambdaMinNm = 400;
    e.lambdaMaxNm = 750;
    // n: rational with constant term, degrees 3 and 2 (T = 5); k: rational without constant term.
    e.nModel = {0, 3, 5, kRationalModel, {}};
    // c[0] to c[3] form the numerator and c[4] and c[5] the denominator, whose constant term 1 is
    // not stored.
    for (int i = 0; i <= 5; ++i)
        e.nModel.coef[static_cast<std::size_t>(i)] = 1.0 + i;
    e.kModel = {1, 1, 2, kRationalModel, {}};
    e.kModel.coef[1] = 0.5;
    e.kModel.coef[2] = 0.25;
    e.dateText = "12.12.2026";
    e.timeText = "10:43:00";
    return e;
}

TEST(MaterialFile, RecordsPlaceHeaderCoefficientsAndTallies)
{
    const auto records = buildMaterialRecords(eightPointEntry());
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t r = 0; r < 6; ++r)
        EXPECT_EQ(records[r].NCoef, 1.0 + static_cast<double>(r)) << r;
    EXPECT_EQ(records[6].NCoef, 0.0);
    EXPECT_EQ(records[7].NCoef, 0.0);
    // k with F = 1: records 1 and 2 carry c[1] and c[2], record 3 the unused c[3] = 0.
    EXPECT_EQ(records[0].KCoef, 0.5);
    EXPECT_EQ(records[1].KCoef, 0.25);
    EXPECT_EQ(records[2].KCoef, 0.0);
    // The model header is spread over two records: first index and numerator degree in the first,
    // last coefficient index and model kind in the second.
    EXPECT_EQ(records[0].NModelA, 0);
    EXPECT_EQ(records[0].NModelB, 3);
    EXPECT_EQ(records[1].NModelA, 5);
    EXPECT_EQ(records[1].NModelB, kRationalModel);
    // A record's tally is its number counted from 1, except in the last record, which holds the
    // sum of the others: 1 + 2 + ... + 7 = 28.
    EXPECT_EQ(records[6].RecordTally, 7);
    EXPECT_EQ(records[7].RecordTally, 28);
    EXPECT_TRUE(materialRecordsPassCheck(records));
}

TEST(MaterialFile, FieldsSitAtTheirOffsets)
{
    TMaterialRecord r;
    r.Lambda = 550;
    r.NModelB = -3;
    r.KCoef = 0.125;
    r.SavedStamp = "1.2.2026";
    // Four different bytes, so a field shifted by even one byte would read back as another number.
    r.RecordTally = 0x01020304;
    const auto bytes = encodeMaterialRecord(r);
    ASSERT_EQ(bytes.size(), 96u);
    double lambda, kCoef;
    std::int16_t nModelB;
    std::int32_t tally;
    // Copying the bytes out avoids reading a double or an integer through a pointer that may not
    // be aligned for it.
    std::memcpy(&lambda, &bytes[0], 8);
    std::memcpy(&nModelB, &bytes[34], 2);
    std::memcpy(&kCoef, &bytes[56], 8);
    std::memcpy(&tally, &bytes[88], 4);
    EXPECT_EQ(lambda, 550);
    EXPECT_EQ(nModelB, -3);
    EXPECT_EQ(kCoef, 0.125);
    // The stamp is stored with its length first: byte 64 holds 8 and the characters follow from
    // byte 65.
    EXPECT_EQ(bytes[64], 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[65]), 8), "1.2.2026");
    EXPECT_EQ(tally, 0x01020304);
    EXPECT_EQ(decodeMaterialRecord(bytes).SavedStamp, "1.2.2026");
}

TEST(MaterialFile, EntrySurvivesWriteAndRead)
{
    const TempFolder dir("material_file");
    const auto path = dir / "roundtrip";
    const MaterialEntry e = eightPointEntry();
    writeMaterialFile(path, buildMaterialRecords(e));
    const MaterialFileContents contents = readMaterialFile(path);
    // The contents are already in memory, so the file can go before an assertion has the chance to
    // end the test early.
    std::filesystem::remove(path);
    ASSERT_TRUE(contents.passesCheck);
    const MaterialEntry back = materialEntryFromRecords(contents.records);
    // Exact comparison is right here, because the doubles are stored in binary and not as rounded
    // text.
    EXPECT_EQ(back.lambdaNm, e.lambdaNm);
    EXPECT_EQ(back.n, e.n);
    EXPECT_EQ(back.k, e.k);
    EXPECT_EQ(back.nModel.coef, e.nModel.coef);
    EXPECT_EQ(back.kModel.coef, e.kModel.coef);
    EXPECT_EQ(back.kModel.firstIndex, 1);
    EXPECT_EQ(back.dateText, e.dateText);
    EXPECT_EQ(back.timeText, e.timeText);
}

TEST(MaterialFile, EmptyTableIsNotBuilt)
{
    // An entry without points has no record to carry its header, and building it throws instead of
    // returning an empty list.
    EXPECT_THROW(buildMaterialRecords(MaterialEntry{}), StratavueError);
}

// The library shipped in the program folder reads back through the model and reproduces published
// indices at the helium d line (587.56 nm).
TEST(MaterialFile, ShippedLibraryReadsBackWithPublishedIndices)
{
    const DataFolders folders = deriveDataFolders(SV_PROGRAM_DIR);
    struct Case
    {
        // Points into folders above, which must outlive the table of cases.
        const std::string* folder;
        const char* name;
        double um, n;
    };
    // At 0.55 um this is sqrt(5.913 + 0.2441 / 0.2222), about 2.648.
    const double tio2 = std::sqrt(5.913 + 0.2441 / (0.55 * 0.55 - 0.0803));
    const Case cases[] = {
        {&folders.MaterialFilesFolder, "SiO2", 0.5875618, 1.4585},
        {&folders.MaterialFilesFolder, "MgF2", 0.5875618, 1.3777},
        {&folders.MaterialFilesFolder, "Al2O3", 0.5875618, 1.7682},
        {&folders.MaterialFilesFolder, "TiO2", 0.55, tio2},
        {&folders.MaterialFilesFolder, "HfO2", 0.55, 2.12},
        {&folders.MaterialFilesFolder, "Ta2O5", 0.55, 2.13},
        {&folders.MaterialFilesFolder, "Nb2O5", 0.55, 2.32},
        {&folders.MaterialFilesFolder, "AIR", 0.55, 1.0},
        {&folders.SubstrateFilesFolder, "AIR", 2.0, 1.0},
        {&folders.SubstrateFilesFolder, "Glass", 0.55, 1.52},
        {&folders.SubstrateFilesFolder, "CrownGlass", 0.5875618, 1.5168},
    };
    MaterialModel model;
    for (const auto& [folder, name, um, n] : cases) {
        // Folder and name are joined without a separator, so the folder string has to end with
        // one.
        ASSERT_TRUE(readMaterialFile(*folder + name).passesCheck) << name;
        ASSERT_TRUE(model.load(*folder, name)) << name;
        // The limits are in nanometres while evaluate takes micrometres, hence the factor 1000.
        EXPECT_LT(model.MaterialLambdaMin, um * 1000) << name;
        EXPECT_GT(model.MaterialLambdaMax, um * 1000) << name;
        model.evaluate(um);
        // The wide tolerance leaves room for table values given to only two decimals; two entries
        // are checked more tightly below.
        EXPECT_NEAR(model.MaterialN, n, 0.006) << name;
        EXPECT_EQ(model.MaterialK, 0.0) << name;
    }
    // Published values to the fourth decimal for the entries from measured formulas.
    ASSERT_TRUE(model.load(folders.MaterialFilesFolder, "SiO2"));
    model.evaluate(0.5875618);
    EXPECT_NEAR(model.MaterialN, 1.45846, 5e-5);
    ASSERT_TRUE(model.load(folders.SubstrateFilesFolder, "CrownGlass"));
    model.evaluate(0.5875618);
    EXPECT_NEAR(model.MaterialN, 1.51680, 5e-5);
}

} // namespace
