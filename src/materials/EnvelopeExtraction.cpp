/*
 * Recovers a film's n, k and thickness from turning points by inverting simple thin-film formulas
 * and correcting them against a full model. The computation class converts between the caller's
 * 0-based nm lists and the model's 1-based um arrays. The extraction refuses unsuitable input
 * first, then derives n at the minima and loss at the maxima, carrying each to the other kind of
 * point. Every pass recomputes the transmittance and adjusts two scale factors, one for each kind.
 * The result must then pass an acceptance test before k is optionally tuned and the status becomes
 * Done.
 */
#include "materials/EnvelopeExtraction.h"

#include "core/vurazo/FilmOnSubstrateModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void FilmOnSubstrateComputation::prepare(const std::vector<double>& lambdaNm, int sides, int layers)
{
    FilmOnSubstrateModel& m = m_model;
    m.MasuQuantity = 1;
    m.MasuAtGivenPoints = true;
    m.MasuSideCount = sides;
    m.MasuFilmLayers = layers;
    m.MasuPointCount = static_cast<int>(lambdaNm.size());
    // The model counts points from 1, so index 0 is a filler and the results are read from begin()
    // + 1. Wavelengths go in as um: 550 nm becomes 0.55.
    m.MasuWavelengthsUm.assign(lambdaNm.size() + 1, 0.0);
    for (std::size_t i = 0; i < lambdaNm.size(); ++i)
        m.MasuWavelengthsUm[i + 1] = lambdaNm[i] / 1000.0;
}

std::vector<double> FilmOnSubstrateComputation::bareSample(const std::vector<double>& lambdaNm)
{
    prepare(lambdaNm, 2, 0);
    (void)m_model.MainProgram_MASU();
    return {m_model.MasuSampleValues.begin() + 1, m_model.MasuSampleValues.end()};
}

void FilmOnSubstrateComputation::frontFace(const std::vector<double>& lambdaNm,
                                           std::vector<double>& facePercent, std::vector<double>& substrateN)
{
    prepare(lambdaNm, 1, 0);
    (void)m_model.MainProgram_MASU();
    facePercent.assign(m_model.MasuFrontFaceValues.begin() + 1, m_model.MasuFrontFaceValues.end());
    substrateN.assign(m_model.MasuSubstrateN.begin() + 1, m_model.MasuSubstrateN.end());
}

std::vector<double> FilmOnSubstrateComputation::coatedSample(const std::vector<double>& lambdaNm,
                                                             const std::vector<double>& n,
                                                             const std::vector<double>& k, double thicknessNm)
{
    prepare(lambdaNm, 2, 1);
    m_model.MasuFilmThicknessNm = thicknessNm;
    // Replaces the whole array, filler included, so nothing of an earlier run's film remains; n
    // and k must have one value for each wavelength.
    m_model.MasuFilmN.assign(1, 0.0);
    m_model.MasuFilmN.insert(m_model.MasuFilmN.end(), n.begin(), n.end());
    m_model.MasuFilmK.assign(1, 0.0);
    m_model.MasuFilmK.insert(m_model.MasuFilmK.end(), k.begin(), k.end());
    (void)m_model.MainProgram_MASU();
    return {m_model.MasuSampleValues.begin() + 1, m_model.MasuSampleValues.end()};
}

// Finds the curve segment holding the turning point, or takes the last segment if none does, then
// walks towards longer wavelengths. With t = 80 the band is 79.6 to 80.4, so a first sample
// outside it of 79.5 means a maximum and 80.5 a minimum. If the curve ends inside the band, its
// last sample decides. With fewer than two samples all points count as minima, which run() then
// refuses as not alternating.
std::vector<int> EnvelopeExtraction::classify(const std::vector<CurvePoint>& turningPoints,
                                              const std::vector<CurvePoint>& curve)
{
    std::vector<int> kinds(turningPoints.size(), kTurningMinimum);
    const int count = static_cast<int>(curve.size());
    if (count < 2)
        return kinds;
    for (std::size_t i = 0; i < turningPoints.size(); ++i) {
        const double lambda = turningPoints[i].wavelengthNm, t = turningPoints[i].valuePercent;
        int j = 0;
        while (j < count - 2 && !(curve[j].wavelengthNm <= lambda && lambda <= curve[j + 1].wavelengthNm))
            ++j;
        // Walk away from the turning point until the curve leaves the 0.5 % band around it.
        do
            ++j;
        while (j < count - 1 && curve[j].valuePercent > 0.995 * t && curve[j].valuePercent < 1.005 * t);
        kinds[i] = curve[j].valuePercent < t ? kTurningMaximum : kTurningMinimum;
    }
    return kinds;
}

void EnvelopeExtraction::carry(std::vector<double>& v, const std::vector<double>& L,
                               const std::vector<bool>& wanted)
{
    const int N = static_cast<int>(v.size());
    if (N < 3)
        return;
    // Only the middle value is known here, which gives no slope, so both ends take it unchanged.
    if (N == 3 && wanted[0] && wanted[2]) {
        v[0] = v[2] = v[1];
        return;
    }
    // Runs downwards so that v[2] is already filled when v[0] is extrapolated from v[1] and v[2].
    // Inner points are interpolated: values 2 at 500 nm and 5 at 800 nm give 3 at 600 nm. This
    // relies on alternating kinds, which make both neighbours known, and on distinct wavelengths,
    // which keep the divisors from being zero.
    for (int j = N - 2; j >= 0; --j) {
        if (!wanted[j])
            continue;
        if (j == 0)
            v[0] = v[2] - (v[2] - v[1]) * (L[2] - L[0]) / (L[2] - L[1]);
        else
            v[j] = v[j + 1] - (v[j + 1] - v[j - 1]) * (L[j + 1] - L[j]) / (L[j + 1] - L[j - 1]);
    }
    // Extrapolated after the loop, because v[N - 3] is itself a carried value.
    if (wanted[N - 1])
        v[N - 1] =
            ((L[N - 1] - L[N - 3]) * v[N - 2] - (L[N - 1] - L[N - 2]) * v[N - 3]) / (L[N - 2] - L[N - 3]);
}

namespace {

bool allFinite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

} // namespace

ExtractionResult EnvelopeExtraction::run(const ExtractionInput& in)
{
    using Status = ExtractionResult::Status;
    ExtractionResult res;
    const auto& tp = in.turningPoints;
    const int N = static_cast<int>(tp.size());
    if (N < 3) {
        res.message = ExtractionText::TooFewPoints;
        return res;
    }
    if (N > kMaxTurningPoints) {
        res.message = ExtractionText::TooManyPoints;
        return res;
    }
    for (const CurvePoint& p : tp)
        if (p.valuePercent > 100.0) {
            res.message = ExtractionText::Above100;
            return res;
        }
    std::vector<double> L(N), t(N);
    for (int i = 0; i < N; ++i) {
        L[i] = tp[i].wavelengthNm;
        t[i] = tp[i].valuePercent / 100.0;
    }
    res.tbare = m_model.bareSample(L);
    std::vector<double> delta(N);
    // The sign is chosen so that a positive delta means T lies on the side of the bare substrate
    // expected for this sample type; the unit is percentage points.
    for (int i = 0; i < N; ++i)
        delta[i] =
            in.highIndexOnLowIndex ? res.tbare[i] - tp[i].valuePercent : tp[i].valuePercent - res.tbare[i];
    res.kinds = classify(tp, in.curve);
    // carry() takes its known values from direct neighbours, so two points of one kind in a row
    // would leave it without a source.
    for (int i = 1; i < N; ++i)
        if (res.kinds[i] == res.kinds[i - 1]) {
            res.message = ExtractionText::NotAlternating;
            return res;
        }
    const int lossKind = in.highIndexOnLowIndex ? kTurningMinimum : kTurningMaximum;
    for (int i = 0; i < N; ++i)
        if (res.kinds[i] == lossKind && delta[i] <= 0.0) {
            res.message =
                in.highIndexOnLowIndex ? ExtractionText::MinimaAboveBare : ExtractionText::MaximaBelowBare;
            return res;
        }
    if (!in.highIndexOnLowIndex) {
        res.status = Status::LowIndex;
        res.message = ExtractionText::LowIndexOnly;
        return res;
    }

    // Clears the computed film but leaves kinds and tbare in place, and returns a copy of res.
    const auto failed = [&res] {
        res.status = Status::NotAcceptable;
        res.message = ExtractionText::NotAcceptable;
        res.n.clear(), res.k.clear(), res.tcalc.clear();
        res.thicknessNm = 0.0;
        return res;
    };
    // Neighbouring turning points at one wavelength leave the envelopes undefined.
    for (int i = 1; i < N; ++i)
        if (!(L[i] > L[i - 1]))
            return failed();

    std::vector<bool> isMin(N), isMax(N);
    for (int i = 0; i < N; ++i) {
        isMin[i] = res.kinds[i] == kTurningMinimum;
        isMax[i] = !isMin[i];
    }
    std::vector<double> F, ns;
    m_model.frontFace(L, F, ns);
    for (double& f : F)
        f /= 100.0;
    std::vector<double> r(N), B(N, 0.0), C(N, 0.0), G(N, 1.0);
    for (int i = 0; i < N; ++i)
        r[i] = 1.0 - F[i];
    // Loss of the film at the maxima; also the first pass's G.
    for (int i = 0; i < N; ++i)
        if (isMax[i] && delta[i] > 0.0) {
            // Solves t = F * F * G / (1 - r * r * G) for G, the part of the light the film lets
            // through. With F = 0.96, r = 0.04 and t = 0.90 the divisor is 0.92304, so G is 0.975
            // and the loss B is 0.025. Maxima at or above the bare substrate keep G = 1 and B = 0.
            const double den = r[i] * r[i] * t[i] + F[i] * F[i];
            if (!(den > 0.0))
                return failed();
            G[i] = t[i] / den;
            B[i] = 1.0 - G[i];
        }
    carry(B, L, isMin);
    // Extrapolation to an end point can fall below zero, which would mean a film that amplifies
    // light.
    for (double& b : B)
        b = std::max(b, 0.0);
    for (int i = 0; i < N; ++i)
        if (isMin[i]) {
            // Solves t = F * (1 - C) / (1 - r * C) for C, the reflectance of the coated front
            // face. F = 0.96, r = 0.04 and t = 0.70 give -0.26 / -0.932, about 0.279.
            const double den = t[i] * r[i] - F[i];
            if (den == 0.0)
                return failed();
            C[i] = (t[i] - F[i]) / den;
        }

    double scaleMin = 1.0, scaleMax = 1.0;
    std::vector<double>& n = res.n;
    std::vector<double>& k = res.k;
    n.assign(N, 0.0);
    k.assign(N, 0.0);
    std::vector<int> m(N, 0);
    double d = 0.0;
    for (int counter = 0;; ++counter) {
        for (int i = 0; i < N; ++i)
            if (isMin[i]) {
                const double E = (C[i] - B[i]) * scaleMin;
                // Below 0 there is no real root and at 1 the next formula divides by zero; the
                // negated test also catches NaN.
                if (!(E >= 0.0 && E < 1.0))
                    return failed();
                const double s = std::sqrt(E);
                // Inverts the quarter-wave reflectance ((n * n - ns) / (n * n + ns)) squared. E =
                // 0.25 and ns = 1.5 give s = 0.5 and n = sqrt(4.5), about 2.12.
                n[i] = std::sqrt(ns[i] * (1.0 + s) / (1.0 - s));
            }
        carry(n, L, isMax);
        if (!allFinite(n) || std::any_of(n.begin(), n.end(), [](double x) { return x <= 0.0; }))
            return failed();
        if (counter == 0) {
            // Interference orders from the pair of neighbouring candidates that agree best.
            std::vector<double> D(N, 0.0);
            // Thickness in nm for candidate c: odd quarter waves at a minimum, even ones at a
            // maximum. At 600 nm with n = 2 a minimum gives 75, 225, 375 and a maximum 150, 300,
            // 450.
            const auto cand = [&](int i, int c) {
                return (isMin[i] ? 2 * c - 1 : 2 * c) * L[i] / (4.0 * n[i]);
            };
            for (int i = 0; i + 1 < N; ++i) {
                double best = -1.0;
                int ba = 1, bb = 1;
                for (int a = 1; a <= 10; ++a)
                    for (int b = 1; b <= 10; ++b) {
                        const double diff = std::abs(cand(i, a) - cand(i + 1, b));
                        if (best < 0.0 || diff < best)
                            best = diff, ba = a, bb = b;
                    }
                // The next pair overwrites D[i + 1], so each point but the last is settled with
                // its right-hand neighbour. Ties keep the lowest orders.
                D[i] = cand(i, ba);
                D[i + 1] = cand(i + 1, bb);
            }
            // Turns the chosen thickness back into its whole number of quarter waves. These orders
            // stay fixed in later passes, while n and d still move.
            for (int i = 0; i < N; ++i)
                m[i] = static_cast<int>(std::nearbyint(4.0 * n[i] * D[i] / L[i]));
        }
        d = 0.0;
        for (int i = 0; i < N; ++i)
            d += m[i] * L[i] / (4.0 * n[i]);
        d /= N;
        if (!(d > 0.0) || !std::isfinite(d))
            return failed();
        for (int i = 0; i < N; ++i)
            if (isMax[i]) {
                const double A = scaleMax * G[i];
                if (!(A > 0.0))
                    return failed();
                // Absorption law solved for k: L = 600, A = 0.975 and d = 300 give about 0.0040. A
                // above 1 gives a negative k, which is set to 0 below.
                k[i] = -L[i] * std::log(A) / (4.0 * std::numbers::pi * d);
            }
        carry(k, L, isMin);
        for (double& x : k)
            x = std::max(x, 0.0);
        if (!allFinite(k))
            return failed();
        res.tcalc = m_model.coatedSample(L, n, k, d);
        double avgMin = 0.0, avgMax = 0.0;
        int mins = 0, maxs = 0;
        for (int i = 0; i < N; ++i)
            if (isMin[i]) {
                avgMin += (res.tcalc[i] - tp[i].valuePercent) / 100.0;
                ++mins;
            } else {
                ++maxs;
                if (delta[i] > 0.0)
                    avgMax += (tp[i].valuePercent - res.tcalc[i]) / 100.0;
            }
        // Both averages are positive when a scale must grow: computed T too high at the minima
        // calls for more reflectance, too low at the maxima for less loss.
        avgMin /= std::max(mins, 1);
        avgMax /= std::max(maxs, 1);
        res.passes = counter + 1;
        res.thicknessNm = d;
        if (onPass)
            onPass({counter, d, n, k, res.tcalc});
        // The limits are one-sided, so negative averages pass. Reaching the pass limit is no
        // failure in itself; the acceptance test decides.
        if ((avgMax <= 1e-6 && avgMin <= 5e-5) || counter > 1000)
            break;
        scaleMin += avgMin;
        if (avgMin < 1e-6)
            break;
        scaleMax += avgMax;
    }

    // Acceptance.
    res.tcalc = m_model.coatedSample(L, n, k, d);
    double meanDev = 0.0;
    for (int i = 0; i < N; ++i)
        meanDev += std::abs(res.tcalc[i] - tp[i].valuePercent);
    meanDev /= N;
    // The finite check is needed because a NaN mean would not compare as greater than 2.0
    // percentage points.
    if (!allFinite(res.tcalc) || meanDev > 2.0)
        return failed();
    // Fine tuning: move each k until the computed T crosses the measured one.
    if ((N == 3 && isMin[0]) || in.matchExtrema) {
        res.fineTuned = true;
        for (int i = 0; i < N; ++i) {
            // More absorption lowers T, so k rises where the computed T is too high. The direction
            // is fixed for each point, and 1000 steps of 5e-5 move k by at most 0.05.
            const bool raise = res.tcalc[i] - tp[i].valuePercent > 0.0;
            for (int step = 0; step < 1000; ++step) {
                k[i] += raise ? 5e-5 : -5e-5;
                res.tcalc = m_model.coatedSample(L, n, k, d);
                const double dev = res.tcalc[i] - tp[i].valuePercent;
                if (raise ? dev <= 0.0 : dev >= 0.0)
                    break;
            }
        }
    }
    for (double& x : k)
        x = std::max(x, 0.0);
    // The clamp may have changed k, so T is computed again to match the returned values.
    res.tcalc = m_model.coatedSample(L, n, k, d);
    res.status = Status::Done;
    if (onPass)
        onPass({res.passes, d, n, k, res.tcalc});
    return res;
}
