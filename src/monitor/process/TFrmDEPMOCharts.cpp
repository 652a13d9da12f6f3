// The monitor's charts: the signal, rate and crystal charts with their axes and the run chart
// series the run pages feed; the data chart belongs to the log viewer pages.
#include "monitor/process/TFrmDEPMO.h"

#include "monitor/model/MonitorState.h"
#include "monitor/process/MonitorPlotPage.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGridLayout>
#include <QLayout>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTabWidget>
#include <QValueAxis>

namespace {

struct AxisSpec
{
    double minimum;
    double maximum;
    double increment;
    const char* format = "%.0f";
    const char* title = "";
};

QValueAxis* addAxis(QChart* chart, Qt::Alignment side, const AxisSpec& spec)
{
    auto* axis = new QValueAxis(chart);
    axis->setRange(spec.minimum, spec.maximum);
    axis->setTickCount(int(std::lround((spec.maximum - spec.minimum) / spec.increment)) + 1);
    axis->setLabelFormat(QString::fromLatin1(spec.format));
    axis->setTitleText(QString::fromUtf8(spec.title));
    QFont font = axis->labelsFont();
    font.setPointSize(10);
    axis->setLabelsFont(font);
    chart->addAxis(axis, side);
    return axis;
}

QChartView* makeChart(QWidget* parent, const QString& name, const QString& title)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    if (!title.isEmpty()) {
        chart->setTitle(title);
        QFont font = chart->titleFont();
        font.setPointSize(10);
        font.setBold(true);
        chart->setTitleFont(font);
    }
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setMinimumHeight(160);
    return view;
}

void attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y)
{
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

} // namespace

void TFrmDEPMO::buildCharts()
{
    QWidget* process = PageControl1->widget(ProcessPage);
    QWidget* optical = PageControl1->widget(OpticalMonitorPage);
    QWidget* crystal = PageControl1->widget(CrystalMonitorPage);

    // Chart1 is the Plot page's chart.
    Charts[0] = plotPage->Chart1;
    Charts[1] = makeChart(process, "Chart2", {});
    Charts[2] = makeChart(optical, "Chart3", {});
    Charts[3] = makeChart(optical, "Chart4", "Signal [%]               Time [min]");
    Charts[4] = makeChart(optical, "Chart5", {});
    Charts[5] = makeChart(crystal, "Chart6", {});
    Charts[6] = makeChart(crystal, "Chart7", {});
    Charts[7] = makeChart(crystal, "Chart8", {});
    // The optical charts keep room for their eleven signal labels.
    for (std::size_t i = 2; i <= 4; ++i)
        Charts[i]->setMinimumHeight(260);

    // Chart2: the process trend with five line series, two on the right axis.
    QChart* c2 = Charts[1]->chart();
    QValueAxis* c2Bottom = addAxis(c2, Qt::AlignBottom, {0, 2.5, 0.5, "%.2f", "Time [min]"});
    QValueAxis* c2Left = addAxis(c2, Qt::AlignLeft, {0, 100, 10, "%.1f"});
    QValueAxis* c2Right = addAxis(c2, Qt::AlignRight, {0, 100, 10, "%.1f"});
    c2Right->hide();
    for (int i = 0; i < 5; ++i) {
        auto* line = new QLineSeries(c2);
        line->setName(QStringLiteral("DMChart2Lines%1").arg(i));
        attach(c2, line, c2Bottom, i <= 2 ? c2Left : c2Right);
        line->setVisible(i != 2 && i != 3);
    }

    // Chart3: the layer's signal.
    QChart* c3 = Charts[2]->chart();
    QValueAxis* c3Bottom = addAxis(c3, Qt::AlignBottom, {0, 2.5, 0.5, "%.2f", "Time [min]"});
    QValueAxis* c3Left = addAxis(c3, Qt::AlignLeft, {0, 100, 10, "%.2f", "Signal [%]"});
    auto* c3Points1 = new QScatterSeries(c3);
    c3Points1->setColor(Qt::red);
    c3Points1->setMarkerSize(4);
    attach(c3, c3Points1, c3Bottom, c3Left);
    auto* c3Line = new QLineSeries(c3);
    c3Line->setColor(Qt::black);
    attach(c3, c3Line, c3Bottom, c3Left);
    auto* c3Points3 = new QScatterSeries(c3);
    c3Points3->setColor(Qt::red);
    c3Points3->setMarkerSize(6);
    attach(c3, c3Points3, c3Bottom, c3Left);
    // Dense samples would merge into the markers' light default border.
    c3Points1->setBorderColor(Qt::red);
    c3Points3->setBorderColor(Qt::red);

    // Chart4: signal against time on the top axis, a line and black points.
    QChart* c4 = Charts[3]->chart();
    QValueAxis* c4Left = addAxis(c4, Qt::AlignLeft, {0, 100, 10});
    QValueAxis* c4Top = addAxis(c4, Qt::AlignTop, {0, 2.5, 0.5, "%.1f"});
    QValueAxis* c4Bottom = addAxis(c4, Qt::AlignBottom, {0, 100, 20});
    c4Bottom->setGridLineVisible(false);
    attach(c4, new QLineSeries(c4), c4Top, c4Left);
    auto* c4Points = new QScatterSeries(c4);
    c4Points->setColor(Qt::black);
    c4Points->setMarkerSize(6);
    // The marker sits on the reference trace, which runs along the thickness axis.
    attach(c4, c4Points, c4Bottom, c4Left);
    c4Points->setBorderColor(Qt::black);

    // Chart5: a line with red points.
    QChart* c5 = Charts[4]->chart();
    QValueAxis* c5Left = addAxis(c5, Qt::AlignLeft, {0, 100, 10, "%.2f"});
    QValueAxis* c5Bottom = addAxis(c5, Qt::AlignBottom, {0, 100, 10});
    attach(c5, new QLineSeries(c5), c5Bottom, c5Left);
    auto* c5Points = new QScatterSeries(c5);
    c5Points->setColor(Qt::red);
    c5Points->setMarkerSize(6);
    attach(c5, c5Points, c5Bottom, c5Left);
    c5Points->setBorderColor(Qt::black);

    // Charts 6-8: the crystal charts, one line each, disabled until a run.
    for (int i = 5; i < 8; ++i) {
        QChart* chart = Charts[std::size_t(i)]->chart();
        QValueAxis* left = addAxis(chart, Qt::AlignLeft, {0, 100, 10});
        QValueAxis* bottom = addAxis(chart, Qt::AlignBottom, {0, 100, 10});
        attach(chart, new QLineSeries(chart), bottom, left);
        Charts[std::size_t(i)]->setEnabled(false);
        // Room for the rate axis's labels, which the chart otherwise elides to "...".
        Charts[std::size_t(i)]->setMinimumHeight(175);
    }

    // Pages: the process trend on the process page; the optical signal, Graph and Curve Fit charts
    // in a grid; the crystal charts stacked; the data chart fills its page.
    auto* processCharts = new QHBoxLayout;
    processCharts->addWidget(Charts[1], 1);
    static_cast<QBoxLayout*>(process->layout())->insertLayout(0, processCharts, 1);
    auto* opticalCharts = new QGridLayout;
    opticalCharts->addWidget(Charts[2], 0, 0);
    opticalCharts->addWidget(Charts[3], 0, 1);
    opticalCharts->addWidget(Charts[4], 1, 0, 1, 2);
    static_cast<QBoxLayout*>(optical->layout())->insertLayout(0, opticalCharts, 1);
    for (int i = 5; i < 8; ++i)
        crystal->layout()->addWidget(Charts[std::size_t(i)]);
}
