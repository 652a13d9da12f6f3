/*
 * Exercises the design file from sheets to disk and back. Sheets become records in
 * buildDesignRecords, go to disk through writeDesignFile, are reopened by readDesignForOpening
 * against the library folders, and are spread over the sheets again by fillDesignSheets. A second
 * route builds a 25-record file byte by byte, so the layout is checked without relying on the
 * writer. The refusal cases start from that file, spoil something in it or in the library, and
 * expect an exact message. A design opens only if the library holds its media and materials.
 */
#include "design/DesignFile.h"

#include "DesignLibraryFixture.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignChanges.h"
#include "design/DesignDataSheet.h"
#include "design/DesignErrors.h"
#include "design/LayerGrid.h"
#include "design/SavedStateSheet.h"
#include "design/ThicknessConversion.h"
#include "ui/PublishedDesign.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

void setLayer(GridSheet& grid, int row, const std::string& material, double n, double phaseDeg, double dwlNm,
              const std::string& optim = "No")
{
    // The other thicknesses are derived from the phase, so the row is consistent in itself. The
    // same n is passed twice, which fits normal incidence. For 90 degrees at 520 nm and n 2.3 the
    // optical thickness is 0.25 waves and the physical one 0.25 * 520 / 2.3 = 56.52 nm.
    const LayerThicknesses t = thicknessesFromPhase(phaseDeg, dwlNm, n, n);
    grid.setNumber(row, LayerColumns::Layer, row);
    grid.setText(row, LayerColumns::Material, material);
    grid.setNumber(row, LayerColumns::N, n);
    grid.setNumber(row, LayerColumns::K, 0.0);
    grid.setNumber(row, LayerColumns::Phase, t.phaseDeg);
    grid.setNumber(row, LayerColumns::Physical, t.physicalNm);
    grid.setNumber(row, LayerColumns::FWOT, t.fwot);
    grid.setText(row, LayerColumns::Optim, optim);
}

// A design of 3 first-side layers (H L H at 520 nm, normal incidence), no second side, 2 targets.
struct SmallDesign
{
    DesignDataSheet data;
    GridSheet first;
    GridSheet second;

    SmallDesign()
    {
        data.applyCreationDefaults("Small");
        data.setTextValue(DesignRows::Formula_FS, "HLH");
        data.setTextValue(DesignRows::FormulaFsMaterial1, "TiO2");
        data.setTextValue(DesignRows::FormulaFsChar1, "H");
        setLayer(first, 1, "TiO2", 2.3, 90, 520, "Yes");
        setLayer(first, 2, "SiO2", 1.46, 90, 520);
        setLayer(first, 3, "TiO2", 2.3, 180, 520, "Yes");
        // setLayer does not touch the count, so it has to be kept in step with the rows written
        // above.
        data.setInteger(DesignRows::Counter1, 3);
        data.setTargets({{550, 0, "R [%]", "Ave", 1.5, 0.1, 1}, {600, 10, "T [%]", "S", 90, 1, 2}});
    }
};

class DesignFileTest : public DesignLibraryFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before entries are added. AIR and Glass are the media that
        // the creation defaults name, and the two materials are those of SmallDesign, so a saved
        // design finds its names again on opening.
        DesignLibraryFixture::SetUp();
        medium("AIR", 1.0);
        medium("Glass", 1.52);
        material("TiO2", 2.3);
        material("SiO2", 1.46);
    }

    std::filesystem::path designPath(const std::string& name) const
    {
        // The name is appended directly, so the folder text has to end with its own separator.
        return folders.AppFilesFolder + name + ".svu";
    }

    std::filesystem::path save(const SmallDesign& d, const std::string& name)
    {
        const auto path = designPath(name);
        // The last two arguments are the total thickness texts; "1234.56" comes back as the text
        // of the third record.
        writeDesignFile(path, buildDesignRecords(d.data, d.first, d.second, "1234.56", "0").records);
        return path;
    }
};

TEST_F(DesignFileTest, SmallDesignIsStoredAs25RecordsAndReadsBackEqual)
{
    SmallDesign d;
    const auto path = save(d, "Small");

    const auto bytes = readFileBytes(path);
    // Three layers and two targets would need far fewer records; 25 is the least a file holds.
    ASSERT_EQ(bytes.size(), 25 * TDesignRecord::kSize);
    const DesignRecords stored = readDesignRecords(path);
    // Each record but the last carries its own number counted from 1, and the last carries their
    // sum: 1 + 2 + ... + 24 = 300.
    EXPECT_EQ(stored[23].recordTally, 24);
    EXPECT_EQ(stored[24].recordTally, 300);
    // Indexes count from 0, so these are records 7 and 9, whose integers hold the first-side layer
    // count and the target count.
    EXPECT_EQ(stored[6].designInt, 3);
    EXPECT_EQ(stored[8].designInt, 2);
    EXPECT_EQ(stored[2].designText, "1234.56");

    const OpenedDesign opened = readDesignForOpening(path, folders);
    EXPECT_EQ(opened.designName, "Small");
    EXPECT_EQ(opened.coatedSides, 1);
    DesignDataSheet data;
    // The sheet gets its defaults and its name before the opened design is filled in, the same
    // order the other tests use.
    data.applyCreationDefaults("Small");
    GridSheet first, second;
    SavedStateSheet saved;
    fillDesignSheets(opened, data, first, second, saved);

    // Read back, the design equals the one saved and its saved state.
    EXPECT_FALSE(designDiffersFromSaved(d.data, d.first, d.second, saved));
    EXPECT_FALSE(designDiffersFromSaved(data, first, second, saved));
    for (int r = DesignRows::AOI; r <= DesignRows::AttenMAX; ++r)
        EXPECT_EQ(data.value(r), d.data.value(r)) << "row " << r;
    EXPECT_EQ(data.textValue(DesignRows::Formula_FS), "HLH");
    EXPECT_EQ(data.textValue(DesignRows::FormulaFsChar1), "H");
    EXPECT_EQ(data.textValue(DesignRows::RISS), "Glass");
    EXPECT_EQ(data.textValue(DesignRows::DesignName), "Small");
    EXPECT_EQ(data.targets(), d.data.targets());
    EXPECT_EQ(data.textValue(DesignRows::NoOfOP), "2");
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(first.text(r, LayerColumns::Material), d.first.text(r, LayerColumns::Material));
        EXPECT_EQ(first.text(r, LayerColumns::Optim), d.first.text(r, LayerColumns::Optim));
        for (int c = LayerColumns::Layer; c <= LayerColumns::FWOT; ++c) {
            // Material is text and was compared above. The numbers get a tolerance because opening
            // works out thicknesses again instead of taking over the stored ones.
            if (c != LayerColumns::Material) {
                EXPECT_NEAR(first.number(r, c), d.first.number(r, c), 1e-9) << r << "," << c;
            }
        }
    }
    // A second-side count of 0 leaves that sheet empty.
    EXPECT_TRUE(second.isEmpty(1, LayerColumns::Layer));
}

TEST_F(DesignFileTest, LargeCountsSetTheRecordCountAndEmptyGroups)
{
    SmallDesign d;
    for (int i = 1; i <= 40; ++i)
        setLayer(d.first, i, "SiO2", 1.46, 90, 520);
    d.data.setInteger(DesignRows::Counter1, 40);
    // With 40 layers and 60 targets the larger count decides, which gives 60 records.
    d.data.setTargets(std::vector<TargetFunction>(60, TargetFunction{500, 0, "R [%]", "Ave", 1, 1, 1}));
    const DesignRecords records = buildDesignRecords(d.data, d.first, d.second, "x", "y").records;

    ASSERT_EQ(records.size(), 60u);
    // The closing tally is the sum of 1 to 59, which is 1770.
    EXPECT_EQ(records[59].recordTally, 59 * 60 / 2);
    EXPECT_EQ(records[39].layerFS.number, 40);
    // Records past the 40 layers keep default layer fields, and the second side, with no layers,
    // has them in all 60.
    for (std::size_t i = 40; i < 60; ++i)
        EXPECT_EQ(records[i].layerFS, DesignLayerFields{}) << i;
    for (std::size_t i = 0; i < 60; ++i)
        EXPECT_EQ(records[i].layerSS, DesignLayerFields{}) << i;
    // Text is expected in the first five records at most.
    for (std::size_t i = 5; i < 60; ++i)
        EXPECT_TRUE(records[i].designText.empty()) << i;
    // Counts of 3, 0 and 2 stay below the minimum, so the result is 25.
    EXPECT_EQ(designRecordCount(3, 0, 2), 25);
}

TEST_F(DesignFileTest, PhaseDesignIsStoredAsReflectance)
{
    SmallDesign d;
    // A phase design cannot go to the file as such. Its quantity 3 and the related setting 2 are
    // both stored as 0, and the limits 180 and -180 are replaced by 100 and 0.
    d.data.setInteger(DesignRows::RTA, 3);
    d.data.setInteger(DesignRows::IA, 2);
    d.data.setValue(DesignRows::MagnMAX, 180);
    d.data.setValue(DesignRows::MagnMIN, -180);
    const DesignRecordBuild build = buildDesignRecords(d.data, d.first, d.second, "", "");

    // The flag tells the caller that the records no longer match the sheet.
    EXPECT_TRUE(build.phaseStoredAsReflectance);
    EXPECT_EQ(build.records[1].designInt, 0);
    EXPECT_EQ(build.records[3].designInt, 0);
    EXPECT_EQ(build.records[8].designParam, 100);
    EXPECT_EQ(build.records[9].designParam, 0);
    EXPECT_EQ(build.records[10].designParam, 0);
    EXPECT_EQ(build.records[11].designParam, 80);

    SavedStateSheet saved;
    saved.setNumber(DesignRows::RTA, 1, 3);
    // Brings the sheet and its saved copy to the values the records were given. Both have to
    // change, or the design would differ from its saved copy straight after saving.
    storePhaseDesignAsReflectance(d.data, saved);
    EXPECT_EQ(d.data.integer(DesignRows::RTA), 0);
    EXPECT_EQ(saved.number(DesignRows::RTA, 1), 0);
    EXPECT_EQ(d.data.value(DesignRows::MagnMAX), 100);
}

TEST_F(DesignFileTest, SaveReplacesAReadOnlyFileAndLeavesItWritable)
{
    SmallDesign d;
    const auto path = save(d, "Locked");
    // The second save has to get past the read-only mark. Reading back 30 shows that the new
    // content arrived, not merely that no error was raised.
    setReadOnly(path, true);
    d.data.setValue(DesignRows::AOI, 30);
    save(d, "Locked");
    EXPECT_FALSE(isReadOnly(path));
    EXPECT_EQ(readDesignRecords(path)[0].designParam, 30);
}

TEST_F(DesignFileTest, LongNamesAreCutToTheirFields)
{
    SmallDesign d;
    // The library entry carries the name as cut to 12 characters. Without it the final opening
    // would be refused for a missing material.
    material("ABCDEFGHIJKL", 1.8);
    d.first.setText(2, LayerColumns::Material, "ABCDEFGHIJKLMNO");
    d.data.setTargets({{550, 0, "R [%] long", "Average", 1, 1, 1}});
    const auto path = save(d, "Long");
    const DesignRecords records = readDesignRecords(path);
    // The capacities are 12 characters for a material, 5 for a target type and 3 for a
    // polarisation; the rest is dropped without an error.
    EXPECT_EQ(records[1].layerFS.material, "ABCDEFGHIJKL");
    EXPECT_EQ(records[0].target.type, "R [%]");
    EXPECT_EQ(records[0].target.polar, "Ave");
    EXPECT_NO_THROW(readDesignForOpening(path, folders));
}

// ---- A record written byte by byte at the documented offsets ----

template <typename T> void put(std::vector<std::uint8_t>& b, std::size_t offset, T value)
{
    // The type of the value decides how many bytes are written, which is why callers spell out
    // std::int32_t. Copying bytes avoids any demand on alignment, and the byte order is that of
    // the machine. The offset is not checked against the buffer.
    std::memcpy(b.data() + offset, &value, sizeof value);
}

void putString(std::vector<std::uint8_t>& b, std::size_t offset, const std::string& s)
{
    // A string is a length byte followed by its characters, with no terminator. The caller keeps
    // the text within its field; a longer one would run into the next field.
    b[offset] = static_cast<std::uint8_t>(s.size());
    std::memcpy(b.data() + offset + 1, s.data(), s.size());
}

// 25 records: AOI 45, DWL 500, range 400-700 nm, physical thickness unit, one first-side layer of
// "HIGH" (200 nm, n 9.9 stored), one second-side layer of "LOW", one target.
std::vector<std::uint8_t> goldenFile(int tallyChange = 0)
{
    const std::size_t n = 25;
    std::vector<std::uint8_t> file;
    // Entry i of each table goes into record i: the twelve parameters at offset 0 and the nine
    // integers at offset 16.
    const double params[12] = {45, 0, 500, 599.584916, 700, 400, 749.481145, 428.27494, 100, 0, 0, 80};
    const std::int32_t ints[9] = {1, 0, 0, 0, 1, 0, 1, 1, 1};
    std::int32_t sum = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        // Starting from zeros, a field that is not set below reads as 0 or as an empty string.
        std::vector<std::uint8_t> b(520, 0);
        if (i <= 12)
            put(b, 0, params[i - 1]);
        if (i <= 9)
            put(b, 16, ints[i - 1]);
        if (i == 1)
            putString(b, 28, "HL");
        if (i == 3)
            putString(b, 28, "200.00");
        if (i == 5)
            putString(b, 28, "Golden");
        // The field at offset 284 changes its use with the record: a first-side formula material
        // in record 1, its symbol in record 7, and the names of the media in records 13 to 15.
        if (i == 1)
            putString(b, 284, "HIGH");
        if (i == 7)
            putString(b, 284, "H");
        if (i == 13 || i == 15)
            putString(b, 284, "AIR");
        if (i == 14)
            putString(b, 284, "Glass");
        if (i == 1) {
            put(b, 312, std::int32_t{1});
            putString(b, 316, "HIGH");
            put(b, 336, 9.9);
            put(b, 344, 0.5);
            put(b, 352, 1.0);
            put(b, 360, 200.0);
            put(b, 368, 2.0);
            putString(b, 376, "Yes");
            // This group is not the first-side group moved by a fixed distance. The material
            // starts 68 bytes later (316 to 384) but n only 64 (336 to 400), because the doubles
            // lie on multiples of 8. The fields at 408 and 432 are left at zero.
            put(b, 380, std::int32_t{1});
            putString(b, 384, "LOW");
            put(b, 400, 1.0);
            put(b, 416, 0.0);
            put(b, 424, 100.0);
            putString(b, 440, "No");
            put(b, 448, 550.0);
            put(b, 456, 10.0);
            putString(b, 464, "T [%]");
            putString(b, 470, "P");
            put(b, 480, 95.0);
            put(b, 488, 0.5);
            put(b, 496, 3.0);
        }
        // When the last record is reached, sum already holds 1 to 24, which is 300.
        const std::int32_t tally = i < n ? static_cast<std::int32_t>(i) : sum;
        sum += i < n ? tally : 0;
        // The change goes to record 7 alone and does not enter the sum. With 1 it reads 8 while
        // the last record still says 300, so the tallies disagree.
        put(b, 512, tally + (i == 7 ? tallyChange : 0));
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Opening for output empties an existing file first, so an empty vector leaves a file of zero
    // bytes.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DesignFileTest, GoldenRecordDecodesAndEncodesByteForByte)
{
    const auto bytes = goldenFile();
    const DesignRecords records = decodeDesignRecords(bytes);
    ASSERT_EQ(records.size(), 25u);
    const TDesignRecord& r = records[0];
    EXPECT_EQ(r.designParam, 45);
    EXPECT_EQ(r.designInt, 1);
    EXPECT_EQ(r.designText, "HL");
    EXPECT_EQ(r.formulaFS, "HIGH");
    // Decoding returns the numbers as stored, here n 9.9; the library has no part in this step.
    EXPECT_EQ(r.layerFS, (DesignLayerFields{1, "HIGH", 9.9, 0.5, 1.0, 200.0, 2.0, "Yes"}));
    EXPECT_EQ(r.layerSS, (DesignLayerFields{1, "LOW", 1.0, 0.0, 0.0, 100.0, 0.0, "No"}));
    EXPECT_EQ(r.target, (DesignTargetFields{550, 10, "T [%]", "P", 95, 0.5, 3}));
    EXPECT_EQ(records[13].formulaFS, "Glass");
    EXPECT_EQ(records[24].recordTally, 300);
    // Encoding has to give back the unused bytes between the fields as zeros too, or this
    // comparison fails.
    EXPECT_EQ(encodeDesignRecords(records), bytes);
}

TEST_F(DesignFileTest, GoldenFileOpensWithCurrentConstantsAndTwoSides)
{
    material("HIGH", 2.0, 0.0);
    material("LOW", 1.5, 0.0);
    const auto path = designPath("Golden");
    writeBytes(path, goldenFile());

    const OpenedDesign opened = readDesignForOpening(path, folders);
    EXPECT_EQ(opened.designName, "Golden");
    // The golden file leaves the reserved field for the sides at zero, so the 2 follows from its
    // one second-side layer.
    EXPECT_EQ(opened.coatedSides, 2);
    EXPECT_DOUBLE_EQ(opened.incidentIndexAtDWL, 1.0);
    const DesignLayerFields& high = opened.records[0].layerFS;
    // Physical thickness is the unit: it stays; n, k come from the library; the phase follows
    // the effective index at 45 degrees: sqrt(4 - 0.5) = 1.870829.
    EXPECT_EQ(high.physical, 200.0);
    EXPECT_EQ(high.n, 2.0);
    EXPECT_EQ(high.k, 0.0);
    EXPECT_NEAR(high.phase, 360 * 200 * std::sqrt(3.5) / 500, 1e-9);
    // The optical thickness uses the plain index, not the effective one: 2.0 * 200 / 500 = 0.8,
    // and for the second side 1.5 * 100 / 500 = 0.3.
    EXPECT_NEAR(high.fwot, 0.8, 1e-12);
    EXPECT_NEAR(opened.records[0].layerSS.fwot, 0.3, 1e-12);

    DesignState state;
    // The counts start at 9 so that the 1s expected below can only come from publishing.
    state.LayerCount = {0, 9, 9, 0};
    publishOpenedDesign(opened, state);
    EXPECT_EQ(state.LayerCount[1], 1);
    EXPECT_EQ(state.LayerCount[2], 1);
    EXPECT_EQ(state.DesignWavelength, 500);
    EXPECT_EQ(state.DesignAOI, 45);

    DesignDataSheet data;
    data.applyCreationDefaults("Golden");
    GridSheet first, second;
    SavedStateSheet saved;
    fillDesignSheets(opened, data, first, second, saved);
    EXPECT_EQ(data.integer(DesignRows::TH), 1);
    EXPECT_EQ(data.integer(DesignRows::Plott), 1);
    EXPECT_EQ(data.textValue(DesignRows::DesignName), "Golden");
    EXPECT_EQ(data.textValue(DesignRows::FormulaFsChar1), "H");
    EXPECT_EQ(data.targets(), (std::vector<TargetFunction>{{550, 10, "T [%]", "P", 95, 0.5, 3}}));
    EXPECT_EQ(second.text(1, LayerColumns::Material), "LOW");
    // Within a side's block of the saved sheet, the material is one column and the physical
    // thickness five columns after the first.
    EXPECT_EQ(saved.text(1, SavedStateSheet::kSecondSideColumn + 1), "LOW");
    EXPECT_EQ(saved.number(1, SavedStateSheet::kFirstSideColumn + 5), 200.0);
    EXPECT_EQ(opened.firstSideTotalText, "200.00");
}

// ---- Refusals ----

struct Refusal
{
    const char* name;
    // Changes the file or the library after a good golden file has been written; the path is that
    // file's.
    std::function<void(DesignFileTest&, const std::filesystem::path&)> prepare;
    const char* message;
};

// The fixture already derives from the test base class, so the parameter is added through the
// interface class and not through TestWithParam.
class DesignFileRefusalTest : public DesignFileTest, public testing::WithParamInterface<Refusal>
{
};

TEST_P(DesignFileRefusalTest, RefusesWithItsMessageAndLeavesTheStateAlone)
{
    material("HIGH", 2.0);
    material("LOW", 1.5);
    const auto path = designPath("Refused");
    writeBytes(path, goldenFile());
    // Runs when the file and its library entries are complete, so the refusal can be put down to
    // this one change.
    GetParam().prepare(*this, path);

    // This is the shared state, not a copy. It gets values that the golden file would not produce,
    // so a reader that published part of a refused design would be noticed.
    DesignState& state = designState();
    state.LayerCount[1] = 77;
    state.DesignWavelength = 777;
    state.IncidentIndexAtDWL = 7.7;
    try {
        readDesignForOpening(path, folders);
        FAIL() << "not refused";
    } catch (const StratavueError& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    EXPECT_EQ(state.LayerCount[1], 77);
    EXPECT_EQ(state.DesignWavelength, 777);
    EXPECT_EQ(state.IncidentIndexAtDWL, 7.7);
}

void rewrite(const std::filesystem::path& path, const std::function<void(std::vector<std::uint8_t>&)>& change)
{
    // The whole file is changed in memory and written anew, so a change may also alter its length,
    // as the cases that call resize do.
    auto bytes = readFileBytes(path);
    change(bytes);
    writeBytes(path, bytes);
}

// Gives a shortened file valid tallies again, so that it is refused for its length and not for its
// sums. For 14 records it writes 1 to 13 and then 91. At least one record is needed, because n - 1
// would wrap around for an empty file.
void retally(std::vector<std::uint8_t>& bytes)
{
    const std::size_t n = bytes.size() / 520;
    std::int32_t sum = 0;
    for (std::size_t i = 1; i < n; ++i) {
        put(bytes, (i - 1) * 520 + 512, static_cast<std::int32_t>(i));
        sum += static_cast<std::int32_t>(i);
    }
    put(bytes, (n - 1) * 520 + 512, sum);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, DesignFileRefusalTest,
    testing::Values(
        Refusal{"ChangedTally", [](DesignFileTest&, const auto& p) { writeBytes(p, goldenFile(1)); },
                kIncompatibleFileMessage},
        Refusal{"LastRecordRemoved",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b.resize(24 * 520); }); },
                kIncompatibleFileMessage},
        Refusal{"PartialRecord",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b.resize(b.size() - 1); }); },
                kIncompatibleFileMessage},
        Refusal{"EmptyFile", [](DesignFileTest&, const auto& p) { writeBytes(p, {}); },
                kIncompatibleFileMessage},
        // A sparse file of a gibibyte: refused by its size, without reading it.
        Refusal{
            "FarTooLong",
            [](DesignFileTest&, const auto& p) { std::filesystem::resize_file(p, std::uintmax_t{1} << 30); },
            kIncompatibleFileMessage},
        Refusal{"ParameterNotANumber",
                [](DesignFileTest&, const auto& p) {
                    // Record r starts at (r - 1) * 520, so this is the parameter of record 8.
                    rewrite(p, [](auto& b) { put(b, 7 * 520, std::numeric_limits<double>::quiet_NaN()); });
                },
                kIncompatibleFileMessage},
        Refusal{"FewerRecordsThanLayers",
                [](DesignFileTest&, const auto& p) {
                    // The integer of record 7 is the first-side layer count: 26 layers cannot fit
                    // into 25 records.
                    rewrite(p, [](auto& b) { put(b, 6 * 520 + 16, std::int32_t{26}); });
                },
                kIncompatibleFileMessage},
        Refusal{"TooFewForTheMedia",
                [](DesignFileTest&, const auto& p) {
                    rewrite(p, [](auto& b) {
                        // The media names reach up to record 15, so 14 records are one too few
                        // even with correct tallies.
                        b.resize(14 * 520);
                        retally(b);
                    });
                },
                kIncompatibleFileMessage},
        Refusal{"SubstrateMissing",
                [](DesignFileTest& t, const auto&) {
                    std::filesystem::remove(t.folders.SubstrateFilesFolder + "Glass");
                },
                "The Substrate  ' Glass '  that was used when the file was originally saved does not exist "
                "in the substrate database. Operation canceled."},
        Refusal{
            "InputMediumOutOfRange",
            [](DesignFileTest& t, const auto&) {
                // The entry now covers 450 to 800 nm, while the design runs from 400 to 700, so
                // its lower end is uncovered.
                writeConstantEntry(t.folders.SubstrateFilesFolder, "AIR", 1, 0, 450, 800);
            },
            "The Input Medium  ' AIR '  that was used when the file was originally saved has been modified "
            "afterwards, and is not defined within the wavelength or frequency range specified in the design "
            "data. Operation canceled."},
        Refusal{
            "FirstSideMaterialMissing",
            [](DesignFileTest& t, const auto&) {
                std::filesystem::remove(t.folders.MaterialFilesFolder + "HIGH");
            },
            "The First Side material  ' HIGH '  that was used when the file was originally saved does not "
            "exist in the material database. Operation canceled."},
        Refusal{
            "SecondSideMaterialEndsBelowLambMax",
            [](DesignFileTest& t, const auto&) {
                // Here the upper end is short: the entry stops at 650 nm, below the design's 700.
                writeConstantEntry(t.folders.MaterialFilesFolder, "LOW", 1.5, 0, 380, 650);
            },
            "The Second Side material  ' LOW '  that was used when the file was originally saved has been "
            "modified afterwards, and is not defined within the wavelength or frequency range specified in "
            "the design data. Operation canceled."},
        Refusal{"ThicknessNotANumber",
                [](DesignFileTest&, const auto& p) {
                    rewrite(p, [](auto& b) { put(b, 360, std::numeric_limits<double>::quiet_NaN()); });
                },
                kIncompatibleFileMessage},
        Refusal{"InfiniteSecondSideThickness",
                [](DesignFileTest&, const auto& p) {
                    // This is the second side's optical thickness. It is not the unit the design
                    // is kept in, yet it still has to be finite.
                    rewrite(p, [](auto& b) { put(b, 432, -std::numeric_limits<double>::infinity()); });
                },
                kIncompatibleFileMessage},
        Refusal{"TargetNotANumber",
                [](DesignFileTest&, const auto& p) {
                    rewrite(p, [](auto& b) { put(b, 488, std::numeric_limits<double>::quiet_NaN()); });
                },
                kIncompatibleFileMessage},
        Refusal{
            "ThicknessUnitSeven",
            [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { put(b, 16, std::int32_t{7}); }); },
            kIncompatibleFileMessage},
        Refusal{"QuantityNinetyNine",
                [](DesignFileTest&, const auto& p) {
                    // Quantity of the design, in the integer of record 2.
                    rewrite(p, [](auto& b) { put(b, 520 + 16, std::int32_t{99}); });
                },
                kIncompatibleFileMessage},
        Refusal{"NegativePolarisation",
                [](DesignFileTest&, const auto& p) {
                    rewrite(p, [](auto& b) { put(b, 4 * 520 + 16, std::int32_t{-1}); });
                },
                kIncompatibleFileMessage},
        Refusal{
            "ThreeCoatedSides",
            [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { put(b, 20, std::int32_t{3}); }); },
            kIncompatibleFileMessage},
        // Length bytes above their field's capacity: a layer material, its flag, a medium, a
        // second-side formula symbol and a target's type.
        Refusal{"MaterialLongerThanItsField",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b[316] = 13; }); },
                kIncompatibleFileMessage},
        Refusal{"FlagLongerThanItsField",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b[440] = 4; }); },
                kIncompatibleFileMessage},
        Refusal{"MediumLongerThanItsField",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b[13 * 520 + 284] = 200; }); },
                kIncompatibleFileMessage},
        Refusal{"SymbolLongerThanItsField",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b[11 * 520 + 297] = 13; }); },
                kIncompatibleFileMessage},
        Refusal{"TargetTypeLongerThanItsField",
                [](DesignFileTest&, const auto& p) { rewrite(p, [](auto& b) { b[464] = 6; }); },
                kIncompatibleFileMessage},
        // A sparse file just past 2 GiB.
        Refusal{"PastTwoGibibytes",
                [](DesignFileTest&, const auto& p) {
                    // The size is 2^31 + 13000 bytes, more than a signed 32-bit number can hold.
                    std::filesystem::resize_file(p, (std::uintmax_t{2} << 30) + 25 * 520);
                },
                kIncompatibleFileMessage},
        Refusal{"MaterialFailsItsCheck",
                [](DesignFileTest& t, const auto&) {
                    // The design file itself is good here, so the message names the library entry
                    // instead of calling the design incompatible.
                    DesignLibraryFixture::writeBadEntry(t.folders.MaterialFilesFolder + "LOW");
                },
                "The Material File LOW that the Stratavue program attempts to open is not compatible with "
                "required format. Operation Canceled."}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(DesignFileTest, FieldsPastTheirCountsAreNotChecked)
{
    material("HIGH", 2.0);
    material("LOW", 1.5);
    const auto path = designPath("Unused");
    writeBytes(path, goldenFile());
    // Layer and target groups of record 2 lie past every count; a name is what its length byte
    // counts, whatever follows it.
    rewrite(path, [](auto& b) {
        // Every count in the golden file is 1, so only the groups of record 1 are in use and the
        // bad values and lengths in record 2 do no harm.
        put(b, 520 + 360, std::numeric_limits<double>::quiet_NaN());
        b[520 + 316] = 40;
        b[520 + 464] = 9;
        put(b, 520 + 480, std::numeric_limits<double>::infinity());
        // Fills the 8 characters behind "HIGH" in its 12-character field. The length byte still
        // says 4, so the name must read as before.
        std::memset(b.data() + 316 + 1 + 4, 'x', 8);
    });
    const OpenedDesign opened = readDesignForOpening(path, folders);
    EXPECT_EQ(opened.records[0].layerFS.material, "HIGH");
}

TEST_F(DesignFileTest, NamePaddedWithNulBytesIsRefused)
{
    // The length byte counts the whole field, the name and the NUL bytes after it: such a name is
    // no file name (the library holds "HIGH", "LOW" and "Glass").
    material("HIGH", 2.0);
    material("LOW", 1.5);
    const auto path = designPath("Padded");
    for (const std::size_t offset : {std::size_t{316}, std::size_t{384}, std::size_t{13 * 520 + 284}}) {
        SCOPED_TRACE(offset);
        writeBytes(path, goldenFile());
        // A length of 12 fits the field, so the capacity check does not catch it. The name becomes
        // "HIGH" and eight NUL bytes, and for the other offsets "LOW" or "Glass" with their own
        // padding.
        rewrite(path, [&](auto& b) { b[offset] = 12; });
        try {
            readDesignForOpening(path, folders);
            ADD_FAILURE() << "opened";
        } catch (const DesignFileRefused& e) {
            // The message is the one for an incompatible file, not the one for a name absent from
            // the library.
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
}

TEST_F(DesignFileTest, PipesAndDevicesAreRefusedWithoutWaiting)
{
    const auto pipe = designPath("Pipe");
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does so here. The link to /dev/zero leads to a source that has no end. Both must fail as
    // file errors instead of holding up the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const auto zero = designPath("Zero");
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const auto& path : {pipe, zero})
        EXPECT_THROW(readDesignForOpening(path, folders), FileIoError) << path;
}

TEST_F(DesignFileTest, CoatedSidesAreKeptByTheFile)
{
    material("HIGH", 2.0);
    material("LOW", 1.5);
    // One side with leftover second-side layers, two sides without any, two sides with layers.
    struct Case
    {
        int sides;
        int secondSideLayers;
    };
    for (const Case c : {Case{1, 2}, Case{2, 0}, Case{2, 1}, Case{1, 0}}) {
        SCOPED_TRACE(std::to_string(c.sides) + " sides, " + std::to_string(c.secondSideLayers) + " layers");
        SmallDesign d;
        d.data.setInteger(DesignRows::NSU, c.sides);
        for (int i = 1; i <= c.secondSideLayers; ++i)
            setLayer(d.second, i, "SiO2", 1.46, 90, 520);
        d.data.setInteger(DesignRows::Counter2, c.secondSideLayers);
        const auto path = save(d, "Sides");
        // Only a count the layers would get wrong is stored; else the reserved field stays zero.
        const auto bytes = readFileBytes(path);
        std::int32_t stored = 0;
        std::memcpy(&stored, bytes.data() + 20, sizeof stored);
        // Layers on the second side suggest two coated sides, none suggest one. One side with 2
        // layers therefore stores 1, and two sides with 0 layers store 2; the other two cases
        // agree with their layers and store 0.
        EXPECT_EQ(stored, c.sides == (c.secondSideLayers > 0 ? 2 : 1) ? 0 : c.sides);

        const OpenedDesign opened = readDesignForOpening(path, folders);
        EXPECT_EQ(opened.coatedSides, c.sides);
        EXPECT_EQ(opened.secondSideLayerCount, c.secondSideLayers);
        DesignDataSheet data;
        data.applyCreationDefaults("Sides");
        GridSheet first, second;
        SavedStateSheet saved;
        fillDesignSheets(opened, data, first, second, saved);
        data.setInteger(DesignRows::NSU, opened.coatedSides); // as the window sets it
        EXPECT_FALSE(designDiffersFromSaved(d.data, d.first, d.second, saved));
        EXPECT_FALSE(designDiffersFromSaved(data, first, second, saved));
        // Turns 1 into 2 and 2 into 1, to show that the saved state remembers the number of sides.
        data.setInteger(DesignRows::NSU, 3 - c.sides);
        EXPECT_TRUE(designDiffersFromSaved(data, first, second, saved));
    }

    // Files that do not store the sides: two when they hold second-side layers.
    for (const int secondSideLayers : {1, 0}) {
        const auto path = designPath("Older");
        writeBytes(path, goldenFile());
        // Record 8 holds the second-side layer count. With 0 the "LOW" layer is still in the file
        // but no longer counted, so one side is reported.
        rewrite(path, [&](auto& b) { put(b, 7 * 520 + 16, std::int32_t{secondSideLayers}); });
        EXPECT_EQ(readDesignForOpening(path, folders).coatedSides, secondSideLayers > 0 ? 2 : 1);
    }
}

TEST_F(DesignFileTest, RefusalsCarryTheirReason)
{
    const auto path = designPath("Reason");
    writeBytes(path, goldenFile(1));
    try {
        readDesignForOpening(path, folders);
        FAIL();
    } catch (const DesignFileRefused& e) {
        // The disagreeing tallies are a fault of the file's format, which the exception reports
        // apart from the faults found in the library.
        EXPECT_TRUE(e.format());
    }
    writeBytes(path, goldenFile());
    // Only "LOW" is added. The first-side material "HIGH" stays absent, while the media exist from
    // SetUp, so a missing material is the reason expected.
    material("LOW", 1.5);
    try {
        readDesignForOpening(path, folders);
        FAIL();
    } catch (const DesignFileRefused& e) {
        EXPECT_EQ(e.reason(), DesignFileRefused::Reason::MaterialMissing);
    }
}

} // namespace
