/*
 * Turns the time stamps of the archive's outermost sound records into the two dates shown, both or
 * neither: a missing, short or unreadable archive gives blank ones.
 */
#include "monitor/model/logs/ArchiveDates.h"

#include "common/Errors.h"
#include "common/LogDateTime.h"
#include "monitor/model/logs/LogReader.h"

#include <cstdio>
#include <stdexcept>

ArchiveDates archiveDates(const DataLogReader* archive)
{
    ArchiveDates dates;
    if (archive == nullptr)
        return dates;
    const std::size_t count = archive->recordCount();
    if (count <= ArchiveDates::kThreshold)
        return dates;
    try {
        // More than 240 records are certain here, so count - 1 cannot wrap around.
        const std::optional<std::size_t> first = soundRecordIndex(*archive, 0, true);
        const std::optional<std::size_t> last = soundRecordIndex(*archive, count - 1, false);
        if (!first || !last)
            return ArchiveDates();
        // If the second read throws, start is already filled; the handler therefore returns a new
        // object instead of dates.
        dates.start = logDateText(archive->read(*first).record.TimeStamp);
        dates.end = logDateText(archive->read(*last).record.TimeStamp);
    } catch (const std::exception&) {
        // An archive that cannot be read shows no dates.
        return ArchiveDates();
    }
    return dates;
}

std::string logDateText(double logDateTime)
{
    const CivilDateTime civil = civilFromLogDateTime(logDateTime);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", civil.day, civil.month, civil.year);
    return buffer;
}
