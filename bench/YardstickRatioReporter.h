#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Console output followed by each case's mean time per iteration (the fastest repetition) as a
// multiple of its yardstick's time in the same run. A case's yardstick is the case "<stem>_Yardstick" with the longest stem the
// case's name starts with (BM_A_Stack and BM_A_Stack_Matrix against BM_A_Stack_Yardstick), else the
// case named BM_Yardstick. A yardstick with a "per_layer_pt" counter prints it beside the ratio.
class YardstickRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            m_failed = m_failed || r.error_occurred;
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            // With repetitions the fastest one counts: the least disturbed by the rest of the machine.
            const std::string& name = r.run_name.function_name;
            const double ns = r.GetAdjustedRealTime() * nanosecondsPer(r.time_unit);
            const bool first = m_ns.find(name) == m_ns.end();
            if (first)
                m_order.push_back(name);
            if (!first && ns >= m_ns[name])
                continue;
            m_ns[name] = ns;
            const auto c = r.counters.find("per_layer_pt");
            if (c != r.counters.end())
                m_perLayerPoint[name] = c->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %14s %12s   %s\n", "case", "time", "ratio", "yardstick");
        for (const std::string& name : m_order) {
            const std::string yard = yardstickOf(name);
            const double ns = m_ns[name];
            const double yardNs = yard.empty() ? 0.0 : m_ns[yard];
            std::printf("%-34s %12.0f ns = %8.3f x %s (%.0f ns", name.c_str(), ns,
                        yardNs > 0 ? ns / yardNs : 0.0, yard.empty() ? "(none)" : yard.c_str(), yardNs);
            const auto per = m_perLayerPoint.find(yard);
            if (per != m_perLayerPoint.end())
                std::printf(", %.2f ns per layer x point", per->second * 1e9);
            std::printf(")\n");
        }
        std::fflush(stdout);
    }

    // Whether some case stopped with an error (SkipWithError).
    bool failed() const { return m_failed; }

private:
    std::string yardstickOf(const std::string& name) const
    {
        static const std::string suffix = "_Yardstick";
        std::string best;
        std::size_t bestStem = 0;
        for (const auto& [other, ns] : m_ns) {
            if (other.size() <= suffix.size() ||
                other.compare(other.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::size_t stem = other.size() - suffix.size();
            if (name.compare(0, stem, other, 0, stem) == 0 && stem > bestStem)
                best = other, bestStem = stem;
        }
        if (best.empty() && m_ns.count("BM_Yardstick"))
            best = "BM_Yardstick";
        return best;
    }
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
    std::map<std::string, double> m_ns, m_perLayerPoint;
    std::vector<std::string> m_order;
    bool m_failed = false;
};

// A benchmark program's main: runs the registered benchmarks and prints each one's ratio to its yardstick.
inline int runBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    YardstickRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0; // a case that stopped with an error fails the run
}
