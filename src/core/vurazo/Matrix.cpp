#include "core/vurazo/Matrix.h"

#include "core/vurazo/KernelMath.h"

#include "common/Errors.h"

#include <cmath>
#include <numbers>

namespace {

struct LayerMatrix
{
    TComplex m11, m12, m21, m22;
};

// Layer matrix [[cos d, i sin d / eta], [i eta sin d, cos d]] with 1 / eta given.
LayerMatrix layerMatrix(TComplex c, TComplex s, TComplex eta, TComplex invEta)
{
    return {c, s.timesI() * invEta, (eta * s).timesI(), c};
}

TComplex thickLayerDelta(TComplex eta, double thicknessNm, double lambdaUm)
{
    return eta * TComplex(std::numbers::pi * thicknessNm / (lambdaUm * 500.0));
}

// A material's S and P admittances at the point and their reciprocals, each guarded once.
struct Admittances
{
    TComplex s, invS, p, invP;
};

// Plain complex arithmetic for the running product: its parts are not flushed to zero step by
// step (the stack end is formed with the engine's complex type).
struct Cx
{
    double re, im;
};

inline Cx mul(Cx a, Cx b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Cx mulAdd(Cx a, Cx b, Cx c, Cx d) // a b + c d
{
    return {a.re * b.re - a.im * b.im + c.re * d.re - c.im * d.im,
            a.re * b.im + a.im * b.re + c.re * d.im + c.im * d.re};
}

struct Product
{
    Cx p11{1.0, 0.0}, p12{0.0, 0.0}, p21{0.0, 0.0}, p22{1.0, 0.0};
};

Cx cx(TComplex z)
{
    return {z.re, z.im};
}

// Running product from the entry side, stopping once X = P11 + P12 etaX leaves +-1e21.
Product multiplyStack(const std::vector<LayerMatrix>& layers, int count, TComplex etaX)
{
    Product p;
    const Cx ex = cx(etaX);
    for (int i = 1; i <= count; ++i) {
        const LayerMatrix& m = layers[i];
        const Cx m11 = cx(m.m11), m12 = cx(m.m12), m21 = cx(m.m21), m22 = cx(m.m22);
        p = {mulAdd(p.p11, m11, p.p12, m21), mulAdd(p.p11, m12, p.p12, m22), mulAdd(p.p21, m11, p.p22, m21),
             mulAdd(p.p21, m12, p.p22, m22)};
        const Cx t = mul(p.p12, ex);
        const double xr = p.p11.re + t.re, xi = p.p11.im + t.im;
        if (std::fabs(xr) > kProductOverflow || std::fabs(xi) > kProductOverflow) {
            p.p12 = p.p11;
            p.p22 = p.p21;
            break;
        }
    }
    return p;
}

StackEnd endOf(const Product& p, TComplex etaX)
{
    auto tc = [](Cx z) { return TComplex(z.re, z.im); };
    return stackEnd(tc(p.p11), tc(p.p12), tc(p.p21), tc(p.p22), etaX);
}

} // namespace

double phaseDegrees(double num, double den)
{
    constexpr double toDeg = 180.0 / std::numbers::pi;
    if (den > 0.0)
        return std::atan(num / den) * toDeg;
    if (den < 0.0)
        return std::atan(num / den) * toDeg + (num >= 0.0 ? 180.0 : -180.0);
    if (num > 0.0)
        return 90.0;
    if (num < 0.0)
        return -90.0;
    return 0.0;
}

void Matrix(DesignState& st)
{
    const int side = st.CalcSide == 2 ? 2 : 1;
    const int p = st.PointIndex;
    const int count = st.LayerCount[side];
    const double theta = st.CalcAngle;
    const bool doP = theta != 0.0;
    const double lambda = st.GridWavelengthUm[p];
    const double a = st.EntryMediumN[p] * st.MediumSine[p];

    thread_local LayerReuse reuse;
    thread_local std::vector<Admittances> eta;
    thread_local std::vector<LayerMatrix> ms, mp;
    thread_local std::vector<int> own;
    thread_local std::vector<double> re, im, imSafe, sx, cxs, sh, ch;
    reuse.build(st, side, count, &p, 1);
    eta.resize(count + 1);
    ms.resize(count + 1);
    mp.resize(count + 1);

    // Admittances once per material; phase thicknesses of the layers that form their own matrix.
    own.clear();
    re.clear();
    im.clear();
    for (int i = 1; i <= count; ++i) {
        if (reuse.firstIdentical[i] < i)
            continue;
        const int j = reuse.firstMaterial[i];
        Admittances& e = eta[j];
        if (j == i) {
            const double n = st.NTable[i][p];
            const double k = st.KTable[i][p];
            e.s = tiltedAdmittance(n, k, a);
            e.invS = e.s.inverse();
            if (doP) {
                e.p = TComplex(n, -k).sqr() * e.invS;
                e.invP = e.p.inverse();
            }
        }
        const TComplex delta = thickLayerDelta(e.s, st.LayerPhysicalThickness[side][i], lambda);
        own.push_back(i);
        re.push_back(delta.re);
        im.push_back(delta.im);
    }
    // sin, cos, sinh and cosh of all of them at once.
    const int n = static_cast<int>(own.size());
    sx.resize(n);
    cxs.resize(n);
    sh.resize(n);
    ch.resize(n);
    imSafe.resize(n);
    for (int q = 0; q < n; ++q) // sinhCoshArray takes |y| < 15; beyond, the layer is clamped anyway
        imSafe[q] = std::fabs(im[q]) < 15.0 ? im[q] : 0.0;
    sinCosArray(n, re.data(), sx.data(), cxs.data());
    sinhCoshArray(n, imSafe.data(), sh.data(), ch.data());
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    for (int q = 0; q < n; ++q) {
        const int i = own[q];
        const Admittances& e = eta[reuse.firstMaterial[i]];
        if (std::fabs(im[q]) >= 15.0 || sx[q] * sx[q] + sh[q] * sh[q] >= limit2) {
            // Opaque: Im delta clamped to where |sin delta| = 1e6.
            const TComplex delta = thickLayerDelta(e.s, st.LayerPhysicalThickness[side][i], lambda);
            const double y = clampThickLayerPhase(delta).im;
            sh[q] = std::sinh(y);
            ch[q] = std::cosh(y);
        }
        const TComplex c(cxs[q] * ch[q], -sx[q] * sh[q]);
        const TComplex sn(sx[q] * ch[q], cxs[q] * sh[q]);
        ms[i] = layerMatrix(c, sn, e.s, e.invS);
        if (doP)
            mp[i] = layerMatrix(c, sn, e.p, e.invP);
    }
    for (int i = 1; i <= count; ++i) {
        const int m = reuse.firstIdentical[i];
        if (m < i) {
            ms[i] = ms[m];
            if (doP)
                mp[i] = mp[m];
        }
    }

    const double nx = st.NTable[count + 1][p];
    const double kx = st.KTable[count + 1][p];
    const TComplex etaX = tiltedAdmittance(nx, kx, a);
    const double reX = std::fabs(etaX.re);
    TComplex etaXP;
    double reXP = 0.0;
    if (doP) {
        etaXP = TComplex(nx, -kx).sqr() / etaX;
        reXP = std::fabs(etaXP.re);
    }

    const StackEnd endS = endOf(multiplyStack(ms, count, etaX), etaX);
    StackEnd endP;
    if (doP)
        endP = endOf(multiplyStack(mp, count, etaX), etaXP);

    const QuantityRequest req{st.PlotQuantity, st.SideCount};
    const double y0 = st.EntryAdmittanceS[p];
    const PointQuantities qs = pointQuantities(req, endS, etaX, reX, y0);
    PointQuantities qp;
    if (doP)
        qp = pointQuantities(req, endP, etaXP, reXP, st.EntryAdmittanceP[p]);
    st.InputAdmittanceReS = std::fabs(endS.y.re);
    st.InputAdmittanceReP = doP ? std::fabs(endP.y.re) : st.InputAdmittanceReS;
    writePointQuantities(st, req, side, p, qs, doP ? &qp : nullptr);
}

void Matrix()
{
    Matrix(designState());
}
