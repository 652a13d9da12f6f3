/*
 * Shows a layer stack as a staircase of refractive index against thickness, with a layer range, a
 * read-out under the mouse and a summary page that receives the chart's picture. Each show reads
 * the layers of the first design window and calls fullDraw, which resets the range and rebuilds
 * the layer edges. Full draws and range changes both end in drawRange, which replaces the curve
 * together with the lookup that readoutAt uses, so the two stay in step. Mouse moves arrive
 * through an event filter on the chart's viewport. m_drawing silences the spin boxes while code
 * sets them.
 */
#include "performance/TFrmIndexPr.h"

#include "performance/TFrmPLOT.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "ui/ChartPicture.h"
#include "ui/ChildRegistry.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/HelpViewer.h"
#include "ui/MessageHelper.h"
#include "ui/MdiChild.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/RichTextActions.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QFile>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// The lowest byte is red, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor toColour(unsigned c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

TFrmIndexPr::TFrmIndexPr(bool* shownFlag, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_shown(shownFlag)
{
    setWindowTitle(QStringLiteral("Refractive Index Profile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    QAction* save = bar->addAction(QStringLiteral("Save Summary"));
    QAction* preview = bar->addAction(QStringLiteral("Print Preview"));
    QAction* print = bar->addAction(QStringLiteral("Print"));
    DeleteSummaryButton = bar->addAction(QStringLiteral("Delete Summary"));
    EditButton = bar->addAction(QStringLiteral("Edit"));
    FormatButton = bar->addAction(QStringLiteral("Format"));
    SelectCellButton = bar->addAction(QStringLiteral("Select Cell"));
    FillColorButton = bar->addAction(QStringLiteral("Fill Color"));
    GridButton = bar->addAction(QStringLiteral("Grid"));
    GridButton->setToolTip(QStringLiteral("Grid On/Off"));
    CrossHairButton = bar->addAction(QStringLiteral("Cross Hair"));
    CrossHairButton->setToolTip(QStringLiteral("Cross Hair On/Off"));
    bar->addWidget(new QLabel(QStringLiteral(" Start "), bar));
    JvSE1 = new QSpinBox(bar);
    bar->addWidget(JvSE1);
    bar->addWidget(new QLabel(QStringLiteral(" End "), bar));
    JvSE2 = new QSpinBox(bar);
    bar->addWidget(JvSE2);
    ResetButton = bar->addAction(QStringLiteral("Reset"));
    ResetButton->setToolTip(QStringLiteral("Reset Layer Range"));
    QAction* help = bar->addAction(QStringLiteral("Help"));
    layout->addWidget(bar);

    // The handlers read the member pointers when they run, so they can be connected here although
    // the editor and the cross hair lines are created further down.
    connect(save, &QAction::triggered, this, [this] {
        RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Refractive Index Profile As"),
                                           QString::fromStdString(dataFolders().SummaryFolder));
    });
    connect(preview, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(print, &QAction::triggered, this, [this] {
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
        RichTextActions::instance().print(this);
    });
    connect(DeleteSummaryButton, &QAction::triggered, this, [this] {
        RichViewEdit1->selectAll();
        RichViewEdit1->cut();
        RichViewEdit1->setAlignment(Qt::AlignLeft);
    });
    connect(EditButton, &QAction::triggered, this, [this] { RichViewEdit1->setFocus(); });
    connect(FormatButton, &QAction::triggered, this, [] { RichTextActions::instance().toggleBold(); });
    connect(GridButton, &QAction::triggered, this, [this] {
        for (QValueAxis* axis : {BottomAxis, LeftAxis})
            axis->setGridLineVisible(!axis->isGridLineVisible());
    });
    connect(CrossHairButton, &QAction::triggered, this, [this] {
        // Switching on draws nothing yet: the lines appear with the next mouse move over the
        // curve. Switching off hides them at once.
        CrossHairOn = !CrossHairOn;
        if (!CrossHairOn) {
            m_crossV->hide();
            m_crossH->hide();
        }
    });
    connect(ResetButton, &QAction::triggered, this, [this] { ResetClick(); });
    connect(help, &QAction::triggered, this, [] { showHelpTopic(430); });
    // Keeps start at or below end by pulling the box just changed back to the other: a start of 5
    // with an end of 3 becomes 3. That setValue enters the rule again, finds the order right and
    // draws. While m_drawing is set, code is changing both boxes and will draw by itself.
    const auto rangeRule = [this](bool startChanged) {
        if (m_drawing)
            return;
        if (startChanged && JvSE1->value() > JvSE2->value())
            JvSE1->setValue(JvSE2->value());
        if (!startChanged && JvSE2->value() < JvSE1->value())
            JvSE2->setValue(JvSE1->value());
        rangeDraw();
    };
    connect(JvSE1, &QSpinBox::valueChanged, this, [rangeRule] { rangeRule(true); });
    connect(JvSE2, &QSpinBox::valueChanged, this, [rangeRule] { rangeRule(false); });

    PageControl1 = new QTabWidget(this);
    auto* chartPage = new QWidget(PageControl1);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QChart;
    Chart1->legend()->hide();
    Series1 = new QLineSeries;
    Series1->setColor(Qt::red);
    Chart1->addSeries(Series1);
    BottomAxis = new QValueAxis;
    LeftAxis = new QValueAxis;
    BottomAxis->setTitleText(QStringLiteral("Cumulative Thickness (nm)"));
    LeftAxis->setTitleText(QStringLiteral("Refractive Index"));
    for (QValueAxis* axis : {BottomAxis, LeftAxis})
        axis->setMinorTickCount(4);
    // The axes have to belong to the chart before the series can be attached to them.
    Chart1->addAxis(BottomAxis, Qt::AlignBottom);
    Chart1->addAxis(LeftAxis, Qt::AlignLeft);
    Series1->attachAxis(BottomAxis);
    Series1->attachAxis(LeftAxis);
    Chart1View = new QChartView(Chart1, chartPage);
    // Without tracking, Qt reports moves only while a button is held. The events go to the
    // viewport rather than the view, hence the filter there.
    Chart1View->setMouseTracking(true);
    Chart1View->viewport()->setMouseTracking(true);
    Chart1View->viewport()->installEventFilter(this);
    chartLayout->addWidget(Chart1View, 1);
    auto* panels = new QHBoxLayout;
    const char* captions[] = {"Layer", "Thickness [nm]", "Refractive Index", "Material"};
    for (int i = 0; i < 4; ++i) {
        panels->addWidget(new QLabel(QString::fromLatin1(captions[i]), chartPage));
        auto* value = new QLabel(chartPage);
        value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        value->setMinimumWidth(i == 3 ? 100 : 60);
        panels->addWidget(value);
        ReadoutPanels[static_cast<std::size_t>(i)] = value;
    }
    panels->addStretch(1);
    chartLayout->addLayout(panels);
    PageControl1->addTab(chartPage, QStringLiteral("Index Profile"));
    RichViewEdit1 = new QTextEdit(PageControl1);
    PageControl1->addTab(RichViewEdit1, QStringLiteral("Summary"));
    layout->addWidget(PageControl1, 1);
    // Connected after both pages are in, because adding the first page already emits
    // currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { showSummary(page == 1); });

    // The lines are items of the scene, not of the chart: the scene owns them, their coordinates
    // are scene coordinates, and the high z value keeps them above the curve.
    m_crossV = new QGraphicsLineItem;
    m_crossH = new QGraphicsLineItem;
    for (QGraphicsLineItem* line : {m_crossV, m_crossH}) {
        line->setPen(QPen(Qt::black, 1, Qt::SolidLine));
        line->setZValue(1000);
        line->hide();
        Chart1->scene()->addItem(line);
    }
    // A resize moves the plot area but not the lines, which would then mark a wrong place until
    // the next mouse move.
    connect(Chart1, &QChart::plotAreaChanged, this, [this] {
        m_crossV->hide();
        m_crossH->hide();
    });
    resize(738, 542);
    // The chart page is already current, so this just sets which buttons are enabled.
    showSummary(false);
}

// One line is enough to ask, as both are shown and hidden together.
bool TFrmIndexPr::crosshairShown() const
{
    return m_crossV->isVisible();
}

// Stores the layers without drawing. m_edges still belongs to the previous stack until fullDraw
// rebuilds it, so a fullDraw has to follow.
void TFrmIndexPr::setLayers(const std::vector<ProfileLayer>& layers, const QString& designName)
{
    m_layers = layers;
    setWindowTitle(QStringLiteral("Refractive Index Profile - ") + designName);
    Chart1->setTitle(designName);
}

// False leaves the stored layers as they were. The first design window found decides: if it has no
// grid or its layer count is not a whole number, no further window is tried.
bool TFrmIndexPr::loadFromTopDesign()
{
    ChildRegistry* registry = ChildRegistry::current();
    if (registry == nullptr)
        return false;
    for (MdiChild* child : registry->children()) {
        auto* design = dynamic_cast<DesignWindowInterface*>(child);
        if (design == nullptr)
            continue;
        const GridSheet* grid = design->firstSideLayerGrid();
        long long count = 0;
        if (grid == nullptr || !parseWholeNumber(design->firstSideLayerCountCaption().toStdString(), count))
            return false;
        std::vector<ProfileLayer> layers;
        // Sheet rows count from 1; column 2 holds the material, 3 the index and 6 the thickness.
        for (int k = 1; k <= count; ++k)
            layers.push_back({grid->number(k, 3), grid->number(k, 6), grid->text(k, 2)});
        setLayers(layers, design->designName());
        return true;
    }
    return false;
}

void TFrmIndexPr::fullDraw()
{
    ensurePlotLayoutLoaded();
    const PlotLayoutSettings& layout = plotLayoutSettings();
    const ChartLook& look = layout.current;
    if (look.gradientVisible) {
        // In object mode the coordinates run from 0 to 1 over the painted area, so the gradient
        // goes from top to bottom at any chart size. Directions 1 and 3 turn it to run from left
        // to right.
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectMode);
        if (look.gradientDirection == 1 || look.gradientDirection == 3)
            gradient.setFinalStop(1, 0);
        gradient.setColorAt(0, toColour(look.gradientStartColor));
        gradient.setColorAt(1, toColour(look.gradientEndColor));
        Chart1->setBackgroundBrush(gradient);
    } else {
        Chart1->setBackgroundBrush(toColour(look.color));
    }
    Chart1->setPlotAreaBackgroundBrush(toColour(look.backColor));
    Chart1->setPlotAreaBackgroundVisible(true);
    for (QValueAxis* axis : {BottomAxis, LeftAxis})
        axis->setGridLineVisible(true);
    // At least 1, so that the spin boxes get a valid range when there are no layers.
    const int n = std::max(static_cast<int>(m_layers.size()), 1);
    // Each setter below may emit valueChanged. Without the flag the range rule would answer in the
    // middle, with one box set and the other still old.
    m_drawing = true;
    JvSE1->setRange(1, n);
    JvSE2->setRange(1, n);
    JvSE1->setValue(1);
    JvSE2->setValue(n);
    m_drawing = false;
    m_edges = profileLayerEdges(m_layers);
    drawRange(1, n);
}

// Draws nothing once the program's flag says the window is closed; without a flag it draws
// whenever asked.
void TFrmIndexPr::rangeDraw()
{
    if (m_shown != nullptr && !*m_shown)
        return;
    drawRange(JvSE1->value(), JvSE2->value());
}

// Sets both boxes silently and then draws once, instead of once per box.
void TFrmIndexPr::ResetClick()
{
    m_drawing = true;
    JvSE1->setValue(1);
    JvSE2->setValue(std::max(static_cast<int>(m_layers.size()), 1));
    m_drawing = false;
    rangeDraw();
}

// Clears the curve, the cross hair and the read-out first, since they describe the old range.
// Without layers the lookup is emptied too, which makes readoutAt show nothing, and the axes keep
// their ranges.
void TFrmIndexPr::drawRange(int start, int end)
{
    Series1->clear();
    m_crossV->hide();
    m_crossH->hide();
    clearReadout();
    if (m_layers.empty()) {
        m_lookup = IndexProfileLookup();
        return;
    }
    const IndexProfileDraw draw = drawIndexProfile(m_layers, start, end);
    // A range of no thickness still gets an axis of some width; it has no read-out.
    const double bottomMax = draw.bottomMax > draw.bottomMin ? draw.bottomMax : draw.bottomMin + 1.0;
    BottomAxis->setRange(draw.bottomMin, bottomMax);
    // Ten ticks make nine intervals: 0 to 900 nm is labelled every 100 nm.
    BottomAxis->setTickCount(10);
    LeftAxis->setRange(draw.leftMin, draw.leftMax);
    LeftAxis->setTickCount(6);
    LeftAxis->setLabelFormat(QStringLiteral("%.3f"));
    BottomAxis->setLabelFormat(QStringLiteral("%.1f"));
    QList<QPointF> points;
    for (const auto& [z, index] : draw.points)
        points.append(QPointF(z, index));
    Series1->replace(points);
    // Built from the points just drawn, so the cross hair can follow the visible curve only, not
    // layers outside the range.
    m_lookup = IndexProfileLookup(draw.points);
}

void TFrmIndexPr::clearReadout()
{
    for (QLabel* label : ReadoutPanels)
        label->clear();
}

// Takes a position in chart coordinates. Outside the plot area, or without a curve, it blanks the
// panels; the lines are hidden first in every case and come back only if all conditions hold.
void TFrmIndexPr::readoutAt(const QPointF& chartPosition)
{
    m_crossV->hide();
    m_crossH->hide();
    const QRectF area = Chart1->plotArea();
    if (!area.contains(chartPosition) || m_lookup.empty()) {
        clearReadout();
        return;
    }
    const double x = Chart1->mapToValue(chartPosition, Series1).x();
    const std::optional<double> n = m_lookup.indexAt(x);
    // The lines need the button on and an index within the visible axis range. The text panels
    // below are filled regardless of the button.
    if (n && CrossHairOn && *n >= LeftAxis->min() && *n <= LeftAxis->max()) {
        // Back from values to a position, so the lines cross on the curve at the mouse's x, not at
        // the mouse itself.
        const QPointF at = Chart1->mapToPosition(QPointF(x, *n), Series1);
        m_crossV->setLine(QLineF(Chart1->mapToScene(QPointF(at.x(), area.top())),
                                 Chart1->mapToScene(QPointF(at.x(), area.bottom()))));
        m_crossH->setLine(QLineF(Chart1->mapToScene(QPointF(area.left(), at.y())),
                                 Chart1->mapToScene(QPointF(area.right(), at.y()))));
        m_crossV->show();
        m_crossH->show();
    }
    // Uses the layers and edges of the whole stack, so the layer number counts from the first
    // layer even when a part is drawn.
    const std::optional<IndexProfileReadout> r = readIndexProfile(m_lookup, m_layers, m_edges, x);
    if (!r) {
        clearReadout();
        return;
    }
    ReadoutPanels[0]->setText(QString::number(r->layer));
    ReadoutPanels[1]->setText(QString::fromStdString(r->thickness));
    ReadoutPanels[2]->setText(QString::fromStdString(r->index));
    ReadoutPanels[3]->setText(QString::fromStdString(r->material));
}

// Replaces the whole content of the summary with a new picture of the chart, typed text included.
void TFrmIndexPr::insertPicture()
{
    const QImage picture = renderChartPicture(*Chart1, plotPictureSize());
    // A failed file is reported and no more: the insertion below works from the image in memory.
    try {
        writeChartPictureFile(picture);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    RichViewEdit1->clear();
    insertPictureItem(*RichViewEdit1, RichViewEdit1->textCursor(), picture);
    QTextCursor cursor(RichViewEdit1->document());
    QTextBlockFormat format = cursor.blockFormat();
    format.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(format);
}

// Sets the commands for a page and makes that page current. If the page has to change,
// setCurrentIndex leads back here through currentChanged, and that second call inserts the
// picture; the else branch thus keeps it to one insertion.
void TFrmIndexPr::showSummary(bool summary)
{
    for (QAction* item : {EditButton, SelectCellButton, FillColorButton, DeleteSummaryButton, FormatButton})
        item->setEnabled(summary);
    for (QAction* item : {GridButton, CrossHairButton, ResetButton})
        item->setEnabled(!summary);
    JvSE1->setEnabled(!summary);
    JvSE2->setEnabled(!summary);
    if (PageControl1->currentIndex() != (summary ? 1 : 0))
        PageControl1->setCurrentIndex(summary ? 1 : 0); // comes back here through currentChanged
    else if (summary)
        insertPicture();
}

void TFrmIndexPr::ToolButton2Click()
{
    // From the chart page the preview gets a fresh picture. On the summary page the text is
    // previewed as it stands, edits included.
    if (PageControl1->currentIndex() == 0)
        insertPicture();
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    RichTextActions::instance().printPreview(this);
}

// Every show starts over: chart page, layers read anew, full range. The layers must be loaded
// before fullDraw, which takes the range and the edges from them.
void TFrmIndexPr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PageControl1->setCurrentIndex(0);
    RichTextActions::instance().BindEditorActions(RichViewEdit1);
    loadFromTopDesign();
    fullDraw();
}

void TFrmIndexPr::closeEvent(QCloseEvent* event)
{
    const std::string folder = dataFolders().TemplateFolder;
    // With an empty folder the bare file names would point into the current working directory, so
    // nothing is removed then. A file that is not there is passed over.
    if (!folder.empty())
        for (int n = 1; n <= 10; ++n)
            QFile::remove(QString::fromStdString(folder) + QStringLiteral("MSRTF0%1.rtf").arg(n));
    if (m_shown != nullptr)
        *m_shown = false;
    QWidget::closeEvent(event);
}

// Converts from viewport to scene to chart coordinates, then lets the event go on so that the view
// still handles it.
bool TFrmIndexPr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Chart1View->viewport() && event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        readoutAt(Chart1->mapFromScene(Chart1View->mapToScene(mouse->position().toPoint())));
    }
    return QWidget::eventFilter(watched, event);
}
