#pragma once

// The controller simulator's trace read back: its samples of every published value, its states, the
// true crystal and chip thicknesses at each layer's end, and its faults. The independent reference
// that whole runs are checked and measured against.
#include "common/NumberFormat.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// One step of the simulator as its trace's sample line gives it: the simulated and the clock's
// time, the layer, the published values by name ("-" reads as NaN), the link and the state.
struct TraceSample
{
    double simMs = 0.0;
    double clockMs = 0.0;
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

// The trace: samples, states (simulated ms, layer, text), layer ends and faults.
struct Trace
{
    struct State
    {
        double atMs = 0.0;
        int layer = 0;
        std::string text;
    };
    struct Layer
    {
        std::string material;
        double crystalKA = 0.0;
        double chipNm = 0.0;
        double depositMs = 0.0;
    };
    std::vector<TraceSample> samples;
    std::vector<State> states;
    std::map<int, Layer> layers;
    std::vector<std::string> faults;
};

inline Trace readTrace(const std::filesystem::path& file)
{
    Trace trace;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "sample") {
            const auto stateAt = line.find(" state=");
            if (stateAt == std::string::npos)
                continue;
            TraceSample s;
            s.state = line.substr(stateAt + 7);
            std::istringstream fields(line.substr(7, stateAt - 7));
            std::string sim, clock, layer, word;
            fields >> sim >> clock >> layer;
            long long n = 0;
            if (!parseNumber(sim, s.simMs) || !parseNumber(clock, s.clockMs) || !parseWholeNumber(layer, n))
                continue;
            s.layer = int(n);
            while (fields >> word) {
                const auto eq = word.find('=');
                std::istringstream parts(word.substr(eq + 1));
                std::string part;
                while (std::getline(parts, part, ',')) {
                    double v = std::numeric_limits<double>::quiet_NaN();
                    parseNumber(part, v);
                    s.values[word.substr(0, eq)].push_back(v);
                }
            }
            s.link = s.value("link") == 1.0;
            trace.samples.push_back(s);
        } else if (kind == "layer") {
            int n = 0;
            words >> n;
            Trace::Layer l;
            std::string word;
            while (words >> word) {
                const auto eq = word.find('=');
                const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
                double v = 0.0;
                parseNumber(value, v);
                if (key == "material")
                    l.material = value;
                else if (key == "crystal-kA")
                    l.crystalKA = v;
                else if (key == "chip-nm")
                    l.chipNm = v;
                else if (key == "deposit-ms")
                    l.depositMs = v;
            }
            trace.layers[n] = l;
        } else if (kind == "state") {
            Trace::State s;
            std::string at, layer, text;
            words >> at >> layer;
            parseNumber(at, s.atMs);
            long long n = 0;
            parseWholeNumber(layer, n);
            s.layer = int(n);
            std::getline(words, text);
            s.text = text.empty() ? text : text.substr(1);
            trace.states.push_back(s);
        } else if (kind == "fault") {
            trace.faults.push_back(line);
        }
    }
    return trace;
}
