/*
 * These tests pin the layout of measured curve files and the checks made when one is read. A file
 * is a row of fixed-size records, and each record carries a curve point, a turning-point number
 * and one header text side by side, so the three lists run down the records in parallel. Round
 * trips check writing against reading, and raw byte access checks the positions themselves. For
 * bad input, a valid set of records is assembled, one field is spoiled, and the low-level writer
 * stores it unchecked. The last test covers saves that fail.
 */
#include "common/MeasuredCurveFile.h"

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

class MeasuredCurveFileTest : public testing::Test
{
protected:
    // The fixture is built anew for each test, so files of the same name in different tests do not
    // meet.
    TempFolder m_dir{"msd"};
};

// Builds a predictable curve: wavelengths 400, 402, 404 and so on, and turning points at 450, 475
// and so on whose values alternate between 84.25 and 91.5.
MeasuredCurve curveOf(std::size_t points, std::size_t turningPoints)
{
    MeasuredCurve c;
    for (std::size_t i = 0; i < points; ++i)
        c.curve.push_back({400.0 + 2.0 * static_cast<double>(i), 80.0 + 0.01 * static_cast<double>(i)});
    for (std::size_t j = 0; j < turningPoints; ++j)
        c.turningPoints.push_back({450.0 + 25.0 * static_cast<double>(j), j % 2 ? 91.5 : 84.25});
    c.quantity = MeasuredQuantity::Transmittance;
    c.substrateName = "BK7";
    c.matchExtrema = true;
    c.highIndexOnLowIndex = true;
    c.angleText = "0";
    c.polarizationText = "Ave";
    // With 15 characters the name is longer than one header text holds, so it is stored in two
    // pieces.
    c.fileName = "TiO2 on BK7.msd";
    return c;
}

// Reads a double straight from the file bytes, with records counted from 0. The copy avoids
// reading from an unaligned address. The caller must stay inside the file, since nothing is
// checked here.
double fieldAt(const std::vector<std::uint8_t>& file, std::size_t record, std::size_t offset)
{
    double v;
    std::memcpy(&v, file.data() + record * kSpectralDataRecordSize + offset, 8);
    return v;
}

// Header texts are stored with their length in the first byte and the characters after it.
std::string textAt(const std::vector<std::uint8_t>& file, std::size_t record)
{
    const std::uint8_t* p = file.data() + record * kSpectralDataRecordSize + SpectralDataOffset::HeaderText;
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

} // namespace

TEST_F(MeasuredCurveFileTest, ShortCurveIsPaddedToFourteenRecordsAndReadsBackExactly)
{
    const fs::path path = m_dir / "five.msd";
    const MeasuredCurve written = curveOf(5, 2);
    writeMeasuredCurveFile(path, written);

    const std::vector<std::uint8_t> file = readFileBytes(path);
    // Five points would need five records, but the header needs more room, so the file is filled
    // up to 14.
    ASSERT_EQ(file.size(), 14 * kSpectralDataRecordSize);
    // Record 4 holds the fifth and last point, 400 + 2 * 4 = 408. The next record is padding with
    // wavelength 0.
    EXPECT_EQ(fieldAt(file, 4, SpectralDataOffset::CurveLambda), 408.0);
    EXPECT_EQ(fieldAt(file, 5, SpectralDataOffset::CurveLambda), 0.0);
    // The turning points use one column twice: for u of them, the first u records hold the
    // wavelengths and the next u the values. With u = 2 the values start at record 2.
    EXPECT_EQ(fieldAt(file, 0, SpectralDataOffset::TurningPoint), 450.0);
    EXPECT_EQ(fieldAt(file, 1, SpectralDataOffset::TurningPoint), 475.0);
    EXPECT_EQ(fieldAt(file, 2, SpectralDataOffset::TurningPoint), 84.25);
    EXPECT_EQ(fieldAt(file, 3, SpectralDataOffset::TurningPoint), 91.5);
    // One header item stands in each record. The ninth gives the number of name pieces, and the
    // pieces follow from the tenth on.
    const char* header[] = {"14", "2", "T", "BK7", "ME", "H", "0", "Ave", "2", "TiO2 on BK7.", "msd", ""};
    for (std::size_t i = 0; i < std::size(header); ++i)
        EXPECT_EQ(textAt(file, i), header[i]) << "record " << i + 1;

    const MeasuredCurve back = readMeasuredCurveFile(path);
    EXPECT_EQ(back.curve, written.curve); // the padding records are not curve points
    EXPECT_EQ(back.turningPoints, written.turningPoints);
    EXPECT_EQ(back.quantity, MeasuredQuantity::Transmittance);
    EXPECT_EQ(back.substrateName, "BK7");
    EXPECT_TRUE(back.matchExtrema);
    EXPECT_TRUE(back.highIndexOnLowIndex);
    EXPECT_EQ(back.angleText, "0");
    EXPECT_EQ(back.polarizationText, "Ave");
    EXPECT_EQ(back.fileName, "TiO2 on BK7.msd");
}

TEST_F(MeasuredCurveFileTest, LongCurvesAndOtherHeaderItemsRoundTrip)
{
    const fs::path path = m_dir / "long.msd";
    // With 501 points no padding is needed, so the record count equals the number of points.
    MeasuredCurve written = curveOf(501, 7);
    written.quantity = MeasuredQuantity::Reflectance;
    written.matchExtrema = false;
    written.highIndexOnLowIndex = false;
    writeMeasuredCurveFile(path, written);
    const std::vector<std::uint8_t> file = readFileBytes(path);
    ASSERT_EQ(file.size(), 501 * kSpectralDataRecordSize);
    EXPECT_EQ(textAt(file, 0), "501");
    // An unset extrema option is stored as an empty text, not as a word of its own.
    EXPECT_EQ(textAt(file, 4), "");
    EXPECT_EQ(textAt(file, 5), "L");

    const MeasuredCurve back = readMeasuredCurveFile(path);
    EXPECT_EQ(back.curve, written.curve);
    EXPECT_EQ(back.turningPoints, written.turningPoints);
    EXPECT_EQ(back.quantity, MeasuredQuantity::Reflectance);
    EXPECT_FALSE(back.matchExtrema);
    EXPECT_FALSE(back.highIndexOnLowIndex);

    // More turning points than half the records: the file grows so that every one fits.
    const MeasuredCurve crowded = curveOf(10, 9);
    writeMeasuredCurveFile(path, crowded);
    // Nine turning points take 2 * 9 = 18 records, more than the ten points and more than the
    // minimum of 14. The curve read back must still have ten points.
    EXPECT_EQ(readSpectralDataRecords(path).size(), 18u);
    EXPECT_EQ(readMeasuredCurveFile(path).turningPoints, crowded.turningPoints);
    EXPECT_EQ(readMeasuredCurveFile(path).curve, crowded.curve);
}

TEST(MeasuredCurveFileName, PiecesOfTwelveCharacters)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> pieces;
    };
    const std::string sixty(60, 'a');
    // Pieces start at the tenth record, so 14 records leave room for five, or 60 characters. A
    // name of exactly 60 is kept whole; the longer one, with 65, is reduced to its first 12
    // characters. An empty name still gives one empty piece.
    const Case cases[] = {
        {"", {""}},
        {"Abc.msd", {"Abc.msd"}},
        {"SiO2 film 2026-12-12.msd", {"SiO2 film 20", "26-12-12.msd"}},
        {"Ta2O5 on BK7 sample.msd", {"Ta2O5 on BK7", " sample.msd"}},
        {sixty,
         {sixty.substr(0, 12), sixty.substr(12, 12), sixty.substr(24, 12), sixty.substr(36, 12),
          sixty.substr(48, 12)}},
        {sixty + "b.msd", {sixty.substr(0, 12)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileNamePieces(c.name), c.pieces) << c.name;
}

TEST_F(MeasuredCurveFileTest, OldFilesPaddedWithZeroRecordsStillRead)
{
    // Records written by hand: three curve points, then zero records up to 14.
    std::vector<TSpectralDataRecord> records(14);
    for (std::size_t i = 0; i < 3; ++i) {
        records[i].CurveLambda = 500.0 + static_cast<double>(i);
        records[i].CurveValue = 90.0;
    }
    const char* header[] = {"14", "0", "T", "BK7", "", "L", "45", "S", "1", "old.msd"};
    for (std::size_t i = 0; i < std::size(header); ++i)
        records[i].HeaderText = header[i];
    const fs::path path = m_dir / "old.msd";
    writeSpectralDataRecords(path, records);

    const MeasuredCurve back = readMeasuredCurveFile(path);
    // The count in the header says 14, but the curve ends where the wavelengths become 0.
    ASSERT_EQ(back.curve.size(), 3u);
    EXPECT_EQ(back.curve[2], (CurvePoint{502.0, 90.0}));
    EXPECT_TRUE(back.turningPoints.empty());
    EXPECT_EQ(back.angleText, "45");
    EXPECT_EQ(back.fileName, "old.msd");
}

TEST_F(MeasuredCurveFileTest, WrongCountsAreRefusedWithTheCompatibilityMessage)
{
    const fs::path path = m_dir / "bad.msd";
    struct Case
    {
        const char* count;
        const char* turningPoints;
        const char* pieces;
        // The default keeps the angle valid, so cases that name only three texts test one of those
        // alone.
        const char* angle = "0";
    };
    // The count must match the 14 records in the file and be written in plain digits, so "14.0"
    // and " 14" fail too. Eight turning points would need 16 records, and six name pieces would
    // end at record 15.
    const Case cases[] = {
        {"15", "0", "1"},
        {"13", "0", "1"},
        {"abc", "0", "1"},
        {"14", "-1", "1"},
        {"1,4", "0", "1"},
        {"0xE", "0", "1"},
        {" 14", "0", "1"},
        {"14.0", "0", "1"},
        {"1.4e1", "0", "1"},
        {"14", "0x1", "1"},
        {"14", "1,2", "1"},
        {"14", "", "1"},
        // more turning points than the records hold: a value would come from another record
        {"14", "8", "1"},
        {"14", "15", "1"},
        // name pieces: a count that is no number or runs past the records
        {"14", "0", "x"},
        {"14", "0", "6"},
        {"14", "0", ""},
        // the angle of incidence of a transmittance curve: a number from 0 to below 90 degrees
        {"14", "0", "1", "abc"},
        {"14", "0", "1", ""},
        {"14", "0", "1", "90"},
        {"14", "0", "1", "-5"},
        {"14", "0", "1", "4,5"},
    };
    for (const Case c : cases) {
        SCOPED_TRACE(std::string(c.count) + " / " + c.turningPoints + " / " + c.pieces);
        // The assembled records are valid with 14 records and one would-be name count, so each
        // refusal comes from the texts replaced below.
        std::vector<TSpectralDataRecord> records = assembleSpectralDataRecords(curveOf(5, 0));
        records[0].HeaderText = c.count;
        records[1].HeaderText = c.turningPoints;
        records[8].HeaderText = c.pieces;
        records[6].HeaderText = c.angle;
        // The records are written directly because writing a curve would work out matching counts
        // again.
        writeSpectralDataRecords(path, records);
        try {
            readMeasuredCurveFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const FileFormatError& e) {
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
    // A transmittance angle with decimals reads; a reflectance curve does not use its angle.
    std::vector<TSpectralDataRecord> angled = assembleSpectralDataRecords(curveOf(5, 0));
    angled[6].HeaderText = "45.5";
    writeSpectralDataRecords(path, angled);
    EXPECT_EQ(readMeasuredCurveFile(path).angleText, "45.5");
    MeasuredCurve reflectance = curveOf(5, 0);
    reflectance.quantity = MeasuredQuantity::Reflectance;
    std::vector<TSpectralDataRecord> unused = assembleSpectralDataRecords(reflectance);
    // An empty angle is refused for transmittance but accepted here, as the curve is a
    // reflectance.
    unused[6].HeaderText = "";
    writeSpectralDataRecords(path, unused);
    EXPECT_EQ(readMeasuredCurveFile(path).quantity, MeasuredQuantity::Reflectance);

    // Seven turning points fill the fourteen records exactly.
    std::vector<TSpectralDataRecord> full = assembleSpectralDataRecords(curveOf(5, 7));
    ASSERT_EQ(full.size(), 14u);
    writeSpectralDataRecords(path, full);
    EXPECT_EQ(readMeasuredCurveFile(path).turningPoints, curveOf(5, 7).turningPoints);

    // Three extra bytes mean the length is no whole number of records.
    writeFileAtomically(path, std::vector<std::uint8_t>(14 * kSpectralDataRecordSize + 3, 0));
    EXPECT_THROW(readMeasuredCurveFile(path), FileFormatError);
}

TEST_F(MeasuredCurveFileTest, PointsWithoutAUsableWavelengthOrValueAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        std::size_t record;
        std::size_t offset;
        double value;
    };
    // Records count from 0. With two turning points, records 0 and 1 hold their wavelengths and
    // records 2 and 3 their values, so the last case spoils the second value. Record 9 is padding
    // behind the five points and is checked as well.
    const Case cases[] = {
        {"NaN wavelength", 2, SpectralDataOffset::CurveLambda, nan},
        {"negative wavelength", 2, SpectralDataOffset::CurveLambda, -500.0},
        {"infinite wavelength", 4, SpectralDataOffset::CurveLambda, inf},
        {"NaN past the curve", 9, SpectralDataOffset::CurveLambda, nan},
        {"NaN value", 1, SpectralDataOffset::CurveValue, nan},
        {"NaN turning point", 0, SpectralDataOffset::TurningPoint, nan},
        {"negative turning point", 1, SpectralDataOffset::TurningPoint, -450.0},
        {"infinite turning-point value", 3, SpectralDataOffset::TurningPoint, -inf},
    };
    const fs::path path = m_dir / "points.msd";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSpectralDataRecord> records = assembleSpectralDataRecords(curveOf(5, 2));
        // The nested conditional below selects one of three members of this record, and its result
        // can be assigned to because all three are doubles.
        TSpectralDataRecord& r = records[c.record];
        (c.offset == SpectralDataOffset::CurveLambda  ? r.CurveLambda
         : c.offset == SpectralDataOffset::CurveValue ? r.CurveValue
                                                      : r.TurningPoint) = c.value;
        writeSpectralDataRecords(path, records);
        try {
            readMeasuredCurveFile(path);
            ADD_FAILURE() << "accepted";
        } catch (const FileFormatError& e) {
            EXPECT_STREQ(e.what(), kIncompatibleFileMessage);
        }
    }
    // A turning-point field past the 2u entries is not read.
    std::vector<TSpectralDataRecord> records = assembleSpectralDataRecords(curveOf(5, 2));
    // Two turning points fill records 0 to 3, so record 4 is the first whose turning-point field
    // has no meaning.
    records[4].TurningPoint = nan;
    writeSpectralDataRecords(path, records);
    EXPECT_EQ(readMeasuredCurveFile(path).turningPoints.size(), 2u);
}

TEST_F(MeasuredCurveFileTest, FailedWriteLeavesTheOldFileIntact)
{
    const fs::path path = m_dir / "keep.msd";
    writeMeasuredCurveFile(path, curveOf(5, 2));
    const std::vector<std::uint8_t> before = readFileBytes(path);

    {
        // The failure lasts only for this block, so the file can be read normally afterwards.
        const FailingWrites failing;
        EXPECT_THROW(writeMeasuredCurveFile(path, curveOf(300, 4)), FileIoError);
    }
    EXPECT_EQ(readFileBytes(path), before);

    // A write-protected file must not be replaced either, and its bytes stay as they were.
    setReadOnly(path, true);
    EXPECT_THROW(writeMeasuredCurveFile(path, curveOf(300, 4)), FileIoError);
    EXPECT_EQ(readFileBytes(path), before);
    // The protection is lifted before the fixture removes its folder.
    setReadOnly(path, false);
}
