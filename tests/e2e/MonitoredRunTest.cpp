// A whole monitored deposition: the monitor window connected to the controller simulator runs a
// six-layer run sheet on two chips from START to "Process End". The simulator's trace is the
// independent reference: the true chip thickness of every optical layer and the crystal thickness
// and deposit time of the crystal and time-and-power layers.
#include "MonitorSimulatorFixture.h"

#include "common/LogDateTime.h"
#include "monitor/model/run/CommandSequencer.h"
#include "monitor/model/logs/DataLogging.h"
#include "monitor/model/logs/LogReader.h"
#include "monitor/process/TFrmOpenRS.h"
#include "support/ScenarioExport.h"

#include <QListWidget>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// One step of the simulator as its trace's sample line gives it: the simulated and the monotonic
// time, the layer, the published values by name ("-" reads as NaN), the link and the state.
struct TraceSample
{
    double simMs = 0.0;
    double monotonicMs = 0.0;
    int layer = 0;
    std::map<std::string, std::vector<double>> values;
    bool link = true;
    std::string state;

    double value(const std::string& key, std::size_t i = 0) const
    {
        const auto it = values.find(key);
        return it == values.end() || i >= it->second.size() ? std::numeric_limits<double>::quiet_NaN()
                                                           : it->second[i];
    }
};

std::vector<TraceSample> readTraceSamples(const fs::path& file)
{
    std::vector<TraceSample> samples;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto stateAt = line.find(" state=");
        if (line.rfind("sample ", 0) != 0 || stateAt == std::string::npos)
            continue;
        TraceSample s;
        s.state = line.substr(stateAt + 7);
        std::istringstream words(line.substr(7, stateAt - 7));
        std::string sim, monotonic, layer, word;
        words >> sim >> monotonic >> layer;
        long long n = 0;
        if (!parseNumber(sim, s.simMs) || !parseNumber(monotonic, s.monotonicMs) || !parseWholeNumber(layer, n))
            continue;
        s.layer = int(n);
        while (words >> word) {
            const auto eq = word.find('=');
            const std::string key = word.substr(0, eq);
            std::istringstream parts(word.substr(eq + 1));
            std::string part;
            while (std::getline(parts, part, ',')) {
                double v = std::numeric_limits<double>::quiet_NaN();
                parseNumber(part, v);
                s.values[key].push_back(v);
            }
        }
        s.link = s.value("link") == 1.0;
        samples.push_back(s);
    }
    return samples;
}

// The monitor's log stamps on the machine's monotonic clock: a stamp is the scaled clock's reading
// after 1 January 2026, and the scaled clock runs kTimeScale times real time from its start.
struct StampClock
{
    double zeroStamp = logDateTime(std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));
    double startMonotonicMs = 0.0;

    explicit StampClock(const ScaledClock& clock)
        : startMonotonicMs(
              std::chrono::duration<double, std::milli>(clock.start().time_since_epoch()).count())
    {
    }
    // Simulated milliseconds since the clock's start.
    double clockMs(double stamp) const { return (stamp - zeroStamp) * 86400000.0; }
    double monotonicMs(double stamp) const { return startMonotonicMs + clockMs(stamp) / kTimeScale; }
};

// Real milliseconds of one data-log period (one second of simulated time).
constexpr double kRecordRealMs = 1000.0 / kTimeScale;
// How old, in real milliseconds, a value the monitor logs can be: the item server pushes the main
// group's changes at most every 300 ms of real time (its update rate, checked on a 50 ms tick), the
// process publishes every 40 ms step, the decoding and the loop job each take one 200 ms tick of
// the monitor's clock, and the event loop a little. At five times real time that spans 2.5 s of
// simulated time.
constexpr double kReadLagRealMs = 300.0 + 50.0 + 40.0 + 2.0 * 200.0 / kTimeScale + 30.0;
// The two processes' timers run late by a scheduling slice or two on a busy machine.
constexpr double kSchedulingSlackRealMs = 100.0;

// A silence in the simulator's samples longer than this (real ms) is a server restart's pause, not
// a blocked process step.
constexpr double kRestartPauseRealMs = 500.0;

// The simulator's own blocks: where its process steps, each followed by a sample, came later than
// their 40 ms interval (a server restart's pause left out). When each ended (monotonic ms) and how
// long it was blocked (real ms); what it published while blocked reached the monitor that much later.
std::vector<std::pair<double, double>> simulatorStalls(const std::vector<TraceSample>& samples)
{
    constexpr double kStepRealMs = 40.0;
    std::vector<std::pair<double, double>> stalls;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double gap = samples[i].monotonicMs - samples[i - 1].monotonicMs;
        if (gap > kStepRealMs + 20.0 && gap <= kRestartPauseRealMs)
            stalls.emplace_back(samples[i].monotonicMs, gap - kStepRealMs);
    }
    return stalls;
}

// The spans of real time in which the simulator's link was down: its samples with the link down,
// and its pauses (a server restart publishes nothing), from the last sample before to the first after.
std::vector<std::pair<double, double>> linkDownSpans(const std::vector<TraceSample>& samples)
{
    std::vector<std::pair<double, double>> spans;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const TraceSample &a = samples[i - 1], &b = samples[i];
        const bool paused = b.monotonicMs - a.monotonicMs > kRestartPauseRealMs;
        if (!b.link || paused) {
            const bool continued = !a.link && !spans.empty();
            const double from = continued ? spans.back().first : a.monotonicMs;
            if (continued)
                spans.pop_back();
            spans.emplace_back(from, b.monotonicMs);
        }
    }
    return spans;
}

// The data log of a run against the simulator's samples, with the times (monotonic ms) at which the
// test saw the event loop come back after a block and how long (real ms) it was blocked. Each record is placed on the monotonic
// clock by its stamp and compared with the samples the monitor can have read for it: those from the
// read lag before it up to the record. A value must lie within what those samples published.
void checkDataLog(const std::vector<TDataLogRecord>& records, const std::vector<TraceSample>& samples,
                  const StampClock& stamps, const MonitorState& state, const std::set<int>& opticalLayers,
                  const std::vector<std::pair<double, double>>& stalls)
{
    ASSERT_GE(records.size(), 60u);
    ASSERT_FALSE(samples.empty());
    // One record a second of simulated time, none missing: no gap over 1.5 s. The sample job keeps
    // to its one-second grid, so a record the blocked event loop delayed is followed by one that is
    // back on the grid. At five times real time a block of 100 ms of real time delays a record by
    // 0.5 s of simulated time: a longer gap is accepted only where the test saw the event loop
    // blocked that long while the record was due, and is printed.
    double widest = 0.0;
    int skipped = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].RunNumber, "E1") << "record " << i;
        if (i == 0)
            continue;
        const double gap = stamps.clockMs(records[i].TimeStamp) - stamps.clockMs(records[i - 1].TimeStamp);
        widest = std::max(widest, gap);
        if (gap > 1500.0) {
            const double t = stamps.monotonicMs(records[i].TimeStamp), lateMs = (gap - 1000.0) / kTimeScale;
            // The blocks that ended while the record was due, together as long as it was late.
            double blockedMs = 0.0;
            for (const auto& [end, length] : stalls)
                if (end >= t - lateMs - 30.0 && end <= t + 30.0)
                    blockedMs += length;
            const bool blocked = blockedMs >= lateMs - 30.0;
            std::printf("data log: %.0f ms of simulated time before record %zu, %.0f ms of real time late%s\n", gap, i,
                        lateMs, blocked ? " behind a blocked event loop" : "");
            EXPECT_TRUE(blocked) << "record " << i << " layer " << records[i].LayerNumber << " after " << gap << " ms";
        }
        // A record the sample job wrote twice in one period would come within a few ticks.
        EXPECT_GE(gap, 250.0) << "record " << i << " comes " << gap << " ms after the one before";
        skipped += std::max(0, int(gap / 1000.0) - 1);
    }
    std::printf("data log: %zu records, widest gap %.0f ms of simulated time\n", records.size(), widest);
    // As many records as seconds logged: a record late by more than a period starts the grid again
    // from its own time, which loses the samples of the whole periods it came late.
    const double span = stamps.clockMs(records.back().TimeStamp) - stamps.clockMs(records.front().TimeStamp);
    EXPECT_GE(double(records.size()), span / 1000.0 + 1.0 - double(skipped) - 1.0);
    EXPECT_LE(double(records.size()), span / 1000.0 + 2.0);

    // The link field: 0 through every span in which the simulator's link was down (a record's slack
    // at each end), 1 before it; the monitor reconnects on its own time after it.
    const auto down = linkDownSpans(samples);
    std::set<int> outageLayers;
    for (const auto& [from, to] : down)
        for (const TraceSample& s : samples)
            if (s.monotonicMs >= from && s.monotonicMs <= to + 1.0)
                outageLayers.insert(s.layer);
    for (const auto& [from, to] : down) {
        int inside = 0;
        double reconnectMs = -1.0;
        for (const TDataLogRecord& r : records) {
            const double t = stamps.monotonicMs(r.TimeStamp);
            if (t >= from + kRecordRealMs && t <= to - kRecordRealMs) {
                ++inside;
                EXPECT_EQ(r.CommLink, 0) << "at " << (t - from) * kTimeScale << " ms of simulated time into the drop";
            } else if (t < from - kRecordRealMs && t > from - 10.0 * kRecordRealMs) {
                EXPECT_EQ(r.CommLink, 1) << "at " << (from - t) * kTimeScale << " ms before the drop";
            } else if (t > to && r.CommLink == 1 && reconnectMs < 0.0) {
                reconnectMs = (t - to) * kTimeScale;
            }
        }
        std::printf("link down for %.0f ms of simulated time: %d records inside, link field 1 again %.0f ms after\n",
                    (to - from) * kTimeScale, inside, reconnectMs);
        EXPECT_GE(inside, int((to - from) / kRecordRealMs) - 3);
        EXPECT_GE(reconnectMs, 0.0);
    }

    // Field by field.
    const auto& cal = state.MonitorCalibration;
    const auto pressureTorr = [&](double counts) { return std::pow(10.0, counts / 409.5 - cal.PressureAdj); };
    const auto omPercent = [&](double counts) {
        return cal.OMOffset + state.OMCalibMin + (state.OMCalibMax - state.OMCalibMin) * counts / 409.5 / 10.0;
    };
    const auto crystalHz = [](double hz) { return hz > 3.2e6 ? std::trunc(hz) : 0.0; };
    std::size_t first = 0, checked = 0;
    std::map<std::string, int> mismatches;
    // A blocked event loop in either process reads the items late by as long as it was blocked.
    std::vector<std::pair<double, double>> blocks = simulatorStalls(samples);
    const auto simulatorBlocks = blocks.size();
    blocks.insert(blocks.end(), stalls.begin(), stalls.end());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TDataLogRecord& r = records[i];
        const double t = stamps.monotonicMs(r.TimeStamp);
        double lagMs = kReadLagRealMs + kSchedulingSlackRealMs;
        for (const auto& [end, length] : blocks)
            if (end >= t - lagMs - length && end <= t + 5.0)
                lagMs += length;
        first = 0;
        while (first < samples.size() && samples[first].monotonicMs < t - lagMs)
            ++first;
        std::vector<const TraceSample*> window;
        for (std::size_t k = first; k < samples.size() && samples[k].monotonicMs <= t + 5.0; ++k)
            window.push_back(&samples[k]);
        // Records of the link's spans down and of the monitor's reconnection (until the first two
        // records with the link up, which may still hold the values read before) are left to the
        // check above.
        const bool allUp = std::all_of(window.begin(), window.end(), [](const TraceSample* s) { return s->link; });
        const bool reconnecting = std::any_of(down.begin(), down.end(), [&](const auto& span) {
            int upSince = 0;
            for (std::size_t k = i; k > 0 && stamps.monotonicMs(records[k - 1].TimeStamp) > span.second; --k)
                upSince += records[k - 1].CommLink == 1 ? 1 : 0;
            return t > span.first && upSince < 2;
        });
        if (window.size() < 2 || !allUp || reconnecting || r.CommLink != 1 || r.LayerNumber == 0)
            continue;
        ++checked;
        const std::string where = "record " + std::to_string(i) + " layer " + std::to_string(r.LayerNumber) +
                                  " at " + std::to_string(std::llround(window.back()->simMs)) +
                                  " ms (read over the " + std::to_string(std::llround(lagMs)) +
                                  " ms of real time before)";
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
            ++mismatches["Deposition"] <= 3) {
            // How long before the record the simulator last published what it logged.
            double lastMs = std::numeric_limits<double>::quiet_NaN();
            for (std::size_t k = first; k-- > 0;)
                if (depositing(samples[k]) == r.Deposition) {
                    lastMs = t - samples[k].monotonicMs;
                    break;
                }
            ADD_FAILURE() << where << ": Deposition " << r.Deposition << ", last published " << lastMs
                          << " ms of real time before";
        }
        // The plotted signal of an optical layer is a quadratic fit through the 12-bit readings,
        // drawn two fit intervals (1 s of simulated time) beyond its newest reading: within ten
        // counts (0.25 % of full scale; a busy machine delays the fit's tick) of the readings up to
        // that time, from the layer's second Deposit record on. After a lost link the fit's window
        // still holds the reading held while the link was down, so a layer with an outage is left out.
        const bool depositGoesOn = i > 0 && records[i - 1].Deposition == 1 && records[i - 1].LayerNumber == r.LayerNumber;
        if (r.Deposition == 1 && depositGoesOn && opticalLayers.contains(r.LayerNumber) &&
            !outageLayers.contains(r.LayerNumber)) {
            std::vector<const TraceSample*> ahead = window;
            for (std::size_t k = first + window.size();
                 k < samples.size() && samples[k].monotonicMs <= t + kRecordRealMs; ++k)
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
    std::printf("data log: %zu records checked field by field against the simulator's samples (the simulator "
                "blocked over 20 ms %zu times, the monitor %zu times)\n",
                checked, simulatorBlocks, stalls.size());
    EXPECT_GE(checked, records.size() * 8 / 10);
}

// Set in the environment of the run that the kill test starts in a child process: the file in which
// the child names its logs, its simulator and its folders once the run has started.
constexpr const char* kKillAnnounce = "SV_E2E_KILL_ANNOUNCE";

// One rewrite of the event log's last record as seen while the run went on, with the data record
// written with it.
struct EventRewrite
{
    std::size_t index = 0;
    TEventLogRecord event;
    double dataStamp = 0.0;
};

double seconds(const std::string& hms)
{
    int h = 0, m = 0, s = 0;
    if (std::sscanf(hms.c_str(), "%d:%d:%d", &h, &m, &s) != 3)
        return std::numeric_limits<double>::quiet_NaN();
    return h * 3600.0 + m * 60.0 + s;
}

// The event log against the simulator's state trace: the same states in the same order, and each
// state's time rising by one second of simulated time per rewrite. "Initializing Next Layer" is the
// monitor's own state while it prepares a layer, not the controller's: it is left out, and the
// controller's state it interrupts is one state.
void checkEventLog(const std::vector<TEventLogRecord>& events, const std::vector<EventRewrite>& rewrites,
                   const SimulatorTrace& trace, const StampClock& stamps)
{
    std::vector<std::string> logged, traced;
    for (const TEventLogRecord& e : events)
        if (e.Event != "Initializing Next Layer" && (logged.empty() || logged.back() != e.Event))
            logged.push_back(e.Event);
    for (const SimulatorTrace::State& s : trace.states)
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

    ASSERT_GE(rewrites.size(), 30u);
    int rises = 0;
    for (std::size_t i = 0; i < rewrites.size(); ++i) {
        const EventRewrite& w = rewrites[i];
        // The state's time is the record's own clock reading from the state's start plus a second,
        // rounded to the second (the two readings of the clock may differ by a millisecond or two).
        const double sinceStart = stamps.clockMs(w.dataStamp) - stamps.clockMs(w.event.StateStart);
        EXPECT_NEAR(seconds(w.event.StateTime), sinceStart / 1000.0 + 1.0, 0.505)
            << "rewrite " << i << " of record " << w.index << " " << w.event.Event;
        if (i == 0 || rewrites[i - 1].index != w.index)
            continue;
        // One second per rewrite from one sample to the next on its grid (a sample the event loop
        // delayed is held to its own clock reading above).
        const double gap = stamps.clockMs(w.dataStamp) - stamps.clockMs(rewrites[i - 1].dataStamp);
        if (std::abs(gap - 1000.0) > 100.0)
            continue;
        EXPECT_EQ(seconds(w.event.StateTime) - seconds(rewrites[i - 1].event.StateTime), 1.0)
            << "rewrite " << i << " of record " << w.index << " " << w.event.Event;
        ++rises;
    }
    EXPECT_GE(rises, int(rewrites.size()) / 2);
}

class MonitoredRunTest : public MonitorSimulatorFixture
{
protected:
    // Six layers on two chips (rows from the substrate): on W1 (BK7, reflection, 550 nm) A past one
    // quarter wave and B of two quarter waves, then C by the crystal; on W2 (transmission, 650 nm) A
    // past one quarter wave and B of 0.6 quarter wave, ended on its level before its first turning
    // point (at 0.83 on that A), then C by time and power. The monitor materials deposit at 12 A/s
    // so that the run takes a few minutes of simulated time.
    void writeRun()
    {
        for (const auto& [material, source, sensors] : {std::tuple{"A", 1, std::array{1, 0, 0, 0}},
                                                        {"B", 2, std::array{0, 0, 0, 1}},
                                                        {"C", 3, std::array{0, 0, 0, 1}}})
            writeMonitorMaterial(material, {"", "", "", ""}, sensors, source, 12.0f, 0.0f, 0.0f, 0.0f);
        // Design rows are listed from the incident medium: the last one lies on the substrate.
        writeDesign("E2E", {{"C", 30}, {"B", 65}, {"A", 110}, {"C", 40}, {"B", 183.33}, {"A", 100}});
        std::vector<RunSheetLayer> rows;
        const struct
        {
            const char* cutoff;
            const char* chip;
            double nm;
        } spec[] = {{"Auto", "W1", 550}, {"Auto", " ", 550}, {"Crystal", " ", 0},
                    {"Auto", "W2", 650}, {"Auto", " ", 650}, {"T&P", " ", 0}};
        for (const auto& s : spec) {
            RunSheetLayer l = layer(s.cutoff);
            l.opticalChip = s.chip;
            l.monitorWavelengthNm = s.nm;
            rows.push_back(l);
        }
        writeRunSheet("E2E", "E2E", rows);
    }

    // File > Open Run Sheet: the picker lists the machine's run sheets; a click on E2E and Open.
    void openRunSheet(TFrmDEPMO* monitor)
    {
        bool listed = false;
        ModalRunnerScope scope{[&](QDialog& dialog) {
            auto* picker = dynamic_cast<TFrmOpenRS*>(&dialog);
            if (picker == nullptr)
                return int(QDialog::Rejected);
            dialog.show();
            QListWidget* list = picker->ListBox2m;
            const auto found = list->findItems(QStringLiteral("E2E"), Qt::MatchExactly);
            listed = !found.isEmpty();
            if (!listed)
                return int(QDialog::Rejected);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
            QTest::mouseClick(picker->JvXPB1, Qt::LeftButton, {}, picker->JvXPB1->rect().center());
            return dialog.result();
        }};
        clickMenu(form->File1, form->OpenRunSheetFile);
        EXPECT_TRUE(listed);
        ASSERT_TRUE(monitor->runSheetLoaded()) << firstMessage();
    }

    void runSixLayers(bool faults);
};

} // namespace

// The whole run through the window; with `faults` the simulator drops the link for 6 s during layer
// 2's Deposit and restarts its server during layer 4's.
void MonitoredRunTest::runSixLayers(bool faults)
{
    writeRun();
    // Tools > Deposition Monitor.
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    MonitorState& state = monitor->state();

    // The run sheet with its prediction: the termination levels of every optical layer.
    openRunSheet(monitor);
    if (HasFatalFailure())
        return;
    const MonitorProcessModel& process = monitor->process();
    ASSERT_EQ(process.RunLayerCount, 6);

    // The optical monitor calibrated to the full signal range; the simulator's truth is what the
    // monitor assumes.
    state.OMCalibMin = 0.0;
    state.OMCalibMax = 100.0;
    TempFolder work("e2e");
    const fs::path scenario = work.path() / "run.scn", trace = work.path() / "run.trace";
    FolderMaterials materials(m_folders);
    writeOpticalScenario(scenario, process, materials, state);
    const auto sim = startSimulator(work.path(), {"--scenario", QString::fromStdString(scenario.string()), "--trace",
                                           QString::fromStdString(trace.string())});
    ASSERT_NE(sim, nullptr);
    connectAndUpload(monitor);
    if (HasFatalFailure())
        return;
    startRun(monitor, QStringLiteral("E1"));
    if (HasFatalFailure())
        return;
    // The kill test's child tells its parent where the logs and the simulator are, then runs on
    // until it is killed.
    if (const char* announce = std::getenv(kKillAnnounce)) {
        {
            std::ofstream out(std::string(announce) + ".part");
            out << monitor->logging().dataLogPath().string() << "\n"
                << monitor->logging().eventLogPath().string() << "\n"
                << socket.toStdString() << "\n"
                << folder.root().toStdString() << "\n"
                << work.path().string() << "\n"
                << m_dir.path().string() << "\n";
        }
        fs::rename(std::string(announce) + ".part", announce);
    }
    // The event log's last record as each sample rewrites it, with the data record of that sample.
    std::vector<EventRewrite> rewrites;
    std::size_t dataCount = 0;
    const DataLogReader dataLog(monitor->logging().dataLogPath());
    const EventLogReader eventLog(monitor->logging().eventLogPath());
    const auto watchLogs = [&] {
        if (monitor->logging().RunDataLogCount == dataCount || monitor->logging().EventLogRecordPending)
            return;
        dataCount = monitor->logging().RunDataLogCount;
        const std::size_t n = eventLog.recordCount();
        if (n == 0 || dataLog.recordCount() == 0)
            return;
        rewrites.push_back({n - 1, eventLog.read(n - 1).record, dataLog.read(dataLog.recordCount() - 1).record.TimeStamp});
    };

    // The operator: a layer that starts a fresh chip waits in "Process Stopped" for the chip change;
    // STOP and RESUME send it on.
    int resumes = 0;
    QElapsedTimer sinceAction;
    sinceAction.start();
    bool dropped = false, restarted = false, timeOutShown = false;
    std::size_t logLinesBeforeDrop = 0;
    const auto inject = [&] {
        if (!faults || state.Status.DMStateText != "Deposit" || state.Status.DepositTimer < 5000)
            return;
        if (!dropped && state.Layer.CurrentLayer == 2) {
            logLinesBeforeDrop = state.MsgLog.size();
            dropped = SimulatorProcess::controlRun({"drop-link", "6"}, socket).exitCode == 0;
        } else if (!restarted && state.Layer.CurrentLayer == 4) {
            restarted = SimulatorProcess::controlRun({"restart", "1"}, socket).exitCode == 0;
        }
    };
    // With SV_MONITOR_SCREENSHOTS set, the process page and the crystal page are saved there once
    // layer 2 has shown Deposit for 8 s (40 s of simulated time).
    bool pictured = false;
    QElapsedTimer layer2Deposit;
    const auto picture = [&] {
        const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS");
        if (folder == nullptr || pictured)
            return;
        if (state.Layer.CurrentLayer != 2 || state.LayerParameterSet.Group3[1] != "2" ||
            monitor->JvGHP3->text() != QStringLiteral("Deposit")) {
            layer2Deposit.invalidate();
            return;
        }
        if (!layer2Deposit.isValid())
            layer2Deposit.start();
        if (layer2Deposit.elapsed() < 8000)
            return;
        pictured = true;
        const QString base = QString::fromLocal8Bit(folder) + (faults ? "/faults-" : "/run-");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
        QApplication::processEvents();
        monitor->grab().save(base + "process-deposit.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::CrystalMonitorPage);
        QApplication::processEvents();
        monitor->grab().save(base + "crystal-trends.png");
        clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    };
    // When the event loop comes back after a block of over 20 ms of real time, and how long it was.
    std::vector<std::pair<double, double>> stalls;
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    const auto noteBlock = [&] {
        if (const qint64 blocked = sinceTurn.restart(); blocked > 20)
            stalls.emplace_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                double(blocked));
    };
    const auto operate = [&] {
        noteBlock();
        watchLogs();
        inject();
        picture();
        timeOutShown = timeOutShown || monitor->JvGHP3->text() == QStringLiteral("Time Out");
        // The state shown lags the buttons by a status tick or two: one action, then a pause.
        if (sinceAction.elapsed() < 2000)
            return;
        const ChipChangeClick click = clickChipChangeButton(monitor);
        if (click != ChipChangeClick::None)
            sinceAction.restart();
        resumes += click == ChipChangeClick::Resume ? 1 : 0;
    };
    // Six layers of a few minutes of simulated time each.
    const bool ended = runUntil(
        [&] {
            operate();
            return state.Layer.ProcessEnded;
        },
        240000);
    // Process End is logged for a few seconds.
    runUntil(
        [&] {
            noteBlock();
            watchLogs();
            return false;
        },
        1000);
    std::printf("RESUME pressed %d times\n", resumes);
    const SimulatorTrace traced = readSimulatorTrace(trace);
    const GridSheet& basic = process.runSheet.F1Book1;
    const GridSheet& termination = process.runSheet.F1Book3;
    std::printf("layer  type     material  design        reached       error\n");
    for (int row = 1; row <= process.RunLayerCount; ++row) {
        const auto it = traced.layers.find(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        if (it == traced.layers.end()) {
            std::printf("%5d  %-7s  (not ended)\n", row, cutoff.c_str());
            continue;
        }
        const TracedLayer& l = it->second;
        if (cutoff == "Crystal" || cutoff == "T&P") {
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0; // nm to kA
            std::printf("%5d  %-7s  %-8s  %8.4f kA   %8.4f kA   %+.4f kA  (%.0f ms)\n", row, cutoff.c_str(),
                        l.material.c_str(), target, l.crystalKA, l.crystalKA - target, l.depositMs);
            continue;
        }
        const double design = basic.number(row, BasicCol::ScaledOMThickness);
        const bool turning = termination.number(row, 3) > 0.0;
        std::printf("%5d  %-7s  %-8s  %8.3f nm   %8.3f nm   %+.3f nm (%+.2f %%)\n", row,
                    turning ? "turning" : "level", l.material.c_str(), design, l.chipNm, l.chipNm - design,
                    100.0 * (l.chipNm - design) / design);
    }
    std::fflush(stdout);
    ASSERT_TRUE(ended) << "layer " << state.Layer.CurrentLayer << " state " << state.Status.DMStateText;
    {
        // Both logs as written, against the simulator's samples and states.
        std::vector<TDataLogRecord> records;
        std::vector<TEventLogRecord> events;
        for (std::size_t i = 0; i < dataLog.recordCount(); ++i) {
            const auto read = dataLog.read(i);
            EXPECT_FALSE(read.damaged) << "data record " << i;
            records.push_back(read.record);
        }
        for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
            const auto read = eventLog.read(i);
            EXPECT_FALSE(read.damaged) << "event record " << i;
            events.push_back(read.record);
        }
        const StampClock stamps(clock);
        const std::vector<TraceSample> samples = readTraceSamples(trace);
        std::set<int> opticalLayers;
        for (int row = 1; row <= process.RunLayerCount; ++row)
            if (termination.text(row, TermCol::Cutoff) == "Auto")
                opticalLayers.insert(row);
        checkDataLog(records, samples, stamps, state, opticalLayers, stalls);
        checkEventLog(events, rewrites, traced, stamps);
    }
    if (faults) {
        EXPECT_TRUE(dropped);
        EXPECT_TRUE(restarted);
        // The lost link shows and is logged; the link came back and the run went on.
        EXPECT_TRUE(timeOutShown);
        EXPECT_GT(state.MsgLog.size(), logLinesBeforeDrop);
        EXPECT_EQ(traced.faults.size(), 2u);
    }

    for (int row = 1; row <= process.RunLayerCount; ++row) {
        SCOPED_TRACE("layer " + std::to_string(row));
        ASSERT_TRUE(traced.layers.contains(row));
        const TracedLayer& l = traced.layers.at(row);
        const std::string cutoff = termination.text(row, TermCol::Cutoff);
        const double rate = process.runSheet.F1Book5.number(row, CrystalCol::Rate);
        if (cutoff == "Crystal") {
            // Ends on the step at which the target is reached: at most one step's growth over it.
            const double target = basic.number(row, BasicCol::CrystalThickness) / 100.0;
            EXPECT_GE(l.crystalKA, target - 1e-6);
            EXPECT_LE(l.crystalKA, target + rate * 0.2 / 1000.0 + 1e-6);
        } else if (cutoff == "T&P") {
            // Ends after target / rate of simulated time, within one process step.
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

TEST_F(MonitoredRunTest, SixLayersOnTwoChipsRunFromStartToProcessEnd)
{
    runSixLayers(false);
}

TEST_F(MonitoredRunTest, TheRunSurvivesADroppedLinkAndARestartedServer)
{
    runSixLayers(true);
}

// The run that the kill test below starts in a child process and kills; not run on its own.
TEST_F(MonitoredRunTest, DISABLED_RunUntilKilled)
{
    if (std::getenv(kKillAnnounce) == nullptr)
        GTEST_SKIP() << "run by the kill test";
    runSixLayers(false);
}

// A SIGKILL of the monitor in the middle of a run leaves both logs readable up to their last whole
// record, and the monitor's own reopening keeps every one of them. The monitor runs in a child copy
// of this program, killed after about 30 s of simulated time of logging, in layer 1's Deposit.
TEST(MonitoredRunKillTest, ASigkilledMonitorLeavesBothLogsReadable)
{
    TempFolder work("e2ekill");
    const fs::path announce = work.path() / "announce";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKillAnnounce, QString::fromStdString(announce.string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=MonitoredRunTest.DISABLED_RunUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool started = waitUntil(
        [&] { return fs::exists(announce) || child.state() == QProcess::NotRunning; }, 120000);
    std::vector<std::string> told;
    {
        std::ifstream in(announce);
        for (std::string line; std::getline(in, line);)
            told.push_back(line);
    }
    const bool toldAll = started && told.size() == 6;
    fs::path data, events;
    bool logging = false;
    if (toldAll) {
        data = told[0];
        events = told[1];
        logging = waitUntil(
            [&] {
                return child.state() == QProcess::NotRunning ||
                       (fs::exists(data) && fs::file_size(data) >= 30 * kDataLogRecordSize);
            },
            60000) &&
                  child.state() == QProcess::Running;
    }
    // The processes the child started (its simulator and its serial line) outlive it.
    std::vector<pid_t> orphans;
    if (child.state() == QProcess::Running) {
        const pid_t pid = pid_t(child.processId());
        std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        for (long long id = 0; children >> id;)
            orphans.push_back(pid_t(id));
        ::kill(pid, SIGKILL);
    }
    child.waitForFinished(10000);
    if (toldAll)
        SimulatorProcess::controlRun({"quit"}, QString::fromStdString(told[2]));
    for (const pid_t pid : orphans)
        ::kill(pid, SIGTERM);
    ASSERT_TRUE(toldAll) << "the child did not start its run";
    ASSERT_TRUE(logging) << "the child's run did not log 30 records";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    {
        // Every whole record reads as sound; a torn tail is reported, never read as a record.
        const DataLogReader dataLog(data);
        const EventLogReader eventLog(events);
        ASSERT_GE(dataLog.recordCount(), 30u);
        ASSERT_GE(eventLog.recordCount(), 1u);
        EXPECT_EQ(dataLog.recordCount() * kDataLogRecordSize + dataLog.tailBytes(), fs::file_size(data));
        EXPECT_EQ(eventLog.recordCount() * kEventLogRecordSize + eventLog.tailBytes(), fs::file_size(events));
        std::vector<TDataLogRecord> records;
        for (std::size_t i = 0; i < dataLog.recordCount(); ++i) {
            const auto read = dataLog.read(i);
            EXPECT_FALSE(read.damaged) << "data record " << i;
            EXPECT_EQ(read.record.RunNumber, "E1") << "data record " << i;
            if (i > 0) {
                EXPECT_GT(read.record.TimeStamp, records.back().TimeStamp) << "data record " << i;
            }
            records.push_back(read.record);
        }
        std::vector<TEventLogRecord> states;
        for (std::size_t i = 0; i < eventLog.recordCount(); ++i) {
            const auto read = eventLog.read(i);
            EXPECT_FALSE(read.damaged) << "event record " << i;
            EXPECT_EQ(read.record.RunNumber, "E1") << "event record " << i;
            states.push_back(read.record);
        }
        EXPECT_EQ(states.back().Event, "Deposit");

        // Reopened to go on logging, as after a restart of the monitor: the whole records stay.
        const LogWriter dataAgain(data, kDataLogRecordSize, LogWriter::Mode::Append);
        const LogWriter eventsAgain(events, kEventLogRecordSize, LogWriter::Mode::Append);
        EXPECT_EQ(dataAgain.recordCount(), records.size());
        EXPECT_EQ(eventsAgain.recordCount(), states.size());
        EXPECT_EQ(fs::file_size(data), records.size() * kDataLogRecordSize);
        const DataLogReader reread(data);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(reread.read(i).record, records[i]) << "data record " << i;
    }
    const std::string temp = QDir::tempPath().toStdString();
    for (const std::string& folder : {told[3], told[4], told[5]})
        if (folder.rfind(temp, 0) == 0 && folder.size() > temp.size() + 1)
            fs::remove_all(folder);
}
