#include "core/vurazo/LayerPlan.h"

#include <algorithm>
#include <cmath>
#include <numeric>

void LayerPlan::build(const DesignState& state, int side, int count)
{
    firstMaterial.assign(count + 1, 0);
    firstIdentical.assign(count + 1, 0);
    reusedLater.assign(count + 1, 0);
    // Sorted by (name, thickness, position): equal names and equal layers form runs whose first
    // positions are looked up in one pass. The vectors are reused, so nothing is allocated once
    // they have grown.
    order.resize(count);
    std::iota(order.begin(), order.end(), 1);
    const auto& names = state.LayerMaterial[side];
    const auto& thickness = state.LayerPhysicalThickness[side];
    auto less = [&](int a, int b) {
        if (const int c = names[a].compare(names[b]); c != 0)
            return c < 0;
        const double ta = thickness[a], tb = thickness[b];
        if (ta != tb && !(std::isnan(ta) || std::isnan(tb)))
            return ta < tb;
        return a < b;
    };
    std::sort(order.begin(), order.end(), less);
    std::size_t runStart = 0;
    while (runStart < order.size()) {
        std::size_t runEnd = runStart + 1;
        int first = order[runStart];
        while (runEnd < order.size() && names[order[runEnd]] == names[order[runStart]]) {
            first = std::min(first, order[runEnd]);
            ++runEnd;
        }
        int layerFirst = 0;
        for (std::size_t q = runStart; q < runEnd; ++q) {
            const int i = order[q];
            firstMaterial[i] = first;
            // A run of one thickness starts with its lowest position; NaN equals nothing.
            const bool sameAsPrevious = q > runStart && thickness[order[q - 1]] == thickness[i];
            layerFirst = sameAsPrevious ? layerFirst : i;
            firstIdentical[i] = layerFirst;
            if (layerFirst < i)
                reusedLater[layerFirst] = 1;
        }
        runStart = runEnd;
    }
}
