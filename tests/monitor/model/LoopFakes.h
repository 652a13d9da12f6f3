/*
 * Stands in for the monitoring loop's outputs so that a test can look at them afterwards.
 * Read-outs are kept by control name or crystal number, where a later call replaces the earlier
 * one; chart points are appended in call order, and repeated events such as the clock just raise a
 * counter. The evaluation fake computes nothing and tells the two kinds of call apart by its flag.
 */
#pragma once

#include "monitor/model/run/MonitorLoopDisplay.h"
#include "monitor/model/run/OpticalLayerEvaluation.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The monitoring loop's read-outs as the window would show them; the controls it reads as the test
// sets them.
struct RecordingLoopDisplay : MonitorLoopDisplay
{
    struct Crystal
    {
        bool lit = false;
        std::string frequency, life;
        bool enabled = false;
    };

    // The state panel as shown.
    std::string state = " ";
    std::map<std::string, std::string> texts;
    std::map<int, Crystal> crystals;
    // A progress of -1 means that none was shown yet, which a test can tell from position 0.
    int progress = -1, slopeResets = 0, liveShown = 0, clockShown = 0;
    std::vector<std::pair<double, std::array<double, 4>>> points;
    std::optional<TimeAxisScale> axis;

    std::string text(const std::string& control) const
    {
        const auto it = texts.find(control);
        return it == texts.end() ? "<unset>" : it->second;
    }

    void showClock(std::chrono::system_clock::time_point) override { ++clockShown; }
    void showText(const std::string& control, const std::string& t) override
    {
        // The one control tested for here is kept twice, in the map and in state.
        texts[control] = t;
        if (control == "JvGHP3")
            state = t;
    }
    void showRunPanelsLive() override { ++liveShown; }
    void showProgress(int position) override { progress = position; }
    void resetSlopeBar() override { ++slopeResets; }
    void showCrystal(int k, bool lit, const std::string& f, const std::string& life, bool enabled) override
    {
        crystals[k] = {lit, f, life, enabled};
    }
    void addCrystalChartPoints(double minutes, const std::array<double, 4>& values) override
    {
        points.emplace_back(minutes, values);
    }
    void setCrystalChartAxis(const TimeAxisScale& a) override { axis = a; }
    void showErrorAnalysisRow(int) override {}
};

// Counts the evaluations the loop hands over.
struct CountingEvaluation : OpticalLayerEvaluation
{
    int calls = 0, omTestCalls = 0;
    void evaluate(bool omTest) override
    {
        ++calls;
        // A subset of calls: evaluate(true) followed by evaluate(false) leaves calls at 2 and
        // omTestCalls at 1.
        omTestCalls += omTest ? 1 : 0;
    }
};
