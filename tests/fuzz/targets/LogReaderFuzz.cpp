#include "FuzzTarget.h"

#include "monitor/model/logs/LogBrowser.h"
#include "monitor/model/logs/LogReader.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Every record of a log, as the viewers and the browser read them (at most a few thousand).
template <typename Reader> void readAll(const fs::path& path)
{
    const Reader reader(path);
    const std::size_t count = std::min<std::size_t>(reader.recordCount(), 4096);
    for (std::size_t i = 0; i < count; ++i)
        (void)reader.read(i);
    (void)reader.tailBytes();
}

} // namespace

// The input is a data log and an event log at once, and its first line a run log's file name.
SV_FUZZ_TARGET(LogReader)
{
    const std::string text = fuzzText(data, size);
    const std::string name = text.substr(0, std::min(text.find('\n'), std::size_t(80)));
    const LogFileName split = splitLogFileName(name);
    LogRun run;
    run.runSheet = split.runSheet;
    run.stamp = split.rest;
    (void)run.title();

    const fs::path folder = fuzzFolder("LogReader");
    const fs::path log = folder / "AR2 D-3-7-09 T-14-05-09.dml";
    {
        std::ofstream out(log, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        readAll<DataLogReader>(log);
        readAll<EventLogReader>(log);
        const LogListing listing = listLogFiles(folder);
        for (const std::string& runSheet : listing.runSheets)
            for (const LogRun& found : runsOfRunSheet(listing, folder, runSheet))
                (void)found.title();
    } catch (const StratavueError&) {
    }
    return 0;
}
