// The kernel across many points at once: per layer, one pass over the points, so the loops run on
// contiguous arrays the compiler can vectorize. Gives Matrix's results at every point.

#include "core/vurazo/Matrix.h"

#include "core/vurazo/KernelMath.h"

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
    std::vector<int> index;
    std::vector<double> lambda, invariant, factor;
    std::vector<double> etaXr, etaXi;
    std::vector<double> prodS, prodP;     // 8 arrays each: p11r p11i p12r p12i p21r p21i p22r p22i
    std::vector<double> frozenS, frozenP; // p11r p11i p21r p21i at the stop
    std::vector<char> stoppedS, stoppedP;
    std::vector<double> scratch;     // one layer's S and P blocks
    std::vector<double> phase, sine; // one layer's phase thickness and its sine at every point
    std::vector<double> cache;       // blocks of reused layers
    std::vector<double> etaCache;    // per material: eta r, i and P eta r, i
    std::vector<int> cacheSlot, etaSlot;
    std::vector<char> materialLossless;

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
        prodS.resize(8 * n);
        prodP.resize(8 * n);
        frozenS.resize(4 * n);
        frozenP.resize(4 * n);
        stoppedS.resize(n);
        stoppedP.resize(n);
        scratch.resize(12 * n);
        phase.resize(n);
        sine.resize(n);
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

// True when the material has k = 0 and n^2 - a^2 clear of the division limit at every point, so
// its admittance, phase and matrix are real (S and P).
bool isLossless(const double* n, const double* k, const Workspace& ws)
{
    for (int j = 0; j < ws.np; ++j) {
        const int m = ws.index[j];
        const double a = ws.invariant[j];
        const double e2 = n[m] * n[m] - a * a;
        if (k[m] != 0.0 || !(e2 > 1e-9))
            return false;
        const double etaP = n[m] * n[m] / std::sqrt(e2);
        if (!(etaP * etaP > 1e-9))
            return false;
    }
    return true;
}

// Admittances of material row j at every point: S (er, ei) and P = N^2 / eta (pr, pi).
void materialAdmittances(const double* n, const double* k, const Workspace& ws, bool lossless, bool doP,
                         double* er, double* ei, double* pr, double* pi)
{
    for (int j = 0; j < ws.np; ++j) {
        const int m = ws.index[j];
        if (lossless) {
            const double a = ws.invariant[j];
            er[j] = std::sqrt(n[m] * n[m] - a * a);
            ei[j] = 0.0;
            pr[j] = n[m] * n[m] / er[j];
            pi[j] = 0.0;
            continue;
        }
        const TComplex eta = tiltedAdmittance(n[m], k[m], ws.invariant[j]);
        if (eta.norm() <= TComplex::kDivisionLimit)
            throw ComplexDivisionByZero();
        er[j] = eta.re;
        ei[j] = eta.im;
        if (doP) {
            const TComplex ep = TComplex(n[m], -k[m]).sqr() / eta;
            if (ep.norm() <= TComplex::kDivisionLimit)
                throw ComplexDivisionByZero();
            pr[j] = ep.re;
            pi[j] = ep.im;
        }
    }
}

// Matrices of a lossless layer: [[cos d, i sin d / eta], [i eta sin d, cos d]] with real eta and
// d, for S and, with the same phase, for P (admittance pr).
void losslessMatrices(int np, double thickness, const double* __restrict factor, const double* __restrict er,
                      const double* __restrict pr, bool doP, MatrixBlock s, MatrixBlock p,
                      double* __restrict phase, double* __restrict sine)
{
    for (int j = 0; j < np; ++j)
        phase[j] = er[j] * thickness * factor[j];
    double* __restrict c = s.cr;
    sinCosArray(np, phase, sine, c);
    double* __restrict s12 = s.m12i;
    double* __restrict s21 = s.m21i;
    for (int j = 0; j < np; ++j) {
        s12[j] = sine[j] / er[j];
        s21[j] = er[j] * sine[j];
    }
    if (!doP)
        return;
    double* __restrict pc = p.cr;
    double* __restrict p12 = p.m12i;
    double* __restrict p21 = p.m21i;
    for (int j = 0; j < np; ++j) {
        pc[j] = c[j];
        p12[j] = sine[j] / pr[j];
        p21[j] = pr[j] * sine[j];
    }
}

void setMatrix(MatrixBlock b, int j, TComplex c, TComplex sn, TComplex eta)
{
    const TComplex m12 = sn.timesI() / eta;
    const TComplex m21 = (eta * sn).timesI();
    b.cr[j] = c.re;
    b.ci[j] = c.im;
    b.m12r[j] = m12.re;
    b.m12i[j] = m12.im;
    b.m21r[j] = m21.re;
    b.m21i[j] = m21.im;
}

// Matrices of an absorbing layer: complex phase delta = eta pi d / (lambda 500), opaque layers
// clamped to |sin delta| = 1e6. sin and cos of delta from one sin/cos pair and one exponential.
void absorbingMatrices(int np, double thickness, const double* factor, const double* er, const double* ei,
                       const double* pr, const double* pi, bool doP, MatrixBlock s, MatrixBlock p)
{
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    for (int j = 0; j < np; ++j) {
        const TComplex eta(er[j], ei[j]);
        TComplex delta(er[j] * thickness * factor[j], ei[j] * thickness * factor[j]);
        const double sx = std::sin(delta.re), cx = std::cos(delta.re);
        double ch = 0.0, sh = 0.0;
        if (std::fabs(delta.im) < 15.0) {
            const double e = std::exp(delta.im);
            ch = 0.5 * (e + 1.0 / e);
            sh = std::fabs(delta.im) < 1e-3 ? std::sinh(delta.im) : 0.5 * (e - 1.0 / e);
        }
        if (std::fabs(delta.im) >= 15.0 || sx * sx + sh * sh >= limit2) {
            delta = clampThickLayerPhase(delta);
            ch = std::cosh(delta.im);
            sh = std::sinh(delta.im);
        }
        const TComplex c(cx * ch, -sx * sh);
        const TComplex sn(sx * ch, cx * sh);
        setMatrix(s, j, c, sn, eta);
        if (doP)
            setMatrix(p, j, c, sn, TComplex(pr[j], pi[j]));
    }
}

// One layer for every point, each loop on its own restrict-qualified arrays so the compiler can
// vectorize it. Each returns whether any point's X = P11 + P12 etaX left +-1e21 (a max reduction,
// which the simd pragma lets the compiler vectorize).

// A lossless layer [[c, i u], [i v, c]] on a general product.
SV_VECTOR_CLONES bool multiplyLossless(int np, double* __restrict a11r, double* __restrict a11i,
                                       double* __restrict a12r, double* __restrict a12i,
                                       double* __restrict a21r, double* __restrict a21i,
                                       double* __restrict a22r, double* __restrict a22i,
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
        const double n21r = a21r[j] * c - a22i[j] * v, n21i = a21i[j] * c + a22r[j] * v;
        const double n22r = a22r[j] * c - a21i[j] * u, n22i = a22i[j] * c + a21r[j] * u;
        a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
        a21r[j] = n21r, a21i[j] = n21i, a22r[j] = n22r, a22i[j] = n22i;
        const double x = n11r + n12r * xr[j] - n12i * xi[j];
        const double y = n11i + n12r * xi[j] + n12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak > kProductOverflow;
}

// A lossless layer on a product of lossless layers, [[a, i b], [i c, d]] with a, b, c, d real:
// half the work of the general form.
SV_VECTOR_CLONES bool multiplyReal(int np, double* __restrict a, double* __restrict b, double* __restrict c,
                                   double* __restrict d, const double* __restrict cr,
                                   const double* __restrict s12, const double* __restrict s21,
                                   const double* __restrict xr, const double* __restrict xi)
{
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
    return peak > kProductOverflow;
}

// A general layer [[c, m12], [m21, c]] on a general product.
SV_VECTOR_CLONES bool multiplyGeneral(int np, double* __restrict a11r, double* __restrict a11i,
                                      double* __restrict a12r, double* __restrict a12i,
                                      double* __restrict a21r, double* __restrict a21i,
                                      double* __restrict a22r, double* __restrict a22i,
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
        const double n21r = a21r[j] * c_r - a21i[j] * c_i + a22r[j] * vr - a22i[j] * vi;
        const double n21i = a21r[j] * c_i + a21i[j] * c_r + a22r[j] * vi + a22i[j] * vr;
        const double n22r = a21r[j] * ur - a21i[j] * ui + a22r[j] * c_r - a22i[j] * c_i;
        const double n22i = a21r[j] * ui + a21i[j] * ur + a22r[j] * c_i + a22i[j] * c_r;
        a11r[j] = n11r, a11i[j] = n11i, a12r[j] = n12r, a12i[j] = n12i;
        a21r[j] = n21r, a21i[j] = n21i, a22r[j] = n22r, a22i[j] = n22i;
        const double x = n11r + n12r * xr[j] - n12i * xi[j];
        const double y = n11i + n12r * xi[j] + n12i * xr[j];
        peak = std::max(peak, std::max(std::fabs(x), std::fabs(y)));
    }
    return peak > kProductOverflow;
}

// P := P x M for every point; returns whether any point's X left +-1e21. allReal: every layer of the
// product is lossless, so P11 and P22 are real and P12 and P21 imaginary.
bool multiplyAll(int np, double* prod, MatrixBlock m, bool lossless, bool allReal, const double* xr,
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
int recordStops(const Workspace& ws, const double* prod, double* frozen, char* stopped, int alreadyStopped)
{
    const auto n = static_cast<std::size_t>(ws.np);
    int count = alreadyStopped;
    for (int j = 0; j < ws.np; ++j) {
        if (stopped[j])
            continue;
        const double p11r = prod[j], p11i = prod[n + j], p12r = prod[2 * n + j], p12i = prod[3 * n + j];
        const double x = p11r + p12r * ws.etaXr[j] - p12i * ws.etaXi[j];
        const double y = p11i + p12r * ws.etaXi[j] + p12i * ws.etaXr[j];
        if (std::fabs(x) > kProductOverflow || std::fabs(y) > kProductOverflow) {
            stopped[j] = 1;
            frozen[j] = p11r;
            frozen[n + j] = p11i;
            frozen[2 * n + j] = prod[4 * n + j];
            frozen[3 * n + j] = prod[5 * n + j];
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

void MatrixPoints(DesignState& st, int first, int last, const bool* include)
{
    const int side = st.CalcSide == 2 ? 2 : 1;
    const int count = st.LayerCount[side];
    const bool doP = st.CalcAngle != 0.0;

    thread_local Workspace ws;
    thread_local LayerReuse plan;
    int np = 0;
    for (int m = first; m <= last; ++m)
        np += (!include || include[m]) ? 1 : 0;
    if (np == 0)
        return;
    ws.size(np, count);
    {
        int j = 0;
        for (int m = first; m <= last; ++m) {
            if (include && !include[m])
                continue;
            ws.index[j] = m;
            ws.lambda[j] = st.GridWavelengthUm[m];
            ws.invariant[j] = st.EntryMediumN[m] * st.MediumSine[m];
            ws.factor[j] = std::numbers::pi / (st.GridWavelengthUm[m] * 500.0);
            ++j;
        }
    }
    plan.build(st, side, count, ws.index.data(), np);

    // Exit medium.
    thread_local std::vector<TComplex> exitP;
    thread_local std::vector<double> exitReX, exitReXP;
    exitP.resize(np);
    exitReX.resize(np);
    exitReXP.resize(np);
    {
        const double* nx = st.NTable[count + 1];
        const double* kx = st.KTable[count + 1];
        for (int j = 0; j < np; ++j) {
            const int m = ws.index[j];
            const TComplex etaX = tiltedAdmittance(nx[m], kx[m], ws.invariant[j]);
            ws.etaXr[j] = etaX.re;
            ws.etaXi[j] = etaX.im;
            exitReX[j] = std::fabs(etaX.re);
            if (doP) {
                exitP[j] = TComplex(nx[m], -kx[m]).sqr() / etaX;
                exitReXP[j] = std::fabs(exitP[j].re);
            }
        }
    }

    // Admittances of every material, checked before anything is written.
    int etaSlots = 0;
    for (int i = 1; i <= count; ++i)
        if (plan.firstMaterial[i] == i && etaSlots < kMaxCachedBlocks)
            ws.etaSlot[i] = etaSlots++;
    ws.etaCache.resize(static_cast<std::size_t>(4 * np) * std::max(etaSlots, 1));
    std::vector<double> etaTemp;
    for (int i = 1; i <= count; ++i) {
        if (plan.firstMaterial[i] != i)
            continue;
        ws.materialLossless[i] = isLossless(st.NTable[i], st.KTable[i], ws);
        if (ws.etaSlot[i] >= 0) {
            double* e = ws.etaCache.data() + static_cast<std::size_t>(4 * np) * ws.etaSlot[i];
            materialAdmittances(st.NTable[i], st.KTable[i], ws, ws.materialLossless[i], doP, e, e + np,
                                e + 2 * np, e + 3 * np);
        } else {
            etaTemp.resize(4 * np);
            double* e = etaTemp.data();
            materialAdmittances(st.NTable[i], st.KTable[i], ws, ws.materialLossless[i], doP, e, e + np,
                                e + 2 * np, e + 3 * np);
        }
    }
    bool allReal = true;
    for (int i = 1; i <= count; ++i)
        allReal = allReal && ws.materialLossless[plan.firstMaterial[i]];
    int layerSlots = 0;
    for (int i = 1; i <= count; ++i)
        if (plan.reusedLater[i] && layerSlots < kMaxCachedBlocks)
            ws.cacheSlot[i] = layerSlots++;
    ws.cache.resize(static_cast<std::size_t>(12 * np) * std::max(layerSlots, 1));

    setIdentity(ws.prodS, np);
    setIdentity(ws.prodP, np);
    std::fill(ws.stoppedS.begin(), ws.stoppedS.end(), 0);
    std::fill(ws.stoppedP.begin(), ws.stoppedP.end(), 0);
    int stoppedS = 0, stoppedP = 0;

    for (int i = 1; i <= count; ++i) {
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
            const double* e = nullptr;
            if (ws.etaSlot[mat] >= 0) {
                e = ws.etaCache.data() + static_cast<std::size_t>(4 * np) * ws.etaSlot[mat];
            } else {
                etaTemp.resize(4 * np);
                materialAdmittances(st.NTable[mat], st.KTable[mat], ws, lossless, doP, etaTemp.data(),
                                    etaTemp.data() + np, etaTemp.data() + 2 * np, etaTemp.data() + 3 * np);
                e = etaTemp.data();
            }
            const double d = st.LayerPhysicalThickness[side][owner];
            const MatrixBlock bs = ws.block(blocks);
            const MatrixBlock bp = ws.block(blocks + 6 * np);
            if (lossless)
                losslessMatrices(np, d, ws.factor.data(), e, e + 2 * np, doP, bs, bp, ws.phase.data(),
                                 ws.sine.data());
            else
                absorbingMatrices(np, d, ws.factor.data(), e, e + np, e + 2 * np, e + 3 * np, doP, bs, bp);
        }
        if (stoppedS < np && multiplyAll(np, ws.prodS.data(), ws.block(blocks), lossless, allReal,
                                         ws.etaXr.data(), ws.etaXi.data()))
            stoppedS = recordStops(ws, ws.prodS.data(), ws.frozenS.data(), ws.stoppedS.data(), stoppedS);
        if (doP && stoppedP < np &&
            multiplyAll(np, ws.prodP.data(), ws.block(blocks + 6 * np), lossless, allReal, ws.etaXr.data(),
                        ws.etaXi.data()))
            stoppedP = recordStops(ws, ws.prodP.data(), ws.frozenP.data(), ws.stoppedP.data(), stoppedP);
        if (stoppedS == np && (!doP || stoppedP == np))
            break;
    }

    const QuantityRequest req{st.PlotQuantity, st.SideCount};
    for (int j = 0; j < np; ++j) {
        const int m = ws.index[j];
        const TComplex etaX(ws.etaXr[j], ws.etaXi[j]);
        TComplex p11, p12, p21, p22;
        endOfProduct(ws, ws.prodS, ws.frozenS, ws.stoppedS, j, p11, p12, p21, p22);
        const StackEnd endS = stackEnd(p11, p12, p21, p22, etaX);
        const PointQuantities qs = pointQuantities(req, endS, etaX, exitReX[j], st.EntryAdmittanceS[m]);
        PointQuantities qp;
        st.InputAdmittanceReS = std::fabs(endS.y.re);
        st.InputAdmittanceReP = st.InputAdmittanceReS;
        if (doP) {
            endOfProduct(ws, ws.prodP, ws.frozenP, ws.stoppedP, j, p11, p12, p21, p22);
            const StackEnd endP = stackEnd(p11, p12, p21, p22, exitP[j]);
            qp = pointQuantities(req, endP, exitP[j], exitReXP[j], st.EntryAdmittanceP[m]);
            st.InputAdmittanceReP = std::fabs(endP.y.re);
        }
        writePointQuantities(st, req, side, m, qs, doP ? &qp : nullptr);
    }
}
