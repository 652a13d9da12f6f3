#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// The log files the monitor window holds open from creation to shutdown: the archive data log
// (opened, created empty when missing), the scratch data log and the scratch event log (created
// empty). Records are fixed-size; their contents are written and read by the logging.
class MonitorLogFiles
{
public:
    static constexpr std::size_t kDataRecordSize = 152;
    static constexpr std::size_t kEventRecordSize = 112;
    // An archive of at most this many records shows no start and end dates.
    static constexpr long long kArchiveDateThreshold = 240;

    static constexpr const char* kArchiveName = "VCX20DL.dml";
    static constexpr const char* kScratchDataName = "VCX20DLF.dml";
    static constexpr const char* kScratchEventName = "VCX20ELF.dml";

    // Opens the three files in the log folder. Throws FileIoError naming the file when one cannot
    // be opened or created.
    void open(const std::filesystem::path& logFolder);
    void close();
    bool isOpen() const { return m_archive.is_open(); }

    long long ArchiveLogCount = 0;
    long long RunDataLogCount = 0;
    long long RunEventLogCount = 0;

    // The date parts ("dd.mm.yyyy") of the archive's first and last records' time stamps; " " for
    // both while the archive holds at most 240 records.
    struct ArchiveDates
    {
        std::string start = " ";
        std::string end = " ";
    };
    ArchiveDates archiveDates();

    std::fstream& archive() { return m_archive; }
    std::fstream& dataLog() { return m_data; }
    std::fstream& eventLog() { return m_event; }

private:
    double archiveTimeStamp(long long record);

    std::fstream m_archive;
    std::fstream m_data;
    std::fstream m_event;
};

// The date part of a date-time counted in days since 30 December 1899, as "dd.mm.yyyy".
std::string logDateText(double days);
