/*
 * Checks how run-sheet files, made of fixed-size records, are written, read and validated. Two
 * builders make a run sheet in memory; the tests save it in a temporary folder and inspect the
 * result as raw bytes, as records or as the run sheet assembled from them. Bad files mostly come
 * from assembling good records, spoiling one value and writing them with writeRunSheetRecords,
 * which stores them as they are, so the refusal has to come from reading.
 */
#include "common/RunSheetFile.h"

#include "common/Errors.h"
#include "common/FileFormatMessages.h"
#include "common/FileIo.h"

#include "support/TempFolder.h"
#include "support/FailingWrites.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

class RunSheetFileTest : public testing::Test
{
protected:
    TempFolder m_dir{"runsheet"};
};

// The values depend on i, so a record that is shifted or swapped shows. Layer 12 gets CHIP12, 512
// nm, "Crystal" because 12 is even, and crucible 12 % 4 + 1 = 1. The second and third materials
// stay unset.
RunSheetLayer layer(int i)
{
    RunSheetLayer l;
    l.opticalChip = "CHIP" + std::to_string(i);
    l.chipSubstrate = "BK7";
    l.monitorWavelengthNm = 500.0 + i;
    l.cutoff = i % 2 ? "Auto" : "Crystal";
    l.omGain = 1.5;
    l.xtalChange = "No";
    l.crucible = i % 4 + 1;
    l.sweep = 2;
    l.iadPower = 3;
    return l;
}

// Layers are numbered from 1, so layers[0] is CHIP1. Only the first of the three termination
// windows is set; the others keep their defaults, which show up as "10" and "15" in the header
// test.
RunSheetData runSheet(int layerCount)
{
    RunSheetData d;
    d.designName = "BBAR-550";
    d.machineName = "BOX-1100";
    d.saveDate = "12/12/2026";
    d.saveTime = "10:45:00";
    d.runSheetName = "BBAR-550 run";
    d.tsc1Seconds = "4";
    d.offsetPercentText = "-2.5";
    d.shiftPercentText = "0.0";
    d.pShiftPercentText = "1.2";
    for (int i = 1; i <= layerCount; ++i)
        d.layers.push_back(layer(i));
    return d;
}

// The record index is 0-based, and the file must be long enough to hold that record.
std::int32_t storedTally(const std::vector<std::uint8_t>& file, std::size_t record)
{
    std::int32_t t;
    std::memcpy(&t, file.data() + record * kRunSheetRecordSize + RunSheetOffset::RecordTally, 4);
    return t;
}

// Writes a length byte and then the characters, with no terminator. The bytes are copied
// unconverted, so the caller passes text already in the file's code page. Nothing checks the
// length: a text too long for its field would run into the next one.
void putText(std::vector<std::uint8_t>& rec, std::size_t offset, const std::string& text)
{
    rec[offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(rec.data() + offset + 1, text.data(), text.size());
}

// Callers name T outright. Deduced from a literal such as 3 it would be int, and four bytes would
// be written over two neighbouring 16-bit fields.
template <typename T> void put(std::vector<std::uint8_t>& rec, std::size_t offset, T value)
{
    std::memcpy(rec.data() + offset, &value, sizeof value);
}

} // namespace

TEST_F(RunSheetFileTest, RecordCountsAndTalliesFollowTheLayerCount)
{
    struct Case
    {
        int layers;
        std::size_t records;
        std::int32_t lastTally;
    };
    // The header items need nine records, so fewer layers still give nine; beyond that there is
    // one record per layer. The last tally is the sum of the positions before it: 1 + ... + 8 = 36
    // for nine records, 1 + ... + 11 = 66 for twelve.
    for (const Case c : {Case{1, 9, 36}, Case{4, 9, 36}, Case{12, 12, 66}}) {
        SCOPED_TRACE(c.layers);
        const fs::path path = m_dir / "run.rst";
        writeRunSheetFile(path, runSheet(c.layers));
        const std::vector<std::uint8_t> file = readFileBytes(path);
        ASSERT_EQ(file.size(), c.records * kRunSheetRecordSize);
        for (std::size_t k = 0; k + 1 < c.records; ++k)
            EXPECT_EQ(storedTally(file, k), static_cast<std::int32_t>(k + 1));
        EXPECT_EQ(storedTally(file, c.records - 1), c.lastTally);

        const std::vector<TRunSheetRecord> records = readRunSheetRecords(path);
        EXPECT_TRUE(runSheetTallyMatches(records));
        EXPECT_EQ(records[2].HeaderText, std::to_string(c.layers));
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Records past the last layer exist only to carry header items, so their layer fields
            // must be empty.
            const bool hasLayer = i < static_cast<std::size_t>(c.layers);
            EXPECT_EQ(records[i].OpticalChip, hasLayer ? "CHIP" + std::to_string(i + 1) : "");
            EXPECT_EQ(records[i].XtalChange, hasLayer ? "No" : "");
        }
    }
}

TEST_F(RunSheetFileTest, TwelveLayersKeepHeaderItemsInTheFirstNineRecords)
{
    RunSheetData data = runSheet(12);
    data.layers[3].second = RunSheetCoDeposition{5, "Yes", 7};
    data.layers[3].third = RunSheetCoDeposition{6, "No", 8};
    const fs::path path = m_dir / "twelve.rst";
    writeRunSheetFile(path, data);
    const std::vector<TRunSheetRecord> r = readRunSheetRecords(path);
    ASSERT_EQ(r.size(), 12u);

    // One header item per record, in file order; the third is the layer count, written as text.
    const char* header[] = {"BBAR-550",     "BOX-1100", "12", "12/12/2026", "10:45:00",
                            "BBAR-550 run", "4",        "10", "15"};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(r[i].HeaderText, header[i]);
    for (std::size_t i = 9; i < 12; ++i) {
        EXPECT_EQ(r[i].HeaderText, "");
        // Record i holds layer i + 1, so its wavelength is 500 + i + 1: record 9 has 510 nm.
        EXPECT_EQ(r[i].MonitorWavelength, 501.0 + static_cast<double>(i));
    }
    EXPECT_EQ(r[0].ScalingFactor, "-2.5");
    EXPECT_EQ(r[1].ScalingFactor, "0.0");
    EXPECT_EQ(r[2].ScalingFactor, "1.2");
    EXPECT_EQ(r[3].ScalingFactor, "");

    // Co-deposition fields only where the layer names that material.
    EXPECT_EQ(r[3].Crucible2, 5);
    EXPECT_EQ(r[3].XtalChange2, "Yes");
    EXPECT_EQ(r[3].Sweep2, 7);
    EXPECT_EQ(r[3].Crucible3, 6);
    EXPECT_EQ(r[3].Sweep3, 8);
    EXPECT_EQ(r[4].Crucible2, 0);
    EXPECT_EQ(r[4].XtalChange2, "");
    EXPECT_EQ(r[4].Sweep2, 0);

    const RunSheetData back = readRunSheetFile(path);
    EXPECT_EQ(back.designName, "BBAR-550");
    EXPECT_EQ(back.tsc2Seconds, "10");
    ASSERT_EQ(back.layers.size(), 12u);
    ASSERT_TRUE(back.layers[3].second.has_value());
    EXPECT_EQ(back.layers[3].second->xtalChange, "Yes");
    // The zeros and empty text stored for layer 5 come back as no second material, not as one with
    // crucible 0.
    EXPECT_FALSE(back.layers[4].second.has_value());
    EXPECT_EQ(back.layers[11].cutoff, "Crystal");
    EXPECT_DOUBLE_EQ(runSheetScalingFactor(back.offsetPercentText), -2.5);
}

TEST_F(RunSheetFileTest, GoldenRecordReadsBackFieldByField)
{
    // The offsets are plain numbers instead of the named constants, so a changed constant cannot
    // move the expectation along with the code. Bytes not set here stay zero.
    std::vector<std::uint8_t> golden(kRunSheetRecordSize, 0);
    putText(golden, 0, "Design \xC4"); // Windows-1252 A-umlaut
    putText(golden, 256, "SiO2-CHIP12");
    putText(golden, 269, "BK7");
    put<double>(golden, 288, 632.8);
    putText(golden, 296, "Auto");
    put<double>(golden, 320, 2.25);
    putText(golden, 328, "Yes");
    put<std::int16_t>(golden, 332, 3);
    put<std::int16_t>(golden, 334, -4);
    // The fields of one material do not lie together: the crucibles of the second and third sit
    // before the tally at 340, their crystal changes and sweeps after it. The different values in
    // the 16-bit fields make a swap visible.
    put<std::int16_t>(golden, 336, 5);
    put<std::int16_t>(golden, 338, 6);
    put<std::int32_t>(golden, 340, 1);
    putText(golden, 344, "No");
    putText(golden, 348, "Yes");
    put<std::int16_t>(golden, 352, 7);
    put<std::int16_t>(golden, 354, 8);
    put<std::int16_t>(golden, 356, 9);
    putText(golden, 358, "-2.5");

    const TRunSheetRecord r = decodeRunSheetRecord(golden);
    EXPECT_EQ(r.HeaderText, "Design \u00C4");
    EXPECT_EQ(r.OpticalChip, "SiO2-CHIP12");
    EXPECT_EQ(r.ChipSubstrate, "BK7");
    EXPECT_EQ(r.MonitorWavelength, 632.8);
    EXPECT_EQ(r.Cutoff, "Auto");
    EXPECT_EQ(r.OMGain, 2.25);
    EXPECT_EQ(r.XtalChange, "Yes");
    EXPECT_EQ(r.Crucible, 3);
    EXPECT_EQ(r.Sweep, -4);
    EXPECT_EQ(r.Crucible2, 5);
    EXPECT_EQ(r.Crucible3, 6);
    EXPECT_EQ(r.RecordTally, 1);
    EXPECT_EQ(r.XtalChange2, "No");
    EXPECT_EQ(r.XtalChange3, "Yes");
    EXPECT_EQ(r.Sweep2, 7);
    EXPECT_EQ(r.Sweep3, 8);
    EXPECT_EQ(r.IADPower, 9);
    EXPECT_EQ(r.ScalingFactor, "-2.5");
    // Encoding must restore every byte, the zeros between the fields included, and turn the umlaut
    // back into the single byte C4.
    EXPECT_EQ(encodeRunSheetRecord(r), golden);

    EXPECT_THROW(decodeRunSheetRecord(std::span(golden).first(kRunSheetRecordSize - 1)), TruncatedRecord);
}

TEST(RunSheetScalingFactor, LongTextsAreRoundedToFitTheField)
{
    struct Case
    {
        const char* text;
        const char* stored;
    };
    // Five characters fit. A longer number loses decimals by rounding, not by cutting: "-12.75"
    // becomes "-12.8" and "-49.96" becomes "-50.0". A text that is no number is simply cut, as
    // "Offset?" to "Offse".
    for (const Case c : {Case{"-2.5", "-2.5"}, Case{"", ""}, Case{"-12.75", "-12.8"}, Case{"33.333", "33.33"},
                         Case{"-0.1234", "-0.12"}, Case{"-49.96", "-50.0"}, Case{"Offset?", "Offse"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fitScalingFactorText(c.text), c.stored);
    }
    // This number has no decimals to give up, and cutting digits would change its value, so it is
    // refused.
    EXPECT_THROW(fitScalingFactorText("-123456"), StratavueError);
    EXPECT_DOUBLE_EQ(runSheetScalingFactor(""), 0.0);
    EXPECT_THROW(runSheetScalingFactor("x"), FileFormatError);
}

TEST_F(RunSheetFileTest, WrongTallyOrLengthIsRefusedWithTheCompatibilityMessage)
{
    const fs::path path = m_dir / "bad.rst";
    std::vector<TRunSheetRecord> records = assembleRunSheetRecords(runSheet(2));
    // Two layers make nine records, whose last tally should be 36.
    records.back().RecordTally = 35;
    writeRunSheetRecords(path, records);
    try {
        readRunSheetFile(path);
        FAIL() << "a wrong tally was accepted";
    } catch (const FileFormatError& e) {
        EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
    }
    // One byte short of nine whole records.
    std::vector<std::uint8_t> shortFile(kRunSheetRecordSize * 9 - 1, 0);
    writeFileAtomically(path, shortFile);
    EXPECT_THROW(readRunSheetFile(path), FileFormatError);
    // A missing file is an input error, kept apart from a file with bad content.
    EXPECT_THROW(readRunSheetRecords(m_dir / "missing.rst"), FileIoError);
}

TEST_F(RunSheetFileTest, FailedWriteLeavesTheOldFileIntact)
{
    const fs::path path = m_dir / "keep.rst";
    writeRunSheetFile(path, runSheet(3));
    const std::vector<std::uint8_t> before = readFileBytes(path);

    {
        // The block limits the failure to this one save; it has ended before the file is read
        // back.
        const FailingWrites failing;
        EXPECT_THROW(writeRunSheetFile(path, runSheet(12)), FileIoError);
    }
    EXPECT_EQ(readFileBytes(path), before);
    // The save works through a temporary file, so the target's folder is searched for one left
    // behind by the failed attempt.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_FALSE(isSaveTemporaryName(entry.path().filename().string())) << "a temporary file is left";

    setReadOnly(path, true); // run sheets never clear the attribute
    EXPECT_THROW(writeRunSheetFile(path, runSheet(12)), FileIoError);
    EXPECT_EQ(readFileBytes(path), before);
    // Windows does not delete read-only files, so the attribute must go before the temporary
    // folder can be removed.
    setReadOnly(path, false);

    EXPECT_THROW(writeRunSheetFile(m_dir / "no-such-folder" / "x.rst", runSheet(1)), FileIoError);
}

TEST_F(RunSheetFileTest, TextsReadAsNumbersMustBeNumbers)
{
    // Record (0-based) and field of each text, what is stored there, and whether it is taken.
    enum Field
    {
        Header,
        Scaling
    };
    struct Case
    {
        std::size_t record;
        Field field;
        const char* text;
        bool accepted;
    };
    // Several refused texts are ones a lenient number reader would take: "0x3", "0.3e1", which
    // equals 3, and " 3 " with its blanks. "1e400" has the form of a number but overflows a
    // double.
    const Case cases[] = {
        // layer count (record 3), here of a two-layer run sheet
        {2, Header, "2", true},
        {2, Header, "0x3", false},
        {2, Header, "0,3", false},
        {2, Header, "0.3e1", false},
        {2, Header, " 3 ", false},
        {2, Header, "1,2", false},
        {2, Header, "", false},
        // termination-signal windows, whole seconds (records 7 to 9)
        {6, Header, "0", true},
        {6, Header, "abc", false},
        {7, Header, "1e400", false},
        {8, Header, "2.5", false},
        {8, Header, "", false},
        // scaling factors (records 1 to 3): a number or empty
        {0, Scaling, "", true},
        {1, Scaling, "-2.5", true},
        {0, Scaling, "x", false},
        {1, Scaling, "--", false},
        {2, Scaling, "1,5", false},
        {2, Scaling, "nan", false},
    };
    const fs::path path = m_dir / "texts.rst";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record + 1) + ": '" + c.text + "'");
        // Built anew for each case, so one text at a time differs from a valid file and the
        // tallies stay right.
        std::vector<TRunSheetRecord> records = assembleRunSheetRecords(runSheet(2));
        (c.field == Header ? records[c.record].HeaderText : records[c.record].ScalingFactor) = c.text;
        writeRunSheetRecords(path, records);
        try {
            readRunSheetFile(path);
            // Reached only when reading did not throw. A failed expectation is recorded without an
            // exception of the caught type, so the handler below does not run for it.
            EXPECT_TRUE(c.accepted);
        } catch (const FileFormatError& e) {
            EXPECT_FALSE(c.accepted);
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
}

TEST_F(RunSheetFileTest, LayerValuesThatAreNoNumbersAreRefused)
{
    const fs::path path = m_dir / "values.rst";
    // Both values are ordinary bit patterns of a double and survive the encoding, so only a check
    // on reading can stop them.
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        for (const bool gain : {false, true}) {
            // Index 1 is the second of two layers, so its fields are read; wavelength and gain are
            // spoilt in turn to show that each is checked by itself.
            std::vector<TRunSheetRecord> records = assembleRunSheetRecords(runSheet(2));
            (gain ? records[1].OMGain : records[1].MonitorWavelength) = bad;
            writeRunSheetRecords(path, records);
            EXPECT_THROW(readRunSheetFile(path), FileFormatError) << bad << (gain ? " gain" : " wavelength");
            // A record past the layers is not a layer: its fields are not read.
            records = assembleRunSheetRecords(runSheet(2));
            // Index 5 lies past the two layers, among the records that fill the file up to nine.
            records[5].MonitorWavelength = bad;
            writeRunSheetRecords(path, records);
            EXPECT_NO_THROW(readRunSheetFile(path));
        }
    }
}
