/*
 * Holds the byte layout of data and event log records and judges whether raw bytes can be a sound
 * record. The field tables drive encoding here and are handed out for decoding, while the sound
 * checks read the same offsets directly from the bytes, so a layout change has to be made in both
 * places. Each check tests the size before it looks at text lengths and the stamp, and data
 * records must also pass the reading ranges. Free text for messages is separately cut into
 * fixed-size lines.
 */
#include "monitor/model/logs/LogRecords.h"

#include "common/RecordIo.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

using D = TDataLogRecord;
using E = TEventLogRecord;

// The numbers are byte offsets in the stored record: the stamp fills bytes 0 to 7 and the four
// frequencies take four bytes each from 8 to 23. Moving one makes logs already written decode
// wrongly.
constexpr RecordField<D> kDataLogFields[] = {
    recordField<&D::TimeStamp>("TimeStamp", 0),
    recordField<&D::XtalFrequency1>("XtalFrequency1", 8),
    recordField<&D::XtalFrequency2>("XtalFrequency2", 12),
    recordField<&D::XtalFrequency3>("XtalFrequency3", 16),
    recordField<&D::XtalFrequency4>("XtalFrequency4", 20),
    recordField<&D::ChamberPressure>("ChamberPressure", 24),
    recordField<&D::Gas1Flow>("Gas1Flow", 32),
    recordField<&D::Gas2Flow>("Gas2Flow", 40),
    recordField<&D::DepositionRate>("DepositionRate", 48),
    recordField<&D::Thickness>("Thickness", 56),
    recordField<&D::OMSignal>("OMSignal", 64),
    recordField<&D::SourceRateX>("SourceRateX", 72),
    recordField<&D::SourceRateY>("SourceRateY", 80),
    recordField<&D::SourceRateZ>("SourceRateZ", 88),
    recordField<&D::SourcePowerX>("SourcePowerX", 96),
    recordField<&D::SourcePowerY>("SourcePowerY", 104),
    recordField<&D::SourcePowerZ>("SourcePowerZ", 112),
    recordField<&D::Deposition>("Deposition", 120),
    recordField<&D::LayerNumber>("LayerNumber", 124),
    recordField<&D::CommLink>("CommLink", 128),
    recordText<&D::RunNumber>("RunNumber", 132, kDataRunNumberChars),
};
constexpr RecordDescription<D> kDataLogRecord{kDataLogRecordSize, kDataLogFields};
static_assert(fieldsFit(kDataLogRecord));

constexpr RecordField<E> kEventLogFields[] = {
    recordText<&E::Event>("Event", 0, kEventTextChars),
    recordText<&E::RunNumber>("RunNumber", 37, kEventTextChars),
    recordField<&E::Layer>("Layer", 76),
    recordField<&E::StateStart>("StateStart", 80),
    recordText<&E::StateTime>("StateTime", 88, kEventTimeChars),
    recordText<&E::ProcessTime>("ProcessTime", 97, kEventTimeChars),
};
constexpr RecordDescription<E> kEventLogRecord{kEventLogRecordSize, kEventLogFields};
static_assert(fieldsFit(kEventLogRecord));

// A stored text starts with a byte holding its length, so a length above the field's capacity
// shows that the bytes are no such record. The index is unchecked; callers test the record size
// first.
bool lengthWithin(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t capacity)
{
    return bytes[offset] <= capacity;
}

// Both bounds are inclusive; NaN and the infinities fail whatever the bounds.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// The widest ranges a plant's readings take, in the record's units.
struct ReadingRange
{
    // Must match the field's offset in kDataLogFields.
    std::size_t offset;
    double low;
    double high;
};
constexpr double kReadingLimit = 1e6;
constexpr ReadingRange kDoubleReadings[] = {
    // Chamber pressure, Torr: 10^(gauge volts - adjustment), so a gauge adjustment that does not
    // match the gauge reads far above the atmosphere and is still a reading, never below zero.
    {24, 0.0, 1e12},
    {32, -kReadingLimit, kReadingLimit},  // gas 1 flow, sccm
    {40, -kReadingLimit, kReadingLimit},  // gas 2 flow, sccm
    {48, -kReadingLimit, kReadingLimit},  // deposition rate, A/s
    {56, -kReadingLimit, kReadingLimit},  // thickness, kA
    {64, -kReadingLimit, kReadingLimit},  // OM signal, %
    {72, -kReadingLimit, kReadingLimit},  // source rates X, Y, Z, A/s
    {80, -kReadingLimit, kReadingLimit},
    {88, -kReadingLimit, kReadingLimit},
    {96, -kReadingLimit, kReadingLimit},  // source powers X, Y, Z, %
    {104, -kReadingLimit, kReadingLimit},
    {112, -kReadingLimit, kReadingLimit},
};
// These fields are stored as 32-bit integers, which a double holds exactly, so the comparison
// loses nothing. A flag of 2 at offset 120 is enough to make the whole record damaged.
constexpr ReadingRange kWholeReadings[] = {
    {8, 0.0, 100e6}, // crystal frequencies 1 to 4, Hz
    {12, 0.0, 100e6},
    {16, 0.0, 100e6},
    {20, 0.0, 100e6},
    {120, 0.0, 1.0},       // deposition flag
    {124, 0.0, 1'000'000}, // layer number
    {128, 0.0, 1.0},       // link flag
};

// A record's stamp: inside the log's span and never before the program's epoch of use.
bool stampWithin(double stamp, const LogTimeSpan& span)
{
    // Taking the later of the two starts keeps the epoch in force even when the span's own start
    // lies before it. A stamp equal to span.latest passes, one equal to kLogDateTimeEnd does not.
    return std::isfinite(stamp) && stamp >= std::max(span.earliest, kLogEpochOfUse) && stamp <= span.latest &&
           stamp < kLogDateTimeEnd;
}

// One reading out of range rejects the record. The doubles and the integers have separate tables
// because their bytes are decoded differently.
bool readingsPlausible(std::span<const std::uint8_t> bytes)
{
    const RecordReader in(bytes);
    for (const ReadingRange& r : kDoubleReadings)
        if (!within(in.doubleAt(r.offset), r.low, r.high))
            return false;
    for (const ReadingRange& r : kWholeReadings)
        if (!within(in.int32At(r.offset), r.low, r.high))
            return false;
    return true;
}

} // namespace

const RecordDescription<TDataLogRecord>& dataLogRecordDescription()
{
    return kDataLogRecord;
}

const RecordDescription<TEventLogRecord>& eventLogRecordDescription()
{
    return kEventLogRecord;
}

std::vector<std::uint8_t> encodeDataLogRecord(const TDataLogRecord& record)
{
    return encodeRecord(kDataLogRecord, record);
}

std::vector<std::uint8_t> encodeEventLogRecord(const TEventLogRecord& record)
{
    return encodeRecord(kEventLogRecord, record);
}

bool dataLogRecordSound(std::span<const std::uint8_t> bytes, const LogTimeSpan& span)
{
    // The size test must stay first: && stops there for a short span, so the later tests do not
    // read past its end. Bytes beyond the record size are ignored.
    return bytes.size() >= kDataLogRecordSize && lengthWithin(bytes, 132, kDataRunNumberChars) &&
           stampWithin(RecordReader(bytes).doubleAt(kDataLogStampOffset), span) && readingsPlausible(bytes);
}

bool eventLogRecordSound(std::span<const std::uint8_t> bytes, const LogTimeSpan& span)
{
    // The offsets 0, 37, 88 and 97 are the length bytes of the four texts in kEventLogFields.
    return bytes.size() >= kEventLogRecordSize && lengthWithin(bytes, 0, kEventTextChars) &&
           lengthWithin(bytes, 37, kEventTextChars) &&
           stampWithin(RecordReader(bytes).doubleAt(kEventLogStampOffset), span) &&
           lengthWithin(bytes, 88, kEventTimeChars) && lengthWithin(bytes, 97, kEventTimeChars);
}

// Cuts the note into records of equal size, each ending in CR LF, with those after the first
// indented.
std::vector<std::vector<std::uint8_t>> encodeMessageRecords(const std::string& note)
{
    // The last two bytes of a record are kept for CR LF.
    constexpr std::size_t kText = kMessageRecordSize - 2;
    constexpr std::string_view kIndent = "    ";
    std::vector<std::vector<std::uint8_t>> records;
    std::size_t at = 0;
    // The body runs once even for an empty note, which gives a single blank record.
    do {
        const std::string_view lead = records.empty() ? std::string_view() : kIndent;
        // The indent uses up room in the line: if kText were 78, a plain 160-byte note would be
        // cut into 78, 74 and 8 bytes.
        std::size_t end = std::min(note.size(), at + kText - lead.size());
        // A line never ends inside a character's UTF-8 sequence.
        while (end < note.size() && end > at && (static_cast<unsigned char>(note[end]) & 0xC0) == 0x80)
            --end;
        // Filling with blanks first pads a short line to the full record size.
        std::vector<std::uint8_t> record(kMessageRecordSize, ' ');
        std::copy(lead.begin(), lead.end(), record.begin());
        std::copy(note.begin() + std::ptrdiff_t(at), note.begin() + std::ptrdiff_t(end),
                  record.begin() + std::ptrdiff_t(lead.size()));
        // Line breaks inside the note would end the line early, so each becomes a blank, leaving
        // the length unchanged. This has to come before the record's own CR LF is set, or that
        // would be blanked too.
        for (std::uint8_t& byte : record)
            if (byte == '\r' || byte == '\n')
                byte = ' ';
        record[kText] = '\r';
        record[kText + 1] = '\n';
        records.push_back(std::move(record));
        // The next record starts at the cut actually made, so bytes given back by the step above
        // are not lost.
        at = end;
    } while (at < note.size());
    return records;
}
