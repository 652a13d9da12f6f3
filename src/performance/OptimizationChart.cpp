/*
 * Keeps the trail of curves an optimization run leaves on its chart, together with the target
 * markers. The polarization text decides which families are drawn, nextTrailStep turns it and two
 * counters owned by the caller into a slot and a visibility table, and drawCurve carries that step
 * out on the series. The step must be taken once per curve, since taking it already moves the
 * counters on.
 */
#include "performance/OptimizationChart.h"

#include <QChart>
#include <QColor>
#include <QLineSeries>
#include <QPen>
#include <QPointF>
#include <QScatterSeries>

#include <algorithm>

TrailFamilies trailFamilies(const std::string& polarizationText)
{
    if (polarizationText == "S")
        return {true, false, false};
    if (polarizationText == "P")
        return {false, true, false};
    if (polarizationText == "A")
        return {false, false, true};
    if (polarizationText == "SP")
        return {true, true, false};
    if (polarizationText == "SPA")
        return {true, true, true};
    return {};
}

std::string polarizationTextFor(const std::vector<OptimizationTarget>& targets, const std::string& previous)
{
    // Polar 0 is the mean, 1 is S and 2 is P; other values count for none of them.
    bool mean = false, s = false, p = false;
    for (const OptimizationTarget& t : targets) {
        mean = mean || t.polar == 0;
        s = s || t.polar == 1;
        p = p || t.polar == 2;
    }
    if (mean && !s && !p)
        return "A";
    if (!mean && s && p)
        return "SP";
    if (!mean && s)
        return "S";
    if (!mean && p)
        return "P";
    if (mean)
        return "SPA"; // all three, or the average with one of S or P
    return previous;
}

TrailStep nextTrailStep(int& plotOverSlot, int& plotOver, const std::string& polarizationText)
{
    // With plotOver at 5 the slots run 1 to 4 and then start again at 1. A slot outside 1 to 10
    // also restarts, which keeps the table index below in range.
    if (plotOverSlot == plotOver || plotOverSlot < 1 || plotOverSlot > kTrailSlots)
        plotOverSlot = 1;
    TrailStep step;
    step.slot = plotOverSlot;
    step.drawn = trailFamilies(polarizationText);
    if (step.drawn != TrailFamilies{}) {
        // Slots up to the current one are shown in the drawn families, and everything else is
        // hidden: "SP" at slot 3 shows series 1 to 3 and 11 to 13.
        std::array<bool, kCurveSeries> visible{};
        const bool families[] = {step.drawn.s, step.drawn.p, step.drawn.mean};
        for (int f = 0; f < 3; ++f)
            for (int slot = 1; slot <= step.slot; ++slot)
                visible[static_cast<std::size_t>(f * kTrailSlots + slot - 1)] = families[f];
        step.visible = visible;
    }
    // The counter moves on even when the text draws nothing.
    ++plotOverSlot;
    if (plotOverSlot > kTrailSlots) {
        plotOverSlot = 1;
        plotOver = 1;
    }
    return step;
}

namespace {

// Family colours: S red, P blue, mean black.
const QColor kFamilyColours[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0)};

} // namespace

// The chart takes ownership of the series added here; this object keeps plain pointers and must
// not be used after the chart is gone.
OptimizationChartSeries::OptimizationChartSeries(QChart* chart)
{
    for (int i = 0; i < kCurveSeries; ++i) {
        auto* series = new QLineSeries;
        series->setName(QStringLiteral("Series%1").arg(i + 1));
        m_curves[static_cast<std::size_t>(i)] = series;
        chart->addSeries(series); // the chart's theme colours a series it adds: colour it after
        series->setColor(kFamilyColours[i / kTrailSlots]);
        series->setVisible(false);
    }
    for (int i = 0; i < 3; ++i) {
        auto* series = new QScatterSeries;
        series->setName(QStringLiteral("Series%1").arg(31 + i));
        m_markers[static_cast<std::size_t>(i)] = series;
        chart->addSeries(series);
        series->setColor(kFamilyColours[i]);
        series->setBorderColor(kFamilyColours[i]);
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(5);
    }
    // Only axes the chart has at this moment are attached, so they must be added to it before
    // construction.
    for (QAbstractAxis* axis : chart->axes()) {
        for (QLineSeries* s : m_curves)
            s->attachAxis(axis);
        for (QScatterSeries* s : m_markers)
            s->attachAxis(axis);
    }
}

QLineSeries* OptimizationChartSeries::curve(int series) const
{
    // A number outside 1 to 30 makes at() throw; 0 wraps to a huge index and throws as well.
    return m_curves.at(static_cast<std::size_t>(series - 1));
}

QScatterSeries* OptimizationChartSeries::marker(int series) const
{
    return m_markers.at(static_cast<std::size_t>(series - 31));
}

void OptimizationChartSeries::drawCurve(const TrailStep& step, const std::vector<double>& x,
                                        const std::vector<double>& s, const std::vector<double>& p,
                                        const std::vector<double>& mean)
{
    const bool drawn[] = {step.drawn.s, step.drawn.p, step.drawn.mean};
    const std::vector<double>* values[] = {&s, &p, &mean};
    for (int f = 0; f < 3; ++f) {
        if (!drawn[f])
            continue;
        QList<QPointF> points;
        // Lists of unequal length are cut to the shorter one, so an empty family list gives an
        // empty curve.
        const std::size_t n = std::min(x.size(), values[f]->size());
        points.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i)
            points.append(QPointF(x[i], (*values[f])[i]));
        // replace drops the slot's previous curve. The P family at slot 3 goes to series 1 * 10 +
        // 3 = 13.
        curve(f * kTrailSlots + step.slot)->replace(points);
    }
    if (step.visible)
        for (int i = 0; i < kCurveSeries; ++i)
            m_curves[static_cast<std::size_t>(i)]->setVisible((*step.visible)[static_cast<std::size_t>(i)]);
}

void OptimizationChartSeries::setPenWidth(double width)
{
    for (QLineSeries* s : m_curves) {
        // The pen is copied and changed in its width alone, so the family colour stays.
        QPen pen = s->pen();
        pen.setWidthF(width);
        s->setPen(pen);
    }
}

void OptimizationChartSeries::drawMarkers(const std::vector<TargetMarker>& markers)
{
    QList<QPointF> points[3];
    for (const TargetMarker& m : markers)
        if (m.series >= 31 && m.series <= 33)
            points[m.series - 31].append(QPointF(m.x, m.y));
    // A family without markers gets an empty list, which removes its earlier ones.
    for (int i = 0; i < 3; ++i)
        m_markers[static_cast<std::size_t>(i)]->replace(points[i]);
}

void OptimizationChartSeries::clearCurves()
{
    // Only the points go; the series stay in the chart with their visibility, and the trail
    // counters are not reset.
    for (QLineSeries* s : m_curves)
        s->clear();
}

void OptimizationChartSeries::clearMarkers()
{
    for (QScatterSeries* s : m_markers)
        s->clear();
}
