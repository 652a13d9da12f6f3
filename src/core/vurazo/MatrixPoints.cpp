// The kernel across many points at once: per layer, one pass over the points, so the loops run on
// contiguous arrays the compiler can vectorize. Gives Matrix's results at every point.

#include "core/vurazo/Matrix.h"

#include "core/vurazo/CarryPoints.h"
#include "core/vurazo/KernelMath.h"
#include "core/vurazo/LaneMath.h"
#include "core/vurazo/ThicknessVariation.h"

#include "common/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

constexpr int kMaxCachedBlocks = 64; // beyond this, repeated work is recomputed (same results)

// One polarization's layer matrix at every point: [[c, m12], [m21, c]]. Lossless layers keep c
// real and m12, m21 imaginary and use only cr, m12i, m21i.
struct MatrixBlock
{
    double* cr;
    double* ci;
    double* m12r;
    double* m12i;
    double* m21r;
    double* m21i;
};

struct Workspace
{
    int np = 0;
    double bound = kProductOverflow; // |Re X| or |Im X| beyond which a point's product stops
    std::vector<int> index;
    std::vector<double> lambda, invariant, factor;
    std::vector<double> etaXr, etaXi;
    std::vector<double> exitPr, exitPi;   // the exit medium's P admittance
    std::vector<double> prodS, prodP;     // 8 arrays each: p11r p11i p12r p12i p21r p21i p22r p22i
    std::vector<double> frozenS, frozenP; // p11r p11i p21r p21i at the stop
    std::vector<double> suffixS, suffixP; // a variation's product after its varied layer
    std::vector<char> stoppedS, stoppedP;
    std::vector<double> scratch;     // one layer's S and P blocks
    std::vector<double> phase, sine; // one layer's phase thickness and its sine at every point
    std::vector<double> trig;        // an absorbing layer's Im delta, sin, cos, sinh, cosh
    std::vector<double> cache;       // blocks of reused layers
    std::vector<double> etaCache;    // per material: kEtaArrays arrays (MaterialEta)
    std::vector<int> cacheSlot, etaSlot;
    std::vector<char> materialLossless;
    std::vector<double> finish;     // y0, R, T, A, Re Y of S, then of P, at every point
    std::vector<double> needScalar; // S, then P: 1 where the scalar path takes the point
    std::vector<double> bc;         // B and C of S, then of P: 4 arrays each
    std::vector<double> gatherNK;   // a material's n, then k, at the points when not consecutive
    // The carried [B; C] (CarryPoints.h): per material slot, per layer, the bound's plan.
    std::vector<CarryMaterial> carryMaterial;
    std::vector<const CarryMaterial*> carryLayer;
    std::vector<double> carryThickness, carryScratch;
    CarryBoundPlan carryPlan;
    std::vector<double> splitOut; // a carried variation's prefix (16 arrays) and suffix (8 arrays)

    void size(int points, int layers)
    {
        np = points;
        const auto n = static_cast<std::size_t>(points);
        index.resize(n);
        lambda.resize(n);
        invariant.resize(n);
        factor.resize(n);
        etaXr.resize(n);
        etaXi.resize(n);
        exitPr.resize(n);
        exitPi.resize(n);
        prodS.resize(8 * n);
        prodP.resize(8 * n);
        frozenS.resize(4 * n);
        frozenP.resize(4 * n);
        stoppedS.resize(n);
        stoppedP.resize(n);
        scratch.resize(12 * n);
        phase.resize(n);
        sine.resize(n);
        trig.resize(5 * n);
        finish.resize(10 * n);
        needScalar.resize(2 * n);
        bc.resize(8 * n);
        gatherNK.resize(2 * n);
        cacheSlot.assign(layers + 1, -1);
        etaSlot.assign(layers + 1, -1);
        materialLossless.assign(layers + 1, 0);
    }
    MatrixBlock block(double* base) const
    {
        const auto n = static_cast<std::size_t>(np);
        return {base, base + n, base + 2 * n, base + 3 * n, base + 4 * n, base + 5 * n};
    }
};

// A material's admittances at every point and their reciprocals: S eta (er, ei), P eta = N^2 / eta
// (pr, pi), 1 / eta (ir, ii) and 1 / P eta (ipr, ipi). Lossless materials have the imaginary
// parts 0.
constexpr int kEtaArrays = 8;
struct MaterialEta
{
    double *er, *ei, *pr, *pi, *ir, *ii, *ipr, *ipi;
    MaterialEta(double* base, int np)
        : er(base), ei(base + np), pr(base + 2 * np), pi(base + 3 * np), ir(base + 4 * np), ii(base + 5 * np),
          ipr(base + 6 * np), ipi(base + 7 * np)
    {
    }
};

// Where the points' columns of a table row lie side by side (the usual case), their first.
bool consecutive(const Workspace& ws)
{
    return ws.index[ws.np - 1] - ws.index[0] == ws.np - 1;
}

SV_VECTOR_CLONES void pointFactors(int np, const double* __restrict lambda, const double* __restrict entryN,
                                   const double* __restrict sine, double* __restrict lambdaOut,
                                   double* __restrict invariant, double* __restrict factor)
{
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        lambdaOut[j] = lambda[j];
        invariant[j] = entryN[j] * sine[j];
        factor[j] = std::numbers::pi / (lambda[j] * 500.0);
    }
}

// Each point's wavelength, Snell invariant and phase factor pi / (lambda 500).
void pointConstants(const EngineState& st, Workspace& ws)
{
    if (consecutive(ws)) {
        const int m = ws.index[0];
        pointFactors(ws.np, st.GridWavelengthUm.data() + m, st.EntryMediumN.data() + m, st.MediumSine.data() + m,
                     ws.lambda.data(), ws.invariant.data(), ws.factor.data());
        return;
    }
    for (int j = 0; j < ws.np; ++j) {
        const int m = ws.index[j];
        ws.lambda[j] = st.GridWavelengthUm[m];
        ws.invariant[j] = st.EntryMediumN[m] * st.MediumSine[m];
        ws.factor[j] = std::numbers::pi / (st.GridWavelengthUm[m] * 500.0);
    }
}

// A lossless exit medium short of its critical angle at every point: eta = sqrt(n^2 - a^2) and the
// P admittance n^2 / eta, each as tiltedAdmittance and TComplex's division give it, in one pass
// that vectorizes. False (values to be overwritten) where some point is not such.
SV_VECTOR_CLONES bool losslessExit(int np, const double* __restrict n, const double* __restrict k,
                                   const double* __restrict invariant, bool doP, double* __restrict er,
                                   double* __restrict ei, double* __restrict reX, double* __restrict pr,
                                   double* __restrict pi, double* __restrict reXP)
{
    double fails = 0.0;
#pragma omp simd reduction(max : fails)
    for (int j = 0; j < np; ++j) {
        const double e2 = n[j] * n[j] - invariant[j] * invariant[j];
        const double eta = std::sqrt(e2);
        fails = std::max(fails, k[j] != 0.0 || !(e2 > 1e-9) ? 1.0 : 0.0);
        er[j] = eta;
        ei[j] = 0.0;
        reX[j] = eta;
    }
    if (fails != 0.0 || !doP)
        return fails == 0.0;
#pragma omp simd reduction(max : fails)
    for (int j = 0; j < np; ++j) {
        // (n^2 + 0i) / (eta + 0i): (n^2 eta + 0) / (eta^2 + 0), never below the flush limit here.
        const double p = n[j] * n[j] * er[j] / (er[j] * er[j]);
        fails = std::max(fails, !(std::fabs(p) > TComplex::kFlushLimit) ? 1.0 : 0.0);
        pr[j] = p;
        pi[j] = 0.0;
        reXP[j] = std::fabs(p);
    }
    return fails == 0.0;
}

// The exit medium's S (and P) admittances and their |Re| at every point.
void exitAdmittances(const double* n, const double* k, Workspace& ws, bool doP, double* reX, double* reXP)
{
    if (consecutive(ws) &&
        losslessExit(ws.np, n + ws.index[0], k + ws.index[0], ws.invariant.data(), doP, ws.etaXr.data(),
                     ws.etaXi.data(), reX, ws.exitPr.data(), ws.exitPi.data(), reXP))
        return;
    for (int j = 0; j < ws.np; ++j) {
        const int m = ws.index[j];
        const TComplex etaX = tiltedAdmittance(n[m], k[m], ws.invariant[j]);
        ws.etaXr[j] = etaX.re;
        ws.etaXi[j] = etaX.im;
        reX[j] = std::fabs(etaX.re);
        if (doP) {
            const TComplex exitP = TComplex(n[m], -k[m]).sqr() / etaX;
            reXP[j] = std::fabs(exitP.re);
            ws.exitPr[j] = exitP.re;
            ws.exitPi[j] = exitP.im;
        }
    }
}

// A lossless material's admittances at every point from its n and k side by side: see
// losslessAdmittances. Without P only the S values and the zero imaginary parts are written.
SV_VECTOR_CLONES bool losslessRoots(int np, const double* __restrict nAt, const double* __restrict kAt,
                                    const double* __restrict invariant, bool doP, double* __restrict er,
                                    double* __restrict ei, double* __restrict pr, double* __restrict pi,
                                    double* __restrict ir, double* __restrict ii, double* __restrict ipr,
                                    double* __restrict ipi)
{
    double fails = 0.0;
    if (!doP) {
#pragma omp simd reduction(max : fails)
        for (int j = 0; j < np; ++j) {
            const double nn = nAt[j] * nAt[j];
            const double e2 = nn - invariant[j] * invariant[j];
            const double root = std::sqrt(e2);
            fails = std::max(fails, kAt[j] != 0.0 || !(e2 > 1e-9) ? 1.0 : 0.0);
            er[j] = root;
            ir[j] = 1.0 / root;
            ei[j] = ii[j] = 0.0;
        }
        return fails == 0.0;
    }
#pragma omp simd reduction(max : fails)
    for (int j = 0; j < np; ++j) {
        const double nn = nAt[j] * nAt[j];
        const double e2 = nn - invariant[j] * invariant[j];
        const double root = std::sqrt(e2);
        const double etaP = nn / root;
        fails = std::max(fails, kAt[j] != 0.0 || !(e2 > 1e-9) || !(etaP * etaP > 1e-9) ? 1.0 : 0.0);
        const double inv = 1.0 / root;
        const double p = nn * inv;
        er[j] = root;
        ir[j] = inv;
        pr[j] = p;
        ipr[j] = 1.0 / p;
        ei[j] = pi[j] = ii[j] = ipi[j] = 0.0;
    }
    return fails == 0.0;
}

// A lossless material's admittances at every point. True when the material has k = 0 and n^2 - a^2
// clear of the division limit at every point (and, with P, N^2 / eta too), so its admittance, phase
// and matrix are real (S and P); else false, the values written left to be overwritten.
bool losslessAdmittances(const double* n, const double* k, Workspace& ws, bool doP, MaterialEta e)
{
    // The points' n and k side by side: in place where the points are consecutive, else gathered.
    const int np = ws.np;
    const double* nAt = n + ws.index[0];
    const double* kAt = k + ws.index[0];
    if (!consecutive(ws)) {
        double* gathered = ws.gatherNK.data();
        for (int j = 0; j < np; ++j) {
            gathered[j] = n[ws.index[j]];
            gathered[np + j] = k[ws.index[j]];
        }
        nAt = gathered;
        kAt = gathered + np;
    }
    return losslessRoots(np, nAt, kAt, ws.invariant.data(), doP, e.er, e.ei, e.pr, e.pi, e.ir, e.ii, e.ipr, e.ipi);
}

// Admittances of material row j at every point; throws ComplexDivisionByZero for an admittance
// whose squared modulus is at most 1e-12, before anything is written to the results.
void materialAdmittances(const double* n, const double* k, Workspace& ws, bool lossless, bool doP,
                         MaterialEta e)
{
    if (lossless) {
        losslessAdmittances(n, k, ws, doP, e);
        return;
    }
    for (int j = 0; j < ws.np; ++j) {
        const int m = ws.index[j];
        const TComplex eta = tiltedAdmittance(n[m], k[m], ws.invariant[j]);
        const TComplex inv = eta.inverse(); // throws ComplexDivisionByZero
        e.er[j] = eta.re;
        e.ei[j] = eta.im;
        e.ir[j] = inv.re;
        e.ii[j] = inv.im;
        if (doP) {
            const TComplex ep = TComplex(n[m], -k[m]).sqr() * inv;
            const TComplex invP = ep.inverse();
            e.pr[j] = ep.re;
            e.pi[j] = ep.im;
            e.ipr[j] = invP.re;
            e.ipi[j] = invP.im;
        }
    }
}

// A lossless layer's off-diagonal parts i sin d / eta and i eta sin d (their imaginary parts).
SV_VECTOR_CLONES void losslessOffDiagonal(int np, const double* __restrict sine, const double* __restrict eta,
                                          const double* __restrict invEta, double* __restrict m12,
                                          double* __restrict m21)
{
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        m12[j] = sine[j] * invEta[j];
        m21[j] = eta[j] * sine[j];
    }
}

// Matrices of a lossless layer: [[cos d, i sin d / eta], [i eta sin d, cos d]] with real eta and
// d, for S and, with the same phase, for P.
void losslessMatrices(int np, double thickness, const double* factor, const MaterialEta& e, bool doP,
                      MatrixBlock s, MatrixBlock p, double* phase, double* sine)
{
    phaseThicknesses(np, thickness, factor, e.er, phase);
    sinCosArray(np, phase, sine, s.cr);
    losslessOffDiagonal(np, sine, e.er, e.ir, s.m12i, s.m21i);
    if (!doP)
        return;
    std::copy_n(s.cr, np, p.cr);
    losslessOffDiagonal(np, sine, e.pr, e.ipr, p.m12i, p.m21i);
}

// A layer's matrix from cos delta = (cx ch, -sx sh) and sin delta = (sx ch, cx sh):
// [[cos, i sin / eta], [i eta sin, cos]] for the admittance (er, ei) with reciprocal (ir, ii).
SV_VECTOR_CLONES void absorbingBlock(int np, const double* __restrict sx, const double* __restrict cx,
                                     const double* __restrict sh, const double* __restrict ch,
                                     const double* __restrict er, const double* __restrict ei,
                                     const double* __restrict ir, const double* __restrict ii,
                                     double* __restrict cr, double* __restrict ci, double* __restrict m12r,
                                     double* __restrict m12i, double* __restrict m21r,
                                     double* __restrict m21i)
{
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        const double snr = sx[j] * ch[j], sni = cx[j] * sh[j];
        cr[j] = cx[j] * ch[j];
        ci[j] = -sx[j] * sh[j];
        // i sin / eta = (-sni + i snr)(ir + i ii)
        m12r[j] = -sni * ir[j] - snr * ii[j];
        m12i[j] = snr * ir[j] - sni * ii[j];
        // i eta sin = i ((er snr - ei sni) + i (er sni + ei snr))
        m21r[j] = -(er[j] * sni + ei[j] * snr);
        m21i[j] = er[j] * snr - ei[j] * sni;
    }
}

// |y| where it is below 15, else 0 (sinhCoshArray's range; such layers are clamped anyway).
SV_VECTOR_CLONES void boundedArguments(int np, const double* __restrict y, double* __restrict out)
{
#pragma omp simd
    for (int j = 0; j < np; ++j)
        out[j] = std::fabs(y[j]) < 15.0 ? y[j] : 0.0;
}

// Whether any point's |sin delta|^2 = sin^2 x + sinh^2 y reaches the opaque limit or |y| >= 15.
SV_VECTOR_CLONES bool anyOpaque(int np, const double* __restrict y, const double* __restrict sx,
                                const double* __restrict sh)
{
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    double any = 0.0;
#pragma omp simd reduction(max : any)
    for (int j = 0; j < np; ++j)
        any = std::max(any, !(std::fabs(y[j]) < 15.0) || sx[j] * sx[j] + sh[j] * sh[j] >= limit2 ? 1.0 : 0.0);
    return any > 0.0;
}

// Matrices of an absorbing layer: complex phase delta = eta pi d / (lambda 500), opaque layers
// clamped to |sin delta| = 1e6; sin and cos of delta from sin and cos of Re delta and sinh and
// cosh of Im delta, each over all points at once.
void absorbingMatrices(int np, double thickness, const double* factor, const MaterialEta& e, bool doP,
                       MatrixBlock s, MatrixBlock p, double* phase, double* trig)
{
    double* y = trig;
    double* sx = trig + np;
    double* cx = trig + 2 * np;
    double* sh = trig + 3 * np;
    double* ch = trig + 4 * np;
    phaseThicknesses(np, thickness, factor, e.er, phase);
    phaseThicknesses(np, thickness, factor, e.ei, y);
    sinCosArray(np, phase, sx, cx);
    boundedArguments(np, y, phase);
    sinhCoshArray(np, phase, sh, ch);
    if (anyOpaque(np, y, sx, sh)) {
        for (int j = 0; j < np; ++j) {
            if (std::fabs(y[j]) < 15.0 && sx[j] * sx[j] + sh[j] * sh[j] < kThickLayerSine * kThickLayerSine)
                continue;
            const TComplex delta(e.er[j] * thickness * factor[j], y[j]);
            const double clamped = clampThickLayerPhase(delta).im;
            sh[j] = std::sinh(clamped);
            ch[j] = std::cosh(clamped);
        }
    }
    absorbingBlock(np, sx, cx, sh, ch, e.er, e.ei, e.ir, e.ii, s.cr, s.ci, s.m12r, s.m12i, s.m21r, s.m21i);
    if (doP)
        absorbingBlock(np, sx, cx, sh, ch, e.pr, e.pi, e.ipr, e.ipi, p.cr, p.ci, p.m12r, p.m12i, p.m21r,
                       p.m21i);
}

// One layer for every point, each loop on its own restrict-qualified arrays so the compiler can
// vectorize it. Each returns the largest |Re X| or |Im X| of X = P11 + P12 etaX over the points (a
// max reduction, which the simd pragma lets the compiler vectorize), or 0 without etaX (xr null).

// A lossless layer [[c, i u], [i v, c]] on a general product.
SV_VECTOR_CLONES double multiplyLossless(int np, double* __restrict a11r, double* __restrict a11i,
                                       double* __restrict a12r, double* __restrict a12i,
                                       double* __restrict a21r, double* __restrict a21i,
                                       double* __restrict a22r, double* __restrict a22i,
                                       const double* __restrict cr, const double* __restrict s12,
                                       const double* __restrict s21, const double* __restrict xr,
                                       const double* __restrict xi)
{
    if (!xr) { // a product whose bound nobody checks
#pragma omp simd
        for (int j = 0; j < np; ++j) {
            const double c = cr[j], u = s12[j], v = s21[j];
            const double n11r = a11r[j] * c - a12i[j] * v, n11i = a11i[j] * c + a12r[j] * v;
            const double n12r = a12r[j] * c - a11i[j] * u, n12i = a12i[j] * c + a11r[j] * u;
            const double n21r = a21r[j] * c - a22i[j] * v, n21i = a21i[j] * c + a22r[j] * v;
            const double n22r = a22r[j] * c - a21i[j] * u, n22i = a22i[j] * c + a21r[j] * u;
            a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
            a21r[j] = n21r, a21i[j] = n21i, a22r[j] = n22r, a22i[j] = n22i;
        }
        return 0.0;
    }
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        const double c = cr[j], u = s12[j], v = s21[j];
        const double n11r = a11r[j] * c - a12i[j] * v, n11i = a11i[j] * c + a12r[j] * v;
        const double n12r = a12r[j] * c - a11i[j] * u, n12i = a12i[j] * c + a11r[j] * u;
        const double n21r = a21r[j] * c - a22i[j] * v, n21i = a21i[j] * c + a22r[j] * v;
        const double n22r = a22r[j] * c - a21i[j] * u, n22i = a22i[j] * c + a21r[j] * u;
        a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
        a21r[j] = n21r, a21i[j] = n21i, a22r[j] = n22r, a22i[j] = n22i;
        const double x = n11r + n12r * xr[j] - n12i * xi[j];
        const double y = n11i + n12r * xi[j] + n12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak;
}

// A lossless layer on a product of lossless layers, [[a, i b], [i c, d]] with a, b, c, d real:
// half the work of the general form.
SV_VECTOR_CLONES double multiplyReal(int np, double* __restrict a, double* __restrict b, double* __restrict c,
                                   double* __restrict d, const double* __restrict cr,
                                   const double* __restrict s12, const double* __restrict s21,
                                   const double* __restrict xr, const double* __restrict xi)
{
    if (!xr) {
#pragma omp simd
        for (int j = 0; j < np; ++j) {
            const double cs = cr[j], u = s12[j], v = s21[j];
            const double na = a[j] * cs - b[j] * v, nb = a[j] * u + b[j] * cs;
            const double nc = c[j] * cs + d[j] * v, nd = d[j] * cs - c[j] * u;
            a[j] = na, b[j] = nb, c[j] = nc, d[j] = nd;
        }
        return 0.0;
    }
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        const double cs = cr[j], u = s12[j], v = s21[j];
        const double na = a[j] * cs - b[j] * v, nb = a[j] * u + b[j] * cs;
        const double nc = c[j] * cs + d[j] * v, nd = d[j] * cs - c[j] * u;
        a[j] = na, b[j] = nb, c[j] = nc, d[j] = nd;
        const double x = na - nb * xi[j];
        const double y = nb * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak;
}

// A general layer [[c, m12], [m21, c]] on a general product.
SV_VECTOR_CLONES double multiplyGeneral(int np, double* __restrict a11r, double* __restrict a11i,
                                      double* __restrict a12r, double* __restrict a12i,
                                      double* __restrict a21r, double* __restrict a21i,
                                      double* __restrict a22r, double* __restrict a22i,
                                      const double* __restrict cr, const double* __restrict ci,
                                      const double* __restrict b12r, const double* __restrict b12i,
                                      const double* __restrict b21r, const double* __restrict b21i,
                                      const double* __restrict xr, const double* __restrict xi)
{
// P := P M at point j, in place in the 8 arrays (a macro, so that the loops below stay simple
// enough to vectorize).
#define SV_GENERAL_STEP                                                                                      \
    const LaneMatrix2<double> n =                                                                            \
        laneProduct(LaneMatrix2<double>{a11r[j], a11i[j], a12r[j], a12i[j], a21r[j], a21i[j], a22r[j], a22i[j]}, \
                    {cr[j], ci[j], b12r[j], b12i[j], b21r[j], b21i[j], cr[j], ci[j]});                         \
    a11r[j] = n.m11r, a11i[j] = n.m11i, a12r[j] = n.m12r, a12i[j] = n.m12i;                                  \
    a21r[j] = n.m21r, a21i[j] = n.m21i, a22r[j] = n.m22r, a22i[j] = n.m22i;
    if (!xr) {
#pragma omp simd
        for (int j = 0; j < np; ++j) {
            SV_GENERAL_STEP
        }
        return 0.0;
    }
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        SV_GENERAL_STEP
        const double x = n.m11r + n.m12r * xr[j] - n.m12i * xi[j];
        const double y = n.m11i + n.m12r * xi[j] + n.m12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
#undef SV_GENERAL_STEP
    return peak;
}

// The first row of P := P x M alone (each value as the full products give it), for a running
// product whose second row is formed later from the product after the varied layer; returns the
// same largest |Re X| or |Im X|, which depends on the first row only.
SV_VECTOR_CLONES double multiplyRowLossless(int np, double* __restrict a11r, double* __restrict a11i,
                                            double* __restrict a12r, double* __restrict a12i,
                                            const double* __restrict cr, const double* __restrict s12,
                                            const double* __restrict s21, const double* __restrict xr,
                                            const double* __restrict xi)
{
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        const double c = cr[j], u = s12[j], v = s21[j];
        const double n11r = a11r[j] * c - a12i[j] * v, n11i = a11i[j] * c + a12r[j] * v;
        const double n12r = a12r[j] * c - a11i[j] * u, n12i = a12i[j] * c + a11r[j] * u;
        a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
        const double x = n11r + n12r * xr[j] - n12i * xi[j];
        const double y = n11i + n12r * xi[j] + n12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak;
}

SV_VECTOR_CLONES double multiplyRowReal(int np, double* __restrict a, double* __restrict b,
                                        const double* __restrict cr, const double* __restrict s12,
                                        const double* __restrict s21, const double* __restrict xr,
                                        const double* __restrict xi)
{
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        const double cs = cr[j], u = s12[j], v = s21[j];
        const double na = a[j] * cs - b[j] * v, nb = a[j] * u + b[j] * cs;
        a[j] = na, b[j] = nb;
        const double x = na - nb * xi[j];
        const double y = nb * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak;
}

SV_VECTOR_CLONES double multiplyRowGeneral(int np, double* __restrict a11r, double* __restrict a11i,
                                           double* __restrict a12r, double* __restrict a12i,
                                           const double* __restrict cr, const double* __restrict ci,
                                           const double* __restrict b12r, const double* __restrict b12i,
                                           const double* __restrict b21r, const double* __restrict b21i,
                                           const double* __restrict xr, const double* __restrict xi)
{
    double peak = 0.0;
#pragma omp simd reduction(max : peak)
    for (int j = 0; j < np; ++j) {
        const double c_r = cr[j], c_i = ci[j];
        const double ur = b12r[j], ui = b12i[j], vr = b21r[j], vi = b21i[j];
        const double n11r = a11r[j] * c_r - a11i[j] * c_i + a12r[j] * vr - a12i[j] * vi;
        const double n11i = a11r[j] * c_i + a11i[j] * c_r + a12r[j] * vi + a12i[j] * vr;
        const double n12r = a11r[j] * ur - a11i[j] * ui + a12r[j] * c_r - a12i[j] * c_i;
        const double n12i = a11r[j] * ui + a11i[j] * ur + a12r[j] * c_i + a12i[j] * c_r;
        a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
        const double x = n11r + n12r * xr[j] - n12i * xi[j];
        const double y = n11i + n12r * xi[j] + n12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak;
}

double multiplyRowAll(int np, double* prod, MatrixBlock m, bool lossless, bool allReal, const double* xr,
                      const double* xi)
{
    const auto n = static_cast<std::size_t>(np);
    if (allReal)
        return multiplyRowReal(np, prod, prod + 3 * n, m.cr, m.m12i, m.m21i, xr, xi);
    if (lossless)
        return multiplyRowLossless(np, prod, prod + n, prod + 2 * n, prod + 3 * n, m.cr, m.m12i, m.m21i, xr,
                                   xi);
    return multiplyRowGeneral(np, prod, prod + n, prod + 2 * n, prod + 3 * n, m.cr, m.ci, m.m12r, m.m12i,
                              m.m21r, m.m21i, xr, xi);
}

// The second row of a running product from its second row at the varied layer (held in prod) and
// the product after it: (P21, P22) := (P21, P22) x suffix, at the points not stopped.
SV_VECTOR_CLONES void completeSecondRow(int np, double* __restrict p21r, double* __restrict p21i,
                                        double* __restrict p22r, double* __restrict p22i,
                                        const double* __restrict s11r, const double* __restrict s11i,
                                        const double* __restrict s12r, const double* __restrict s12i,
                                        const double* __restrict s21r, const double* __restrict s21i,
                                        const double* __restrict s22r, const double* __restrict s22i)
{
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        const double ar = p21r[j], ai = p21i[j], br = p22r[j], bi = p22i[j];
        p21r[j] = ar * s11r[j] - ai * s11i[j] + br * s21r[j] - bi * s21i[j];
        p21i[j] = ar * s11i[j] + ai * s11r[j] + br * s21i[j] + bi * s21r[j];
        p22r[j] = ar * s12r[j] - ai * s12i[j] + br * s22r[j] - bi * s22i[j];
        p22i[j] = ar * s12i[j] + ai * s12r[j] + br * s22i[j] + bi * s22r[j];
    }
}

// P := P x M for every point; returns the largest |Re X| or |Im X| over the points. allReal: every
// layer of the product is lossless, so P11 and P22 are real and P12 and P21 imaginary.
double multiplyAll(int np, double* prod, MatrixBlock m, bool lossless, bool allReal, const double* xr,
                 const double* xi)
{
    const auto n = static_cast<std::size_t>(np);
    double* a[8];
    for (std::size_t q = 0; q < 8; ++q)
        a[q] = prod + q * n;
    if (allReal)
        return multiplyReal(np, a[0], a[3], a[5], a[6], m.cr, m.m12i, m.m21i, xr, xi);
    if (lossless)
        return multiplyLossless(np, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], m.cr, m.m12i, m.m21i, xr,
                                xi);
    return multiplyGeneral(np, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], m.cr, m.ci, m.m12r, m.m12i,
                           m.m21r, m.m21i, xr, xi);
}

// Records the points whose product just left the bound; returns how many points have stopped.
// With suffix, prod's second row is the one at the varied layer and suffix the product after it.
int recordStops(const Workspace& ws, const double* prod, double* frozen, char* stopped, int alreadyStopped,
                const double* suffix = nullptr)
{
    const auto n = static_cast<std::size_t>(ws.np);
    int count = alreadyStopped;
    for (int j = 0; j < ws.np; ++j) {
        if (stopped[j])
            continue;
        const double p11r = prod[j], p11i = prod[n + j], p12r = prod[2 * n + j], p12i = prod[3 * n + j];
        const double x = p11r + p12r * ws.etaXr[j] - p12i * ws.etaXi[j];
        const double y = p11i + p12r * ws.etaXi[j] + p12i * ws.etaXr[j];
        if (std::fabs(x) > ws.bound || std::fabs(y) > ws.bound) {
            stopped[j] = 1;
            frozen[j] = p11r;
            frozen[n + j] = p11i;
            if (suffix) { // P21 from the second row at the varied layer and the product after it
                const double ar = prod[4 * n + j], ai = prod[5 * n + j], br = prod[6 * n + j],
                             bi = prod[7 * n + j];
                const double s11r = suffix[j], s11i = suffix[n + j], s21r = suffix[4 * n + j],
                             s21i = suffix[5 * n + j];
                frozen[2 * n + j] = ar * s11r - ai * s11i + br * s21r - bi * s21i;
                frozen[3 * n + j] = ar * s11i + ai * s11r + br * s21i + bi * s21r;
            } else {
                frozen[2 * n + j] = prod[4 * n + j];
                frozen[3 * n + j] = prod[5 * n + j];
            }
            ++count;
        }
    }
    return count;
}

void setIdentity(std::vector<double>& prod, int np)
{
    std::fill(prod.begin(), prod.end(), 0.0);
    std::fill_n(prod.begin(), np, 1.0);
    std::fill_n(prod.begin() + 6 * static_cast<std::ptrdiff_t>(np), np, 1.0);
}

void endOfProduct(const Workspace& ws, const std::vector<double>& prod, const std::vector<double>& frozen,
                  const std::vector<char>& stopped, int j, TComplex& p11, TComplex& p12, TComplex& p21,
                  TComplex& p22)
{
    const auto n = static_cast<std::size_t>(ws.np);
    if (stopped[j]) {
        p11 = p12 = TComplex(frozen[j], frozen[n + j]);
        p21 = p22 = TComplex(frozen[2 * n + j], frozen[3 * n + j]);
        return;
    }
    p11 = TComplex(prod[j], prod[n + j]);
    p12 = TComplex(prod[2 * n + j], prod[3 * n + j]);
    p21 = TComplex(prod[4 * n + j], prod[5 * n + j]);
    p22 = TComplex(prod[6 * n + j], prod[7 * n + j]);
}

} // namespace

struct KernelWorkspace::ManyPoints
{
    Workspace ws;
    LayerReuse plan;
    std::vector<double> exitReX, exitReXP;
    CarryBuild carryBuild = CarryBuild::Automatic;
};

void setCarryBuild(EngineState& st, CarryBuild build)
{
    st.kernel.manyPoints().carryBuild = build;
}

KernelWorkspace::ManyPoints& KernelWorkspace::manyPoints()
{
    if (!m_manyPoints)
        m_manyPoints.reset(new ManyPoints);
    return *m_manyPoints;
}

void KernelWorkspace::ManyPointsDeleter::operator()(ManyPoints* p) const
{
    delete p;
}

namespace {

// A product's matrix at point j of the 8 arrays.
Matrix2 matrixAt(const std::vector<double>& prod, int np, int j)
{
    const auto n = static_cast<std::size_t>(np);
    const auto at = [&](std::size_t q) { return prod[q * n + j]; };
    return {TComplex(at(0), at(1)), TComplex(at(2), at(3)), TComplex(at(4), at(5)), TComplex(at(6), at(7))};
}

// The sweep of MatrixPoints; with a variation cache it also keeps, per point and polarization, the
// product before the varied layer, the product after it and a stopped product's frozen matrix,
// with the variation's first-sweep bound on the running product.
// Whether every point (S, and P with doP) finished in the vector pass: no division guard and no
// stopped product sent one to the scalar path.
SV_VECTOR_CLONES bool allFinishedInVectors(const Workspace& ws, bool doP)
{
    const int np = ws.np;
    const double* need = ws.needScalar.data();
    const char* stoppedS = ws.stoppedS.data();
    const char* stoppedP = ws.stoppedP.data();
    double any = 0.0;
    for (int j = 0; j < np; ++j)
        any = std::max(any, need[j] != 0.0 || stoppedS[j] ? 1.0 : 0.0);
    if (doP)
        for (int j = 0; j < np; ++j)
            any = std::max(any, need[np + j] != 0.0 || stoppedP[j] ? 1.0 : 0.0);
    return any == 0.0;
}

// TComplex's flush of every value of x[0..count): parts of magnitude at most its limit become 0.
SV_VECTOR_CLONES void flushSmallParts(int count, double* __restrict x)
{
#pragma omp simd
    for (int j = 0; j < count; ++j)
        x[j] = TComplex::flush(x[j]);
}

// One quantity of every point into its S, P and mean rows, as writePointQuantities writes it: S
// everywhere without P; with P the P value and the mean (S + P) / 2.
SV_VECTOR_CLONES void writeQuantityRows(int np, const double* __restrict sv, const double* __restrict pv,
                                        double* __restrict outS, double* __restrict outP,
                                        double* __restrict outMean)
{
    if (!pv) {
#pragma omp simd
        for (int j = 0; j < np; ++j)
            outS[j] = outP[j] = outMean[j] = sv[j];
        return;
    }
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        outS[j] = sv[j];
        outP[j] = pv[j];
        outMean[j] = (sv[j] + pv[j]) / 2.0;
    }
}

// The results of points that all finished in the vector pass and lie side by side: R, T and A as
// requested, row by row, and the input admittances of the last point, as the point-by-point writes
// leave them.
void writeFinishedPoints(EngineState& st, const QuantityRequest& req, int side, const Workspace& ws, bool doP)
{
    const int np = ws.np;
    const auto nf = static_cast<std::size_t>(np);
    const double* fin = ws.finish.data();
    const int m0 = ws.index[0];
    auto& res = st.SpectralResults;
    auto write = [&](int qty, std::size_t slot) {
        writeQuantityRows(np, fin + slot * nf, doP ? fin + (5 + slot) * nf : nullptr, res[kPolS][qty][side].data() + m0,
                          res[kPolP][qty][side].data() + m0, res[kPolMean][qty][side].data() + m0);
    };
    if (req.wantR())
        write(kQtyR, 1);
    if (req.wantT())
        write(kQtyT, 2);
    if (req.plotQuantity == 2)
        write(kQtyA, 3);
    st.InputAdmittanceReS = std::fabs(fin[4 * nf + nf - 1]);
    st.InputAdmittanceReP = doP ? std::fabs(fin[9 * nf + nf - 1]) : st.InputAdmittanceReS;
}

// The results point by point: from the vector pass where a point finished there, else from its
// stack end (carried, or its possibly stopped product) through the scalar functions.
void finishPointByPoint(EngineState& st, const QuantityRequest& req, int side, const Workspace& ws, bool doP,
                        bool vectorFinish, bool carried, const double* exitReX, const double* exitReXP)
{
    const int np = ws.np;
    const auto nf = static_cast<std::size_t>(np);
    const double* fin = ws.finish.data();
    const double* needS = ws.needScalar.data();
    const double* needP = needS + nf;
    const auto exitPAt = [&](int j) { return TComplex(ws.exitPr[j], ws.exitPi[j]); };
    for (int j = 0; j < np; ++j) {
        const int m = ws.index[j];
        if (vectorFinish && needS[j] == 0.0 && !ws.stoppedS[j] &&
            (!doP || (needP[j] == 0.0 && !ws.stoppedP[j]))) {
            PointQuantities qs, qp;
            qs.r = fin[nf + j], qs.t = fin[2 * nf + j], qs.a = fin[3 * nf + j];
            st.InputAdmittanceReS = std::fabs(fin[4 * nf + j]);
            st.InputAdmittanceReP = st.InputAdmittanceReS;
            if (doP) {
                qp.r = fin[6 * nf + j], qp.t = fin[7 * nf + j], qp.a = fin[8 * nf + j];
                st.InputAdmittanceReP = std::fabs(fin[9 * nf + j]);
            }
            writePointQuantities(st, req, side, m, qs, doP ? &qp : nullptr);
            continue;
        }
        const TComplex etaX(ws.etaXr[j], ws.etaXi[j]);
        // One polarization's stack end: carried, or from its (stopped) product.
        auto endOf = [&](int pol, TComplex exit) {
            if (carried) {
                const double* b = ws.bc.data() + 4 * nf * pol;
                return stackEnd(TComplex(b[j], b[nf + j]), TComplex(b[2 * nf + j], b[3 * nf + j]));
            }
            TComplex p11, p12, p21, p22;
            endOfProduct(ws, pol == 0 ? ws.prodS : ws.prodP, pol == 0 ? ws.frozenS : ws.frozenP,
                         pol == 0 ? ws.stoppedS : ws.stoppedP, j, p11, p12, p21, p22);
            return stackEnd(p11, p12, p21, p22, exit);
        };
        const StackEnd endS = endOf(0, etaX);
        const PointQuantities qs = pointQuantities(req, endS, etaX, exitReX[j], st.EntryAdmittanceS[m]);
        PointQuantities qp;
        st.InputAdmittanceReS = std::fabs(endS.y.re);
        st.InputAdmittanceReP = st.InputAdmittanceReS;
        if (doP) {
            const StackEnd endP = endOf(1, exitPAt(j));
            qp = pointQuantities(req, endP, exitPAt(j), exitReXP[j], st.EntryAdmittanceP[m]);
            st.InputAdmittanceReP = std::fabs(endP.y.re);
        }
        writePointQuantities(st, req, side, m, qs, doP ? &qp : nullptr);
    }
}

void sweepPoints(EngineState& st, int first, int last, const bool* include, VariationCache* split, int varied)
{
    const int side = st.CalcSide == 2 ? 2 : 1;
    const int count = st.LayerCount[side];
    const bool doP = st.CalcAngle != 0.0;

    KernelWorkspace::ManyPoints& w = st.kernel.manyPoints();
    Workspace& ws = w.ws;
    LayerReuse& plan = w.plan;
    int np = 0;
    for (int m = first; m <= last; ++m)
        np += (!include || include[m]) ? 1 : 0;
    if (np == 0)
        return;
    ws.size(np, count);
    ws.bound = split ? kFirstSweepOverflow : kProductOverflow;
    {
        int j = 0;
        for (int m = first; m <= last; ++m)
            if (!include || include[m])
                ws.index[j++] = m;
        pointConstants(st, ws);
    }
    if (split) {
        // A variation's first sweep loads the tables of the first layer of each material name only;
        // the reuse follows the names (layers of one name hold the same constants there).
        plan.firstMaterial.assign(split->firstOfMaterial.begin(), split->firstOfMaterial.begin() + count + 1);
        plan.firstIdentical.assign(split->firstIdentical.begin(), split->firstIdentical.begin() + count + 1);
        plan.reusedLater.assign(count + 1, 0);
        for (int i = 1; i <= count; ++i)
            if (plan.firstIdentical[i] < i)
                plan.reusedLater[plan.firstIdentical[i]] = 1;
    } else {
        plan.build(st, side, count, ws.index.data(), np);
    }

    // Exit medium.
    std::vector<double>&exitReX = w.exitReX, &exitReXP = w.exitReXP;
    exitReX.resize(np);
    exitReXP.resize(np);
    exitAdmittances(st.NTable[count + 1], st.KTable[count + 1], ws, doP, exitReX.data(), exitReXP.data());
    const auto exitPAt = [&](int j) { return TComplex(ws.exitPr[j], ws.exitPi[j]); };
    if (split) // a variation's cached steps close their products with these
        for (int j = 0; j < np; ++j) {
            const int m = ws.index[j];
            split->etaX[m] = TComplex(ws.etaXr[j], ws.etaXi[j]);
            split->reX[m] = exitReX[j];
            if (doP) {
                split->etaXP[m] = exitPAt(j);
                split->reXP[m] = exitReXP[j];
            }
        }

    // Admittances of every material, checked before anything is written.
    int etaSlots = 0;
    for (int i = 1; i <= count; ++i)
        if (plan.firstMaterial[i] == i && etaSlots < kMaxCachedBlocks)
            ws.etaSlot[i] = etaSlots++;
    const std::size_t etaStride = static_cast<std::size_t>(kEtaArrays) * np;
    ws.etaCache.resize(etaStride * std::max(etaSlots, 1));
    std::vector<double> etaTemp;
    for (int i = 1; i <= count; ++i) {
        if (plan.firstMaterial[i] != i)
            continue;
        if (ws.etaSlot[i] < 0)
            etaTemp.resize(etaStride);
        double* base = ws.etaSlot[i] >= 0 ? ws.etaCache.data() + etaStride * ws.etaSlot[i] : etaTemp.data();
        ws.materialLossless[i] = losslessAdmittances(st.NTable[i], st.KTable[i], ws, doP, MaterialEta(base, np));
        if (!ws.materialLossless[i])
            materialAdmittances(st.NTable[i], st.KTable[i], ws, false, doP, MaterialEta(base, np));
        if (split && i == plan.firstMaterial[varied]) { // the varied layer's, for the variation's steps
            const MaterialEta e(base, np);
            for (int j = 0; j < np; ++j) {
                split->etaV[ws.index[j]] = TComplex(e.er[j], e.ei[j]);
                if (doP)
                    split->etaVP[ws.index[j]] = TComplex(e.pr[j], e.pi[j]);
            }
        }
    }
    bool allReal = true;
    for (int i = 1; i <= count; ++i)
        allReal = allReal && ws.materialLossless[plan.firstMaterial[i]];
    // Where the running product provably stays below its stop at every point, [B; C] carried up
    // from the exit medium gives the same values with half the work; else the product below.
    bool carried = false;
    {
        bool allKept = true;
        for (int i = 1; i <= count; ++i)
            allKept = allKept && ws.etaSlot[plan.firstMaterial[i]] >= 0;
        if (allKept) {
            ws.carryMaterial.resize(std::max(etaSlots, 1));
            ws.carryLayer.assign(count + 1, nullptr);
            ws.carryThickness.assign(count + 1, 0.0);
            for (int i = 1; i <= count; ++i) {
                const int mat = plan.firstMaterial[i];
                if (mat == i) {
                    const MaterialEta e(ws.etaCache.data() + etaStride * ws.etaSlot[i], np);
                    ws.carryMaterial[ws.etaSlot[i]] = {e.er, e.ei,  e.pr,  e.pi,
                                                       e.ir, e.ii, e.ipr, e.ipi, ws.materialLossless[i] != 0};
                }
                ws.carryLayer[i] = &ws.carryMaterial[ws.etaSlot[mat]];
                ws.carryThickness[i] = st.LayerPhysicalThickness[side][i];
            }
            CarryStack cs;
            cs.np = np;
            cs.count = count;
            cs.doP = doP;
            cs.factor = ws.factor.data();
            cs.exitS[0] = ws.etaXr.data(), cs.exitS[1] = ws.etaXi.data();
            cs.exitP[0] = ws.exitPr.data(), cs.exitP[1] = ws.exitPi.data();
            cs.owner = plan.firstIdentical.data();
            cs.thickness = ws.carryThickness.data();
            cs.material = ws.carryLayer.data();
            cs.build = w.carryBuild;
            ws.carryPlan.build(cs);
            // A tenth of the stop: the carried values' rounding stays far from it.
            if (carryStaysBelow(cs, ws.carryPlan, true, ws.bound / 10.0)) {
                if (split) {
                    // No point's product reaches the first sweep's stop: the cache's products
                    // from the same lanes, and the stack's [B; C] from them.
                    const auto n = static_cast<std::size_t>(np);
                    ws.splitOut.resize(24 * n);
                    carrySplitPoints(cs, varied, {ws.splitOut.data(), ws.splitOut.data() + 16 * n, ws.bc.data()},
                                     ws.carryScratch);
                } else {
                    carryPoints(cs, ws.bc.data(), ws.carryScratch);
                }
                carried = true;
            }
        }
    }

    int layerSlots = 0;
    for (int i = 1; i <= count; ++i)
        if (plan.reusedLater[i] && layerSlots < kMaxCachedBlocks)
            ws.cacheSlot[i] = layerSlots++;
    ws.cache.resize(static_cast<std::size_t>(12 * np) * std::max(layerSlots, 1));

    if (!carried) {
        setIdentity(ws.prodS, np);
        setIdentity(ws.prodP, np);
    }
    std::fill(ws.stoppedS.begin(), ws.stoppedS.end(), 0);
    std::fill(ws.stoppedP.begin(), ws.stoppedP.end(), 0);
    int stoppedS = 0, stoppedP = 0;
    if (split && !carried) {
        ws.suffixS.resize(8 * static_cast<std::size_t>(np));
        ws.suffixP.resize(8 * static_cast<std::size_t>(np));
        setIdentity(ws.suffixS, np);
        setIdentity(ws.suffixP, np);
        for (int j = 0; j < np; ++j)
            split->prefix[0][ws.index[j]] = split->prefix[1][ws.index[j]] = Matrix2{};
    }

    for (int i = 1; !carried && i <= count; ++i) {
        const int mat = plan.firstMaterial[i];
        const int same = plan.firstIdentical[i];
        const bool lossless = ws.materialLossless[mat];
        double* blocks = nullptr;
        if (same < i && ws.cacheSlot[same] >= 0) {
            blocks = ws.cache.data() + static_cast<std::size_t>(12 * np) * ws.cacheSlot[same];
        } else {
            const int owner = same; // the layer whose thickness this matrix has
            blocks = ws.cacheSlot[owner] >= 0
                         ? ws.cache.data() + static_cast<std::size_t>(12 * np) * ws.cacheSlot[owner]
                         : ws.scratch.data();
            double* base = nullptr;
            if (ws.etaSlot[mat] >= 0) {
                base = ws.etaCache.data() + etaStride * ws.etaSlot[mat];
            } else {
                etaTemp.resize(etaStride);
                base = etaTemp.data();
                materialAdmittances(st.NTable[mat], st.KTable[mat], ws, lossless, doP, MaterialEta(base, np));
            }
            const MaterialEta e(base, np);
            const double d = st.LayerPhysicalThickness[side][owner];
            const MatrixBlock bs = ws.block(blocks);
            const MatrixBlock bp = ws.block(blocks + 6 * np);
            if (lossless)
                losslessMatrices(np, d, ws.factor.data(), e, doP, bs, bp, ws.phase.data(), ws.sine.data());
            else
                absorbingMatrices(np, d, ws.factor.data(), e, doP, bs, bp, ws.phase.data(), ws.trig.data());
        }
        if (split && i > varied) {
            // After the varied layer: the product of these layers alone (which a variation's steps
            // keep), and of the running product only its first row, which its bound depends on; its
            // second row is formed from the one at the varied layer and that product.
            multiplyAll(np, ws.suffixS.data(), ws.block(blocks), lossless, allReal, nullptr, nullptr);
            if (doP)
                multiplyAll(np, ws.suffixP.data(), ws.block(blocks + 6 * np), lossless, allReal, nullptr,
                            nullptr);
            if (stoppedS < np && multiplyRowAll(np, ws.prodS.data(), ws.block(blocks), lossless, allReal,
                                                ws.etaXr.data(), ws.etaXi.data()) > ws.bound)
                stoppedS = recordStops(ws, ws.prodS.data(), ws.frozenS.data(), ws.stoppedS.data(), stoppedS,
                                       ws.suffixS.data());
            if (doP && stoppedP < np &&
                multiplyRowAll(np, ws.prodP.data(), ws.block(blocks + 6 * np), lossless, allReal,
                               ws.etaXr.data(), ws.etaXi.data()) > ws.bound)
                stoppedP = recordStops(ws, ws.prodP.data(), ws.frozenP.data(), ws.stoppedP.data(), stoppedP,
                                       ws.suffixP.data());
        } else {
            if (stoppedS < np && multiplyAll(np, ws.prodS.data(), ws.block(blocks), lossless, allReal,
                                             ws.etaXr.data(), ws.etaXi.data()) > ws.bound)
                stoppedS = recordStops(ws, ws.prodS.data(), ws.frozenS.data(), ws.stoppedS.data(), stoppedS);
            if (doP && stoppedP < np &&
                multiplyAll(np, ws.prodP.data(), ws.block(blocks + 6 * np), lossless, allReal,
                            ws.etaXr.data(), ws.etaXi.data()) > ws.bound)
                stoppedP = recordStops(ws, ws.prodP.data(), ws.frozenP.data(), ws.stoppedP.data(), stoppedP);
        }
        if (split && i == varied - 1)
            for (int j = 0; j < np; ++j) {
                split->prefix[0][ws.index[j]] = matrixAt(ws.prodS, np, j);
                if (doP)
                    split->prefix[1][ws.index[j]] = matrixAt(ws.prodP, np, j);
            }
        if (stoppedS == np && (!doP || stoppedP == np))
            break;
    }
    if (split && !carried && varied < count) {
        // The running products' second rows (stopped points keep their frozen matrices).
        const auto n = static_cast<std::size_t>(np);
        for (int pol = 0; pol < (doP ? 2 : 1); ++pol) {
            double* prod = (pol == 0 ? ws.prodS : ws.prodP).data();
            const double* sfx = (pol == 0 ? ws.suffixS : ws.suffixP).data();
            completeSecondRow(np, prod + 4 * n, prod + 5 * n, prod + 6 * n, prod + 7 * n, sfx, sfx + n,
                              sfx + 2 * n, sfx + 3 * n, sfx + 4 * n, sfx + 5 * n, sfx + 6 * n, sfx + 7 * n);
        }
    }

    const QuantityRequest req{st.PlotQuantity, st.SideCount, st.AllQuantities};
    // R, T and A at every point at once; phases, stopped products and points a division guard
    // stops take the scalar path below.
    const bool vectorFinish = !req.all && req.plotQuantity >= 0 && req.plotQuantity <= 2;
    const auto nf = static_cast<std::size_t>(np);
    double* fin = ws.finish.data();
    double* needS = ws.needScalar.data();
    double* needP = needS + nf;
    if (vectorFinish) {
        for (int j = 0; j < np; ++j) {
            fin[j] = st.EntryAdmittanceS[ws.index[j]];
            fin[5 * nf + j] = st.EntryAdmittanceP[ws.index[j]];
        }
        const bool wantTA = req.wantT() || req.wantA();
        if (!carried) {
            stackEndPoints(np, ws.prodS.data(), ws.etaXr.data(), ws.etaXi.data(), ws.bc.data());
            if (doP)
                stackEndPoints(np, ws.prodP.data(), ws.exitPr.data(), ws.exitPi.data(), ws.bc.data() + 4 * nf);
        }
        finishPoints(np, ws.bc.data(), ws.etaXr.data(), exitReX.data(), fin, wantTA, fin + nf, fin + 2 * nf,
                     fin + 3 * nf, fin + 4 * nf, needS);
        if (doP)
            finishPoints(np, ws.bc.data() + 4 * nf, ws.exitPr.data(), exitReXP.data(), fin + 5 * nf, wantTA,
                         fin + 6 * nf, fin + 7 * nf, fin + 8 * nf, fin + 9 * nf, needP);
    }
    if (vectorFinish && consecutive(ws) && allFinishedInVectors(ws, doP)) {
        writeFinishedPoints(st, req, side, ws, doP);
    } else {
        finishPointByPoint(st, req, side, ws, doP, vectorFinish, carried, exitReX.data(), exitReXP.data());
    }
    if (!split)
        return;
    const auto n = static_cast<std::size_t>(np);
    if (carried) {
        // The parts flushed as TComplex flushes them, in one pass over the arrays; then copied
        // point by point as they are.
        flushSmallParts(24 * np, ws.splitOut.data());
        for (int pol = 0; pol < (doP ? 2 : 1); ++pol) {
            const double* prefix = ws.splitOut.data() + 8 * n * pol;
            const double* suffix = ws.splitOut.data() + 16 * n + 4 * n * pol;
            for (int j = 0; j < np; ++j) {
                const int m = ws.index[j];
                split->overflow[pol][m] = 0;
                Matrix2& x = split->prefix[pol][m];
                x.m11.re = prefix[j], x.m11.im = prefix[n + j];
                x.m12.re = prefix[2 * n + j], x.m12.im = prefix[3 * n + j];
                x.m21.re = prefix[4 * n + j], x.m21.im = prefix[5 * n + j];
                x.m22.re = prefix[6 * n + j], x.m22.im = prefix[7 * n + j];
                SuffixEnd& after = split->suffix[pol][m];
                after.b.re = suffix[j], after.b.im = suffix[n + j];
                after.c.re = suffix[2 * n + j], after.c.im = suffix[3 * n + j];
            }
        }
        return;
    }
    for (int pol = 0; pol < (doP ? 2 : 1); ++pol) {
        const std::vector<double>& frozen = pol == 0 ? ws.frozenS : ws.frozenP;
        const std::vector<char>& stopped = pol == 0 ? ws.stoppedS : ws.stoppedP;
        const std::vector<double>& suffix = pol == 0 ? ws.suffixS : ws.suffixP;
        for (int j = 0; j < np; ++j) {
            const int m = ws.index[j];
            split->overflow[pol][m] = stopped[j];
            if (stopped[j]) {
                const TComplex f11(frozen[j], frozen[n + j]), f21(frozen[2 * n + j], frozen[3 * n + j]);
                split->frozen[pol][m] = Matrix2{f11, f11, f21, f21};
                split->suffix[pol][m] = SuffixEnd{};
            } else {
                // [B; C] of the layers after the varied one: their product times [1; etaX].
                const Matrix2 after = matrixAt(suffix, np, j);
                const TComplex exit = pol == 0 ? TComplex(ws.etaXr[j], ws.etaXi[j]) : exitPAt(j);
                split->suffix[pol][m] =
                    SuffixEnd{after.m11 + after.m12 * exit, after.m21 + after.m22 * exit};
            }
        }
    }
}

} // namespace

void MatrixPoints(EngineState& st, int first, int last, const bool* include)
{
    sweepPoints(st, first, last, include, nullptr, 0);
}

void MatrixPointsVariation(EngineState& st, VariationCache& cache, int variedLayer)
{
    sweepPoints(st, 1, st.PointCount, nullptr, &cache, variedLayer);
}
