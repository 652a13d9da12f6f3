#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// One layer's predicted monitor signal, watched as the layer grows: the signal [%] is fed sample
// by sample at thickness k * h (h = thickness / steps, k = 0 .. steps), turning points are found
// at the middle of three consecutive samples, and when the last sample arrives the last turning
// point is refined by the vertex of the parabola through three samples. finish() gives the
// layer's figures.
//
// Positions are on the run sheet's cumulative thickness axis: a sample at thickness t of the
// layer lies at startNm + t, so turning points can be drawn as they are.
class LayerWatch
{
public:
    struct Point
    {
        double x = 0.0, y = 0.0;
    };
    struct Setup
    {
        double thicknessNm = 0.0;   // the layer's (scaled) thickness d
        int steps = 1;              // n: samples are taken at k * d / n, k = 0 .. n
        double quarterWaveNm = 0.0; // 0 when the layer has no quarter-wave thickness
        double startNm = 0.0;       // the layer's start on the cumulative thickness axis
        double rate = 0.0;          // deposition rate (tenths of nm per second); 0 when unknown
        std::array<double, 3> tscWindowSeconds{5.0, 10.0, 15.0};
    };
    // What one sample brought: a turning point found at the previous sample, and whether the last
    // turning point was refined (only with the last sample).
    struct SampleReport
    {
        bool turned = false;
        Point turning;
        bool refined = false;
    };
    // The turning-point figures of a layer from its start and end signal and its turning points.
    struct TurnFigures
    {
        int cycles = 0;
        std::optional<double> lastMin, lastMax, relative;
        unsigned relativeColor = 0; // 0xRRGGBB: red after a maximum, navy after a minimum, black below 0.0005
        double tsv = 0.0;
    };
    struct Figures
    {
        double startSignal = 0.0, endSignal = 0.0;
        std::optional<double> quarterWaves; // none without a quarter-wave thickness
        // The turning-point figures; none when the end parabola could not refine the layer.
        std::optional<TurnFigures> turns;
        bool lastIsMax = false;
        // |end signal - signal at the start of each window|; none without a rate or when the layer
        // is thinner than the window.
        std::array<std::optional<double>, 3> tsc;
    };

    explicit LayerWatch(const Setup& setup);

    // Adds the next sample: thickness into the layer [nm] and signal [%].
    SampleReport addSample(double thicknessNm, double signal);
    int sampleCount() const { return static_cast<int>(m_samples.size()); }
    const std::vector<Point>& samples() const { return m_samples; }
    const std::vector<Point>& turningPoints() const { return m_turning; }
    // Thickness reached over the quarter-wave thickness (0 without one).
    double quarterWavesAt(double thicknessNm) const;

    // The thicknesses into the layer where the three TSC windows start; none for a window that has
    // no figure.
    std::array<std::optional<double>, 3> tscWindowStarts() const;
    // The layer's figures; signalsAtWindowStart holds the signal at each of tscWindowStarts().
    Figures finish(const std::array<std::optional<double>, 3>& signalsAtWindowStart = {}) const;

    // A maximum (1) or minimum (-1) at the middle of three consecutive samples, else 0; equal
    // neighbours never make a turning point.
    static int turningKind(double before, double middle, double after);
    // The figures from start and end signal and the turning-point signals in order; lastIsMax
    // tells a single turning point's kind.
    static TurnFigures turnFigures(double start, double end, const std::vector<double>& turning, bool lastIsMax);

    // The sample count n of the sampling table for a layer of d nm: 50 up to 50 nm, 76 up to 100,
    // 100 up to 200, 120 up to 400, 140 up to 800, 160 above.
    static int samplingSteps(double thicknessNm);
    // Relative's cell text: "0.00" from 0.01 to below 1000, "0.00E+0" from 0.0005 to below 0.01
    // and from 1000 on, "0.000" below 0.0005.
    static std::string relativeText(double value);

private:
    void refine();

    Setup m_setup;
    double m_h = 0.0;
    std::vector<Point> m_samples; // x on the cumulative axis
    std::vector<Point> m_turning;
    int m_lastTurningIndex = -1;
    double m_lastThickness = 0.0;
    bool m_refined = false;
    bool m_lastIsMax = false;
};
