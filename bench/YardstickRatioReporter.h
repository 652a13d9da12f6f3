#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Console output followed by each case's mean time per iteration as a multiple of the time of the
// case named BM_Yardstick, timed in the same run.
class YardstickRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration)
                m_ns[r.run_name.function_name] = r.GetAdjustedRealTime() * nanosecondsPer(r.time_unit);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double yard = m_ns["BM_Yardstick"];
        for (const auto& [name, ns] : m_ns)
            std::printf("%-22s %12.0f ns  = %10.1f x yardstick (%.0f ns)\n", name.c_str(), ns,
                        yard > 0 ? ns / yard : 0.0, yard);
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1.0;
        }
    }
    std::map<std::string, double> m_ns;
};
