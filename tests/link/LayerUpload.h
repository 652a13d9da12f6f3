#pragma once

#include "DepositionProcess.h"

#include "common/NumberFormat.h"

#include <string>
#include <tuple>
#include <vector>

// What the monitor writes for one layer, in its order: Upload Material Data, Group3 items 0 to 61,
// then the crystal selections of Group6 items 62 to 65.
struct LayerSpec
{
    int number = 1;
    std::string material = "L";
    std::string termination = "Crystal"; // "Auto" (optical), "Crystal", "T&P"
    double targetKA = 0.1;
    double rate = 5.0;
    int rampS = 2, soakS = 1;
    bool autoDeposition = true;
    bool chipChange = false;
    std::string measurement = "R"; // the monitor chip's "R" or "T"
};

using ItemWrite = std::tuple<int, int, std::string>; // group, index, text

inline std::vector<ItemWrite> layerUploadWrites(const LayerSpec& l)
{
    std::vector<std::string> g3(62, "0");
    const bool optical = l.termination == "Auto" || l.termination == "Manual";
    g3[0] = l.material;
    g3[1] = std::to_string(l.number);
    g3[2] = "1";
    g3[4] = "0.000";
    g3[5] = formatFixed(l.targetKA, 3);
    g3[6] = optical ? "1000.0" : "0.000";
    g3[7] = "0.000";
    g3[9] = l.chipChange ? "1" : "0";
    g3[10] = l.termination;
    g3[11] = "1.000";
    g3[16] = "2.000";
    g3[17] = formatFixed(l.rate, 1);
    g3[19] = "2";
    g3[28] = "30.0";
    g3[29] = std::to_string(l.rampS);
    g3[30] = std::to_string(l.soakS);
    g3[39] = "Stop";
    g3[40] = "1";
    g3[59] = l.autoDeposition ? "1" : "0";
    g3[60] = l.measurement;
    g3[61] = "12";
    std::vector<ItemWrite> writes{{3, 62, "1"}};
    for (int i = 0; i < 62; ++i)
        writes.emplace_back(3, i, g3[static_cast<std::size_t>(i)]);
    for (int i = 62; i <= 65; ++i)
        writes.emplace_back(6, i, i == 62 ? "1" : "0");
    return writes;
}

// Steps of 100 ms until the upload written last has settled and the controller took it.
inline void settleUpload(DepositionProcess& process)
{
    for (double ms = 0.0; ms <= DepositionProcess::kSettleMs; ms += 100.0)
        process.advance(100.0);
}
