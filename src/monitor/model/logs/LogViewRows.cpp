/*
 * Turns log records and their numbers into the cell texts of the two log views. A cell belongs to
 * its caption by position alone: the column tables and the row functions use arrays of the same
 * length, filled in the same order. A readable record goes through dataLogRowTexts or
 * eventLogRowTexts, a damaged one through its own function, which takes no record. The functions
 * keep no state besides the constant column tables.
 */
#include "monitor/model/logs/LogViewRows.h"

#include "common/LogDateTime.h"
#include "common/NumberFormat.h"
#include "monitor/model/logs/ArchiveDates.h"

#include <cstdio>

// The compiler checks only the length here. Swapping two entries without the same swap in
// dataLogRowTexts puts readings under the wrong captions, and an entry too few leaves a null
// caption at the end.
const std::array<LogViewColumn, kDataLogViewColumns>& dataLogViewColumns()
{
    static const std::array<LogViewColumn, kDataLogViewColumns> columns = {{
        {" Record No.", 81},  {"Time", 84},         {"Date", 84},         {"Layer", 54},
        {"Xtal 1 [Hz]", 80},  {"Xtal 2 [Hz]", 80},  {"Xtal 3 [Hz]", 80},  {"Xtal 4 [Hz]", 80},
        {"CH P [Torr]", 80},  {"Gas 1 [sccm]", 80}, {"Gas 2 [sccm]", 80}, {"Rate [A/s]", 80},
        {"Power [%]", 80},    {"Thick [kA]", 80},   {"OM Sgnl [%]", 80},  {"X Rate [A/s]", 80},
        {"Y Rate [A/s]", 80}, {"Z Rate [A/s]", 80}, {"X Power [%]", 80},  {"Y Power [%]", 80},
        {"Z Power [%]", 80},  {"Deposition", 80},   {"Comm-VCX-20", 80},  {"Run Number", 87},
    }};
    return columns;
}

// Same order as the cells of eventLogRowTexts.
const std::array<LogViewColumn, kEventLogViewColumns>& eventLogViewColumns()
{
    static const std::array<LogViewColumn, kEventLogViewColumns> columns = {{
        {" Record No.", 81},
        {"Event", 260},
        {"Run Number", 160},
        {"Layer", 60},
        {"Time", 100},
        {"Date", 100},
        {"State Time", 100},
        {"Process Time", 100},
    }};
    return columns;
}

std::string logTimeText(double logDateTime)
{
    const CivilDateTime c = civilFromLogDateTime(logDateTime);
    char buffer[32];
    // Two digits with leading zeros, so 9 h 5 min 7 s reads "09:05:07".
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", c.hour, c.minute, c.second);
    return buffer;
}

std::array<std::string, kDataLogViewColumns> dataLogRowTexts(const TDataLogRecord& r,
                                                             std::size_t recordNumber)
{
    // One stamp fills both the time and the date cell. SourcePowerX stands twice, under "Power
    // [%]" and under "X Power [%]".
    return {
        std::to_string(recordNumber),
        logTimeText(r.TimeStamp),
        logDateText(r.TimeStamp),
        std::to_string(r.LayerNumber),
        std::to_string(r.XtalFrequency1),
        std::to_string(r.XtalFrequency2),
        std::to_string(r.XtalFrequency3),
        std::to_string(r.XtalFrequency4),
        formatNumber(r.ChamberPressure, "0.00E-0"),
        formatNumber(r.Gas1Flow, "0.00"),
        formatNumber(r.Gas2Flow, "0.00"),
        formatNumber(r.DepositionRate, "0.0"),
        formatNumber(r.SourcePowerX, "0.0"),
        formatNumber(r.Thickness, "0.000"),
        formatNumber(r.OMSignal, "0.00"),
        formatNumber(r.SourceRateX, "0.0"),
        formatNumber(r.SourceRateY, "0.0"),
        formatNumber(r.SourceRateZ, "0.0"),
        formatNumber(r.SourcePowerX, "0.0"),
        formatNumber(r.SourcePowerY, "0.0"),
        formatNumber(r.SourcePowerZ, "0.0"),
        std::to_string(r.Deposition),
        std::to_string(r.CommLink),
        r.RunNumber,
    };
}

std::array<std::string, kEventLogViewColumns> eventLogRowTexts(const TEventLogRecord& r,
                                                               std::size_t recordNumber)
{
    // Layer 0 leaves its cell empty here, while the data log's row prints "0". The two durations
    // are stored as text and pass through unchanged.
    return {
        std::to_string(recordNumber),
        r.Event,
        r.RunNumber,
        r.Layer != 0 ? std::to_string(r.Layer) : std::string(),
        logTimeText(r.StateStart),
        logDateText(r.StateStart),
        r.StateTime,
        r.ProcessTime,
    };
}

std::array<std::string, kDataLogViewColumns> damagedDataLogRowTexts(std::size_t recordNumber)
{
    // The strings start empty, so the 22 cells not set below stay blank.
    std::array<std::string, kDataLogViewColumns> texts;
    texts[0] = std::to_string(recordNumber);
    texts[1] = kDamagedRowText;
    return texts;
}

std::array<std::string, kEventLogViewColumns> damagedEventLogRowTexts(std::size_t recordNumber)
{
    // Cell 1 is the Event column here, not the time.
    std::array<std::string, kEventLogViewColumns> texts;
    texts[0] = std::to_string(recordNumber);
    texts[1] = kDamagedRowText;
    return texts;
}

std::string damagedRecordsNote(const std::string& kind, const std::string& logName, std::size_t damaged,
                               std::size_t records)
{
    if (damaged == 0)
        return {};
    // For "data", "A", 3 and 1000 the finished note is: The data log "A" holds 3 damaged records
    // of 1000; they show as "Damaged record" and are left out of the chart.
    std::string note = "The " + kind + " log \"" + logName + "\" holds " + std::to_string(damaged) + " damaged record" +
                       (damaged == 1 ? "" : "s") + " of " + std::to_string(records) + "; they show as \"" +
                       kDamagedRowText + "\"";
    // Only the exact text "data" adds this clause; another kind is just printed as given.
    if (kind == "data")
        note += " and are left out of the chart";
    return note + ".";
}
