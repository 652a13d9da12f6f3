/*
 * Finds turning points on a measured curve, keeps the chosen ones in order and merges the points
 * extracted from them into an n,k table. visibleWindow turns the axis limits into sample indices,
 * and the menu test and findExtremum both work on the window they are given. Sample f serves only
 * as the left end; the values searched are f+1..k. The searches rely on the curve running in
 * ascending wavelength.
 */
#include "materials/TurningPoints.h"

#include "materials/EnvelopeExtraction.h"

#include <algorithm>
#include <cmath>

std::optional<VisibleWindow> visibleWindow(const std::vector<CurvePoint>& curve, double axisMin,
                                           double axisMax)
{
    if (curve.empty())
        return std::nullopt;
    VisibleWindow w;
    w.lo = std::max(curve.front().wavelengthNm, axisMin);
    w.hi = std::min(curve.back().wavelengthNm, axisMax);
    const int last = static_cast<int>(curve.size()) - 1;
    w.f = last;
    for (int i = 0; i <= last; ++i)
        if (curve[i].wavelengthNm >= w.lo) {
            // With samples at 400, 410, 420 and 430 nm and axis limits 405 to 425, f is 1 (410)
            // and k is 3 (430), so the last sample may lie just past the upper limit.
            w.f = i;
            break;
        }
    w.k = last;
    for (int i = w.f + 1; i <= last; ++i)
        if (curve[i].wavelengthNm >= w.hi) {
            w.k = i;
            break;
        }
    return w;
}

namespace {

bool usable(const VisibleWindow& w)
{
    return w.valueCount() > 0 && w.valueCount() <= 999;
}

} // namespace

void isItMaximumOrMinimum(const std::vector<CurvePoint>& curve, const VisibleWindow& w,
                          const std::vector<CurvePoint>& turningPoints, TurningPointMenu& menu)
{
    if (usable(w)) {
        double mn = curve[w.f + 1].valuePercent, mx = mn;
        for (int i = w.f + 1; i <= w.k; ++i) {
            mn = std::min(mn, curve[i].valuePercent);
            mx = std::max(mx, curve[i].valuePercent);
        }
        const double tf = curve[w.f].valuePercent, tk = curve[w.k].valuePercent;
        bool decided = false;
        // The margin is relative: with a minimum of 80, both ends must exceed 80.4. Where both
        // tests hold, the maximum test runs later and wins; where neither holds, the find entries
        // keep the values passed in.
        if (tf > 1.005 * mn && tk > 1.005 * mn) {
            menu.findMinimum = true;
            menu.findMaximum = false;
            decided = true;
        }
        if (tf < 0.995 * mx && tk < 0.995 * mx) {
            menu.findMinimum = false;
            menu.findMaximum = true;
            decided = true;
        }
        if (decided)
            menu.deletePoint =
                std::any_of(turningPoints.begin(), turningPoints.end(), [&](const CurvePoint& p) {
                    return p.wavelengthNm >= w.lo && p.wavelengthNm <= w.hi;
                });
    }
    if (turningPoints.empty())
        menu.deletePoint = false;
    menu.deleteAll = false;
}

std::optional<int> findExtremum(const std::vector<CurvePoint>& curve, const VisibleWindow& w,
                                ExtremumMode mode)
{
    if (!usable(w))
        return std::nullopt;
    const bool minimum = mode == ExtremumMode::Minimum;
    double v = curve[w.f + 1].valuePercent;
    for (int i = w.f + 1; i <= w.k; ++i)
        v = minimum ? std::min(v, curve[i].valuePercent) : std::max(v, curve[i].valuePercent);
    int m = w.k;
    for (int i = w.f + 1; i <= w.k; ++i)
        if (curve[i].valuePercent == v) {
            m = i;
            break;
        }
    const double t = minimum ? v + 0.005 * v : v - 0.005 * v;
    const auto outside = [&](int i) {
        return minimum ? curve[i].valuePercent > t : curve[i].valuePercent < t;
    };
    // a and j become the nearest samples outside the 0.5 % band on either side of m, or the
    // window's ends where the curve never leaves the band.
    int a = w.f;
    for (int i = m; i >= w.f; --i)
        if (outside(i)) {
            a = i;
            break;
        }
    int j = w.k;
    for (int i = m; i <= w.k; ++i)
        if (outside(i)) {
            j = i;
            break;
        }
    // With m = 10, a = 8 and j = 14 the sides are 2 and 4 samples, so the middle, 11, is returned.
    // With a = 9 they are 1 and 4, and m stays 10.
    if ((m - a) <= 2 * (j - m) && (j - m) <= 2 * (m - a))
        m = static_cast<int>(std::nearbyint((a + j) / 2.0));
    return m;
}

TurningPointSet::AddResult TurningPointSet::add(const CurvePoint& p)
{
    // Checked before the limit, so a near match in a full set still reports Duplicate. For a new
    // point at 500 nm, an existing one from 499.5 to 500.5 refuses it.
    for (const CurvePoint& q : points)
        if (q.wavelengthNm >= 0.999 * p.wavelengthNm && q.wavelengthNm <= 1.001 * p.wavelengthNm)
            return AddResult::Duplicate;
    if (static_cast<int>(points.size()) >= kMaxTurningPoints)
        return AddResult::Full;
    // Inserting at the lower bound keeps the ascending order that this search itself depends on.
    const auto at = std::lower_bound(points.begin(), points.end(), p.wavelengthNm,
                                     [](const CurvePoint& q, double x) { return q.wavelengthNm < x; });
    points.insert(at, p);
    return AddResult::Added;
}

void TurningPointSet::removeAt(int index)
{
    if (index < 0 || index >= static_cast<int>(points.size()))
        return;
    points.erase(points.begin() + index);
    if (!coated.empty()) {
        // Each list is checked against its own size, as it may be shorter than points.
        if (index < static_cast<int>(coated.size()))
            coated.erase(coated.begin() + index);
        if (index < static_cast<int>(filmN.size()))
            filmN.erase(filmN.begin() + index);
        if (index < static_cast<int>(filmK.size()))
            filmK.erase(filmK.begin() + index);
    }
}

int TurningPointSet::firstWithin(double lo, double hi) const
{
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (points[i].wavelengthNm >= lo && points[i].wavelengthNm <= hi)
            return i;
    return -1;
}

NKMergeResult mergeExtractedPoints(const std::vector<NKRow>& table, const std::vector<NKRow>& extracted)
{
    NKMergeResult res;
    res.rows = table;
    for (const NKRow& e : extracted) {
        // Only the original rows are searched, so two extracted points sharing a new wavelength
        // are both appended. The iterators are taken afresh each time because push_back may
        // reallocate the rows.
        const auto same = std::find_if(res.rows.begin(), res.rows.begin() + static_cast<long>(table.size()),
                                       [&](const NKRow& r) { return r.lambdaNm == e.lambdaNm; });
        if (same != res.rows.begin() + static_cast<long>(table.size())) {
            ++res.duplicates;
            if (same->n == e.n && same->k == e.k)
                ++res.unchangedDuplicates;
            same->n = e.n;
            same->k = e.k;
        } else {
            res.rows.push_back(e);
        }
    }
    const int N = static_cast<int>(extracted.size()), D = res.duplicates;
    if (static_cast<int>(res.rows.size()) > NKWorkingTable::MaxRows) {
        // Resetting the result also clears the counts, so a refusal reports no duplicates.
        res = {};
        res.refused = true;
        res.rows = table;
        res.message = kExportTooManyRows;
        return res;
    }
    // Also true when nothing was extracted, which leaves the indicators and the message unset.
    const bool allUnchanged = res.unchangedDuplicates == N;
    res.indicatorsRed = !allUnchanged;
    const std::string replaced = std::to_string(D) + " duplicate wavelength data points in the " +
                                 "database table have been replaced with the points from the " +
                                 "transmittance curve.";
    // With 10 extracted points of which 3 match table rows, the last branch reports 7 inserted and
    // 3 replaced. If every point matched with the same n and k, no branch applies and the message
    // stays empty.
    if (D == 0 && N > 0)
        res.message = std::to_string(N) + " new wavelength data points from the " +
                      "transmittance curve have been inserted in the database table.";
    else if (D > 0 && D == N && !allUnchanged)
        res.message = replaced;
    else if (D > 0 && D < N && !allUnchanged)
        res.message = std::to_string(N - D) + " new wavelength data points from " +
                      "the transmittance curve have been inserted in the database table. " + replaced;
    return res;
}
