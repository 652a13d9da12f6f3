#pragma once

#include "monitor/model/logs/LogRecords.h"

#include <array>
#include <cstddef>
#include <string>

// The texts of one row of the data-log and event-log views. Times read "hh:mm:ss" and dates
// "dd.mm.yyyy", as the data log page shows the archive's dates.

inline constexpr int kDataLogViewColumns = 24;
inline constexpr int kEventLogViewColumns = 8;

struct LogViewColumn
{
    const char* caption;
    int width; // pixels
};
const std::array<LogViewColumn, kDataLogViewColumns>& dataLogViewColumns();
const std::array<LogViewColumn, kEventLogViewColumns>& eventLogViewColumns();

// `recordNumber` is the row's number as shown (row index + the view's base).
std::array<std::string, kDataLogViewColumns> dataLogRowTexts(const TDataLogRecord& record,
                                                             std::size_t recordNumber);
std::array<std::string, kEventLogViewColumns> eventLogRowTexts(const TEventLogRecord& record,
                                                               std::size_t recordNumber);

// A damaged record's row: its number, then kDamagedRowText where its time or event would stand;
// the rest is empty, so that nothing from its bytes passes for a reading.
inline constexpr const char* kDamagedRowText = "Damaged record";
std::array<std::string, kDataLogViewColumns> damagedDataLogRowTexts(std::size_t recordNumber);
std::array<std::string, kEventLogViewColumns> damagedEventLogRowTexts(std::size_t recordNumber);

// What a log's viewer says when it opens a log with damaged records: "The data log "NAME" holds 3
// damaged records of 1000; ..."; empty when none is damaged. `kind` is "data" or "event".
std::string damagedRecordsNote(const std::string& kind, const std::string& logName, std::size_t damaged,
                               std::size_t records);

// "hh:mm:ss" and "dd.mm.yyyy" of a log date-time.
std::string logTimeText(double logDateTime);
