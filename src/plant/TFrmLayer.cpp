/*
 * Shows one layer in a modal dialog, with value panels for the layer and its monitor chip and a
 * chart of the signal over the thickness. FrmLayer() hands out a single window that is reused, and
 * showLayerDetail fills its panels and curve before the modal loop starts. Being shown runs
 * FormActivate, which brings the value page to the front. Closing runs done(), which empties the
 * curve but leaves the panel texts until the next call replaces them.
 */
#include "plant/TFrmLayer.h"

#include "common/NumberFormat.h"
#include "plant/model/LayerPointInfo.h"
#include "ui/ModalDialog.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* valuePanel(QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    // Plain text: an ampersand in a value is shown as it is.
    panel->setTextFormat(Qt::PlainText);
    panel->setMinimumWidth(110);
    // A label does not normally fill its own background; without this the white set below would
    // not show.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

// Adds a label / value-panel row to a grid and returns the value panel.
QLabel* addRow(QGridLayout* grid, QWidget* parent, const QString& label, QLabel** labelOut = nullptr)
{
    // An empty QGridLayout already reports one row, so the first pair lands in row 1 and row 0
    // stays empty. Each further call finds the next free row.
    const int row = grid->rowCount();
    auto* caption = new QLabel(label, parent);
    grid->addWidget(caption, row, 0);
    QLabel* value = valuePanel(parent);
    grid->addWidget(value, row, 1);
    // Lets the caller keep the caption for later changes, as showLayerInfo does with Panel6.
    if (labelOut != nullptr)
        *labelOut = caption;
    return value;
}

} // namespace

FormattingField::FormattingField(int decimals, QWidget* parent) : QLineEdit(parent), m_decimals(decimals)
{
    setVisible(false);
    setValue(0.0);
}

void FormattingField::setValue(double value)
{
    // The number is kept as given, while the text holds it with m_decimals places; reading the
    // text back would lose the rest.
    m_value = value;
    setText(QString::fromStdString(formatFixed(value, m_decimals)));
}

TFrmLayer::TFrmLayer(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(620, 580);
    buildWindow();
    buildReportTools();
}

void TFrmLayer::buildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 4);
    outer->setSpacing(2);
    ToolBar1 = new QToolBar(this);
    QAction* close = ToolBar1->addAction(QStringLiteral("Close"), this, &TFrmLayer::JvXPB2Click);
    close->setObjectName(QStringLiteral("JvXPB2"));
    outer->addWidget(ToolBar1);

    pages = new QStackedWidget(this);
    outer->addWidget(pages, 1);
    // The stack holds two pages, the value panels and chart in Panel2 and the text editor, of
    // which one is visible at a time.
    Panel2 = new QWidget(pages);
    RichViewEdit1 = new QTextEdit(pages);
    pages->addWidget(Panel2);
    pages->addWidget(RichViewEdit1);

    auto* page = new QVBoxLayout(Panel2);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Design"), Panel2));
    JvEdit1 = new QLineEdit(Panel2);
    JvEdit1->setReadOnly(true);
    JvEdit1->setAlignment(Qt::AlignCenter);
    // A validator limits typing, not setText, so showLayerInfo can still put a design name with
    // other characters here.
    JvEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z \\-_@#$%&()\\[\\]?]*")), JvEdit1));
    header->addWidget(JvEdit1, 1);
    header->addSpacing(8);
    header->addWidget(new QLabel(QStringLiteral("Machine Configuration"), Panel2));
    Panel52 = valuePanel(Panel2);
    header->addWidget(Panel52, 1);
    page->addLayout(header);

    auto* body = new QHBoxLayout;
    body->setSpacing(6);
    page->addLayout(body, 1);

    auto* layerBox = new QGroupBox(QStringLiteral("Layer Information"), Panel2);
    auto* layerGrid = new QGridLayout(layerBox);
    layerGrid->setVerticalSpacing(3);
    layerGrid->setContentsMargins(6, 4, 6, 6);
    Panel13 = addRow(layerGrid, layerBox, QStringLiteral("Name"));
    Panel15 = addRow(layerGrid, layerBox, QStringLiteral("Position in Run Sheet"));
    Panel16 = addRow(layerGrid, layerBox, QStringLiteral("Position on Monitor Chip"), &Panel6);
    Panel17 = addRow(layerGrid, layerBox, QStringLiteral("Deposition Source"));
    Panel18 = addRow(layerGrid, layerBox, QStringLiteral("Design Thickness [nm]"));
    Panel19 = addRow(layerGrid, layerBox, QStringLiteral("Crystal Thickness [nm]"));
    Panel20 = addRow(layerGrid, layerBox, QStringLiteral("Monitor Chip Thickness [nm]"));
    Panel21 = addRow(layerGrid, layerBox, QStringLiteral("Monitoring Wavelength [nm]"));
    Panel22 = addRow(layerGrid, layerBox, QStringLiteral("Number of Quarter Waves"));
    Panel48 = addRow(layerGrid, layerBox, QStringLiteral("Number of Cycles"));
    Panel23 = addRow(layerGrid, layerBox, QStringLiteral("Signal at Deposition Start [%]"));
    Panel33 = addRow(layerGrid, layerBox, QStringLiteral("Signal at Deposition End [%]"));
    Panel50 = addRow(layerGrid, layerBox, QStringLiteral("Last Minimum [%]"));
    Panel53 = addRow(layerGrid, layerBox, QStringLiteral("Last Maximum [%]"));
    Panel55 = addRow(layerGrid, layerBox, QStringLiteral("Relative [%]"));
    Panel57 = addRow(layerGrid, layerBox, QStringLiteral("Termination Method"));
    // The row after the last one takes the spare height, which keeps the value rows close together
    // at the top.
    layerGrid->setRowStretch(layerGrid->rowCount(), 1);
    body->addWidget(layerBox);

    // The hidden formatting fields the callers set and copy from.
    JvEdit1L = new FormattingField(2, Panel18);
    JvEdit3L = new FormattingField(1, Panel21);
    JvEdit4L = new FormattingField(4, Panel22);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    body->addLayout(right, 1);
    auto* chipBox = new QGroupBox(QStringLiteral("Monitor Chip Information"), Panel2);
    auto* chipGrid = new QGridLayout(chipBox);
    chipGrid->setVerticalSpacing(3);
    chipGrid->setContentsMargins(6, 4, 6, 6);
    Panel35 = addRow(chipGrid, chipBox, QStringLiteral("Name"));
    Panel37 = addRow(chipGrid, chipBox, QStringLiteral("Position in Stack"));
    Panel38 = addRow(chipGrid, chipBox, QStringLiteral("Material"));
    Panel39 = addRow(chipGrid, chipBox, QStringLiteral("Fabrication"));
    Panel40 = addRow(chipGrid, chipBox, QStringLiteral("Measurement Mode"));
    Panel41 = addRow(chipGrid, chipBox, QStringLiteral("Refractive Index"));
    Panel42 = addRow(chipGrid, chipBox, QStringLiteral("Extinction Coefficient"));
    JvEdit2L = new FormattingField(5, Panel41);
    right->addWidget(chipBox);

    // Created without a parent because the QChartView made below takes ownership of it.
    Chart1 = new QChart;
    Chart1->setTitle(QStringLiteral("Signal [%]"));
    Chart1->legend()->hide();
    Chart1->setBackgroundRoundness(0);
    Chart1->setDropShadowEnabled(false);
    Chart1->setMargins(QMargins(4, 4, 8, 4));
    Series1 = new QLineSeries(Chart1);
    Chart1->addSeries(Series1);
    BottomAxis = new QValueAxis(Chart1);
    BottomAxis->setTitleText(QStringLiteral("Thickness [nm]"));
    LeftAxis = new QValueAxis(Chart1);
    for (QValueAxis* axis : {BottomAxis, LeftAxis}) {
        axis->setLabelFormat(QStringLiteral("%'.1f"));
        axis->setTickCount(5);
    }
    // Both axes must belong to the chart before the series can be attached to them. Without the
    // attachment the curve would not follow the ranges set in fitAxes.
    Chart1->addAxis(BottomAxis, Qt::AlignBottom);
    Chart1->addAxis(LeftAxis, Qt::AlignLeft);
    Series1->attachAxis(BottomAxis);
    Series1->attachAxis(LeftAxis);
    chartView = new QChartView(Chart1, Panel2);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setRubberBand(QChartView::RectangleRubberBand);
    right->addWidget(chartView, 1);
    fitAxes();
}

// Sets both axes to the extent of the curve. It has to run after each change of the points, as the
// axes do not adapt by themselves.
void TFrmLayer::fitAxes()
{
    const QList<QPointF> points = Series1->points();
    // Without points there is no front() to start from, so both axes get the plain range 0 to 1.
    if (points.isEmpty()) {
        BottomAxis->setRange(0.0, 1.0);
        LeftAxis->setRange(0.0, 1.0);
        return;
    }
    double x0 = points.front().x(), x1 = x0, y0 = points.front().y(), y1 = y0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    // A single point or a flat curve still gets an axis of some height.
    BottomAxis->setRange(x0, x1 > x0 ? x1 : x0 + 1.0);
    // A flat curve at 92 gets a left axis from 91 to 93. A single point at a thickness of 50 also
    // gets a bottom axis from 50 to 51.
    LeftAxis->setRange(y1 > y0 ? y0 : y0 - 1.0, y1 > y0 ? y1 : y0 + 1.0);
}

// The values arrive as finished texts, so rounding and blanks are settled where the LayerPointInfo
// is built, not here.
void TFrmLayer::showLayerInfo(const LayerPointInfo& info)
{
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    setWindowTitle(q(info.caption));
    JvEdit1->setText(q(info.design));
    Panel52->setText(q(info.machine));
    Panel13->setText(q(info.material));
    Panel15->setText(q(info.positionInRun));
    // This is the row's caption, not a value; it comes with the data and replaces the text given
    // in buildWindow.
    Panel6->setText(q(info.chipPositionLabel));
    Panel16->setText(q(info.positionOnChipText));
    Panel17->setText(q(info.source));
    Panel18->setText(q(info.designThickness));
    Panel19->setText(q(info.crystalThickness));
    Panel20->setText(q(info.chipThickness));
    Panel21->setText(q(info.wavelength));
    Panel22->setText(q(info.quarterWaves));
    Panel48->setText(q(info.cycles));
    Panel23->setText(q(info.signalStart));
    Panel33->setText(q(info.signalEnd));
    Panel50->setText(q(info.lastMinimum));
    Panel53->setText(q(info.lastMaximum));
    Panel55->setText(q(info.relative));
    Panel57->setText(q(info.termination));
    Panel35->setText(q(info.chipName));
    Panel37->setText(q(info.chipPositionInStack));
    Panel38->setText(q(info.chipSubstrate));
    Panel39->setText(q(info.fabrication));
    Panel40->setText(q(info.measurement));
    Panel41->setText(q(info.refractiveIndex));
    Panel42->setText(q(info.extinction));
}

void TFrmLayer::setCurve(const QList<QPointF>& points, const QColor& colour)
{
    // Must come before fitAxes: zoomReset brings back the ranges from before a rubber-band zoom
    // and would otherwise overwrite those of the new curve.
    Chart1->zoomReset();
    Series1->replace(points);
    QPen pen = Series1->pen();
    pen.setColor(colour);
    pen.setWidth(2);
    Series1->setPen(pen);
    fitAxes();
}

// Puts the window in its starting state at each showing, whatever the last one left: values in
// front, the button reading Summary and the editing tools off.
void TFrmLayer::FormActivate()
{
    // The look function is optional; without it the chart keeps the appearance it already has.
    if (chartLook)
        chartLook(Chart1);
    pages->setCurrentWidget(Panel2);
    // RichTextActions is a single shared instance, so it is bound to this window's editor again
    // each time.
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    JvXPB1->setText(QStringLiteral("Summary"));
    setEditingToolsEnabled(false);
}

// The starting state is set before the base class handles the event.
void TFrmLayer::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void TFrmLayer::JvXPB2Click()
{
    reject();
}

// The Close command, Escape and the window's close box all arrive here by way of reject(), so the
// clean-up sits here and not in the button's handler.
void TFrmLayer::done(int result)
{
    // The next caller starts from an empty, unzoomed curve.
    Series1->clear();
    Chart1->zoomReset();
    fitAxes();
    QDialog::done(result);
}

TFrmLayer& FrmLayer()
{
    // QPointer becomes null when the window is destroyed, so a later call creates a new one
    // instead of returning a dangling reference.
    static QPointer<TFrmLayer> window;
    if (window.isNull()) {
        window = new TFrmLayer;
        // The window has no parent to delete it. Tying it to aboutToQuit lets it go while the
        // application object still exists, which widgets need.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, window.data(), &QObject::deleteLater);
    }
    return *window;
}

// Fills everything first and then blocks in the modal loop. The curve is gone when this returns,
// because done() has cleared it.
void TFrmLayer::showLayerDetail(const LayerPointInfo& info, const QList<QPointF>& curve, const QColor& colour,
                                const QString& sourceCaption, bool processRunning)
{
    LayerInfoSourceCaption = sourceCaption;
    showLayerInfo(info);
    setCurve(curve, colour);
    // Set in both directions at each call, so commands disabled while a process runs are enabled
    // again at the next showing without one. A command that was not created is skipped.
    for (QAction* command : {ToolButton1, ToolButton2, ToolButton3, JvXPB1})
        if (command != nullptr)
            command->setEnabled(!processRunning);
    runModalCentred(*this);
}
