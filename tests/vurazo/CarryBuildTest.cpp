// The carried loops' builds (AVX-512 with its 8 lanes on lossless stacks, AVX2, any processor)
// against each other, and a way to run the whole test program on one of them: SV_CARRY_BUILD=avx512, avx2 or
// baseline makes every test of the program use that build (CMakeLists.txt runs the reference and
// edge-case tests so once per build).

#include "core/vurazo/CarryPoints.h"
#include "core/vurazo/Matrix.h"

#include "KernelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct NamedBuild
{
    const char* name;
    CarryBuild build;
};

constexpr NamedBuild kBuilds[] = {
    {"avx512", CarryBuild::Avx512}, {"avx2", CarryBuild::Avx2}, {"baseline", CarryBuild::Baseline}};

// The whole program on the build named in SV_CARRY_BUILD (the engine takes it as its automatic
// build); skips every test where the processor cannot run it.
class NamedCarryBuild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* wanted = std::getenv("SV_CARRY_BUILD");
        if (wanted == nullptr || *wanted == '\0')
            return;
        for (const NamedBuild& b : kBuilds) {
            if (std::string(wanted) != b.name)
                continue;
            if (!carryBuildRuns(b.build))
                GTEST_SKIP() << "this processor does not run the " << b.name << " build";
            ASSERT_EQ(effectiveCarryBuild(CarryBuild::Automatic), b.build);
            return;
        }
        FAIL() << "SV_CARRY_BUILD names no build: " << wanted;
    }
};

[[maybe_unused]] ::testing::Environment* const kNamedBuild =
    ::testing::AddGlobalTestEnvironment(new NamedCarryBuild);

// R, T and A of S, P and their mean at every point of the many-point kernel.
std::vector<double> pointsResults(EngineState& st, int points)
{
    MatrixPoints(st, 1, points);
    std::vector<double> out;
    for (int pol = 1; pol <= 3; ++pol)
        for (int qty = 1; qty <= 3; ++qty)
            for (int m = 1; m <= points; ++m)
                out.push_back(st.SpectralResults[pol][qty][1][m]);
    return out;
}

} // namespace

// Every build the processor runs gives the single-point kernel's values, on point counts that
// leave a part-filled last block of 4 and of 8, for lossless (8 lanes with AVX-512), absorbing,
// opaque and evanescent layers.
TEST(CarryBuilds, EveryBuildMatchesTheSinglePointKernel)
{
    struct Case
    {
        const char* label;
        std::vector<TestLayer> layers;
        double n0, theta;
        int points;
    };
    std::vector<TestLayer> quarterWaves, mixed;
    for (int i = 0; i < 21; ++i)
        quarterWaves.push_back(i % 2 ? TestLayer{"L", 1.46, 0.0, 94.2} : TestLayer{"H", 2.35, 0.0, 58.5});
    for (int i = 0; i < 30; ++i)
        mixed.push_back(i % 3 == 2 ? TestLayer{"M", 1.9, 0.05, 70.0 + i} : TestLayer{i % 3 ? "L" : "H",
                                                                                      i % 3 ? 1.46 : 2.1, 0.0,
                                                                                      80.0 + 3 * i});
    const Case cases[] = {
        {"quarter waves, normal", quarterWaves, 1.0, 0.0, 37},
        {"quarter waves, oblique", quarterWaves, 1.0, 0.6, 21},
        {"three materials, oblique", mixed, 1.0, 0.8, 45},
        {"opaque metal", {{"A", 2.0, 0.1, 12000.0}, {"L", 1.46, 0.0, 90.0}}, 1.0, 0.3, 13},
        // From a prism at 60 degrees the low-index layer carries an evanescent wave.
        {"evanescent", {{"H", 2.1, 0.0, 60.0}, {"L", 1.38, 0.0, 150.0}, {"H", 2.1, 0.0, 60.0}}, 1.7, 1.05, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EngineState single;
        setUpStack(single, c.n0, c.layers, 1.52, 0.0, 0.45, c.theta, c.points, 0.007);
        single.SideCount = 2;
        std::vector<double> expected;
        for (int m = 1; m <= c.points; ++m) {
            single.PointIndex = m;
            Matrix(single);
        }
        for (int pol = 1; pol <= 3; ++pol)
            for (int qty = 1; qty <= 3; ++qty)
                for (int m = 1; m <= c.points; ++m)
                    expected.push_back(single.SpectralResults[pol][qty][1][m]);
        for (const NamedBuild& b : kBuilds) {
            if (!carryBuildRuns(b.build))
                continue;
            SCOPED_TRACE(b.name);
            EngineState st;
            setCarryBuild(st, b.build);
            setUpStack(st, c.n0, c.layers, 1.52, 0.0, 0.45, c.theta, c.points, 0.007);
            st.SideCount = 2;
            const std::vector<double> got = pointsResults(st, c.points);
            for (std::size_t q = 0; q < got.size(); ++q)
                ASSERT_NEAR(got[q], expected[q], 1e-12) << "value " << q;
        }
    }
}

// The build is each computation's own: two computations on different builds at once each give
// their own build's values, bit for bit.
TEST(CarryBuilds, ConcurrentComputationsKeepTheirOwnBuilds)
{
    std::vector<CarryBuild> builds;
    for (const NamedBuild& b : kBuilds)
        if (carryBuildRuns(b.build))
            builds.push_back(b.build);
    if (builds.size() < 2)
        GTEST_SKIP() << "this processor runs one build only";
    const CarryBuild first = builds.front(), last = builds.back();
    std::vector<TestLayer> layers;
    for (int i = 0; i < 30; ++i)
        layers.push_back(i % 3 == 2 ? TestLayer{"M", 1.9, 0.05, 70.0 + i}
                                    : TestLayer{i % 3 ? "L" : "H", i % 3 ? 1.46 : 2.1, 0.0, 80.0 + 3 * i});
    constexpr int kPoints = 45;
    const auto compute = [&](CarryBuild build) {
        EngineState st;
        setCarryBuild(st, build);
        setUpStack(st, 1.0, layers, 1.52, 0.0, 0.45, 0.8, kPoints, 0.007);
        st.SideCount = 2;
        return pointsResults(st, kPoints);
    };
    const std::vector<double> expectedFirst = compute(first), expectedLast = compute(last);
    int mismatches[2] = {0, 0};
    const auto repeat = [&](CarryBuild build, const std::vector<double>& expected, int& mismatch) {
        for (int run = 0; run < 40; ++run)
            mismatch += compute(build) != expected ? 1 : 0;
    };
    std::thread a(repeat, first, std::cref(expectedFirst), std::ref(mismatches[0]));
    std::thread b(repeat, last, std::cref(expectedLast), std::ref(mismatches[1]));
    a.join();
    b.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}
