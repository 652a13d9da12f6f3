// The plot window's live layer thickness variation and its angle scan (design parameter analysis).

#include "performance/TFrmPLOT.h"

#include "performance/PlotAnalysis.h"
#include "performance/SpectralSweepPlot.h"
#include "performance/TFrm_INC.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialErrors.h"
#include "ui/ChildRegistry.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/ProgramMaterials.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kActivate = QStringLiteral("Layer Thickness Variation - Activate");
const QString kDeactivate = QStringLiteral("Layer Thickness Variation - Deactivate");
const QString kNormalSampling = QStringLiteral("Normal Sampling Rate");
const QString kHighSampling = QStringLiteral("High Sampling Rate");
const char* const kCollecting = " Collecting data ... Please wait";

// Snapshot columns of the first side's layers.
constexpr int kColMaterial = 2;
// Columns 4 to 6 hold the design values and 12 to 14 their working copies. Scrolling writes the
// working thickness in column 13 and measures the change against column 5, so column 5 must stay
// untouched for the resets to work.
constexpr int kColPhase = 4;
constexpr int kColPhysical = 5;
constexpr int kColOptical = 6;
constexpr int kColWorkPhase = 12;
constexpr int kColWorkPhysical = 13;
constexpr int kColWorkOptical = 14;

// Reads column 1 of the given row as a whole number. Rounding rather than truncating matters
// because the cell is read as a double: 2.9999 gives 3, where a plain cast would give 2.
int snapshotInteger(const GridSheet& snapshot, int row)
{
    return static_cast<int>(std::lround(snapshot.number(row, 1)));
}

// Moves the focus between two widgets on Tab or Enter (from) or Up and Down (to the layer list).
class FocusKeys : public QObject
{
public:
    // The filter belongs to its parent, but the target is only pointed to, so the target must live
    // as long as the watched widget can receive keys.
    FocusKeys(QWidget* target, std::initializer_list<int> keys, QObject* parent)
        : QObject(parent), m_target(target), m_keys(keys)
    {
    }

protected:
    // Returning true swallows the key. Otherwise Tab would also run Qt's own focus traversal, and
    // Up or Down would also move the scroll bar. Other keys and events pass through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end()) {
                m_target->setFocus();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_target;
    std::vector<int> m_keys;
};

QLineEdit* readOnlyField(QWidget* parent, const QString& hint, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setToolTip(hint);
    edit->setFixedWidth(width);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QDoubleSpinBox* percentField(QWidget* parent, const QString& hint, double minimum, double maximum)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setToolTip(hint);
    edit->setRange(minimum, maximum);
    edit->setSuffix(QStringLiteral("%"));
    edit->setDecimals(0);
    // Without keyboard tracking the value is reported on Enter, on a step or when the focus
    // leaves, not on each digit. Typing -50 therefore does not first apply -5.
    edit->setKeyboardTracking(false);
    edit->setFixedWidth(66);
    return edit;
}

} // namespace

// Builds the menus, buttons and variation band once per window. ToolBar1 and the window's vertical
// layout must exist already. Initial values are set before the signals are connected, so no
// handler runs against a half-built band.
void TFrmPLOT::buildVariationControls()
{
    // Analysis menu and the Reset, percentage-mode and sampling-rate buttons of the tool bar.
    PopupMenu3 = new QMenu(this);
    DesignParameterAnalysis_ = PopupMenu3->addAction(QStringLiteral("Design Parameter Analysis"));
    LayerThicknessVariation_ = PopupMenu3->addAction(kActivate);
    AnalysisButton = new QToolButton(ToolBar1);
    AnalysisButton->setText(QStringLiteral("Analysis"));
    AnalysisButton->setMenu(PopupMenu3);
    AnalysisButton->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(AnalysisButton);
    PopupMenu6 = new QMenu(this);
    ResetCurrentLayer = PopupMenu6->addAction(QStringLiteral("Reset Current Layer"));
    ResetAllLayers = PopupMenu6->addAction(QStringLiteral("Reset All Layers"));
    ToolButton23 = new QToolButton(ToolBar1);
    ToolButton23->setText(QStringLiteral("Reset"));
    ToolButton23->setMenu(PopupMenu6);
    ToolButton23->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addWidget(ToolButton23);
    ToolButton36 = ToolBar1->addAction(QStringLiteral("[%]"));
    ToolButton36->setToolTip(QStringLiteral("Layer Thickness Variation - [%]"));
    ToolButton42 = ToolBar1->addAction(QStringLiteral("Normal"));
    ToolButton42->setToolTip(kNormalSampling);
    ToolButton42->setEnabled(false);

    // The variation band.
    ToolBar3 = new QToolBar(this);
    ComboBox1 = new QComboBox(ToolBar3);
    ComboBox1->setToolTip(QStringLiteral("Layers"));
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setMinimumWidth(110);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(10);
    PopupMenu4 = new QMenu(this);
    PopupMenu5 = new QMenu(this);
    for (int i = 1; i <= 20; ++i) {
        QAction* min = PopupMenu4->addAction(QString::number(-5 * i));
        // The action passes its 1-based place in the menu, not its value, because
        // setPercentageMode rewrites the captions. presetClick reads the caption that is current
        // when the item is chosen.
        connect(min, &QAction::triggered, this, [this, i] { presetClick(false, i); });
    }
    for (int i = 1; i <= 24; ++i) {
        QAction* max = PopupMenu5->addAction(QString::number(i <= 20 ? 5 * i : 100 * (i - 18)));
        connect(max, &QAction::triggered, this, [this, i] { presetClick(true, i); });
    }
    ToolButton25 = new QToolButton(ToolBar3);
    ToolButton25->setText(QStringLiteral("Min"));
    ToolButton25->setMenu(PopupMenu4);
    ToolButton25->setPopupMode(QToolButton::InstantPopup);
    ToolButton27 = new QToolButton(ToolBar3);
    ToolButton27->setText(QStringLiteral("Max"));
    ToolButton27->setMenu(PopupMenu5);
    ToolButton27->setPopupMode(QToolButton::InstantPopup);
    // The two ranges meet at 0, so the lower limit never rises above the design thickness and the
    // upper one never falls below it. The floor of -100 % means a thickness of 0, never a negative
    // one.
    JvEdit4 = percentField(ToolBar3, QStringLiteral("Minimum [%]"), -100.0, 0.0);
    JvEdit4->setValue(-10.0);
    JvEdit5 = percentField(ToolBar3, QStringLiteral("Maximum [%]"), 0.0, 500.0);
    JvEdit5->setValue(10.0);
    JvEdit6 = readOnlyField(ToolBar3, QStringLiteral("Thickness [nm]"), 56);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, ToolBar3);
    // The bar counts hundredths of the way from the minimum to the maximum thickness, not
    // nanometres. One step is therefore 1 % of the chosen span, whatever the layer's thickness.
    ScrollBar1->setRange(0, 100);
    ScrollBar1->setSingleStep(1);
    ScrollBar1->setPageStep(5);
    // The bar takes the band's free width, as a band of its own would give it.
    ScrollBar1->setMinimumWidth(120);
    ScrollBar1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    JvEdit7 = readOnlyField(ToolBar3, QStringLiteral("Thickness Change [%]"), 56);
    JvEdit8 = readOnlyField(ToolBar3, QStringLiteral("Thickness Change [nm]"), 50);
    ToolBar3->addWidget(ComboBox1);
    ToolBar3->addWidget(ToolButton25);
    ToolBar3->addWidget(JvEdit4);
    ToolBar3->addWidget(ToolButton27);
    ToolBar3->addWidget(JvEdit5);
    ToolBar3->addWidget(JvEdit6);
    ToolBar3->addWidget(ScrollBar1);
    ToolBar3->addWidget(JvEdit7);
    ToolBar3->addWidget(JvEdit8);
    // The cast is unchecked: the window's layout has to be a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(ToolBar3);

    // Moving the focus also commits the number just typed, since a spin box interprets its text
    // when it loses the focus. The swallowed Enter is thus not lost.
    JvEdit4->installEventFilter(new FocusKeys(JvEdit5, {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Enter}, this));
    JvEdit5->installEventFilter(new FocusKeys(JvEdit4, {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Enter}, this));
    ScrollBar1->installEventFilter(new FocusKeys(ComboBox1, {Qt::Key_Up, Qt::Key_Down}, this));

    // Scroll notifications that arrive while a step is drawn collapse into one step to the
    // latest position.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setSingleShot(true);
    // With an interval of 0 the timer fires as soon as control returns to the event loop.
    m_scrollTimer->setInterval(0);
    // A pending position of -1 means that nothing is waiting; ComboBox1Change sets it to cancel a
    // step. The exchange empties the slot before the step runs, so a position that arrives during
    // the step is kept for the next one.
    connect(m_scrollTimer, &QTimer::timeout, this, [this] {
        if (m_pendingPosition >= 0)
            scrollStep(std::exchange(m_pendingPosition, -1));
    });

    connect(DesignParameterAnalysis_, &QAction::triggered, this, [this] { DesignParameterAnalysis_Click(); });
    connect(LayerThicknessVariation_, &QAction::triggered, this, [this] { LayerThicknessVariation_Click(); });
    connect(ResetCurrentLayer, &QAction::triggered, this, [this] { ResetCurrentLayerClick(); });
    connect(ResetAllLayers, &QAction::triggered, this, [this] { ResetAllLayersClick(); });
    connect(ToolButton36, &QAction::triggered, this, [this] { ToolButton36Click(); });
    connect(ToolButton42, &QAction::triggered, this, [this] { ToolButton42Click(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    // New limits only move the bar and the read-outs. The layer keeps its working thickness, and
    // no sweep starts.
    connect(JvEdit4, &QDoubleSpinBox::valueChanged, this, [this] { ComboBox1Change(); });
    connect(JvEdit5, &QDoubleSpinBox::valueChanged, this, [this] { ComboBox1Change(); });
    connect(ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Scroll(); });

    // A new window: band hidden, variation inactive, Reset disabled.
    ToolBar3->hide();
    ToolButton23->setEnabled(false);
}

// --- state ---------------------------------------------------------------------------------------

void TFrmPLOT::setVariationShown(bool active)
{
    m_variationActive = active;
    ToolBar3->setHidden(!active);
    LayerThicknessVariation_->setText(active ? kDeactivate : kActivate);
    ToolButton23->setEnabled(active);
}

bool TFrmPLOT::showsVariationBand() const
{
    // isHidden tests the band's own hide flag. isVisible would also be false while the whole
    // window is hidden, which would look like an ended variation.
    return !ToolBar3->isHidden();
}

void TFrmPLOT::endThicknessVariation()
{
    // Both conditions are tested because the band can be hidden while the variation is still
    // active, as applyMainMenuRules does for the summary. The working thicknesses are not reset
    // here and nothing is redrawn.
    if (m_variationActive || showsVariationBand())
        setVariationShown(false);
}

void TFrmPLOT::applyMainMenuRules(MainMenuItems& menus)
{
    isShowingSummary() ? PLOT_Tool_Buttons_Are_True() : PLOT_Tool_Buttons_Are_False();
    // The summary hides the band but leaves m_variationActive set, so the band returns when the
    // plot is shown again.
    if (isShowingSummary()) {
        if (m_variationActive)
            ToolBar3->hide();
    } else if (m_variationActive) {
        ToolBar3->show();
        ToolButton23->setEnabled(true);
        menus.LayerThickVariation_->setText(kDeactivate);
    } else {
        menus.LayerThickVariation_->setText(kActivate);
        ToolButton23->setEnabled(false);
    }
    if (showsVariationBand()) {
        // The percentage mode can be chosen only while the band is hidden, and the sampling rate
        // only while it is shown. The limits and preset captions are set up on activation, so the
        // mode must be settled by then.
        ToolButton36->setEnabled(false);
        ToolButton42->setEnabled(true);
        return;
    }
    ToolButton36->setEnabled(true);
    ToolButton42->setEnabled(false);
    // Without the band the sampling falls back to normal (image 43) and the shared state gets the
    // design's own point count. Intervals are one fewer than points: 201 points span 200
    // intervals.
    ToolButton42Image = 43;
    ToolButton42->setText(QStringLiteral("Normal"));
    ToolButton42->setToolTip(kNormalSampling);
    DesignState& state = designState();
    state.PointCount = state.DesignPointCount;
    state.PointIntervals = state.DesignPointCount - 1;
    m_firstSweepDone = false;
}

// Both limits derive from the design thickness, not the working one, so repeated scrolling cannot
// make them drift. A 100 nm layer with limits of -10 % and 10 % runs from 90 to 110 nm.
void TFrmPLOT::thicknessRange(int row, double& d0, double& tmin, double& tmax) const
{
    d0 = F1Book3.number(row, kColPhysical);
    tmin = d0 * (100.0 + JvEdit4->value()) / 100.0;
    tmax = d0 * (100.0 + JvEdit5->value()) / 100.0;
}

// Shows the thickness and its difference from the design value. For a design thickness of 80 nm
// and a current one of 100 nm the fields read 100.0, 25.0% and 20.0.
void TFrmPLOT::showThicknessChange(int row, double thickness)
{
    const double d0 = F1Book3.number(row, kColPhysical);
    JvEdit6->setText(QString::fromStdString(formatFixed(thickness, 1)));
    if (d0 != 0.0) // a layer of design thickness 0 keeps its previous percentage
        JvEdit7->setText(QString::fromStdString(formatFixed((thickness - d0) / d0 * 100.0, 1)) +
                         QStringLiteral("%"));
    JvEdit8->setText(QString::fromStdString(formatFixed(thickness - d0, 1)));
}

// --- activation ----------------------------------------------------------------------------------

void TFrmPLOT::setPercentageMode()
{
    const bool small = ToolButton36Image == 29;
    // The blocked signals keep ComboBox1Change from running with one new and one old limit. The
    // caller has to run it afterwards, as the activation does.
    const QSignalBlocker block4(JvEdit4), block5(JvEdit5);
    // The decimals must change before the values: a box with 0 decimals would round -0.1 to 0.
    JvEdit4->setDecimals(small ? 2 : 0);
    JvEdit5->setDecimals(small ? 2 : 0);
    JvEdit4->setValue(small ? -0.1 : -10.0);
    JvEdit5->setValue(small ? 0.1 : 10.0);
    const auto minActions = PopupMenu4->actions();
    const auto maxActions = PopupMenu5->actions();
    for (int i = 1; i <= 20; ++i) {
        // The 20 items run from 5 to 100, or from 0.05 to 1.00 in the small mode, with the sign
        // reversed in the minimum menu.
        const double step = small ? 0.05 : 5.0;
        const auto caption = [&](double value) {
            return QString::fromStdString(small ? formatNumber(value, "0.00") : formatFixed(value, 0));
        };
        minActions[i - 1]->setText(small && i == 1 ? QStringLiteral("-0.05") : caption(-step * i));
        maxActions[i - 1]->setText(small && i == 1 ? QStringLiteral("0.05") : caption(step * i));
    }
    for (int i = 21; i <= 24; ++i) {
        // The last four items exist only in the maximum menu. They continue with 200 to 500, or
        // 2.00 to 5.00 in the small mode; 500 is the upper end of the box's range.
        const double value = (small ? 1.0 : 100.0) * (i - 19);
        maxActions[i - 1]->setText(
            QString::fromStdString(small ? formatNumber(value, "0.00") : formatFixed(value, 0)));
    }
}

void TFrmPLOT::LayerThicknessVariation_Click()
{
    const int layers = snapshotInteger(F1Book3, 14);
    if (layers <= 0 || snapshotInteger(F1Book3, 13) == 2)
        return;
    if (m_variationActive) {
        // The reset comes first, while the variation still counts as active, because
        // ComboBox1Change ignores calls once it is inactive. The curves thus return to the design
        // thicknesses before the band goes.
        ResetAllLayersClick();
        setVariationShown(false);
        return;
    }
    // The flag has to be set before ComboBox1Change is called below, which returns at once when
    // the variation is inactive.
    setVariationShown(true);
    designState().LayerCount[1] = layers;
    {
        // The first item added to an empty combo box becomes current and would signal a change
        // while the working columns are still being filled.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->clear();
        for (int i = 1; i <= layers; ++i) {
            ComboBox1->addItem(QString::number(i) + QStringLiteral(" - ") +
                               QString::fromStdString(F1Book3.text(i, kColMaterial)));
            F1Book3.setNumber(i, kColWorkPhase, F1Book3.number(i, kColPhase));
            F1Book3.setNumber(i, kColWorkPhysical, F1Book3.number(i, kColPhysical));
            F1Book3.setNumber(i, kColWorkOptical, F1Book3.number(i, kColOptical));
        }
        ComboBox1->setCurrentIndex(0);
    }
    setPercentageMode();
    ComboBox1Change();
    StatusBar1->showMessage(QString::fromLatin1(kCollecting));
    PLOT_UPDATE_ScrollBar1Scroll();
}

// Serves a new layer as well as new limits, and the resets call it too. It brings the read-outs
// and the bar in line with the layer's working thickness, without changing that thickness or
// drawing.
void TFrmPLOT::ComboBox1Change()
{
    if (!m_variationActive || ComboBox1->currentIndex() < 0)
        return;
    m_variedLayer = ComboBox1->currentIndex() + 1;
    // The next sweep must be a full one, since the cached part belongs to the layer varied before.
    m_firstSweepDone = false;
    const int row = m_variedLayer;
    const double t = F1Book3.number(row, kColWorkPhysical);
    showThicknessChange(row, t);
    double d0 = 0.0, tmin = 0.0, tmax = 0.0;
    thicknessRange(row, d0, tmin, tmax);
    // Equal limits (both changes 0, or a layer of thickness 0) leave nothing to scroll: position 0.
    int position = 0;
    // A thickness of 100 nm between 90 and 110 nm gives position 50. Narrowed limits can leave the
    // thickness outside: 110 nm between 90 and 105 nm would give 133, so the bar stops at 100
    // while the read-out still says 110.
    if (tmax != tmin)
        position = std::clamp(static_cast<int>(std::nearbyint((t - tmin) * 100.0 / (tmax - tmin))), 0, 100);
    {
        // Unblocked, the bar would queue a step that recomputes the thickness from the rounded
        // position and so alters it slightly.
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setValue(position);
    }
    // Drops a scroll still waiting for the event loop; it was meant for the previous layer or
    // limits.
    m_pendingPosition = -1;
    // Green marks a thickness within 0.05 nm of the design, half a unit of the one decimal shown;
    // yellow marks a varied layer.
    JvEdit6->setStyleSheet(std::fabs(t - d0) < 0.05 ? QStringLiteral("background-color: #00FF00")
                                                    : QStringLiteral("background-color: #FFFF00"));
}

void TFrmPLOT::ScrollBar1Scroll()
{
    // Each notification overwrites the last one, so one timer shot draws only the newest position.
    m_pendingPosition = ScrollBar1->value();
    if (!m_scrollTimer->isActive())
        m_scrollTimer->start();
}

// Turns a bar position into a working thickness and redraws. Other layers keep their working
// thicknesses, so variations of several layers add up until a reset.
void TFrmPLOT::scrollStep(int position)
{
    if (!m_variationActive || ComboBox1->currentIndex() < 0)
        return;
    DesignState& state = designState();
    // The point counts are written again at each step because they live in the design state, which
    // other code can change between steps.
    if (ToolButton42Image == 43) {
        state.PointCount = state.DesignPointCount;
        state.PointIntervals = state.DesignPointCount - 1;
    } else {
        state.PointCount = 1001;
        state.PointIntervals = 1000;
    }
    m_variedLayer = ComboBox1->currentIndex() + 1;
    const int row = m_variedLayer;
    if (ScrollBar1->value() != position) {
        const QSignalBlocker block(ScrollBar1);
        ScrollBar1->setValue(position);
    }
    double d0 = 0.0, tmin = 0.0, tmax = 0.0;
    thicknessRange(row, d0, tmin, tmax);
    // Inverse of the calculation in ComboBox1Change: position 75 between 90 and 110 nm gives 105
    // nm.
    const double t = tmin + (tmax - tmin) * position / 100.0;
    // The new thickness must be in the snapshot before the sweep, which is handed that sheet.
    F1Book3.setNumber(row, kColWorkPhysical, t);
    showThicknessChange(row, t);
    // Every position computes, the end positions too, so that the curves always show the
    // thickness the read-out shows.
    if (!m_firstSweepDone)
        StatusBar1->showMessage(QString::fromLatin1(kCollecting));
    PLOT_UPDATE_ScrollBar1Scroll();
    // Set only after the sweep, so that the first step for a layer runs in full and later ones may
    // use the cache.
    m_firstSweepDone = true;
    JvEdit6->setStyleSheet(std::fabs(t - d0) < 0.05 ? QStringLiteral("background-color: #00FF00")
                                                    : QStringLiteral("background-color: #FFFF00"));
}

void TFrmPLOT::presetClick(bool maximum, int item)
{
    QMenu* menu = maximum ? PopupMenu5 : PopupMenu4;
    const auto actions = menu->actions();
    if (item < 1 || item > actions.size())
        return;
    double value = 0.0;
    // Setting the box signals a change, which moves the bar through ComboBox1Change. Choosing the
    // value already set therefore does nothing.
    if (parseNumber(actions[item - 1]->text().toStdString(), value))
        (maximum ? JvEdit5 : JvEdit4)->setValue(value);
}

void TFrmPLOT::ResetCurrentLayerClick()
{
    const int row = ComboBox1->currentIndex() + 1;
    if (!m_variationActive || row < 1)
        return;
    F1Book3.setNumber(row, kColWorkPhysical, F1Book3.number(row, kColPhysical));
    // Must precede the sweep: it clears m_firstSweepDone, so the curves are computed in full, and
    // it moves the bar back to the design thickness.
    ComboBox1Change();
    PLOT_UPDATE_ScrollBar1Scroll();
}

// Restores the design thickness of each layer and redraws. It does not require an active
// variation; when there is none, ComboBox1Change returns and just the sweep runs. Deactivation, a
// change of sampling rate and the angle scan all pass through here.
void TFrmPLOT::ResetAllLayersClick()
{
    const int layers = snapshotInteger(F1Book3, 14);
    if (layers <= 0)
        return;
    designState().LayerCount[1] = layers;
    for (int i = 1; i <= layers; ++i)
        F1Book3.setNumber(i, kColWorkPhysical, F1Book3.number(i, kColPhysical));
    ComboBox1Change();
    StatusBar1->showMessage(QString::fromLatin1(kCollecting));
    PLOT_UPDATE_ScrollBar1Scroll();
}

void TFrmPLOT::ToolButton36Click()
{
    // Image 30 is the normal percentage mode and 29 the small one. Only the button changes here;
    // setPercentageMode reads the image at the next activation and then sets the limits.
    const bool small = ToolButton36Image == 30;
    ToolButton36Image = small ? 29 : 30;
    ToolButton36->setText(small ? QStringLiteral("[0.01%]") : QStringLiteral("[%]"));
    ToolButton36->setToolTip(small ? QStringLiteral("Layer Thickness Variation - Small Changes [%]")
                                   : QStringLiteral("Layer Thickness Variation - [%]"));
}

void TFrmPLOT::ToolButton42Click()
{
    // The reset redraws with the old point count, as the new one is set below. The new rate takes
    // effect with the next scroll step.
    ResetAllLayersClick();
    DesignState& state = designState();
    if (ToolButton42Image == 43) {
        ToolButton42Image = 44;
        ToolButton42->setText(QStringLiteral("High"));
        ToolButton42->setToolTip(kHighSampling);
        state.PointCount = 1001;
        state.PointIntervals = 1000;
    } else {
        ToolButton42Image = 43;
        ToolButton42->setText(QStringLiteral("Normal"));
        ToolButton42->setToolTip(kNormalSampling);
        state.PointCount = state.DesignPointCount;
        state.PointIntervals = state.DesignPointCount - 1;
    }
    // A different number of points needs a full sweep before cached steps can resume.
    m_firstSweepDone = false;
}

// --- the re-sweep and the reloads --------------------------------------------------------------

void TFrmPLOT::PLOT_Analysis_Thickness_Variation()
{
    ::PLOT_Analysis_Thickness_Variation(F1Book3, designState(), libraryMaterials());
}

// The leading :: selects the free function; without it the name would find this member, which
// takes no arguments.
void TFrmPLOT::PLOT_Analysis_AOI_Scan()
{
    ::PLOT_Analysis_AOI_Scan(F1Book3, designState(), libraryMaterials());
}

// Redraws the curves from the working thicknesses: it loads the state from the snapshot, prepares
// the series, hands the state to the engine, then computes and writes the points. The order
// matters, because the engine works on a copy of the state.
void TFrmPLOT::PLOT_UPDATE_ScrollBar1Scroll()
{
    DesignState& state = designState();
    // A window that moved among the children since the cache was built sweeps in full.
    const bool cached = m_firstSweepDone && m_cacheWindowIndex == Edit1;
    try {
        PLOT_Analysis_Thickness_Variation();
        // The computation runs at the design's angle plus the off-axis angle of this window's
        // design, not of whichever design published last.
        state.DesignAOR = SnapshotAOR;
        state.PlotOverSlot = 1;
        Panel9 = 1;
        Panel7 = false;
        SHOW_SERIES();
        m_slotClearSkip = false;
        SERIES_MANIPULATION();
        SHOW_LEGEND();
        if (isMinimized())
            showNormal();
        if (state.XAxisMode != 0 && state.XAxisMode != 1)
            return; // a field profile has no thickness variation curve
        // Assigns just the DesignState part of the engine. Changes made to the state after this
        // line do not reach the computation.
        static_cast<DesignState&>(*m_engine) = state;
        ++m_variationSweeps;
        // Counts the sweeps computed in full, either because none was cached or because the cache
        // does not fit the engine's state or the varied layer.
        if (!cached || !m_variationCache.usableFor(*m_engine, m_variedLayer))
            ++m_variationFirstSweeps;
        const SpectrumResult result =
            computeVariationSpectrum(*m_engine, libraryMaterials(), m_variationCache, m_variedLayer, cached);
        m_cacheWindowIndex = Edit1;
        writeSpectrumPoints(*m_engine, resultSink(), result, true);
        m_pointCount = result.pointCount;
    } catch (const StratavueError& e) {
        // A failed sweep may leave the cache half built, so the next one starts from an empty
        // cache.
        m_variationCache.clear();
        if (!errorAlreadyReported(e))
            showError(QString::fromStdString(e.what()), this);
    }
    flushPoints();
    state.PlotRecalcRequest = false;
    StatusBar1->clearMessage();
    Chart1View->viewport()->update();
}

// --- the angle scan ------------------------------------------------------------------------------

void TFrmPLOT::DesignParameterAnalysis_Click()
{
    if (F1Book3.text(13, 1).empty())
        return; // nothing plotted yet
    if (showsVariationBand())
        ResetAllLayersClick();
    setVariationShown(false);

    TFrm_INC& dialog = TFrm_INC::instance();
    dialog.runFor(snapshotInteger(F1Book3, 16), F1Book3.number(1, 1));
    update();
    if (!dialog.AOIScanRequested)
        return;

    const std::string prefix = scanStatusPrefix(snapshotInteger(F1Book3, 16));
    for (int i = 0; i < kTraceSeries; ++i) {
        // Points still waiting to be flushed are dropped together with the drawn ones; otherwise
        // they would reappear among the scan's curves.
        m_series[static_cast<std::size_t>(i)]->clear();
        m_pending[static_cast<std::size_t>(i)].clear();
    }
    DesignState& state = designState();
    state.PlotOverSlot = 1;
    std::string first;
    for (int i = 0; i < dialog.AOIScanCount; ++i) {
        // Multiplying by the index avoids the rounding error that repeated addition would build
        // up. A start of 0 and a step of 15 give 45 at index 3.
        state.DesignAOI = dialog.AOIScanStart + i * dialog.AOIScanStep;
        const std::string angle = formatFixed(state.DesignAOI, 2);
        // Kept in a local so that the next slot follows from this one even if the calls below
        // change PlotOverSlot.
        const int plot = state.PlotOverSlot;
        if (plot == 1)
            first = "Plot(1): AOI [deg] = " + angle;
        try {
            PLOT_Analysis_AOI_Scan();
        } catch (const StratavueError& e) {
            if (!errorAlreadyReported(e))
                showError(QString::fromStdString(e.what()), this);
            // An error ends the whole scan; curves of earlier angles stay on the chart.
            return;
        }
        state.DesignAOR = SnapshotAOR;
        // The snapshot is this window's already: the computation must not take a new one.
        state.PlotRecalcRequest = true;
        state.PlotParamsLoaded = true;
        FormActivate();
        // The status line names the first plot and the current one. At index 2 of a scan from 0 in
        // steps of 15, it shows Plot(1) with 0.00 and Plot(3) with 30.00.
        std::string status = prefix + first;
        if (i > 0)
            status += "   Plot(" + std::to_string(i + 1) + "):" + " AOI [deg] = " + angle;
        StatusBar1->showMessage(QString::fromStdString(status));
        // repaint draws at once. The loop does not return to the event loop between angles, so
        // update would merge the requests and the curves would not appear one by one.
        Chart1View->viewport()->repaint();
        StatusBar1->repaint();
        state.PlotOverSlot = plot + 1;
    }
    // The overlay slots belong to the scan: the linked design's Plot Over is disabled.
    if (ChildRegistry* registry = ChildRegistry::current())
        for (MdiChild* child : registry->children())
            if (auto* design = dynamic_cast<DesignWindowInterface*>(child);
                design != nullptr && child != this && design->Edit2 == Edit1)
                if (QAction* plotOver = design->designToolButton(36))
                    plotOver->setEnabled(false);
}
