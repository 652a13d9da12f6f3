// Whole monitored runs without a window: the session against the controller simulator in the same
// process, on one clock moved from event to event (support/DeterministicRun.h). The simulator's
// trace is the independent reference: its states, its samples of every published value, and the
// true thicknesses at each layer's end.
#include "support/SixLayerRun.h"
#include "monitor/model/JobNames.h"
#include "support/EventLogRewrites.h"
#include "support/SimulatorTrace.h"
#include "support/SixLayerFixture.h"

#include "common/NumberFormat.h"
#include "link/OpcCatalogue.h"
#include "monitor/model/MonitorTimeText.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/run/RunControl.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/run/StopTakenCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Below, with what it checks.
void checkLayerEnds(const MonitorProcessModel& process, const Trace& traced, int except = 0);

class WholeRunTest : public SixLayerRunFixture
{
protected:
    // A fault `afterMs` of clock time after the controller's trace shows layer 2 ended.
    static std::function<bool(DeterministicRun&)> afterLayerTwoEnded(long long afterMs)
    {
        return [afterMs, endedAt = std::optional<long long>{}](DeterministicRun& run) mutable {
            if (!endedAt && std::ranges::any_of(run.trace.lines(),
                                                [](const std::string& l) { return l.starts_with("layer 2 "); }))
                endedAt = run.clock.now().count();
            return endedAt && run.clock.now().count() - *endedAt >= afterMs;
        };
    }

    // A fault `intoMs` of clock time into layer 2's Deposit.
    static std::function<bool(DeterministicRun&)> inLayerTwoDeposit(long long intoMs)
    {
        return [intoMs](DeterministicRun& run) {
            return run.state.Layer.CurrentLayer == 2 && run.state.Status.DMStateText == "Deposit" &&
                   run.state.Status.DepositTimer >= intoMs;
        };
    }

    // The window's thread busy with `load` from the first event at which `from` holds, for `span` of
    // clock time (without one, to the end of the run).
    struct BusyWindow : RunWatcher
    {
        BusyWindow(DeterministicRun& run, WindowThreadLoad load, std::function<bool(DeterministicRun&)> from,
                   std::optional<std::chrono::milliseconds> span = std::nullopt)
            : run(run), load(load), from(std::move(from)), span(span)
        {
        }
        void beforeEvent() override
        {
            if (!since && from(run)) {
                since = run.clock.now();
                run.windowThread = load;
            }
            if (since && span && run.clock.now() - *since > *span)
                run.windowThread = {};
        }
        DeterministicRun& run;
        WindowThreadLoad load;
        std::function<bool(DeterministicRun&)> from;
        std::optional<std::chrono::milliseconds> span;
        std::optional<std::chrono::milliseconds> since;
    };

    // Layer 2 ended within 1 % of its turning point as deposited, every other optical layer within
    // its limit, and every layer ended.
    // How many of the run's message-log notes begin with `start`.
    static std::ptrdiff_t notesStartingWith(const SixLayerRun& r, const std::string& start)
    {
        return std::ranges::count_if(r.notes, [&](const std::string& n) { return n.starts_with(start); });
    }
    static void expectLayerTwoAtItsTurningPoint(const SixLayerRun& r)
    {
        const std::optional<OpticalLayerStop> stop = opticalLayerStop(r.scenario, r.process.runSheet, r.trace, 2);
        ASSERT_TRUE(stop && stop->exactNm);
        EXPECT_NEAR(stop->endNm, *stop->exactNm, 0.01 * *stop->exactNm);
        expectOpticalStopsAsDeposited(r);
        checkLayerEnds(r.process, r.trace);
    }
};

// Clock milliseconds of one data-log period.
constexpr double kRecordMs = 1000.0;
// How old a value the monitor logs can be, in clock time: the item server sends the main group's
// changes at most every 1.5 s (its 300 ms update rate at the simulator's scale), on its 250 ms
// tick; the process publishes every 200 ms step; the decoding and the loop job take one 200 ms
// tick each.
constexpr double kReadLagMs = 1500.0 + 250.0 + 200.0 + 2.0 * 200.0 + 150.0;
// A silence in the simulator's samples longer than this is a server restart's pause.
constexpr double kRestartPauseMs = 2500.0;

// The spans of clock time in which the simulator's link was down: its samples with the link down,
// and its pauses (a server restart publishes nothing), from the last sample before to the first after.
std::vector<std::pair<double, double>> linkDownSpans(const std::vector<TraceSample>& samples)
{
    std::vector<std::pair<double, double>> spans;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const TraceSample &a = samples[i - 1], &b = samples[i];
        const bool paused = b.clockMs - a.clockMs > kRestartPauseMs;
        if (!b.link || paused) {
            const bool continued = !a.link && !spans.empty();
            const double from = continued ? spans.back().first : a.clockMs;
            if (continued)
                spans.pop_back();
            spans.emplace_back(from, b.clockMs);
        }
    }
    return spans;
}

// The data log against the simulator's samples, record by record: one record per second of the
// clock exactly (no double, no gap), the link field 0 through every span the link was down and 1
// before it, and every value within what the samples the monitor can have read for it published
// (those from the read lag before the record up to it).
void checkDataLog(const std::vector<TDataLogRecord>& records, const std::vector<TraceSample>& samples,
                  const MonitorState::Calibration& cal, double omCalibMin, double omCalibMax,
                  const std::set<int>& opticalLayers)
{
    ASSERT_GE(records.size(), 60u);
    ASSERT_FALSE(samples.empty());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].RunNumber, "E1") << "record " << i;
        if (i > 0)
            EXPECT_EQ(logClockMs(records[i].TimeStamp) - logClockMs(records[i - 1].TimeStamp), kRecordMs)
                << "record " << i << " layer " << records[i].LayerNumber;
    }
    const double span = logClockMs(records.back().TimeStamp) - logClockMs(records.front().TimeStamp);
    EXPECT_EQ(double(records.size()), span / kRecordMs + 1.0);

    // The link field: 0 through every span in which the simulator's link was down (a record's slack
    // at each end), 1 before it; the monitor reconnects on its own time after it.
    const auto down = linkDownSpans(samples);
    std::set<int> outageLayers;
    for (const auto& [from, to] : down)
        for (const TraceSample& s : samples)
            if (s.clockMs >= from && s.clockMs <= to + 1.0)
                outageLayers.insert(s.layer);
    for (const auto& [from, to] : down) {
        int inside = 0;
        double reconnectMs = -1.0;
        for (const TDataLogRecord& r : records) {
            const double t = logClockMs(r.TimeStamp);
            if (t >= from + kRecordMs && t <= to - kRecordMs) {
                ++inside;
                EXPECT_EQ(r.CommLink, 0) << "at " << (t - from) << " ms into the drop";
            } else if (t < from - kRecordMs && t > from - 10.0 * kRecordMs) {
                EXPECT_EQ(r.CommLink, 1) << "at " << (from - t) << " ms before the drop";
            } else if (t > to && r.CommLink == 1 && reconnectMs < 0.0) {
                reconnectMs = t - to;
            }
        }
        std::printf("link down for %.0f ms: %d records inside, link field 1 again %.0f ms after\n", to - from,
                    inside, reconnectMs);
        EXPECT_GE(inside, int((to - from) / kRecordMs) - 3);
        EXPECT_GE(reconnectMs, 0.0);
    }

    // Field by field.
    const auto pressureTorr = [&](double counts) { return std::pow(10.0, counts / 409.5 - cal.PressureAdj); };
    const auto omPercent = [&](double counts) {
        return cal.OMOffset + omCalibMin + (omCalibMax - omCalibMin) * counts / 409.5 / 10.0;
    };
    const auto crystalHz = [](double hz) { return hz > 3.2e6 ? std::trunc(hz) : 0.0; };
    std::size_t first = 0, checked = 0;
    std::map<std::string, int> mismatches;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TDataLogRecord& r = records[i];
        const double t = logClockMs(r.TimeStamp);
        first = 0;
        while (first < samples.size() && samples[first].clockMs < t - kReadLagMs)
            ++first;
        std::vector<const TraceSample*> window;
        for (std::size_t k = first; k < samples.size() && samples[k].clockMs <= t; ++k)
            window.push_back(&samples[k]);
        // Records of the link's spans down and of the monitor's reconnection (until the first two
        // records with the link up, which may still hold the values read before) are left to the
        // check above.
        const bool allUp = std::all_of(window.begin(), window.end(), [](const TraceSample* s) { return s->link; });
        const bool reconnecting = std::any_of(down.begin(), down.end(), [&](const auto& span) {
            int upSince = 0;
            for (std::size_t k = i; k > 0 && logClockMs(records[k - 1].TimeStamp) > span.second; --k)
                upSince += records[k - 1].CommLink == 1 ? 1 : 0;
            return t > span.first && upSince < 2;
        });
        if (window.size() < 2 || !allUp || reconnecting || r.CommLink != 1 || r.LayerNumber == 0)
            continue;
        ++checked;
        const std::string where = "record " + std::to_string(i) + " layer " + std::to_string(r.LayerNumber) +
                                  " at " + std::to_string(std::llround(t)) + " ms";
        // Whether `v` lies within what the window's samples published, mapped by `f`.
        const auto within = [&](const char* field, double v, const std::function<double(const TraceSample&)>& f,
                                double tolerance, const std::vector<const TraceSample*>* from = nullptr) {
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (const TraceSample* s : from ? *from : window) {
                const double x = f(*s);
                if (std::isnan(x))
                    continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            if (lo > hi || (v >= lo - tolerance && v <= hi + tolerance))
                return;
            if (++mismatches[field] <= 3)
                ADD_FAILURE() << where << ": " << field << " " << v << " outside " << lo << " .. " << hi;
        };
        const auto item = [](const char* key, std::size_t k = 0) {
            return [key, k](const TraceSample& s) { return s.value(key, k); };
        };
        within("Thickness", r.Thickness, item("thickness"), 1e-6);
        within("DepositionRate", r.DepositionRate, item("rate"), 1e-6);
        within("SourceRateX", r.SourceRateX, item("source-rates", 0), 1e-6);
        within("SourceRateY", r.SourceRateY, item("source-rates", 1), 1e-6);
        within("SourceRateZ", r.SourceRateZ, item("source-rates", 2), 1e-6);
        within("SourcePowerX", r.SourcePowerX, item("powers", 0), 1e-6);
        within("SourcePowerY", r.SourcePowerY, item("powers", 1), 1e-6);
        within("SourcePowerZ", r.SourcePowerZ, item("powers", 2), 1e-6);
        const std::int32_t hz[] = {r.XtalFrequency1, r.XtalFrequency2, r.XtalFrequency3, r.XtalFrequency4};
        for (std::size_t k = 0; k < 4; ++k)
            within(("XtalFrequency" + std::to_string(k + 1)).c_str(), hz[k],
                   [&, k](const TraceSample& s) { return crystalHz(s.value("xtal-hz", k)); }, 0.5);
        within("ChamberPressure", r.ChamberPressure,
               [&](const TraceSample& s) { return pressureTorr(s.value("pressure")); }, 1e-12);
        within("Gas1Flow", r.Gas1Flow,
               [&](const TraceSample& s) { return s.value("gas", 0) * cal.MFC1Size / 4095.0; }, 1e-9);
        within("Gas2Flow", r.Gas2Flow,
               [&](const TraceSample& s) { return s.value("gas", 1) * cal.MFC2Size / 4095.0; }, 1e-9);
        const auto depositing = [](const TraceSample& s) { return s.state == "Deposit" ? 1.0 : 0.0; };
        if (std::none_of(window.begin(), window.end(),
                         [&](const TraceSample* s) { return depositing(*s) == r.Deposition; }) &&
            ++mismatches["Deposition"] <= 3)
            ADD_FAILURE() << where << ": Deposition " << r.Deposition;
        // The plotted signal of an optical layer is a quadratic fit through the 12-bit readings,
        // drawn two fit intervals (1 s) beyond its newest reading: within ten counts (0.25 % of full
        // scale) of the readings up to that time, from the layer's second Deposit record on. After a
        // lost link the fit's window still holds the reading held while the link was down, so a
        // layer with an outage is left out.
        const bool depositGoesOn =
            i > 0 && records[i - 1].Deposition == 1 && records[i - 1].LayerNumber == r.LayerNumber;
        if (r.Deposition == 1 && depositGoesOn && opticalLayers.contains(r.LayerNumber) &&
            !outageLayers.contains(r.LayerNumber)) {
            std::vector<const TraceSample*> ahead = window;
            for (std::size_t k = first + window.size(); k < samples.size() && samples[k].clockMs <= t + kRecordMs;
                 ++k)
                ahead.push_back(&samples[k]);
            within(
                "OMSignal", r.OMSignal, [&](const TraceSample& s) { return omPercent(s.value("reading")); },
                omPercent(10.0) - omPercent(0.0), &ahead);
        }
        // The simulator numbers a layer from its upload, the monitor from its preparation, which
        // comes first; in Deposit both name the same layer.
        within("LayerNumber", r.LayerNumber, [](const TraceSample& s) { return double(s.layer); },
               r.Deposition == 1 ? 0.0 : 1.0);
    }
    std::printf("data log: %zu of %zu records checked field by field against the simulator's samples\n", checked,
                records.size());
    EXPECT_GE(checked, records.size() * 8 / 10);
}

// Every layer ended where its termination says, by the simulator's truth: a crystal layer on the
// step at which its target is reached (at most one 200 ms step's growth over it), a time-and-power
// layer after target / rate of simulated time within one step, an optical layer within 1.5 % +
// 0.5 nm (level) or 2.5 % + 1 nm (turning point) of its design; all but the layer `except`.
void checkLayerEnds(const MonitorProcessModel& process, const Trace& traced, int except)
{
    const GridSheet& basic = process.runSheet.F1Book1;
    const GridSheet& termination = process.runSheet.F1Book3;
    for (int row = 1; row <= process.RunLayerCount; ++row) {
        if (row == except)
            continue;
        SCOPED_TRACE("layer " + std::to_string(row));
        ASSERT_TRUE(traced.layers.contains(row));
        const Trace::Layer& l = traced.layers.at(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        const double rate = process.runSheet.F1Book5.number(row, CrystalCol::Rate);
        if (cutoff == "Crystal") {
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
            EXPECT_GE(l.crystalKA, target - 1e-6);
            EXPECT_LE(l.crystalKA, target + rate * 0.2 / 1000.0 + 1e-6);
        } else if (cutoff == "T&P") {
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
            EXPECT_NEAR(l.depositMs, target * 1000.0 / rate * 1000.0, 200.0 + 1.0);
        } else {
            const double design = basic.number(row, BasicCol::ScaledOMThickness);
            const bool turning = termination.number(row, 3) > 0.0;
            const double tolerance = turning ? 0.025 * design + 1.0 : 0.015 * design + 0.5;
            EXPECT_NEAR(l.chipNm, design, tolerance);
        }
    }
}

std::set<int> opticalLayersOf(const MonitorProcessModel& process)
{
    std::set<int> layers;
    for (int row = 1; row <= process.RunLayerCount; ++row)
        if (process.runSheet.F1Book3.text(row, TermCol::Cutoff) == "Auto")
            layers.insert(row);
    return layers;
}

// The event log against the simulator's state trace: the same states in the same order, and each
// state's time rising by one second of simulated time per rewrite. "Initializing Next Layer" is the
// monitor's own state while it prepares a layer, not the controller's: it is left out, and the
// controller's state it interrupts is one state.
void checkEventLog(const std::vector<TEventLogRecord>& events, const std::vector<EventRewrite>& rewrites,
                   const Trace& trace)
{
    std::vector<std::string> logged, traced;
    // The monitor's own records (the steps between layers, a lost link, its return and the way
    // on) are no states of the controller.
    const auto monitorsOwn = [](const std::string& event) {
        return event == "Initializing Next Layer" || event == DataLogging::kLinkLostEvent ||
               event == DataLogging::kLinkBackEvent || event.starts_with("Way On: ");
    };
    for (const TEventLogRecord& e : events)
        if (!monitorsOwn(e.Event) && (logged.empty() || logged.back() != e.Event))
            logged.push_back(e.Event);
    for (const Trace::State& s : trace.states)
        if (traced.empty() || traced.back() != s.text)
            traced.push_back(s.text);
    // The logs open with START, whose commands may have taken the controller out of "Standby"
    // before the first record was written.
    if (!traced.empty() && traced.front() == "Standby" && !logged.empty() && logged.front() != "Standby")
        traced.erase(traced.begin());
    const auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const std::string& s : v)
            out += (out.empty() ? "" : " / ") + s;
        return out;
    };
    EXPECT_EQ(join(logged), join(traced));

    expectStateTimesFollowTheClock(rewrites);
    for (std::size_t i = 1; i < rewrites.size(); ++i) {
        const EventRewrite& w = rewrites[i];
        if (rewrites[i - 1].index != w.index)
            continue;
        // One second per rewrite from one sample to the next.
        EXPECT_EQ(logClockMs(w.dataStamp) - logClockMs(rewrites[i - 1].dataStamp), 1000.0) << "rewrite " << i;
        EXPECT_EQ(stateSeconds(w.event.StateTime) - stateSeconds(rewrites[i - 1].event.StateTime), 1.0)
            << "rewrite " << i << " of record " << w.index << " " << w.event.Event;
    }
}

// The event log of a run through a lost controller: exactly one "End of Layer" for each of the six
// layers (none from a restarted controller's older state), and, when `wayOn` is given, the outage
// in `layer`, the link's return and the way on taken, in that order, the outage lasting at least
// `outageS` seconds.
void checkOutageEvents(const std::vector<TEventLogRecord>& events, int layer, const std::string& wayOn,
                       double outageS)
{
    std::map<int, int> ends;
    if (std::getenv("SV_PRINT_EVENTS"))
        for (const TEventLogRecord& e : events)
            std::printf("%s | %d | %s\n", e.Event.c_str(), e.Layer, e.StateTime.c_str());
    for (const TEventLogRecord& e : events)
        if (e.Event == "End of Layer")
            ++ends[e.Layer];
    for (int l = 1; l <= 6; ++l)
        EXPECT_EQ(ends[l], 1) << "\"End of Layer\" records of layer " << l;
    EXPECT_EQ(ends.size(), 6u);
    if (wayOn.empty())
        return;
    const auto at = [&](const std::string& text, std::size_t from) {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].Event == text)
                return i;
        return events.size();
    };
    const std::size_t lost = at(DataLogging::kLinkLostEvent, 0);
    ASSERT_LT(lost, events.size()) << "no outage logged";
    EXPECT_EQ(events[lost].Layer, layer);
    EXPECT_GE(stateSeconds(events[lost].StateTime), outageS - 1.0) << events[lost].StateTime;
    const std::size_t back = at(DataLogging::kLinkBackEvent, lost);
    ASSERT_LT(back, events.size()) << "no return logged";
    EXPECT_EQ(back, lost + 1);
    const std::size_t way = at(wayOn, back);
    ASSERT_LT(way, events.size()) << "no \"" << wayOn << "\" logged";
    EXPECT_EQ(way, back + 1);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const TEventLogRecord& e) { return e.Event == DataLogging::kLinkLostEvent; }),
              1);
}

// The whole six-layer run without a window: START to "Process End" with the operator's STOP and
// RESUME at each fresh chip; the commands the controller got, both logs against the trace, and every
// layer's end.
TEST_F(WholeRunTest, SixLayersRunFromStartToProcessEndWithoutAWindow)
{
    writeSixLayers();
    const SixLayerRun r = runSixLayers(work.path() / "run", Faults::None);
    ASSERT_TRUE(r.ended);
    // Each of the run's phase changes is one the transition table knows.
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    // The START block, as the controller got it.
    using namespace ControllerGroup;
    const auto start = std::find_if(r.writes.begin(), r.writes.end(), [](const DeterministicRun::Write& w) {
        return w.group == kManual && w.index == ManualItem::kProcessStart;
    });
    ASSERT_TRUE(start != r.writes.begin() && r.writes.end() - start >= 5);
    const std::vector<DeterministicRun::Write> startWrites(start - 1, start + 5);
    const std::vector<std::tuple<int, int, std::string>> startBlock = {
        {kLayer, LayerItem::kLayerEnd, "0"},
        {kManual, ManualItem::kProcessStart, "1"},
        {kStatus, StatusItem::kProcessRunning, "1"},
        {kStatus, StatusItem::kMonitorProcessStopped, "0"},
        {kStatus, StatusItem::kControllerProcessStopped, "0"},
        {kStatus, StatusItem::kLastRunSheet, "E2E  Run# E1"}};
    for (std::size_t i = 0; i < startBlock.size(); ++i)
        EXPECT_EQ(std::tie(startWrites[i].group, startWrites[i].index, startWrites[i].value),
                  std::tie(std::get<0>(startBlock[i]), std::get<1>(startBlock[i]), std::get<2>(startBlock[i])))
            << "write " << i;
    // Then each layer's upload; a layer that starts a fresh chip (1 and 4) waits in "Process
    // Stopped" until the operator's STOP and RESUME; after the last layer the end of the process.
    const std::vector<std::string> expected = {"START",  "upload", "STOP", "RESUME", "upload", "upload",
                                               "upload", "STOP",   "RESUME", "upload", "upload", "Process End"};
    EXPECT_EQ(r.commands, expected);
    EXPECT_EQ(r.resumes, 2);
    std::printf("no command at hand for %.0f ms at most\n", r.longestWithoutCommandMs);
    std::printf("the six-layer run took %.0f ms of wall time (%.0f ms from START to its end), %zu data records, "
                "%zu event records\n",
                r.wallMs, r.runWallMs, r.records.size(), r.events.size());
    checkEventLog(r.events, r.rewrites, r.trace);
    checkDataLog(r.records, r.trace.samples, r.calibration, r.omCalibMin, r.omCalibMax, opticalLayersOf(r.process));
    checkLayerEnds(r.process, r.trace);
}

// A seed fixes the run: with noise on the rates and the optical readings, two runs with one seed
// write the same logs and the same trace to the byte; another seed another run.
TEST_F(WholeRunTest, TheSameSeedGivesTheSameLogsAndTrace)
{
    writeSixLayers();
    DeterministicRun::Options options;
    options.seed = 5;
    options.rateNoisePct = 3.0;
    ScenarioTruth truth;
    truth.noiseCounts = 2.0;
    const SixLayerRun first = runSixLayers(work.path() / "a", Faults::None, options, truth);
    const SixLayerRun second = runSixLayers(work.path() / "b", Faults::None, options, truth);
    ASSERT_TRUE(first.ended && second.ended);
    EXPECT_GT(first.dataBytes.size(), 60 * kDataLogRecordSize);
    EXPECT_GT(first.traceBytes.size(), 100000u);
    EXPECT_TRUE(first.dataBytes == second.dataBytes);
    EXPECT_TRUE(first.eventBytes == second.eventBytes);
    EXPECT_TRUE(first.traceBytes == second.traceBytes);
    EXPECT_EQ(first.commands, second.commands);
    options.seed = 6;
    const SixLayerRun other = runSixLayers(work.path() / "c", Faults::None, options, truth);
    EXPECT_FALSE(first.traceBytes == other.traceBytes);
}

// The six-layer run with the link dropped for 6 s in layer 2's Deposit and the controller's server
// restarted from its state file in layer 4's: the lost link shows and is logged, the link comes
// back, the run goes on to "Process End" with both logs whole and every layer ended right.
TEST_F(WholeRunTest, TheRunSurvivesADroppedLinkAndARestartedServer)
{
    writeSixLayers();
    const SixLayerRun r = runSixLayers(work.path() / "faults", Faults::DropAndRestart);
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    std::printf("the six-layer run with a link drop and a server restart took %.0f ms of wall time (%.0f ms from "
                "START to its end)\n",
                r.wallMs, r.runWallMs);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(r.dropped);
    EXPECT_TRUE(r.restarted);
    EXPECT_GT(r.timeOuts, 0);
    EXPECT_GT(r.logLinesAtEnd, r.logLinesBeforeDrop);
    EXPECT_EQ(r.trace.faults.size(), 2u);
    checkEventLog(r.events, r.rewrites, r.trace);
    checkDataLog(r.records, r.trace.samples, r.calibration, r.omCalibMin, r.omCalibMax, opticalLayersOf(r.process));
    checkLayerEnds(r.process, r.trace);
}

// The controller killed in layer 3's Deposit (the crystal layer, at about 0.7 of its 0.9 kA) and
// started again from its state file as its last write left it: it comes back in the previous
// layer's "End of Layer". The monitor finds it without the run's layer and offers the ways on; the
// operator resumes the layer from the thickness reached, and the run ends at "Process End" with
// every layer ended right and its one pair of logs.
TEST_F(WholeRunTest, AControllerKilledInALayerIsOfferedTheWaysOnAndTheRunEnds)
{
    writeSixLayers();
    const SixLayerRun r = runSixLayers(work.path() / "kill", Faults::KillInLayer3);
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    ASSERT_TRUE(r.killed);
    ASSERT_TRUE(r.ended);
    EXPECT_TRUE(r.wayTaken);
    EXPECT_EQ(r.phaseOffered, RunPhase::Recovering);
    const std::string reached = formatNumber(r.killedAtKA, "0.000");
    EXPECT_EQ(r.offered, (std::vector<std::string>{"Resume layer 3 from " + reached + " kA",
                                                   "End layer 3 at " + reached + " kA and go on with layer 4"}));
    EXPECT_EQ(r.dataLogs, 1u);
    EXPECT_EQ(r.eventLogs, 1u);
    for (const TDataLogRecord& d : r.records)
        EXPECT_EQ(d.RunNumber, "E1");
    // Layer 3 went on from where it was: one upload more, and no START of a new run.
    EXPECT_EQ(std::count(r.commands.begin(), r.commands.end(), "START"), 1);
    EXPECT_EQ(std::count(r.commands.begin(), r.commands.end(), "upload"), 7);
    checkLayerEnds(r.process, r.trace);
    // The log tells the outage, the return and the way taken, and each layer's one end. The
    // restarted controller reports the previous layer's end, no thickness of layer 3: the resume
    // is at the monitor's last reading, the best known, and the upload carries it.
    checkOutageEvents(r.events, 3, "Way On: Resume at " + reached + " kA", (r.returnedAtMs - r.killedAtMs) / 1000.0 - 1.0);
    const auto initial = std::find_if(r.writes.rbegin(), r.writes.rend(), [](const DeterministicRun::Write& w) {
        return w.group == ControllerGroup::kLayer && w.index == LayerItem::kInitialThickness && w.value != "0.000";
    });
    ASSERT_NE(initial, r.writes.rend());
    EXPECT_EQ(initial->value, reached);
}

// What a kill cost, from the trace: how far the controller's own thickness was ahead of the
// monitor's last reading (the deposit a resumed layer repeats), the times from the kill to the
// controller's return, to the way taken and to the next Deposit, and what the controller
// deposited between its return and the way taken.
struct KillCost
{
    double aheadKA = 0.0, aheadS = 0.0;
    double backS = 0.0, wayS = 0.0, depositS = -1.0;
    double depositedWhileAskedKA = 0.0;
};

KillCost killCost(const Trace& trace, double killedAtMs, double returnedAtMs, double wayTakenAtMs,
                  double readingKA, double controllerKA, double rate)
{
    KillCost c;
    c.aheadKA = controllerKA - readingKA;
    c.aheadS = c.aheadKA * 1000.0 / rate;
    c.backS = (returnedAtMs - killedAtMs) / 1000.0;
    c.wayS = (wayTakenAtMs - returnedAtMs) / 1000.0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const TraceSample& s : trace.samples) {
        if (s.clockMs >= returnedAtMs && s.clockMs <= wayTakenAtMs && s.state == "Deposit") {
            lo = std::min(lo, s.value("thickness"));
            hi = std::max(hi, s.value("thickness"));
        }
        if (c.depositS < 0.0 && s.clockMs > wayTakenAtMs && s.state == "Deposit")
            c.depositS = (s.clockMs - wayTakenAtMs) / 1000.0;
    }
    c.depositedWhileAskedKA = hi > lo ? hi - lo : 0.0;
    return c;
}

// The controller killed exactly at a layer's end and started again from its state file: as it
// enters layer 3's "End of Layer" (before the monitor has read it), while the monitor prepares layer
// 4, and at the first write of layer 4's upload. Between layers the only sound way on is layer 4's
// preparation and upload again (layer 3 was seen to end): it is offered, never a span in which the
// operator has no command at hand, and the run ends at "Process End" with every layer ended right,
// layer 4's chip change waited for, and its one pair of logs. The controller waits while the
// operator is asked. A controller killed at the upload's first write comes back from the state that
// write left, at layer 3's end as the run left it, its heartbeat counting on: the upload is made
// again without a question. A link dropped for a second while layer 4 is prepared, back before its
// upload, asks nothing: the controller gets the upload and begins the layer.
TEST_F(WholeRunTest, AControllerKilledAtALayersEndIsOfferedTheWaysOnAndTheRunEnds)
{
    writeSixLayers();
    enum class Offer
    {
        Layer3Again,
        Layer4,
        Nothing
    };
    const struct
    {
        Faults moment;
        const char* name;
        Offer offer;
        long uploads; // the uploads the controller got, a killed one's first write counted
    } moments[] = {{Faults::KillAsLayer3Ends, "as the controller ends layer 3", Offer::Layer3Again, 7},
                   {Faults::KillAsLayer4IsReady, "while layer 4 is prepared", Offer::Layer4, 6},
                   {Faults::KillInLayer4Upload, "in layer 4's upload", Offer::Nothing, 7},
                   {Faults::DropAsLayer4IsReady, "a link drop while layer 4 is prepared", Offer::Nothing, 6}};
    // The span between two layers with no command at hand, as the sound run has it.
    const double soundWithoutCommandMs = runSixLayers(work.path() / "sound", Faults::None).longestWithoutCommandMs;
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        const SixLayerRun r = runSixLayers(work.path() / m.name, m.moment);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        ASSERT_TRUE(r.killed);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.wayTaken, m.offer != Offer::Nothing);
        const std::string reached = formatNumber(r.killedAtKA, "0.000");
        const std::vector<std::string> offered =
            m.offer == Offer::Layer3Again
                ? std::vector<std::string>{"Resume layer 3 from " + reached + " kA",
                                           "End layer 3 at " + reached + " kA and go on with layer 4"}
            : m.offer == Offer::Layer4 ? std::vector<std::string>{"Go on with layer 4"}
                                       : std::vector<std::string>{};
        EXPECT_EQ(r.offered, offered) << r.finding;
        if (r.wayTaken)
            EXPECT_EQ(r.phaseOffered, RunPhase::Recovering);
        // STOP is not offered while the controller initialises the next layer and starts it: the
        // steps between two layers leave no command at hand for some seconds at this plant's
        // ramps, and a way on adds nothing to that (beyond a tick or two of the status).
        EXPECT_LE(r.longestWithoutCommandMs, soundWithoutCommandMs + 1000.0);
        EXPECT_EQ(r.dataLogs, 1u);
        EXPECT_EQ(r.eventLogs, 1u);
        for (const TDataLogRecord& d : r.records)
            EXPECT_EQ(d.RunNumber, "E1");
        EXPECT_EQ(std::count(r.commands.begin(), r.commands.end(), "START"), 1);
        EXPECT_EQ(std::count(r.commands.begin(), r.commands.end(), "upload"), m.uploads);
        EXPECT_EQ(r.resumes, 2);
        checkLayerEnds(r.process, r.trace);
        const std::string wayOn = m.offer == Offer::Layer3Again ? "Way On: Resume at " + reached + " kA"
                                  : m.offer == Offer::Layer4    ? std::string("Way On: Next Layer")
                                                                : std::string();
        checkOutageEvents(r.events, m.offer == Offer::Layer3Again ? 3 : 4, wayOn,
                          (r.returnedAtMs - r.killedAtMs) / 1000.0 - 1.0);

        if (!r.wayTaken)
            continue;
        const KillCost cost = killCost(r.trace, r.killedAtMs, r.returnedAtMs, r.wayTakenAtMs, r.killedAtKA,
                                       r.controllerAtKillKA, r.process.runSheet.F1Book5.number(3, CrystalCol::Rate));
        EXPECT_EQ(cost.depositedWhileAskedKA, 0.0);
        std::printf("killed %s: the reading %.4f kA, the controller %.4f kA (%.2f s of deposit ahead); back after "
                    "%.1f s, the way taken %.1f s later, Deposit again %.1f s after it; no command at hand for "
                    "%.1f s at most\n",
                    m.name, r.killedAtKA, r.controllerAtKillKA, cost.aheadS, cost.backS, cost.wayS, cost.depositS,
                    r.longestWithoutCommandMs / 1000.0);
    }
}

// A layer held for a chip change (layer 1 after START, layer 4 after its upload): the note that says
// what to do reaches the message file as soon as the monitor sees the controller stopped, stamped
// with that time, so a monitor killed while the layer waits has filed it. Also with the window's
// thread as busy as the monitor window makes it: its jobs run late, and the operator presses STOP
// as soon as the stop shows, which must not hold the note back until RESUME.
TEST_F(WholeRunTest, TheChipChangeNoteIsFiledAsTheControllerStops)
{
    writeSixLayers();
    const struct
    {
        const char* name;
        WindowThreadLoad load;
    } loads[] = {{"quiet window", {}}, {"busy window", {71, 370, 200, 7000, 2500, 450, 23000, 1000}}};
    for (const auto& l : loads) {
        SCOPED_TRACE(l.name);
        DeterministicRun run(m_folders, work.path() / l.name);
        ASSERT_EQ(prepareSixLayers(run), "");
        run.windowThread = l.load;
        ASSERT_TRUE(run.start("E1").allowed);
        struct Seen
        {
            std::chrono::milliseconds stoppedAt{-1}, notedAt{-1};
            std::string stopStamp, noteLine;
        };
        const std::array<int, 2> chipLayers{1, 4};
        std::map<int, Seen> seen; // by layer
        std::size_t waiting = 0;  // the chip layer waited for next
        std::chrono::milliseconds lastStateStart{-1};
        std::size_t notesRead = 0;
        ASSERT_TRUE(run.runToProcessEnd(2h, [&] {
            const MonitorState& s = run.state;
            // The controller's stop for the layer asking for the chip change, as the monitor sees it.
            if (waiting < chipLayers.size() && s.Status.DMStateText == "Process Stopped" &&
                s.Status.DMStateStartTime != lastStateStart &&
                s.LayerParameterSet.Group3[LayerItem::kOMChipChange] == "1") {
                Seen& at = seen[chipLayers[waiting]];
                if (at.stoppedAt.count() < 0) {
                    at.stoppedAt = run.clock.now();
                    at.stopStamp = dateTimeText(run.clock.dateTime());
                }
            }
            lastStateStart = s.Status.DMStateStartTime;
            const auto& lines = s.Messages.lines();
            for (; notesRead < lines.size(); ++notesRead)
                for (const int layer : chipLayers)
                    if (lines[notesRead] == RunControl::changeWaitNote(layer, false, true)) {
                        seen[layer].notedAt = run.clock.now();
                        seen[layer].noteLine = s.Messages.recent().back();
                        if (waiting < chipLayers.size() && chipLayers[waiting] == layer)
                            ++waiting;
                    }
        }));
        run.session.logging().flushLogs();
        std::ifstream in(run.session.logging().messageLogPath(), std::ios::binary);
        const std::string filed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const int layer : chipLayers) {
            SCOPED_TRACE("layer " + std::to_string(layer));
            const Seen& at = seen[layer];
            ASSERT_GE(at.stoppedAt.count(), 0);
            ASSERT_GE(at.notedAt.count(), 0) << "no note";
            // Written as the stop is taken, before the operator could press STOP, however late the
            // window's load makes the monitor's jobs, and stamped with the stop's second.
            EXPECT_EQ(at.notedAt, at.stoppedAt)
                << "taken " << (at.notedAt - at.stoppedAt).count() << " ms after the stop was seen";
            EXPECT_EQ(at.noteLine, at.stopStamp + "  " + RunControl::changeWaitNote(layer, false, true));
            EXPECT_NE(filed.find(RunControl::changeWaitNote(layer, false, true).substr(0, 40)),
                      std::string::npos);
        }
        EXPECT_EQ(run.resumes, 2);
    }
}

// The controller killed 20 s into a crystal layer's Deposit comes back from a state file written 5 s
// into it, depositing the layer again from that older thickness. The monitor holds it at once (as
// STOP would), the question's figures follow the controller, and either way on leaves every layer
// with its true film: the resumed layer its target (plus what the controller was ahead of the last
// reading at the kill), the ended one what it had reached, the others theirs. The event log has one
// "End of Layer" per layer (the ended layer's right after its way on), and the outage's records
// carry the layer; no data record of the layer shows the restarted controller's older thickness.
TEST_F(WholeRunTest, AControllerBackDepositingFromAnOlderStateIsHeldAndEachWayOnKeepsTheLayersTrue)
{
    writeSixLayers();
    for (const WayOn way : {WayOn::ResumeLayer, WayOn::EndLayer}) {
        const bool resumed = way == WayOn::ResumeLayer;
        SCOPED_TRACE(resumed ? "resumed" : "ended");
        killLayer = 3;
        wayToTake = way;
        wayOnPause = 5s;
        const SixLayerRun r = runSixLayers(work.path() / (resumed ? "resumed" : "ended"), Faults::KillFromOlderDeposit);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        ASSERT_TRUE(r.killed);
        ASSERT_TRUE(r.wayTaken);
        EXPECT_TRUE(r.ended);
        const double rate = r.process.runSheet.F1Book5.number(killLayer, CrystalCol::Rate);
        // Held at once: at most a second and a half of deposit after the controller came back.
        const KillCost cost = killCost(r.trace, r.killedAtMs, r.returnedAtMs, r.wayTakenAtMs, r.killedAtKA,
                                       r.controllerAtKillKA, rate);
        EXPECT_LE(cost.depositedWhileAskedKA, rate * 1.5 / 1000.0);
        // The question tells the controller as it is when the way is taken: held.
        EXPECT_NE(r.finding.find("reports \"Process Stopped\""), std::string::npos) << r.finding;
        EXPECT_GE(r.wayReachedKA, r.killedAtKA);
        EXPECT_LE(r.wayReachedKA, r.killedAtKA + cost.depositedWhileAskedKA + 1e-3);

        const double target = r.process.runSheet.F1Book1.number(killLayer, BasicCol::CrystalThickness) / 100.0;
        const double film = layerFilmKA(r.trace, killLayer);
        // What the controller deposited between its return and the monitor's first reading of it
        // (the client's reconnection, under a second) is beyond the monitor's knowledge.
        const double unseen = rate * 1.0 / 1000.0 + 2.0 * rate * 0.2 / 1000.0;
        const double ahead = r.controllerAtKillKA - r.killedAtKA;
        EXPECT_NEAR(film, (resumed ? target : r.wayReachedKA) + ahead, unseen);
        std::printf("way %s: film of layer %d %.4f kA (target %.4f, reached %.4f, ahead %.4f, deposited while "
                    "asked %.4f)\n",
                    resumed ? "resume" : "end", killLayer, film, target, r.wayReachedKA, ahead,
                    cost.depositedWhileAskedKA);
        checkLayerEnds(r.process, r.trace, killLayer);

        const std::string reached = formatNumber(r.wayReachedKA, "0.000");
        checkOutageEvents(r.events, killLayer,
                          resumed ? "Way On: Resume at " + reached + " kA" : "Way On: End Layer at " + reached + " kA",
                          (r.returnedAtMs - r.killedAtMs) / 1000.0 - 1.0);
        const auto at = [&](const std::string& text) {
            return std::ranges::find_if(r.events, [&](const TEventLogRecord& e) { return e.Event == text; });
        };
        for (const char* outage : {DataLogging::kLinkLostEvent, DataLogging::kLinkBackEvent})
            EXPECT_EQ(at(outage)->Layer, killLayer) << outage;
        const auto wayRecord = std::ranges::find_if(
            r.events, [](const TEventLogRecord& e) { return e.Event.starts_with("Way On: "); });
        ASSERT_NE(wayRecord, r.events.end());
        EXPECT_EQ(wayRecord->Layer, killLayer);
        if (!resumed) {
            ASSERT_NE(wayRecord + 1, r.events.end());
            EXPECT_EQ((wayRecord + 1)->Event, "End of Layer");
            EXPECT_EQ((wayRecord + 1)->Layer, killLayer);
        }
        // The older state the controller still reports after the way on is no stopped layer of the
        // run's: it offers no RESUME.
        EXPECT_EQ(r.resumeOfferedAfterWay, 0);
        // The layer's records never fall back to the older state's thickness.
        bool reachedSeen = false;
        for (const TDataLogRecord& d : r.records) {
            if (d.LayerNumber != killLayer)
                continue;
            reachedSeen = reachedSeen || (d.Deposition == 1 && d.Thickness >= r.killedAtKA - 1e-4);
            if (reachedSeen)
                EXPECT_GE(d.Thickness, r.killedAtKA - 1e-3) << "data record at " << d.TimeStamp;
        }
        EXPECT_TRUE(reachedSeen);
    }
}

// The controller killed in layer 2's Deposit (two quarter waves, ended on its second turning point)
// and back from a state file written earlier in it, depositing the layer from an older thickness,
// before and after the layer's first turning point. The monitor holds it at once and the question's
// figures follow it. Resumed, the layer still ends on its second turning point as deposited (the
// turning point seen before the outage still counted); ended, it keeps what it had reached, and the
// crystal layer after it starts from nothing, also when the operator's RESUME comes while the
// controller still reports its older state. Every other layer ends within its tolerance as
// deposited, and each layer has exactly one "End of Layer".
TEST_F(WholeRunTest, AnOpticalLayersControllerBackDepositingIsHeldAndEachWayOnEndsEveryLayerAtItsSignal)
{
    writeSixLayers();
    const struct
    {
        std::chrono::milliseconds olderState, kill;
        WayOn way;
        const char* name;
    } cases[] = {{5s, 30s, WayOn::ResumeLayer, "resumed before its first turning point"},
                 {30s, 100s, WayOn::ResumeLayer, "resumed past its first turning point"},
                 {30s, 100s, WayOn::EndLayer, "ended past its first turning point"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool resumed = c.way == WayOn::ResumeLayer;
        killLayer = 2;
        olderStateAfter = c.olderState;
        killAfter = c.kill;
        wayToTake = c.way;
        wayOnPause = 5s;
        const SixLayerRun r = runSixLayers(work.path() / c.name, Faults::KillFromOlderDeposit);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        ASSERT_TRUE(r.killed);
        ASSERT_TRUE(r.wayTaken);
        EXPECT_TRUE(r.ended);
        const double rate = r.process.runSheet.F1Book5.number(killLayer, CrystalCol::Rate);
        const KillCost cost = killCost(r.trace, r.killedAtMs, r.returnedAtMs, r.wayTakenAtMs, r.killedAtKA,
                                       r.controllerAtKillKA, rate);
        EXPECT_LE(cost.depositedWhileAskedKA, rate * 1.5 / 1000.0);
        EXPECT_NE(r.finding.find("reports \"Process Stopped\""), std::string::npos) << r.finding;
        EXPECT_GE(r.wayReachedKA, r.killedAtKA);
        const std::string reached = formatNumber(r.wayReachedKA, "0.000");
        EXPECT_EQ(r.offered, (std::vector<std::string>{"Resume layer 2 from " + reached + " kA",
                                                       "End layer 2 at " + reached + " kA and go on with layer 3"}));
        if (!resumed) {
            const double unseen = rate * 1.0 / 1000.0 + 2.0 * rate * 0.2 / 1000.0;
            EXPECT_NEAR(layerFilmKA(r.trace, killLayer), r.wayReachedKA + (r.controllerAtKillKA - r.killedAtKA),
                        unseen);
        }
        std::printf("%s: killed at %.4f kA (controller %.4f), way at %.4f kA\n", c.name, r.killedAtKA,
                    r.controllerAtKillKA, r.wayReachedKA);
        expectOpticalStopsAsDeposited(r, resumed ? 0 : killLayer);
        checkLayerEnds(r.process, r.trace, killLayer);
        checkOutageEvents(r.events, killLayer,
                          resumed ? "Way On: Resume at " + reached + " kA" : "Way On: End Layer at " + reached + " kA",
                          (r.returnedAtMs - r.killedAtMs) / 1000.0 - 1.0);
        EXPECT_EQ(r.resumeOfferedAfterWay, 0);
    }
}

// The controller killed between layers 3 and 4 (the monitor preparing layer 4) and back from a state
// file written in layer 3's Deposit: it deposits layer 3 again. It is held at once, the one way on
// is layer 4, and taking it leaves layer 3 with its film (plus what the controller deposited before
// the hold) and one "End of Layer", and every later layer right.
TEST_F(WholeRunTest, AControllerBackDepositingAnEndedLayerIsHeldAndTheNextLayerWayKeepsTheLayersTrue)
{
    writeSixLayers();
    killLayer = 3;
    killAsNextLayerIsReady = true;
    olderStateAfter = 5s;
    wayToTake = WayOn::NextLayer;
    wayOnPause = 5s;
    const SixLayerRun r = runSixLayers(work.path() / "next", Faults::KillFromOlderDeposit);
    EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
    ASSERT_TRUE(r.killed);
    ASSERT_TRUE(r.wayTaken);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.offered, std::vector<std::string>{"Go on with layer 4"});
    EXPECT_NE(r.finding.find("reports \"Process Stopped\""), std::string::npos) << r.finding;
    const double rate = r.process.runSheet.F1Book5.number(killLayer, CrystalCol::Rate);
    const KillCost cost =
        killCost(r.trace, r.killedAtMs, r.returnedAtMs, r.wayTakenAtMs, r.killedAtKA, r.controllerAtKillKA, rate);
    // Held within a second and a half of its return: the link watchdog's two ticks to take the
    // client and its group back, the check's settling and the STOP's first write. The upload in
    // flight into the dead link and its failed STOP do not keep the watchdog waiting.
    EXPECT_LE(cost.depositedWhileAskedKA, rate * 1.5 / 1000.0)
        << cost.depositedWhileAskedKA * 1000.0 / rate << " s of deposit";
    const double target = r.process.runSheet.F1Book1.number(killLayer, BasicCol::CrystalThickness) / 100.0;
    const double unseen = rate * 1.0 / 1000.0 + 2.0 * rate * 0.2 / 1000.0;
    EXPECT_NEAR(layerFilmKA(r.trace, killLayer), target + cost.depositedWhileAskedKA, unseen + rate * 0.2 / 1000.0);
    checkLayerEnds(r.process, r.trace, killLayer);
    expectOpticalStopsAsDeposited(r);
    checkOutageEvents(r.events, killLayer + 1, "Way On: Next Layer", (r.returnedAtMs - r.killedAtMs) / 1000.0 - 1.0);
    EXPECT_EQ(r.resumeOfferedAfterWay, 0);
}

// The link dropped for 30 s of the clock at moments after the controller has ended layer 2 (an
// optical layer the monitor ends): the monitor takes the layer's end, and its upload of layer 3 runs
// into the dead link (the watchdog stands still while the sequencer writes) and is lost. The
// controller kept its state and stands at layer 2's end as the run left it: the run makes layer 3's
// upload again by itself, asks nothing, and goes on to "Process End" with every layer ended right.
TEST_F(WholeRunTest, ALinkDroppedAsALayerEndsLosesNoLayerAndAsksNothing)
{
    writeSixLayers();
    for (const long long afterMs : {0LL, 250LL, 400LL, 1000LL}) {
        SCOPED_TRACE(std::to_string(afterMs) + " ms after the controller ended layer 2");
        dropWhen = afterLayerTwoEnded(afterMs);
        const SixLayerRun r = runSixLayers(work.path() / std::to_string(afterMs), Faults::DropWhen);
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        checkLayerEnds(r.process, r.trace);
        checkOutageEvents(r.events, 0, "", 0.0);
        EXPECT_EQ(std::ranges::count(r.commands, "START"), 1);
    }
}

// The link dropped for 30 s of the clock at moments of layer 2's Deposit (two quarter waves, its
// first turning point 76 s in, its end 153 s in): the controller keeps depositing while the monitor
// sees nothing, and the monitor's readings go on once the link is back. The layer's signal model
// must not take the growth over the outage as growth over one sampling interval (which ended the
// layer as soon as the link was back, 15 to 20 % short), and a turning point the signal passed while
// unseen must be recorded at its extremum, not where it was counted (the level after it came up to
// 4 % early). Before, across and after the first turning point and near the end, the layer still
// ends where its signal as deposited says, and every other layer within its tolerance. Also with a
// plant at 1.4 times the run sheet's rate and 3 % rate noise, whose first turning point passes in
// the outage and whose end comes soon after the link is back: that end was taken for the turn
// already counted (both stamped at the return), and the layer grew on until the crystal guard
// stopped it at 1.5 times its thickness.
// At 40 A/s the outage spans 1.2 kA, more than a quarter wave: the layer's first turning point
// passes unseen, its second (the one its end follows) comes a few seconds after the link's return,
// before the signal model has a quarter wave's samples again. The second was counted as the first
// and the layer ended a turning point late (289 nm for 201.7), also with the link lost as the layer
// began (its first sample then came after the outage). No sample can tell how many turns the outage
// held until the model is fitted across it: the layer ends by the crystal at its thickness, and the
// message log says so.
TEST_F(WholeRunTest, ALinkDroppedInAnOpticalLayerLeavesItEndingAtItsSignal)
{
    dropSeconds = 6.0; // 30 s of the clock
    const struct
    {
        long long intoMs;
        double rateRatio;
        float sheetRate = 12.0f;   // the run sheet's [A/s]
        double rateNoisePct = 3.0; // of a plant at another rate than the run sheet's, or at 40 A/s
        std::uint64_t seed = 7;
    } cases[] = {{5000, 1.0},          {20000, 1.0},          {45000, 1.0},          {55000, 1.0},
                 {90000, 1.0},         {110000, 1.0},         {20000, 1.4},          {40000, 1.4},
                 {5000, 1.0, 40.0f, 0.0}, {5000, 1.0, 40.0f, 3.0, 2}, {0, 1.0, 40.0f, 3.0, 4},
                 {5000, 0.85, 40.0f, 3.0, 5}, {5000, 1.15, 40.0f, 3.0, 6}, {5000, 0.7, 40.0f, 3.0, 8}};
    for (const auto& c : cases) {
        const bool fast = c.sheetRate != 12.0f;
        const std::string name = std::to_string(c.intoMs / 1000) + " s into layer 2's Deposit, run sheet at " +
                                 formatFixed(c.sheetRate, 0) + " A/s, plant at " + formatFixed(c.rateRatio, 2) +
                                 " times the rate";
        SCOPED_TRACE(name);
        writeSixLayers(c.sheetRate);
        dropWhen = inLayerTwoDeposit(c.intoMs);
        DeterministicRun::Options plant = c.rateRatio == 1.0 && !fast
                                              ? DeterministicRun::Options{}
                                              : plantAtRate(c.rateRatio, c.seed, c.rateNoisePct);
        const SixLayerRun r = runSixLayers(work.path() / ("drop" + std::to_string(&c - cases)), Faults::DropWhen, plant);
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        const std::optional<OpticalLayerStop> stop = opticalLayerStop(r.scenario, r.process.runSheet, r.trace, 2);
        ASSERT_TRUE(stop && stop->exactNm);
        std::printf("%s: ended at %.2f nm, its turning point as deposited %.2f nm (design %.2f)\n", name.c_str(),
                    stop->endNm, *stop->exactNm, stop->designNm);
        expectOpticalStopsAsDeposited(r);
        checkLayerEnds(r.process, r.trace);
        checkOutageEvents(r.events, 0, "", 0.0);
        // An outage longer than a quarter wave is said to have left the end to the crystal.
        EXPECT_EQ(notesStartingWith(r, "Layer 2: no sample saw its signal over"), fast ? 1 : 0);
    }
}

// The operator's STOP pressed 40 s into layer 2's Deposit (an optical layer the controller never
// ends itself) as the link drops or the controller's server restarts, `lateMs` before it goes: the
// STOP block's writes are lost and the controller goes on depositing. The run had taken the layer
// as stopped, so nothing watched it any more and both RESUME and STOP were refused while the film
// grew. The STOP is sent again once the link is back, the operator's RESUME goes on with the
// layer, and it ends at its signal as deposited with one "End of Layer" per layer; also with a plant
// at 0.8 times the run sheet's rate and 3 % rate noise.
TEST_F(WholeRunTest, AStopWhoseWritesTheLinkLostIsSentAgainAndTheLayerEndsAtItsSignal)
{
    writeSixLayers();
    dropSeconds = 6.0; // 30 s of the clock (a restart: 6 s of the simulator's)
    const struct
    {
        const char* fault;
        long long lateMs;
        DeterministicRun::Options plant;
    } cases[] = {{"drop-link", 0, {}},
                 {"drop-link", 200, {}},
                 {"restart", 0, {}},
                 {"drop-link", 0, plantAtRate(0.8, 7, 3.0)}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.fault) + "-" + std::to_string(c.lateMs) +
                                 (c.plant.plant ? "-slower-noisy" : "");
        SCOPED_TRACE(name);
        dropFault = c.fault;
        std::optional<long long> stoppedAtMs;
        dropWhen = [&, c, inDeposit = inLayerTwoDeposit(40000)](DeterministicRun& run) {
            if (!stoppedAtMs && inDeposit(run) && run.session.stop().allowed)
                stoppedAtMs = run.clock.now().count();
            return stoppedAtMs && run.clock.now().count() - *stoppedAtMs >= c.lateMs;
        };
        const SixLayerRun r = runSixLayers(work.path() / name, Faults::DropWhen, c.plant);
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        // The operator may press STOP again meanwhile (the controller that took part of the block
        // reports "Process Stopped"); its writes are lost with the link too, and one STOP follows.
        EXPECT_GE(notesStartingWith(r, "STOP failed: writes to Group"), 1);
        EXPECT_EQ(notesStartingWith(r, "STOP sent again"), 1);
        // Layer 2 was stopped (the STOP reached the controller) and resumed by the operator.
        EXPECT_EQ(std::ranges::count(r.commands, "RESUME"), 3);
        expectLayerTwoAtItsTurningPoint(r);
        checkOutageEvents(r.events, 0, "", 0.0);
    }
    dropFault = "drop-link";
}

// The operator's STOP pressed 40 s into layer 2's Deposit while the controller drops every write
// it takes for `ignoreS` of its seconds, 3 to 12 s of the clock (a controller that answers a command as taken and never
// applies it): the STOP's writes go through and the controller goes on depositing. The run showed
// the layer stopped while the film grew, nothing watched it, and RESUME, STOP and RESET were all
// refused. Now each STOP the controller dropped is noted once as not taken, StopTakenCheck's bound
// of the controller's deposit clock after it, and sent again, the layer watched as depositing
// meanwhile; the operator's RESUME goes on with the layer, which ends at its turning point as
// deposited, with one "End of Layer" per layer. With the plant at the run sheet's rate, and at 0.8
// and 1.6 times it with 3 % rate noise (at 1.6 times the layer's first turning point passes while
// the STOP is not taken).
TEST_F(WholeRunTest, AStopTheControllerDidNotTakeIsSentAgainAndTheLayerEndsAtItsSignal)
{
    writeSixLayers();
    dropFault = "ignore-writes";
    const std::string stopItem =
        opcGroupItems(OpcClientKind::Controller, ControllerGroup::kStatus)[StatusItem::kMonitorProcessStopped];
    const struct
    {
        double ignoreS;
        double rateRatio;
        long long dropped; // the STOPs the controller drops
    } cases[] = {{0.6, 1.0, 1}, {0.6, 0.8, 1}, {0.6, 1.6, 1}, {1.4, 1.6, 2}, {2.4, 0.8, 3}};
    for (const auto& [ignoreS, rateRatio, dropped] : cases) {
        const std::string name = "ignored-" + formatFixed(ignoreS, 1) + "-s-plant-" + formatFixed(rateRatio, 1);
        SCOPED_TRACE(name);
        dropSeconds = ignoreS;
        std::optional<long long> stoppedAtMs;
        dropWhen = [&, inDeposit = inLayerTwoDeposit(40000)](DeterministicRun& run) {
            if (!stoppedAtMs && inDeposit(run) && run.session.stop().allowed)
                stoppedAtMs = run.clock.now().count();
            return stoppedAtMs.has_value();
        };
        // A faster plant's steps are shorter: a crystal layer grows no more in one than at the rate.
        DeterministicRun::Options plant =
            rateRatio == 1.0 ? DeterministicRun::Options{} : plantAtRate(rateRatio, 7, 3.0);
        plant.stepMs = std::min(plant.stepMs, DeterministicRun::Options{}.stepMs / rateRatio);
        const SixLayerRun r = runSixLayers(work.path() / name, Faults::DropWhen, plant);
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        const long long droppedStops = std::ranges::count_if(r.trace.faults, [&](const std::string& line) {
            return line.find(" write-ignored " + stopItem + "=") != std::string::npos;
        });
        EXPECT_EQ(droppedStops, dropped);
        // Each STOP dropped is noted once and sent again, up to the bound; past it the operator is
        // told, and the layer, watched as depositing, ends at its signal as the controller goes on.
        const long long again = StopTakenCheck::kSentAgainAtMost;
        EXPECT_EQ(notesStartingWith(r, "STOP not taken: the controller still deposits layer 2 "),
                  std::min(droppedStops, again));
        EXPECT_EQ(notesStartingWith(r, "Layer 2 is not stopped: the controller still deposits it after 3 STOPs"),
                  droppedStops > again ? 1 : 0);
        // The STOPs: one at each of the two chip changes, the operator's, each sent again, and past
        // the bound the one that holds layer 3's upload for RESUME, as the operator's STOP still holds.
        EXPECT_EQ(std::ranges::count(r.commands, "STOP"), 3 + std::min(droppedStops, again) + (droppedStops > again));
        // Layer 2 stopped at last and resumed by the operator (past the bound, layer 3), as each chip
        // change is.
        EXPECT_EQ(std::ranges::count(r.commands, "RESUME"), 3);
        expectLayerTwoAtItsTurningPoint(r);
        checkOutageEvents(r.events, 0, "", 0.0);
    }
    dropFault = "drop-link";
    dropSeconds = 6.0;
}

// The controller killed in layer 3's Deposit and back from a state file written earlier in it,
// depositing the layer from an older thickness: the run holds it at once, and as the hold goes out
// the link drops again for 10 s of the clock, so that the hold's writes are lost, or the controller
// drops every write it takes for 3 s of the clock, so that the hold is written and never applied.
// The hold was taken as made and never sent again: the controller deposited on, unheld, while the
// question waited, and ended the layer by its older reading (layer 3 came out 0.57 kA resumed and
// 0.38 kA ended, for 0.32). Now the hold is sent again once the link is back, or once the controller
// has deposited on past StopTakenCheck's bound; the question's figures follow the controller (held,
// with what it deposited unheld in the thickness reached), and each way on leaves layer 3 with its
// true film and every layer with one "End of Layer".
TEST_F(WholeRunTest, AHoldTheControllerDidNotGetOrTakeIsSentAgainAndEachWayOnKeepsTheLayersTrue)
{
    writeSixLayers();
    // The fault made as the hold's command block begins.
    struct FaultAtTheHold : RunWatcher
    {
        FaultAtTheHold(DeterministicRun& run, const char* fault, const char* seconds, bool& made)
            : run(run), fault(fault), seconds(seconds), made(made)
        {
        }
        void beforeEvent() override
        {
            if (!made && run.session.recovery().offered() && run.session.sequencer().active())
                made = run.controller.command(fault, seconds)->succeeded;
        }
        DeterministicRun& run;
        const char *fault, *seconds;
        bool& made;
    };
    const struct
    {
        const char* fault;
        const char* seconds;
        const char* note; // the note of the hold sent again
    } faults[] = {{"drop-link", "2", "Hold sent again: the link to the controller is back"},
                  {"ignore-writes", "0.6", "Hold not taken: the controller still runs the layer"}};
    for (const auto& [fault, seconds, note] : faults) {
        for (const WayOn way : {WayOn::ResumeLayer, WayOn::EndLayer}) {
            const bool resumed = way == WayOn::ResumeLayer;
            const std::string name = std::string(fault) + (resumed ? "-resumed" : "-ended");
            SCOPED_TRACE(name);
            bool made = false;
            watchRun = [&](DeterministicRun& run) { return std::make_unique<FaultAtTheHold>(run, fault, seconds, made); };
            killLayer = 3;
            killAfter = 10s;
            wayToTake = way;
            wayOnPause = 30s;
            const SixLayerRun r = runSixLayers(work.path() / name, Faults::KillFromOlderDeposit);
            watchRun = {};
            EXPECT_TRUE(made);
            EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
            ASSERT_TRUE(r.killed);
            ASSERT_TRUE(r.wayTaken);
            EXPECT_TRUE(r.ended);
            const bool lost = std::string(fault) == "drop-link";
            EXPECT_EQ(notesStartingWith(r, "STOP failed: writes to Group"), lost ? 1 : 0);
            EXPECT_EQ(notesStartingWith(r, note), 1);
            EXPECT_EQ(notesStartingWith(r, "The controller is not held"), 0);
            // Held when the way is taken, and the thickness reached counts what it deposited unheld.
            EXPECT_NE(r.finding.find("reports \"Process Stopped\""), std::string::npos) << r.finding;
            const double rate = r.process.runSheet.F1Book5.number(killLayer, CrystalCol::Rate);
            const double target = r.process.runSheet.F1Book1.number(killLayer, BasicCol::CrystalThickness) / 100.0;
            const double unseen = rate * 1.0 / 1000.0 + 2.0 * rate * 0.2 / 1000.0;
            const double ahead = r.controllerAtKillKA - r.killedAtKA;
            const double film = layerFilmKA(r.trace, killLayer);
            std::printf("%s: film of layer %d %.4f kA (target %.4f, reached %.4f, ahead %.4f)\n", name.c_str(),
                        killLayer, film, target, r.wayReachedKA, ahead);
            EXPECT_GT(r.wayReachedKA, r.killedAtKA + rate * (lost ? 5.0 : 3.0) / 1000.0);
            EXPECT_LT(r.wayReachedKA, target);
            EXPECT_NEAR(film, (resumed ? target : r.wayReachedKA) + ahead, unseen);
            checkLayerEnds(r.process, r.trace, killLayer);
            expectOpticalStopsAsDeposited(r);
            checkOutageEvents(r.events, 0, "", 0.0);
            EXPECT_EQ(r.resumeOfferedAfterWay, 0);
        }
    }
}

// The link dropped in layer 2's Deposit as above, with the window's thread busy from the drop until
// 15 s after the link is back: its jobs run late and all at once, so the reconnection check (a few
// ticks of the phase job) outlasts the optical fit's period, and the check may end in the same late
// round as a sample, before the status decoding takes the controller's thickness again. Until then
// the run's thickness is the one held at the loss while the signal is the controller's own: a sample
// then puts the signal of the film grown over the outage where the layer stood when the link went,
// and the layer ended 19 % short (or 43 % over, with the thread busier). It still ends within 1 %
// of its turning point as deposited.
TEST_F(WholeRunTest, ALinkDroppedInAnOpticalLayerWithTheWindowBusySamplesNoHeldThickness)
{
    writeSixLayers();
    dropSeconds = 6.0; // 30 s of the clock
    // Busy for up to 900 ms of every second, or 650 of every 700.
    for (const WindowThreadLoad load : {WindowThreadLoad{3, 1000, 900}, WindowThreadLoad{7, 700, 650}})
        for (const long long intoMs : {20000LL, 45000LL, 90000LL, 110000LL}) {
            SCOPED_TRACE(std::to_string(intoMs / 1000) + " s into layer 2's Deposit, busy " +
                         std::to_string(load.busyMs) + " of " + std::to_string(load.busyEveryMs) + " ms");
            dropWhen = inLayerTwoDeposit(intoMs);
            watchRun = [&](DeterministicRun& run) { return std::make_unique<BusyWindow>(run, load, dropWhen, 45s); };
            const SixLayerRun r = runSixLayers(work.path() / ("busy" + std::to_string(load.busyEveryMs) + "-" +
                                                              std::to_string(intoMs)),
                                               Faults::DropWhen);
            watchRun = nullptr;
            EXPECT_TRUE(r.dropped);
            ASSERT_TRUE(r.ended);
            EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
            expectLayerTwoAtItsTurningPoint(r);
        }
}

// The link dropped for 30 s of the clock early in layer 2's Deposit, with the window's thread busy
// from layer 2's start to the end of the run: its jobs run late, the samples come unevenly and the
// fit's window, not yet full at the drop, fills only well after the link is back. The first
// turning point (a minimum) passed while the link was down or before the first decision: when the
// layer's signal model took over from the quadratic, its slope was taken as the direction the
// signal came from and the turn was lost, so the layer ended a turning point late (+43 %). With the
// bursts and the drop 12 s in, the first decision itself came on the model, just past the minimum,
// and took the rise there as the direction the signal came from: the turn was lost the same way.
// And the flat-signal check compared the samples' swing from before the drop with the crystal's
// reading after it: it stopped the layer as if its chip took no coating. Every optical layer ends
// at its signal as deposited, and the check stops none.
TEST_F(WholeRunTest, ALinkDroppedEarlyInAnOpticalLayerWithTheWindowBusyLosesNoTurningPoint)
{
    writeSixLayers();
    dropSeconds = 6.0; // 30 s of the clock
    // Busy up to 900 ms of every second; 650 of every 700; and 480 of every 500 with bursts of
    // 2.5 s busy in 3 s of every 7 s.
    WindowThreadLoad bursts{9, 500, 480};
    bursts.burstEveryMs = 7000;
    bursts.burstMs = 3000;
    bursts.burstBusyMs = 2500;
    for (const WindowThreadLoad load : {WindowThreadLoad{3, 1000, 900}, WindowThreadLoad{7, 700, 650}, bursts})
        for (const long long intoMs : {3000LL, 12000LL, 30000LL}) {
            const std::string name = "busy" + std::to_string(load.busyEveryMs) + "-" + std::to_string(intoMs);
            SCOPED_TRACE(name);
            dropWhen = inLayerTwoDeposit(intoMs);
            const auto inLayerTwo = [](DeterministicRun& run) { return run.state.Layer.CurrentLayer == 2; };
            watchRun = [&](DeterministicRun& run) { return std::make_unique<BusyWindow>(run, load, inLayerTwo); };
            const SixLayerRun r = runSixLayers(work.path() / name, Faults::DropWhen);
            watchRun = nullptr;
            EXPECT_TRUE(r.dropped);
            ASSERT_TRUE(r.ended);
            EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
            for (const std::string& note : r.notes)
                EXPECT_EQ(note.find("its optical signal stays at"), std::string::npos) << note;
            expectLayerTwoAtItsTurningPoint(r);
        }
}

// The link dropped for 30 s of the clock early in layer 2's Deposit, with the window's thread not
// busy or frozen for seconds at a time: the layer's first sample, or its fit window's filling, comes
// only after the link is back, with the layer a quarter grown. That first sample was judged against
// the run sheet's signal at the layer's start ("Layer 2 starts at a signal of 5.40 %, the run sheet
// predicts 17.18 %"), and the flat-signal check compared the samples' swing since then with the
// signal's swing from the layer's start, the outage included: it stopped the layer as if its chip
// took no coating. With the thread frozen 8 s of every 12 s, the window filled over the layer's
// first minimum and the first decision came past it: no decision had watched it, but only a pause
// in the layer's own samples counted as unwatched, so the turn was lost and the layer ended a
// turning point late (288 nm for 201.5), and the run then stalled at layer 3's end. Frozen 9 s of
// every 20 s, the first decision came on the model just past the minimum, between the newest sample
// and the model's place ahead of it, where it was taken for a turn a decision had watched: lost the
// same way. None of this happens: every layer ends where its signal as deposited says.
TEST_F(WholeRunTest, ALinkDroppedAsAnOpticalLayerStartsIsJudgedWhereItsSamplesSawIt)
{
    writeSixLayers();
    dropSeconds = 6.0; // 30 s of the clock
    const struct
    {
        long long intoMs;
        std::optional<WindowThreadLoad> load;
        const char* name;
    } cases[] = {
        {0, std::nullopt, "at its start, not busy"},
        {0, WindowThreadLoad{7, 0, 0, 0, 0, 0, 4000, 2500}, "at its start, frozen 2.5 s of every 4 s"},
        {4000, WindowThreadLoad{7, 0, 0, 0, 0, 0, 12000, 8000}, "4 s in, frozen 8 s of every 12 s"},
        {6000, WindowThreadLoad{14, 0, 0, 0, 0, 0, 12000, 8000}, "6 s in, frozen 8 s of every 12 s"},
        {15000, WindowThreadLoad{7, 0, 0, 0, 0, 0, 20000, 9000}, "15 s in, frozen 9 s of every 20 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dropWhen = inLayerTwoDeposit(c.intoMs);
        const auto inLayerTwo = [](DeterministicRun& run) { return run.state.Layer.CurrentLayer == 2; };
        if (c.load)
            watchRun = [&](DeterministicRun& run) { return std::make_unique<BusyWindow>(run, *c.load, inLayerTwo); };
        const SixLayerRun r = runSixLayers(work.path() / std::to_string(&c - cases), Faults::DropWhen);
        watchRun = nullptr;
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.resumes, 2);
        for (const std::string& note : r.notes) {
            EXPECT_EQ(note.find("starts at a signal"), std::string::npos) << note;
            EXPECT_EQ(note.find("its optical signal stays at"), std::string::npos) << note;
        }
        expectLayerTwoAtItsTurningPoint(r);
    }
}

// The controller's server restarted (1 s, saving its state first) at moments from layer 2's end
// (the monitor ends it) to 1 s into layer 3's Deposit (10 s later): in the steps to layer 3, in the
// middle of its upload and in its ramps. A restart in the upload leaves the controller with part of
// it, the rest layer 2's items: it begins a layer after settling (layer 2 again, or layer 3 with
// layer 2's target and optical end, which it never reaches). Such a layer is not the run's: it is
// held at once and layer 3 is uploaded again; a controller between layers or in the layer the run
// uploaded is never held. The operator presses RESUME at every moment it is offered while the held
// layer waits for the upload: RESUME waits for the upload, so the controller deposits nothing of the
// held layer from a second after the hold until the upload went through, and is then found not
// needed (the upload lets layer 3 go on), with a note each. Every run ends with every layer ended
// once.
class ServerRestartBetweenLayersTest : public WholeRunTest
{
protected:
    // A run with the server restarted at each of `offsets` (ms after the controller ended layer 2);
    // `heldAtLeast` of them hold a layer the run did not upload whole.
    void restartAt(const std::vector<long long>& offsets, int heldAtLeast);
};

void ServerRestartBetweenLayersTest::restartAt(const std::vector<long long>& offsets, int heldAtLeast)
{
    writeSixLayers();
    dropFault = "restart";
    dropSeconds = 1.0;
    // The operator's RESUME at every event while the held layer waits for its upload, where offered,
    // and the span of the hold (clock ms).
    struct ResumeWhileHeld : RunWatcher
    {
        DeterministicRun& run;
        std::pair<double, double>& held;
        ResumeWhileHeld(DeterministicRun& r, std::pair<double, double>& h) : run(r), held(h) {}
        void beforeEvent() override
        {
            const double now = double(run.clock.now().count());
            if (run.session.recovery().layerHeldForUpload() == 0) {
                if (held.first >= 0.0 && held.second < 0.0)
                    held.second = now;
                return;
            }
            if (held.first < 0.0)
                held.first = now;
            const RunButtons buttons = run.session.runButtons();
            if (buttons.startCaption == "RESUME" && buttons.startEnabled)
                run.session.start();
        }
    };
    std::pair<double, double> heldMs;
    watchRun = [&heldMs](DeterministicRun& run) { return std::make_unique<ResumeWhileHeld>(run, heldMs); };
    int heldRuns = 0;
    for (const long long afterMs : offsets) {
        SCOPED_TRACE(std::to_string(afterMs) + " ms after the controller ended layer 2");
        dropWhen = afterLayerTwoEnded(afterMs);
        heldMs = {-1.0, -1.0};
        const SixLayerRun r = runSixLayers(work.path() / std::to_string(afterMs), Faults::DropWhen);
        EXPECT_TRUE(r.dropped);
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        EXPECT_EQ(notesStartingWith(r, "The controller came back running a layer"), 0);
        const auto held = notesStartingWith(r, "The controller began a layer the run had not uploaded whole");
        EXPECT_LE(held, 1);
        checkLayerEnds(r.process, r.trace, 2);
        checkOutageEvents(r.events, 0, "", 0.0);
        if (held == 0)
            continue;
        ++heldRuns;
        ASSERT_GE(heldMs.second, heldMs.first);
        const auto deposits = std::ranges::count_if(r.trace.samples, [&](const TraceSample& s) {
            return s.clockMs >= heldMs.first + 1000.0 && s.clockMs <= heldMs.second && s.state == "Deposit";
        });
        EXPECT_EQ(deposits, 0) << "steps of Deposit in the " << heldMs.second - heldMs.first << " ms of the hold";
        // RESUME was offered and pressed while the layer was held: it waited for the upload, once
        // noted, and was then found not needed.
        EXPECT_EQ(notesStartingWith(r, "RESUME waits until layer 3 is uploaded again."), 1);
        EXPECT_EQ(notesStartingWith(
                      r, "RESUME not needed: layer 3 was uploaded again, and the run goes on with it."),
                  1);
        EXPECT_EQ(notesStartingWith(r, "RESUME refused: "), 0);
    }
    EXPECT_GE(heldRuns, heldAtLeast);
}

// Every 100 ms tick of the run's phase job over the upload (3.9 to 4.4 s after the end): a restart
// there holds the layer at least once.
TEST_F(ServerRestartBetweenLayersTest, InTheUploadHoldsOnlyALayerTheRunDidNotUploadWhole)
{
    restartAt({3900, 4000, 4100, 4200, 4300, 4400}, 1);
}

// Around the upload, every second or so.
TEST_F(ServerRestartBetweenLayersTest, AroundTheUploadHoldsOnlyALayerTheRunDidNotUploadWhole)
{
    restartAt({0, 1000, 2000, 3000, 3500, 3800, 4600, 5000, 7000, 9000, 11000}, 0);
}

// At a layer on a fresh chip the controller shows "OM Chip Change / SO Idle Time" for the chip's
// switch-over idle time; when that state ends the monitor's automatic calibration takes the layer's
// start signal as its reference, on both chips (reflection and transmission idle times differ).
TEST_F(WholeRunTest, TheAutomaticCalibrationActsWhenTheControllersChipChangeEnds)
{
    writeSixLayers();
    const std::string sensors = m_folders.DMMC_FilesFolder + "M1.ssf";
    std::vector<TSourceSensorRecord> records = readSourceSensorFile(sensors);
    records[12].TimeText = "  00:20"; // reflection chip
    records[13].TimeText = "  00:07"; // transmission chip
    writeSourceSensorFile(sensors, records);
    DeterministicRun run(m_folders, work.path() / "chip");
    ASSERT_EQ(prepareSixLayers(run), "");
    ASSERT_TRUE(run.start("E1").allowed);
    const OpticalMonitorCalibration& calibration = run.session.opticalCalibration();
    // The layer's start signal ("R=4.25"); NaN while the cell holds none.
    const auto startSignal = [&](int layer) {
        const std::string cell = run.session.process().grid(MonitorGrid::F1Book1).text(layer, BasicCol::SignalStart);
        double value = std::numeric_limits<double>::quiet_NaN();
        if (cell.size() > 2)
            parseNumber(cell.substr(2), value);
        return value;
    };
    const std::string chipChange = "OM Chip Change / SO Idle Time";
    for (const auto& [layer, idleMs] : {std::pair{1, 20000.0}, std::pair{4, 7000.0}}) {
        SCOPED_TRACE(layer);
        ASSERT_TRUE(run.runUntil([&] { return run.state.Status.DMStateText == chipChange; }, 600s,
                                 [&] { run.operate(); }));
        EXPECT_EQ(run.state.Layer.CurrentLayer, layer);
        const auto from = run.clock.now();
        ASSERT_TRUE(run.runUntil([&] { return run.state.Status.DMStateText != chipChange; }, 60s));
        EXPECT_NEAR(static_cast<double>((run.clock.now() - from).count()), idleMs, 1000.0);
        ASSERT_TRUE(run.runUntil([&] { return calibration.reference() == startSignal(layer); }, 2s))
            << "reference " << calibration.reference() << ", start signal cell '"
            << run.session.process().grid(MonitorGrid::F1Book1).text(layer, BasicCol::SignalStart) << "'"
            << (run.state.Messages.lines().empty() ? std::string() : ", last message: " + run.state.Messages.lines().back());
        EXPECT_FALSE(run.session.scheduler().isEnabled(job::kAutoCalibration));
    }
    EXPECT_TRUE(run.runToProcessEnd(1200s));
}

} // namespace

// The six-layer run with the window's thread busy from START to the end: its jobs run late and
// several at once, so the optical samples come bunched and the evaluations late (busy up to 900 ms
// of every second, 650 of 700, 480 of 500 with bursts of 2500 ms every 7 s, or frozen for 2500 ms
// every 4 s), with the plant at the run sheet's 12 A/s or at 40 A/s, with and without noise on its
// rate. Every optical layer still ends within its tolerance of where its signal on the chip as
// deposited says. Before, layers ended up to 12 % late, or a turning point went uncounted and the
// layer ran on by 40 % or more: a sample late by more than four intervals was taken for a pause in
// sampling, so the crystal's rate and the signal model never came; a model that became ready just
// past a turning point swallowed it; the model's refinement could end worse than its own grid; the
// end was timed only when due within two evaluations, which a late evaluation had already passed.
TEST_F(WholeRunTest, OpticalLayersEndAtTheirSignalWithTheWindowBusyThroughoutTheRun)
{
    const WindowThreadLoad busy900{0, 1000, 900}, busy650{0, 700, 650}, bursts{0, 500, 480, 7000, 2500, 2500},
        freezes{0, 0, 0, 0, 0, 0, 4000, 2500};
    const struct
    {
        float rate;         // the run sheet's and the plant's [A/s]
        double rateNoisePct;
        std::uint64_t seed; // the simulator's and the load's
        WindowThreadLoad load;
        const char* name;
    } cases[] = {
        {12.0f, 0.0, 2, bursts, "12 A/s, busy 480 of 500 ms with bursts"},
        {40.0f, 0.0, 1, busy650, "40 A/s, busy 650 of 700 ms"},
        {40.0f, 0.0, 1, bursts, "40 A/s, busy 480 of 500 ms with bursts"},
        {40.0f, 0.0, 1, freezes, "40 A/s, frozen 2500 of 4000 ms"},
        {40.0f, 0.0, 3, bursts, "40 A/s, busy 480 of 500 ms with bursts, seed 3"},
        {40.0f, 3.0, 1, busy900, "40 A/s +-3 %, busy 900 of 1000 ms"},
        {40.0f, 3.0, 2, freezes, "40 A/s +-3 %, frozen 2500 of 4000 ms"},
        {40.0f, 3.0, 3, bursts, "40 A/s +-3 %, busy 480 of 500 ms with bursts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSixLayers(c.rate);
        DeterministicRun::Options options;
        options.seed = c.seed;
        options.rateNoisePct = c.rateNoisePct;
        WindowThreadLoad load = c.load;
        load.seed = c.seed;
        watchRun = [&](DeterministicRun& run) {
            return std::make_unique<BusyWindow>(run, load, [](DeterministicRun&) { return true; });
        };
        const SixLayerRun r = runSixLayers(work.path() / ("busy" + std::to_string(&c - cases)), Faults::None, options);
        watchRun = nullptr;
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.phaseFaults, std::vector<std::string>{});
        expectOpticalStopsAsDeposited(r);
        checkLayerEnds(r.process, r.trace);
    }
}

// The plant at ten times the run sheet's rate (a 0.650 kA level layer takes 5.4 s) with the window's
// thread frozen for 2500 of every 4000 ms: a layer may pass its end before its fit has the samples
// it needs, and no rule can judge it. Before, nothing ended such a layer: the level layer ran on
// to the crystal guard's stops, 3.5 times its thickness. It ends by the crystal, handed over
// while the thread can still act, and every optical layer ends within its tolerance.
TEST_F(WholeRunTest, ALayerWhoseFitIsNotReadyNearItsEndEndsByTheCrystal)
{
    writeSixLayers(12.0f);
    for (const std::uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WindowThreadLoad frozen{seed, 0, 0, 0, 0, 0, 4000, 2500};
        watchRun = [&](DeterministicRun& run) {
            return std::make_unique<BusyWindow>(run, frozen, [](DeterministicRun&) { return true; });
        };
        const SixLayerRun r = runSixLayers(work.path() / ("frozen" + std::to_string(seed)), Faults::None,
                                           plantAtRate(10.0, seed));
        watchRun = nullptr;
        ASSERT_TRUE(r.ended);
        expectOpticalStopsAsDeposited(r);
        EXPECT_EQ(notesStartingWith(r, "Layer 5 stopped"), 0);
        EXPECT_EQ(notesStartingWith(r, "Layer 5: the fit of its signal is not ready near the layer's end"),
                  1);
    }
}
