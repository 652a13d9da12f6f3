#pragma once

#include "core/vurazo/DesignState.h"

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// The yardstick every engine, optimizer and monitor benchmark is measured against: the plain
// characteristic-matrix kernel as one writes it without tricks. Per point: the tilted admittances
// of each material (layers of one name share them) and their reciprocals once; then the field
// vector [B; C] carried up from the substrate, [1; etaX], through the layers to the entry face,
// each layer's cos delta and i sin delta shared by S and P: one sine and cosine of a real phase (a
// lossless layer), one real exponential of an imaginary one (a lossless layer beyond its critical
// angle), a complex exponential only for an absorbing layer. std::complex<double> throughout.
// Built -O3 for the machine it runs on, not vectorized by hand. Results are R and T of S and P per
// point of side 1.
struct YardstickResult
{
    std::vector<double> rs, ts, rp, tp;
    explicit YardstickResult(int points)
    {
        for (auto* v : {&rs, &ts, &rp, &tp})
            v->assign(points + 1, 0.0);
    }
};

class YardstickKernel
{
public:
    using C = std::complex<double>;

    // Points first..last of the state's side 1, at its CalcAngle.
    void run(const EngineState& st, int first, int last, YardstickResult& out)
    {
        const int count = st.LayerCount[1];
        groupMaterials(st, count);
        const bool doP = st.CalcAngle != 0.0;
        const std::size_t nm = m_rows.size();
        m_etaS.resize(nm), m_invS.resize(nm), m_etaP.resize(nm), m_invP.resize(nm);
        for (int m = first; m <= last; ++m) {
            const double a = st.EntryMediumN[m] * st.MediumSine[m];
            const double scale = std::numbers::pi / (st.GridWavelengthUm[m] * 500.0);
            for (std::size_t u = 0; u < nm; ++u) {
                const C index(st.NTable[m_rows[u]][m], -st.KTable[m_rows[u]][m]);
                m_etaS[u] = admittance(index, a);
                m_invS[u] = 1.0 / m_etaS[u];
                if (doP) {
                    m_etaP[u] = index * index * m_invS[u];
                    m_invP[u] = 1.0 / m_etaP[u];
                }
            }
            const C exitIndex(st.NTable[count + 1][m], -st.KTable[count + 1][m]);
            const C etaX = admittance(exitIndex, a);
            const C etaXP = exitIndex * exitIndex / etaX;
            C bs = 1.0, cs = etaX, bp = 1.0, cp = etaXP;
            for (int l = count; l >= 1; --l) {
                const int u = m_material[l];
                const C delta = m_etaS[u] * (st.LayerPhysicalThickness[1][l] * scale);
                C c, is; // cos delta, i sin delta
                phaseTerms(delta, c, is);
                C b = c * bs + is * m_invS[u] * cs;
                cs = is * m_etaS[u] * bs + c * cs;
                bs = b;
                if (doP) {
                    b = c * bp + is * m_invP[u] * cp;
                    cp = is * m_etaP[u] * bp + c * cp;
                    bp = b;
                }
            }
            finish(bs, cs, etaX, st.EntryAdmittanceS[m], out.rs[m], out.ts[m]);
            if (doP)
                finish(bp, cp, etaXP, st.EntryAdmittanceP[m], out.rp[m], out.tp[m]);
        }
    }

private:
    static void phaseTerms(C delta, C& c, C& is)
    {
        if (delta.imag() == 0.0) {
            c = std::cos(delta.real());
            is = C(0.0, std::sin(delta.real()));
        } else if (delta.real() == 0.0) { // cos(iy) = cosh y, i sin(iy) = -sinh y
            const double e = std::exp(-delta.imag()), ie = 1.0 / e;
            c = 0.5 * (e + ie);
            is = 0.5 * (e - ie);
        } else {
            const C e = std::exp(C(-delta.imag(), delta.real())); // exp(i delta)
            const C ie = std::conj(e) / std::norm(e);              // exp(-i delta)
            c = 0.5 * (e + ie);
            is = 0.5 * (e - ie);
        }
    }
    static C admittance(C index, double a)
    {
        const C eta = std::sqrt(index * index - a * a);
        return {std::fabs(eta.real()), eta.imag()};
    }
    static void finish(C b, C c, C etaX, double y0, double& r, double& t)
    {
        const double den = std::norm(y0 * b + c);
        r = std::norm(y0 * b - c) / den;
        t = 4.0 * y0 * etaX.real() / den;
    }
    void groupMaterials(const EngineState& st, int count)
    {
        m_rows.clear();
        m_material.assign(count + 1, 0);
        std::vector<std::string> names;
        for (int l = 1; l <= count; ++l) {
            const std::string& name = st.LayerMaterial[1][l];
            std::size_t u = 0;
            while (u < names.size() && names[u] != name)
                ++u;
            if (u == names.size()) {
                names.push_back(name);
                m_rows.push_back(l);
            }
            m_material[l] = static_cast<int>(u);
        }
    }
    std::vector<int> m_rows, m_material;
    std::vector<C> m_etaS, m_invS, m_etaP, m_invP;
};

// The monitor benchmarks' unit of work for the yardstick: one sample of a chip, its reflectance at
// one wavelength, 40 layers of 2.1 / 1.46 near quarter waves at 600 nm on 1.52, normal incidence.
inline std::unique_ptr<EngineState> yardstickMonitorChip()
{
    const int layers = 40;
    auto st = std::make_unique<EngineState>();
    st->CalcSide = 1;
    st->SideCount = 1;
    st->LayerCount[1] = layers;
    st->NTable.assign(layers + 2, 2);
    st->KTable.assign(layers + 2, 2);
    st->GridWavelengthUm[1] = 0.6;
    st->EntryMediumN[1] = 1.0;
    st->EntryAdmittanceS[1] = 1.0;
    st->EntryAdmittanceP[1] = 1.0;
    for (int i = 1; i <= layers; ++i) {
        const double n = i % 2 ? 2.1 : 1.46;
        st->LayerMaterial[1][i] = i % 2 ? "H" : "L";
        st->LayerPhysicalThickness[1][i] = 600.0 / (4 * n) * (1.0 + 0.003 * i);
        st->NTable[i][1] = n;
    }
    st->NTable[layers + 1][1] = 1.52;
    return st;
}
