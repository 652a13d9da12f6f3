#include "core/vurazo/Matrix.h"

#include "core/vurazo/KernelMath.h"
#include "core/vurazo/LaneMath.h"

#include "common/Errors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// S and P side by side: lane 0 S, lane 1 P, so the two running products take one vector
// instruction per step.
typedef double Lanes __attribute__((vector_size(16)));

// A layer's matrices [[c, m12], [m21, c]] of S and P (c is the same for both). A lossless layer
// (ci, m12r and m21r 0 in both lanes) takes the shorter step.
struct LayerPair
{
    Lanes cr, ci, m12r, m12i, m21r, m21i;
    bool lossless;
};

// Layer matrix parts i sin d / eta (m12) and i eta sin d (m21) from sin d = (snr, sni), with
// 1 / eta given.
struct OffDiagonal
{
    double m12r, m12i, m21r, m21i;
};

inline OffDiagonal offDiagonal(double snr, double sni, TComplex eta, TComplex invEta)
{
    return {-sni * invEta.re - snr * invEta.im, snr * invEta.re - sni * invEta.im,
            -(eta.re * sni + eta.im * snr), eta.re * snr - eta.im * sni};
}

// Phase thickness eta pi d / (lambda 500); factor = pi / (lambda 500).
TComplex thickLayerDelta(TComplex eta, double thicknessNm, double factor)
{
    return eta * TComplex(thicknessNm * factor);
}

// A material's S and P admittances at the point and their reciprocals, each guarded once, and
// their squared moduli.
struct Admittances
{
    TComplex s, invS, p, invP;
    double normS, normInvS, normP, normInvP;
    bool lossless; // every admittance real: a real phase thickness
};

struct StackEnds
{
    StackEnd s, p;
};

// Running products of S and P from the entry side; each stops once its X = P11 + P12 etaX (etaX of
// S for both) leaves +-1e21, keeping (P11, P11, P21, P21) of that layer.
StackEnds multiplyStack(const std::vector<LayerPair>& layers, int count, TComplex etaX, TComplex etaXP)
{
    const Lanes one = {1.0, 1.0}, zero = {};
    LaneMatrix2<Lanes> a{one, zero, zero, zero, zero, zero, one, zero};
    Lanes f11r = {}, f11i = {}, f21r = {}, f21i = {}; // the stopped lanes' P11 and P21
    bool stopped[2] = {false, false};
    const double exr = etaX.re, exi = etaX.im;
    for (int i = 1; i <= count; ++i) {
        const LayerPair& m = layers[i];
        const LaneMatrix2<Lanes> n = laneProduct(a, {m.cr, m.ci, m.m12r, m.m12i, m.m21r, m.m21i, m.cr, m.ci});
        a = n;
        const Lanes xr = n.m11r + n.m12r * exr - n.m12i * exi;
        const Lanes xi = n.m11i + n.m12r * exi + n.m12i * exr;
        for (int lane = 0; lane < 2; ++lane) {
            if (stopped[lane] ||
                !(std::fabs(xr[lane]) > kProductOverflow || std::fabs(xi[lane]) > kProductOverflow))
                continue;
            stopped[lane] = true;
            f11r[lane] = n.m11r[lane], f11i[lane] = n.m11i[lane];
            f21r[lane] = n.m21r[lane], f21i[lane] = n.m21i[lane];
        }
        if (stopped[0] && stopped[1])
            break;
    }
    auto end = [&](int lane, TComplex exit) {
        TComplex p11(a.m11r[lane], a.m11i[lane]), p12(a.m12r[lane], a.m12i[lane]);
        TComplex p21(a.m21r[lane], a.m21i[lane]), p22(a.m22r[lane], a.m22i[lane]);
        if (stopped[lane]) {
            p11 = p12 = TComplex(f11r[lane], f11i[lane]);
            p21 = p22 = TComplex(f21r[lane], f21i[lane]);
        }
        return stackEnd(p11, p12, p21, p22, exit);
    };
    return {end(0, etaX), end(1, etaXP)};
}

// Whether the running product of the layers from the entry face keeps |Re X| and |Im X| (X = P11
// + P12 etaX, etaX of S for both polarizations) below `limit` after every layer, S and P: a layer's
// matrix is D A D^-1 with D = diag(1, eta) and |A| = e^|Im delta|, so the first row after any layer
// is at most e^(sum |Im delta|) times the product of max(1, |eta_next / eta|) over the layer
// boundaries, and X adds sqrt(1 + |etaX / eta|^2) of the layer it ends on. Compared in squares; NaN
// fails.
bool productStaysBelow(const std::vector<Admittances>& eta, const LayerReuse& reuse, const double* thickness,
                       int count, double factor, bool doP, TComplex etaX, double limit)
{
    double stepsS = 1.0, stepsP = 1.0, absorbed = 0.0, widestS = 0.0, widestP = 0.0;
    double seen = 0.0; // NaN once any admittance is (std::max drops a NaN)
    int previous = 0;
    for (int i = 1; i <= count; ++i) {
        const int j = reuse.firstMaterial[i];
        const Admittances& e = eta[j];
        absorbed += std::fabs(e.s.im * thickness[i]);
        widestS = std::max(widestS, e.normInvS);
        seen += e.normS + e.normInvS;
        if (doP) {
            widestP = std::max(widestP, e.normInvP);
            seen += e.normP + e.normInvP;
        }
        if (previous != 0 && previous != j) {
            const Admittances& before = eta[previous];
            stepsS *= std::max(1.0, e.normS * before.normInvS);
            if (doP)
                stepsP *= std::max(1.0, e.normP * before.normInvP);
        }
        previous = j;
    }
    const double w2 = etaX.norm();
    const double exitS = 1.0 + w2 * widestS;
    const double exitP = doP ? 1.0 + w2 * widestP : exitS;
    const double grown = std::exp(2.0 * absorbed * factor);
    const double worst = std::max(stepsS * exitS, stepsP * exitP) * grown;
    return worst < limit * limit && seen == seen;
}

// [B; C] of S and P carried up from the exit medium, [1; etaX], through the layers: the values of
// the running product's stack end wherever that product never reaches its stop, with half the work.
StackEnds carryStack(const std::vector<LayerPair>& layers, int count, TComplex etaX, TComplex etaXP)
{
    Lanes br = {1.0, 1.0}, bi = {}, cr = {etaX.re, etaXP.re}, ci = {etaX.im, etaXP.im};
    for (int i = count; i >= 1; --i) {
        const LayerPair& m = layers[i];
        if (m.lossless) {
            // The general step below with its zero terms left out: the same values.
            const Lanes nbr = m.cr * br - m.m12i * ci, nbi = m.cr * bi + m.m12i * cr;
            const Lanes ncr = m.cr * cr - m.m21i * bi, nci = m.cr * ci + m.m21i * br;
            br = nbr, bi = nbi, cr = ncr, ci = nci;
            continue;
        }
        const Lanes nbr = m.cr * br - m.ci * bi + m.m12r * cr - m.m12i * ci;
        const Lanes nbi = m.cr * bi + m.ci * br + m.m12r * ci + m.m12i * cr;
        const Lanes ncr = m.m21r * br - m.m21i * bi + m.cr * cr - m.ci * ci;
        const Lanes nci = m.m21r * bi + m.m21i * br + m.cr * ci + m.ci * cr;
        br = nbr, bi = nbi, cr = ncr, ci = nci;
    }
    return {stackEnd(TComplex(br[0], bi[0]), TComplex(cr[0], ci[0])),
            stackEnd(TComplex(br[1], bi[1]), TComplex(cr[1], ci[1]))};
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

struct KernelWorkspace::SinglePoint
{
    LayerReuse reuse;
    std::vector<Admittances> eta;
    std::vector<LayerPair> ms;
    std::vector<int> own, absorbingOwn;
    std::vector<double> re, im, imSafe, sx, cxs, sh, ch;
    // The plan of the last call: side, layer count and point it was built for.
    int planSide = 0, planCount = -1, planPoint = 0;
    StackFields fields; // of the last call
};

namespace {

// Whether every reuse the plan takes holds at point p: the same n and k for a shared material, the
// same thickness for a shared matrix. A reuse the plan misses only costs time, never a value.
bool planHolds(const LayerReuse& reuse, const EngineState& st, int side, int count, int p)
{
    const auto& thickness = st.LayerPhysicalThickness[side];
    bool holds = true;
    for (int i = 1; i <= count; ++i) {
        const int j = reuse.firstMaterial[i];
        const int m = reuse.firstIdentical[i];
        holds &= st.NTable[j][p] == st.NTable[i][p];
        holds &= st.KTable[j][p] == st.KTable[i][p];
        holds &= thickness[m] == thickness[i];
    }
    return holds;
}

} // namespace

StackFields lastStackFields(EngineState& st)
{
    return st.kernel.singlePoint().fields;
}

KernelWorkspace::SinglePoint& KernelWorkspace::singlePoint()
{
    if (!m_singlePoint)
        m_singlePoint.reset(new SinglePoint);
    return *m_singlePoint;
}

void KernelWorkspace::SinglePointDeleter::operator()(SinglePoint* p) const
{
    delete p;
}

void Matrix(EngineState& st)
{
    const int side = st.CalcSide == 2 ? 2 : 1;
    const int p = st.PointIndex;
    const int count = st.LayerCount[side];
    const double theta = st.CalcAngle;
    const bool doP = theta != 0.0;
    const double factor = std::numbers::pi / (st.GridWavelengthUm[p] * 500.0);
    const double a = st.EntryMediumN[p] * st.MediumSine[p];

    KernelWorkspace::SinglePoint& w = st.kernel.singlePoint();
    LayerReuse& reuse = w.reuse;
    std::vector<Admittances>& eta = w.eta;
    std::vector<LayerPair>& ms = w.ms;
    std::vector<int>& own = w.own;
    std::vector<int>& absorbingOwn = w.absorbingOwn;
    std::vector<double>&re = w.re, &im = w.im, &imSafe = w.imSafe, &sx = w.sx, &cxs = w.cxs, &sh = w.sh,
    &ch = w.ch;
    // The plan depends on the stack: a sweep builds it at its first point and keeps it while it holds.
    if (w.planSide != side || w.planCount != count || p <= w.planPoint ||
        !planHolds(reuse, st, side, count, p)) {
        reuse.build(st, side, count, &p, 1);
        w.planSide = side;
        w.planCount = count;
    }
    w.planPoint = p;
    eta.resize(count + 1);
    ms.resize(count + 1);
    own.resize(count);
    absorbingOwn.resize(count);
    re.resize(count);
    im.resize(count);

    // Admittances once per material; phase thicknesses of the layers that form their own matrix,
    // the imaginary parts of the absorbing ones apart.
    int owners = 0, absorbing = 0;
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
                e.normP = e.p.norm();
                e.normInvP = e.invP.norm();
            }
            e.normS = e.s.norm();
            e.normInvS = e.invS.norm();
            e.lossless = e.s.im == 0.0 && e.invS.im == 0.0 && (!doP || (e.p.im == 0.0 && e.invP.im == 0.0));
        }
        const TComplex delta = thickLayerDelta(e.s, st.LayerPhysicalThickness[side][i], factor);
        own[owners] = i;
        re[owners] = delta.re;
        if (!e.lossless) {
            absorbingOwn[absorbing] = owners;
            im[absorbing++] = delta.im;
        }
        ++owners;
    }
    // sin and cos of all of them at once, sinh and cosh of the absorbing ones.
    sx.resize(owners);
    cxs.resize(owners);
    sh.resize(absorbing);
    ch.resize(absorbing);
    imSafe.resize(absorbing);
    for (int q = 0; q < absorbing; ++q) // sinhCoshArray takes |y| < 15; beyond, the layer is clamped anyway
        imSafe[q] = std::fabs(im[q]) < 15.0 ? im[q] : 0.0;
    sinCosArray(owners, re.data(), sx.data(), cxs.data());
    sinhCoshArray(absorbing, imSafe.data(), sh.data(), ch.data());
    for (int q = 0; q < owners; ++q) {
        const int i = own[q];
        const Admittances& e = eta[reuse.firstMaterial[i]];
        if (e.lossless) {
            // [[c, i sin / eta], [i eta sin, c]] with c, sin and eta real.
            const double cr = cxs[q], sn = sx[q];
            ms[i] = {Lanes{cr, cr},
                     Lanes{},
                     Lanes{},
                     Lanes{sn * e.invS.re, sn * (doP ? e.invP.re : e.invS.re)},
                     Lanes{},
                     Lanes{e.s.re * sn, (doP ? e.p.re : e.s.re) * sn},
                     true};
        }
    }
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    for (int a = 0; a < absorbing; ++a) {
        const int q = absorbingOwn[a];
        const int i = own[q];
        const Admittances& e = eta[reuse.firstMaterial[i]];
        if (std::fabs(im[a]) >= 15.0 || sx[q] * sx[q] + sh[a] * sh[a] >= limit2) {
            // Opaque: Im delta clamped to where |sin delta| = 1e6.
            const TComplex delta = thickLayerDelta(e.s, st.LayerPhysicalThickness[side][i], factor);
            const double y = clampThickLayerPhase(delta).im;
            sh[a] = std::sinh(y);
            ch[a] = std::cosh(y);
        }
        // cos d = (cx ch, -sx sh), sin d = (sx ch, cx sh).
        const double cr = cxs[q] * ch[a], ci = -sx[q] * sh[a];
        const double snr = sx[q] * ch[a], sni = cxs[q] * sh[a];
        const OffDiagonal os = offDiagonal(snr, sni, e.s, e.invS);
        const OffDiagonal op = doP ? offDiagonal(snr, sni, e.p, e.invP) : os;
        const bool lossless = ci == 0.0 && os.m12r == 0.0 && os.m21r == 0.0 && op.m12r == 0.0 && op.m21r == 0.0;
        ms[i] = {Lanes{cr, cr},           Lanes{ci, ci},           Lanes{os.m12r, op.m12r},
                 Lanes{os.m12i, op.m12i}, Lanes{os.m21r, op.m21r}, Lanes{os.m21i, op.m21i},
                 lossless};
    }
    for (int i = 1; i <= count; ++i) {
        const int m = reuse.firstIdentical[i];
        if (m < i)
            ms[i] = ms[m];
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

    // A tenth of the stop, as the many-point kernel takes: the carried values' rounding stays far
    // from it.
    const bool carry = count > 0 && productStaysBelow(eta, reuse, st.LayerPhysicalThickness[side].data(), count, factor,
                                                      doP, etaX, kProductOverflow / 10.0);
    const StackEnds ends = carry ? carryStack(ms, count, etaX, doP ? etaXP : etaX)
                                 : multiplyStack(ms, count, etaX, doP ? etaXP : etaX);
    const StackEnd& endS = ends.s;
    const StackEnd& endP = ends.p;

    const QuantityRequest req{st.PlotQuantity, st.SideCount, st.AllQuantities};
    const double y0 = st.EntryAdmittanceS[p];
    const PointQuantities qs = pointQuantities(req, endS, etaX, reX, y0);
    PointQuantities qp;
    if (doP)
        qp = pointQuantities(req, endP, etaXP, reXP, st.EntryAdmittanceP[p]);
    st.InputAdmittanceReS = std::fabs(endS.y.re);
    st.InputAdmittanceReP = doP ? std::fabs(endP.y.re) : st.InputAdmittanceReS;
    const StackEnd& fieldP = doP ? endP : endS;
    w.fields = {endS.b, endS.c, fieldP.b, fieldP.c};
    writePointQuantities(st, req, side, p, qs, doP ? &qp : nullptr);
}
