#pragma once

#include "monitor/model/link/SerialPort.h"

#include <string>
#include <vector>

// A serial port whose cable a test can pull and plug back: open unless `missing` (failing with
// `openFailure`), line signals present while `cable` is in, everything sent kept in `sent` (each
// write also in `writes`).
struct FakeSerialPort : SerialPort
{
    bool missing = false;
    bool cable = true;
    bool opened = false;
    int opens = 0, closes = 0, purges = 0;
    std::string sent;
    std::vector<std::string> writes;
    SerialSettings current;
    std::string openFailure = "No such file or directory";

    bool open() override
    {
        ++opens;
        if (!missing)
            opened = true;
        return opened;
    }
    void close() override
    {
        ++closes;
        opened = false;
    }
    bool isOpen() const override { return opened; }
    std::string openError() const override { return missing ? openFailure : std::string(); }
    unsigned lineSignals() override { return opened && cable ? SerialLine::Cts | SerialLine::Dsr : 0u; }
    void purgeTransmit() override { ++purges; }
    std::size_t write(std::string_view bytes) override
    {
        if (!opened || (current.checkLineStatus && lineSignals() == 0))
            return 0;
        sent += bytes;
        writes.emplace_back(bytes);
        return bytes.size();
    }
    const SerialSettings& settings() const override { return current; }
    void setSettings(const SerialSettings& settings) override { current = settings; }
};
