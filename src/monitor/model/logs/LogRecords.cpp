#include "monitor/model/logs/LogRecords.h"

#include "common/RecordIo.h"

#include <cmath>

namespace {

using D = TDataLogRecord;
using E = TEventLogRecord;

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

bool lengthWithin(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t capacity)
{
    return bytes[offset] <= capacity;
}

// A date-time the program can have written: after the calendar's day 0 (a zero-filled record,
// what a power cut leaves, holds 0 there) and before the year 10000; NaN, infinities and absurd
// values such as 1e300 or -1e9 are not.
bool stampAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    constexpr double kPastLastDay = 2958466.0; // 1.1.10000
    const double stamp = RecordReader(bytes).doubleAt(offset);
    return std::isfinite(stamp) && stamp > 0.0 && stamp < kPastLastDay;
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

bool dataLogRecordSound(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kDataLogRecordSize && stampAt(bytes, 0) &&
           lengthWithin(bytes, 132, kDataRunNumberChars);
}

bool eventLogRecordSound(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= kEventLogRecordSize && lengthWithin(bytes, 0, kEventTextChars) &&
           lengthWithin(bytes, 37, kEventTextChars) && stampAt(bytes, 80) &&
           lengthWithin(bytes, 88, kEventTimeChars) && lengthWithin(bytes, 97, kEventTimeChars);
}
