/*
 * Runs the crystal chart's controls: which curves show, their colours, the axes' ranges and the
 * crystal switch buttons. A click first changes m_choice, then a handler fetches fresh inputs,
 * sets the affected axis and calls showChoice(), which brings boxes, curves and right axis in line
 * with m_choice. Zooming and a new layer reach the same axes through the chart's filter and
 * setUpLayerChart(). Curves are counted from 0 in the arrays and from 1 in the series names, while
 * crystals are counted from 1 in calls.
 */
#include "monitor/process/CrystalMonitorControls.h"

#include "monitor/model/manual/ManualHardwareControl.h"
#include "monitor/model/run/NextLayerSequence.h"
#include "monitor/process/ChartZoomFilter.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

namespace {

// The chart's series: 1 rate, 2 rate deviation, 3 power, 4 thickness.
QLineSeries* curveSeries(QChartView* view, int n)
{
    // The series are found by name, so a chart whose series are named otherwise gives nullptr,
    // which the callers skip.
    const QString name = QStringLiteral("DMChart2Lines%1").arg(n);
    for (QAbstractSeries* s : view->chart()->series())
        if (s->name() == name)
            return qobject_cast<QLineSeries*>(s);
    return nullptr;
}

void titleAxis(QValueAxis* axis, const CrystalAxis& spec, const QColor& color)
{
    if (axis == nullptr)
        return;
    applyAxisRange(axis, spec.range);
    axis->setTitleText(QString::fromUtf8(spec.title.c_str()));
    axis->setTitleBrush(color);
    // "0.000" is the one format told apart; any other text gets one decimal.
    axis->setLabelFormat(spec.labelFormat == "0.000" ? QStringLiteral("%.3f") : QStringLiteral("%.1f"));
}

void setTitle(QChartView* view, const QString& title)
{
    if (view == nullptr)
        return;
    QFont font = view->chart()->titleFont();
    font.setPointSize(12);
    view->chart()->setTitleFont(font);
    QString text = title;
    // Non-breaking spaces keep the title from wrapping between words.
    text.replace(QLatin1Char(' '), QChar(0x00A0));
    view->chart()->setTitle(text);
}

} // namespace

// The initial colours stand in curve order: rate, deviation, power, thickness. The chart and the
// manual control are only referred to, so both must outlive their use here.
CrystalMonitorControls::CrystalMonitorControls(QChartView* chart2, ManualHardwareControl& manual,
                                               std::function<CrystalChartInputs()> inputs, QWidget* parent)
    : QFrame(parent), m_chart(chart2), m_manual(manual),
      m_inputs(std::move(inputs)), m_colors{QColor(0, 0, 255), QColor(128, 0, 128), QColor(255, 0, 0),
                                            QColor(0, 128, 0)}
{
    setObjectName(QStringLiteral("CrystalMonitorControls"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    const char* const boxes[] = {"Rate", "Rate Dev", "Power", "Thickness"};
    const char* const colorNames[] = {"Rate_XPB", "RateDev_XPB", "Power_XPB", "Thick_XPB"};
    for (int i = 0; i < 4; ++i) {
        Box[i] = new QCheckBox(QString::fromLatin1(boxes[i]), this);
        Box[i]->setObjectName(QStringLiteral("Box%1").arg(i + 1));
        ColorButton[i] = new QPushButton(QStringLiteral("Color"), this);
        ColorButton[i]->setObjectName(QString::fromLatin1(colorNames[i]));
        Sample[i] = new QLabel(QStringLiteral("-"), this);
        Sample[i]->setObjectName(QStringLiteral("Panel%1").arg(83 + i));
        QFont bold = Sample[i]->font();
        bold.setBold(true);
        bold.setPointSize(bold.pointSize() + 4);
        Sample[i]->setFont(bold);
        // A curve a row, the crystal switches in a column beside: the controls stand under the
        // manual source panel, beside the chart.
        layout->addWidget(Box[i], i, 0);
        layout->addWidget(Sample[i], i, 1);
        layout->addWidget(ColorButton[i], i, 2);
        connect(ColorButton[i], &QPushButton::clicked, this, [this, i] { colorClick(i); });
    }
    for (int i = 0; i < 4; ++i) {
        layout->addWidget(new QLabel(QStringLiteral("Crystal %1").arg(i + 1), this), i, 4, Qt::AlignRight);
        Xtal_SW[i] = new QPushButton(QStringLiteral("Switch"), this);
        Xtal_SW[i]->setObjectName(QStringLiteral("Xtal%1_SW").arg(i + 1));
        // A switch stays off until enableSwitch() turns it on.
        Xtal_SW[i]->setEnabled(false);
        layout->addWidget(Xtal_SW[i], i, 5);
        connect(Xtal_SW[i], &QPushButton::clicked, this, [this, i] { XtalSWClick(i + 1); });
    }
    layout->setVerticalSpacing(2);
    // Column 3 is the gap between the curve rows and the crystal switches; the empty column 6
    // takes up spare width, so the controls stay packed to the left.
    layout->setColumnMinimumWidth(3, 16);
    layout->setColumnStretch(6, 1);

    // The pair "Rate"/"Rate Dev" always has one in force; "Power" and "Thickness" exclude each other.
    connect(Box[0], &QCheckBox::clicked, this, [this] {
        // The click has already toggled the box, but m_choice decides: showChoice() sets both
        // boxes of the pair again. That can't loop, since setChecked() doesn't emit clicked.
        m_choice.pressRate();
        Box1Click();
    });
    connect(Box[1], &QCheckBox::clicked, this, [this] {
        m_choice.pressRateDeviation();
        Box1Click();
    });
    connect(Box[2], &QCheckBox::clicked, this, [this] {
        m_choice.pressPower();
        Box3Click();
    });
    connect(Box[3], &QCheckBox::clicked, this, [this] {
        m_choice.pressThickness();
        Box4Click();
    });
    // When crystal 1 is released, its button returns to the state last asked for through
    // enableSwitch(), even if that request came during the lockout.
    m_manual.onCrystal1Released = [this] { Xtal_SW[0]->setEnabled(m_switchEnabled[0]); };

    // Eleven labels at rest must fit the chart's height.
    for (QAbstractAxis* axis : m_chart->chart()->axes()) {
        QFont font = axis->labelsFont();
        font.setPointSize(8);
        axis->setLabelsFont(font);
    }
    new ChartZoomFilter(
        m_chart, [this](QChart*) { Chart2Zoom(); }, [this](QChart*) { Chart2UndoZoom(); });
    // Goes through setCurveColor() so that the value labels and the curves' pens start with the
    // colours the axis titles use.
    for (int i = 0; i < 4; ++i)
        setCurveColor(i, m_colors[std::size_t(i)]);
    // One call sets up the left axis, the other the right.
    Box1Click();
    Box4Click();
}

void CrystalMonitorControls::showChoice()
{
    Box[0]->setChecked(m_choice.rate);
    Box[1]->setChecked(!m_choice.rate);
    Box[2]->setChecked(m_choice.power);
    Box[3]->setChecked(m_choice.thickness);
    if (QLineSeries* s = curveSeries(m_chart, 1))
        s->setVisible(m_choice.rate);
    if (QLineSeries* s = curveSeries(m_chart, 2))
        s->setVisible(!m_choice.rate);
    if (QLineSeries* s = curveSeries(m_chart, 3))
        s->setVisible(m_choice.power);
    if (QLineSeries* s = curveSeries(m_chart, 4))
        s->setVisible(m_choice.thickness);
    // Only visibility changes here; the right axis keeps its range and title while hidden.
    if (QValueAxis* right = chartAxis(m_chart->chart(), Qt::AlignRight))
        right->setVisible(m_choice.rightAxisShown());
}

void CrystalMonitorControls::applyLeft(const CrystalAxis& axis)
{
    // The title takes the colour of the curve the axis belongs to: index 0 for rate, 1 for
    // deviation.
    titleAxis(chartAxis(m_chart->chart(), Qt::AlignLeft), axis, m_colors[m_choice.rate ? 0 : 1]);
}

void CrystalMonitorControls::applyRight(const std::optional<CrystalAxis>& axis)
{
    // Without a value the right axis keeps its former range and title.
    if (axis)
        titleAxis(chartAxis(m_chart->chart(), Qt::AlignRight), *axis, m_colors[m_choice.power ? 2 : 3]);
}

void CrystalMonitorControls::Box1Click()
{
    // Inputs are fetched anew on each click, as the layer may have changed since; without a
    // callback the defaults serve.
    const CrystalChartInputs in = m_inputs ? m_inputs() : CrystalChartInputs{};
    applyLeft(crystalLeftAxis(m_choice.rate, in.processRunning, in.layerRate));
    showChoice();
}

void CrystalMonitorControls::Box3Click()
{
    const CrystalChartInputs in = m_inputs ? m_inputs() : CrystalChartInputs{};
    applyRight(crystalRightAxis(m_choice, in.processRunning, in.layerMaxPower, in.layerThicknessNm));
    showChoice();
}

void CrystalMonitorControls::Box4Click()
{
    // Power and thickness share the right axis, and crystalRightAxis() picks from m_choice, so one
    // handler does for both boxes.
    Box3Click();
}

void CrystalMonitorControls::setCurveColor(int curve, const QColor& color)
{
    m_colors[std::size_t(curve)] = color;
    QPalette palette = Sample[std::size_t(curve)]->palette();
    palette.setColor(QPalette::WindowText, color);
    Sample[std::size_t(curve)]->setPalette(palette);
    // Curve 2, for example, colours Sample[2] and the series "DMChart2Lines3". The existing pen is
    // changed, not replaced, which keeps its width and style.
    if (QLineSeries* s = curveSeries(m_chart, curve + 1)) {
        QPen pen = s->pen();
        pen.setColor(color);
        s->setPen(pen);
    }
}

void CrystalMonitorControls::colorClick(int curve)
{
    const QColor current = m_colors[std::size_t(curve)];
    std::optional<QColor> chosen;
    // A chooseColor callback takes the dialog's place. An empty result from it, or an invalid
    // colour from a cancelled dialog, leaves the colour alone.
    if (chooseColor) {
        chosen = chooseColor(current);
    } else {
        const QColor c = QColorDialog::getColor(current, this);
        if (c.isValid())
            chosen = c;
    }
    if (!chosen)
        return;
    setCurveColor(curve, *chosen);
    // The axis that shows the curve takes its colour.
    const bool left = curve < 2;
    // For curve 1 with the deviation shown, both sides of the comparison are false, so the left
    // title is recoloured. A curve that isn't shown keeps its new colour for later, when
    // applyLeft() or applyRight() reads it.
    const bool shown =
        left ? (curve == 0) == m_choice.rate : (curve == 2 ? m_choice.power : m_choice.thickness);
    if (shown)
        if (QValueAxis* axis = chartAxis(m_chart->chart(), left ? Qt::AlignLeft : Qt::AlignRight))
            axis->setTitleBrush(*chosen);
}

void CrystalMonitorControls::Chart2Zoom()
{
    QChart* chart = m_chart->chart();
    if (QValueAxis* a = chartAxis(chart, Qt::AlignLeft))
        applyAxisRange(a, crystalZoomLeft(a->min(), a->max()));
    // The axis title tells whether the range is power or thickness, so the title set for power
    // must stay equal to kPowerTitle.
    if (QValueAxis* a = chartAxis(chart, Qt::AlignRight))
        applyAxisRange(a, crystalZoomRight(a->min(), a->max(), a->titleText() == QLatin1String(kPowerTitle)));
    if (QValueAxis* a = chartAxis(chart, Qt::AlignBottom))
        applyAxisRange(a, crystalZoomBottom(a->min(), a->max()));
}

// Runs after the filter has reset the zoom, so the limits read here are the restored ones; the
// left axis is asked for 10 divisions, the others for 5.
void CrystalMonitorControls::Chart2UndoZoom()
{
    QChart* chart = m_chart->chart();
    const std::pair<Qt::Alignment, int> sides[] = {
        {Qt::AlignLeft, 10}, {Qt::AlignRight, 5}, {Qt::AlignBottom, 5}};
    for (const auto& [side, divisions] : sides)
        if (QValueAxis* a = chartAxis(chart, side))
            applyAxisRange(a, unzoomedAxis(a->min(), a->max(), divisions));
}

void CrystalMonitorControls::setUpLayerChart(int layer, const std::string& material, QChartView* opticalChart)
{
    // The old layer's points go before the axes are set for the new one.
    for (int n = 1; n <= 4; ++n)
        if (QLineSeries* s = curveSeries(m_chart, n))
            s->clear();
    const CrystalChartInputs in = m_inputs ? m_inputs() : CrystalChartInputs{};
    // This passes the material's maximum power and the manual target, whereas Box3Click() passes
    // the layer's maximum power and whether the process runs.
    const CrystalLayerAxes axes =
        crystalLayerAxes(m_choice, in.layerRate, in.materialMaxPower, in.manualTarget, in.layerThicknessNm);
    applyLeft(axes.left);
    applyRight(axes.right);
    if (QValueAxis* bottom = chartAxis(m_chart->chart(), Qt::AlignBottom)) {
        applyAxisRange(bottom, axes.bottom);
        bottom->setTitleText(QStringLiteral("Time [min]"));
    }
    showChoice();
    const QString title = QString::fromStdString(NextLayerSequence::layerTitle(layer, material));
    setTitle(m_chart, title);
    // The optical chart may be null; setTitle() then does nothing.
    setTitle(opticalChart, title);
}

void CrystalMonitorControls::XtalSWClick(int crystal)
{
    // An unset switchAllowed counts as permission.
    if (switchAllowed && !switchAllowed())
        return;
    if (!m_manual.crystalSwitch(crystal))
        return;
    // Only crystal 1 is locked after a switch that went through; onCrystal1Released ends that. A
    // refused switch leaves the button as it was.
    if (crystal == 1)
        Xtal_SW[0]->setEnabled(false);
}

void CrystalMonitorControls::enableSwitch(int crystal, bool enabled)
{
    if (crystal < 1 || crystal > 4)
        return;
    // The wish is stored even while crystal 1 is locked out. Enabling it then leaves the button
    // off, and the release callback turns it on from this value.
    m_switchEnabled[std::size_t(crystal - 1)] = enabled;
    Xtal_SW[std::size_t(crystal - 1)]->setEnabled(enabled && !(crystal == 1 && m_manual.crystal1LockedOut()));
}
