/*
 * Keeps three binary log streams open and reads the first and last time stamps of the archive
 * straight from its fixed-size records. open sets the record counts that archiveDates relies on,
 * so it has to run first.
 */
#include "monitor/model/MonitorLogFiles.h"

#include "common/Errors.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {

void openFile(std::fstream& file, const fs::path& path, bool keepContent)
{
    const auto mode = std::ios::in | std::ios::out | std::ios::binary;
    if (keepContent) {
        // Opening for both reading and writing does not create a missing file, so the second
        // attempt adds trunc to create it.
        file.open(path, mode);
        if (!file.is_open())
            file.open(path, mode | std::ios::trunc);
    } else {
        file.open(path, mode | std::ios::trunc);
    }
    if (!file.is_open())
        throw FileIoError("Cannot open or create the log file '" + path.string() + "'.", path.string());
}

} // namespace

void MonitorLogFiles::open(const fs::path& logFolder)
{
    // A stream that is already open refuses another open, so reopening starts by closing all
    // three.
    close();
    openFile(m_archive, logFolder / kArchiveName, true);
    std::error_code error;
    const auto size = fs::file_size(logFolder / kArchiveName, error);
    // Whole records only: 400 bytes count as 2 records, and the 96 left over are ignored.
    ArchiveLogCount = error ? 0 : static_cast<long long>(size / kDataRecordSize);
    openFile(m_data, logFolder / kScratchDataName, false);
    openFile(m_event, logFolder / kScratchEventName, false);
    RunDataLogCount = 0;
    RunEventLogCount = 0;
}

void MonitorLogFiles::close()
{
    for (std::fstream* file : {&m_archive, &m_data, &m_event})
        if (file->is_open())
            file->close();
}

double MonitorLogFiles::archiveTimeStamp(long long record)
{
    // An earlier read that hit the end would leave the stream failed and make the seek do nothing.
    m_archive.clear();
    m_archive.seekg(static_cast<std::streamoff>(record) * static_cast<std::streamoff>(kDataRecordSize));
    unsigned char bytes[8] = {};
    m_archive.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!m_archive)
        return 0.0;
    // Little-endian IEEE double at offset 0.
    std::uint64_t bits = 0;
    // Starting from the highest byte makes the result independent of the machine's own byte order.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | bytes[i];
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

MonitorLogFiles::ArchiveDates MonitorLogFiles::archiveDates()
{
    ArchiveDates dates;
    // 240 records still give blank dates; 241 give real ones.
    if (!m_archive.is_open() || ArchiveLogCount <= kArchiveDateThreshold)
        return dates;
    dates.start = logDateText(archiveTimeStamp(0));
    dates.end = logDateText(archiveTimeStamp(ArchiveLogCount - 1));
    m_archive.clear();
    return dates;
}

std::string logDateText(double days)
{
    if (!std::isfinite(days))
        return " ";
    // Days since 30 Dec 1899 to a civil date (days from 1970-01-01 is days - 25569).
    long long z = static_cast<long long>(std::floor(days)) - 25569 + 719468;
    // Counts 400-year cycles of 146097 days from 1 March of year 0, rounding down for negative
    // days too. Years run from March, so a leap day falls last and January and February need the
    // year raised by one. For 25569 days, era is 4, yoe 369, doy 306 and mp 10, giving 01.01.1970.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%02lld.%02lld.%04lld", day, month, year);
    return buffer;
}
