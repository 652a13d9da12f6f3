// How close whole monitored runs end their layers: seeded runs of the six-layer fixture on the
// deterministic harness (monitor session against the in-process controller simulator), with noise
// on the deposition rate and on the optical readings and a tooling error in the simulator's truth.
// For each layer kind it reports the error of the true thickness at the layer's end against the
// design, and of the stop against the exact stop on the chip as it was actually deposited: the
// layers below at their true thicknesses from the trace, the growing layer's signal computed by the
// simulator's own chip optics, and the monitor's termination row applied to that noiseless signal
// (the level the row names, or the turning point it counts). It also reports how many simulated
// seconds a wall second and a CPU second run. This measures accuracy, not speed: there is no yardstick.
//
//   MonitorFidelityBench [--jobs N] [runs=200] [first seed=1] [rate factors=1,0.5,3,5,20]
//
// The seeds are independent runs: N worker threads (the hardware's threads by default) share them
// out, each with its own data folders; the tables are the same for any N.
//
// The rate factors are the plant's rates as multiples of the run sheet's: each gets its own runs
// and tables. The plant deposits near 12 A/s throughout; the run sheet's rate is 12 A/s over the
// factor, so every case gives the monitor the same number of samples a layer.
//
// Exits non-zero when a run does not reach "Process End", a layer has no exact stop, or the exact
// stop computed on the chip as designed misses the design (the check of the computation itself).
#include "support/ExactStop.h"
#include "support/SimulatorTrace.h"
#include "support/SixLayerFixture.h"

#include "common/GridSheet.h"
#include "monitor/model/optical/LayerTermination.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The fixture's layers by what ends them: 1 and 4 end on a level past their first turning point,
// 2 on its second turning point, 5 on its level shortly before its first turning point, 3 by the
// crystal and 6 by time and power.
const std::vector<std::pair<std::string, std::vector<int>>> kKinds = {
    {"level", {1, 4}}, {"turning point", {2}}, {"near turning point", {5}}, {"crystal", {3}}, {"T&P", {6}}};

// The plant's noise and the simulator's truth against what the monitor assumes.
constexpr double kRateNoisePct = 3.0;
constexpr double kNoiseCounts = 2.0;
constexpr double kToolingFactor = 1.03;

// One layer of one run.
struct LayerResult
{
    double designNm = 0.0; // the chip's design (optical) or the layer's design (crystal, T&P)
    double targetNm = 0.0; // what the stop is measured against: the chip's design or the crystal's target
    double thicknessErrorNm = 0.0;
    double stopErrorNm = 0.0;
    double limitNm = 0.0; // 0: no stop limit (crystal, T&P)
};

struct Stats
{
    double mean = 0.0, p95 = 0.0, worst = 0.0;
};

// Mean (signed), 95th percentile of the magnitude (nearest rank) and the value of largest magnitude.
Stats statsOf(const std::vector<double>& v)
{
    Stats s;
    if (v.empty())
        return s;
    std::vector<double> mags;
    for (double x : v) {
        s.mean += x / static_cast<double>(v.size());
        mags.push_back(std::abs(x));
        if (std::abs(x) > std::abs(s.worst))
            s.worst = x;
    }
    std::sort(mags.begin(), mags.end());
    s.p95 = mags[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(mags.size()))) - 1];
    return s;
}

// What one seeded run left: its layers against the design and their exact stops, what failed, and
// its simulated and wall time.
struct RunOutcome
{
    std::map<int, std::vector<LayerResult>> layers;
    std::string failed;
    std::string designCheck; // the check of the computation, on the first run at the run sheet's rate
    bool designMissed = false;
    double simulatedS = 0.0, wallS = 0.0;
};

// One worker's data folders with the six-layer run sheet at one rate; it runs seeds one after the
// other, each in its own folder, so that workers share nothing but the program folder.
class FidelityWorker : public SixLayerFixture
{
public:
    void TestBody() override {}

    explicit FidelityWorker(double rateFactor) : m_rateFactor(rateFactor)
    {
        // The plant near 12 A/s, the run sheet's rate 12 A/s over the factor.
        writeSixLayers(static_cast<float>(12.0 / rateFactor));
    }

    RunOutcome runSeed(std::uint64_t seed, bool checkDesign)
    {
        RunOutcome out;
        const fs::path folder = m_dir.path() / ("run-" + std::to_string(seed));
        fs::create_directories(folder);
        for (const std::string& logs : {m_folders.LogDataFolder, m_folders.LogEventFolder})
            fs::remove_all(logs);
        DeterministicRun::Options options;
        options.seed = seed;
        options.rateNoisePct = kRateNoisePct;
        options.plant = [factor = m_rateFactor](DepositionProcess::Options& o) { o.rateFactor = factor; };
        ScenarioTruth truth;
        truth.noiseCounts = kNoiseCounts;
        truth.toolingFactor = kToolingFactor;
        const auto wallStart = std::chrono::steady_clock::now();
        {
            DeterministicRun run(m_folders, folder, options);
            const auto clockStart = run.clock.now();
            out.failed = prepareSixLayers(run, truth);
            if (out.failed.empty() && !run.start("E1").allowed)
                out.failed = "START refused";
            if (out.failed.empty() && !run.runToProcessEnd(3h))
                out.failed = "no Process End in layer " + std::to_string(run.state.Layer.CurrentLayer);
            out.simulatedS = std::chrono::duration<double>(run.clock.now() - clockStart).count();
            out.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            if (out.failed.empty()) {
                if (checkDesign)
                    out.designMissed = !checkDesignChip(run, out.designCheck);
                out.failed = measure(run, readTrace(run.tracePath(), false), out.layers);
            }
        }
        fs::remove_all(folder);
        return out;
    }

private:
    double m_rateFactor = 1.0;

    // The computation checked on the chip as designed: there each optical layer's exact stop is
    // its design thickness, whatever its termination row (the row comes from the same design).
    static bool checkDesignChip(DeterministicRun& run, std::string& text)
    {
        const RunSheetModel& sheet = run.session.process().runSheet;
        const GridSheet& basic = sheet.F1Book1;
        bool good = true;
        text += "exact stops on the chip as designed (the check of the computation):\n";
        for (const auto& l : run.scenario.layers) {
            const auto designed = [&](int r) {
                return ChipOptics::Deposited{basic.text(r, BasicCol::Material),
                                             basic.number(r, BasicCol::ScaledOMThickness)};
            };
            const double design = basic.number(l.layer, BasicCol::ScaledOMThickness);
            LayerCurve curve(l, chipLayersBelow(run.scenario, l.layer, designed),
                             basic.text(l.layer, BasicCol::Material), 1.5 * design + 30.0);
            const TerminationRow row = TerminationRow::fromGrid(sheet.F1Book3, l.layer);
            const std::optional<double> stop = exactStop(curve, row);
            const bool close = stop && std::abs(*stop - design) <= 0.05;
            good = good && close;
            char line[256];
            std::snprintf(line, sizeof line,
                          "  layer %d: cycles %g, end %s, relative %s: exact %.4f nm, design %.4f nm%s\n",
                          l.layer, row.cycles, row.endSignal.c_str(), row.relativeText.c_str(),
                          stop.value_or(NAN), design, close ? "" : "  <- MISSES");
            text += line;
        }
        return good;
    }

    // Each layer of the run against the design and its exact stop; empty, or what was missing.
    static std::string measure(DeterministicRun& run, const Trace& trace,
                               std::map<int, std::vector<LayerResult>>& results)
    {
        const RunSheetModel& sheet = run.session.process().runSheet;
        const GridSheet& basic = sheet.F1Book1;
        for (int r = 1; r <= run.session.process().RunLayerCount; ++r) {
            if (!trace.layers.contains(r))
                return "layer " + std::to_string(r) + " has no end in the trace";
            const Trace::Layer& end = trace.layers.at(r);
            const TerminationRow row = TerminationRow::fromGrid(sheet.F1Book3, r);
            LayerResult out;
            if (row.cutoff == "Crystal" || row.cutoff == "T&P") {
                // The crystal against its target; the thickness by the crystal's tooling.
                const double target = basic.number(r, BasicCol::CrystalThickness);
                const double design = basic.number(r, BasicCol::DesignThickness);
                const double crystalNm = end.crystalKA * 100.0;
                out.designNm = design;
                out.targetNm = target;
                out.stopErrorNm = crystalNm - target;
                out.thicknessErrorNm = (crystalNm - target) * design / target;
            } else {
                const std::optional<OpticalLayerStop> stop = opticalLayerStop(run.scenario, sheet, trace, r);
                if (!stop)
                    return "layer " + std::to_string(r) + " is on no chip";
                if (!stop->exactNm)
                    return "layer " + std::to_string(r) + ": the chip as deposited never reaches the stop";
                out.designNm = out.targetNm = stop->designNm;
                out.thicknessErrorNm = stop->endNm - out.designNm;
                out.stopErrorNm = stop->endNm - *stop->exactNm;
                out.limitNm = stop->limitNm;
            }
            results[r].push_back(out);
        }
        return {};
    }
};

// How fast the runs at one rate went: each run's own speed, and all of them together against the
// wall and against the CPU time of the whole process (every worker and log thread).
struct Speeds
{
    std::vector<double> perRun; // simulated seconds per wall second of each run
    double simulatedS = 0.0, wallS = 0.0, cpuS = 0.0;
    int jobs = 1;
};

void report(int runs, std::uint64_t firstSeed, double rateFactor,
            const std::map<int, std::vector<LayerResult>>& results, const Speeds& speeds)
{
    std::printf("\n%d runs of the six-layer fixture at %g x the run sheet's rate (seeds %llu to %llu): rate "
                "noise %.1f %%, reading noise %.1f counts, true tooling %.2f x the monitor's\n",
                runs, rateFactor, static_cast<unsigned long long>(firstSeed),
                static_cast<unsigned long long>(firstSeed) + static_cast<unsigned long long>(runs) - 1,
                kRateNoisePct, kNoiseCounts, kToolingFactor);
    struct Row
    {
        std::string name;
        std::size_t n = 0;
        Stats thickness, thicknessPct, stop, stopPct;
        std::string limit;
    };
    std::vector<Row> table;
    for (const auto& [kind, rows] : kKinds) {
        Row row;
        std::vector<double> thickness, stop, thicknessPct, stopPct;
        double worstExcess = -1e9, worstLimit = 0.0, worstShare = 0.0;
        std::string layers;
        for (int r : rows) {
            layers += (layers.empty() ? "" : ",") + std::to_string(r);
            if (!results.contains(r))
                continue;
            for (const LayerResult& l : results.at(r)) {
                thickness.push_back(l.thicknessErrorNm);
                stop.push_back(l.stopErrorNm);
                thicknessPct.push_back(100.0 * l.thicknessErrorNm / l.designNm);
                stopPct.push_back(100.0 * l.stopErrorNm / l.targetNm);
                if (l.limitNm > 0.0 && std::abs(l.stopErrorNm) - l.limitNm > worstExcess) {
                    worstExcess = std::abs(l.stopErrorNm) - l.limitNm;
                    worstLimit = l.limitNm;
                    worstShare = 100.0 * std::abs(l.stopErrorNm) / l.limitNm;
                }
            }
        }
        row.name = kind + " (" + layers + ")";
        row.n = stop.size();
        row.thickness = statsOf(thickness);
        row.thicknessPct = statsOf(thicknessPct);
        row.stop = statsOf(stop);
        row.stopPct = statsOf(stopPct);
        char limit[96] = "-";
        if (worstLimit > 0.0 && worstExcess <= 0.0)
            std::snprintf(limit, sizeof limit, "within (worst %.0f %% of its %.2f nm)", worstShare,
                          worstLimit);
        else if (worstLimit > 0.0)
            std::snprintf(limit, sizeof limit, "MISSES by %.2f nm (worst %.0f %% of %.2f nm)", worstExcess,
                          worstShare, worstLimit);
        row.limit = limit;
        table.push_back(row);
    }
    const auto cell = [](double nm, double pct) {
        char text[40];
        std::snprintf(text, sizeof text, "%+7.2f (%+6.2f %%)", nm, pct);
        return std::string(text);
    };
    const auto print = [&](const char* title, bool stops) {
        std::printf("\n%s\n%-24s %5s  %-18s  %-18s  %-18s%s\n", title, "kind (layers)", "n", "mean",
                    "p95 of |e|", "worst",
                    stops ? "  limit 1.5 % + 0.5 nm (level), 2.5 % + 1 nm (turning point)" : "");
        for (const Row& r : table) {
            const Stats& nm = stops ? r.stop : r.thickness;
            const Stats& pct = stops ? r.stopPct : r.thicknessPct;
            std::printf("%-24s %5zu  %s  %s  %s%s%s\n", r.name.c_str(), r.n, cell(nm.mean, pct.mean).c_str(),
                        cell(nm.p95, pct.p95).c_str(), cell(nm.worst, pct.worst).c_str(), stops ? "  " : "",
                        stops ? r.limit.c_str() : "");
        }
    };
    print("true thickness at the layer's end - design, nm (% of design); crystal and T&P: by the crystal",
          false);
    print(
        "stop - exact stop on the chip as deposited, nm (% of design); crystal and T&P: crystal - its target",
        true);
    std::vector<double> sorted = speeds.perRun;
    std::sort(sorted.begin(), sorted.end());
    double mean = 0.0;
    for (double v : sorted)
        mean += v / static_cast<double>(sorted.size());
    if (!sorted.empty())
        std::printf(
            "simulated seconds per wall second of each run: mean %.0f, slowest run %.0f, fastest %.0f\n",
            mean, sorted.front(), sorted.back());
    std::printf("all runs on %d worker%s: %.0f simulated seconds per wall second, %.0f per CPU second\n",
                speeds.jobs, speeds.jobs == 1 ? "" : "s", speeds.simulatedS / speeds.wallS,
                speeds.cpuS > 0.0 ? speeds.simulatedS / speeds.cpuS : 0.0);
    std::printf("wall time %.1f s for %d runs (CPU %.1f s)\n", speeds.wallS, runs, speeds.cpuS);
}

double processCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The runs at one of the plant's rates (a multiple of the run sheet's), seeds shared out to `jobs`
// worker threads as they come free; the results are taken in seed order, so the tables do not
// depend on the number of workers. The number of runs that failed.
int runAt(int runs, std::uint64_t firstSeed, double rateFactor, int jobs)
{
    std::vector<RunOutcome> outcomes(static_cast<std::size_t>(runs));
    std::atomic<int> next{0};
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    const auto work = [&] {
        FidelityWorker worker(rateFactor);
        for (int i = next++; i < runs; i = next++)
            outcomes[static_cast<std::size_t>(i)] =
                worker.runSeed(firstSeed + static_cast<std::uint64_t>(i), i == 0 && rateFactor == 1.0);
    };
    jobs = std::clamp(jobs, 1, runs);
    std::vector<std::thread> threads;
    for (int j = 1; j < jobs; ++j)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    Speeds speeds;
    speeds.jobs = jobs;
    speeds.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    speeds.cpuS = processCpuSeconds() - cpuStart;

    int failures = 0;
    std::map<int, std::vector<LayerResult>> results;
    for (int i = 0; i < runs; ++i) {
        const RunOutcome& o = outcomes[static_cast<std::size_t>(i)];
        std::fputs(o.designCheck.c_str(), stdout);
        failures += o.designMissed ? 1 : 0;
        for (const auto& [layer, rows] : o.layers)
            results[layer].insert(results[layer].end(), rows.begin(), rows.end());
        if (o.wallS > 0.0)
            speeds.perRun.push_back(o.simulatedS / o.wallS);
        speeds.simulatedS += o.simulatedS;
        if (!o.failed.empty()) {
            std::printf("seed %llu: %s\n",
                        static_cast<unsigned long long>(firstSeed) + static_cast<unsigned long long>(i),
                        o.failed.c_str());
            ++failures;
        }
    }
    report(runs, firstSeed, rateFactor, results, speeds);
    return failures;
}

} // namespace

// "1,0.5,3" as positive numbers; empty when one is not.
std::vector<double> rateFactorsOf(const std::string& list)
{
    std::vector<double> factors;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        double factor = 0.0;
        if (!parseNumber(list.substr(at, comma - at), factor) || !(factor > 0.0))
            return {};
        factors.push_back(factor);
        at = comma + 1;
    }
    return factors;
}

int main(int argc, char** argv)
{
    // "--jobs N" anywhere; the rest by position.
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::string> positional;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--jobs" && i + 1 < argc) {
            jobs = std::atoi(argv[++i]);
            usable = usable && jobs >= 1;
        } else if (arg.starts_with("--")) {
            usable = false;
        } else {
            positional.push_back(arg);
        }
    }
    const int runs = positional.size() > 0 ? std::atoi(positional[0].c_str()) : 200;
    const std::uint64_t firstSeed =
        positional.size() > 1 ? std::strtoull(positional[1].c_str(), nullptr, 10) : 1;
    const std::vector<double> factors = rateFactorsOf(positional.size() > 2 ? positional[2] : "1,0.5,3,5,20");
    if (!usable || runs < 1 || factors.empty() || positional.size() > 3) {
        std::fprintf(stderr, "usage: %s [--jobs N] [runs] [first seed] [rate factors, e.g. 1,0.5,3]\n",
                     argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    int failures = 0;
    for (double factor : factors)
        failures += runAt(runs, firstSeed, factor, jobs);
    std::printf("\nwall time %.1f s for %zu rate factor%s x %d runs\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                factors.size(), factors.size() == 1 ? "" : "s", runs);
    return failures == 0 ? 0 : 1;
}
