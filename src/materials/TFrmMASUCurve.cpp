// The material manager's measured-curve pages: the T (%) chart with its turning points and
// substrate curves, the Data page with the grids and the extraction, and the measured-curve file.

#include "materials/TFrmMASU.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "core/vurazo/FilmOnSubstrateModel.h"
#include "core/vurazo/MaterialLookup.h"
#include "core/vurazo/MaterialModel.h"
#include "materials/EnvelopeExtraction.h"
#include "ui/ChartZoom.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/ProgressAdapter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPen>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Turns parseNumber's success flag into an optional, so a caller can tell refused text from a
// genuine 0. SB2Scroll falls back to a step of 1.0, the export of extracted points skips the row,
// and opening a curve leaves the angle as it is.
std::optional<double> number(const std::string& text)
{
    double v = 0.0;
    if (!parseNumber(text, v))
        return std::nullopt;
    return v;
}

QString qstr(const std::string& text)
{
    return QString::fromStdString(text);
}

const char* const kHighIndexCaption = "High Index Material on Low Index Substrate";
const char* const kLowIndexCaption = "Low Index Material on High Index Substrate";
// Indexed by UpDown1's value 0 to 4. The text is shown in Panel43 and SB2Scroll parses it back
// from there, so an entry has to stay a plain number. Index 1 is the start value and must agree
// with the "1.00" that Panel43 is given directly.
const char* const kIncrements[] = {"0.10", "1.00", "2.00", "5.00", "10.00"};

// A chart view whose right button opens the page's context menu. A rubber band dragged to the
// right zooms in; one dragged to the left undoes the zoom.
class CurveChartView : public QChartView
{
public:
    CurveChartView(QChart* chart, QMenu* menu, std::function<void()> undoZoom, QWidget* parent)
        : QChartView(chart, parent), m_menu(menu), m_undoZoom(std::move(undoZoom))
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The right press is swallowed here and the matching release below, because QChartView
        // treats a right click as zoom out while a rubber band is set. Passing either on would mix
        // that zoom with the context menu.
        if (event->button() == Qt::RightButton)
            return;
        // Remembered in view coordinates for the release, which compares the two x positions to
        // tell the direction of the drag.
        if (event->button() == Qt::LeftButton)
            m_pressX = event->position().x();
        QChartView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton) {
            m_menu->popup(event->globalPosition().toPoint());
            return;
        }
        // The base class goes first, since it ends the rubber band and may zoom to it. The undo
        // after it then has the last word on the axis ranges.
        QChartView::mouseReleaseEvent(event);
        // Two pixels of tolerance keep a plain click with a slight tremor from counting as a drag
        // to the left: pressed at 200, a release at 198 does nothing and one at 197 undoes the
        // zoom.
        if (event->button() == Qt::LeftButton && event->position().x() < m_pressX - 2)
            m_undoZoom();
    }

private:
    QMenu* m_menu;
    std::function<void()> m_undoZoom;
    double m_pressX = 0.0;
};

// The substrate box; closing its list reports the close-up, so that the focus can leave the box.
class SubstrateBox : public QComboBox
{
public:
    SubstrateBox(std::function<void()> closeUp, QWidget* parent)
        : QComboBox(parent), m_closeUp(std::move(closeUp))
    {
    }
    // The list is closed by the base class before the callback runs, so the focus is moved only
    // once the popup has let go of it.
    void hidePopup() override
    {
        QComboBox::hidePopup();
        m_closeUp();
    }

private:
    std::function<void()> m_closeUp;
};

// Enter and Tab in an edit move the focus to the next control of the page's cycle; a limit edit
// remembers its value when it gets the focus. A spin box's keys reach its line edit, so both are
// watched.
class FocusCycle : public QObject
{
public:
    using QObject::QObject;
    // Makes Enter or Tab in one widget lead to the other. A widget has one successor, so linking
    // it a second time replaces the first target. The maps hold plain pointers: the linked widgets
    // have to live as long as this object, which is why both belong to the same page.
    void link(QWidget* from, QWidget* to)
    {
        m_next[from] = to;
        from->installEventFilter(this);
        if (qobject_cast<QAbstractSpinBox*>(from))
            if (auto* edit = from->findChild<QLineEdit*>()) {
                // Maps the inner line edit back to its spin box, so that a key arriving at either
                // of them finds the same entry in m_next.
                m_owner[edit] = from;
                edit->installEventFilter(this);
            }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* from = static_cast<QWidget*>(watched);
        if (const auto owner = m_owner.find(from); owner != m_owner.end())
            from = owner->second;
        // Only edits that already carry the "remembered" property take part, which limitPair gives
        // to the four axis limits. The AOI edit is linked too but has no such property and is
        // passed over. The value stored here is what a refused change returns to.
        if (event->type() == QEvent::FocusIn && from->property("remembered").isValid())
            if (auto* edit = qobject_cast<QDoubleSpinBox*>(from))
                edit->setProperty("remembered", edit->value());
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const auto next = m_next.find(from);
            if (next != m_next.end() &&
                (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab)) {
                // Moving the focus makes the spin box left behind commit its text and emit
                // editingFinished, so the range check of the limit edits still runs although the
                // key itself is consumed. Shift+Tab arrives as a different key (Backtab) and keeps
                // Qt's usual order.
                next->second->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::map<QWidget*, QWidget*> m_next, m_owner;
};

// The engine and material model of one sample computation.
struct SampleRun
{
    // The order of these members matters: they are constructed in the order declared, and each
    // later one is initialised from earlier ones. The model needs the engine state and the
    // materials, and the materials need the material model. A fresh SampleRun is made for each
    // computation, so no settings carry over from the previous one.
    std::unique_ptr<EngineState> st = std::make_unique<EngineState>();
    MaterialModel model;
    LibraryMaterials materials{model};
    FilmOnSubstrateModel fos{*st, materials};
};

// The value is set last because a new QDoubleSpinBox ends at 99.99 with two decimals: a start
// value of 700 set before the range would be cut to 99.99, and one set before the decimals could
// be rounded.
QDoubleSpinBox* limitEdit(QWidget* parent, double minimum, double maximum, double value, int decimals = 2)
{
    auto* e = new QDoubleSpinBox(parent);
    e->setRange(minimum, maximum);
    e->setDecimals(decimals);
    e->setValue(value);
    return e;
}

} // namespace

// Builds the chart on the left and the side column on the right. Start values are mostly set
// before the signals are connected, because the handlers reach controls such as SG2 and Panel43
// that buildDataPage creates. Series5 is the measured curve, Series6 the turning points, Series7
// the bare substrate and Series8 the computed values at the turning points.
QWidget* TFrmMASU::buildCurvePage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QHBoxLayout(page);
    Chart2 = new QChart;
    Chart2->legend()->hide();
    Series5 = new QLineSeries(Chart2);
    Series6 = new QScatterSeries(Chart2);
    Series7 = new QLineSeries(Chart2);
    Series8 = new QScatterSeries(Chart2);
    Chart2Bottom = new QValueAxis(Chart2);
    Chart2Bottom->setTitleText(QStringLiteral("Wavelength (nm)"));
    Chart2Bottom->setLabelFormat(QStringLiteral("%'.2f"));
    Chart2Bottom->setRange(400, 700);
    Chart2Left = new QValueAxis(Chart2);
    Chart2Left->setTitleText(QStringLiteral("Transmittance (%)"));
    Chart2Left->setLabelFormat(QStringLiteral("%'.3f"));
    Chart2Left->setRange(0, 100);
    Chart2->addAxis(Chart2Bottom, Qt::AlignBottom);
    Chart2->addAxis(Chart2Left, Qt::AlignLeft);
    // The two line series are added before the two scatter series so that the markers are drawn
    // over the lines. A series must be in the chart, as must the axis, before attachAxis can join
    // them.
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series5, Series7, Series6, Series8}) {
        Chart2->addSeries(s);
        s->attachAxis(Chart2Bottom);
        s->attachAxis(Chart2Left);
    }
    // Colours after adding: the chart's theme sets its own when a series is added.
    Series5->setPen(QPen(Qt::black, 1.5));
    Series7->setPen(QPen(Qt::blue, 1.5));
    Series6->setColor(Qt::red);
    Series6->setBorderColor(Qt::red);
    Series6->setMarkerSize(7);
    Series8->setColor(lime());
    Series8->setBorderColor(Qt::darkGreen);
    Series8->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    Series8->setMarkerSize(7);
    auto* menu = new QMenu(page);
    Find_T_Maximum =
        menu->addAction(QStringLiteral("Find Maximum "), this, [this] { Find_T_MaximumClick(); });
    Find_T_Minimum = menu->addAction(QStringLiteral("Find Minimum"), this, [this] { Find_T_MinimumClick(); });
    menu->addSeparator();
    Delete_T_Point = menu->addAction(QStringLiteral("Delete Point"), this, [this] { Delete_T_PointClick(); });
    DeleteAll_T_Points =
        menu->addAction(QStringLiteral("Delete All Points"), this, [this] { DeleteAll_T_PointsClick(); });
    // Nothing can be found or deleted before a curve is loaded. From then on
    // IsIt_Maximum_OR_Minimum and Chart2UndoZoom decide which of these four are offered.
    for (QAction* a : {Find_T_Maximum, Find_T_Minimum, Delete_T_Point, DeleteAll_T_Points})
        a->setEnabled(false);
    Chart2View = new CurveChartView(
        Chart2, menu, [this] { undoCurveZoom(); }, page);
    Chart2View->setRubberBand(QChartView::RectangleRubberBand);
    layout->addWidget(Chart2View, 1);
    // Zooming with the rubber band changes the bottom axis: the find commands follow it.
    connect(Chart2Bottom, &QValueAxis::rangeChanged, this, [this] {
        applyRoundTicks(*Chart2Bottom, 0.001, Chart2);
        // While applyCurveAxes sets the ranges itself the judgement is left to its caller.
        // ComboBox2Change judges afterwards, whereas undoCurveZoom must end with the find commands
        // off, which a judgement made here could contradict.
        if (!m_settingCurveAxes)
            IsIt_Maximum_OR_Minimum();
    });
    connect(Chart2Left, &QValueAxis::rangeChanged, this, [this] { applyRoundTicks(*Chart2Left, 0.0001); });
    // The wavelength labels keep their decimals; a narrower chart gets fewer of them, shown whole.
    connect(Chart2, &QChart::plotAreaChanged, this, [this] { applyRoundTicks(*Chart2Bottom, 0.001, Chart2); });

    auto* side = new QVBoxLayout;
    auto* substrate = new QGroupBox(QStringLiteral("Substrate"), page);
    auto* sl = new QVBoxLayout(substrate);
    substrate->setObjectName(QStringLiteral("SubstratePanel"));
    // ComboBox1CloseUp gives the focus to this panel. A group box without a focus policy hands the
    // focus on to a child, which would put it straight back into the substrate box.
    substrate->setFocusPolicy(Qt::ClickFocus);
    ComboBox1 = new SubstrateBox([this] { ComboBox1CloseUp(); }, substrate);
    ComboBox1->setMinimumWidth(120);
    ComboBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* plotBare = new QAction(QStringLiteral("Plot Transmittance of bare Substrate"), ComboBox1);
    Delete_T_bare_Subs = new QAction(QStringLiteral("Delete Transmittance of bare Substrate"), ComboBox1);
    Delete_T_bare_Subs->setEnabled(false);
    connect(plotBare, &QAction::triggered, this, [this] { Plot_T_bare_SubsClick(); });
    connect(Delete_T_bare_Subs, &QAction::triggered, this, [this] { Delete_T_bare_SubsClick(); });
    ComboBox1->addAction(plotBare);
    ComboBox1->addAction(Delete_T_bare_Subs);
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so code
    // that selects a substrate has to call Plot_T_bare_SubsClick itself, as showMeasuredCurve and
    // openMeasuredCurve do.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    ComboBox1->installEventFilter(this);
    sl->addWidget(ComboBox1);
    side->addWidget(substrate);

    auto* wave = new QGroupBox(QStringLiteral("Wavelength [nm]"), page);
    auto* wl = new QVBoxLayout(wave);
    JvEdit7 = new QLineEdit(formatFixed(700.0, 2).c_str(), wave);
    JvEdit7->setReadOnly(true);
    SB1 = new QSlider(Qt::Horizontal, wave);
    SB1->setRange(0, 0);
    connect(SB1, &QSlider::valueChanged, this, [this](int v) { SB1Change(v); });
    wave->setContextMenuPolicy(Qt::ActionsContextMenu);
    DeletePoint = new QAction(QStringLiteral("Delete Point"), wave);
    DeletePoint->setEnabled(false);
    connect(DeletePoint, &QAction::triggered, this, [this] { DeletePointClick(); });
    wave->addAction(DeletePoint);
    wl->addWidget(JvEdit7);
    wl->addWidget(SB1);
    side->addWidget(wave);

    auto* thick = new QGroupBox(QStringLiteral("Thickness [nm]"), page);
    auto* tl = new QVBoxLayout(thick);
    JvEdit8 = limitEdit(thick, 0, 1000000, 0);
    JvEdit8->setReadOnly(true);
    JvEdit8->setButtonSymbols(QAbstractSpinBox::NoButtons);
    SB2 = new QScrollBar(Qt::Horizontal, thick);
    SB2->setRange(0, 100);
    SB2->setPageStep(10);
    // Set before the connection, so SB2Scroll does not run during the build. The middle position
    // leaves 50 steps either way, and m_sb2Position has to hold the same number because SB2Scroll
    // works from the difference between the two.
    SB2->setValue(50);
    m_sb2Position = 50;
    connect(SB2, &QScrollBar::valueChanged, this, [this](int v) { SB2Scroll(v); });
    thick->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* toDefault = new QAction(QStringLiteral("Set to Default Value"), thick);
    connect(toDefault, &QAction::triggered, this, [this] { Set_toDefault_valueClick(); });
    thick->addAction(toDefault);
    tl->addWidget(JvEdit8);
    tl->addWidget(SB2);
    side->addWidget(thick);

    auto* aoi = new QGroupBox(QStringLiteral("AOI [deg]"), page);
    auto* al = new QGridLayout(aoi);
    JvEdit9 = limitEdit(aoi, 0, 89, 0);
    SB3 = new QScrollBar(Qt::Horizontal, aoi);
    SB3->setRange(0, 100);
    SB3->setFocusPolicy(Qt::StrongFocus); // Enter in the AOI edit moves here; the arrow keys step it
    m_sb3Position = 0;
    connect(JvEdit9, &QDoubleSpinBox::valueChanged, this, [this] { JvEdit9ValueChanged(); });
    connect(SB3, &QScrollBar::valueChanged, this, [this](int v) { SB3Scroll(v); });
    ComboBox4 = new QComboBox(aoi);
    // The index goes unchanged into PolarizationIndex: 0 for S, 1 for P, 2 for the mean. The text,
    // leading blanks included, is what measuredCurve hands out and openMeasuredCurve looks up
    // again by exact match, so a changed caption would no longer be found in curves stored with
    // the old one.
    ComboBox4->addItems({QStringLiteral("    S"), QStringLiteral("    P"), QStringLiteral(" Mean")});
    ComboBox4->setCurrentIndex(2);
    ComboBox4->setEnabled(false);
    connect(ComboBox4, &QComboBox::activated, this, [this] { ComboBox4Change(); });
    al->addWidget(JvEdit9, 0, 0);
    al->addWidget(SB3, 1, 0);
    al->addWidget(new QLabel(QStringLiteral("Polariz."), aoi), 0, 1);
    al->addWidget(ComboBox4, 1, 1);
    side->addWidget(aoi);
    // The side column fits the page at the window's default height.
    side->setSpacing(2);
    for (QLayout* l : std::initializer_list<QLayout*>{sl, wl, tl, al}) {
        l->setContentsMargins(4, 2, 4, 2);
        l->setSpacing(2);
    }

    Label1 = new QLabel(QString::fromLatin1(kHighIndexCaption), page);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFixedSize(113, 44);
    Button2 = new QPushButton(QStringLiteral("Sample Option"), page);
    Button2->setEnabled(false);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    side->addWidget(Label1);
    side->addWidget(Button2);
    side->addStretch(1);
    layout->addLayout(side);
    auto* cycle = new FocusCycle(page);
    cycle->link(JvEdit7, SB1);
    cycle->link(JvEdit9, SB3);
    return page;
}

QWidget* TFrmMASU::buildDataPage()
{
    auto* page = new QWidget(PageControl1);
    auto* layout = new QHBoxLayout(page);
    auto* curveBox = new QVBoxLayout;
    // A read-only view of curvePoints, row for row. The grid shows rounded text (2 and 3
    // decimals), while the computations take the unrounded values from curvePoints.
    SG1 = new QTableWidget(0, 2, page);
    SG1->setHorizontalHeaderLabels({QStringLiteral("Lambda [nm]"), QStringLiteral("T [%]")});
    SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG1->setFixedWidth(230);
    SG1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Panel60 = new QLabel(page);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("# Points"), page));
    count->addWidget(Panel60, 1);
    curveBox->addLayout(count);
    curveBox->addWidget(SG1, 1);
    layout->addLayout(curveBox);

    auto* right = new QVBoxLayout;
    // The column order is relied on elsewhere: the export reads columns 0, 4 and 5, and
    // applyCurvePageRules takes text in row 0, column 4 as the sign that a result exists. Twenty
    // rows are the minimum, and the grid grows when there are more turning points.
    SG2 = new QTableWidget(20, 6, page);
    SG2->setHorizontalHeaderLabels({QStringLiteral("Lambda [nm]"), QStringLiteral("T meas [%]"),
                                    QStringLiteral("T calc [%]"), QStringLiteral("Delta T [%]"),
                                    QStringLiteral("Refr. Index"), QStringLiteral("Extin. Coeff.")});
    SG2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Columns as wide as their values and headings; the grid scrolls when the page is narrow.
    SG2->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    SG2->verticalHeader()->setDefaultSectionSize(22);
    right->addWidget(SG2, 1);

    auto* panels = new QGridLayout;
    const auto panel = [page](const QString& text) {
        auto* l = new QLabel(text, page);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        l->setMinimumWidth(70);
        return l;
    };
    Panel66 = panel({});
    Panel68 = panel({});
    Panel73 = panel({});
    Panel76 = panel({});
    Panel78 = panel({});
    Panel43 = panel(QStringLiteral("1.00"));
    UpDown1 = new QSpinBox(page);
    UpDown1->setRange(0, 4);
    // Set before the connection, so UpDown1Click does not run here. Index 1 stands for the "1.00"
    // already written into Panel43.
    UpDown1->setValue(1);
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int v) { UpDown1Click(v); });
    int row = 0;
    const auto addRow = [&](const QString& caption, QWidget* w, QWidget* extra = nullptr) {
        panels->addWidget(new QLabel(caption, page), row, 0);
        panels->addWidget(w, row, 1);
        if (extra)
            panels->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("# Points"), Panel66);
    addRow(QStringLiteral("Film Thickness [nm]"), Panel68);
    addRow(QStringLiteral("Substrate"), Panel73);
    addRow(QStringLiteral("AOI [deg]"), Panel76);
    addRow(QStringLiteral("Polarization"), Panel78);
    addRow(QStringLiteral("Thickness Incriment [nm]"), Panel43, UpDown1);
    ComboBox2 = new QComboBox(page);
    ComboBox2->addItems({QStringLiteral(" Auto OFF"), QStringLiteral(" Auto ON")});
    ComboBox2->setCurrentIndex(1);
    ComboBox3 = new QComboBox(page);
    ComboBox3->addItems({QStringLiteral(" Auto OFF"), QStringLiteral(" Auto ON")});
    ComboBox3->setCurrentIndex(1);
    // The ranges of each pair are offset, 2 to 1000000 against 1 to 999999 here, so that a maximum
    // above the minimum can be found for whatever the other edit holds.
    JvEdit11 = limitEdit(page, 2, 1000000, 700);
    JvEdit12 = limitEdit(page, 1, 999999, 400);
    JvEdit13 = limitEdit(page, 0.001, 100, 100, 3);
    JvEdit14 = limitEdit(page, 0, 99.999, 0, 3);
    // The counter starts again so that the right-hand block stands beside the left one. Both
    // blocks have six entries, so the counter is back at 6 for the check box below them and at 7
    // for the row of buttons. An entry added to one block alone would shift or overlap these.
    row = 0;
    const auto addRight = [&](const QString& caption, QWidget* w) {
        panels->addWidget(new QLabel(caption, page), row, 3);
        panels->addWidget(w, row, 4);
        ++row;
    };
    addRight(QStringLiteral("X - Axis"), ComboBox2);
    addRight(QStringLiteral("Max [nm]"), JvEdit11);
    addRight(QStringLiteral("Min [nm]"), JvEdit12);
    addRight(QStringLiteral("Y - Axis"), ComboBox3);
    addRight(QStringLiteral("Max [%]"), JvEdit13);
    addRight(QStringLiteral("Min [%]"), JvEdit14);
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(); });
    // A change that would invert a range puts the edit's previous value back.
    const auto limitPair = [this](QDoubleSpinBox* max, QDoubleSpinBox* min, bool x) {
        for (QDoubleSpinBox* e : {max, min}) {
            e->setProperty("remembered", e->value());
            // The check waits for editingFinished because a number being typed passes through
            // values that would be refused: on the way to 800 the maximum reads 8 and then 80,
            // both below a minimum of 400.
            connect(e, &QDoubleSpinBox::editingFinished, this, [this, e, max, min, x] {
                // Equal limits are refused as well, since they would leave the axis without a
                // length. With a minimum of 400, a maximum changed from 700 to 300 goes back to
                // 700 and the chart is not touched.
                if (max->value() <= min->value()) {
                    const QSignalBlocker block(e);
                    e->setValue(e->property("remembered").toDouble());
                    return;
                }
                e->setProperty("remembered", e->value());
                // The new limits reach the chart only while the matching box says "Auto OFF". In
                // the automatic setting applyCurveAxes takes the range from the curve and the
                // edits merely keep their numbers.
                x ? ComboBox2Change() : ComboBox3Change();
            });
        }
    };
    limitPair(JvEdit11, JvEdit12, true);
    limitPair(JvEdit13, JvEdit14, false);
    auto* cycle = new FocusCycle(page);
    cycle->link(JvEdit11, JvEdit12);
    cycle->link(JvEdit12, JvEdit13);
    cycle->link(JvEdit13, JvEdit14);
    cycle->link(JvEdit14, JvEdit11);
    CheckBox2 = new QCheckBox(QStringLiteral("Match extrema"), page);
    panels->setColumnMinimumWidth(2, 12);
    panels->addWidget(CheckBox2, row++, 0, 1, 2);
    BitBtn1 = new QPushButton(QStringLiteral("Extract n&&k"), page);
    BitBtn4 = new QPushButton(QStringLiteral("Export n&&k"), page);
    BitBtn5 = new QPushButton(QStringLiteral("Save Data"), page);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    // Hidden "M" and "S" scale or shift the measured curve by the hidden factor.
    BitBtn2 = new QPushButton(QStringLiteral("M"), page);
    BitBtn3 = new QPushButton(QStringLiteral("S"), page);
    // Serves as factor for "M" and as offset for "S". The start value 1 leaves the curve unchanged
    // when multiplied and raises it by one percentage point when added.
    JvEdit24 = limitEdit(page, -50, 50, 1, 3);
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn2, BitBtn3, JvEdit24})
        w->setVisible(false);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(BitBtn5);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(JvEdit24);
    panels->addLayout(buttons, row, 0, 1, 5);
    right->addLayout(panels);
    layout->addLayout(right, 1);
    return page;
}

// --- Window and turning points --------------------------------------------------------------

std::optional<VisibleWindow> TFrmMASU::chartWindow() const
{
    // Only the bottom axis counts: zooming vertically does not change which points are considered.
    // The result is optional, and callers have to handle the case that there is no window.
    return visibleWindow(curvePoints, Chart2Bottom->min(), Chart2Bottom->max());
}

// Brings the chart's four menu commands into line with the visible part of the curve. chartMenu
// holds what the points and the window permit, and extracting is applied on top of it without
// altering it. The same flags can therefore enable the commands again once a run has ended and
// this method is called anew.
void TFrmMASU::IsIt_Maximum_OR_Minimum()
{
    const auto w = chartWindow();
    if (w)
        isItMaximumOrMinimum(curvePoints, *w, turningPoints.points, chartMenu);
    else
        chartMenu.deletePoint = chartMenu.deletePoint && !turningPoints.points.empty();
    Find_T_Minimum->setEnabled(chartMenu.findMinimum && !extracting);
    Find_T_Maximum->setEnabled(chartMenu.findMaximum && !extracting);
    Delete_T_Point->setEnabled(chartMenu.deletePoint && !extracting);
    DeleteAll_T_Points->setEnabled(chartMenu.deleteAll && !extracting);
}

// Search mode 2 means maximum and 1 minimum. After the search both find commands go off whatever
// came of it, and they return when the wavelength range changes or the window is judged anew, so
// one view is searched once.
void TFrmMASU::Find_T_MaximumClick()
{
    FindExtremumMode = 2;
    Find_Maximum_Minimum();
    Update_JvEdit7_SB1_SG2_P66_P68();
    chartMenu.findMinimum = chartMenu.findMaximum = false;
    Find_T_Maximum->setEnabled(false);
    Find_T_Minimum->setEnabled(false);
}

void TFrmMASU::Find_T_MinimumClick()
{
    FindExtremumMode = 1;
    Find_Maximum_Minimum();
    Update_JvEdit7_SB1_SG2_P66_P68();
    chartMenu.findMinimum = chartMenu.findMaximum = false;
    Find_T_Maximum->setEnabled(false);
    Find_T_Minimum->setEnabled(false);
}

// Adds the extremum of the visible part of the curve to the turning points. The method returns
// early, without a new point, during an extraction, without a visible window and when findExtremum
// gives no index.
void TFrmMASU::Find_Maximum_Minimum()
{
    if (extracting || (FindExtremumMode != 1 && FindExtremumMode != 2))
        return;
    const auto w = chartWindow();
    if (!w)
        return;
    const auto m =
        findExtremum(curvePoints, *w, FindExtremumMode == 1 ? ExtremumMode::Minimum : ExtremumMode::Maximum);
    if (!m)
        return;
    const CurvePoint p = curvePoints[static_cast<std::size_t>(*m)];
    // Set before the point is added, so that finding a point already in the list still selects it:
    // the caller's grid update moves the slider to the row with this wavelength.
    TurningPointLambda = p.wavelengthNm;
    switch (turningPoints.add(p)) {
    case TurningPointSet::AddResult::Duplicate:
        return;
    case TurningPointSet::AddResult::Full:
        showWarning(QString::fromLatin1(ExtractionText::TooManyPoints), this);
        return;
    case TurningPointSet::AddResult::Added:
        break;
    }
    showTurningPoints();
    // The chart is showing the stretch that holds the new point, so deleting that one point is
    // offered and deleting all is withheld. Chart2UndoZoom turns this round when the whole curve
    // is shown again.
    chartMenu.deletePoint = true;
    chartMenu.deleteAll = false;
    Delete_T_Point->setEnabled(true);
    DeleteAll_T_Points->setEnabled(false);
}

// Copies the turning points and their computed values into the two marker series. Call it after a
// change to either list. Series8 matters beyond the drawing: its count tells SB2Scroll,
// Set_toDefault_valueClick and applyCurvePageRules whether a computed result is on show.
void TFrmMASU::showTurningPoints()
{
    QList<QPointF> pts;
    for (const CurvePoint& p : turningPoints.points)
        pts.append({p.wavelengthNm, p.valuePercent});
    Series6->replace(pts);
    QList<QPointF> coated;
    for (const CurvePoint& p : turningPoints.coated)
        coated.append({p.wavelengthNm, p.valuePercent});
    Series8->replace(coated);
}

// Rebuilds the result grid, the slider range and the wavelength edit from turningPoints, with the
// row of TurningPointLambda selected. Callers set TurningPointLambda first, or the slider may keep
// its former position.
void TFrmMASU::Update_JvEdit7_SB1_SG2_P66_P68()
{
    SG2->clearContents();
    SG2->setRowCount(std::max<int>(20, static_cast<int>(turningPoints.points.size())));
    // Changing the range can move the slider, and SB1Change would then replace the wavelength just
    // written into JvEdit7.
    const QSignalBlocker block(SB1);
    if (turningPoints.points.empty()) {
        // Without turning points the edit shows the middle of the curve, 550.00 for a curve from
        // 400 to 700 nm, and 700.00 when there is no curve either.
        const double mid = curvePoints.empty()
                               ? 700.0
                               : (curvePoints.front().wavelengthNm + curvePoints.back().wavelengthNm) / 2;
        JvEdit7->setText(qstr(formatFixed(mid, 2)));
        SB1->setRange(0, 0);
        SB1->setValue(0);
        Panel66->clear();
        Panel68->clear();
        DeletePoint->setEnabled(false);
        return;
    }
    JvEdit7->setText(qstr(formatFixed(TurningPointLambda, 2)));
    SB1->setRange(0, static_cast<int>(turningPoints.points.size()) - 1);
    for (int r = 0; r < static_cast<int>(turningPoints.points.size()); ++r) {
        const CurvePoint& p = turningPoints.points[static_cast<std::size_t>(r)];
        // Compared as text with two decimals, the precision the user sees, so tiny differences in
        // the stored numbers do not prevent the match.
        if (formatFixed(p.wavelengthNm, 2) == formatFixed(TurningPointLambda, 2))
            SB1->setValue(r);
        SG2->setItem(r, 0, new QTableWidgetItem(qstr(formatFixed(p.wavelengthNm, 2))));
        SG2->setItem(r, 1, new QTableWidgetItem(qstr(formatFixed(p.valuePercent, 3))));
        // Points that keep their extraction result (the computed T stays aligned with them through
        // deletions) show it again, so "Export n&k" exports what is left.
        const auto i = static_cast<std::size_t>(r);
        if (i < turningPoints.coated.size() && i < turningPoints.filmN.size() &&
            i < turningPoints.filmK.size()) {
            const double computed = turningPoints.coated[i].valuePercent;
            SG2->setItem(r, 2, new QTableWidgetItem(qstr(formatFixed(computed, 3))));
            // Computed minus measured: 91.234 % against 91.200 % gives 0.0340, so a positive
            // figure means the model transmits more than was measured.
            SG2->setItem(r, 3, new QTableWidgetItem(qstr(formatFixed(computed - p.valuePercent, 4))));
            SG2->setItem(r, 4, new QTableWidgetItem(qstr(formatFixed(turningPoints.filmN[i], 5))));
            SG2->setItem(r, 5, new QTableWidgetItem(qstr(formatFixed(turningPoints.filmK[i], 5))));
        }
    }
    Panel66->setText(QString::number(turningPoints.points.size()));
    Panel68->setText(JvEdit8->text());
    DeletePoint->setEnabled(!extracting);
}

// Changes only the text of JvEdit7, and that text is the selection: DeletePointClick removes the
// point whose formatted wavelength equals it. Positions outside the list are ignored, which covers
// the slider's position 0 when there are no points.
void TFrmMASU::SB1Change(int position)
{
    if (position >= 0 && position < static_cast<int>(turningPoints.points.size()))
        JvEdit7->setText(
            qstr(formatFixed(turningPoints.points[static_cast<std::size_t>(position)].wavelengthNm, 2)));
}

// The chart menu's command: it deletes a point lying in the visible window, while DeletePointClick
// deletes the one chosen with the slider. Without a window, or with no point inside it, the list
// stays as it is.
void TFrmMASU::Delete_T_PointClick()
{
    if (extracting)
        return;
    if (turningPoints.points.empty()) {
        Delete_T_Point->setEnabled(false);
        return;
    }
    const auto w = chartWindow();
    const int index = w ? turningPoints.firstWithin(w->lo, w->hi) : -1;
    if (index >= 0)
        turningPoints.removeAt(index);
    showTurningPoints();
    IsIt_Maximum_OR_Minimum();
    Update_JvEdit7_SB1_SG2_P66_P68();
    // While the thickness is 0, Plot_T_Coated_Subs returns at once and leaves the computed points
    // alone.
    JvEdit8->setValue(0);
}

void TFrmMASU::DeletePointClick()
{
    if (extracting)
        return;
    if (turningPoints.points.empty()) {
        DeletePoint->setEnabled(false);
        Delete_T_Point->setEnabled(false);
        return;
    }
    const QString shown = JvEdit7->text();
    for (int i = 0; i < static_cast<int>(turningPoints.points.size()); ++i) {
        if (qstr(formatFixed(turningPoints.points[static_cast<std::size_t>(i)].wavelengthNm, 2)) != shown)
            continue;
        turningPoints.removeAt(i);
        if (!turningPoints.points.empty())
            TurningPointLambda =
                turningPoints.points[static_cast<std::size_t>(std::max(i - 1, 0))].wavelengthNm;
        break;
    }
    showTurningPoints();
    Update_JvEdit7_SB1_SG2_P66_P68();
}

void TFrmMASU::DeleteAll_T_PointsClick()
{
    if (extracting)
        return;
    // Drops the computed values and the film's n and k along with the points, since they belong to
    // the points by index. The update below then takes its branch for an empty list and resets the
    // slider and the panels.
    turningPoints = {};
    Delete_T_Point->setEnabled(false);
    DeleteAll_T_Points->setEnabled(false);
    showTurningPoints();
    Update_JvEdit7_SB1_SG2_P66_P68();
}

// --- Side controls --------------------------------------------------------------------------

void TFrmMASU::SB2Scroll(int position)
{
    const double increment = number(Panel43->text().toStdString()).value_or(1.0);
    // The scroll bar works relatively: the thickness changes by the increment times the steps
    // moved. With an increment of 2.00, going from 50 to 53 adds 6 nm. The result is kept from
    // going below 0.
    JvEdit8->setValue(std::max(0.0, JvEdit8->value() + increment * (position - m_sb2Position)));
    m_sb2Position = position;
    // Computed points on show are recalculated for the new thickness. Without them there is no
    // extraction result to apply it to.
    if (Series8->count() > 0)
        Plot_T_Coated_Subs();
}

void TFrmMASU::UpDown1Click(int position)
{
    Panel43->setText(QString::fromLatin1(kIncrements[std::clamp(position, 0, 4)]));
}

void TFrmMASU::Set_toDefault_valueClick()
{
    // Returns to the thickness of the last accepted extraction, as kept by BitBtn1Click, and
    // recalculates the points if they are on show.
    JvEdit8->setValue(extractedThickness);
    if (Series8->count() > 0)
        Plot_T_Coated_Subs();
    // Centring the scroll bar with its signal active would run SB2Scroll and add the jump to the
    // thickness just restored.
    const QSignalBlocker block(SB2);
    SB2->setValue(50);
    m_sb2Position = 50;
}

void TFrmMASU::JvEdit9ValueChanged()
{
    {
        // Without the block SB3Scroll would answer by adding the difference to the edit again. The
        // bar has whole steps, so 44.6 degrees puts it at 45 while the edit keeps its decimals.
        const QSignalBlocker block(SB3);
        SB3->setValue(static_cast<int>(std::lround(JvEdit9->value())));
        m_sb3Position = SB3->value();
    }
    // At normal incidence S and P light behave alike, so the choice is fixed to the mean and
    // locked. Another angle unlocks it.
    if (JvEdit9->value() == 0.0) {
        ComboBox4->setCurrentIndex(2);
        ComboBox4->setEnabled(false);
    } else {
        ComboBox4->setEnabled(true);
    }
    if (Series7->count() > 0)
        Plot_T_bare_SubsClick();
}

void TFrmMASU::SB3Scroll(int position)
{
    // Moves the angle by the steps made instead of taking over the position, so decimals survive:
    // one step up from 30.25 gives 31.25. Setting the edit runs JvEdit9ValueChanged, which also
    // replots the bare substrate.
    JvEdit9->setValue(JvEdit9->value() + (position - m_sb3Position));
    m_sb3Position = position;
}

void TFrmMASU::ComboBox4Change()
{
    if (Series7->count() > 0)
        Plot_T_bare_SubsClick();
}

void TFrmMASU::ComboBox1Enter()
{
    // Plot_T_bare_SubsClick goes back to this name when the computation for a newly chosen
    // substrate does not complete.
    PreviousSubstrateName = ComboBox1->currentText();
}

void TFrmMASU::ComboBox1CloseUp()
{
    // The focus leaves the box, so that its next entry remembers the substrate chosen now.
    if (QWidget* panel = ComboBox1->parentWidget())
        panel->setFocus(Qt::OtherFocusReason);
}

void TFrmMASU::ComboBox1Change()
{
    Plot_T_bare_SubsClick();
}

void TFrmMASU::Button2Click()
{
    // Affects the next extraction, which receives the flag with its input. Nothing already shown
    // is recalculated here.
    HighIndexOnLowIndex = !HighIndexOnLowIndex;
    Label1->setText(QString::fromLatin1(HighIndexOnLowIndex ? kHighIndexCaption : kLowIndexCaption));
}

void TFrmMASU::selectText(QComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// The axes as the axis boxes say: automatic (the curve's wavelengths, 0..100 % widened to the
// curve) or the limits of the edits. Both ends are set together, so a new range lying wholly
// beyond the old one is taken as it is.
void TFrmMASU::applyCurveAxes()
{
    m_settingCurveAxes = true;
    // The first and last points serve as the ends of the axis, so the curve has to be in ascending
    // order of wavelength. In the automatic setting with an empty curve the axis keeps its range.
    if (ComboBox2->currentIndex() == 1 && !curvePoints.empty())
        Chart2Bottom->setRange(curvePoints.front().wavelengthNm, curvePoints.back().wavelengthNm);
    else if (ComboBox2->currentIndex() == 0)
        Chart2Bottom->setRange(JvEdit12->value(), JvEdit11->value());
    if (ComboBox3->currentIndex() == 1 && !curvePoints.empty()) {
        const auto [lo, hi] =
            std::minmax_element(curvePoints.begin(), curvePoints.end(),
                                [](auto& a, auto& b) { return a.valuePercent < b.valuePercent; });
        // A curve from 12 to 104.5 % gets an axis from 0 to 104.5, and one from -0.3 to 95 % gets
        // -0.3 to 100.
        Chart2Left->setRange(std::min(lo->valuePercent, 0.0), std::max(hi->valuePercent, 100.0));
    } else if (ComboBox3->currentIndex() == 0) {
        Chart2Left->setRange(JvEdit14->value(), JvEdit13->value());
    }
    m_settingCurveAxes = false;
}

void TFrmMASU::ComboBox2Change()
{
    applyCurveAxes();
    // Needed explicitly because the axis handler stays silent while applyCurveAxes works.
    // ComboBox3Change has no such call, since the vertical range plays no part in the search.
    IsIt_Maximum_OR_Minimum();
}

void TFrmMASU::ComboBox3Change()
{
    applyCurveAxes();
}

void TFrmMASU::undoCurveZoom()
{
    // The ranges come first: Chart2UndoZoom only sets the menu for a fully shown curve and does
    // not move the axes itself.
    applyCurveAxes();
    Chart2UndoZoom();
}

void TFrmMASU::Chart2UndoZoom()
{
    // With the whole curve in view there is no single stretch to search or to delete from. Only
    // deleting all points remains, provided there are some.
    chartMenu.findMinimum = chartMenu.findMaximum = chartMenu.deletePoint = false;
    chartMenu.deleteAll = !turningPoints.points.empty();
    Find_T_Maximum->setEnabled(false);
    Find_T_Minimum->setEnabled(false);
    Delete_T_Point->setEnabled(false);
    DeleteAll_T_Points->setEnabled(chartMenu.deleteAll && !extracting);
}

// --- Substrate curves -------------------------------------------------------------------------

void TFrmMASU::Plot_T_bare_SubsClick()
{
    // Needs a substrate and a curve, because the curve or the axis limits give the wavelength
    // range. Otherwise a bare-substrate curve already drawn stays.
    if (ComboBox1->currentText().isEmpty() || curvePoints.empty())
        return;
    SampleRun run;
    FilmOnSubstrateModel& m = run.fos;
    m.MasuQuantity = 1;
    m.MasuSideCount = 2;
    m.MasuPointCount = 251;
    m.MasuAOI = JvEdit9->value();
    m.PolarizationIndex = ComboBox4->currentIndex();
    m.SubstrateEntryName = ComboBox1->currentText().toStdString();
    // The curve spans the X-axis limits of the Data page (the curve's own range when automatic).
    m.XAxisMinNm = ComboBox2->currentIndex() == 1 ? curvePoints.front().wavelengthNm : JvEdit12->value();
    m.XAxisMaxNm = ComboBox2->currentIndex() == 1 ? curvePoints.back().wavelengthNm : JvEdit11->value();
    try {
        const FilmOnSubstrateModel::Outcome outcome = m.MainProgram_MASU();
        // A computation can fail in two ways. An outcome that is not completed brings a warning
        // and puts the box back, while an exception brings an error and leaves the box. In both
        // cases Series7 still holds the previous curve.
        if (!outcome.completed) {
            showWarning(qstr(outcome.warning), this);
            // The box goes back to the substrate it held before the choice (no choice without one).
            if (PreviousSubstrateName.isEmpty())
                ComboBox1->setCurrentIndex(-1);
            else
                selectText(ComboBox1, PreviousSubstrateName);
            // Taking the focus out of the box makes the next visit an entry again, so that the
            // name remembered is the one restored here.
            if (PageControl1->isVisible() && PageControl1->currentIndex() == TPage)
                ComboBox1CloseUp();
            return;
        }
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
        return;
    }
    QList<QPointF> pts;
    for (const auto& [x, y] : m.BareSubstrateValues)
        pts.append({x, y});
    Series7->replace(pts);
    Series7->setVisible(true);
    Delete_T_bare_Subs->setEnabled(!pts.isEmpty());
    undoCurveZoom();
}

void TFrmMASU::Delete_T_bare_SubsClick()
{
    // An empty Series7 also switches off the replotting in the angle and polarization handlers,
    // and applyCurvePageRules then sets the angle back to 0 while the T page is shown.
    Series7->clear();
    Delete_T_bare_Subs->setEnabled(false);
}

// --- Hidden "M" and "S" -----------------------------------------------------------------------

void TFrmMASU::changeCurveValues(const std::function<double(double)>& change)
{
    if (extracting || curvePoints.empty())
        return;
    QList<QPointF> pts;
    for (int r = 0; r < static_cast<int>(curvePoints.size()); ++r) {
        CurvePoint& p = curvePoints[static_cast<std::size_t>(r)];
        // The stored value itself is replaced, so repeated clicks add up: 90 % times 0.9 becomes
        // 81 and then 72.9. Row r of the grid belongs to point r since fillCurve, so only the
        // value column has to be rewritten.
        p.valuePercent = change(p.valuePercent);
        SG1->setItem(r, 1, new QTableWidgetItem(qstr(formatFixed(p.valuePercent, 3))));
        pts.append({p.wavelengthNm, p.valuePercent});
    }
    Series5->replace(pts);
}

void TFrmMASU::BitBtn2Click()
{
    const double factor = JvEdit24->value();
    changeCurveValues([factor](double t) { return t * factor; });
}

void TFrmMASU::BitBtn3Click()
{
    const double offset = JvEdit24->value();
    changeCurveValues([offset](double t) { return t + offset; });
}

// Recalculates the transmittance at the turning points for the thickness, angle and polarization
// now set, using the n and k of the last accepted extraction. It needs an n and a k for every
// point and a thickness above 0, and otherwise returns without a message.
void TFrmMASU::Plot_T_Coated_Subs()
{
    const auto& tps = turningPoints.points;
    const std::size_t n = tps.size();
    if (n == 0 || turningPoints.filmN.size() < n || turningPoints.filmK.size() < n || JvEdit8->value() <= 0)
        return;
    SampleRun run;
    run.fos.MasuAOI = JvEdit9->value();
    run.fos.PolarizationIndex = ComboBox4->currentIndex();
    run.fos.SubstrateEntryName = ComboBox1->currentText().toStdString();
    FilmOnSubstrateComputation computation(run.fos);
    std::vector<double> lambdas;
    for (const CurvePoint& p : tps)
        lambdas.push_back(p.wavelengthNm);
    try {
        const auto t = computation.coatedSample(
            lambdas, {turningPoints.filmN.begin(), turningPoints.filmN.begin() + n},
            {turningPoints.filmK.begin(), turningPoints.filmK.begin() + n}, JvEdit8->value());
        // Replaced only after coatedSample has returned, so an exception leaves the earlier
        // computed values in place. Entry i belongs to turning point i.
        turningPoints.coated.clear();
        for (std::size_t i = 0; i < n; ++i)
            turningPoints.coated.push_back({lambdas[i], t[i]});
        showResultRows({turningPoints.filmN.begin(), turningPoints.filmN.begin() + n},
                       {turningPoints.filmK.begin(), turningPoints.filmK.begin() + n}, t);
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
        return;
    }
    showTurningPoints();
    undoCurveZoom();
}

// --- Extraction -------------------------------------------------------------------------------

void TFrmMASU::showResultRows(const std::vector<double>& n, const std::vector<double>& k,
                              const std::vector<double>& tcalc)
{
    const auto& tps = turningPoints.points;
    SG2->clearContents();
    SG2->setRowCount(std::max<int>(20, static_cast<int>(tps.size())));
    for (int r = 0; r < static_cast<int>(tps.size()); ++r) {
        const auto i = static_cast<std::size_t>(r);
        const auto cell = [&](int c, const std::string& text) {
            SG2->setItem(r, c, new QTableWidgetItem(qstr(text)));
        };
        cell(0, formatFixed(tps[i].wavelengthNm, 2));
        cell(1, formatFixed(tps[i].valuePercent, 3));
        if (i < tcalc.size() && i < n.size() && i < k.size()) {
            cell(2, formatFixed(tcalc[i], 3));
            cell(3, formatFixed(tcalc[i] - tps[i].valuePercent, 4));
            cell(4, formatFixed(n[i], 5));
            cell(5, formatFixed(k[i], 5));
        }
    }
}

// Locks what could alter the inputs of a running extraction, including the working table's grid
// and its New and Open buttons, and releases the controls afterwards.
void TFrmMASU::setCurveCommandsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, BitBtn4, BitBtn5, ComboBox1, ComboBox4,
                                                      JvEdit9, SB2, SB3, Button2, CheckBox2})
        w->setEnabled(enabled);
    // The loop has just enabled the polarization box without regard to the angle. At 0 degrees it
    // has to stay locked.
    if (enabled)
        ComboBox4->setEnabled(JvEdit9->value() != 0.0);
    // These are only ever switched off here. Whether one may come back depends on the points and
    // the visible window, which IsIt_Maximum_OR_Minimum judges for the chart's commands.
    for (QAction* a : {Find_T_Maximum, Find_T_Minimum, Delete_T_Point, DeleteAll_T_Points, DeletePoint})
        if (!enabled)
            a->setEnabled(false);
    DBGrid1->setEnabled(enabled);
    Button16->setEnabled(enabled);
    Button11->setEnabled(enabled);
}

// Runs the extraction from the turning points and shows each pass as it comes. The old computed
// points and condition panels are cleared first. The n, k and default thickness are replaced only
// when the run ends as Done, so a failed run does not overwrite the values kept from an earlier
// one.
void TFrmMASU::BitBtn1Click()
{
    if (extracting)
        return;
    Series8->clear();
    turningPoints.coated.clear();
    Panel73->clear();
    Panel76->clear();
    Panel78->clear();
    SampleRun run;
    run.fos.MasuAOI = JvEdit9->value();
    run.fos.PolarizationIndex = ComboBox4->currentIndex();
    run.fos.SubstrateEntryName = ComboBox1->currentText().toStdString();
    FilmOnSubstrateComputation computation(run.fos);
    EnvelopeExtraction extraction(computation);
    // The bar counts the passes up to 200; the window repaints after every pass.
    Progress passes;
    ProgressAdapter shown(passes);
    shown.showStepsIn(PB1);
    // Called from inside extraction.run, while the local objects it refers to still exist. It
    // pairs tcalc[i] with turning point i, so the list of points must not change during the run,
    // which the extracting flag and the locked controls ensure.
    extraction.onPass = [this, &passes](const ExtractionPass& pass) {
        JvEdit8->setValue(pass.thicknessNm);
        Panel68->setText(JvEdit8->text());
        turningPoints.coated.clear();
        for (std::size_t i = 0; i < pass.tcalc.size(); ++i)
            turningPoints.coated.push_back({turningPoints.points[i].wavelengthNm, pass.tcalc[i]});
        showTurningPoints();
        showResultRows(pass.n, pass.k, pass.tcalc);
        passes.report(std::min(pass.pass, 200), 200);
    };
    ExtractionInput input{turningPoints.points, curvePoints, HighIndexOnLowIndex, CheckBox2->isChecked()};
    // Commands that change the curve, the turning points or the table wait for the result.
    extracting = true;
    setCurveCommandsEnabled(false);
    PB1->setRange(0, 200);
    ExtractionResult result;
    try {
        result = extraction.run(input);
    } catch (const StratavueError& e) {
        // An exception is turned into a refused result, so the unlocking and resetting below run
        // on this path as well. Leaving here early would keep extracting set and the commands
        // locked.
        result.status = ExtractionResult::Status::Refused;
        result.message = e.what();
    }
    extracting = false;
    setCurveCommandsEnabled(true);
    PB1->setValue(0);
    {
        // The thickness now shown comes from the run. Centring the bar with its signal active
        // would add the jump to it.
        const QSignalBlocker block(SB2);
        SB2->setValue(50);
        m_sb2Position = 50;
    }
    switch (result.status) {
    case ExtractionResult::Status::Refused:
        showError(qstr(result.message), this);
        break;
    case ExtractionResult::Status::LowIndex:
        showInformation(qstr(result.message), this);
        break;
    case ExtractionResult::Status::NotAcceptable:
        showError(qstr(result.message), this);
        // The passes have already drawn their intermediate values, and these are withdrawn so that
        // an unacceptable result is not taken for a valid one. With column 4 empty again,
        // applyCurvePageRules also hides the export and save buttons.
        turningPoints.coated.clear();
        showTurningPoints();
        showResultRows({}, {}, {});
        Panel73->clear();
        Panel76->clear();
        Panel78->clear();
        break;
    case ExtractionResult::Status::Done:
        // The panels record the substrate, angle and polarization the result was computed with,
        // and stay as they are when the controls are changed later.
        Panel73->setText(ComboBox1->currentText());
        Panel76->setText(JvEdit9->text());
        Panel78->setText(ComboBox4->currentText());
        turningPoints.filmN = result.n;
        turningPoints.filmK = result.k;
        // Rounded to the two decimals of JvEdit8: 123.456 times 100 is 12345.6, which rounds to
        // 12346 and gives 123.46.
        extractedThickness = std::round(result.thicknessNm * 100) / 100;
        JvEdit8->setValue(result.thicknessNm);
        Panel68->setText(JvEdit8->text());
        break;
    }
    // Comes after extracting is cleared, since the commands would stay disabled otherwise.
    IsIt_Maximum_OR_Minimum();
}

// Merges the extracted points into the working table and saves. The numbers are read back from the
// grid's text, so the table receives just what the user sees: an n of 1.234567 arrives as 1.23457.
void TFrmMASU::BitBtn4Click()
{
    if (extracting)
        return;
    // The points as the result grid shows them (2, 5 and 5 decimals).
    std::vector<NKRow> extracted;
    for (int r = 0; r < static_cast<int>(turningPoints.points.size()); ++r) {
        const auto text = [&](int c) {
            const QTableWidgetItem* item = SG2->item(r, c);
            return number(item ? item->text().toStdString() : std::string());
        };
        const auto l = text(0), n = text(4), k = text(5);
        // Points without a result, for example one added after the extraction, have no readable n
        // or k and are left out.
        if (l && n && k)
            extracted.push_back({*l, *n, *k});
    }
    if (extracted.empty())
        return;
    const NKMergeResult merge = mergeExtractedPoints(m_table->rows(), extracted);
    if (merge.refused) {
        showWarning(qstr(merge.message), this);
        return;
    }
    if (merge.duplicates == static_cast<int>(extracted.size()) && !merge.indicatorsRed)
        return; // every point is already in the table
    std::vector<NKRow> rows = merge.rows;
    // The whole merged list is checked before the table is touched, so one row out of range stops
    // the export without a half-written table. Wavelengths run from 1 to 100000 nm, n and k from 0
    // to 100.
    for (const NKRow& row : rows)
        if (row.lambdaNm < 1 || row.lambdaNm > 100000 || row.n < 0 || row.n > 100 || row.k < 0 ||
            row.k > 100) {
            showWarning(qstr(fieldRangeMessage(row.lambdaNm, "Lambda_nm", 1, 100000)), this);
            return;
        }
    m_table->replaceAll(rows);
    resetTableGrid();
    if (merge.indicatorsRed)
        setIndicators(0, red());
    Update_Chart1();
    showTabsForRows();
    // Saving follows once the table, the grid, the chart and the tabs hold the merged rows. The
    // merge's own message is kept for the end.
    SAVE_Button();
    if (!merge.message.empty())
        showInformation(qstr(merge.message), this);
}

void TFrmMASU::BitBtn5Click()
{
    if (saveMeasuredCurvePage)
        saveMeasuredCurvePage();
}

// --- Curve in, curve out ----------------------------------------------------------------------

void TFrmMASU::fillCurve(const std::vector<CurvePoint>& points)
{
    curvePoints = points;
    turningPoints = {};
    QList<QPointF> pts;
    SG1->setRowCount(static_cast<int>(points.size()));
    for (int r = 0; r < static_cast<int>(points.size()); ++r) {
        const CurvePoint& p = points[static_cast<std::size_t>(r)];
        pts.append({p.wavelengthNm, p.valuePercent});
        SG1->setItem(r, 0, new QTableWidgetItem(qstr(formatFixed(p.wavelengthNm, 2))));
        SG1->setItem(r, 1, new QTableWidgetItem(qstr(formatFixed(p.valuePercent, 3))));
    }
    Series5->replace(pts);
    Series6->clear();
    Series7->clear();
    Series8->clear();
    Panel60->setText(QString::number(points.size()));
    if (!points.empty()) {
        const auto [lo, hi] = std::minmax_element(
            points.begin(), points.end(), [](auto& a, auto& b) { return a.valuePercent < b.valuePercent; });
        const QSignalBlocker b1(JvEdit11), b2(JvEdit12), b3(JvEdit13), b4(JvEdit14);
        JvEdit11->setValue(points.back().wavelengthNm);
        JvEdit12->setValue(points.front().wavelengthNm);
        // The edits are limited to 0 to 100 %, unlike the automatic axis: a curve reaching 104.5 %
        // writes 100 here while the chart extends to 104.5.
        JvEdit13->setValue(std::min(hi->valuePercent, 100.0));
        JvEdit14->setValue(std::max(lo->valuePercent, 0.0));
        for (QDoubleSpinBox* e : {JvEdit11, JvEdit12, JvEdit13, JvEdit14})
            e->setProperty("remembered", e->value());
    }
    ComboBox2->setCurrentIndex(1);
    ComboBox3->setCurrentIndex(1);
    // Called by hand because setCurrentIndex does not emit activated. Both boxes are automatic at
    // this point, so the new curve is shown in full.
    ComboBox2Change();
    ComboBox3Change();
    JvEdit8->setValue(0);
    Panel73->clear();
    Panel76->clear();
    Panel78->clear();
    // Flags left from the former curve are dropped before the new one is judged, as the judgement
    // may keep some of them when there is no window.
    chartMenu = {};
    IsIt_Maximum_OR_Minimum();
}

void TFrmMASU::showMeasuredCurve(const std::vector<CurvePoint>& points, const QString& caption)
{
    curveQuantity = MeasuredQuantity::Transmittance;
    FindExtremumMode = 0;
    applyChartLook();
    fillCurve(points);
    Update_JvEdit7_SB1_SG2_P66_P68();
    PageControl1->setVisible(true);
    // Every tab is hidden first and the two wanted ones are shown afterwards, so the result does
    // not depend on which pages were open before.
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    PageControl1->setTabVisible(TPage, true);
    PageControl1->setTabVisible(DataPage, true);
    PageControl1->setCurrentIndex(TPage);
    setMeasuredCurveCaption(caption);
    if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(0);
    Plot_T_bare_SubsClick();
}

void TFrmMASU::openMeasuredCurve(const MeasuredCurve& c)
{
    // Anything other than reflectance is treated as transmittance, including a curve that names no
    // quantity.
    curveQuantity = c.quantity == MeasuredQuantity::Reflectance ? MeasuredQuantity::Reflectance
                                                                : MeasuredQuantity::Transmittance;
    const bool transmittance = curveQuantity == MeasuredQuantity::Transmittance;
    applyChartLook();
    fillCurve(c.curve);
    // Has to come after fillCurve, which empties the list. Adding stops at the first point the
    // full set refuses, and the rest of the file's points are dropped without a message.
    for (const CurvePoint& p : c.turningPoints)
        if (turningPoints.add(p) == TurningPointSet::AddResult::Full)
            break;
    TurningPointLambda = turningPoints.points.empty() ? 0.0 : turningPoints.points.front().wavelengthNm;
    showTurningPoints();
    HighIndexOnLowIndex = c.highIndexOnLowIndex;
    Label1->setText(QString::fromLatin1(HighIndexOnLowIndex ? kHighIndexCaption : kLowIndexCaption));
    CheckBox2->setChecked(c.matchExtrema);
    PageControl1->setVisible(true);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    PageControl1->setTabVisible(transmittance ? TPage : RPage, true);
    PageControl1->setTabVisible(DataPage, true);
    if (transmittance) {
        // A substrate that is no longer in the library leaves the box's selection as it is.
        const std::string folder = dataFolders().SubstrateFilesFolder;
        std::error_code error;
        // The overload with an error code does not throw, so a folder that cannot be read counts
        // as a missing substrate and leads to the warning.
        if (c.substrateName.empty() || folder.empty() ||
            !std::filesystem::is_regular_file(std::filesystem::path(folder) / c.substrateName, error)) {
            showWarning(qstr("SUBSTRATE  ' " + c.substrateName + " '  that was used when " +
                             "the file was originally saved does not exist in the substrate " +
                             "database. Choose a different substrate from the dropdown menu. "),
                        this);
            ComboBox4->setEnabled(false);
        } else {
            selectText(ComboBox1, qstr(c.substrateName));
        }
        if (const auto aoi = number(c.angleText))
            JvEdit9->setValue(std::clamp(std::round(*aoi), 0.0, 89.0));
        // Follows the angle, whose handler sets the polarization to the mean at 0 degrees and
        // could overwrite the choice read from the file.
        selectText(ComboBox4, qstr(c.polarizationText));
        PageControl1->setCurrentIndex(TPage);
    } else {
        PageControl1->setCurrentIndex(DataPage);
    }
    Update_JvEdit7_SB1_SG2_P66_P68();
    {
        const QSignalBlocker block(UpDown1);
        UpDown1->setValue(1);
        Panel43->setText(QStringLiteral("1.00"));
    }
    if (transmittance) {
        if (ComboBox1->currentIndex() < 0 && ComboBox1->count() > 0)
            ComboBox1->setCurrentIndex(0);
        Plot_T_bare_SubsClick();
    }
    setMeasuredCurveCaption(qstr(c.fileName));
}

// The caption lives in the tab itself, on the R page for reflectance and on the T page otherwise.
// setPageCaption makes the same choice, so the two always address the same tab.
std::string TFrmMASU::pageCaption() const
{
    return PageControl1->tabText(curveQuantity == MeasuredQuantity::Reflectance ? RPage : TPage)
        .toStdString();
}

void TFrmMASU::setPageCaption(const std::string& caption)
{
    PageControl1->setTabText(curveQuantity == MeasuredQuantity::Reflectance ? RPage : TPage, qstr(caption));
}

// Gathers the state that openMeasuredCurve can restore. The angle is written without decimals, so
// 30.25 degrees comes back as 30. The extracted n, k and thickness are not among the fields set
// here.
MeasuredCurve TFrmMASU::measuredCurve() const
{
    MeasuredCurve c;
    c.curve = curvePoints;
    c.turningPoints = turningPoints.points;
    c.quantity = curveQuantity;
    c.substrateName = ComboBox1->currentText().toStdString();
    c.matchExtrema = CheckBox2->isChecked();
    c.highIndexOnLowIndex = HighIndexOnLowIndex;
    c.angleText = formatFixed(JvEdit9->value(), 0);
    c.polarizationText = ComboBox4->currentText().toStdString();
    return c;
}

// Derives the state of the measured-curve controls from what is on show, with the counts of
// Series7 and Series8 and the cells of SG2 as the evidence. It is applied again and again by the
// main window's timer, so a control enabled elsewhere against these rules does not stay so.
void TFrmMASU::applyCurvePageRules(MainMenuItems& menus)
{
    const bool tShown = PageControl1->isVisible() && PageControl1->isTabVisible(TPage);
    const bool dataShown = PageControl1->isVisible() && PageControl1->isTabVisible(DataPage);
    const auto cellFilled = [this](int row, int column) {
        const QTableWidgetItem* item = SG2->item(row, column);
        return item && !item->text().isEmpty();
    };
    // During an extraction only saving is blocked. The rules below would enable or reset controls
    // that setCurveCommandsEnabled has locked for the run.
    if (extracting) {
        menus.Save->setEnabled(false);
        menus.SaveAs->setEnabled(false);
        return;
    }
    Delete_T_bare_Subs->setEnabled(Series7->count() > 0);
    if (Series7->count() > 0) {
        if (tShown) {
            JvEdit9->setEnabled(true);
            SB3->setEnabled(true);
            if (JvEdit9->value() == 0.0) {
                ComboBox4->setCurrentIndex(2);
                ComboBox4->setEnabled(false);
            } else {
                ComboBox4->setEnabled(true);
            }
        }
    } else if (tShown) {
        {
            // Without a bare-substrate curve the angle is put back to 0. Both signals are blocked,
            // so m_sb3Position has to be brought in line by hand or the next scroll would be
            // measured from the old position.
            const QSignalBlocker b1(JvEdit9), b2(SB3);
            JvEdit9->setValue(0);
            SB3->setValue(0);
            m_sb3Position = 0;
        }
        JvEdit9->setEnabled(false);
        SB3->setEnabled(false);
        ComboBox4->setCurrentIndex(2);
        ComboBox4->setEnabled(false);
    }
    if (Series8->count() == 0) {
        if (dataShown)
            Panel68->clear();
        if (tShown) {
            // SB2Scroll must not see this jump, as it would turn the steps into a change of
            // thickness. The position is recorded by hand for the same reason.
            const QSignalBlocker b(SB2);
            JvEdit8->setValue(0);
            SB2->setValue(0);
            m_sb2Position = 0;
            SB2->setEnabled(false);
        }
    } else if (tShown) {
        SB2->setEnabled(true);
    }
    // An extraction that produced values fills the index column from row 0, so this one cell
    // decides whether saving and exporting are offered.
    const bool result = cellFilled(0, 4);
    for (QAction* a : {menus.Save, menus.SaveAs}) {
        a->setVisible(result);
        a->setEnabled(result);
    }
    BitBtn4->setVisible(result);
    BitBtn4->setEnabled(result);
    BitBtn5->setVisible(result);
    BitBtn5->setEnabled(result);
    if (tShown)
        BitBtn1->setEnabled(cellFilled(2, 0) && !ComboBox1->currentText().isEmpty());
}
