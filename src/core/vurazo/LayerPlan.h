#pragma once

#include "core/vurazo/DesignState.h"

#include <vector>

// Which layers of a side reuse earlier work: the first layer with the same material name (its
// admittance) and the first layer with the same name and exactly the same physical thickness (its
// whole matrix). Indexed 1..count.
struct LayerPlan
{
    std::vector<int> firstMaterial;
    std::vector<int> firstIdentical;
    std::vector<char> reusedLater; // a later layer takes this layer's matrix

    void build(const DesignState& state, int side, int count);

private:
    std::vector<int> order;
};
