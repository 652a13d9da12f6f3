#pragma once

#include "core/vurazo/DesignState.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

// The yardstick the engine benchmarks are measured against: a plain scalar characteristic-matrix
// kernel as one would write it without tricks. Per point: the tilted admittances of each material
// (layers of one name share them) and their reciprocals once; per layer: cos and sin of the complex
// phase from one real sincos of Re delta and one exponential of Im delta (cosh, sinh); the 2x2
// products in std::complex<double>, no library division in the layer loop. Built -O3 for the
// machine it runs on. Results are R and T of S and P per point of side 1.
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
                m_invS[u] = inverse(m_etaS[u]);
                if (doP) {
                    m_etaP[u] = index * index * m_invS[u];
                    m_invP[u] = inverse(m_etaP[u]);
                }
            }
            C s11 = 1.0, s12 = 0.0, s21 = 0.0, s22 = 1.0;
            C p11 = 1.0, p12 = 0.0, p21 = 0.0, p22 = 1.0;
            for (int l = 1; l <= count; ++l) {
                const int u = m_material[l];
                const C delta = m_etaS[u] * (st.LayerPhysicalThickness[1][l] * scale);
                const double sx = std::sin(delta.real()), cx = std::cos(delta.real());
                const double e = std::exp(delta.imag()), ie = 1.0 / e;
                const double ch = 0.5 * (e + ie), sh = 0.5 * (e - ie);
                const C c(cx * ch, -sx * sh);
                const C is(-cx * sh, sx * ch); // i sin delta
                C m12 = is * m_invS[u], m21 = is * m_etaS[u];
                C n11 = s11 * c + s12 * m21, n12 = s11 * m12 + s12 * c;
                C n21 = s21 * c + s22 * m21, n22 = s21 * m12 + s22 * c;
                s11 = n11, s12 = n12, s21 = n21, s22 = n22;
                if (doP) {
                    m12 = is * m_invP[u], m21 = is * m_etaP[u];
                    n11 = p11 * c + p12 * m21, n12 = p11 * m12 + p12 * c;
                    n21 = p21 * c + p22 * m21, n22 = p21 * m12 + p22 * c;
                    p11 = n11, p12 = n12, p21 = n21, p22 = n22;
                }
            }
            const C exitIndex(st.NTable[count + 1][m], -st.KTable[count + 1][m]);
            const C etaX = admittance(exitIndex, a);
            finish(s11, s12, s21, s22, etaX, st.EntryAdmittanceS[m], out.rs[m], out.ts[m]);
            if (doP)
                finish(p11, p12, p21, p22, exitIndex * exitIndex * inverse(etaX), st.EntryAdmittanceP[m],
                       out.rp[m], out.tp[m]);
        }
    }

private:
    static C admittance(C index, double a)
    {
        const C eta = std::sqrt(index * index - a * a);
        return {std::fabs(eta.real()), eta.imag()};
    }
    static C inverse(C z)
    {
        const double d = 1.0 / std::norm(z);
        return {z.real() * d, -z.imag() * d};
    }
    static void finish(C q11, C q12, C q21, C q22, C x, double y0, double& r, double& t)
    {
        const C b = q11 + q12 * x, c = q21 + q22 * x;
        const C den = y0 * b + c;
        const double invNorm = 1.0 / std::norm(den);
        r = std::norm(y0 * b - c) * invNorm;
        t = 4.0 * y0 * x.real() * invNorm;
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
