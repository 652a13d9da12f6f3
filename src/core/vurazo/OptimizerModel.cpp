#include "core/vurazo/OptimizerModel.h"

#include "core/numerics/ModelFit.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/MaterialLookup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>

namespace {

constexpr double kOptimizerProductStop = 1e40; // |Re P11| beyond which the product is cut off
constexpr double kOpaqueK = 10.0;              // |x Im delta| from which a layer counts as opaque
constexpr double kChartIntervalMs = 1000.0;

enum class ThickRule
{
    ScaleToTenOverX, // the model: Im delta := +-10 / x once |x Im delta| > 10
    ClampSine,       // the spectrum: the kernel's |sin delta| >= 1e6 clamp
};

struct End
{
    double br, bi, cr, ci; // B and C of the stack
};

bool sameAdmittances(const PreparedPoints& g, int i, int j)
{
    for (int m = 1; m <= g.points; ++m)
        if (!(g.admS[g.at(m, i)] == g.admS[g.at(m, j)]) || !(g.admP[g.at(m, i)] == g.admP[g.at(m, j)]))
            return false;
    return true;
}

// Which earlier layer has the same admittances and thickness; rebuilt only when a thickness
// changed since the last call (once per parameter set, not per point).
void refreshIdentical(PreparedPoints& g, const DesignState& d)
{
    const int n = g.layers;
    const double* t = d.LayerPhysicalThickness[1].data();
    bool same = static_cast<int>(g.identicalThickness.size()) == n + 1;
    for (int i = 1; same && i <= n; ++i)
        same = g.identicalThickness[i] == t[i];
    if (same)
        return;
    g.identicalThickness.assign(t, t + n + 1);
    g.identical.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        g.identical[i] = i;
        for (int j = 1; j < i; ++j)
            if (g.sameValues[j] == g.sameValues[i] && t[j] == t[i]) {
                g.identical[i] = j;
                break;
            }
    }
}

void complexMatrix(double cr, double ci, double sr, double si, TComplex eta, LayerMatrix& M)
{
    // M11 = M22 = cos delta, M12 = i sin delta / eta, M21 = i eta sin delta.
    const double e2 = eta.re * eta.re + eta.im * eta.im;
    const double qr = (sr * eta.re + si * eta.im) / e2;
    const double qi = (si * eta.re - sr * eta.im) / e2;
    const double pr = eta.re * sr - eta.im * si;
    const double pi = eta.re * si + eta.im * sr;
    M = {cr, ci, -qi, qr, -pi, pr, cr, ci};
}

// Forms the matrices of point m's layers that are not kept, then copies the repeated ones.
void formMatrices(PreparedPoints& g, const DesignState& d, int m, double x, ThickRule rule, bool wantP)
{
    const int n = g.layers;
    const bool cached = g.cacheIndex == g.points;
    refreshIdentical(g, d);
    const double* t = d.LayerPhysicalThickness[1].data();
    const int* optimize = d.LayerOptimize[1].data();
    const double f0 = std::numbers::pi / (x * 500.0);
    const std::size_t base = g.at(m, 0);
    int count = 0;
    // Scratch of the absorbing layers' phases; the fit runs on one thread at a time.
    thread_local struct
    {
        std::vector<double> re, im, imSafe, sx, cx, sh, ch;
        std::vector<int> layer;
    } lossy;
    if (lossy.layer.size() < static_cast<std::size_t>(n) + 1) {
        for (auto* v : {&lossy.re, &lossy.im, &lossy.imSafe, &lossy.sx, &lossy.cx, &lossy.sh, &lossy.ch})
            v->resize(static_cast<std::size_t>(n) + 1);
        lossy.layer.resize(static_cast<std::size_t>(n) + 1);
    }
    int lossyCount = 0;
    for (int i = 1; i <= n; ++i) {
        if ((cached && optimize[i] == 0) || g.identical[i] != i)
            continue;
        const TComplex eta = g.admS[base + i];
        const TComplex etaP = g.admP[base + i];
        if (eta.im == 0.0 && etaP.im == 0.0) {
            g.delta[count] = eta.re * t[i] * f0;
            g.deltaLayer[count++] = i;
            continue;
        }
        TComplex delta{eta.re * t[i] * f0, eta.im * t[i] * f0};
        if (rule == ThickRule::ScaleToTenOverX) {
            const double K = delta.im * x;
            if (K < -kOpaqueK || K > kOpaqueK)
                delta.im = std::copysign(kOpaqueK / x, K);
            // Formed below with the other absorbing layers' sines and hyperbolic functions at once.
            lossy.re[lossyCount] = delta.re;
            lossy.im[lossyCount] = delta.im;
            lossy.layer[lossyCount++] = i;
            continue;
        }
        TComplex c, s;
        layerCosSin(delta, c, s);
        complexMatrix(c.re, c.im, s.re, s.im, eta, g.matS[base + i]);
        if (wantP)
            complexMatrix(c.re, c.im, s.re, s.im, etaP, g.matP[base + i]);
    }
    if (lossyCount > 0) {
        sinCosArray(lossyCount, lossy.re.data(), lossy.sx.data(), lossy.cx.data());
        for (int j = 0; j < lossyCount; ++j) // sinhCoshArray takes |y| < 15; the rest below
            lossy.imSafe[j] = std::fabs(lossy.im[j]) < 15.0 ? lossy.im[j] : 0.0;
        sinhCoshArray(lossyCount, lossy.imSafe.data(), lossy.sh.data(), lossy.ch.data());
        for (int j = 0; j < lossyCount; ++j) {
            const int i = lossy.layer[j];
            if (!(std::fabs(lossy.im[j]) < 15.0)) {
                lossy.sh[j] = std::sinh(lossy.im[j]);
                lossy.ch[j] = std::cosh(lossy.im[j]);
            }
            const double sa = lossy.sx[j], ca = lossy.cx[j], sh = lossy.sh[j], ch = lossy.ch[j];
            const double cr = ca * ch, ci = -sa * sh, sr = sa * ch, si = ca * sh;
            complexMatrix(cr, ci, sr, si, g.admS[base + i], g.matS[base + i]);
            if (wantP)
                complexMatrix(cr, ci, sr, si, g.admP[base + i], g.matP[base + i]);
        }
    }
    if (count > 0)
        sinCosArray(count, g.delta.data(), g.sn.data(), g.cs.data());
    for (int j = 0; j < count; ++j) {
        const int i = g.deltaLayer[j];
        const double c = g.cs[j], s = g.sn[j];
        const double eta = g.admS[base + i].re;
        g.matS[base + i] = {c, 0.0, 0.0, s / eta, 0.0, eta * s, c, 0.0};
        if (wantP) {
            const double etaP = g.admP[base + i].re;
            g.matP[base + i] = {c, 0.0, 0.0, s / etaP, 0.0, etaP * s, c, 0.0};
        }
    }
    for (int i = 1; i <= n; ++i) {
        const int k = g.identical[i];
        if (k == i || (cached && optimize[i] == 0))
            continue;
        g.matS[base + i] = g.matS[base + k];
        if (wantP)
            g.matP[base + i] = g.matP[base + k];
    }
}

// The product of point m's matrices, cut off once |Re P11| exceeds 1e40, closed with the exit
// admittance etaX.
End product(const PreparedPoints& g, const std::vector<LayerMatrix>& mats, int m, TComplex etaX)
{
    const LayerMatrix* M = mats.data() + g.at(m, 0);
    const int n = g.layers;
    if (g.lossless[m]) {
        // Every factor is [[c, i s1], [i s2, c]] with real c, s1, s2: so is the product.
        double a = 1.0, b = 0.0, c = 0.0, dd = 1.0;
        for (int i = 1; i <= n; ++i) {
            const double cm = M[i].m11r, s1 = M[i].m12i, s2 = M[i].m21i;
            const double na = a * cm - b * s2;
            const double nb = a * s1 + b * cm;
            const double nc = c * cm + dd * s2;
            const double nd = dd * cm - c * s1;
            a = na, b = nb, c = nc, dd = nd;
            if (std::fabs(a) > kOptimizerProductStop)
                break;
        }
        return {a - b * etaX.im, b * etaX.re, dd * etaX.re, c + dd * etaX.im};
    }
    double p11r = 1, p11i = 0, p12r = 0, p12i = 0, p21r = 0, p21i = 0, p22r = 1, p22i = 0;
    for (int i = 1; i <= n; ++i) {
        const LayerMatrix& q = M[i];
        const double a11r = p11r * q.m11r - p11i * q.m11i + p12r * q.m21r - p12i * q.m21i;
        const double a11i = p11r * q.m11i + p11i * q.m11r + p12r * q.m21i + p12i * q.m21r;
        const double a12r = p11r * q.m12r - p11i * q.m12i + p12r * q.m22r - p12i * q.m22i;
        const double a12i = p11r * q.m12i + p11i * q.m12r + p12r * q.m22i + p12i * q.m22r;
        const double a21r = p21r * q.m11r - p21i * q.m11i + p22r * q.m21r - p22i * q.m21i;
        const double a21i = p21r * q.m11i + p21i * q.m11r + p22r * q.m21i + p22i * q.m21r;
        const double a22r = p21r * q.m12r - p21i * q.m12i + p22r * q.m22r - p22i * q.m22i;
        const double a22i = p21r * q.m12i + p21i * q.m12r + p22r * q.m22i + p22i * q.m22r;
        p11r = a11r, p11i = a11i, p12r = a12r, p12i = a12i;
        p21r = a21r, p21i = a21i, p22r = a22r, p22i = a22i;
        if (std::fabs(p11r) > kOptimizerProductStop)
            break;
    }
    return {p11r + p12r * etaX.re - p12i * etaX.im, p11i + p12r * etaX.im + p12i * etaX.re,
            p21r + p22r * etaX.re - p22i * etaX.im, p21i + p22r * etaX.im + p22i * etaX.re};
}

double reflectance(const End& e, double y0)
{
    double yr = e.cr, yi = e.ci; // Y := C when |B| < 1e-6
    const double b2 = e.br * e.br + e.bi * e.bi;
    if (b2 >= 1e-12) {
        yr = (e.cr * e.br + e.ci * e.bi) / b2;
        yi = (e.ci * e.br - e.cr * e.bi) / b2;
    }
    const double nr = y0 - yr, dr = y0 + yr;
    return (nr * nr + yi * yi) / (dr * dr + yi * yi);
}

double transmittance(const End& e, double y0, double exitRe)
{
    const double dr = y0 * e.br + e.cr, di = y0 * e.bi + e.ci;
    return 4.0 * y0 * exitRe / (dr * dr + di * di);
}

// The products of points pts[0..count) from their kept matrices, kBlock points at a time so that
// their chains run side by side; each point's product is the one product() forms for it.
constexpr int kBlock = 8;

void blockedProducts(const PreparedPoints& g, const std::vector<LayerMatrix>& mats,
                     const std::vector<TComplex>& exits, const int* pts, int count, bool lossless, End* out)
{
    const int n = g.layers;
    for (int b0 = 0; b0 < count; b0 += kBlock) {
        const int nb = std::min(kBlock, count - b0);
        const LayerMatrix* M[kBlock];
        bool live[kBlock];
        double p11r[kBlock], p11i[kBlock], p12r[kBlock], p12i[kBlock], p21r[kBlock], p21i[kBlock],
            p22r[kBlock], p22i[kBlock];
        for (int t = 0; t < nb; ++t) {
            M[t] = mats.data() + g.at(pts[b0 + t], 0);
            live[t] = true;
            p11r[t] = 1, p11i[t] = 0, p12r[t] = 0, p12i[t] = 0, p21r[t] = 0, p21i[t] = 0, p22r[t] = 1,
            p22i[t] = 0;
        }
        for (int i = 1; i <= n; ++i) {
            for (int t = 0; t < nb; ++t) {
                if (!live[t])
                    continue;
                const LayerMatrix& q = M[t][i];
                if (lossless) {
                    // [[a, i b], [i c, d]] with real parts only (see product()).
                    const double a = p11r[t], b = p12i[t], c = p21i[t], dd = p22r[t];
                    const double cm = q.m11r, s1 = q.m12i, s2 = q.m21i;
                    p11r[t] = a * cm - b * s2;
                    p12i[t] = a * s1 + b * cm;
                    p21i[t] = c * cm + dd * s2;
                    p22r[t] = dd * cm - c * s1;
                } else {
                    const double a11r = p11r[t] * q.m11r - p11i[t] * q.m11i + p12r[t] * q.m21r - p12i[t] * q.m21i;
                    const double a11i = p11r[t] * q.m11i + p11i[t] * q.m11r + p12r[t] * q.m21i + p12i[t] * q.m21r;
                    const double a12r = p11r[t] * q.m12r - p11i[t] * q.m12i + p12r[t] * q.m22r - p12i[t] * q.m22i;
                    const double a12i = p11r[t] * q.m12i + p11i[t] * q.m12r + p12r[t] * q.m22i + p12i[t] * q.m22r;
                    const double a21r = p21r[t] * q.m11r - p21i[t] * q.m11i + p22r[t] * q.m21r - p22i[t] * q.m21i;
                    const double a21i = p21r[t] * q.m11i + p21i[t] * q.m11r + p22r[t] * q.m21i + p22i[t] * q.m21r;
                    const double a22r = p21r[t] * q.m12r - p21i[t] * q.m12i + p22r[t] * q.m22r - p22i[t] * q.m22i;
                    const double a22i = p21r[t] * q.m12i + p21i[t] * q.m12r + p22r[t] * q.m22i + p22i[t] * q.m22r;
                    p11r[t] = a11r, p11i[t] = a11i, p12r[t] = a12r, p12i[t] = a12i;
                    p21r[t] = a21r, p21i[t] = a21i, p22r[t] = a22r, p22i[t] = a22i;
                }
                if (std::fabs(p11r[t]) > kOptimizerProductStop)
                    live[t] = false;
            }
        }
        for (int t = 0; t < nb; ++t) {
            const TComplex etaX = exits[pts[b0 + t]];
            if (lossless) {
                const double a = p11r[t], b = p12i[t], c = p21i[t], dd = p22r[t];
                out[b0 + t] = {a - b * etaX.im, b * etaX.re, dd * etaX.re, c + dd * etaX.im};
            } else {
                out[b0 + t] = {p11r[t] + p12r[t] * etaX.re - p12i[t] * etaX.im,
                               p11i[t] + p12r[t] * etaX.im + p12i[t] * etaX.re,
                               p21r[t] + p22r[t] * etaX.re - p22i[t] * etaX.im,
                               p21i[t] + p22r[t] * etaX.im + p22i[t] * etaX.re};
            }
        }
    }
}

// A target's value from the ends of its S and (tilted) P products.
double targetValue(const OptimizationTarget& target, const PreparedPoints& g, int e, const End& endS,
                   const End* endP)
{
    const bool wantR = target.type == 0, wantT = target.type == 1;
    if (!wantR && !wantT)
        return 0.0;
    const double valueS = wantR ? reflectance(endS, g.entryS[e]) : transmittance(endS, g.entryS[e], g.exitReS[e]);
    double valueP = valueS, mean = valueS;
    if (endP) {
        valueP = wantR ? reflectance(*endP, g.entryP[e]) : transmittance(*endP, g.entryP[e], g.exitReP[e]);
        mean = (valueS + valueP) / 2.0;
    }
    switch (target.polar) {
    case 0:
        return mean;
    case 1:
        return valueS;
    case 2:
        return valueP;
    default:
        return 0.0;
    }
}

// Every target's value at once: the layer matrices target by target, then the products of the
// targets side by side, grouped by polarization and by whether their layers are all lossless.
void sweepTargets(OptimizationSession& s)
{
    PreparedPoints& g = s.fit;
    const DesignState& d = *s.design;
    const int n = s.targetCount;
    for (int e = 1; e <= n; ++e)
        formMatrices(g, d, e, g.lambdaUm[e], ThickRule::ScaleToTenOverX, g.tilted[e] != 0);
    std::vector<int> pts;
    std::vector<End> ends(static_cast<std::size_t>(n) + 1), endsP(static_cast<std::size_t>(n) + 1);
    std::vector<End> scratch(static_cast<std::size_t>(n));
    for (int pol = 0; pol < 2; ++pol)
        for (const bool lossless : {true, false}) {
            pts.clear();
            for (int e = 1; e <= n; ++e)
                if ((g.lossless[e] != 0) == lossless && (pol == 0 || g.tilted[e] != 0))
                    pts.push_back(e);
            if (pts.empty())
                continue;
            blockedProducts(g, pol == 0 ? g.matS : g.matP, pol == 0 ? g.exitS : g.exitP, pts.data(),
                            static_cast<int>(pts.size()), lossless, scratch.data());
            for (std::size_t j = 0; j < pts.size(); ++j)
                (pol == 0 ? ends : endsP)[pts[j]] = scratch[j];
        }
    g.sweepValues.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int e = 1; e <= n; ++e)
        g.sweepValues[e] = targetValue(s.targets[static_cast<std::size_t>(e) - 1], g, e, ends[e],
                                       g.tilted[e] != 0 ? &endsP[e] : nullptr);
    g.cacheIndex = n;
}

} // namespace

void PreparedPoints::size(int layerCount, int pointCount)
{
    layers = layerCount;
    points = pointCount;
    const std::size_t media = static_cast<std::size_t>(pointCount) + 2;
    const std::size_t cells = media * static_cast<std::size_t>(layerCount + 2);
    lambdaUm.assign(media, 0.0);
    entryS.assign(media, 0.0);
    entryP.assign(media, 0.0);
    exitS.assign(media, TComplex{});
    exitP.assign(media, TComplex{});
    exitReS.assign(media, 0.0);
    exitReP.assign(media, 0.0);
    tilted.assign(media, 0);
    lossless.assign(media, 0);
    admS.assign(cells, TComplex{});
    admP.assign(cells, TComplex{});
    matS.assign(cells, LayerMatrix{});
    matP.assign(cells, LayerMatrix{});
    sameValues.assign(static_cast<std::size_t>(layerCount) + 1, 0);
    identical.clear();
    identicalThickness.clear();
    delta.assign(static_cast<std::size_t>(layerCount) + 1, 0.0);
    sn.assign(delta.size(), 0.0);
    cs.assign(delta.size(), 0.0);
    deltaLayer.assign(delta.size(), 0);
    cacheIndex = 0;
    sweepValues.clear();
    sweepParams.clear();
    sweepReady = false;
    lastPoint = 0;
}

void PreparedPoints::groupLayers()
{
    std::vector<int> representatives;
    for (int i = 1; i <= layers; ++i) {
        sameValues[i] = i;
        for (int r : representatives)
            if (sameAdmittances(*this, r, i)) {
                sameValues[i] = r;
                break;
            }
        if (sameValues[i] == i)
            representatives.push_back(i);
    }
    for (int m = 1; m <= points; ++m) {
        bool real = true;
        for (int i = 1; i <= layers && real; ++i)
            real = admS[at(m, i)].im == 0.0 && admP[at(m, i)].im == 0.0;
        lossless[m] = real;
    }
    identical.clear();
    identicalThickness.clear();
}

std::int64_t OptimizationSession::now() const
{
    if (clockMs)
        return clockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThinFilmTargetValue(OptimizationSession& s, const TVector& B, double x)
{
    DesignState& d = *s.design;
    const int e = s.numerics->RegressionPointIndex;
    PreparedPoints& g = s.fit;
    const int n = g.layers;
    if (e < 1 || e > s.targetCount)
        return 0.0;

    // The variable layers take the parameters; the window's grid follows them while on top.
    const bool onTop = s.onTop();
    int p = 1;
    for (int i = 1; i <= n; ++i) {
        if (d.LayerOptimize[1][i] != 1)
            continue;
        const double value = B[p++];
        d.LayerPhysicalThickness[1][i] = value;
        if (onTop && s.observer)
            s.observer->layerThickness(i, s.startThickness[i], value);
    }

    // A sweep over the targets (the merit function, the final values) forms them all at once on its
    // first call; the others read them while the parameters stay. A call at the first target right
    // after another there (a derivative's steps) takes the single-target path.
    const bool sweepStart = e == 1 && g.lastPoint != 1;
    g.lastPoint = e;
    const int variables = s.variableCount;
    const bool paramsFit = static_cast<int>(B.size()) > variables;
    const bool sameParams =
        paramsFit && g.sweepReady && g.cacheIndex == g.points && static_cast<int>(g.sweepParams.size()) == variables + 1 &&
        std::equal(g.sweepParams.begin() + 1, g.sweepParams.end(), B.begin() + 1);
    if (sameParams && x == g.lambdaUm[e])
        return g.sweepValues[e];
    if (sweepStart && paramsFit && x == g.lambdaUm[e]) {
        sweepTargets(s);
        g.sweepParams.assign(B.begin(), B.begin() + variables + 1);
        g.sweepReady = true;
        return g.sweepValues[e];
    }

    const OptimizationTarget& target = s.targets[static_cast<std::size_t>(e) - 1];
    const bool tilted = g.tilted[e] != 0;
    formMatrices(g, d, e, x, ThickRule::ScaleToTenOverX, tilted);
    const End endS = product(g, g.matS, e, g.exitS[e]);
    End endP;
    if (tilted)
        endP = product(g, g.matP, e, g.exitP[e]);
    if (e == s.targetCount)
        g.cacheIndex = s.targetCount;
    return targetValue(target, g, e, endS, tilted ? &endP : nullptr);
}

void ThinFilmPlotSpectrum(OptimizationSession& s)
{
    const DesignState& d = *s.design;
    PreparedPoints& g = s.plot;
    const int m = s.pointIndex;
    const bool tilted = d.DesignAOIRad != 0.0;
    formMatrices(g, d, m, g.lambdaUm[m], ThickRule::ClampSine, tilted);
    if (s.onTop() && (s.rtPlot == 0 || s.rtPlot == 1)) {
        const int q = s.rtPlot == 0 ? kQtyR : kQtyT;
        const End endS = product(g, g.matS, m, g.exitS[m]);
        const double vs =
            q == kQtyR ? reflectance(endS, g.entryS[m]) : transmittance(endS, g.entryS[m], g.exitReS[m]);
        double vp = vs, mean = vs;
        if (tilted) {
            const End endP = product(g, g.matP, m, g.exitP[m]);
            vp = q == kQtyR ? reflectance(endP, g.entryP[m]) : transmittance(endP, g.entryP[m], g.exitReP[m]);
            mean = (vs + vp) / 2.0;
        }
        s.spectralResults[kPolS][q][m] = vs;
        s.spectralResults[kPolP][q][m] = vp;
        s.spectralResults[kPolMean][q][m] = mean;
    }
    if (m == g.points)
        g.cacheIndex = g.points;
}

void optimizationSpectrum(OptimizationSession& s)
{
    // ThinFilmPlotSpectrum at every point, with the products of the points formed side by side.
    const DesignState& d = *s.design;
    PreparedPoints& g = s.plot;
    const int points = g.points;
    const bool tilted = d.DesignAOIRad != 0.0;
    for (int m = 1; m <= points; ++m)
        formMatrices(g, d, m, g.lambdaUm[m], ThickRule::ClampSine, tilted);
    if (points > 0) {
        s.pointIndex = points;
        g.cacheIndex = points;
    }
    if (points < 1 || !s.onTop() || (s.rtPlot != 0 && s.rtPlot != 1))
        return;
    const int q = s.rtPlot == 0 ? kQtyR : kQtyT;
    std::vector<int> pts;
    std::vector<End> ends(static_cast<std::size_t>(points));
    for (int pol = 0; pol < (tilted ? 2 : 1); ++pol)
        for (const bool lossless : {true, false}) {
            pts.clear();
            for (int m = 1; m <= points; ++m)
                if ((g.lossless[m] != 0) == lossless)
                    pts.push_back(m);
            if (pts.empty())
                continue;
            blockedProducts(g, pol == 0 ? g.matS : g.matP, pol == 0 ? g.exitS : g.exitP, pts.data(),
                            static_cast<int>(pts.size()), lossless, ends.data());
            for (std::size_t j = 0; j < pts.size(); ++j) {
                const int m = pts[j];
                const double y0 = pol == 0 ? g.entryS[m] : g.entryP[m];
                const double v = q == kQtyR ? reflectance(ends[j], y0)
                                            : transmittance(ends[j], y0, pol == 0 ? g.exitReS[m] : g.exitReP[m]);
                if (pol == 0) {
                    s.spectralResults[kPolS][q][m] = v;
                    s.spectralResults[kPolP][q][m] = v;
                    s.spectralResults[kPolMean][q][m] = v;
                } else {
                    s.spectralResults[kPolP][q][m] = v;
                    s.spectralResults[kPolMean][q][m] = (s.spectralResults[kPolS][q][m] + v) / 2.0;
                }
            }
        }
}

namespace {

struct Nk
{
    double n = 0.0, k = 0.0;
};

// n and k of an entry at every point's wavelength.
std::vector<Nk> evaluate(MaterialLookup& materials, MaterialLookup::Library library, const std::string& name,
                         const std::vector<double>& lambdaUm, int points)
{
    materials.load(library, name);
    std::vector<Nk> values(static_cast<std::size_t>(points) + 1);
    for (int m = 1; m <= points; ++m)
        materials.nkAt(lambdaUm[m], values[m].n, values[m].k);
    return values;
}

TComplex pAdmittance(double n, double k, TComplex eta)
{
    const TComplex N{n, -k};
    return N.sqr() / eta;
}

// Media and layer admittances of every point; angleRad[m] is the point's angle of incidence.
void fillPoints(PreparedPoints& g, const DesignState& d, const std::vector<double>& angleRad,
                MaterialLookup& materials)
{
    using Library = MaterialLookup::Library;
    const int points = g.points;
    const std::vector<Nk> entry =
        evaluate(materials, Library::Substrates, d.IncidentMediumName, g.lambdaUm, points);
    const std::vector<Nk> exit =
        evaluate(materials, Library::Substrates, d.SubstrateName, g.lambdaUm, points);
    std::vector<double> invariant(static_cast<std::size_t>(points) + 1, 0.0);
    for (int m = 1; m <= points; ++m) {
        const double theta = angleRad[m];
        const double n0 = entry[m].n;
        g.tilted[m] = theta != 0.0;
        invariant[m] = n0 * std::sin(theta);
        g.entryS[m] = n0 * std::cos(theta);
        g.entryP[m] = n0 / std::cos(theta);
        const TComplex eta = tiltedAdmittance(exit[m].n, exit[m].k, invariant[m]);
        g.exitS[m] = eta;
        g.exitReS[m] = std::fabs(eta.re);
        if (g.tilted[m]) {
            g.exitP[m] = pAdmittance(exit[m].n, exit[m].k, eta);
            g.exitReP[m] = std::fabs(g.exitP[m].re);
        }
    }
    // A material met in an earlier layer takes that layer's values.
    std::map<std::string, std::vector<Nk>> byName;
    for (int i = 1; i <= g.layers; ++i) {
        const std::string& name = d.LayerMaterial[1][i];
        auto it = byName.find(name);
        if (it == byName.end())
            it =
                byName.emplace(name, evaluate(materials, Library::Materials, name, g.lambdaUm, points)).first;
        for (int m = 1; m <= points; ++m) {
            const Nk& v = it->second[m];
            const TComplex eta = tiltedAdmittance(v.n, v.k, invariant[m]);
            g.admS[g.at(m, i)] = eta;
            if (g.tilted[m])
                g.admP[g.at(m, i)] = pAdmittance(v.n, v.k, eta);
        }
    }
    g.groupLayers();
}

} // namespace

void prepareOptimization(OptimizationSession& s, DesignState& design,
                         const std::vector<OptimizationTarget>& targets, double plotMinNm, double plotMaxNm,
                         int plotPointCount, MaterialLookup& materials, TVector& X, TVector& Y, TVector& B,
                         TVector& Bmin, TVector& Bmax)
{
    s.design = &design;
    s.targets = targets;
    s.targetCount = static_cast<int>(targets.size());
    const int layers = design.LayerCount[1];
    const int count = s.targetCount;

    s.startThickness.assign(static_cast<std::size_t>(layers) + 1, 0.0);
    s.variableCount = 0;
    for (int i = 1; i <= layers; ++i) {
        s.startThickness[i] = design.LayerPhysicalThickness[1][i];
        if (design.LayerOptimize[1][i] == 1)
            ++s.variableCount;
    }
    AllocVector(B, s.variableCount);
    AllocVector(Bmin, s.variableCount);
    AllocVector(Bmax, s.variableCount);
    for (int i = 1, p = 1; i <= layers; ++i)
        if (design.LayerOptimize[1][i] == 1) {
            B[p] = design.LayerPhysicalThickness[1][i];
            Bmax[p++] = 1000000.0;
        }
    AllocVector(X, count);
    AllocVector(Y, count);
    AllocVector(s.weights, count);
    for (int e = 1; e <= count; ++e) {
        const OptimizationTarget& t = targets[static_cast<std::size_t>(e) - 1];
        X[e] = t.lambdaNm / 1000.0;
        Y[e] = t.valuePercent / 100.0;
        s.weights[e] = t.weight;
    }

    std::vector<double> angles(static_cast<std::size_t>(count) + 2, 0.0);
    s.fit.size(layers, count);
    for (int e = 1; e <= count; ++e) {
        s.fit.lambdaUm[e] = X[e];
        angles[e] = targets[static_cast<std::size_t>(e) - 1].angleDeg * std::numbers::pi / 180.0;
    }
    fillPoints(s.fit, design, angles, materials);

    const int points = std::max(plotPointCount, 0);
    s.plot.size(layers, points);
    angles.assign(static_cast<std::size_t>(points) + 2, design.DesignAOIRad);
    for (int m = 1; m <= points; ++m)
        s.plot.lambdaUm[m] =
            (points > 1 ? plotMinNm + (plotMaxNm - plotMinNm) * (m - 1) / (points - 1) : plotMinNm) / 1000.0;
    if (points > 0)
        fillPoints(s.plot, design, angles, materials);
    for (auto& pol : s.spectralResults)
        for (auto& q : pol)
            q.assign(static_cast<std::size_t>(points) + 2, 0.0);
    s.pointIndex = 0;
}

void connectOptimizationCopy(OptimizationSession& s, NumericState& copy)
{
    s.numerics = &copy;
    copy.externalModel.value = [&s](double x, const TVector& b) { return ThinFilmTargetValue(s, b, x); };
    copy.hooks.fitStarted = [&s, &copy](double merit) {
        s.started = true;
        s.startMerit = merit;
        s.fitMethod = GetFitMethod(copy);
        if (s.observer && s.onTop())
            s.observer->redrawChart();
        s.lastPlotTime = s.now();
    };
    copy.hooks.progress = [&s](int iteration, double merit) {
        s.iteration = iteration;
        // Another active child suspends the report and the chart, not the fit.
        if (!s.observer || !s.onTop())
            return;
        s.reported = true;
        s.lastIteration = iteration;
        s.lastMerit = merit;
        s.observer->iterationDone(iteration, merit);
        s.nowTime = s.now();
        s.plotElapsedMs = s.nowTime - s.lastPlotTime;
        if (s.plotElapsedMs > kChartIntervalMs) {
            s.lastPlotTime = s.nowTime;
            s.observer->redrawChart();
        }
    };
    copy.hooks.processMessages = [&s] {
        if (s.observer)
            s.observer->processMessages();
        if (s.progress)
            s.progress->report(s.iteration, s.iterationLimit);
    };
    copy.hooks.stopRequested = [&s] { return s.progress != nullptr && s.progress->cancelRequested(); };
}

int runOptimizationFit(OptimizationSession& s, const TVector& X, const TVector& Y, int maxIter, double tol,
                       bool resume, TVector& B, const TVector& Bmin, const TVector& Bmax,
                       OptimizationFitResult& out)
{
    NumericState& st = *s.numerics;
    if (st.fitActive)
        throw FitAlreadyRunning();
    if (!resume)
        st.nextIteration = 1;
    st.lastIteration = 0;
    s.iteration = 0;
    s.iterationLimit = maxIter;
    if (s.progress)
        s.progress->reset();
    s.fit.sweepReady = false; // the design may have changed since the last run
    st.externalModel.parameterCount = s.variableCount;
    st.externalModel.weights = s.weights;
    const int n = s.targetCount;
    AllocVector(out.theta, 1);
    AllocVector(out.ycalc, n);
    AllocVector(out.s, n);
    AllocMatrix(out.v, s.variableCount, s.variableCount);
    return RunModelFit(st, X, {}, Y, n, false, maxIter, tol, out.theta, B, Bmin, Bmax, out.v, out.ycalc,
                       out.s, out.test);
}
