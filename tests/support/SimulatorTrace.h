#pragma once

// The controller simulator's trace read back: its samples of every published value, its states, the
// true crystal and chip thicknesses at each layer's end, and its faults. The independent reference
// that whole runs are checked and measured against.
#include "common/NumberFormat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One step of the simulator as its trace's sample line gives it: the simulated and the clock's
// time, the layer, the published values by name ("-" reads as NaN), the link and the state. A run
// traces thousands of samples of a dozen names each, so the values are kept flat: each name with
// where its values start in `numbers`.
struct TraceSample
{
    double simMs = 0.0;
    double clockMs = 0.0;
    int layer = 0;
    std::vector<std::pair<std::string, std::size_t>> names;
    std::vector<double> numbers;
    bool link = true;
    std::string state;

    double value(const std::string& key, std::size_t i = 0) const
    {
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (names[n].first != key)
                continue;
            const std::size_t end = n + 1 < names.size() ? names[n + 1].second : numbers.size();
            const std::size_t at = names[n].second + i;
            return at < end ? numbers[at] : std::numeric_limits<double>::quiet_NaN();
        }
        return std::numeric_limits<double>::quiet_NaN();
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

// The words of `text` between spaces, in order.
inline std::vector<std::string_view> traceWords(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// A sample line: "sample <sim ms> <clock ms> <layer> name=v[,v...] ... state=<text>". False when
// it is not one.
inline bool readTraceSample(std::string_view line, TraceSample& s)
{
    const auto stateAt = line.find(" state=");
    if (stateAt == std::string_view::npos || stateAt < 7)
        return false;
    s.state = std::string(line.substr(stateAt + 7));
    const std::vector<std::string_view> fields = traceWords(line.substr(7, stateAt - 7));
    long long n = 0;
    if (fields.size() < 3 || !parseNumber(fields[0], s.simMs) || !parseNumber(fields[1], s.clockMs) ||
        !parseWholeNumber(fields[2], n))
        return false;
    s.layer = int(n);
    s.names.reserve(fields.size() - 3);
    s.numbers.reserve(2 * (fields.size() - 3));
    for (std::size_t f = 3; f < fields.size(); ++f) {
        const std::string_view word = fields[f];
        const auto eq = std::min(word.find('='), word.size());
        s.names.emplace_back(std::string(word.substr(0, eq)), s.numbers.size());
        // Each comma-separated part after '=' (of the whole word without one), NaN where it is not
        // a number.
        std::string_view rest = eq < word.size() ? word.substr(eq + 1) : word;
        while (!rest.empty()) {
            const auto comma = std::min(rest.find(','), rest.size());
            double v = std::numeric_limits<double>::quiet_NaN();
            parseNumber(rest.substr(0, comma), v);
            s.numbers.push_back(v);
            rest = comma < rest.size() ? rest.substr(comma + 1) : std::string_view();
        }
    }
    s.link = s.value("link") == 1.0;
    return true;
}

// The trace file; without `samples`, its states, layer ends and faults only (the samples are most
// of the parsing).
inline Trace readTrace(const std::filesystem::path& file, bool samples = true)
{
    Trace trace;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("sample ")) {
            TraceSample s;
            if (samples && readTraceSample(line, s))
                trace.samples.push_back(std::move(s));
            continue;
        }
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "sample") {
            continue;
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

// The film the controller deposited on a layer, from the simulator's samples: each step's rate over
// its time while the layer deposits. A restart's rewound clock and a resume's new starting
// thickness are no deposit.
inline double layerFilmKA(const Trace& trace, int layer)
{
    double film = 0.0;
    for (std::size_t i = 1; i < trace.samples.size(); ++i) {
        const TraceSample &a = trace.samples[i - 1], &b = trace.samples[i];
        const double stepMs = b.simMs - a.simMs;
        if (b.layer == layer && b.state == "Deposit" && stepMs > 0.0 && stepMs <= 1000.0)
            film += b.value("rate") * stepMs / 1.0e6;
    }
    return film;
}
