#include "core/vurazo/LayerPlan.h"

#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

void LayerPlan::build(const DesignState& state, int side, int count)
{
    firstMaterial.assign(count + 1, 0);
    firstIdentical.assign(count + 1, 0);
    reusedLater.assign(count + 1, 0);
    std::unordered_map<std::string_view, int> byName;
    std::map<std::pair<int, double>, int> byLayer;
    for (int i = 1; i <= count; ++i) {
        const int j = byName.try_emplace(state.LayerMaterial[side][i], i).first->second;
        firstMaterial[i] = j;
        const int m = byLayer.try_emplace({j, state.LayerPhysicalThickness[side][i]}, i).first->second;
        firstIdentical[i] = m;
        if (m < i)
            reusedLater[m] = 1;
    }
}
