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

struct Product
{
    TComplex p11{1.0}, p12{}, p21{}, p22{1.0};
};

// Running product from the entry side, stopping once X = P11 + P12 etaX leaves +-1e21.
Product multiplyStack(const std::vector<LayerMatrix>& layers, int count, TComplex etaX)
{
    Product p;
    for (int i = 1; i <= count; ++i) {
        const LayerMatrix& m = layers[i];
        const Product n{p.p11 * m.m11 + p.p12 * m.m21, p.p11 * m.m12 + p.p12 * m.m22,
                        p.p21 * m.m11 + p.p22 * m.m21, p.p21 * m.m12 + p.p22 * m.m22};
        p = n;
        const TComplex x = p.p11 + p.p12 * etaX;
        if (std::fabs(x.re) > kProductOverflow || std::fabs(x.im) > kProductOverflow) {
            p.p12 = p.p11;
            p.p22 = p.p21;
            break;
        }
    }
    return p;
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
    reuse.build(st, side, count, &p, 1);
    eta.resize(count + 1);
    ms.resize(count + 1);
    mp.resize(count + 1);

    for (int i = 1; i <= count; ++i) {
        const int j = reuse.firstMaterial[i];
        const int m = reuse.firstIdentical[i];
        if (m < i) {
            ms[i] = ms[m];
            if (doP)
                mp[i] = mp[m];
            continue;
        }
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
        TComplex c, sn;
        layerCosSin(thickLayerDelta(e.s, st.LayerPhysicalThickness[side][i], lambda), c, sn);
        ms[i] = layerMatrix(c, sn, e.s, e.invS);
        if (doP)
            mp[i] = layerMatrix(c, sn, e.p, e.invP);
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

    const Product ps = multiplyStack(ms, count, etaX);
    const StackEnd endS = stackEnd(ps.p11, ps.p12, ps.p21, ps.p22, etaX);
    Product pp;
    StackEnd endP;
    if (doP) {
        pp = multiplyStack(mp, count, etaX);
        endP = stackEnd(pp.p11, pp.p12, pp.p21, pp.p22, etaXP);
    }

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
