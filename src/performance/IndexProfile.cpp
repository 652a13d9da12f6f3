/*
 * Draws a layer stack as a staircase of index over depth and answers what lies under a position in
 * it. The drawn points feed IndexProfileLookup, which resamples them at equal steps;
 * readIndexProfile then takes the index from that lookup but the layer from the edges of the whole
 * stack. Both must therefore use the same depth scale, which is why a drawing that starts at a
 * later layer does not start at 0.
 */
#include "performance/IndexProfile.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <cmath>

IndexProfileDraw drawIndexProfile(const std::vector<ProfileLayer>& layers, int start, int end)
{
    IndexProfileDraw draw;
    const int n = static_cast<int>(layers.size());
    if (n == 0)
        return draw;
    start = std::clamp(start, 1, n);
    // Clamped against the already clamped start, so at least one layer is drawn even when end <
    // start.
    end = std::clamp(end, start, n);
    double z = 0.0;
    // With thicknesses 100, 50 and 80 and start = 2, end = 3, the bottom axis runs from 100 to
    // 230.
    for (int k = 1; k < start; ++k)
        z += layers[static_cast<std::size_t>(k - 1)].thickness;
    draw.bottomMin = z;
    double lo = layers[static_cast<std::size_t>(start - 1)].index;
    double hi = lo;
    for (int k = start; k <= end; ++k) {
        const ProfileLayer& layer = layers[static_cast<std::size_t>(k - 1)];
        draw.points.emplace_back(z, layer.index);
        draw.points.emplace_back(z + layer.thickness, layer.index);
        z += layer.thickness;
        lo = std::min(lo, layer.index);
        hi = std::max(hi, layer.index);
    }
    draw.bottomMax = z;
    double margin = (hi - lo) / 10.0;
    // Indices 1.45 and 2.35 give a margin of 0.09; a single index 1.5 gives 0.15, and index 0 ends
    // at 0.1 below. The negated test also catches NaN.
    if (!(margin > 0.0))
        margin = std::abs(hi) / 10.0;
    if (!(margin > 0.0))
        margin = 0.1;
    draw.leftMin = lo - margin;
    draw.leftMax = hi + margin;
    return draw;
}

std::vector<double> profileLayerEdges(const std::vector<ProfileLayer>& layers)
{
    std::vector<double> edges{0.0};
    for (const ProfileLayer& layer : layers)
        edges.push_back(edges.back() + layer.thickness);
    return edges;
}

IndexProfileLookup::IndexProfileLookup(const std::vector<std::pair<double, double>>& points)
{
    if (points.size() < 2)
        return;
    double xmin = points.front().first, xmax = xmin;
    for (const auto& p : points) {
        xmin = std::min(xmin, p.first);
        xmax = std::max(xmax, p.first);
    }
    if (!(xmax > xmin))
        return; // a range of no thickness has nothing to look up
    m_xmin = xmin;
    m_xmax = xmax;
    m_step = (xmax - xmin) / (kSize - 1);
    m_x.resize(kSize);
    m_n.resize(kSize);
    // Walk the pairs of points: a position past the pair's right end moves to the next pair.
    std::size_t a = 1;
    for (int i = 0; i < kSize; ++i) {
        m_x[static_cast<std::size_t>(i)] = xmin + i * m_step;
        m_n[static_cast<std::size_t>(i)] = points[a - 1].second;
        // Tested after the sample is stored, so the next pair's index starts with the following
        // sample. The size check keeps a on the right point of the last pair.
        if (points[a].first < m_x[static_cast<std::size_t>(i)] && a + 2 < points.size())
            a += 2;
    }
}

std::optional<double> IndexProfileLookup::indexAt(double x) const
{
    if (m_x.empty() || !(x >= m_xmin && x <= m_xmax))
        return std::nullopt;
    // j is the sample to the right of x. At x = xmin it is 1; at xmax the quotient is about 9999,
    // so j can reach kSize, where no right neighbour exists.
    const int j = static_cast<int>((x - m_xmin) / m_step) + 1;
    if (j >= kSize)
        return m_n.back();
    const std::size_t b = static_cast<std::size_t>(j), a = b - 1;
    return m_n[a] + (m_n[b] - m_n[a]) * (x - m_x[a]) / (m_x[b] - m_x[a]);
}

std::optional<IndexProfileReadout> readIndexProfile(const IndexProfileLookup& lookup,
                                                    const std::vector<ProfileLayer>& layers,
                                                    const std::vector<double>& edges, double x)
{
    if (lookup.empty() || !(x > lookup.xmin() && x <= lookup.xmax()))
        return std::nullopt;
    const std::optional<double> n = lookup.indexAt(x);
    if (!n)
        return std::nullopt;
    // A position on a boundary belongs to the layer that ends there: with edges 0, 100, 150, x =
    // 100 reads layer 1.
    for (std::size_t k = 1; k < edges.size() && k <= layers.size(); ++k)
        if (edges[k - 1] < x && x <= edges[k]) {
            const ProfileLayer& layer = layers[k - 1];
            return IndexProfileReadout{static_cast<int>(k), formatNumber(layer.thickness, "0.0"),
                                       formatNumber(*n, "0.000"), layer.material};
        }
    return std::nullopt;
}
