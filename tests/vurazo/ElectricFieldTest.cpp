// The field profile against fields carried forward from the incident side: the reflected wave from
// the whole stack's admittance, then each layer's inverse matrix, in std::complex.
#include "core/vurazo/ElectricField.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using C = std::complex<double>;

constexpr double kLambdaNm = 550.0, kAir = 1.0, kGlass = 1.52;

struct Film
{
    const char* name;
    double n, k, thicknessNm;
};

// Tangential field amplitude [V/m] at x nm from the boundary (negative in the incident medium)
// for an incident wave of 1 W/m2 across the boundary, by carrying E and H forward.
class ForwardField
{
public:
    ForwardField(const std::vector<Film>& films, double thetaDeg, bool p) : m_films(films), m_p(p)
    {
        m_a = kAir * std::sin(thetaDeg * std::numbers::pi / 180.0);
        m_eta0 = admittance(kAir, 0.0);
        // Input admittance Y of the whole stack, from the substrate forward.
        C b = 1.0, c = admittance(kGlass, 0.0);
        for (auto f = films.rbegin(); f != films.rend(); ++f) {
            const C eta = admittance(f->n, f->k), d = phase(f->n, f->k, f->thicknessNm);
            const C nb = std::cos(d) * b + C(0, 1) * std::sin(d) / eta * c;
            const C nc = C(0, 1) * eta * std::sin(d) * b + std::cos(d) * c;
            b = nb, c = nc;
        }
        const C y = c / b, r = (m_eta0 - y) / (m_eta0 + y);
        const double incident = 27.459 / std::sqrt(m_eta0.real()); // 1 W/m2 across the boundary
        m_e0 = incident * (1.0 + r);
        m_h0 = m_eta0 * incident * (1.0 - r);
    }

    double at(double x) const
    {
        if (x < 0.0) // the incident medium, |x| in front of the boundary: its matrix forward
            return std::abs(step(kAir, 0.0, -x, m_e0, m_h0, false).first);
        C e = m_e0, h = m_h0;
        double front = 0.0;
        for (const Film& f : m_films) {
            if (x <= front + f.thicknessNm)
                return std::abs(step(f.n, f.k, x - front, e, h, true).first);
            std::tie(e, h) = step(f.n, f.k, f.thicknessNm, e, h, true);
            front += f.thicknessNm;
        }
        return std::abs(step(kGlass, 0.0, x - front, e, h, true).first);
    }

private:
    C admittance(double n, double k) const
    {
        const C index(n, -k);
        C s = std::sqrt(index * index - m_a * m_a);
        if (s.imag() > 0.0)
            s = -s; // the wave decays into the medium
        return m_p ? index * index / s : s;
    }
    C phase(double n, double k, double d) const
    {
        const C index(n, -k);
        C s = std::sqrt(index * index - m_a * m_a);
        if (s.imag() > 0.0)
            s = -s;
        return 2.0 * std::numbers::pi * s * d / kLambdaNm;
    }
    // E and H after d nm of the medium (inward: the inverse matrix) or before it (the matrix).
    std::pair<C, C> step(double n, double k, double d, C e, C h, bool inward) const
    {
        const C eta = admittance(n, k), delta = phase(n, k, d), sign = inward ? -1.0 : 1.0;
        return {std::cos(delta) * e + sign * C(0, 1) * std::sin(delta) / eta * h,
                sign * C(0, 1) * eta * std::sin(delta) * e + std::cos(delta) * h};
    }

    std::vector<Film> m_films;
    bool m_p;
    double m_a = 0.0;
    C m_eta0, m_e0, m_h0;
};

std::unique_ptr<EngineState> profileState(FakeMaterials& mats, const std::vector<Film>& films, double thetaDeg)
{
    mats.add("AIR", kAir);
    mats.add("GLASS", kGlass);
    auto st = std::make_unique<EngineState>();
    st->IncidentMediumName = "AIR";
    st->SubstrateName = "GLASS";
    st->DesignWavelength = kLambdaNm;
    st->DesignWavelengthUm = kLambdaNm / 1000.0;
    st->IncidentIndexAtDWL = kAir;
    st->SubstrateIndexAtDWL = kGlass;
    st->DesignAOI = thetaDeg;
    st->PointCount = 501;
    st->PolarizationText = "SP";
    st->LayerCount[1] = static_cast<int>(films.size());
    for (int i = 1; i <= st->LayerCount[1]; ++i) {
        const Film& f = films[static_cast<std::size_t>(i - 1)];
        mats.add(f.name, f.n, f.k);
        st->LayerMaterial[1][i] = f.name;
        st->LayerPhysicalThickness[1][i] = f.thicknessNm;
    }
    st->EFieldFirstLayer = 1;
    st->EFieldLastLayer = st->LayerCount[1];
    st->EFieldInputMedium = 1;
    st->EFieldSubstrate = 1;
    return st;
}

std::vector<FieldLayer> designLayers(const std::vector<Film>& films)
{
    std::vector<FieldLayer> layers;
    for (const Film& f : films)
        layers.push_back({f.name, f.thicknessNm});
    return layers;
}

} // namespace

// Lossless and absorbing stacks, S and P at 0 and 45 degrees, from half a wave in front of the
// stack to half a wave into the substrate.
TEST(FieldProfile, MatchesTheFieldCarriedForwardThroughAbsorbingStacks)
{
    const double qH = kLambdaNm / (4 * 2.35), qL = kLambdaNm / (4 * 1.46);
    struct Stack
    {
        const char* label;
        std::vector<Film> films;
    };
    const Stack stacks[] = {
        {"HLH lossless", {{"H", 2.35, 0.0, qH}, {"L", 1.46, 0.0, qL}, {"H", 2.35, 0.0, qH}}},
        {"H absorbing, L, H", {{"HK", 2.35, 0.01, qH}, {"L", 1.46, 0.0, qL}, {"H", 2.35, 0.0, qH}}},
        {"metal between two L", {{"L", 1.46, 0.0, 94.0}, {"MET", 0.5, 3.0, 20.0}, {"L", 1.46, 0.0, 94.0}}},
        {"one absorbing layer", {{"ABS", 2.0, 0.2, 150.0}}},
    };
    for (const Stack& stack : stacks)
        for (const double theta : {0.0, 45.0}) {
            SCOPED_TRACE(std::string(stack.label) + " at " + std::to_string(theta) + " degrees");
            FakeMaterials mats;
            auto st = profileState(mats, stack.films, theta);
            const FieldProfile profile = computeFieldProfile(*st, mats, designLayers(stack.films));
            const std::size_t parts = stack.films.size() + 2;
            ASSERT_EQ(profile.points.size(), parts * (501 / parts));
            const ForwardField s(stack.films, theta, false), p(stack.films, theta, true);
            for (const FieldPoint& point : profile.points) {
                ASSERT_NEAR(point.fieldS, s.at(point.x), 1e-9) << "S at x = " << point.x;
                ASSERT_NEAR(point.fieldP, p.at(point.x), 1e-9) << "P at x = " << point.x;
            }
        }
}
