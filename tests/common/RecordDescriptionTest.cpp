/*
 * Checks that a table of field offsets drives the encoding and decoding of fixed-size binary
 * records, using a 44-byte sample record of mixed field types. The tests share the field table and
 * its description; one helper supplies the values and another reads raw bytes without the decoder,
 * so a mistake made alike in both directions still shows. Further tests refuse short input, try
 * altered layouts on the fit check and pin the tally rules for lists of records.
 */
#include "common/RecordDescription.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Pair
{
    std::int16_t low = 0;
    float scale = 0.0f;
};

struct Sample
{
    std::uint8_t code = 0;
    bool flag = false;
    std::uint16_t count = 0;
    std::int32_t signedCount = 0;
    std::uint32_t mask = 0;
    double value = 0.0;
    std::string name;
    Pair pair;
    std::int32_t tally = 0;
};

// The text takes a length byte plus five characters, bytes 24 to 29, so pair.low follows at 30
// without a gap. Bytes 12 to 15 and 40 to 43 belong to no field. The order of the entries matters:
// the fit test changes the name entry by its index, 6.
constexpr RecordField<Sample> kSampleFields[] = {
    recordField<&Sample::code>("code", 0),
    recordField<&Sample::flag>("flag", 1),
    recordField<&Sample::count>("count", 2),
    recordField<&Sample::signedCount>("signedCount", 4),
    recordField<&Sample::mask>("mask", 8),
    recordField<&Sample::value>("value", 16),
    recordText<&Sample::name>("name", 24, 5),
    recordField<&Sample::pair, &Pair::low>("pair.low", 30),
    recordField<&Sample::pair, &Pair::scale>("pair.scale", 32),
    recordField<&Sample::tally>("tally", 36),
};
constexpr RecordDescription<Sample> kSample{44, kSampleFields, TallyRule::StoredSum, &Sample::tally};
// A layout mistake in the table stops the build here, before a test can run.
static_assert(fieldsFit(kSample));

// Copies with memcpy because a cast pointer would break the aliasing and alignment rules. The
// caller keeps offset + sizeof(T) within the bytes; nothing here checks it.
template <typename T> T at(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

Sample filledSample()
{
    Sample s;
    s.code = 0xAB;
    s.flag = true;
    s.count = 0xFEDC;
    s.signedCount = -123456;
    s.mask = 0x89ABCDEF;
    s.value = -2.5e-7;
    s.name = "caf\xc3\xa9"; // "café": four characters in the file
    s.pair = {-2, 0.75f};
    s.tally = 7;
    return s;
}

} // namespace

TEST(RecordDescription, FieldsGoToTheirOffsetsAndComeBack)
{
    const Sample s = filledSample();
    const std::vector<std::uint8_t> bytes = encodeRecord(kSample, s);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(at<std::uint16_t>(bytes, 2), 0xFEDC);
    EXPECT_EQ(at<std::int32_t>(bytes, 4), -123456);
    EXPECT_EQ(at<std::uint32_t>(bytes, 8), 0x89ABCDEFu);
    EXPECT_EQ(at<double>(bytes, 16), -2.5e-7);
    // The length byte counts the stored characters, not the UTF-8 bytes: the name has five bytes
    // in memory but four here, with the last one stored as the single byte E9.
    EXPECT_EQ(bytes[24], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[25]), 4), "caf\xe9");
    EXPECT_EQ(bytes[29], 0); // unused character
    EXPECT_EQ(at<std::int16_t>(bytes, 30), -2);
    EXPECT_EQ(at<float>(bytes, 32), 0.75f);
    EXPECT_EQ(at<std::int32_t>(bytes, 36), 7);
    for (std::size_t padding = 12; padding < 16; ++padding)
        EXPECT_EQ(bytes[padding], 0) << padding;
    for (std::size_t padding = 40; padding < 44; ++padding)
        EXPECT_EQ(bytes[padding], 0) << padding;

    const Sample back = decodeRecord(kSample, bytes);
    EXPECT_EQ(back.code, s.code);
    EXPECT_EQ(back.flag, s.flag);
    EXPECT_EQ(back.count, s.count);
    EXPECT_EQ(back.signedCount, s.signedCount);
    EXPECT_EQ(back.mask, s.mask);
    EXPECT_EQ(back.value, s.value);
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.pair.low, s.pair.low);
    EXPECT_EQ(back.pair.scale, s.pair.scale);
    EXPECT_EQ(back.tally, s.tally);

    // A text too long for its field is cut; writing over existing bytes keeps what lies after it.
    Sample longName = s;
    longName.name = "abcdefgh";
    EXPECT_EQ(decodeRecord(kSample, encodeRecord(kSample, longName)).name, "abcde");
    // The writer starts from the bytes of s, whose text field holds length 4 and "caf\xe9".
    // Writing "ab" sets the length to 2 and replaces two characters, so "f" and E9 stay behind the
    // new text.
    RecordWriter over(bytes);
    longName.name = "ab";
    encodeRecordInto(kSample, longName, over);
    EXPECT_EQ(over.bytes()[24], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&over.bytes()[25]), 4), "abf\xe9");
}

TEST(RecordDescription, ShortRecordsAndRaggedFilesAreRefused)
{
    const std::vector<std::uint8_t> bytes = encodeRecord(kSample, filledSample());
    // One byte short is refused although byte 43 is padding that no field would read.
    EXPECT_THROW(decodeRecord(kSample, std::span(bytes).first(43)), TruncatedRecord);

    const std::vector<Sample> two{filledSample(), Sample{}};
    std::vector<std::uint8_t> file = encodeRecords(kSample, std::span(two));
    ASSERT_EQ(file.size(), 88u);
    EXPECT_EQ(decodeRecords(kSample, file).size(), 2u);
    // 87 bytes are no multiple of 44, so the whole file is refused instead of giving the one
    // complete record.
    file.pop_back();
    EXPECT_THROW(decodeRecords(kSample, file, "x.dat"), FileFormatError);
}

TEST(RecordDescription, FitCheckFindsLayoutMistakes)
{
    struct Case
    {
        const char* what;
        std::size_t nameOffset;
        std::size_t nameCapacity;
        std::size_t size;
        bool withTally;
        bool fits;
    };
    // A text covers capacity + 1 bytes. With capacity 6 it reaches byte 30, where pair.low starts;
    // from offset 23 it begins in the last byte of value. A record of 39 bytes ends at byte 38,
    // but tally needs 36 to 39.
    const Case cases[] = {
        {"as laid out", 24, 5, 44, true, true},
        {"text runs into the next field", 24, 6, 44, true, false},
        {"text overlaps the previous field", 23, 5, 44, true, false},
        {"last field past the record", 24, 5, 39, true, false},
        {"empty text", 24, 0, 44, true, false},
        {"tally rule without its field", 24, 5, 44, false, false},
    };
    for (const Case& c : cases) {
        RecordField<Sample> fields[std::size(kSampleFields)];
        // Each case alters its own copy, so a changed offset cannot reach the next case.
        std::copy(std::begin(kSampleFields), std::end(kSampleFields), fields);
        fields[6].offset = c.nameOffset;
        fields[6].capacity = c.nameCapacity;
        const RecordDescription<Sample> description{c.size, fields, TallyRule::StoredSum,
                                                    c.withTally ? &Sample::tally : nullptr};
        EXPECT_EQ(fieldsFit(description), c.fits) << c.what;
    }
}

TEST(RecordDescription, TallyRulesCheckWhatTheySay)
{
    std::vector<Sample> records(5);
    // Records get their position counted from 1, except the last, which gets the sum of those
    // before it: 1 + 2 + 3 + 4 = 10.
    setRecordTallies(kSample, std::span(records));
    std::vector<std::int32_t> written;
    for (const Sample& r : records)
        written.push_back(r.tally);
    EXPECT_EQ(written, (std::vector<std::int32_t>{1, 2, 3, 4, 10}));
    EXPECT_TRUE(recordTalliesMatch(kSample, std::span<const Sample>(records)));

    struct Case
    {
        std::vector<std::int32_t> tallies;
        bool stored;
        bool position;
    };
    // The position rule ignores the stored tallies before the last. For {2, 2, 4} it wants 1 + 2 =
    // 3 and finds 4; for {5, 0, 3} it finds 3, while the stored sum is 5. An empty list has no
    // last tally and fails both rules.
    const Case cases[] = {
        {{1, 2, 3}, true, true},
        {{2, 2, 4}, true, false}, // the stored tallies sum to the last, the positions do not
        {{5, 0, 3}, false, true}, // the positions sum to the last, the stored tallies do not
        {{0}, true, true},        // one record: the sum of nothing
        {{}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tallyRuleHolds(TallyRule::StoredSum, c.tallies), c.stored) << c.tallies.size();
        EXPECT_EQ(tallyRuleHolds(TallyRule::PositionSum, c.tallies), c.position) << c.tallies.size();
        EXPECT_TRUE(tallyRuleHolds(TallyRule::None, c.tallies));
    }
}

TEST(RecordDescription, FixedTallyLooksAtTheLastRecordOnly)
{
    constexpr RecordDescription<Sample> fixed{44, kSampleFields, TallyRule::Fixed, &Sample::tally, 496};
    static_assert(fieldsFit(fixed));
    std::vector<Sample> records(32);
    // With 32 records the fixed 496 also equals 1 + 2 + ... + 31, so this part cannot tell the
    // fixed rule from a position sum. The direct calls further down can: 7 - 1 is 6, yet 496 is
    // accepted.
    setRecordTallies(fixed, std::span(records));
    EXPECT_EQ(records[0].tally, 1);
    EXPECT_EQ(records[30].tally, 31);
    EXPECT_EQ(records[31].tally, 496);
    EXPECT_TRUE(recordTalliesMatch(fixed, std::span<const Sample>(records)));

    // Whatever the other records hold, only the last one counts; the fixed value does not depend
    // on the number of records.
    const std::int32_t fixedValue = 496;
    EXPECT_TRUE(tallyRuleHolds(TallyRule::Fixed, std::vector<std::int32_t>{7, -1, 496}, fixedValue));
    EXPECT_TRUE(tallyRuleHolds(TallyRule::Fixed, std::vector<std::int32_t>{496}, fixedValue));
    EXPECT_FALSE(tallyRuleHolds(TallyRule::Fixed, std::vector<std::int32_t>{1, 2, 495}, fixedValue));
    EXPECT_FALSE(tallyRuleHolds(TallyRule::Fixed, std::vector<std::int32_t>{}, fixedValue));
    records[31].tally = 495;
    EXPECT_FALSE(recordTalliesMatch(fixed, std::span<const Sample>(records)));
}
