#pragma once

#include <string>

class DataLogReader;

// The first and last dates of the archive data log, as the data log page shows them: blank (" ")
// while the archive holds at most 240 records, else the date part ("dd.mm.yyyy") of its first and
// last record's time stamp.
struct ArchiveDates
{
    static constexpr std::size_t kThreshold = 240;
    std::string start = " ";
    std::string end = " ";
};

ArchiveDates archiveDates(const DataLogReader* archive);

// The date part of a log date-time (days since 30 December 1899) as "dd.mm.yyyy".
std::string logDateText(double logDateTime);
