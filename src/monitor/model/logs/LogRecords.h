#pragma once

#include "common/RecordDescription.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The records of the production logs: headerless files of fixed-size records without tally.
// Padding and the bytes after a short string's text are written as zeros; readers ignore them.

inline constexpr std::size_t kDataLogRecordSize = 152;
inline constexpr std::size_t kEventLogRecordSize = 112;

// One sample of the data log, one a second.
struct TDataLogRecord
{
    double TimeStamp = 0.0; // +0, log date-time
    std::int32_t XtalFrequency1 = 0, XtalFrequency2 = 0, XtalFrequency3 = 0, XtalFrequency4 = 0; // +8, Hz
    double ChamberPressure = 0.0;                                                                // +24, Torr
    double Gas1Flow = 0.0;                                                                       // +32, sccm
    double Gas2Flow = 0.0;                                                                       // +40, sccm
    double DepositionRate = 0.0;                                                                 // +48, A/s
    double Thickness = 0.0;                                                                      // +56, kA
    double OMSignal = 0.0;                                                                       // +64, %
    double SourceRateX = 0.0, SourceRateY = 0.0, SourceRateZ = 0.0;                              // +72, A/s
    double SourcePowerX = 0.0, SourcePowerY = 0.0, SourcePowerZ = 0.0;                           // +96, %
    std::int32_t Deposition = 0;  // +120, 1 in the state "Deposit"
    std::int32_t LayerNumber = 0; // +124
    std::int32_t CommLink = 0;    // +128, 1 while the controller is connected
    std::string RunNumber;        // +132, string[15]

    bool operator==(const TDataLogRecord&) const = default;
};

// One controller state of the event log.
struct TEventLogRecord
{
    std::string Event;       // +0, string[36]: the state text
    std::string RunNumber;   // +37, string[36]
    std::int32_t Layer = 0;  // +76
    double StateStart = 0.0; // +80, log date-time
    std::string StateTime;   // +88, string[8]: "hh:mm:ss" in the state
    std::string ProcessTime; // +97, string[8]: "hh:mm:ss" since START, empty outside a run

    bool operator==(const TEventLogRecord&) const = default;
};

inline constexpr std::size_t kDataRunNumberChars = 15;
inline constexpr std::size_t kDataLogStampOffset = 0;   // TimeStamp
inline constexpr std::size_t kEventLogStampOffset = 80; // StateStart
inline constexpr std::size_t kEventTextChars = 36;
inline constexpr std::size_t kEventTimeChars = 8;

const RecordDescription<TDataLogRecord>& dataLogRecordDescription();
const RecordDescription<TEventLogRecord>& eventLogRecordDescription();

std::vector<std::uint8_t> encodeDataLogRecord(const TDataLogRecord& record);
std::vector<std::uint8_t> encodeEventLogRecord(const TEventLogRecord& record);

// The date-times a log's records can carry (log date-time days): none before the program's epoch
// of use, none after the log's last write, none long before its first record.
inline constexpr double kLogEpochOfUse = 36526.0; // 1 January 2000
inline constexpr double kLogDateTimeEnd = 2958466.0; // 1 January 10000
struct LogTimeSpan
{
    double earliest = kLogEpochOfUse;
    double latest = kLogDateTimeEnd;
};

// Whether a data record's stored bytes are a record the program can have written: the run
// number's length within its field, the stamp finite and inside `span`, every reading finite and
// within its physical range (crystal frequencies 0 to 100 MHz, pressure 0 to 10,000 Torr, the
// others within +-1e6 in their units), the layer 0 to 1,000,000, the two flags 0 or 1. A
// zero-filled record (what a power cut leaves) and random bytes are not.
bool dataLogRecordSound(std::span<const std::uint8_t> bytes, const LogTimeSpan& span = {});
// Whether an event record's stored bytes are sound: every short string's length within its field
// and the state start inside `span` and never before the program's epoch of use.
bool eventLogRecordSound(std::span<const std::uint8_t> bytes, const LogTimeSpan& span = {});

// The message log kept beside a run's event log: a text file of lines of kMessageRecordSize bytes,
// each a note padded with blanks and ended by CR LF (whole records, so that a torn last line is
// cut like a log record's). A note longer than a line goes on in the lines after it, indented.
inline constexpr std::size_t kMessageRecordSize = 128;
std::vector<std::vector<std::uint8_t>> encodeMessageRecords(const std::string& note);
