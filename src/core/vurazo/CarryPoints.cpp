#include "core/vurazo/CarryPoints.h"

#include "core/vurazo/KernelMath.h"
#include "core/vurazo/LaneMath.h"

#include "common/TComplex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The smallest integer above log2 x for x >= 1 (from the exponent's bits; 2^1024 for infinity).
int log2Above(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return static_cast<int>((bits >> 52) & 0x7ff) - 1022;
}

} // namespace

bool carryStaysBelow(const CarryStack& s, const CarryBoundPlan& plan, bool withExit, double limit)
{
    // A layer's matrix is D A D^-1 with D = diag(1, eta) and A = [[cos d, i sin d], [i sin d, cos d]],
    // whose norm is e^|Im d|. In the product the D's meet as diag(1, eta_next / eta), so the first
    // row of the product after any layer is at most e^(sum |Im d|) times the product of
    // max(1, |eta_next / eta|) over the changes of material, and X adds sqrt(1 + |w / eta|^2).
    // Compared in squares, the absorption in powers of two. The points go in chunks, each step a
    // loop over the chunk's points that the compiler vectorizes.
    constexpr double twoOverLn2 = 2.0 / 0.69314718055994530942;
    const int limitLog2 = static_cast<int>(std::floor(std::log2(limit * limit)));
    constexpr int kChunk = 64;
    double steps[kChunk], widest[kChunk], absorbed[kChunk], x[kChunk], r[kChunk];
    for (int pol = 0; pol < (s.doP ? 2 : 1); ++pol) {
        for (int j0 = 0; j0 < s.np; j0 += kChunk) {
            const int nj = std::min(kChunk, s.np - j0);
#pragma omp simd
            for (int j = 0; j < nj; ++j)
                steps[j] = 1.0, widest[j] = 0.0, absorbed[j] = 0.0;
            for (const CarryBoundPlan::Pair& c : plan.changes) {
                const CarryMaterial& a = *plan.materials[c.from];
                const CarryMaterial& b = *plan.materials[c.to];
                const double* ar = (pol ? a.ipr : a.ir) + j0;
                const double* ai = (pol ? a.ipi : a.ii) + j0;
                const double* br = (pol ? b.pr : b.er) + j0;
                const double* bi = (pol ? b.pi : b.ei) + j0;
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
                const double* ir = (pol ? m.ipr : m.ir) + j0;
                const double* ii = (pol ? m.ipi : m.ii) + j0;
                const double* ei = m.ei + j0;
                const double thickness = plan.absorbingThickness[u];
#pragma omp simd
                for (int j = 0; j < nj; ++j) {
                    widest[j] = std::max(widest[j], ir[j] * ir[j] + ii[j] * ii[j]);
                    absorbed[j] += std::fabs(ei[j]) * thickness;
                }
            }
            for (int j = 0; j < nj; ++j) {
                const double a = absorbed[j] * s.factor[j0 + j];
                double exit = 1.0;
                if (withExit) {
                    const double wr = s.exitS[0][j0 + j], wi = s.exitS[1][j0 + j];
                    exit += (wr * wr + wi * wi) * widest[j];
                }
                const double rest = steps[j] * exit;
                if (!(rest >= 1.0 && a >= 0.0 && a * twoOverLn2 + log2Above(rest) < limitLog2))
                    return false;
            }
        }
    }
    return true;
}

namespace {

// The vector helpers are always inlined into the clones below: no vector crosses a call, so the
// ABI note on passing them does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Points in the lanes of LaneMath.h's vector.
using V = LaneVector;
using VI = LaneBits;
constexpr int kLanes = kLaneVectorWidth;

SV_LANE_INLINE V splat(double x)
{
    return laneSplat<V>(x);
}

SV_LANE_INLINE bool anyLane(VI mask)
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// 4 points from j0 on; the last block repeats its last point in the lanes past np.
typedef double VU __attribute__((vector_size(32), aligned(8)));

template <bool Tail>
SV_LANE_INLINE V load(const double* p, int j0, int np)
{
    if (!Tail)
        return *reinterpret_cast<const VU*>(p + j0);
    V out = splat(0.0);
    for (int l = 0; l < kLanes; ++l)
        out[l] = p[std::min(j0 + l, np - 1)];
    return out;
}

template <bool Tail>
SV_LANE_INLINE void store(double* p, int j0, int np, V x)
{
    if (!Tail) {
        *reinterpret_cast<VU*>(p + j0) = x;
        return;
    }
    for (int l = 0; l < kLanes && j0 + l < np; ++l)
        p[j0 + l] = x[l];
}

// [B; C] := M [B; C] for an absorbing layer of one polarization: M = [[c, i sin / eta], [i eta sin, c]]
// from cos delta (c_r, c_i), sin delta (snr, sni), eta and 1 / eta.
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
SV_LANE_INLINE void losslessStep(V c, V sn, V eta, V inv, V& br, V& bi, V& cr, V& ci)
{
    const V u = sn * inv, v = eta * sn;
    const V nbr = c * br - u * ci, nbi = c * bi + u * cr;
    const V ncr = c * cr - v * bi, nci = c * ci + v * br;
    br = nbr, bi = nbi, cr = ncr, ci = nci;
}

// One block of 4 points through the whole stack. tab holds, per layer that owns its matrix, 4
// vectors: cos and sin of a lossless layer's phase, or Re and Im of cos delta and of sin delta of
// an absorbing one.
template <bool P, bool Tail>
SV_LANE_INLINE void carryBlock(const CarryStack& s, const int* owners, int ownerCount, int j0, V* tab, double* out)
{
    const int np = s.np;
    const V factor = load<Tail>(s.factor, j0, np);
    constexpr double limit2 = kThickLayerSine * kThickLayerSine;
    for (int q = 0; q < ownerCount; ++q) {
        const int i = owners[q];
        const CarryMaterial& m = *s.material[i];
        const double d = s.thickness[i];
        V* row = tab + static_cast<std::size_t>(4) * i;
        const V x = load<Tail>(m.er, j0, np) * d * factor;
        V sx, cx;
        laneSinCos(x, sx, cx);
        if (anyLane(laneAbs(x) >= 1e5 || x != x))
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
        const V y = load<Tail>(m.ei, j0, np) * d * factor;
        V sh, ch;
        const VI inside = laneAbs(y) < 15.0;
        laneSinhCosh(inside ? y : splat(0.0), sh, ch);
        const VI opaque = ~inside | (sx * sx + sh * sh >= limit2);
        if (anyLane(opaque))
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

    // [B; C] from [1; etaX] up through the layers: B := c B + i (sin / eta) C, C := i eta sin B + c C.
    V sbr = splat(1.0), sbi = splat(0.0), scr = load<Tail>(s.exitS[0], j0, np), sci = load<Tail>(s.exitS[1], j0, np);
    V pbr = sbr, pbi = sbi, pcr = scr, pci = sci;
    if (P)
        pcr = load<Tail>(s.exitP[0], j0, np), pci = load<Tail>(s.exitP[1], j0, np);
    for (int i = s.count; i >= 1; --i) {
        const CarryMaterial& m = *s.material[i];
        const V* row = tab + static_cast<std::size_t>(4) * s.owner[i];
        if (m.lossless) {
            const V c = row[0], sn = row[1];
            losslessStep(c, sn, load<Tail>(m.er, j0, np), load<Tail>(m.ir, j0, np), sbr, sbi, scr, sci);
            if (P)
                losslessStep(c, sn, load<Tail>(m.pr, j0, np), load<Tail>(m.ipr, j0, np), pbr, pbi, pcr, pci);
            continue;
        }
        const V c_r = row[0], c_i = row[1], snr = row[2], sni = row[3];
        absorbingStep(c_r, c_i, snr, sni, load<Tail>(m.er, j0, np), load<Tail>(m.ei, j0, np),
                      load<Tail>(m.ir, j0, np), load<Tail>(m.ii, j0, np), sbr, sbi, scr, sci);
        if (P)
            absorbingStep(c_r, c_i, snr, sni, load<Tail>(m.pr, j0, np), load<Tail>(m.pi, j0, np),
                          load<Tail>(m.ipr, j0, np), load<Tail>(m.ipi, j0, np), pbr, pbi, pcr, pci);
    }
    const auto n = static_cast<std::size_t>(np);
    store<Tail>(out, j0, np, sbr);
    store<Tail>(out + n, j0, np, sbi);
    store<Tail>(out + 2 * n, j0, np, scr);
    store<Tail>(out + 3 * n, j0, np, sci);
    if (P) {
        store<Tail>(out + 4 * n, j0, np, pbr);
        store<Tail>(out + 5 * n, j0, np, pbi);
        store<Tail>(out + 6 * n, j0, np, pcr);
        store<Tail>(out + 7 * n, j0, np, pci);
    }
}

template <bool P>
SV_LANE_INLINE void carryAll(const CarryStack& s, const int* owners, int ownerCount, V* tab, double* out)
{
    int j0 = 0;
    for (; j0 + kLanes <= s.np; j0 += kLanes)
        carryBlock<P, false>(s, owners, ownerCount, j0, tab, out);
    if (j0 < s.np)
        carryBlock<P, true>(s, owners, ownerCount, j0, tab, out);
}

SV_VECTOR_CLONES void carryDispatch(const CarryStack& s, const int* owners, int ownerCount, V* tab, double* out)
{
    if (s.doP)
        carryAll<true>(s, owners, ownerCount, tab, out);
    else
        carryAll<false>(s, owners, ownerCount, tab, out);
}

} // namespace

void carryPoints(const CarryStack& s, double* out, std::vector<double>& scratch)
{
    if (s.np <= 0)
        return;
    // The layers that own their matrix, then room for their rows (aligned for the vectors).
    std::vector<int> owners;
    owners.reserve(static_cast<std::size_t>(s.count));
    for (int i = 1; i <= s.count; ++i)
        if (s.owner[i] == i)
            owners.push_back(i);
    const std::size_t rows = static_cast<std::size_t>(s.count + 1) * 4 * kLanes;
    scratch.resize(rows + kLanes);
    auto* base = scratch.data();
    while (reinterpret_cast<std::uintptr_t>(base) % sizeof(V) != 0)
        ++base;
    carryDispatch(s, owners.data(), static_cast<int>(owners.size()), reinterpret_cast<V*>(base), out);
}
