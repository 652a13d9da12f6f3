/*
 * Supplies a thickness fit with the reflectance or transmittance of a layer stack at its targets,
 * and fills the chart's spectrum. prepareOptimization works out the admittances for two separate
 * point sets, fit and plot; afterwards just the thicknesses change. connectOptimizationCopy hooks
 * ThinFilmTargetValue and the observer into the fit engine, and runOptimizationFit then starts it.
 * A pass beginning at the first target computes the values of all targets at once, and later calls
 * read them. Values come from the carried [B; C], the sweep or a single point's product, and fixed
 * layers' matrices are kept once cacheIndex equals points.
 */
#include "core/vurazo/OptimizerModel.h"

#include "core/numerics/ModelFit.h"
#include "core/vurazo/CarryPoints.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/LaneMath.h"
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

// The point set fit is filled under the first rule and plot under the second. Their kept matrices
// live in separate PreparedPoints, so the two treatments do not mix.
enum class ThickRule
{
    ScaleToTenOverX, // the model: Im delta := +-10 / x once |x Im delta| > 10
    ClampSine,       // the spectrum: the kernel's |sin delta| >= 1e6 clamp
};

struct End
{
    double br, bi, cr, ci; // B and C of the stack
};

// Compares with exact equality at every point. At points without tilt the P entries are still the
// zeros from size(), so S alone decides there.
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
    // size() and groupLayers() empty this array, so the length test forces a rebuild after either
    // of them.
    bool same = static_cast<int>(g.identicalThickness.size()) == n + 1;
    for (int i = 1; same && i <= n; ++i)
        same = g.identicalThickness[i] == t[i];
    if (same)
        return;
    g.identicalThickness.assign(t, t + n + 1);
    g.identical.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {
        g.identical[i] = i;
        // The search runs upward, so identical[i] names the first layer of its kind, which in turn
        // names itself. Materials H, L, H with thicknesses 100, 50, 100 give 1, 2, 1; with 101 for
        // the third layer the result is 1, 2, 3.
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
    // sin delta / eta is formed by multiplying with the conjugate of eta, so e2 must not be zero.
    // Multiplying qr + i qi by i gives (-qi, qr), which explains the signs and the order in M.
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
    // Once the fixed layers of all points are held, they are skipped below and just the variable
    // layers are formed again.
    const bool cached = g.cacheIndex == g.points;
    refreshIdentical(g, d);
    const double* t = d.LayerPhysicalThickness[1].data();
    const int* optimize = d.LayerOptimize[1].data();
    // Phase per nanometre and unit of admittance, 2 pi / lambda with x in micrometres. With x 0.5,
    // eta 2 and t 62.5 the phase is 125 x pi / 250 = pi / 2.
    const double f0 = std::numbers::pi / (x * 500.0);
    const std::size_t base = g.at(m, 0);
    if (!cached)
        g.sweepKept = false; // the fixed layers are formed anew here
    int count = 0;
    PreparedPoints::AbsorbingPhases& lossy = g.lossy;
    int lossyCount = 0;
    for (int i = 1; i <= n; ++i) {
        if ((cached && optimize[i] == 0) || g.identical[i] != i)
            continue;
        const TComplex eta = g.admS[base + i];
        const TComplex etaP = g.admP[base + i];
        // Both polarizations must be real here, since one phase and one matrix form serve them
        // both.
        if (eta.im == 0.0 && etaP.im == 0.0) {
            g.delta[count] = eta.re * t[i] * f0;
            g.deltaLayer[count++] = i;
            continue;
        }
        TComplex delta{eta.re * t[i] * f0, eta.im * t[i] * f0};
        if (rule == ThickRule::ScaleToTenOverX) {
            const double K = delta.im * x;
            // With x 0.5 and Im delta -30, K is -15, so Im delta becomes -10 / 0.5 = -20, which
            // brings |x Im delta| back to 10. copysign keeps the sign.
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
        // Arguments outside the range go in as 0, and the loop below replaces their results with
        // those of std::sinh and std::cosh. A NaN fails the comparison and takes the same way.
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
            // For delta = a + i y, cos delta = cos a cosh y - i sin a sinh y and sin delta = sin a
            // cosh y + i cos a sinh y.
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
        // Without absorption the diagonal is real and the other two elements are purely imaginary,
        // which the lossless branch of product() depends on.
        g.matS[base + i] = {c, 0.0, 0.0, s / eta, 0.0, eta * s, c, 0.0};
        if (wantP) {
            const double etaP = g.admP[base + i].re;
            g.matP[base + i] = {c, 0.0, 0.0, s / etaP, 0.0, etaP * s, c, 0.0};
        }
    }
    // The copies come last, when the source k, which lies before i, is complete. A kept fixed
    // layer is passed over even if it equals another layer, since its own matrix is already there.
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
        // Four real numbers replace eight: [[a, i b], [i c, dd]] times [[cm, i s1], [i s2, cm]]
        // keeps that pattern, and i times i gives the minus signs.
        for (int i = 1; i <= n; ++i) {
            const double cm = M[i].m11r, s1 = M[i].m12i, s2 = M[i].m21i;
            const double na = a * cm - b * s2;
            const double nb = a * s1 + b * cm;
            const double nc = c * cm + dd * s2;
            const double nd = dd * cm - c * s1;
            a = na, b = nb, c = nc, dd = nd;
            // The layers behind the one that passed the limit are left out, which keeps the
            // elements from growing to infinity. blockedProducts and the sweep stop at the same
            // layer, so a change here has to be made there too.
            if (std::fabs(a) > kOptimizerProductStop)
                break;
        }
        // B = a + i b etaX and C = i c + dd etaX, split into real and imaginary parts.
        return {a - b * etaX.im, b * etaX.re, dd * etaX.re, c + dd * etaX.im};
    }
    LaneMatrix2<double> p{1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 1; i <= n; ++i) {
        const LayerMatrix& q = M[i];
        p = laneProduct(p, {q.m11r, q.m11i, q.m12r, q.m12i, q.m21r, q.m21i, q.m22r, q.m22i});
        if (std::fabs(p.m11r) > kOptimizerProductStop)
            break;
    }
    return {p.m11r + p.m12r * etaX.re - p.m12i * etaX.im, p.m11i + p.m12r * etaX.im + p.m12i * etaX.re,
            p.m21r + p.m22r * etaX.re - p.m22i * etaX.im, p.m21i + p.m22r * etaX.im + p.m22i * etaX.re};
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

// Uses B and C without dividing one by the other, so a small B needs no guard here. The bare
// surface with C = 1.5 and y0 = 1 gives 6 / 6.25 = 0.96, which adds up to 1 with its reflectance
// of 0.04.
double transmittance(const End& e, double y0, double exitRe)
{
    const double dr = y0 * e.br + e.cr, di = y0 * e.bi + e.ci;
    return 4.0 * y0 * exitRe / (dr * dr + di * di);
}

// The products of points pts[0..count) from their kept matrices, kBlock points at a time so that
// their chains run side by side; each point's product is the one product() forms for it.
constexpr int kBlock = 8;

// The points in pts must be of one sort, matching the lossless flag. Results go to out by position
// in pts, while exits is read by point number.
void blockedProducts(const PreparedPoints& g, const std::vector<LayerMatrix>& mats,
                     const std::vector<TComplex>& exits, const int* pts, int count, bool lossless, End* out)
{
    const int n = g.layers;
    for (int b0 = 0; b0 < count; b0 += kBlock) {
        // The last block can be shorter: 19 points run as 8, 8 and 3.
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
                // A finished point is skipped rather than ending the loop, because its neighbours
                // in the block may still have layers to take.
                if (!live[t])
                    continue;
                const LayerMatrix& q = M[t][i];
                // Real products use p11r, p12i, p21i and p22r; the other four arrays keep their
                // starting values and are not read when the product is closed.
                if (lossless) {
                    // [[a, i b], [i c, d]] with real parts only (see product()).
                    const double a = p11r[t], b = p12i[t], c = p21i[t], dd = p22r[t];
                    const double cm = q.m11r, s1 = q.m12i, s2 = q.m21i;
                    p11r[t] = a * cm - b * s2;
                    p12i[t] = a * s1 + b * cm;
                    p21i[t] = c * cm + dd * s2;
                    p22r[t] = dd * cm - c * s1;
                } else {
                    const LaneMatrix2<double> a = laneProduct(
                        LaneMatrix2<double>{p11r[t], p11i[t], p12r[t], p12i[t], p21r[t], p21i[t], p22r[t], p22i[t]},
                        {q.m11r, q.m11i, q.m12r, q.m12i, q.m21r, q.m21i, q.m22r, q.m22i});
                    p11r[t] = a.m11r, p11i[t] = a.m11i, p12r[t] = a.m12r, p12i[t] = a.m12i;
                    p21r[t] = a.m21r, p21i[t] = a.m21i, p22r[t] = a.m22r, p22i[t] = a.m22i;
                }
                // Tested after the layer has been applied, as in product(), so that both end with
                // the same last layer.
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
    // Without tilt S and P are the same, so the polarizations 0, 1 and 2 give the S value alike.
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

// The target sweep: layer by layer over all targets at once, each loop over contiguous arrays of
// the targets (in the order sweepOrder) so that it vectorizes. Each target's matrices and product
// are the ones formMatrices and product() form for it.

constexpr int kSweepBlock = 12; // arrays of one layer's S and P matrices

// A real layer's matrix [[c, i s / eta], [i eta s, c]].
SV_VECTOR_CLONES void realMatrices(int count, const double* __restrict sn, const double* __restrict cs,
                                   const double* __restrict eta, double* __restrict cr, double* __restrict ci,
                                   double* __restrict m12r, double* __restrict m12i, double* __restrict m21r,
                                   double* __restrict m21i)
{
#pragma omp simd
    for (int j = 0; j < count; ++j) {
        cr[j] = cs[j];
        // The zeros are written out because a target with another, absorbing layer multiplies this
        // one in the general form, which reads them.
        ci[j] = 0.0;
        m12r[j] = 0.0;
        m12i[j] = sn[j] / eta[j];
        m21r[j] = 0.0;
        m21i[j] = eta[j] * sn[j];
    }
}

// An absorbing layer's phase: Im delta scaled to +-10 / x once |x Im delta| exceeds 10; safe
// takes Im delta where sinhCoshArray covers it (|Im delta| < 15), else 0.
SV_VECTOR_CLONES int absorbingPhases(int count, double thickness, const double* __restrict er,
                                     const double* __restrict ei, const double* __restrict factor,
                                     const double* __restrict x, double* __restrict dr, double* __restrict di,
                                     double* __restrict safe)
{
    int beyond = 0;
#pragma omp simd reduction(+ : beyond)
    for (int j = 0; j < count; ++j) {
        dr[j] = er[j] * thickness * factor[j];
        double im = ei[j] * thickness * factor[j];
        const double k = im * x[j];
        // Written as one selection without a branch so that the loop can vectorize. The rule is
        // the one formMatrices applies to a single target.
        im = k < -kOpaqueK || k > kOpaqueK ? std::copysign(kOpaqueK / x[j], k) : im;
        di[j] = im;
        const bool inside = std::fabs(im) < 15.0;
        safe[j] = inside ? im : 0.0;
        // The count tells the caller whether the extra pass with std::sinh and std::cosh is
        // needed. A NaN counts as beyond.
        beyond += inside ? 0 : 1;
    }
    return beyond;
}

// An absorbing layer's matrix from cos delta = (ca ch, -sa sh) and sin delta = (sa ch, ca sh) for
// the admittance (er, ei), as complexMatrix forms it.
SV_VECTOR_CLONES void absorbingMatrices(int count, const double* __restrict sa, const double* __restrict ca,
                                        const double* __restrict sh, const double* __restrict ch,
                                        const double* __restrict er, const double* __restrict ei,
                                        double* __restrict cr, double* __restrict ci, double* __restrict m12r,
                                        double* __restrict m12i, double* __restrict m21r,
                                        double* __restrict m21i)
{
#pragma omp simd
    for (int j = 0; j < count; ++j) {
        const double c_r = ca[j] * ch[j], c_i = -sa[j] * sh[j], sr = sa[j] * ch[j], si = ca[j] * sh[j];
        // The sines and hyperbolic functions are shared by S and P; the admittance is the one
        // input that differs between the two calls. It must not be zero, as the lines below divide
        // by e2.
        const double e2 = er[j] * er[j] + ei[j] * ei[j];
        const double qr = (sr * er[j] + si * ei[j]) / e2;
        const double qi = (si * er[j] - sr * ei[j]) / e2;
        cr[j] = c_r;
        ci[j] = c_i;
        m12r[j] = -qi;
        m12i[j] = qr;
        m21r[j] = -(er[j] * si + ei[j] * sr);
        m21i[j] = er[j] * sr - ei[j] * si;
    }
}

// P := P M over a range of targets whose layers are all real: P = [[a, i b], [i c, d]]. Targets
// with live[j] == 0 keep their product (with live == nullptr every target takes the layer); a
// target stops once |a| exceeds the cut-off. Returns the largest |a| of the targets updated.
SV_VECTOR_CLONES double sweepProductReal(int count, double* __restrict a, double* __restrict b,
                                         double* __restrict c, double* __restrict d,
                                         const double* __restrict cm, const double* __restrict s1,
                                         const double* __restrict s2, double* __restrict live)
{
    double peak = 0.0;
    // While no target of the range has stopped, this loop runs without branches and reports the
    // largest |a|. Once that passes the cut-off, the caller sets the live flags and later layers
    // take the second loop.
    if (!live) {
#pragma omp simd reduction(max : peak)
        for (int j = 0; j < count; ++j) {
            const double na = a[j] * cm[j] - b[j] * s2[j];
            const double nb = a[j] * s1[j] + b[j] * cm[j];
            const double nc = c[j] * cm[j] + d[j] * s2[j];
            const double nd = d[j] * cm[j] - c[j] * s1[j];
            a[j] = na, b[j] = nb, c[j] = nc, d[j] = nd;
            peak = std::max(peak, std::fabs(na));
        }
        return peak;
    }
    for (int j = 0; j < count; ++j) {
        if (live[j] == 0.0)
            continue;
        // The four new values are formed before any is stored, since the product is replaced in
        // place.
        const double na = a[j] * cm[j] - b[j] * s2[j];
        const double nb = a[j] * s1[j] + b[j] * cm[j];
        const double nc = c[j] * cm[j] + d[j] * s2[j];
        const double nd = d[j] * cm[j] - c[j] * s1[j];
        a[j] = na, b[j] = nb, c[j] = nc, d[j] = nd;
        live[j] = std::fabs(na) > kOptimizerProductStop ? 0.0 : 1.0;
    }
    // The caller looks at the peak just while no target has stopped, so the path with flags
    // returns 0.
    return 0.0;
}

// P := P M over a range of targets in general complex form; live as for sweepProductReal.
SV_VECTOR_CLONES double sweepProductGeneral(int count, double* __restrict p11r, double* __restrict p11i,
                                            double* __restrict p12r, double* __restrict p12i,
                                            double* __restrict p21r, double* __restrict p21i,
                                            double* __restrict p22r, double* __restrict p22i,
                                            const double* __restrict qcr, const double* __restrict qci,
                                            const double* __restrict q12r, const double* __restrict q12i,
                                            const double* __restrict q21r, const double* __restrict q21i,
                                            double* __restrict live)
{
// P := P M at target j, in place (a macro, so that the loops below stay simple enough to vectorize).
#define SV_SWEEP_GENERAL_STEP                                                                                \
    const LaneMatrix2<double> a = laneProduct(                                                               \
        LaneMatrix2<double>{p11r[j], p11i[j], p12r[j], p12i[j], p21r[j], p21i[j], p22r[j], p22i[j]},         \
        {qcr[j], qci[j], q12r[j], q12i[j], q21r[j], q21i[j], qcr[j], qci[j]});                               \
    p11r[j] = a.m11r, p11i[j] = a.m11i, p12r[j] = a.m12r, p12i[j] = a.m12i;                                  \
    p21r[j] = a.m21r, p21i[j] = a.m21i, p22r[j] = a.m22r, p22i[j] = a.m22i;
    double peak = 0.0;
    if (!live) {
#pragma omp simd reduction(max : peak)
        for (int j = 0; j < count; ++j) {
            SV_SWEEP_GENERAL_STEP
            peak = std::max(peak, std::fabs(a.m11r));
        }
        return peak;
    }
    for (int j = 0; j < count; ++j) {
        if (live[j] == 0.0)
            continue;
        SV_SWEEP_GENERAL_STEP
        live[j] = std::fabs(a.m11r) > kOptimizerProductStop ? 0.0 : 1.0;
    }
#undef SV_SWEEP_GENERAL_STEP
    return 0.0;
}

// Orders the targets for the sweep and lays their admittances out per layer (once per session:
// the admittances do not change while it lasts).
void layOutSweep(PreparedPoints& g)
{
    const int n = g.points;
    const int layers = g.layers;
    const auto nn = static_cast<std::size_t>(n);
    g.sweepOrder.clear();
    // Puts the targets that share a kind of product side by side. If target 1 is lossless, 2
    // absorbing and tilted, and 3 lossless and tilted, the order becomes 3, 1, 2, and the counts
    // below are 1 tilted lossless, 2 lossless and 1 tilted absorbing.
    for (const int kind : {0, 1, 2, 3}) // lossless tilted, lossless, absorbing tilted, absorbing
        for (int e = 1; e <= n; ++e)
            if ((g.lossless[e] != 0) == (kind < 2) && (g.tilted[e] != 0) == (kind % 2 == 0))
                g.sweepOrder.push_back(e);
    g.sweepTiltedLossless = g.sweepLossless = g.sweepTiltedAbsorbing = 0;
    for (int e = 1; e <= n; ++e) {
        // Counts tilted and untilted targets together, so the sum is also the position where the
        // absorbing ones start.
        g.sweepLossless += g.lossless[e] != 0;
        g.sweepTiltedLossless += g.lossless[e] != 0 && g.tilted[e] != 0;
        g.sweepTiltedAbsorbing += g.lossless[e] == 0 && g.tilted[e] != 0;
    }
    g.sweepFactor.resize(nn);
    g.sweepX.resize(nn);
    for (int j = 0; j < n; ++j) {
        const double x = g.lambdaUm[g.sweepOrder[j]];
        g.sweepX[j] = x;
        g.sweepFactor[j] = std::numbers::pi / (x * 500.0);
    }
    // Four arrays of n values per layer, in sweep order: real and imaginary part of the S
    // admittance, then of the P admittance. The part for layer 0 is not used.
    g.sweepAdm.assign(4 * nn * (static_cast<std::size_t>(layers) + 1), 0.0);
    g.sweepLayerKind.assign(static_cast<std::size_t>(layers) + 1, 0);
    g.sweepLayerMixed.assign(static_cast<std::size_t>(layers) + 1, 0);
    for (int i = 1; i <= layers; ++i) {
        double* adm = g.sweepAdm.data() + 4 * nn * i;
        int real = 0;
        for (int j = 0; j < n; ++j) {
            const TComplex eta = g.admS[g.at(g.sweepOrder[j], i)];
            const TComplex etaP = g.admP[g.at(g.sweepOrder[j], i)];
            adm[j] = eta.re;
            adm[nn + j] = eta.im;
            adm[2 * nn + j] = etaP.re;
            adm[3 * nn + j] = etaP.im;
            // Untilted targets hold a P admittance of 0, which has no imaginary part, so for them
            // S alone decides whether the layer is real.
            real += eta.im == 0.0 && etaP.im == 0.0;
        }
        // Kind 0 means real at every target. A layer that is real at 3 of 5 targets gets kind 1
        // and counts as mixed, so sweepLayerMatrices rewrites those 3 in the real form.
        g.sweepLayerKind[i] = real == n ? 0 : 1;
        g.sweepLayerMixed[i] = real != n && real != 0;
    }
    g.sweepMats.assign(kSweepBlock * nn * (static_cast<std::size_t>(layers) + 1), 0.0);
    // The blocks hold zeros now, so the sweep may not take fixed layers from them until it has
    // filled them once.
    g.sweepKept = false;
    g.sweepLaidOut = true;
}

// Layer i's S and P matrices at every target into block (kSweepBlock arrays of n).
void sweepLayerMatrices(PreparedPoints& g, int i, double thickness, double* block, double* work)
{
    const int n = g.points;
    const auto nn = static_cast<std::size_t>(n);
    const double* adm = g.sweepAdm.data() + 4 * nn * i;
    const double *er = adm, *ei = adm + nn, *pr = adm + 2 * nn, *pi = adm + 3 * nn;
    double* s[6];
    double* p[6];
    for (std::size_t q = 0; q < 6; ++q) {
        s[q] = block + q * nn;
        p[q] = block + (6 + q) * nn;
    }
    // The P matrices are formed for the tilted targets: the two ranges of the order.
    const int ranges[2][2] = {{0, g.sweepTiltedLossless},
                              {g.sweepLossless, g.sweepLossless + g.sweepTiltedAbsorbing}};
    double *dr = work, *di = work + nn, *safe = work + 2 * nn, *sa = work + 3 * nn, *ca = work + 4 * nn,
           *sh = work + 5 * nn, *ch = work + 6 * nn;
    // A layer that is real at every target needs neither hyperbolic functions nor the phase
    // scaling.
    if (g.sweepLayerKind[i] == 0) {
        phaseThicknesses(n, thickness, g.sweepFactor.data(), er, dr);
        sinCosArray(n, dr, sa, ca);
        realMatrices(n, sa, ca, er, s[0], s[1], s[2], s[3], s[4], s[5]);
        for (const auto& r : ranges)
            if (r[1] > r[0])
                realMatrices(r[1] - r[0], sa + r[0], ca + r[0], pr + r[0], p[0] + r[0], p[1] + r[0],
                             p[2] + r[0], p[3] + r[0], p[4] + r[0], p[5] + r[0]);
        return;
    }
    // The phase is taken from the S admittance and serves P too, because the phase of a layer does
    // not depend on the polarization.
    const int beyond =
        absorbingPhases(n, thickness, er, ei, g.sweepFactor.data(), g.sweepX.data(), dr, di, safe);
    sinCosArray(n, dr, sa, ca);
    sinhCoshArray(n, safe, sh, ch);
    // Replaces the results of arguments that went in as 0, and is skipped when there are none.
    if (beyond > 0)
        for (int j = 0; j < n; ++j)
            if (!(std::fabs(di[j]) < 15.0)) {
                sh[j] = std::sinh(di[j]);
                ch[j] = std::cosh(di[j]);
            }
    absorbingMatrices(n, sa, ca, sh, ch, er, ei, s[0], s[1], s[2], s[3], s[4], s[5]);
    for (const auto& r : ranges)
        if (r[1] > r[0])
            absorbingMatrices(r[1] - r[0], sa + r[0], ca + r[0], sh + r[0], ch + r[0], pr + r[0], pi + r[0],
                              p[0] + r[0], p[1] + r[0], p[2] + r[0], p[3] + r[0], p[4] + r[0], p[5] + r[0]);
    if (!g.sweepLayerMixed[i])
        return;
    // Targets where this layer is real take the real form, as formMatrices gives them.
    for (int j = 0; j < n; ++j) {
        // The general formula forms s eta / eta^2, which can round differently from s / eta. The
        // real form keeps these targets equal to what the single-target path computes.
        if (ei[j] != 0.0 || pi[j] != 0.0)
            continue;
        const bool tilted = g.tilted[g.sweepOrder[j]] != 0;
        for (int pol = 0; pol < (tilted ? 2 : 1); ++pol) {
            double* const* m = pol == 0 ? s : p;
            const double eta = pol == 0 ? er[j] : pr[j];
            m[0][j] = ca[j];
            m[1][j] = m[2][j] = m[4][j] = 0.0;
            m[3][j] = sa[j] / eta;
            m[5][j] = eta * sa[j];
        }
    }
}

// Copies layer i's kept matrices between the sweep's arrays and matS / matP (P of tilted targets).
void exchangeKept(PreparedPoints& g, int i, double* block, bool toPoints)
{
    const auto nn = static_cast<std::size_t>(g.points);
    for (int j = 0; j < g.points; ++j) {
        // j is the place in the sweep's arrays, e the target's own number, which addresses matS
        // and matP.
        const int e = g.sweepOrder[j];
        for (int pol = 0; pol < (g.tilted[e] ? 2 : 1); ++pol) {
            LayerMatrix& m = (pol == 0 ? g.matS : g.matP)[g.at(e, i)];
            double* b = block + 6 * nn * pol;
            if (toPoints) {
                // M22 is filled from M11 on the way out; on the way back it is left out, as the
                // blocks have no room for it.
                m = {b[j],          b[nn + j],     b[2 * nn + j], b[3 * nn + j],
                     b[4 * nn + j], b[5 * nn + j], b[j],          b[nn + j]};
            } else {
                b[j] = m.m11r, b[nn + j] = m.m11i, b[2 * nn + j] = m.m12r, b[3 * nn + j] = m.m12i;
                b[4 * nn + j] = m.m21r, b[5 * nn + j] = m.m21i;
            }
        }
    }
}

// Every target's value at once.
void sweepTargets(OptimizationSession& s)
{
    PreparedPoints& g = s.fit;
    const DesignState& d = *s.design;
    const int n = s.targetCount;
    const int layers = g.layers;
    if (!g.sweepLaidOut)
        layOutSweep(g);
    refreshIdentical(g, d);
    const auto nn = static_cast<std::size_t>(n);
    const double* t = d.LayerPhysicalThickness[1].data();
    const int* optimize = d.LayerOptimize[1].data();
    // The fixed layers' matrices: kept from the last sweep, taken from matS / matP where the
    // single-target path formed them, or formed here and handed to it.
    const bool pointsKept = g.cacheIndex == g.points;
    const bool sweepKept = pointsKept && g.sweepKept;
    std::vector<char> keep(static_cast<std::size_t>(layers) + 1, 0);
    for (int i = 1; i <= layers; ++i) {
        // A layer needs a block of its own if it is fixed, for later sweeps, or if a later layer
        // copies from it during this one. The others share scratch.
        keep[i] = keep[i] || optimize[i] == 0;
        keep[g.identical[i]] = keep[g.identical[i]] || g.identical[i] != i;
    }

    // 12 arrays of scratch, 7 of work, 16 for the S and P products and 2 for the live flags, each
    // of n values, then two sets of ends with four numbers for targets 0 to n. With n = 10 that is
    // 370 + 88 = 458 values.
    g.sweepWork.resize((kSweepBlock + 7 + 16 + 2) * nn + 8 * (nn + 1));
    double* scratch = g.sweepWork.data();
    double* work = scratch + kSweepBlock * nn;
    double* prodS = work + 7 * nn;
    double* prodP = prodS + 8 * nn;
    double* live[2] = {prodP + 8 * nn, prodP + 9 * nn};
    double* ends[2] = {prodP + 10 * nn, prodP + 10 * nn + 4 * (nn + 1)}; // br bi cr ci per target
    std::fill(prodS, prodS + 16 * nn, 0.0);
    for (double* prod : {prodS, prodP}) {
        // Arrays 0 and 6 are the real parts of P11 and P22, so the products start as the identity.
        std::fill_n(prod, n, 1.0);
        std::fill_n(prod + 6 * nn, n, 1.0);
    }
    std::fill(live[0], live[0] + 2 * nn, 1.0);
    // Ranges of the products: S lossless and absorbing, P lossless tilted and absorbing tilted.
    struct Range
    {
        int pol, begin, end;
        bool real;
        bool stopped = false; // some target of the range has stopped
    };
    // The P ranges cover tilted targets alone, which layOutSweep has placed at the front of the
    // lossless and of the absorbing group.
    Range ranges[4] = {{0, 0, g.sweepLossless, true},
                       {0, g.sweepLossless, n, false},
                       {1, 0, g.sweepTiltedLossless, true},
                       {1, g.sweepLossless, g.sweepLossless + g.sweepTiltedAbsorbing, false}};

    for (int i = 1; i <= layers; ++i) {
        double* own = g.sweepMats.data() + kSweepBlock * nn * i;
        const int k = g.identical[i];
        double* block = nullptr;
        // A kept fixed layer uses its own block, or is read into it from matS and matP. Otherwise
        // a repeated layer takes the block of layer k, which keep has held out of scratch, and
        // what remains is formed.
        if (optimize[i] == 0 && sweepKept) {
            block = own;
        } else if (optimize[i] == 0 && pointsKept) {
            exchangeKept(g, i, own, false);
            block = own;
        } else if (k != i) {
            block = g.sweepMats.data() + kSweepBlock * nn * k;
            // A repeated layer with keep set is a fixed one. It needs its own copy, as layer k may
            // have another thickness at the next sweep.
            if (keep[i])
                std::copy_n(block, kSweepBlock * nn, own);
        } else {
            // What lies in scratch is good for this pass of the loop; the next layer formed
            // without keep overwrites it.
            block = keep[i] ? own : scratch;
            sweepLayerMatrices(g, i, t[i], block, work);
        }
        // The first sweep hands the fixed layers to matS and matP, so that formMatrices can skip
        // them once cacheIndex is set at the end.
        if (optimize[i] == 0 && !pointsKept)
            exchangeKept(g, i, block, true);

        for (Range& r : ranges) {
            const int count = r.end - r.begin;
            if (count <= 0)
                continue;
            double* prod = (r.pol == 0 ? prodS : prodP) + r.begin;
            // The P matrices start six arrays into the block; begin then moves to the range's
            // first target.
            const double* m = block + 6 * nn * r.pol + r.begin;
            double* lv = r.stopped ? live[r.pol] + r.begin : nullptr;
            double peak = 0.0;
            if (r.real)
                peak = sweepProductReal(count, prod, prod + 3 * nn, prod + 5 * nn, prod + 6 * nn, m,
                                        m + 3 * nn, m + 5 * nn, lv);
            else
                peak = sweepProductGeneral(count, prod, prod + nn, prod + 2 * nn, prod + 3 * nn,
                                           prod + 4 * nn, prod + 5 * nn, prod + 6 * nn, prod + 7 * nn, m,
                                           m + nn, m + 2 * nn, m + 3 * nn, m + 4 * nn, m + 5 * nn, lv);
            // The layer that crossed the limit stays in the product, as in product(), and the
            // flags take effect from the next layer on.
            if (!r.stopped && peak > kOptimizerProductStop) {
                // From here on the targets past the cut-off keep their product.
                r.stopped = true;
                for (int j = 0; j < count; ++j)
                    live[r.pol][r.begin + j] = std::fabs(prod[j]) > kOptimizerProductStop ? 0.0 : 1.0;
            }
        }
    }
    // Set after the loop, when each fixed layer has its matrices in its own block.
    g.sweepKept = true;

    g.sweepValues.assign(nn + 1, 0.0);
    for (const Range& r : ranges) {
        const double* prod = r.pol == 0 ? prodS : prodP;
        for (int j = r.begin; j < r.end; ++j) {
            const int e = g.sweepOrder[j];
            const TComplex etaX = r.pol == 0 ? g.exitS[e] : g.exitP[e];
            End end;
            if (r.real) {
                const double a = prod[j], b = prod[3 * nn + j], c = prod[5 * nn + j], dd = prod[6 * nn + j];
                end = {a - b * etaX.im, b * etaX.re, dd * etaX.re, c + dd * etaX.im};
            } else {
                const double p11r = prod[j], p11i = prod[nn + j], p12r = prod[2 * nn + j],
                             p12i = prod[3 * nn + j];
                const double p21r = prod[4 * nn + j], p21i = prod[5 * nn + j], p22r = prod[6 * nn + j],
                             p22i = prod[7 * nn + j];
                end = {p11r + p12r * etaX.re - p12i * etaX.im, p11i + p12r * etaX.im + p12i * etaX.re,
                       p21r + p22r * etaX.re - p22i * etaX.im, p21i + p22r * etaX.im + p22i * etaX.re};
            }
            // Here the results return from sweep order to target numbers: the four values of
            // target e start at 4 e.
            double* out = ends[r.pol] + 4 * static_cast<std::size_t>(e);
            out[0] = end.br, out[1] = end.bi, out[2] = end.cr, out[3] = end.ci;
        }
    }
    for (int e = 1; e <= n; ++e) {
        const double* es = ends[0] + 4 * static_cast<std::size_t>(e);
        const double* ep = ends[1] + 4 * static_cast<std::size_t>(e);
        const End endS{es[0], es[1], es[2], es[3]}, endP{ep[0], ep[1], ep[2], ep[3]};
        g.sweepValues[e] = targetValue(s.targets[static_cast<std::size_t>(e) - 1], g, e, endS,
                                       g.tilted[e] != 0 ? &endP : nullptr);
    }
    // matS and matP now hold the fixed layers of all targets, so the single-target path may skip
    // them.
    g.cacheIndex = n;
}

// The chart's admittances laid out for the carried [B; C]: one group per set of layers with the
// same admittances. -1 where a point's admittance is too small to invert or the points do not
// share one angle.
void layOutCarry(PreparedPoints& g, bool tilted)
{
    const int points = g.points;
    const auto np = static_cast<std::size_t>(points);
    // The -1 stands unless the end is reached, so after an early return carriedEnds does not try
    // again before the next size() or groupLayers().
    g.carryLaidOut = -1;
    for (int m = 1; m <= points; ++m)
        if ((g.tilted[m] != 0) != tilted)
            return;
    g.carryGroup.assign(static_cast<std::size_t>(g.layers) + 1, 0);
    std::vector<int> first;
    for (int i = 1; i <= g.layers; ++i) {
        // The group of a repeated layer exists already, because sameValues points to an earlier
        // one. sameValues 1, 2, 1, 2 gives the groups 0, 1, 0, 1.
        if (g.sameValues[i] == i) {
            g.carryGroup[i] = static_cast<int>(first.size());
            first.push_back(i);
        } else {
            g.carryGroup[i] = g.carryGroup[g.sameValues[i]];
        }
    }
    // Eight arrays per group: the S and P admittances, then their inverses, each as real and
    // imaginary part. A stack without layers still gets room for one group.
    g.carryAdm.assign(8 * np * std::max<std::size_t>(first.size(), 1), 0.0);
    g.carryLossless.assign(first.size(), 1);
    for (std::size_t u = 0; u < first.size(); ++u) {
        double* a = g.carryAdm.data() + 8 * np * u;
        for (int j = 0; j < points; ++j) {
            const TComplex eta = g.admS[g.at(j + 1, first[u])];
            // Without tilt P takes the S values; the stored P admittance is zero there and could
            // not be inverted.
            const TComplex etaP = tilted ? g.admP[g.at(j + 1, first[u])] : eta;
            // Written as a negated comparison, so that a NaN is turned away as well.
            if (!(eta.norm() > TComplex::kDivisionLimit) || !(etaP.norm() > TComplex::kDivisionLimit))
                return;
            const TComplex inv = eta.inverse(), invP = etaP.inverse();
            const double v[8] = {eta.re, eta.im, etaP.re, etaP.im, inv.re, inv.im, invP.re, invP.im};
            for (std::size_t q = 0; q < 8; ++q)
                a[q * np + j] = v[q];
            // One absorbing point makes the whole group absorbing, unlike the flag lossless, which
            // is kept per point over all layers.
            if (eta.im != 0.0 || etaP.im != 0.0)
                g.carryLossless[u] = 0;
        }
    }
    // Five arrays: the phase factor, then real and imaginary parts of the S and P exit
    // admittances.
    g.carryMedia.assign(5 * np, 0.0);
    for (int j = 0; j < points; ++j) {
        const int m = j + 1;
        const TComplex exitP = tilted ? g.exitP[m] : g.exitS[m];
        const double v[5] = {std::numbers::pi / (g.lambdaUm[m] * 500.0), g.exitS[m].re, g.exitS[m].im, exitP.re,
                             exitP.im};
        for (std::size_t q = 0; q < 5; ++q)
            g.carryMedia[q * np + j] = v[q];
    }
    g.carryLaidOut = 1;
}

// Whether the carried kernel takes every absorbing layer's phase as the targets' matrices do: no
// layer at any point has its Im delta scaled (|x Im delta| > 10) or reaches the kernel's clamp
// (|sin delta| >= 1e6, which needs |Im delta| > 14). Each group is checked at its thickest layer.
bool phasesUnscaled(const PreparedPoints& g, const DesignState& d)
{
    const auto np = static_cast<std::size_t>(g.points);
    const double* t = d.LayerPhysicalThickness[1].data();
    std::vector<double> thickest(g.carryLossless.size(), 0.0);
    // Im delta grows in proportion to the thickness, so the thickest layer of a group answers for
    // the others.
    for (int i = 1; i <= g.layers; ++i)
        thickest[g.carryGroup[i]] = std::max(thickest[g.carryGroup[i]], std::fabs(t[i]));
    for (std::size_t u = 0; u < thickest.size(); ++u) {
        if (g.carryLossless[u])
            continue;
        const double* ei = g.carryAdm.data() + 8 * np * u + np; // Im of S eta: the phase's
        for (int j = 0; j < g.points; ++j) {
            const double f0 = std::numbers::pi / (g.lambdaUm[j + 1] * 500.0);
            // y is |Im delta|. At 0.5 um a y of 13 passes, since 6.5 is within 10 and 13 is below
            // 14; at 1 um a y of 11 fails the first limit. A NaN fails too.
            const double y = std::fabs(ei[j]) * thickest[u] * f0;
            if (!(y * g.lambdaUm[j + 1] <= kOpaqueK && y < 14.0))
                return false;
        }
    }
    return true;
}

// The ends [B; C] of S (and P) at every point carried up from the substrate, where the product of
// the matrices provably stays below its cut-off at every point and, for the targets (rule
// ScaleToTenOverX), no layer's phase is scaled; false where it might not (the product then forms
// them).
bool carriedEnds(PreparedPoints& g, const DesignState& d, bool tilted, ThickRule rule)
{
    // 0 means not tried since the last reset, 1 usable and -1 refused.
    if (g.carryLaidOut == 0)
        layOutCarry(g, tilted);
    if (g.carryLaidOut != 1)
        return false;
    refreshIdentical(g, d);
    if (rule == ThickRule::ScaleToTenOverX && !phasesUnscaled(g, d))
        return false;
    const auto np = static_cast<std::size_t>(g.points);
    std::vector<CarryMaterial> groups(g.carryLossless.size());
    for (std::size_t u = 0; u < groups.size(); ++u) {
        const double* a = g.carryAdm.data() + 8 * np * u;
        // The groups point into carryAdm, and cs below into carryMedia and the design's
        // thicknesses, so none of these may be resized before carryPoints returns.
        groups[u] = {a, a + np, a + 2 * np, a + 3 * np, a + 4 * np, a + 5 * np, a + 6 * np, a + 7 * np,
                     g.carryLossless[u] != 0};
    }
    std::vector<const CarryMaterial*> layer(static_cast<std::size_t>(g.layers) + 1, nullptr);
    for (int i = 1; i <= g.layers; ++i)
        layer[i] = &groups[g.carryGroup[i]];
    CarryStack cs;
    cs.np = g.points;
    cs.count = g.layers;
    cs.doP = tilted;
    cs.factor = g.carryMedia.data();
    cs.exitS[0] = cs.factor + np, cs.exitS[1] = cs.factor + 2 * np;
    cs.exitP[0] = cs.factor + 3 * np, cs.exitP[1] = cs.factor + 4 * np;
    // owner and thickness must belong together, which is why refreshIdentical ran above.
    cs.owner = g.identical.data();
    cs.thickness = d.LayerPhysicalThickness[1].data();
    cs.material = layer.data();
    CarryBoundPlan plan;
    plan.build(cs);
    // A tenth of the cut-off: the carried values' rounding stays far from it.
    if (!carryStaysBelow(cs, plan, false, kOptimizerProductStop / 10.0))
        return false;
    // Eight arrays of np values: B and C of S, then B and C of P, each as real and imaginary part.
    g.carryOut.resize(8 * np);
    carryPoints(cs, g.carryOut.data(), g.carryScratch);
    return true;
}

// Every target's value from the carried ends, where they hold (carriedEnds) and the fixed layers'
// matrices are kept already (a first sweep keeps them for the single-target path); false where the
// sweep must form them.
bool carriedTargets(OptimizationSession& s)
{
    PreparedPoints& g = s.fit;
    const int n = g.points;
    // The order of the tests matters: n < 1 guards the read of tilted[1], and the carry is not
    // tried before the fixed layers are kept.
    if (n < 1 || g.cacheIndex != n || !carriedEnds(g, *s.design, g.tilted[1] != 0, ThickRule::ScaleToTenOverX))
        return false;
    const auto np = static_cast<std::size_t>(n);
    const double* out = g.carryOut.data();
    g.sweepValues.assign(np + 1, 0.0);
    for (int e = 1; e <= n; ++e) {
        const std::size_t j = static_cast<std::size_t>(e) - 1;
        const End endS{out[j], out[np + j], out[2 * np + j], out[3 * np + j]};
        const End endP{out[4 * np + j], out[5 * np + j], out[6 * np + j], out[7 * np + j]};
        g.sweepValues[e] =
            targetValue(s.targets[j], g, e, endS, g.tilted[e] != 0 ? &endP : nullptr);
    }
    return true;
}

} // namespace

void PreparedPoints::size(int layerCount, int pointCount)
{
    layers = layerCount;
    points = pointCount;
    // Points and layers count from 1, so index 0 needs a place too.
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
    // The zeros matter: fillPoints writes P values at tilted points alone, while sameAdmittances,
    // groupLayers and layOutSweep read them at the others too.
    admS.assign(cells, TComplex{});
    admP.assign(cells, TComplex{});
    matS.assign(cells, LayerMatrix{});
    matP.assign(cells, LayerMatrix{});
    sameValues.assign(static_cast<std::size_t>(layerCount) + 1, 0);
    identical.clear();
    identicalThickness.clear();
    // Work arrays for one point, each with room for the case that all layers are real or all
    // absorbing.
    delta.assign(static_cast<std::size_t>(layerCount) + 1, 0.0);
    sn.assign(delta.size(), 0.0);
    cs.assign(delta.size(), 0.0);
    deltaLayer.assign(delta.size(), 0);
    for (auto* v : {&lossy.re, &lossy.im, &lossy.imSafe, &lossy.sx, &lossy.cx, &lossy.sh, &lossy.ch})
        v->assign(delta.size(), 0.0);
    lossy.layer.assign(delta.size(), 0);
    // Kept matrices, sweep values and layouts belong to the former sizes, so the marks that
    // declare them good are cleared from here on.
    cacheIndex = 0;
    sweepValues.clear();
    sweepParams.clear();
    sweepReady = false;
    lastPoint = 0;
    sweepLaidOut = false;
    sweepKept = false;
    carryLaidOut = 0;
}

// Derives from the admittances which layers share their values and which points are free of
// absorption. It must run after they are filled in, and what was built on the former ones is
// marked for rebuilding.
void PreparedPoints::groupLayers()
{
    std::vector<int> representatives;
    for (int i = 1; i <= layers; ++i) {
        sameValues[i] = i;
        // Comparing with the first layer of each kind is enough, since equality carries over to
        // its repeats. H, L, H, L leaves two representatives.
        for (int r : representatives)
            if (sameAdmittances(*this, r, i)) {
                sameValues[i] = r;
                break;
            }
        if (sameValues[i] == i)
            representatives.push_back(i);
    }
    for (int m = 1; m <= points; ++m) {
        // One absorbing layer, in either polarization, puts the point on the general path.
        bool real = true;
        for (int i = 1; i <= layers && real; ++i)
            real = admS[at(m, i)].im == 0.0 && admP[at(m, i)].im == 0.0;
        lossless[m] = real;
    }
    identical.clear();
    identicalThickness.clear();
    sweepLaidOut = false;
    sweepKept = false;
    carryLaidOut = 0;
}

std::int64_t OptimizationSession::now() const
{
    if (clockMs)
        return clockMs();
    // The steady clock does not jump when the system time is set. The redraw interval is formed
    // from differences of these values, so their origin does not matter.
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
    // The index comes from the fit engine's state; one outside 1 to targetCount gives 0 and leaves
    // the design untouched.
    if (e < 1 || e > s.targetCount)
        return 0.0;

    // The variable layers take the parameters; the window's grid follows them while on top.
    const bool onTop = s.onTop();
    int p = 1;
    for (int i = 1; i <= n; ++i) {
        if (d.LayerOptimize[1][i] != 1)
            continue;
        // B lists the variable layers in stack order: with layers 1 and 3 variable, B[1] goes to
        // layer 1 and B[2] to layer 3. The design itself is changed, so after a call it holds the
        // thicknesses tried last.
        const double value = B[p++];
        d.LayerPhysicalThickness[1][i] = value;
        if (onTop && s.observer)
            s.observer->layerThickness(i, s.startThickness[i], value);
    }

    // A sweep over the targets (the merit function, the final values) forms them all at once on its
    // first call; the others read them while the parameters stay. A call at the first target right
    // after another there (a derivative's steps) takes the single-target path.
    const bool sweepStart = e == 1 && g.lastPoint != 1;
    // Recorded before the early returns, so that the next call can tell a new pass from a repeated
    // first target.
    g.lastPoint = e;
    const int variables = s.variableCount;
    // B keeps index 0 free, so it must have more entries than there are variables before the
    // ranges below may be read.
    const bool paramsFit = static_cast<int>(B.size()) > variables;
    // The parameters are compared exactly; a change in one of them, however small, makes the
    // stored values unusable.
    const bool sameParams =
        paramsFit && g.sweepReady && g.cacheIndex == g.points && static_cast<int>(g.sweepParams.size()) == variables + 1 &&
        std::equal(g.sweepParams.begin() + 1, g.sweepParams.end(), B.begin() + 1);
    // x and lambdaUm[e] match exactly when the fit passes back the X that prepareOptimization
    // filled, as both come from the same number. Another x goes past the stored values.
    if (sameParams && x == g.lambdaUm[e])
        return g.sweepValues[e];
    if (sweepStart && paramsFit && x == g.lambdaUm[e]) {
        // carriedTargets declines until the fixed layers are kept, so the first pass after
        // prepareOptimization goes to sweepTargets.
        if (!carriedTargets(s))
            sweepTargets(s);
        // Noted once the values are complete; from then on the other targets answer from them
        // while B stays the same.
        g.sweepParams.assign(B.begin(), B.begin() + variables + 1);
        g.sweepReady = true;
        return g.sweepValues[e];
    }

    const OptimizationTarget& target = s.targets[static_cast<std::size_t>(e) - 1];
    const bool tilted = g.tilted[e] != 0;
    // Forms one target by itself, as for a derivative's step at the first target or a call whose
    // parameters differ from the stored ones.
    formMatrices(g, d, e, x, ThickRule::ScaleToTenOverX, tilted);
    const End endS = product(g, g.matS, e, g.exitS[e]);
    End endP;
    if (tilted)
        endP = product(g, g.matP, e, g.exitP[e]);
    // The fixed layers count as kept once the last target is formed. This relies on the targets
    // before it having been formed already.
    if (e == s.targetCount)
        g.cacheIndex = s.targetCount;
    return targetValue(target, g, e, endS, tilted ? &endP : nullptr);
}

void ThinFilmPlotSpectrum(OptimizationSession& s)
{
    const DesignState& d = *s.design;
    PreparedPoints& g = s.plot;
    const int m = s.pointIndex;
    // The chart uses the design's one angle at all points, so a single test decides whether P is
    // needed.
    const bool tilted = d.DesignAOIRad != 0.0;
    // Runs even when no value is to be shown, so that the fixed layers' matrices are kept for
    // later.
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
    // As with the targets, the mark is set at the last point, so the points before it have to be
    // visited first.
    if (m == g.points)
        g.cacheIndex = g.points;
}

void optimizationSpectrum(OptimizationSession& s)
{
    {
        // All points at once where the carried ends hold, once the fixed layers' matrices are kept
        // (the first call forms them below, for a later call the carried ends do not hold for).
        const DesignState& d = *s.design;
        PreparedPoints& g = s.plot;
        const int points = g.points;
        const bool tilted = d.DesignAOIRad != 0.0;
        const bool shown = points >= 1 && s.onTop() && (s.rtPlot == 0 || s.rtPlot == 1);
        // Where the carried ends hold, no matrices are formed and the kept ones stay as they are
        // for a later call.
        if (shown && g.cacheIndex == points && carriedEnds(g, d, tilted, ThickRule::ClampSine)) {
            // Leaves the index where the point-by-point way ends.
            s.pointIndex = points;
            const int q = s.rtPlot == 0 ? kQtyR : kQtyT;
            const auto np = static_cast<std::size_t>(points);
            const double* out = g.carryOut.data();
            for (int m = 1; m <= points; ++m) {
                const std::size_t j = static_cast<std::size_t>(m) - 1;
                const End endS{out[j], out[np + j], out[2 * np + j], out[3 * np + j]};
                const double vs = q == kQtyR ? reflectance(endS, g.entryS[m])
                                             : transmittance(endS, g.entryS[m], g.exitReS[m]);
                double vp = vs, mean = vs;
                if (tilted) {
                    const End endP{out[4 * np + j], out[5 * np + j], out[6 * np + j], out[7 * np + j]};
                    vp = q == kQtyR ? reflectance(endP, g.entryP[m])
                                    : transmittance(endP, g.entryP[m], g.exitReP[m]);
                    mean = (vs + vp) / 2.0;
                }
                s.spectralResults[kPolS][q][m] = vs;
                s.spectralResults[kPolP][q][m] = vp;
                s.spectralResults[kPolMean][q][m] = mean;
            }
            return;
        }
    }
    // ThinFilmPlotSpectrum at every point, with the products of the points formed side by side.
    const DesignState& d = *s.design;
    PreparedPoints& g = s.plot;
    const int points = g.points;
    const bool tilted = d.DesignAOIRad != 0.0;
    // Done for a hidden chart too, so that later calls find the fixed layers kept. cacheIndex is
    // raised after the loop: any earlier, formMatrices would skip fixed layers at points where
    // they do not exist yet.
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
    // S must come first: its pass writes the value to all three results, and the P pass then
    // replaces P and forms the mean from the stored S value.
    for (int pol = 0; pol < (tilted ? 2 : 1); ++pol)
        for (const bool lossless : {true, false}) {
            // The two sorts of points need different products, so they go through blockedProducts
            // in separate lists, which together hold each point once.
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
    // The entry is loaded once and then evaluated point by point, which spares a load per
    // wavelength.
    materials.load(library, name);
    std::vector<Nk> values(static_cast<std::size_t>(points) + 1);
    for (int m = 1; m <= points; ++m)
        materials.nkAt(lambdaUm[m], values[m].n, values[m].k);
    return values;
}

// N cos(theta) and N / cos(theta) multiply to N squared, so dividing by the S admittance gives the
// P one. At normal incidence eta is N and so is the result.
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
    // By Snell's law n0 sin(theta) is the same in each layer, so one number per point carries the
    // angle through the stack.
    std::vector<double> invariant(static_cast<std::size_t>(points) + 1, 0.0);
    for (int m = 1; m <= points; ++m) {
        const double theta = angleRad[m];
        const double n0 = entry[m].n;
        g.tilted[m] = theta != 0.0;
        invariant[m] = n0 * std::sin(theta);
        // At 60 degrees in a medium of n 1 the S value is 0.5 and the P value 2. The angle has to
        // stay below 90 degrees, where the cosine vanishes.
        g.entryS[m] = n0 * std::cos(theta);
        g.entryP[m] = n0 / std::cos(theta);
        const TComplex eta = tiltedAdmittance(exit[m].n, exit[m].k, invariant[m]);
        g.exitS[m] = eta;
        g.exitReS[m] = std::fabs(eta.re);
        // At untilted points exitP stays zero; the readers take exitS instead or leave P out
        // there.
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
    // The design is kept by pointer and changed during the fit, so it has to outlive the session's
    // use of it. The targets are copied.
    s.design = &design;
    s.targets = targets;
    s.targetCount = static_cast<int>(targets.size());
    const int layers = design.LayerCount[1];
    const int count = s.targetCount;

    s.startThickness.assign(static_cast<std::size_t>(layers) + 1, 0.0);
    s.variableCount = 0;
    for (int i = 1; i <= layers; ++i) {
        // The observer is given this starting value next to each new thickness.
        s.startThickness[i] = design.LayerPhysicalThickness[1][i];
        if (design.LayerOptimize[1][i] == 1)
            ++s.variableCount;
    }
    AllocVector(B, s.variableCount);
    AllocVector(Bmin, s.variableCount);
    AllocVector(Bmax, s.variableCount);
    for (int i = 1, p = 1; i <= layers; ++i)
        if (design.LayerOptimize[1][i] == 1) {
            // Filled in stack order, the order in which ThinFilmTargetValue hands the values back
            // to the layers. p moves on with the second statement, so start and upper bound land
            // in the same place.
            B[p] = design.LayerPhysicalThickness[1][i];
            Bmax[p++] = 1000000.0;
        }
    AllocVector(X, count);
    AllocVector(Y, count);
    AllocVector(s.weights, count);
    for (int e = 1; e <= count; ++e) {
        const OptimizationTarget& t = targets[static_cast<std::size_t>(e) - 1];
        // The fit works in micrometres and fractions: 550 nm and 95 percent become 0.55 and 0.95.
        X[e] = t.lambdaNm / 1000.0;
        Y[e] = t.valuePercent / 100.0;
        s.weights[e] = t.weight;
    }

    std::vector<double> angles(static_cast<std::size_t>(count) + 2, 0.0);
    // size() zeroes the arrays, so it has to come before the wavelengths are written.
    s.fit.size(layers, count);
    for (int e = 1; e <= count; ++e) {
        // Taken from X, so that the exact comparison of x with lambdaUm[e] in ThinFilmTargetValue
        // can hold.
        s.fit.lambdaUm[e] = X[e];
        angles[e] = targets[static_cast<std::size_t>(e) - 1].angleDeg * std::numbers::pi / 180.0;
    }
    fillPoints(s.fit, design, angles, materials);

    const int points = std::max(plotPointCount, 0);
    s.plot.size(layers, points);
    angles.assign(static_cast<std::size_t>(points) + 2, design.DesignAOIRad);
    // Even steps that include both ends: 400 to 700 nm with 4 points gives 500 nm for m = 2,
    // stored as 0.5. A single point takes the lower end, which avoids a division by points - 1 =
    // 0.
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

// The hooks hold references to the session and, in part, to the copy, so both have to stay at
// their addresses for as long as the hooks can be called.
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
        // The redraw interval starts here, so the progress hook does not draw again right after
        // the start.
        s.lastPlotTime = s.now();
    };
    copy.hooks.progress = [&s](int iteration, double merit) {
        // Stored before the early return, because processMessages reports the iteration even while
        // the window is not on top.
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
        // The time is noted before the redraw, so the time a slow redraw takes counts toward the
        // next interval. At exactly 1000 ms nothing is drawn yet.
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
    // Without a progress object there is nobody to ask for a stop, so the answer is false.
    copy.hooks.stopRequested = [&s] { return s.progress != nullptr && s.progress->cancelRequested(); };
}

int runOptimizationFit(OptimizationSession& s, const TVector& X, const TVector& Y, int maxIter, double tol,
                       bool resume, TVector& B, const TVector& Bmin, const TVector& Bmax,
                       OptimizationFitResult& out)
{
    NumericState& st = *s.numerics;
    // Checked before anything is changed, so a refused call leaves the running fit's counters and
    // stored values alone.
    if (st.fitActive)
        throw FitAlreadyRunning();
    // A resumed fit keeps nextIteration from the run before, while a new one starts counting at 1.
    if (!resume)
        st.nextIteration = 1;
    st.lastIteration = 0;
    s.iteration = 0;
    s.iterationLimit = maxIter;
    if (s.progress)
        s.progress->reset();
    s.fit.sweepReady = false; // the design may have changed since the last run
    // The engine calls back into ThinFilmTargetValue, so parameter count and weights must match
    // this session before the fit starts.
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
