#include "core/vurazo/CarryPoints.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// One lossless material's admittances at every point (S only: P equals S here).
struct Material
{
    std::vector<double> eta, inverse, zero;
    CarryMaterial view;
    explicit Material(std::vector<double> values) : eta(std::move(values)), zero(eta.size(), 0.0)
    {
        for (const double e : eta)
            inverse.push_back(1.0 / e);
        view = {eta.data(),     zero.data(), eta.data(),     zero.data(),
                inverse.data(), zero.data(), inverse.data(), zero.data(), true};
    }
};

} // namespace

// Layers A B A B at two points. Each point steps up by |B / A|^2 = 16 at both changes from A to B,
// so its running product stays within 16^2 (2^8 in squares); the largest values over the points
// (|B|^2 = 16 at one point, |1 / A|^2 = 16 at the other) would allow 2^20. The bound is decided per
// point wherever those largest values do not settle it, and a NaN anywhere fails it.
TEST(CarryPoints, BoundHoldsPerPointWhereTheLargestValuesOverThePointsDoNot)
{
    struct Case
    {
        const char* what;
        double limit; // compared in squares: 2^12 for 64
        bool nanFactor;
        bool holds;
    };
    const Case cases[] = {
        {"every point far below", 1e6, false, true},
        {"each point below, the largest values together above", 64.0, false, true},
        {"the points above", 8.0, false, false},
        {"a NaN phase factor at one point", 1e6, true, false},
    };
    Material a({1.0, 0.25}), b({4.0, 1.0});
    const CarryMaterial* layers[] = {nullptr, &a.view, &b.view, &a.view, &b.view};
    const int owner[] = {0, 1, 2, 3, 4};
    const double thickness[] = {0.0, 100.0, 100.0, 100.0, 100.0};
    const double exitRe[] = {1.0, 1.0}, exitIm[] = {0.0, 0.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double factor[] = {0.005, c.nanFactor ? std::numeric_limits<double>::quiet_NaN() : 0.005};
        CarryStack s;
        s.np = 2;
        s.count = 4;
        s.factor = factor;
        s.exitS[0] = exitRe, s.exitS[1] = exitIm;
        s.owner = owner;
        s.thickness = thickness;
        s.material = layers;
        CarryBoundPlan plan;
        plan.build(s);
        EXPECT_EQ(carryStaysBelow(s, plan, false, c.limit), c.holds);
    }
}
