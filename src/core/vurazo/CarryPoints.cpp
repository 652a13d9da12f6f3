#include "core/vurazo/CarryPoints.h"

#include "core/vurazo/KernelMath.h"
#include "core/vurazo/LaneMath.h"

#include "common/TComplex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

void CarryBoundPlan::build(const CarryStack& s)
{
    materials.clear();
    absorbingThickness.clear();
    changes.clear();
    int previous = -1;
    for (int i = 1; i <= s.count; ++i) {
        const CarryMaterial* m = s.material[i];
        const auto it = std::find(materials.begin(), materials.end(), m);
        const int u = static_cast<int>(it - materials.begin());
        if (it == materials.end()) {
            materials.push_back(m);
            absorbingThickness.push_back(0.0);
        }
        if (!m->lossless)
            absorbingThickness[u] += std::fabs(s.thickness[i]);
        if (previous >= 0 && previous != u) {
            auto c = std::find_if(changes.begin(), changes.end(),
                                  [&](const Pair& p) { return p.from == previous && p.to == u; });
            if (c == changes.end())
                changes.push_back({previous, u, 1});
            else
                ++c->times;
        }
        previous = u;
    }
}

namespace {

constexpr int kBoundChunk = 64;

// Whether the points of one chunk (nj <= kBoundChunk from j0, one polarization) stay below 2^limitLog2
// in squares: see carryStaysBelow. Each step is a loop over the chunk's points that vectorizes.
SV_VECTOR_CLONES bool chunkStaysBelow(const CarryStack& s, const CarryBoundPlan& plan, int pol, int j0, int nj,
                                      bool withExit, int limitLog2)
{
    constexpr double twoOverLn2 = 2.0 / 0.69314718055994530942;
    double steps[kBoundChunk], widest[kBoundChunk], absorbed[kBoundChunk], x[kBoundChunk], r[kBoundChunk];
#pragma omp simd
    for (int j = 0; j < nj; ++j)
        steps[j] = 1.0, widest[j] = 0.0, absorbed[j] = 0.0;
    for (const CarryBoundPlan::Pair& c : plan.changes) {
        const CarryMaterial& a = *plan.materials[c.from];
        const CarryMaterial& b = *plan.materials[c.to];
        const double* __restrict ar = (pol ? a.ipr : a.ir) + j0;
        const double* __restrict ai = (pol ? a.ipi : a.ii) + j0;
        const double* __restrict br = (pol ? b.pr : b.er) + j0;
        const double* __restrict bi = (pol ? b.pi : b.ei) + j0;
#pragma omp simd
        for (int j = 0; j < nj; ++j) {
            x[j] = std::max(1.0, (br[j] * br[j] + bi[j] * bi[j]) * (ar[j] * ar[j] + ai[j] * ai[j]));
            r[j] = 1.0;
        }
        // steps *= x^times, by squaring.
        for (int n = c.times; n > 0; n >>= 1) {
            const bool odd = (n & 1) != 0;
#pragma omp simd
            for (int j = 0; j < nj; ++j) {
                r[j] = odd ? r[j] * x[j] : r[j];
                x[j] *= x[j];
            }
        }
#pragma omp simd
        for (int j = 0; j < nj; ++j)
            steps[j] *= r[j];
    }
    for (std::size_t u = 0; u < plan.materials.size(); ++u) {
        const CarryMaterial& m = *plan.materials[u];
        const double* __restrict ir = (pol ? m.ipr : m.ir) + j0;
        const double* __restrict ii = (pol ? m.ipi : m.ii) + j0;
        const double* __restrict ei = m.ei + j0;
        const double thickness = plan.absorbingThickness[u];
#pragma omp simd
        for (int j = 0; j < nj; ++j) {
            widest[j] = std::max(widest[j], ir[j] * ir[j] + ii[j] * ii[j]);
            absorbed[j] += std::fabs(ei[j]) * thickness;
        }
    }
    const double* __restrict factor = s.factor + j0;
    // Without the exit term the loop reads some valid array in its place and ignores it.
    const double* __restrict wr = (withExit ? s.exitS[0] : s.factor) + j0;
    const double* __restrict wi = (withExit ? s.exitS[1] : s.factor) + j0;
    const double limit = limitLog2;
    double fails = 0.0;
#pragma omp simd reduction(max : fails)
    for (int j = 0; j < nj; ++j) {
        const double a = absorbed[j] * factor[j];
        const double exit = withExit ? 1.0 + (wr[j] * wr[j] + wi[j] * wi[j]) * widest[j] : 1.0;
        const double rest = steps[j] * exit;
        // The smallest integer above log2 rest for rest >= 1, from its exponent's bits (2^1024 for
        // infinity), turned into a double through the bits of 2^52 + e.
        const auto exponent = (std::bit_cast<std::uint64_t>(rest) >> 52) & 0x7ff;
        const double above = std::bit_cast<double>(exponent | 0x4330000000000000ULL) - 4503599627370496.0 - 1022.0;
        fails = std::max(fails, rest >= 1.0 && a >= 0.0 && a * twoOverLn2 + above < limit ? 0.0 : 1.0);
    }
    return fails == 0.0;
}

// What the whole stack's bound needs of one material over all points: the largest |eta|^2 and
// |1 / eta|^2 of one polarization and the largest |Im eta| of S. nan is 1 where some value is NaN
// (which a largest value would hide).
struct MaterialExtremes
{
    double eta2, inverse2, absorption, nan;
};

SV_VECTOR_CLONES MaterialExtremes materialExtremes(int np, const double* __restrict er, const double* __restrict ei,
                                                   const double* __restrict ir, const double* __restrict ii,
                                                   const double* __restrict absorbing)
{
    double eta2 = 0.0, inverse2 = 0.0, absorption = 0.0, nan = 0.0;
#pragma omp simd reduction(max : eta2, inverse2, absorption, nan)
    for (int j = 0; j < np; ++j) {
        const double e = er[j] * er[j] + ei[j] * ei[j], inv = ir[j] * ir[j] + ii[j] * ii[j];
        const double k = std::fabs(absorbing[j]);
        eta2 = std::max(eta2, e);
        inverse2 = std::max(inverse2, inv);
        absorption = std::max(absorption, k);
        nan = std::max(nan, e == e && inv == inv && k == k ? 0.0 : 1.0);
    }
    return {eta2, inverse2, absorption, nan};
}

// The points' largest |phase factor| and largest |w|^2 of the S exit admittance w.
struct PointExtremes
{
    double factor, exit2, nan;
};

SV_VECTOR_CLONES PointExtremes pointExtremes(int np, const double* __restrict factor, const double* __restrict wr,
                                             const double* __restrict wi)
{
    double f = 0.0, w = 0.0, nan = 0.0;
#pragma omp simd reduction(max : f, w, nan)
    for (int j = 0; j < np; ++j) {
        const double w2 = wr[j] * wr[j] + wi[j] * wi[j], x = std::fabs(factor[j]);
        f = std::max(f, x);
        w = std::max(w, w2);
        nan = std::max(nan, x == x && w2 == w2 ? 0.0 : 1.0);
    }
    return {f, w, nan};
}

// chunkStaysBelow's test for one polarization with each value replaced by its largest over the
// points, raised by a millionth of a millionth. Every step of that test is monotone in its values
// (products, sums and maxima of non-negative numbers and the exponent of the result), and the
// raise outweighs the few roundings in which the two may differ (a product and a sum fused or
// not), so where this holds it holds at every point; where it does not, the points are tested one
// by one.
bool stackStaysBelow(const CarryStack& s, const CarryBoundPlan& plan, int pol, PointExtremes points, bool withExit,
                     int limitLog2)
{
    constexpr double twoOverLn2 = 2.0 / 0.69314718055994530942;
    constexpr double raise = 1.0 + 1e-12;
    const std::size_t count = plan.materials.size();
    MaterialExtremes local[16];
    std::vector<MaterialExtremes> many;
    MaterialExtremes* ext = local;
    if (count > 16) {
        many.resize(count);
        ext = many.data();
    }
    for (std::size_t u = 0; u < count; ++u) {
        const CarryMaterial& m = *plan.materials[u];
        ext[u] = materialExtremes(s.np, pol ? m.pr : m.er, pol ? m.pi : m.ei, pol ? m.ipr : m.ir,
                                  pol ? m.ipi : m.ii, m.ei);
        if (ext[u].nan != 0.0)
            return false;
        ext[u].eta2 *= raise, ext[u].inverse2 *= raise, ext[u].absorption *= raise;
    }
    double steps = 1.0, widest = 0.0, absorbed = 0.0;
    for (const CarryBoundPlan::Pair& c : plan.changes) {
        double x = std::max(1.0, ext[c.to].eta2 * ext[c.from].inverse2), r = 1.0;
        for (int n = c.times; n > 0; n >>= 1) {
            r = (n & 1) != 0 ? r * x : r;
            x *= x;
        }
        steps *= r;
    }
    for (std::size_t u = 0; u < count; ++u) {
        widest = std::max(widest, ext[u].inverse2);
        absorbed += ext[u].absorption * plan.absorbingThickness[u];
    }
    const double a = absorbed * points.factor * raise;
    const double rest = steps * (withExit ? 1.0 + points.exit2 * raise * widest : 1.0);
    const auto exponent = (std::bit_cast<std::uint64_t>(rest) >> 52) & 0x7ff;
    const double above = std::bit_cast<double>(exponent | 0x4330000000000000ULL) - 4503599627370496.0 - 1022.0;
    return rest >= 1.0 && a >= 0.0 && a * twoOverLn2 + above < limitLog2;
}

} // namespace

bool carryStaysBelow(const CarryStack& s, const CarryBoundPlan& plan, bool withExit, double limit)
{
    // A layer's matrix is D A D^-1 with D = diag(1, eta) and A = [[cos d, i sin d], [i sin d, cos d]],
    // whose norm is e^|Im d|. In the product the D's meet as diag(1, eta_next / eta), so the first
    // row of the product after any layer is at most e^(sum |Im d|) times the product of
    // max(1, |eta_next / eta|) over the changes of material, and X adds sqrt(1 + |w / eta|^2).
    // Compared in squares, the absorption in powers of two. The points go in chunks.
    const int limitLog2 = static_cast<int>(std::floor(std::log2(limit * limit)));
    // The test with each value at its largest over the points first: it holds for most stacks.
    const PointExtremes points = pointExtremes(s.np, s.factor, withExit ? s.exitS[0] : s.factor,
                                               withExit ? s.exitS[1] : s.factor);
    for (int pol = 0; pol < (s.doP ? 2 : 1); ++pol) {
        if (points.nan == 0.0 && stackStaysBelow(s, plan, pol, points, withExit, limitLog2))
            continue;
        for (int j0 = 0; j0 < s.np; j0 += kBoundChunk)
            if (!chunkStaysBelow(s, plan, pol, j0, std::min(kBoundChunk, s.np - j0), withExit, limitLog2))
                return false;
    }
    return true;
}

namespace {

// The vector helpers are always inlined into the builds below: no vector crosses a call, so the
// ABI note on passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Points in the lanes of one of LaneMath.h's vectors: 4 (AVX2 and the default build) or 8
// (AVX-512). Every lane runs the same operations.
template <class V>
struct Lanes;
template <>
struct Lanes<LaneVector>
{
    using Bits = LaneBits;
    typedef double Unaligned __attribute__((vector_size(32), aligned(8)));
    static constexpr int width = 4;
};
template <>
struct Lanes<LaneVector8>
{
    using Bits = LaneBits8;
    typedef double Unaligned __attribute__((vector_size(64), aligned(8)));
    static constexpr int width = 8;
};
constexpr int kWidestLanes = 8;

template <class V>
SV_LANE_INLINE V splat(double x)
{
    return laneSplat<V>(x);
}

SV_LANE_INLINE bool anyLane(LaneBits mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

SV_LANE_INLINE bool anyLane(LaneBits8 mask)
{
    // The two halves joined in one vector operation, then as 4 lanes.
    return anyLane(__builtin_shufflevector(mask, mask, 0, 1, 2, 3) | __builtin_shufflevector(mask, mask, 4, 5, 6, 7));
}

// The lanes' points from j0 on; the last block repeats its last point in the lanes past np.
template <bool Tail, class V>
SV_LANE_INLINE V load(const double* p, int j0, int np)
{
    if (!Tail)
        return *reinterpret_cast<const typename Lanes<V>::Unaligned*>(p + j0);
    V out = splat<V>(0.0);
    for (int l = 0; l < Lanes<V>::width; ++l)
        out[l] = p[std::min(j0 + l, np - 1)];
    return out;
}

template <bool Tail, class V>
SV_LANE_INLINE void store(double* p, int j0, int np, V x)
{
    if (!Tail) {
        *reinterpret_cast<typename Lanes<V>::Unaligned*>(p + j0) = x;
        return;
    }
    for (int l = 0; l < Lanes<V>::width && j0 + l < np; ++l)
        p[j0 + l] = x[l];
}

// [B; C] := M [B; C] for an absorbing layer of one polarization: M = [[c, i sin / eta], [i eta sin, c]]
// from cos delta (c_r, c_i), sin delta (snr, sni), eta and 1 / eta.
template <class V>
SV_LANE_INLINE void absorbingStep(V c_r, V c_i, V snr, V sni, V etr, V eti, V inr, V ini, V& br, V& bi, V& cr, V& ci)
{
    const V tr = snr * inr - sni * ini, ti = snr * ini + sni * inr;
    const V m12r = -ti, m12i = tr;
    const V wr = etr * snr - eti * sni, wi = etr * sni + eti * snr;
    const V m21r = -wi, m21i = wr;
    const V nbr = c_r * br - c_i * bi + m12r * cr - m12i * ci;
    const V nbi = c_r * bi + c_i * br + m12r * ci + m12i * cr;
    const V ncr = m21r * br - m21i * bi + c_r * cr - c_i * ci;
    const V nci = m21r * bi + m21i * br + c_r * ci + c_i * cr;
    br = nbr, bi = nbi, cr = ncr, ci = nci;
}

// The same for a lossless layer: c and sin real, eta real.
template <class V>
SV_LANE_INLINE void losslessStep(V c, V sn, V eta, V inv, V& br, V& bi, V& cr, V& ci)
{
    const V u = sn * inv, v = eta * sn;
    const V nbr = c * br - u * ci, nbi = c * bi + u * cr;
    const V ncr = c * cr - v * bi, nci = c * ci + v * br;
    br = nbr, bi = nbi, cr = ncr, ci = nci;
}

// The table's rows of one block of points: per layer that owns its matrix, 4 vectors: cos and sin
// of a lossless layer's phase, or Re and Im of cos delta and of sin delta of an absorbing one. The
// quick pass takes the polynomials everywhere and returns the lanes where they do not hold (a
// phase beyond 1e5 or not finite, an opaque layer); the careful pass mends those lanes as it goes.
template <bool Careful, bool Tail, class V>
SV_LANE_INLINE typename Lanes<V>::Bits fillRows(const CarryStack& s, const int* owners, int ownerCount, int j0,
                                                V* tab)
{
    const int np = s.np;
    using VI = typename Lanes<V>::Bits;
    constexpr int kLanes = Lanes<V>::width;
    const V factor = load<Tail, V>(s.factor, j0, np);
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    VI unusual = (VI)splat<V>(0.0);
    for (int q = 0; q < ownerCount; ++q) {
        const int i = owners[q];
        const CarryMaterial& m = *s.material[i];
        const double d = s.thickness[i];
        V* row = tab + static_cast<std::size_t>(4) * i;
        const V x = load<Tail, V>(m.er, j0, np) * d * factor;
        V sx, cx;
        laneSinCos(x, sx, cx);
        const VI far = laneAbs(x) >= 1e5 || x != x;
        if (!Careful)
            unusual |= far;
        else if (anyLane(far))
            for (int l = 0; l < kLanes; ++l)
                if (!(std::fabs(x[l]) < 1e5)) {
                    sx[l] = std::sin(x[l]);
                    cx[l] = std::cos(x[l]);
                }
        if (m.lossless) {
            row[0] = cx;
            row[1] = sx;
            continue;
        }
        const V y = load<Tail, V>(m.ei, j0, np) * d * factor;
        V sh, ch;
        const VI inside = laneAbs(y) < 15.0;
        laneSinhCosh(inside ? y : splat<V>(0.0), sh, ch);
        const VI opaque = ~inside | (sx * sx + sh * sh >= limit2);
        if (!Careful)
            unusual |= opaque;
        else if (anyLane(opaque))
            for (int l = 0; l < kLanes; ++l) {
                if (!opaque[l])
                    continue;
                const double clamped = clampThickLayerPhase(TComplex(x[l], y[l])).im;
                sh[l] = std::sinh(clamped);
                ch[l] = std::cosh(clamped);
            }
        row[0] = cx * ch;
        row[1] = -sx * sh;
        row[2] = sx * ch;
        row[3] = cx * sh;
    }
    return unusual;
}

// The table of one block: the quick pass, and the careful one where any lane needs it (one test
// per block rather than one per layer).
template <bool Tail, class V>
SV_LANE_INLINE void fillTable(const CarryStack& s, const int* owners, int ownerCount, int j0, V* tab)
{
    if (anyLane(fillRows<false, Tail, V>(s, owners, ownerCount, j0, tab)))
        fillRows<true, Tail, V>(s, owners, ownerCount, j0, tab);
}

// [B; C] := M [B; C] for layer i of one polarization (pol 1: P) from its table row.
template <bool Tail, class V>
SV_LANE_INLINE void carryLayer(const CarryStack& s, const V* tab, int i, int pol, int j0, V& br, V& bi, V& cr,
                               V& ci)
{
    const int np = s.np;
    const CarryMaterial& m = *s.material[i];
    const V* row = tab + static_cast<std::size_t>(4) * s.owner[i];
    if (m.lossless) {
        losslessStep(row[0], row[1], load<Tail, V>(pol ? m.pr : m.er, j0, np),
                     load<Tail, V>(pol ? m.ipr : m.ir, j0, np),
                     br, bi, cr, ci);
        return;
    }
    absorbingStep(row[0], row[1], row[2], row[3], load<Tail, V>(pol ? m.pr : m.er, j0, np),
                  load<Tail, V>(pol ? m.pi : m.ei, j0, np), load<Tail, V>(pol ? m.ipr : m.ir, j0, np),
                  load<Tail, V>(pol ? m.ipi : m.ii, j0, np), br, bi, cr, ci);
}

// One block of points through the whole stack.
template <bool P, bool Tail, class V>
SV_LANE_INLINE void carryBlock(const CarryStack& s, const int* owners, int ownerCount, int j0, V* tab, double* out)
{
    const int np = s.np;
    fillTable<Tail, V>(s, owners, ownerCount, j0, tab);

    // [B; C] from [1; etaX] up through the layers: B := c B + i (sin / eta) C, C := i eta sin B + c C.
    V sbr = splat<V>(1.0), sbi = splat<V>(0.0);
    V scr = load<Tail, V>(s.exitS[0], j0, np), sci = load<Tail, V>(s.exitS[1], j0, np);
    V pbr = sbr, pbi = sbi, pcr = scr, pci = sci;
    if (P)
        pcr = load<Tail, V>(s.exitP[0], j0, np), pci = load<Tail, V>(s.exitP[1], j0, np);
    for (int i = s.count; i >= 1; --i) {
        carryLayer<Tail, V>(s, tab, i, 0, j0, sbr, sbi, scr, sci);
        if (P)
            carryLayer<Tail, V>(s, tab, i, 1, j0, pbr, pbi, pcr, pci);
    }
    const auto n = static_cast<std::size_t>(np);
    store<Tail, V>(out, j0, np, sbr);
    store<Tail, V>(out + n, j0, np, sbi);
    store<Tail, V>(out + 2 * n, j0, np, scr);
    store<Tail, V>(out + 3 * n, j0, np, sci);
    if (P) {
        store<Tail, V>(out + 4 * n, j0, np, pbr);
        store<Tail, V>(out + 5 * n, j0, np, pbi);
        store<Tail, V>(out + 6 * n, j0, np, pcr);
        store<Tail, V>(out + 7 * n, j0, np, pci);
    }
}

// P := P M for layer i of one polarization: half the products for a lossless layer, whose matrix is
// [[c, i u], [i v, c]] with c, u, v real.
template <bool Tail, class V>
SV_LANE_INLINE void prefixLayer(const CarryStack& s, const V* tab, int i, int pol, int j0, LaneMatrix2<V>& p)
{
    const int np = s.np;
    const CarryMaterial& m = *s.material[i];
    const V* row = tab + static_cast<std::size_t>(4) * s.owner[i];
    const V er = load<Tail, V>(pol ? m.pr : m.er, j0, np), ir = load<Tail, V>(pol ? m.ipr : m.ir, j0, np);
    if (m.lossless) {
        const V c = row[0], u = row[1] * ir, v = er * row[1];
        p = {p.m11r * c - p.m12i * v, p.m11i * c + p.m12r * v, p.m12r * c - p.m11i * u, p.m12i * c + p.m11r * u,
             p.m21r * c - p.m22i * v, p.m21i * c + p.m22r * v, p.m22r * c - p.m21i * u, p.m22i * c + p.m21r * u};
        return;
    }
    const V ei = load<Tail, V>(pol ? m.pi : m.ei, j0, np), ii = load<Tail, V>(pol ? m.ipi : m.ii, j0, np);
    const V c_r = row[0], c_i = row[1], snr = row[2], sni = row[3];
    const V tr = snr * ir - sni * ii, ti = snr * ii + sni * ir;
    const V wr = er * snr - ei * sni, wi = er * sni + ei * snr;
    p = laneProduct(p, LaneMatrix2<V>{c_r, c_i, -ti, tr, -wi, wr, c_r, c_i});
}

// Stores [B; C] of one polarization as 4 arrays of np from `to`.
template <bool Tail, class V>
SV_LANE_INLINE void storeCarried(double* to, int j0, int np, V br, V bi, V cr, V ci)
{
    const auto n = static_cast<std::size_t>(np);
    store<Tail, V>(to, j0, np, br);
    store<Tail, V>(to + n, j0, np, bi);
    store<Tail, V>(to + 2 * n, j0, np, cr);
    store<Tail, V>(to + 3 * n, j0, np, ci);
}

// Stores a polarization's product before the varied layer (8 arrays) and the whole stack's [B; C],
// that product times the [B; C] carried through the varied layer (4 arrays).
template <bool Tail, class V>
SV_LANE_INLINE void storeSplitEnds(const CarrySplitOut& out, int pol, int j0, int np, const LaneMatrix2<V>& p, V br,
                                   V bi, V cr, V ci)
{
    const auto n = static_cast<std::size_t>(np);
    double* prefix = out.prefix + 8 * n * pol;
    const V parts[8] = {p.m11r, p.m11i, p.m12r, p.m12i, p.m21r, p.m21i, p.m22r, p.m22i};
    for (std::size_t q = 0; q < 8; ++q)
        store<Tail, V>(prefix + q * n, j0, np, parts[q]);
    storeCarried<Tail, V>(out.whole + 4 * n * pol, j0, np, p.m11r * br - p.m11i * bi + p.m12r * cr - p.m12i * ci,
                          p.m11r * bi + p.m11i * br + p.m12r * ci + p.m12i * cr,
                          p.m21r * br - p.m21i * bi + p.m22r * cr - p.m22i * ci,
                          p.m21r * bi + p.m21i * br + p.m22r * ci + p.m22i * cr);
}

// One block of points split at the varied layer v: the layers after it carried up from the exit
// medium (their [B; C]), the product of the layers before it, and the whole stack's [B; C] as that
// product times the varied layer's matrix times the carried [B; C]. S and P go through each loop
// side by side, as in carryBlock: each layer's step depends on the one before, so two independent
// chains keep the arithmetic units busy where one would wait on its own results.
template <bool P, bool Tail, class V>
SV_LANE_INLINE void splitBlock(const CarryStack& s, const int* owners, int ownerCount, int v, int j0, V* tab,
                               const CarrySplitOut& out)
{
    const int np = s.np;
    const auto n = static_cast<std::size_t>(np);
    fillTable<Tail, V>(s, owners, ownerCount, j0, tab);
    V sbr = splat<V>(1.0), sbi = splat<V>(0.0);
    V scr = load<Tail, V>(s.exitS[0], j0, np), sci = load<Tail, V>(s.exitS[1], j0, np);
    V pbr = sbr, pbi = sbi, pcr = scr, pci = sci;
    if (P)
        pcr = load<Tail, V>(s.exitP[0], j0, np), pci = load<Tail, V>(s.exitP[1], j0, np);
    for (int i = s.count; i > v; --i) {
        carryLayer<Tail, V>(s, tab, i, 0, j0, sbr, sbi, scr, sci);
        if (P)
            carryLayer<Tail, V>(s, tab, i, 1, j0, pbr, pbi, pcr, pci);
    }
    storeCarried<Tail, V>(out.suffix, j0, np, sbr, sbi, scr, sci);
    carryLayer<Tail, V>(s, tab, v, 0, j0, sbr, sbi, scr, sci);
    if (P) {
        storeCarried<Tail, V>(out.suffix + 4 * n, j0, np, pbr, pbi, pcr, pci);
        carryLayer<Tail, V>(s, tab, v, 1, j0, pbr, pbi, pcr, pci);
    }
    const V zero = splat<V>(0.0), one = splat<V>(1.0);
    LaneMatrix2<V> ps{one, zero, zero, zero, zero, zero, one, zero};
    LaneMatrix2<V> pp = ps;
    for (int i = 1; i < v; ++i) {
        prefixLayer<Tail, V>(s, tab, i, 0, j0, ps);
        if (P)
            prefixLayer<Tail, V>(s, tab, i, 1, j0, pp);
    }
    storeSplitEnds<Tail, V>(out, 0, j0, np, ps, sbr, sbi, scr, sci);
    if (P)
        storeSplitEnds<Tail, V>(out, 1, j0, np, pp, pbr, pbi, pcr, pci);
}

template <bool P, class V>
SV_LANE_INLINE void carryAll(const CarryStack& s, const int* owners, int ownerCount, double* table, double* out)
{
    constexpr int kLanes = Lanes<V>::width;
    V* tab = reinterpret_cast<V*>(table);
    int j0 = 0;
    for (; j0 + kLanes <= s.np; j0 += kLanes)
        carryBlock<P, false, V>(s, owners, ownerCount, j0, tab, out);
    if (j0 < s.np)
        carryBlock<P, true, V>(s, owners, ownerCount, j0, tab, out);
}

template <bool P, class V>
SV_LANE_INLINE void splitAll(const CarryStack& s, const int* owners, int ownerCount, int v, double* table,
                             const CarrySplitOut& out)
{
    constexpr int kLanes = Lanes<V>::width;
    V* tab = reinterpret_cast<V*>(table);
    int j0 = 0;
    for (; j0 + kLanes <= s.np; j0 += kLanes)
        splitBlock<P, false, V>(s, owners, ownerCount, v, j0, tab, out);
    if (j0 < s.np)
        splitBlock<P, true, V>(s, owners, ownerCount, v, j0, tab, out);
}

// What one build of the carried loops gets: the stack, its layers that own a matrix, the table's
// room, and where the results go (out for carryPoints, split for carrySplitPoints).
struct CarryCall
{
    const CarryStack& s;
    const int* owners;
    int ownerCount;
    double* table;
    int varied;         // 0: the whole stack carried
    double* out;        // with varied 0
    CarrySplitOut split; // else
};

template <class V>
SV_LANE_INLINE void runCarry(const CarryCall& c)
{
    if (c.varied == 0) {
        if (c.s.doP)
            carryAll<true, V>(c.s, c.owners, c.ownerCount, c.table, c.out);
        else
            carryAll<false, V>(c.s, c.owners, c.ownerCount, c.table, c.out);
    } else if (c.s.doP) {
        splitAll<true, V>(c.s, c.owners, c.ownerCount, c.varied, c.table, c.split);
    } else {
        splitAll<false, V>(c.s, c.owners, c.ownerCount, c.varied, c.table, c.split);
    }
}

// The three builds of the loops: AVX-512, AVX2, and any x86-64 (or another processor). The AVX-512
// build runs 8 lanes where every layer is lossless; where a layer absorbs, 4 lanes with the same
// instructions measured about a tenth faster (its sinh and cosh), so it takes those.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("arch=x86-64-v4"))) void runCarryAvx512(const CarryCall& c)
{
    bool lossless = true;
    for (int i = 1; i <= c.s.count; ++i)
        lossless = lossless && c.s.material[i]->lossless;
    if (lossless)
        runCarry<LaneVector8>(c);
    else
        runCarry<LaneVector>(c);
}
__attribute__((target("arch=x86-64-v3"))) void runCarryAvx2(const CarryCall& c)
{
    runCarry<LaneVector>(c);
}
#endif
void runCarryBaseline(const CarryCall& c)
{
    runCarry<LaneVector>(c);
}

CarryBuild fastestCarryBuild()
{
    for (const CarryBuild b : {CarryBuild::Avx512, CarryBuild::Avx2})
        if (carryBuildRuns(b))
            return b;
    return CarryBuild::Baseline;
}

// The build SV_CARRY_BUILD names, when this processor runs it.
CarryBuild namedCarryBuild()
{
    const char* named = std::getenv("SV_CARRY_BUILD");
    if (named == nullptr)
        return CarryBuild::Automatic;
    const std::string name(named);
    const CarryBuild b = name == "avx512"     ? CarryBuild::Avx512
                         : name == "avx2"     ? CarryBuild::Avx2
                         : name == "baseline" ? CarryBuild::Baseline
                                              : CarryBuild::Automatic;
    return b != CarryBuild::Automatic && carryBuildRuns(b) ? b : CarryBuild::Automatic;
}

void dispatchCarry(const CarryCall& c)
{
    const CarryBuild b = effectiveCarryBuild(c.s.build);
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (b == CarryBuild::Avx512)
        return runCarryAvx512(c);
    if (b == CarryBuild::Avx2)
        return runCarryAvx2(c);
#endif
    runCarryBaseline(c);
}

// The layers that own their matrix, and room for their rows (4 vectors of the widest build each)
// aligned for the vectors.
double* tableRows(const CarryStack& s, std::vector<int>& owners, std::vector<double>& scratch)
{
    owners.clear();
    owners.reserve(static_cast<std::size_t>(s.count));
    for (int i = 1; i <= s.count; ++i)
        if (s.owner[i] == i)
            owners.push_back(i);
    const std::size_t rows = static_cast<std::size_t>(s.count + 1) * 4 * kWidestLanes;
    scratch.resize(rows + kWidestLanes);
    auto* base = scratch.data();
    while (reinterpret_cast<std::uintptr_t>(base) % sizeof(LaneVector8) != 0)
        ++base;
    return base;
}

} // namespace

bool carryBuildRuns(CarryBuild b)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    __builtin_cpu_init();
    if (b == CarryBuild::Avx512)
        return __builtin_cpu_supports("x86-64-v4");
    if (b == CarryBuild::Avx2)
        return __builtin_cpu_supports("x86-64-v3");
#else
    if (b == CarryBuild::Avx512 || b == CarryBuild::Avx2)
        return false;
#endif
    return true;
}

CarryBuild effectiveCarryBuild(CarryBuild requested)
{
    if (requested != CarryBuild::Automatic && carryBuildRuns(requested))
        return requested;
    static const CarryBuild automatic = [] {
        const CarryBuild named = namedCarryBuild();
        return named != CarryBuild::Automatic ? named : fastestCarryBuild();
    }();
    return automatic;
}

void carryPoints(const CarryStack& s, double* out, std::vector<double>& scratch)
{
    if (s.np <= 0)
        return;
    std::vector<int> owners;
    double* table = tableRows(s, owners, scratch);
    dispatchCarry({s, owners.data(), static_cast<int>(owners.size()), table, 0, out, {}});
}

void carrySplitPoints(const CarryStack& s, int varied, const CarrySplitOut& out, std::vector<double>& scratch)
{
    if (s.np <= 0)
        return;
    std::vector<int> owners;
    double* table = tableRows(s, owners, scratch);
    dispatchCarry({s, owners.data(), static_cast<int>(owners.size()), table, varied, nullptr, out});
}
