/*
 * Checks the kernels Matrix and MatrixPoints against Fresnel formulas, energy conservation,
 * referenceStack and matrix products multiplied out in the tests. A test gets a state from
 * newState, lets setUpStack place the stack on side 1, runs the kernel and reads the results
 * through res. Matrix works on the point in PointIndex, while MatrixPoints covers a range and must
 * agree with it. The special cases are a vanishing B, a zero admittance, an opaque layer and a
 * product that grows until it is stopped.
 */
#include "core/vurazo/Matrix.h"

#include "KernelFixture.h"

#include "common/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace {

// The defaults match what setUpStack prepares: side 1 and point 1.
double res(const EngineState& st, int pol, int qty, int point = 1, int side = 1)
{
    return st.SpectralResults[pol][qty][side][point];
}

// Of the quantities used below, 0 gives R and T, 2 adds A, and 3 puts the reflection phase in
// degrees where R otherwise stands.
std::unique_ptr<EngineState> newState(int quantity = 0, int sideCount = 2)
{
    auto st = std::make_unique<EngineState>();
    st->PlotQuantity = quantity;
    st->SideCount = sideCount; // 2 forms R and T together
    return st;
}

constexpr double kDeg45 = std::numbers::pi / 4.0;

} // namespace

TEST(Matrix, BareInterfaceMatchesFresnel)
{
    struct Case
    {
        double n0, n1, theta;
    };
    // Going from 1.52 into air at 0.3 rad stays below the critical angle: the sine outside is 1.52
    // * 0.296 = 0.45, so cos1 below is real.
    for (const Case c : {Case{1.0, 1.52, 0.0}, Case{1.0, 1.52, kDeg45}, Case{1.52, 1.0, 0.3}}) {
        auto st = newState();
        setUpStack(*st, c.n0, {}, c.n1, 0.0, 0.55, c.theta);
        Matrix(*st);
        const double s1 = c.n0 * std::sin(c.theta) / c.n1;
        const double cos0 = std::cos(c.theta), cos1 = std::sqrt(1.0 - s1 * s1);
        const double rs = (c.n0 * cos0 - c.n1 * cos1) / (c.n0 * cos0 + c.n1 * cos1);
        // The P coefficient has the same form as S with n / cos in place of n cos.
        const double rp = (c.n0 / cos0 - c.n1 / cos1) / (c.n0 / cos0 + c.n1 / cos1);
        EXPECT_NEAR(res(*st, kPolS, kQtyR), rs * rs, 1e-14);
        EXPECT_NEAR(res(*st, kPolS, kQtyT), 1.0 - rs * rs, 1e-14);
        EXPECT_NEAR(res(*st, kPolP, kQtyR), c.theta == 0.0 ? rs * rs : rp * rp, 1e-14);
        EXPECT_NEAR(res(*st, kPolMean, kQtyR), (res(*st, kPolS, kQtyR) + res(*st, kPolP, kQtyR)) / 2, 1e-15);
        EXPECT_NEAR(res(*st, kPolP, kQtyT) + res(*st, kPolP, kQtyR), 1.0, 1e-14);
    }
}

TEST(Matrix, QuarterWaveLayerOnGlassAtItsDesignWavelength)
{
    for (const double n1 : {1.38, 2.35}) {
        auto st = newState();
        setUpStack(*st, 1.0, {{"L", n1, 0.0, 550.0 / (4.0 * n1)}}, 1.52, 0.0, 0.55, 0.0);
        Matrix(*st);
        // A quarter-wave layer turns the exit admittance 1.52 into n1^2 / 1.52. For n1 = 1.38 this
        // gives r = -0.112, so R is about 0.013.
        const double r = (1.52 - n1 * n1) / (1.52 + n1 * n1);
        EXPECT_NEAR(res(*st, kPolS, kQtyR), r * r, 1e-14);
        EXPECT_NEAR(res(*st, kPolS, kQtyT), 1.0 - r * r, 1e-14);
    }
}

TEST(Matrix, ReflectionPhaseOfHighIndexQuarterWaveIs180)
{
    auto st = newState(3, 1);
    setUpStack(*st, 1.0, {{"H", 2.35, 0.0, 550.0 / (4.0 * 2.35)}}, 1.52, 0.0, 0.55, 0.0);
    Matrix(*st);
    // The amplitude (1.52 - 2.35^2) / (1.52 + 2.35^2) is real and negative, which is a phase of
    // exactly 180 degrees.
    EXPECT_EQ(res(*st, kPolS, kQtyR), 180.0);
    EXPECT_EQ(res(*st, kPolMean, kQtyR), 180.0);
}

TEST(Matrix, ObliqueStacksMatchIndependentComputation)
{
    // The stack has a material with two thicknesses, an exact repeat of an absorbing layer and a
    // layer of zero thickness, so reuse of earlier layer values is covered too.
    const std::vector<TestLayer> stack = {{"H", 2.1, 0.0, 70.0},  {"A", 1.9, 0.05, 83.0},
                                          {"L", 1.46, 0.0, 94.0}, {"H", 2.1, 0.0, 140.0},
                                          {"A", 1.9, 0.05, 83.0}, {"L", 1.46, 0.0, 0.0}};
    for (const double theta : {0.0, kDeg45, 1.2}) {
        auto st = newState();
        setUpStack(*st, 1.0, stack, 1.52, 0.001, 0.6, theta);
        Matrix(*st);
        const ReferenceResult ref = referenceStack(1.0, stack, 1.52, 0.001, 0.6, theta);
        EXPECT_NEAR(res(*st, kPolS, kQtyR), ref.rs, 1e-12);
        EXPECT_NEAR(res(*st, kPolS, kQtyT), ref.ts, 1e-12);
        // At normal incidence S and P coincide, so the S reference serves for both.
        EXPECT_NEAR(res(*st, kPolP, kQtyR), theta == 0.0 ? ref.rs : ref.rp, 1e-12);
        EXPECT_NEAR(res(*st, kPolP, kQtyT), theta == 0.0 ? ref.ts : ref.tp, 1e-12);
        EXPECT_NEAR(st->InputAdmittanceReS, std::fabs(ref.ys.real()), 1e-12);
    }
}

TEST(Matrix, AbsorbingLayerConservesEnergy)
{
    auto st = newState(2, 2); // R, T and A together
    setUpStack(*st, 1.0, {{"M", 1.9, 0.3, 120.0}}, 1.52, 0.0, 0.5, kDeg45);
    Matrix(*st);
    for (const int pol : {kPolS, kPolP, kPolMean}) {
        const double a = res(*st, pol, kQtyA);
        // Without this floor the sum below could also hold for a kernel that found no absorption
        // at all.
        EXPECT_GT(a, 0.01);
        EXPECT_NEAR(res(*st, pol, kQtyR) + res(*st, pol, kQtyT) + a, 1.0, 1e-12);
    }
}

TEST(Matrix, ZeroThicknessLayerIsTheIdentity)
{
    auto bare = newState();
    setUpStack(*bare, 1.0, {}, 1.52, 0.0, 0.55, kDeg45);
    Matrix(*bare);
    auto coated = newState();
    // The layer has k = 0.2, but zero thickness makes its phase 0, so cos is 1, sin is 0 and no
    // absorption may remain.
    setUpStack(*coated, 1.0, {{"H", 2.35, 0.2, 0.0}}, 1.52, 0.0, 0.55, kDeg45);
    Matrix(*coated);
    for (const int pol : {kPolS, kPolP})
        for (const int q : {kQtyR, kQtyT})
            EXPECT_NEAR(res(*coated, pol, q), res(*bare, pol, q), 1e-15);
}

TEST(Matrix, VanishingBTakesCAsTheAdmittance)
{
    // Exit admittance 0 and a quarter-wave layer: B = cos(pi/2) = 0, so Y = C = i eta, R = 1.
    auto st = newState();
    setUpStack(*st, 1.0, {{"H", 2.0, 0.0, 550.0 / 8.0}}, 0.0, 0.0, 0.55, 0.0);
    ASSERT_NO_THROW(Matrix(*st));
    EXPECT_NEAR(res(*st, kPolS, kQtyR), 1.0, 1e-12);
    EXPECT_EQ(st->InputAdmittanceReS, 0.0);
}

TEST(Matrix, CriticalAngleAdmittanceThrows)
{
    // a = 2 sin 30 deg = 1 equals the layer index: its admittance is 0.
    auto st = newState();
    setUpStack(*st, 2.0, {{"L", 1.0, 0.0, 100.0}}, 1.52, 0.0, 0.55, std::numbers::pi / 6.0);
    EXPECT_THROW(Matrix(*st), ComplexDivisionByZero);
}

TEST(Matrix, OpaqueLayerStaysOpaque)
{
    // n = 2, k = 0.1, 12 um at 0.5 um reaches |sin delta| >= 1e6.
    auto st = newState();
    setUpStack(*st, 1.0, {{"A", 2.0, 0.1, 12000.0}}, 1.52, 0.0, 0.5, 0.0);
    Matrix(*st);
    EXPECT_LT(res(*st, kPolS, kQtyT), 1e-10);
    EXPECT_GT(res(*st, kPolS, kQtyR), 0.1);
    // Just below the trigger nothing changes.
    const std::vector<TestLayer> thinner = {{"A", 2.0, 0.1, 11000.0}};
    // The imaginary phase is 2 pi * 0.1 * 11000 / 500 = 13.8, whose sinh is about 5e5; for the
    // 12000 nm above it is 15.1 and about 1.8e6.
    setUpStack(*st, 1.0, thinner, 1.52, 0.0, 0.5, 0.0);
    Matrix(*st);
    const ReferenceResult ref = referenceStack(1.0, thinner, 1.52, 0.0, 0.5, 0.0);
    EXPECT_NEAR(res(*st, kPolS, kQtyT), ref.ts, 1e-15);
    EXPECT_NEAR(res(*st, kPolS, kQtyR), ref.rs, 1e-12);
}

TEST(Matrix, OverflowStopLeavesLaterLayersOut)
{
    // Each metal layer multiplies the product by about cosh(12.6) ~ 1.5e5: the stop comes at layer 4.
    std::vector<TestLayer> metal(9, {"M", 0.1, 10.0, 100.0});
    for (std::size_t i = 0; i < metal.size(); ++i)
        metal[i].thicknessNm = 100.0 + static_cast<double>(i); // no whole-matrix reuse
    auto full = newState();
    setUpStack(*full, 1.0, metal, 1.52, 0.0, 0.5, 0.0);
    Matrix(*full);
    const double rFull = res(*full, kPolS, kQtyR), tFull = res(*full, kPolS, kQtyT);
    EXPECT_TRUE(std::isfinite(rFull));
    auto cut = newState();
    // The stop comes at layer 4, so six layers must give the same numbers as nine, down to the
    // last bit.
    setUpStack(*cut, 1.0, std::vector<TestLayer>(metal.begin(), metal.begin() + 6), 1.52, 0.0, 0.5, 0.0);
    Matrix(*cut);
    EXPECT_EQ(res(*cut, kPolS, kQtyR), rFull);
    EXPECT_EQ(res(*cut, kPolS, kQtyT), tFull);
    // The stopped product is (P11, P11, P21, P21) of the first layer where X left 1e21, so Y = P21 / P11.
    using C = std::complex<double>;
    C p11 = 1, p12 = 0, p21 = 0, p22 = 1;
    int stop = 0;
    for (const TestLayer& l : metal) {
        ++stop;
        const C eta(l.n, -l.k), d = 2.0 * std::numbers::pi * eta * l.thicknessNm / 500.0;
        const C c = std::cos(d), m12 = C(0, 1) * std::sin(d) / eta, m21 = C(0, 1) * eta * std::sin(d);
        // All four new elements need the old ones, so they are formed first and assigned together
        // afterwards.
        const C n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
        const C n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
        p11 = n11, p12 = n12, p21 = n21, p22 = n22;
        const C x = p11 + p12 * 1.52;
        if (std::fabs(x.real()) > 1e21 || std::fabs(x.imag()) > 1e21)
            break;
    }
    EXPECT_EQ(stop, 4);
    EXPECT_NEAR(full->InputAdmittanceReS, std::fabs((p21 / p11).real()), 1e-9);
}

// Index steps alone can run the product into its stop: pairs of quarter waves, low index first,
// grow P11 by nH / nL (about 3.6) each. Below the stop the kernel carries [B; C]; where the product
// stops it must still give the stopped product's values, not those of the whole stack.
TEST(Matrix, IndexStepsStopTheProductAsAbsorptionDoes)
{
    using C = std::complex<double>;
    const double nL = 1.1, nH = 4.0, nx = 1.52;
    // The growth is about 3.64^30 = 7e16 for 30 pairs, below the limit of 1e21, and about 10^25
    // for 45 pairs, above it.
    for (const int pairs : {30, 45}) {
        SCOPED_TRACE(pairs);
        std::vector<TestLayer> stack;
        for (int i = 0; i < pairs; ++i) {
            stack.push_back({"L", nL, 0.0, 500.0 / (4.0 * nL)});
            stack.push_back({"H", nH, 0.0, 500.0 / (4.0 * nH)});
        }
        auto st = newState();
        setUpStack(*st, 1.0, stack, nx, 0.0, 0.5, 0.0);
        Matrix(*st);
        // The product from the entry face, stopped as the kernel stops it.
        C p11 = 1, p12 = 0, p21 = 0, p22 = 1;
        bool stopped = false;
        for (const TestLayer& l : stack) {
            // The layers do not absorb, so the phase is real and the off-diagonal elements are
            // purely imaginary.
            const double d = 2.0 * std::numbers::pi * l.n * l.thicknessNm / 500.0;
            const C c = std::cos(d), m12 = C(0, std::sin(d) / l.n), m21 = C(0, l.n * std::sin(d));
            const C n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
            const C n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
            p11 = n11, p12 = n12, p21 = n21, p22 = n22;
            const C x = p11 + p12 * nx;
            if (std::fabs(x.real()) > 1e21 || std::fabs(x.imag()) > 1e21) {
                // Copying the first column over the second gives the stopped product, so the ratio
                // c / b below becomes P21 / P11.
                p12 = p11, p22 = p21, stopped = true;
                break;
            }
        }
        // Makes sure the two pair counts really cover one product that runs through and one that
        // stops.
        EXPECT_EQ(stopped, pairs == 45);
        const C b = p11 + p12 * nx, c = p21 + p22 * nx;
        const double t = 4.0 * nx / std::norm(b + c);
        // T is tiny here, so only the ratio is a meaningful test; an absolute tolerance would
        // accept almost any small value.
        EXPECT_NEAR(res(*st, kPolS, kQtyT) / t, 1.0, 1e-9);
        EXPECT_NEAR(st->InputAdmittanceReS, std::fabs((c / b).real()), 1e-12);
    }
}

TEST(Matrix, PointsMatchSinglePointKernel)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const char* names[] = {"H", "L", "M", "A"};
    for (int trial = 0; trial < 24; ++trial) {
        // Trials 0 to 18 use 0 to 11 layers, trials 19 to 23 use 67 to 71.
        const int count = trial % 12 + (trial > 18 ? 60 : 0);
        std::vector<TestLayer> stack;
        const bool absorbing = trial % 3 == 0;
        for (int i = 0; i < count; ++i) {
            const int mat = static_cast<int>(u(gen) * 4) % 4;
            const double n = 1.3 + 0.3 * mat;
            // Only material 3 absorbs, and only in trials divisible by 3; trial 21 raises its k to
            // 3.05.
            const double k = absorbing && mat == 3 ? 0.05 + (trial > 20 ? 3.0 : 0.0) : 0.0;
            // Odd trials use quarter waves for 550 nm, so layers of one material are identical;
            // even trials draw 50 to 350 nm. Trial 5 makes its layers 200 times thicker.
            const double d = (trial % 2 ? 137.5 / n : 50.0 + 300.0 * u(gen)) * (trial == 5 ? 200.0 : 1.0);
            stack.push_back({names[mat], n, k, d});
        }
        const double theta = (trial % 4) * 0.35;
        const int points = 37;
        // Quantities 3 and 4 get a tolerance 180 times wider, to suit values in degrees.
        for (const int q : {0, 1, 2, 3, 4}) {
            auto a = newState(q, trial % 2 + 1);
            setUpStack(*a, 1.0, stack, 1.52, trial % 5 == 0 ? 0.01 : 0.0, 0.4, theta, points, 0.011);
            auto b = newState(q, trial % 2 + 1);
            setUpStack(*b, 1.0, stack, 1.52, trial % 5 == 0 ? 0.01 : 0.0, 0.4, theta, points, 0.011);
            for (int m = 1; m <= points; ++m) {
                a->PointIndex = m;
                Matrix(*a);
            }
            MatrixPoints(*b, 1, points);
            for (int pol = 1; pol <= 3; ++pol)
                for (int qty = 1; qty <= 3; ++qty)
                    for (int m = 1; m <= points; ++m)
                        ASSERT_NEAR(b->SpectralResults[pol][qty][1][m], a->SpectralResults[pol][qty][1][m],
                                    1e-12 * (q >= 3 ? 180.0 : 1.0))
                            << "trial " << trial << " q " << q << " pol " << pol << " qty " << qty << " m "
                            << m;
            // The admittance fields hold one value and not one per point, so they are compared
            // after the whole range is done.
            EXPECT_NEAR(b->InputAdmittanceReS, a->InputAdmittanceReS, 1e-9);
            EXPECT_NEAR(b->InputAdmittanceReP, a->InputAdmittanceReP, 1e-9);
        }
    }
}

TEST(Matrix, PointsHonourTheIncludeMask)
{
    auto st = newState();
    setUpStack(*st, 1.0, {{"H", 2.35, 0.0, 58.5}}, 1.52, 0.0, 0.5, 0.0, 4, 0.1);
    // A reflectance cannot be negative, so finding -1 afterwards proves that point 2 was skipped
    // and not recomputed.
    st->SpectralResults[kPolS][kQtyR][1][2] = -1.0;
    // The mask is indexed by point number, so entry 0 is unused and entry 2 leaves out point 2.
    const bool include[5] = {false, true, false, true, true};
    MatrixPoints(*st, 1, 4, include);
    EXPECT_EQ(res(*st, kPolS, kQtyR, 2), -1.0);
    EXPECT_GT(res(*st, kPolS, kQtyR, 3), 0.0);
}
