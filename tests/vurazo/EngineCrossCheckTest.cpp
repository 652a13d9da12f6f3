// Cross-check of the thin-film engine against a plain transfer-matrix computation written here from
// the physics with std::complex<double>: no flush to zero, no guards, no reuse of matrices, no
// vectorized paths. Random but seeded stacks of lossless and absorbing layers, oblique incidence,
// both polarizations and their mean, one and two coated faces, wavelength and frequency grids.
//
// Tolerance: the engine's complex type flushes every real or imaginary part of magnitude <= 1e-12
// to zero after each operation. The matrix elements of these stacks are of order 1 to 100, so each
// flush moves a result by at most about 1e-12 and a stack of a dozen layers by a few 1e-11. R, T
// and A are therefore compared to 1e-10 as fractions (1e-8 in percent). Phases are compared to
// 1e-6 degrees where the amplitude r or t is at least 1e-3: an absolute error e moves the phase by
// e / |r| radians. Behind opaque layers the engine keeps the transmittance negligible (bounded
// phase thickness, stopped product) but not the phase of what is left, so that is not compared.

#include "core/vurazo/FilmOnSubstrateModel.h"
#include "core/vurazo/Matrix.h"
#include "core/vurazo/MonitorChipSignal.h"
#include "core/vurazo/SpectralSweep.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using C = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-10;       // fractions
constexpr double kTolPercent = 1e-8; // percent
constexpr double kTolDegrees = 1e-6; // phases

// ---- Optical constants -------------------------------------------------------------------------

// n = a + b / lambda^2 and k = k0 (0.55 / lambda), lambda in um: dispersive, so that every grid
// point needs its own constants.
struct Dispersion
{
    double a, b = 0.0, k0 = 0.0;
    double n(double um) const { return a + b / (um * um); }
    double k(double um) const { return k0 * 0.55 / um; }
    C index(double um) const { return {n(um), -k(um)}; } // N = n - ik
};

struct Entry
{
    const char* name;
    Dispersion d;
};

const Entry kMedia[] = {{"AIR", {1.0}}, {"GLASS", {1.50, 0.0045}}, {"PRISM", {1.75, 0.01}}};
const Entry kMaterials[] = {
    {"H", {2.20, 0.030}},       // lossless high index
    {"L", {1.38, 0.003}},       // lossless low index
    {"A", {1.90, 0.010, 0.05}}, // weakly absorbing dielectric
    {"M", {1.20, 0.000, 2.60}}, // metal-like
};

const Dispersion& dispersionOf(const std::string& name)
{
    for (const Entry& e : kMedia)
        if (name == e.name)
            return e.d;
    for (const Entry& e : kMaterials)
        if (name == e.name)
            return e.d;
    throw std::out_of_range(name);
}

FakeMaterials library()
{
    FakeMaterials m;
    auto add = [&m](const Entry& e) {
        const Dispersion d = e.d;
        m.add(e.name, [d](double um, double& n, double& k) { n = d.n(um), k = d.k(um); });
    };
    for (const Entry& e : kMedia)
        add(e);
    for (const Entry& e : kMaterials)
        add(e);
    return m;
}

// ---- Reference -------------------------------------------------------------------------------

struct Film
{
    std::string material;
    double thicknessNm;
};
using Stack = std::vector<Film>;

// Normal component of N for the Snell invariant a, on the branch of a wave that travels or decays
// away from the face it entered by: Im <= 0 with N = n - ik (an evanescent wave decays too).
C normalIndex(C index, double a)
{
    C q = std::sqrt(index * index - a * a);
    if (q.imag() > 0.0)
        q = -q;
    return q;
}

struct Face
{
    double r = 0, t = 0; // reflectance, transmittance
    C rAmp, tAmp;        // amplitude coefficients (admittance convention for P)
};

// A layer's complex index at one wavelength and its thickness [nm].
struct Slab
{
    C index;
    double thicknessNm;
};

std::vector<Slab> slabsAt(const Stack& stack, double um)
{
    std::vector<Slab> out;
    for (const Film& f : stack)
        out.push_back({dispersionOf(f.material).index(um), f.thicknessNm});
    return out;
}

// One face: entry medium (real index), layers from the entry side, exit medium; one polarization.
Face face(double n0, double a, const std::vector<Slab>& layers, C exitIndex, double um, bool p)
{
    const C i(0.0, 1.0);
    auto admittance = [&](C index) {
        const C q = normalIndex(index, a);
        return p ? index * index / q : q;
    };
    const double y0 = admittance(n0).real();
    C m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
    for (const Slab& l : layers) {
        const C delta = 2.0 * kPi * normalIndex(l.index, a) * l.thicknessNm / (um * 1000.0);
        const C eta = admittance(l.index);
        const C c = std::cos(delta), s = std::sin(delta);
        const C l12 = i * s / eta, l21 = i * eta * s;
        const C n11 = m11 * c + m12 * l21, n12 = m11 * l12 + m12 * c;
        const C n21 = m21 * c + m22 * l21, n22 = m21 * l12 + m22 * c;
        m11 = n11, m12 = n12, m21 = n21, m22 = n22;
    }
    const C etaX = admittance(exitIndex);
    const C b = m11 + m12 * etaX, cc = m21 + m22 * etaX;
    Face f;
    f.rAmp = (y0 * b - cc) / (y0 * b + cc);
    f.tAmp = 2.0 * y0 / (y0 * b + cc);
    f.r = std::norm(f.rAmp);
    f.t = 4.0 * y0 * etaX.real() / std::norm(y0 * b + cc);
    return f;
}

Stack reversed(Stack s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

struct Response
{
    double r = 0, t = 0, a = 0;
};

// A coated substrate seen by unpolarized or polarized light; pol 0 S, 1 P, 2 mean.
struct Sample
{
    std::string incident, substrate, exit;
    Stack front; // from the incident medium towards the substrate
    Stack back;  // from the exit medium towards the substrate
    double aoiDeg = 0;

    double invariant(double um) const
    {
        return dispersionOf(incident).n(um) * std::sin(aoiDeg * kPi / 180.0);
    }
    Face frontFace(double um, bool p) const
    {
        return face(dispersionOf(incident).n(um), invariant(um), slabsAt(front, um),
                    dispersionOf(substrate).index(um), um, p);
    }
    // The front face seen from inside the substrate.
    Face frontFromInside(double um, bool p) const
    {
        return face(dispersionOf(substrate).n(um), invariant(um), slabsAt(reversed(front), um),
                    dispersionOf(incident).index(um), um, p);
    }
    Face backFace(double um, bool p) const
    {
        return face(dispersionOf(substrate).n(um), invariant(um), slabsAt(reversed(back), um),
                    dispersionOf(exit).index(um), um, p);
    }

    static Response of(const Face& f) { return {f.r, f.t, 1.0 - f.r - f.t}; }
    static Response mean(Response s, Response p)
    {
        return {(s.r + p.r) / 2, (s.t + p.t) / 2, (s.a + p.a) / 2};
    }
    Response oneFace(double um, int pol) const
    {
        if (pol == 2)
            return mean(oneFace(um, 0), oneFace(um, 1));
        return of(frontFace(um, pol == 1));
    }
    Response backOnly(double um, int pol) const
    {
        if (pol == 2)
            return mean(backOnly(um, 0), backOnly(um, 1));
        return of(backFace(um, pol == 1));
    }
    // Both faces through a thick, clear substrate: the multiple reflections add in intensity.
    Response bothFaces(double um, int pol) const
    {
        if (pol == 2)
            return mean(bothFaces(um, 0), bothFaces(um, 1));
        const bool p = pol == 1;
        const Face f1 = frontFace(um, p), f1b = frontFromInside(um, p), f2 = backFace(um, p);
        const double d = 1.0 - f1b.r * f2.r;
        Response out;
        out.r = f1.r + f1.t * f1b.t * f2.r / d;
        out.t = f1.t * f2.t / d;
        out.a = 1.0 - out.r - out.t;
        return out;
    }
};

double degrees(C z)
{
    return std::arg(z) * 180.0 / kPi;
}

// Phase difference folded into (-180, 180].
double phaseGap(double a, double b)
{
    return std::remainder(a - b, 360.0);
}

// Reproducible draws straight from the engine of the generator (its output is fixed by the standard).
class Draw
{
public:
    explicit Draw(std::uint32_t seed) : m_gen(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * (m_gen() / 4294967296.0); }
    int index(int count) { return static_cast<int>(m_gen() % static_cast<std::uint32_t>(count)); }

    Stack stack(int minLayers, int maxLayers, bool absorbing)
    {
        const int count = minLayers + index(maxLayers - minLayers + 1);
        const char* names = absorbing ? "HLAM" : "HL";
        const int choices = absorbing ? 4 : 2;
        Stack s;
        for (int i = 0; i < count; ++i) {
            const std::string m(1, names[index(choices)]);
            s.push_back({m, m == "M" ? uniform(2.0, 25.0) : uniform(5.0, 250.0)});
        }
        return s;
    }

private:
    std::mt19937 m_gen;
};

// ---- Cases -----------------------------------------------------------------------------------

struct SweepCase
{
    const char* label;
    std::uint32_t seed;
    const char* incident;
    const char* substrate;
    int sides;
    double aoiDeg;
    bool frequency;
    bool absorbing;
    int opaqueLayers = 0; // metal layers of 800 nm put into the middle of the first side
};

const SweepCase kSweepCases[] = {
    {"lossless, normal, one side", 11, "AIR", "GLASS", 1, 0.0, false, false},
    {"absorbing, 30 deg, one side, frequency", 12, "AIR", "GLASS", 1, 30.0, true, true},
    {"lossless, 60 deg, two sides", 13, "AIR", "GLASS", 2, 60.0, false, false},
    {"absorbing, normal, two sides, frequency", 14, "AIR", "GLASS", 2, 0.0, true, true},
    {"absorbing, 30 deg, two sides", 15, "AIR", "GLASS", 2, 30.0, false, true},
    {"absorbing, 60 deg, two sides, frequency", 16, "AIR", "GLASS", 2, 60.0, true, true},
    // From a dense medium beyond the exit's critical angle: light leaves only by absorption, and
    // low-index layers carry evanescent waves.
    {"absorbing, 60 deg from a prism onto air", 17, "PRISM", "AIR", 1, 60.0, false, true},
    // Opaque layers: the engine bounds their phase thickness and stops a product that runs away;
    // light beyond them is lost either way.
    {"one opaque layer, 30 deg, two sides", 18, "AIR", "GLASS", 2, 30.0, false, true, 1},
    {"four opaque layers, 60 deg, two sides", 19, "AIR", "GLASS", 2, 60.0, true, true, 4},
};

Sample sampleOf(const SweepCase& c)
{
    Draw draw(c.seed);
    Sample s{c.incident, c.substrate, "AIR", draw.stack(3, 12, c.absorbing), {}, c.aoiDeg};
    s.front.insert(s.front.begin() + static_cast<long>(s.front.size() / 2), c.opaqueLayers, Film{"M", 800.0});
    if (c.sides == 2)
        s.back = draw.stack(1, 6, c.absorbing);
    return s;
}

constexpr int kPoints = 9;

// The grid's wavelength [um] of sheet row `row`, computed from the ranges without the engine.
double rowWavelengthUm(bool frequency, int row)
{
    if (!frequency)
        return 0.40 + (row - 1) * (0.90 - 0.40) / (kPoints - 1);
    const double fMin = 333.0, fMax = 749.0; // THz; rows ascend in frequency
    const double f = fMin + (row - 1) * (fMax - fMin) / (kPoints - 1);
    return 299792.458 / (f * 1000.0);
}

std::unique_ptr<EngineState> published(const SweepCase& c, const Sample& s, int quantity)
{
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = s.incident;
    st->SubstrateName = s.substrate;
    st->ExitMediumName = s.exit;
    st->SideCount = c.sides;
    st->PolarizationText = quantity >= 3 ? "SP" : "SPA";
    st->PlotQuantity = quantity;
    st->YAxisMode = quantity >= 3 ? 2 : 0;
    st->XAxisMode = c.frequency ? 1 : 0;
    st->PointCount = kPoints;
    st->LambdaMinUm = 0.40;
    st->LambdaMaxUm = 0.90;
    st->FrequencyMin = 333.0;
    st->FrequencyMax = 749.0;
    st->DesignWavelengthUm = 0.55;
    st->DesignAOI = c.aoiDeg;
    st->PlotOverSlot = 1;
    st->ThicknessUnit = 1;
    const Stack* sides[] = {&s.front, &s.back};
    for (int side = 1; side <= c.sides; ++side) {
        const Stack& stack = *sides[side - 1];
        st->LayerCount[side] = static_cast<int>(stack.size());
        for (std::size_t i = 0; i < stack.size(); ++i) {
            st->LayerMaterial[side][i + 1] = stack[i].material;
            st->LayerPhysicalThickness[side][i + 1] = stack[i].thicknessNm;
        }
    }
    return st;
}

double pick(const Response& r, int quantity)
{
    return quantity == 0 ? r.r : quantity == 1 ? r.t : r.a;
}

} // namespace

// The sweep's curves (side 1, side 2 alone, both sides; S, P, mean) and phases against the
// reference at every grid point, for R, T and A.
TEST(EngineCrossCheck, SweepMatchesReferenceTransferMatrix)
{
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.label);
        const Sample sample = sampleOf(c);
        for (int quantity = 0; quantity <= 4; ++quantity) {
            SCOPED_TRACE("quantity " + std::to_string(quantity));
            auto st = published(c, sample, quantity);
            FakeMaterials mats = library();
            const SpectrumResult result = computeSpectrum(*st, mats);
            for (int row = 1; row <= kPoints; ++row) {
                const double um = rowWavelengthUm(c.frequency, row);
                const int m = c.frequency ? kPoints - row + 1 : row; // frequency grids start at the top
                ASSERT_NEAR(result.wavelengthUm[m], um, 1e-9 * um);
                // The sweep's curves: side 1 [1..3], side 2 alone [4..6], both sides [7..9], in
                // percent (phases in degrees) as the plot shows them.
                const double scale = quantity >= 3 ? 1.0 : 100.0;
                const auto curveAt = [&](int index) {
                    const auto& values = index <= 3   ? result.side1
                                         : index <= 6 ? result.side2
                                                      : result.bothSides;
                    return scale * values[(index - 1) % 3][m];
                };
                if (quantity >= 3) {
                    for (int pol = 0; pol <= 1; ++pol) {
                        const Face f = sample.frontFace(um, pol == 1);
                        const C amplitude = quantity == 3 ? f.rAmp : f.tAmp;
                        if (std::abs(amplitude) < 1e-3)
                            continue; // light that does not get through has no phase to compare
                        const double expected = degrees(amplitude);
                        EXPECT_NEAR(phaseGap(curveAt(1 + pol), expected), 0.0, kTolDegrees)
                            << "row " << row << " pol " << pol;
                    }
                    continue;
                }
                for (int pol = 0; pol <= 2; ++pol) {
                    EXPECT_NEAR(curveAt(1 + pol), 100 * pick(sample.oneFace(um, pol), quantity), kTolPercent)
                        << "side 1, row " << row << " pol " << pol;
                    if (c.sides == 1)
                        continue;
                    EXPECT_NEAR(curveAt(4 + pol), 100 * pick(sample.backOnly(um, pol), quantity), kTolPercent)
                        << "side 2, row " << row << " pol " << pol;
                    EXPECT_NEAR(curveAt(7 + pol), 100 * pick(sample.bothFaces(um, pol), quantity),
                                kTolPercent)
                        << "both sides, row " << row << " pol " << pol;
                }
            }
        }
    }
}

// One sweep forming every quantity gives each side's R, T, A and phases and both sides' R, T and A
// as the sweeps asked for one quantity each, and keeps the asked quantity's curves.
TEST(EngineCrossCheck, OneSweepOfEveryQuantityMatchesTheSeparateSweeps)
{
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.label);
        const Sample sample = sampleOf(c);
        auto allSt = published(c, sample, 3);
        FakeMaterials allMats = library();
        const SpectrumResult all = computeSpectrum(*allSt, allMats, true);
        EXPECT_FALSE(allSt->AllQuantities);
        for (int quantity = 0; quantity <= 4; ++quantity) {
            SCOPED_TRACE("quantity " + std::to_string(quantity));
            auto st = published(c, sample, quantity);
            FakeMaterials mats = library();
            const SpectrumResult one = computeSpectrum(*st, mats);
            for (int pol = 0; pol <= 2; ++pol)
                for (int m = 1; m <= kPoints; ++m) {
                    EXPECT_NEAR(all.all1[quantity][pol][m], one.side1[pol][m], 1e-12) << "pol " << pol << " m " << m;
                    if (quantity == 3)
                        EXPECT_EQ(all.side1[pol][m], one.side1[pol][m]);
                    if (c.sides == 1)
                        continue;
                    EXPECT_NEAR(all.all2[quantity][pol][m], one.side2[pol][m], 1e-12) << "pol " << pol << " m " << m;
                    if (quantity <= 2)
                        EXPECT_NEAR(all.allBoth[quantity][pol][m], one.bothSides[pol][m], 1e-12)
                            << "pol " << pol << " m " << m;
                }
        }
    }
}

// The single-point kernel on the same stacks, every quantity at once (two sides ask for R and T,
// absorptance for A).
TEST(EngineCrossCheck, SinglePointKernelMatchesReference)
{
    for (const SweepCase& c : kSweepCases) {
        SCOPED_TRACE(c.label);
        const Sample sample = sampleOf(c);
        auto st = std::make_unique<EngineState>();
        const int count = static_cast<int>(sample.front.size());
        st->CalcSide = 1;
        st->SideCount = 2;
        st->PlotQuantity = 2;
        st->LayerCount[1] = count;
        st->CalcAngle = c.aoiDeg * kPi / 180.0;
        st->NTable.assign(count + 2, kPoints + 1);
        st->KTable.assign(count + 2, kPoints + 1);
        for (int i = 1; i <= count; ++i) {
            st->LayerMaterial[1][i] = sample.front[i - 1].material;
            st->LayerPhysicalThickness[1][i] = sample.front[i - 1].thicknessNm;
        }
        for (int m = 1; m <= kPoints; ++m) {
            const double um = rowWavelengthUm(c.frequency, m);
            const double n0 = dispersionOf(sample.incident).n(um);
            st->GridWavelengthUm[m] = um;
            st->EntryMediumN[m] = n0;
            st->MediumSine[m] = std::sin(st->CalcAngle);
            st->EntryAdmittanceS[m] = n0 * std::cos(st->CalcAngle);
            st->EntryAdmittanceP[m] = n0 / std::cos(st->CalcAngle);
            for (int i = 1; i <= count + 1; ++i) {
                const Dispersion& d =
                    dispersionOf(i <= count ? sample.front[i - 1].material : sample.substrate);
                st->NTable[i][m] = d.n(um);
                st->KTable[i][m] = d.k(um);
            }
            st->PointIndex = m;
            Matrix(*st);
            for (int pol = 0; pol <= 2; ++pol) {
                const Response ref = sample.oneFace(um, pol);
                const auto& res = st->SpectralResults[pol + 1];
                EXPECT_NEAR(res[kQtyR][1][m], ref.r, kTol) << "point " << m << " pol " << pol;
                EXPECT_NEAR(res[kQtyT][1][m], ref.t, kTol) << "point " << m << " pol " << pol;
                EXPECT_NEAR(res[kQtyA][1][m], ref.a, kTol) << "point " << m << " pol " << pol;
            }
        }
    }
}

// Layers that share a name need not share their constants (any caller but the sweep can set the
// tables): both kernels must take each layer's own n and k. The second "A" differs from the first
// everywhere, or at one point only, with the same or another thickness.
TEST(EngineCrossCheck, SameNamedLayersKeepTheirOwnConstants)
{
    struct Case
    {
        const char* label;
        double n2, k2, thickness2;
        int onlyAtPoint; // 0: the second "A" differs at every point
    };
    const Case cases[] = {{"other n and k, same thickness", 1.70, 0.30, 120.0, 0},
                          {"other n and k, other thickness", 1.70, 0.30, 80.0, 0},
                          {"other k at one point only", 2.20, 0.20, 120.0, 3}};
    const double aoi = 45.0 * kPi / 180.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto nk = [&](int layer, int m, double& n, double& k) {
            const bool second = layer == 3 && (c.onlyAtPoint == 0 || c.onlyAtPoint == m);
            const double table[][2] = {{2.20, 0.0}, {1.38, 0.0}, {2.20, 0.0}, {1.52, 0.0}};
            n = second ? c.n2 : table[layer - 1][0];
            k = second ? c.k2 : table[layer - 1][1];
        };
        const double thickness[] = {120.0, 95.0, c.thickness2};
        const char* names[] = {"A", "L", "A"};
        auto single = std::make_unique<EngineState>();
        auto many = std::make_unique<EngineState>();
        for (EngineState* st : {single.get(), many.get()}) {
            st->CalcSide = 1;
            st->SideCount = 2;
            st->PlotQuantity = 0;
            st->LayerCount[1] = 3;
            st->CalcAngle = aoi;
            st->NTable.assign(5, kPoints + 1);
            st->KTable.assign(5, kPoints + 1);
            for (int i = 1; i <= 3; ++i) {
                st->LayerMaterial[1][i] = names[i - 1];
                st->LayerPhysicalThickness[1][i] = thickness[i - 1];
            }
            for (int m = 1; m <= kPoints; ++m) {
                st->GridWavelengthUm[m] = rowWavelengthUm(false, m);
                st->EntryMediumN[m] = 1.0;
                st->MediumSine[m] = std::sin(aoi);
                st->EntryAdmittanceS[m] = std::cos(aoi);
                st->EntryAdmittanceP[m] = 1.0 / std::cos(aoi);
                for (int i = 1; i <= 4; ++i)
                    nk(i, m, st->NTable[i][m], st->KTable[i][m]);
            }
        }
        for (int m = 1; m <= kPoints; ++m) {
            single->PointIndex = m;
            Matrix(*single);
        }
        // Every point, then all but the middle one (the constants are then compared on a gap).
        auto masked = std::make_unique<EngineState>(*many);
        bool include[kPoints + 1];
        std::fill(std::begin(include), std::end(include), true);
        include[kPoints / 2 + 1] = false;
        MatrixPoints(*many, 1, kPoints);
        MatrixPoints(*masked, 1, kPoints, include);
        for (int m = 1; m <= kPoints; ++m) {
            const double um = rowWavelengthUm(false, m);
            std::vector<Slab> slabs;
            for (int i = 1; i <= 3; ++i) {
                double n = 0, k = 0;
                nk(i, m, n, k);
                slabs.push_back({C(n, -k), thickness[i - 1]});
            }
            for (int pol = 0; pol <= 1; ++pol) {
                const Face ref = face(1.0, std::sin(aoi), slabs, C(1.52), um, pol == 1);
                for (const EngineState* st : {single.get(), many.get(), masked.get()}) {
                    if (st == masked.get() && !include[m])
                        continue;
                    const auto& res = st->SpectralResults[pol + 1];
                    const char* kernel = st == single.get() ? "Matrix" : "MatrixPoints";
                    EXPECT_NEAR(res[kQtyR][1][m], ref.r, kTol) << kernel << " point " << m << " pol " << pol;
                    EXPECT_NEAR(res[kQtyT][1][m], ref.t, kTol) << kernel << " point " << m << " pol " << pol;
                }
            }
        }
    }
}

// A chip's signal while each layer grows, first point by the full product and the rest by the
// one-layer update, against the reference stack of the layers deposited so far.
TEST(EngineCrossCheck, MonitorChipSignalMatchesReference)
{
    struct Case
    {
        std::uint32_t seed;
        int quantity, sides;
        double aoiDeg;
        const char* pol;
    };
    const Case cases[] = {{21, 0, 1, 0.0, "S"},  {22, 1, 1, 30.0, "P"}, {23, 0, 2, 60.0, "Ave"},
                          {24, 1, 2, 30.0, "S"}, {25, 0, 2, 30.0, "P"}, {26, 1, 1, 60.0, "Ave"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        Draw draw(c.seed);
        const Stack chip = draw.stack(4, 6, true); // deposition order
        auto st = std::make_unique<EngineState>();
        FakeMaterials mats = library();
        MonitorChipSignal monitor(*st, mats);
        st->IncidentMediumName = "AIR";
        st->SubstrateName = "GLASS";
        st->ExitMediumName = "AIR";
        st->IncidenceAngleRad = c.aoiDeg * kPi / 180.0;
        st->PlotQuantity = c.quantity;
        st->SideCount = c.sides;
        monitor.Polarization = c.pol;
        const double um = 0.6328;
        st->GridWavelengthUm[1] = um;
        st->LayerCount[1] = static_cast<int>(chip.size());
        monitor.AllocMonitorNKTables();
        monitor.SubstrateNKStale = true;
        const int pol = std::string(c.pol) == "S" ? 0 : std::string(c.pol) == "P" ? 1 : 2;
        for (int k = 1; k <= static_cast<int>(chip.size()); ++k) {
            for (int i = 1; i <= k; ++i) {
                st->LayerMaterial[1][i] = chip[i - 1].material;
                if (i < k)
                    st->LayerPhysicalThickness[1][i] = chip[i - 1].thicknessNm;
            }
            st->LayerCount[1] = k;
            for (int step = 0; step <= 5; ++step) {
                const double d = chip[k - 1].thicknessNm * step / 5.0;
                st->LayerPhysicalThickness[1][k] = d;
                if (step == 0)
                    monitor.MonitorTablesReady = false;
                monitor.ComputeMonitorSignal(0, 0);
                Stack grown(chip.begin(), chip.begin() + k);
                grown.back().thicknessNm = d;
                const Sample s{"AIR", "GLASS", "AIR", reversed(grown), {}, c.aoiDeg};
                const Response ref = c.sides == 1 ? s.oneFace(um, pol) : s.bothFaces(um, pol);
                EXPECT_NEAR(monitor.MonitorSignal, 100 * (c.quantity == 0 ? ref.r : ref.t), kTolPercent)
                    << "layer " << k << " step " << step;
            }
        }
        monitor.FreeMonitorNKTables();
    }
}

// The material manager's samples: an absorbing film on a dispersive substrate in air, at given
// wavelengths, one face and both faces, against the reference.
TEST(EngineCrossCheck, FilmOnSubstrateMatchesReference)
{
    struct Case
    {
        int sides, quantity, pol;
        double aoiDeg, thicknessNm;
        bool film;
    };
    const Case cases[] = {{2, 1, 0, 0.0, 180.0, true},  {2, 0, 1, 30.0, 95.0, true},
                          {2, 1, 2, 60.0, 420.0, true}, {1, 0, 2, 30.0, 60.0, true},
                          {1, 1, 1, 60.0, 250.0, true}, {2, 1, 2, 45.0, 0.0, false}};
    const double wavelengths[] = {0.42, 0.515, 0.61, 0.77, 0.98};
    const int count = 5;
    Draw draw(31);
    for (const Case& c : cases) {
        SCOPED_TRACE("aoi " + std::to_string(c.aoiDeg) + " sides " + std::to_string(c.sides));
        auto st = std::make_unique<EngineState>();
        FakeMaterials mats = library();
        FilmOnSubstrateModel model(*st, mats);
        model.SubstrateEntryName = "GLASS";
        model.MasuAtGivenPoints = true;
        model.MasuPointCount = count;
        model.MasuSideCount = c.sides;
        model.MasuQuantity = c.quantity;
        model.PolarizationIndex = c.pol;
        model.MasuAOI = c.aoiDeg;
        model.MasuFilmN.assign(count + 1, 0.0);
        model.MasuFilmK.assign(count + 1, 0.0);
        model.MasuFilmLayers = c.film ? 1 : 0;
        model.MasuFilmThicknessNm = c.thicknessNm;
        model.MasuWavelengthsUm.assign(count + 1, 0.0);
        std::vector<C> film(count + 1);
        for (int i = 1; i <= count; ++i) {
            model.MasuWavelengthsUm[i] = wavelengths[i - 1];
            model.MasuFilmN[i] = draw.uniform(1.4, 2.6);
            model.MasuFilmK[i] = draw.uniform(0.0, 0.4);
            film[i] = C(model.MasuFilmN[i], -model.MasuFilmK[i]);
        }
        ASSERT_TRUE(model.MainProgram_MASU().completed);
        for (int i = 1; i <= count; ++i) {
            const double um = wavelengths[i - 1];
            const double n0 = 1.0, a = std::sin(c.aoiDeg * kPi / 180.0);
            const C sub = dispersionOf("GLASS").index(um);
            const double nSub = sub.real();
            std::vector<Slab> slabs;
            if (c.film)
                slabs.push_back({film[i], c.thicknessNm});
            auto faceWith = [&](double entry, C exitIndex, bool p) {
                return face(entry, a, slabs, exitIndex, um, p);
            };
            auto valueFor = [&](int pol) {
                const bool p = pol == 1;
                const Face f1 = faceWith(n0, sub, p);
                if (c.sides == 1)
                    return c.quantity == 0 ? f1.r : f1.t;
                const Face f1b = faceWith(nSub, C(n0), p);
                const Face f2 = face(nSub, a, {}, C(n0), um, p);
                const double d = 1.0 - f1b.r * f2.r;
                return c.quantity == 0 ? f1.r + f1.t * f1b.t * f2.r / d : f1.t * f2.t / d;
            };
            const double expected = c.pol == 2 ? (valueFor(0) + valueFor(1)) / 2.0 : valueFor(c.pol);
            const double actual = c.sides == 1 ? model.MasuFrontFaceValues[i] : model.MasuSampleValues[i];
            EXPECT_NEAR(actual, 100 * expected, kTolPercent) << "point " << i;
        }
    }
}
