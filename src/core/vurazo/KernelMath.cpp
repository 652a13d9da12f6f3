#include "core/vurazo/KernelMath.h"

#include "core/vurazo/EngineErrors.h"
#include "core/vurazo/LaneMath.h"
#include "core/vurazo/Matrix.h"

#include "common/Errors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

TComplex tiltedAdmittance(double n, double k, double a)
{
    const TComplex arg(n * n - k * k - a * a, -2.0 * n * k);
    const TComplex eta = arg.sqrt();
    // A lossless medium beyond its critical angle carries an evanescent wave. It must decay away
    // from the face as it does in a slightly absorbing medium: -i sqrt(|x|), not the root's +i.
    // Inside a layer either sign gives the same matrix; in the exit medium only this one is right.
    if (arg.im == 0.0 && arg.re < 0.0)
        return {0.0, -eta.im};
    return {std::fabs(eta.re), eta.im};
}

TComplex clampThickLayerPhase(TComplex delta)
{
    // |sin(x + iy)|^2 = sin^2 x + sinh^2 y; beyond |y| = 15 it exceeds 1e12 whatever x.
    const double sx = std::sin(delta.re);
    const double shy = std::sinh(std::fmin(std::fabs(delta.im), 15.0));
    const double limit2 = kThickLayerSine * kThickLayerSine;
    if (std::fabs(delta.im) < 15.0 && sx * sx + shy * shy < limit2)
        return delta;
    const double y = std::asinh(std::sqrt(limit2 - sx * sx));
    return {delta.re, std::copysign(y, delta.im)};
}

namespace {

// Sine and cosine of every x (laneSinCos, LaneMath.h). Written without calls or branches so the
// loop vectorizes. Returns how many x lie beyond 1e5 (or are not finite), whose results the caller
// replaces.
SV_VECTOR_CLONES int sinCosSmall(int np, const double* __restrict x, double* __restrict sn,
                                 double* __restrict cs)
{
    int beyond = 0;
#pragma omp simd reduction(+ : beyond)
    for (int j = 0; j < np; ++j) {
        beyond += std::fabs(x[j]) < 1e5 ? 0 : 1;
        double s, c;
        laneSinCos(x[j], s, c);
        sn[j] = s;
        cs[j] = c;
    }
    return beyond;
}

} // namespace

void sinCosArray(int np, const double* x, double* sn, double* cs)
{
    if (sinCosSmall(np, x, sn, cs) == 0)
        return;
    for (int j = 0; j < np; ++j)
        if (!(std::fabs(x[j]) < 1e5)) {
            sn[j] = std::sin(x[j]);
            cs[j] = std::cos(x[j]);
        }
}

namespace {

// sinh and cosh of every y, |y| < 15 (laneSinhCosh, LaneMath.h), in a loop that vectorizes.
SV_VECTOR_CLONES void sinhCoshSmall(int np, const double* __restrict y, double* __restrict sh,
                                    double* __restrict ch)
{
#pragma omp simd
    for (int j = 0; j < np; ++j) {
        double s, c;
        laneSinhCosh(y[j], s, c);
        sh[j] = s;
        ch[j] = c;
    }
}

} // namespace

void sinhCoshArray(int np, const double* y, double* sh, double* ch)
{
    sinhCoshSmall(np, y, sh, ch);
}

void layerCosSin(TComplex delta, TComplex& c, TComplex& s)
{
    double sx = std::sin(delta.re), cx = std::cos(delta.re);
    double y = delta.im, ch = 1.0, sh = 0.0;
    // |sin(x + iy)|^2 = sin^2 x + sinh^2 y; past |y| = 15 it exceeds the opaque limit whatever x.
    bool clamp = std::fabs(y) >= 15.0;
    if (!clamp) {
        // sinh and cosh from expm1, accurate also for small |y|.
        const double em = std::expm1(y);
        const double inv = 1.0 / (em + 1.0);
        sh = 0.5 * em * (em + 2.0) * inv;
        ch = 0.5 * (em + 1.0 + inv);
        clamp = sx * sx + sh * sh >= kThickLayerSine * kThickLayerSine;
    }
    if (clamp) {
        y = clampThickLayerPhase(delta).im;
        sh = std::sinh(y);
        ch = std::cosh(y);
    }
    c = TComplex(cx * ch, -sx * sh);
    s = TComplex(sx * ch, cx * sh);
}

namespace {

std::uint64_t mixBits(std::uint64_t h, double v)
{
    // +0.0 turns -0.0 into 0.0, which compares equal to it.
    h ^= std::bit_cast<std::uint64_t>(v + 0.0) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Whether a[0..n) and b[0..n) hold the same values (NaN equals nothing).
SV_VECTOR_CLONES bool sameValues(const double* __restrict a, const double* __restrict b, int n)
{
    double differ = 0.0;
#pragma omp simd reduction(max : differ)
    for (int j = 0; j < n; ++j)
        differ = std::max(differ, a[j] == b[j] ? 0.0 : 1.0);
    return differ == 0.0;
}

bool sameConstants(const EngineState& st, int a, int b, const int* points, int np)
{
    const double* na = st.NTable[a];
    const double* nb = st.NTable[b];
    const double* ka = st.KTable[a];
    const double* kb = st.KTable[b];
    const int first = points[0];
    if (points[np - 1] - first == np - 1) // consecutive points, the usual case
        return sameValues(na + first, nb + first, np) && sameValues(ka + first, kb + first, np);
    bool same = true;
    for (int j = 0; j < np; ++j) {
        const int m = points[j];
        same = same && na[m] == nb[m] && ka[m] == kb[m];
    }
    return same;
}

} // namespace

int LayerReuse::insert(std::uint64_t hash, int layer, int ownerKind, const EngineState& st, int side,
                       const int* points, int np)
{
    // Open addressing; slots hold the first layer of each key. ownerKind 0 keys on the constants,
    // 1 on the material and the thickness.
    const std::size_t mask = m_slotLayer.size() - 1;
    for (std::size_t q = hash & mask;; q = (q + 1) & mask) {
        const int other = m_slotLayer[q];
        if (other == 0) {
            m_slotLayer[q] = layer;
            m_slotHash[q] = hash;
            return layer;
        }
        if (m_slotHash[q] != hash)
            continue;
        const bool same = ownerKind == 0 ? sameConstants(st, other, layer, points, np)
                                         : firstMaterial[other] == firstMaterial[layer] &&
                                               st.LayerPhysicalThickness[side][other] ==
                                                   st.LayerPhysicalThickness[side][layer];
        if (same)
            return other;
    }
}

void LayerReuse::buildAtPoint(const EngineState& st, int side, int count, int m)
{
    // One point: a short look back over the distinct keys met so far is cheaper than hashing; a
    // key further back is simply not reused (the work is redone with the same result).
    constexpr std::size_t kLookBack = 4;
    m_distinct.clear();
    m_distinctLayers.clear();
    m_keyN.clear();
    m_keyK.clear();
    m_layerMaterial.clear();
    m_layerThickness.clear();
    const auto& thickness = st.LayerPhysicalThickness[side];
    for (int i = 1; i <= count; ++i) {
        const double n = st.NTable[i][m], k = st.KTable[i][m];
        // The keys met are distinct, so at most one matches: no early exit, no branch to mispredict.
        int found = i;
        const std::size_t materials = m_distinct.size();
        for (std::size_t q = materials > kLookBack ? materials - kLookBack : 0; q < materials; ++q)
            found = (m_keyN[q] == n) & (m_keyK[q] == k) ? m_distinct[q] : found;
        if (found == i) {
            m_distinct.push_back(i);
            m_keyN.push_back(n);
            m_keyK.push_back(k);
        }
        firstMaterial[i] = found;
        const double d = thickness[i];
        int same = i;
        const std::size_t layers = m_distinctLayers.size();
        for (std::size_t q = layers > kLookBack ? layers - kLookBack : 0; q < layers; ++q)
            same = (m_layerMaterial[q] == found) & (m_layerThickness[q] == d) ? m_distinctLayers[q] : same;
        if (same == i) {
            m_distinctLayers.push_back(i);
            m_layerMaterial.push_back(found);
            m_layerThickness.push_back(d);
        } else {
            reusedLater[same] = 1;
        }
        firstIdentical[i] = same;
    }
}

void LayerReuse::build(const EngineState& st, int side, int count, const int* points, int np)
{
    firstMaterial.resize(count + 1);
    firstIdentical.resize(count + 1);
    reusedLater.assign(count + 1, 0);
    if (np == 1) {
        buildAtPoint(st, side, count, points[0]);
        return;
    }
    std::size_t slots = 16;
    while (slots < 2 * static_cast<std::size_t>(count) + 2)
        slots *= 2;
    // Constants: hashed on a few points, compared on all of them.
    m_slotLayer.assign(slots, 0);
    m_slotHash.resize(slots);
    const int probes[] = {points[0], points[np / 2], points[np - 1]};
    for (int i = 1; i <= count; ++i) {
        std::uint64_t h = 0;
        for (const int m : probes)
            h = mixBits(mixBits(h, st.NTable[i][m]), st.KTable[i][m]);
        firstMaterial[i] = insert(h, i, 0, st, side, points, np);
    }
    // Whole layers: the material found above and the thickness.
    std::fill(m_slotLayer.begin(), m_slotLayer.end(), 0);
    for (int i = 1; i <= count; ++i) {
        const double d = st.LayerPhysicalThickness[side][i];
        const std::uint64_t h = mixBits(static_cast<std::uint64_t>(firstMaterial[i]) * 0x100000001b3ULL, d);
        firstIdentical[i] = insert(h, i, 1, st, side, points, np);
        if (firstIdentical[i] < i)
            reusedLater[firstIdentical[i]] = 1;
    }
}

namespace {

void writeAllQuantities(EngineState& st, int side, int point, const PointQuantities& s, const PointQuantities* p)
{
    auto& res = st.SpectralResults;
    auto& ph = st.SpectralPhases;
    const PointQuantities& pp = p ? *p : s;
    const double sv[] = {0.0, s.r, s.t, s.a};
    const double pv[] = {0.0, pp.r, pp.t, pp.a};
    for (int qty = kQtyR; qty <= kQtyA; ++qty) {
        res[kPolS][qty][side][point] = sv[qty];
        res[kPolP][qty][side][point] = pv[qty];
        res[kPolMean][qty][side][point] = p ? (sv[qty] + pv[qty]) / 2.0 : sv[qty];
    }
    ph[kPolS][0][side][point] = ph[kPolMean][0][side][point] = s.phaseR;
    ph[kPolS][1][side][point] = ph[kPolMean][1][side][point] = s.phaseT;
    ph[kPolP][0][side][point] = pp.phaseR;
    ph[kPolP][1][side][point] = pp.phaseT;
}

} // namespace

StackEnd stackEnd(TComplex p11, TComplex p12, TComplex p21, TComplex p22, TComplex etaX)
{
    return stackEnd(p11 + p12 * etaX, p21 + p22 * etaX);
}

StackEnd stackEnd(TComplex b, TComplex c)
{
    StackEnd e;
    e.b = b;
    e.c = c;
    // |B| >= 1e-6 compared as |B|^2 against 1e-12, the division guard's own limit.
    e.y = e.b.norm() > TComplex::kDivisionLimit ? e.c / e.b : e.c;
    return e;
}

PointQuantities pointQuantities(const QuantityRequest& req, const StackEnd& end, TComplex etaX, double reX,
                                double y0)
{
    PointQuantities q;
    const TComplex ty0(y0);
    const TComplex w = ty0 * end.b + end.c;
    if (req.wantR()) {
        const TComplex r = (ty0 - end.y) / (ty0 + end.y);
        q.r = std::fabs((r * r.conj()).re);
    }
    if (req.wantT() || req.wantA()) {
        const double den = std::fabs((w * w.conj()).re);
        if (req.wantT())
            q.t = quotient(4.0 * y0 * reX, den);
        if (req.wantA())
            q.a = quotient(4.0 * y0 * std::fabs((end.b * end.c.conj() - etaX).re), den);
    }
    if (req.wantPhaseR())
        q.phaseR = phaseDegrees(-2.0 * y0 * end.y.im, y0 * y0 - end.y.re * end.y.re - end.y.im * end.y.im);
    if (req.wantPhaseT())
        q.phaseT = phaseDegrees(-w.im, w.re);
    return q;
}

void writePointQuantities(EngineState& st, const QuantityRequest& req, int side, int point,
                          const PointQuantities& s, const PointQuantities* p)
{
    if (req.all) {
        writeAllQuantities(st, side, point, s, p);
        return;
    }
    auto& res = st.SpectralResults;
    auto setAll = [&](int qty, double v) {
        res[kPolS][qty][side][point] = v;
        res[kPolP][qty][side][point] = v;
        res[kPolMean][qty][side][point] = v;
    };
    if (req.wantR())
        setAll(kQtyR, s.r);
    if (req.wantT())
        setAll(kQtyT, s.t);
    if (req.plotQuantity == 2)
        setAll(kQtyA, s.a);
    if (req.plotQuantity == 3) {
        res[kPolS][kQtyR][side][point] = s.phaseR;
        res[kPolMean][kQtyR][side][point] = s.phaseR;
    }
    if (req.plotQuantity == 4) {
        res[kPolS][kQtyT][side][point] = s.phaseT;
        res[kPolMean][kQtyT][side][point] = s.phaseT;
    }
    if (!p) {
        // At normal incidence P is S: its phase slot gets the S phase rather than keeping a value
        // of an earlier point or the reflectance written above.
        if (req.plotQuantity == 3)
            res[kPolP][kQtyR][side][point] = s.phaseR;
        if (req.plotQuantity == 4)
            res[kPolP][kQtyT][side][point] = s.phaseT;
        return;
    }
    auto setP = [&](int qty, double sv, double pv, bool keepMean) {
        res[kPolP][qty][side][point] = pv;
        if (!keepMean)
            res[kPolMean][qty][side][point] = (sv + pv) / 2.0;
    };
    if (req.wantR())
        setP(kQtyR, s.r, p->r, req.plotQuantity == 3);
    if (req.wantT())
        setP(kQtyT, s.t, p->t, req.plotQuantity == 4);
    if (req.plotQuantity == 2)
        setP(kQtyA, s.a, p->a, false);
    if (req.plotQuantity == 3)
        res[kPolP][kQtyR][side][point] = p->phaseR;
    if (req.plotQuantity == 4)
        res[kPolP][kQtyT][side][point] = p->phaseT;
}

SV_VECTOR_CLONES void phaseThicknesses(int n, double thicknessNm, const double* __restrict factor,
                                       const double* __restrict eta, double* __restrict phase)
{
#pragma omp simd
    for (int j = 0; j < n; ++j)
        phase[j] = eta[j] * thicknessNm * factor[j];
}
