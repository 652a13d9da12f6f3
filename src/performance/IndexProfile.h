#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One layer of the profile: refractive index, physical thickness [nm] and material.
struct ProfileLayer
{
    double index = 0.0;
    double thickness = 0.0;
    std::string material;
};

// The staircase of layers start..end (1-based, clamped to the layers) with its axis ranges.
struct IndexProfileDraw
{
    std::vector<std::pair<double, double>> points; // two per layer: (z, n), (z + d, n)
    double bottomMin = 0.0, bottomMax = 0.0;
    double leftMin = 0.0, leftMax = 0.0;
};
// The left axis keeps a tenth of the index range on each side; with one index value (one layer,
// or equal indices) a tenth of that index, so the axis never has zero height.
IndexProfileDraw drawIndexProfile(const std::vector<ProfileLayer>& layers, int start, int end);

// The layer boundaries z[0..N] of all layers.
std::vector<double> profileLayerEdges(const std::vector<ProfileLayer>& layers);

// The 10,000-point lookup of the index over a drawn staircase. Empty (no read-out) when the
// staircase spans no thickness.
class IndexProfileLookup
{
public:
    static constexpr int kSize = 10000;
    IndexProfileLookup() = default;
    explicit IndexProfileLookup(const std::vector<std::pair<double, double>>& points);
    bool empty() const { return m_x.empty(); }
    double xmin() const { return m_xmin; }
    double xmax() const { return m_xmax; }
    // The interpolated index at x, or none outside xmin..xmax or without a lookup.
    std::optional<double> indexAt(double x) const;

private:
    std::vector<double> m_x, m_n;
    double m_xmin = 0.0, m_xmax = 0.0, m_step = 0.0;
};

// The read-out panels of the layer under x.
struct IndexProfileReadout
{
    int layer = 0;
    std::string thickness; // "0.0"
    std::string index;     // "0.000"
    std::string material;
};
// None when x <= xmin or x > xmax of the lookup, or the lookup is empty; the layer is the first k
// with z[k-1] < x <= z[k] of the layer edges.
std::optional<IndexProfileReadout> readIndexProfile(const IndexProfileLookup& lookup,
                                                    const std::vector<ProfileLayer>& layers,
                                                    const std::vector<double>& edges, double x);
