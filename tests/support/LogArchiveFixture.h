/*
 * Builds data log files on disk without running a monitor: records are made from their index,
 * encoded by encodeDataLogRecord and written with POSIX calls. One writer fills every record in
 * sequence, the other places chosen records in a file of zeros. Times are in days, so fixtureDay
 * can supply the start. A file that cannot be opened throws, while a short write aborts the
 * process.
 */
#pragma once

#include "common/LogDateTime.h"
#include "monitor/model/logs/LogRecords.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

// Data logs written straight to disk for the viewers' tests and benchmarks: one record a second
// from a start time, channel values that tell the record apart.

inline TDataLogRecord fixtureDataRecord(double timeStamp, std::size_t i)
{
    TDataLogRecord r;
    r.TimeStamp = timeStamp;
    r.XtalFrequency1 = 5'900'000 - static_cast<std::int32_t>(i % 1000);
    r.XtalFrequency2 = 5'800'000;
    r.XtalFrequency3 = 5'700'000;
    r.XtalFrequency4 = 5'600'000;
    r.ChamberPressure = 2.0e-6 * (1.0 + static_cast<double>(i % 10));
    r.Gas1Flow = 10.0;
    r.Gas2Flow = 5.0;
    r.DepositionRate = static_cast<double>(i % 100) / 10.0;
    r.Thickness = 0.001 * static_cast<double>(i % 1000);
    r.OMSignal = 20.0 + static_cast<double>(i % 60);
    r.SourceRateX = 3.5;
    r.SourcePowerX = 40.0 + static_cast<double>(i % 7);
    // Deposition flips every 300 records and the layer number rises every 600, so each layer has
    // 300 records at 0, then 300 at 1: record 950 has Deposition 1 and LayerNumber 2.
    r.Deposition = static_cast<std::int32_t>(i / 300 % 2);
    r.LayerNumber = static_cast<std::int32_t>(1 + i / 600);
    r.CommLink = 1;
    r.RunNumber = "RUN 7";
    return r;
}

// Writes `count` records, record i stamped start + i seconds (log date-time days).
inline void writeFixtureDataLog(const std::filesystem::path& path, std::size_t count, double start)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.string());
    std::vector<std::uint8_t> block;
    // Counted in records, not bytes: it bounds the memory used however large `count` is.
    constexpr std::size_t kBlock = 4096;
    for (std::size_t at = 0; at < count; at += kBlock) {
        block.clear();
        for (std::size_t i = at; i < std::min(count, at + kBlock); ++i) {
            // A day has 86400 seconds, so record 43200 is stamped start + 0.5.
            const auto bytes =
                encodeDataLogRecord(fixtureDataRecord(start + static_cast<double>(i) / 86400.0, i));
            block.insert(block.end(), bytes.begin(), bytes.end());
        }
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            std::abort();
    }
    ::close(fd);
}

// A sparse log of `count` records: all zero bytes except the records given.
inline void writeSparseDataLog(const std::filesystem::path& path, std::size_t count,
                               const std::vector<std::pair<std::size_t, TDataLogRecord>>& records)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Growing the just emptied file makes its whole length read as zeros without writing them.
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(count * kDataLogRecordSize)) != 0)
        throw std::runtime_error("cannot write " + path.string());
    for (const auto& [index, record] : records) {
        const auto bytes = encodeDataLogRecord(record);
        // Each record goes to its own offset, so the order of `records` is free; a repeated index
        // overwrites, and one at or past `count` lengthens the file.
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(index * kDataLogRecordSize)) !=
            static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    ::close(fd);
}

inline double fixtureDay(int year, int month, int day, int hour = 0)
{
    return logDateTimeFromCivil({year, month, day, hour, 0, 0, 0});
}
