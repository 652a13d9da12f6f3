// The plot window's read-out (popup, cross-hair, value and layer panels), its summary page and its
// exports: the clipboard table and the picture appended to the report of the same name.
#include "performance/TFrmPLOT.h"

#include "performance/PlotExports.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "ui/ChartPicture.h"
#include "ui/ChartZoom.h"
#include "ui/ChildRegistry.h"
#include "ui/ClipboardWatch.h"
#include "ui/HelpViewer.h"
#include "ui/MessageHelper.h"
#include "ui/RichTextActions.h"
#include "ui/TFrmREP.h"

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QChartView>
#include <QColorDialog>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QValueAxis>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace {

// A cross-hair line that inverts what lies below it, so the white line shows on any background.
class CrosshairLine final : public QGraphicsLineItem
{
public:
    // The line starts hidden and stays so until readoutAt gives it a position. The high Z value
    // draws it above the chart's own items, which share the scene.
    CrosshairLine()
    {
        setPen(QPen(Qt::white, 1, Qt::SolidLine));
        setZValue(1000);
        hide();
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        // Difference with a white pen turns each colour channel v into 255 - v: a white background
        // (255) gives a black line (0), a channel of 200 gives 55.
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
        QGraphicsLineItem::paint(painter, option, widget);
    }
};

// Makes one label of the read-out bar. A width above 0 marks a value field, with a sunken frame
// and a minimum width so that it keeps its shape while empty; width 0 gives a plain caption.
QLabel* panel(QWidget* parent, const QString& text, int width)
{
    auto* label = new QLabel(text, parent);
    if (width > 0) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(width);
    }
    return label;
}

} // namespace

// Builds the read-out, summary and export controls. ToolBar1, ToolButton14 and ToolButton15, the
// window's QVBoxLayout with Chart1View and StatusBar1, the chart with its axes and the trace
// series must exist before this call, since all of them are used here without being created.
void TFrmPLOT::buildReadoutControls()
{
    // Tool buttons of the summary page, the append menu and help.
    ToolButton31 = ToolBar1->addAction(QStringLiteral("Summary"));
    ToolButton31->setToolTip(QStringLiteral("Toggles between Plot and Summary pages"));
    connect(ToolButton31, &QAction::triggered, this, [this] { ToolButton31Click(); });
    SaveSummaryButton = ToolBar1->addAction(QStringLiteral("Save Summary"));
    connect(SaveSummaryButton, &QAction::triggered, this, [this] { ToolButton1Click(); });
    PrintPreviewButton = ToolBar1->addAction(QStringLiteral("Print Preview"));
    connect(PrintPreviewButton, &QAction::triggered, this, [this] { ToolButton2Click(); });
    PrintButton = ToolBar1->addAction(QStringLiteral("Print"));
    connect(PrintButton, &QAction::triggered, this, [this] { ToolButton3Click(); });
    DeleteSummaryButton = ToolBar1->addAction(QStringLiteral("Delete Summary"));
    connect(DeleteSummaryButton, &QAction::triggered, this, [this] { ToolButton10Click(); });
    EditButton = ToolBar1->addAction(QStringLiteral("Edit"));
    FormatButton = ToolBar1->addAction(QStringLiteral("Format"));
    SelectCellButton = ToolBar1->addAction(QStringLiteral("Select Cell"));
    FillColorButton = ToolBar1->addAction(QStringLiteral("Fill Color"));
    connect(EditButton, &QAction::triggered, this, [this] { RichViewEdit1->setFocus(); });
    connect(FormatButton, &QAction::triggered, this, [] { RichTextActions::instance().toggleBold(); });
    connect(SelectCellButton, &QAction::triggered, this, [this] {
        // textCursor() hands out a copy, so the widened selection shows only after setTextCursor
        // puts it back.
        QTextCursor cursor = RichViewEdit1->textCursor();
        cursor.select(QTextCursor::BlockUnderCursor);
        RichViewEdit1->setTextCursor(cursor);
    });
    connect(FillColorButton, &QAction::triggered, this, [this] {
        const QColor colour = QColorDialog::getColor(Qt::white, this, QStringLiteral("Fill Color"));
        // A cancelled colour dialog returns an invalid colour, and the text then stays as it is.
        if (colour.isValid()) {
            QTextCharFormat format;
            format.setBackground(colour);
            // Merging sets the background alone; font, weight and text colour of the selection are
            // kept.
            RichViewEdit1->textCursor().mergeCharFormat(format);
        }
    });

    // "Append" is an action with a menu, so that the tool bar's overflow menu offers it as well
    // when the window is too narrow to show the button.
    auto* appendAction = new QAction(QStringLiteral("Append"), ToolBar1);
    appendAction->setToolTip(QStringLiteral("Append Plot to Report"));
    auto* appendMenu = new QMenu(this);
    Append_Plot_End = appendMenu->addAction(QStringLiteral("Append Plot to the End of Report"));
    Append_Plot_Beginning = appendMenu->addAction(QStringLiteral("Append Plot to the Beginning of Report"));
    // The group is exclusive, as action groups are by default, so checking one end of the report
    // unchecks the other. Append_Plot_EndClick relies on this when it sets the mark back to the
    // end.
    auto* group = new QActionGroup(appendMenu);
    for (QAction* item : {Append_Plot_End, Append_Plot_Beginning}) {
        item->setCheckable(true);
        group->addAction(item);
    }
    Append_Plot_End->setChecked(true);
    appendAction->setMenu(appendMenu);
    ToolBar1->addAction(appendAction);
    // The tool bar makes the button for the action itself, so it can be fetched only after
    // addAction.
    AppendButton = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(appendAction));
    if (AppendButton != nullptr)
        AppendButton->setPopupMode(QToolButton::MenuButtonPopup);
    // A click on the button body appends without touching Panel8. It is true between clicks
    // because Append_Plot_EndClick sets it back on its way out, so this click means the end of the
    // report.
    connect(appendAction, &QAction::triggered, this, [this] { Append_Plot_EndClick(); });
    connect(Append_Plot_End, &QAction::triggered, this, [this] {
        Panel8 = true;
        Append_Plot_EndClick();
    });
    connect(Append_Plot_Beginning, &QAction::triggered, this, [this] { Append_Plot_BeginningClick(); });
    HelpPlot = ToolBar1->addAction(QStringLiteral("Help"));
    connect(HelpPlot, &QAction::triggered, this, [this] { HelpPlotClick(); });

    // The summary editor shares the chart's place.
    RichViewEdit1 = new QTextEdit(this);
    RichViewEdit1->hide();
    // Key presses arrive at the editor itself but mouse events at its viewport, so eventFilter has
    // to be installed on both.
    RichViewEdit1->installEventFilter(this);             // typed web addresses become hyperlinks
    RichViewEdit1->viewport()->installEventFilter(this); // a click follows a hyperlink
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    // The editor goes in directly below the chart view with stretch 1. setSummaryShown shows just
    // one of the two, and that one takes the space.
    box->insertWidget(box->indexOf(Chart1View) + 1, RichViewEdit1, 1);

    // The read-out bar: x and y, and below them the layer panels of a field profile, so that every
    // caption shows in full at the window's default width.
    auto* bar = new QWidget(this);
    auto* lines = new QVBoxLayout(bar);
    lines->setContentsMargins(4, 1, 4, 1);
    lines->setSpacing(1);
    auto* row = new QHBoxLayout;
    lines->addLayout(row);
    row->addWidget(panel(bar, QStringLiteral("X:"), 0));
    Panel2 = panel(bar, {}, 90);
    row->addWidget(Panel2);
    row->addWidget(panel(bar, QStringLiteral("Y:"), 0));
    Panel4 = panel(bar, {}, 90);
    row->addWidget(Panel4);
    LayerPanelBox = new QWidget(bar);
    auto* layers = new QHBoxLayout(LayerPanelBox);
    layers->setContentsMargins(0, 0, 0, 0);
    const char* captions[] = {"Layer", "Material", "Refractive Index", "Thickness (nm)"};
    // Captions take the even places and values the odd ones: i = 1 puts "Material" in
    // LayerPanels[2] and its value field, 80 wide instead of 50, in LayerPanels[3]. readoutAt and
    // clearReadout count on this layout when they use 2 * i + 1 or step through 1, 3, 5, 7.
    for (int i = 0; i < 4; ++i) {
        LayerPanels[static_cast<std::size_t>(2 * i)] =
            panel(LayerPanelBox, QString::fromLatin1(captions[i]), 0);
        LayerPanels[static_cast<std::size_t>(2 * i + 1)] = panel(LayerPanelBox, {}, i == 1 ? 80 : 50);
        layers->addWidget(LayerPanels[static_cast<std::size_t>(2 * i)]);
        layers->addWidget(LayerPanels[static_cast<std::size_t>(2 * i + 1)]);
    }
    layers->addStretch(1);
    // The row keeps its place while hidden: the chart keeps its size, and the cross-hair drawn
    // as the panels appear stays.
    QSizePolicy keepPlace = LayerPanelBox->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    LayerPanelBox->setSizePolicy(keepPlace);
    LayerPanelBox->hide();
    row->addStretch(1);
    lines->addWidget(LayerPanelBox);
    box->insertWidget(box->indexOf(StatusBar1), bar);

    // The chart popup: the cross-hair and the read-out choices.
    PopupMenu1 = new QMenu(this);
    const auto& names = popupCaptions();
    // Separators take an index too, so one number i stands for the same entry in popupCaptions(),
    // PopupItems, m_popupChecked and popupClick. Adding or removing an entry in one of them shifts
    // the meaning of the others.
    for (int i = 0; i < kPopupItems; ++i) {
        QAction* item = nullptr;
        if (std::string_view(names[static_cast<std::size_t>(i)]) == "-") {
            item = PopupMenu1->addSeparator();
        } else {
            item = PopupMenu1->addAction(QString::fromLatin1(names[static_cast<std::size_t>(i)]));
            item->setCheckable(true);
            connect(item, &QAction::triggered, this, [this, i] { popupClick(i); });
        }
        PopupItems[static_cast<std::size_t>(i)] = item;
    }
    // The cross-hair is on in a new window. This has to come before the ApplyTraceVisibility call
    // at the end, which copies the flags to the menu's check marks.
    m_popupChecked[0] = true;
    // With this policy Qt delivers right-button events as plain mouse events instead of turning
    // them into a context menu request; eventFilter opens PopupMenu1 from them.
    Chart1View->setContextMenuPolicy(Qt::PreventContextMenu);
    // A left drag zooms into a rectangle, a double click undoes the zoom; the right button is the
    // popup's, never the chart's zoom-out.
    Chart1View->setRubberBand(QChartView::RectangleRubberBand);
    Chart1View->setMouseTracking(true);
    // Without tracking, move events come only while a button is held down, and the read-out would
    // not follow the bare pointer. The viewport is the widget that receives them.
    Chart1View->viewport()->setMouseTracking(true);
    Chart1View->viewport()->installEventFilter(this);
    // Round ticks are made for one range (a resize or zoom makes them). A range set later (a plot,
    // Auto Scale) gets its own at once: the old step over the new range would draw hundreds of
    // elided labels, or none at all, until the next click.
    for (QValueAxis* axis : {m_bottomAxis, m_leftAxis})
        connect(axis, &QValueAxis::rangeChanged, this, [this, axis] {
            if (axis->tickType() == QValueAxis::TicksDynamic)
                applyRoundTicks(*axis, 0.0, Chart1);
        });

    // The cross-hair: two lines over the chart.
    m_crossV = new CrosshairLine;
    m_crossH = new CrosshairLine;
    // The scene takes ownership of both lines, so the window keeps plain pointers and must not
    // delete them. They are not children of the chart, which is why readoutAt gives their ends in
    // scene coordinates.
    Chart1->scene()->addItem(m_crossV);
    Chart1->scene()->addItem(m_crossH);
    // The lines were placed for the old plot area and would point at the wrong value in the new
    // one, so they are hidden until the next mouse move.
    connect(Chart1, &QChart::plotAreaChanged, this, [this] {
        m_crossV->hide();
        m_crossH->hide();
        // A smaller plot area may need fewer labels to show them whole.
        for (QValueAxis* axis : {m_bottomAxis, m_leftAxis})
            if (axis->tickType() == QValueAxis::TicksDynamic)
                applyRoundTicks(*axis, 0.0, Chart1);
    });
    for (int i = 0; i < kTraceSeries; ++i)
        connect(m_series[static_cast<std::size_t>(i)], &QXYSeries::clicked, this,
                [this, i] { Chart1ClickSeries(m_series[static_cast<std::size_t>(i)]); });

    // Starts in the state of the plot page: chart buttons enabled, editing buttons disabled, and
    // the popup's marks and m_readout derived from the flags set above.
    PLOT_Tool_Buttons_Are_False();
    ApplyTraceVisibility();
}

// Watches the summary editor, its viewport and the chart's viewport. Events that only trigger
// extra work are passed on to the base class; those answered here in full (right button, double
// click) return true, so the chart view never sees them.
bool TFrmPLOT::eventFilter(QObject* watched, QEvent* event)
{
    // The filter runs before the editor handles the key, so the address just typed still ends at
    // the cursor when detectUrl looks at the text. The space, comma or line break is not in the
    // document yet.
    if (watched == RichViewEdit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            text == QStringLiteral(" ") || text == QStringLiteral(",") || text == QStringLiteral(";"))
            RichTextActions::detectUrl(*RichViewEdit1);
    }
    if (watched == RichViewEdit1->viewport() && event->type() == QEvent::MouseButtonRelease)
        RichTextActions::followLink(
            RichViewEdit1->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
    if (Chart1View != nullptr && watched == Chart1View->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The pointer position goes from viewport pixels to the scene and from there to the
            // chart's own coordinates, the ones plotArea() and readoutAt work in.
            readoutAt(Chart1->mapFromScene(Chart1View->mapToScene(mouse->position().toPoint())));
        } else if ((event->type() == QEvent::MouseButtonPress ||
                    event->type() == QEvent::MouseButtonRelease) &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            // The menu opens on release, but the press is consumed as well. This branch must stand
            // before the general press and release branches below, or a right press would count as
            // a click on the chart.
            if (event->type() == QEvent::MouseButtonRelease)
                PopupMenu1->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The ticks still belong to the zoomed range after the reset, so they are worked out
            // again straight away.
            Chart1->zoomReset(); // Chart1UndoZoom
            Chart1Zoom();
            return true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            Chart1View->setFocus(); // Chart1Click
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The view zooms to the rubber band on this release; the ticks follow once it has.
            QTimer::singleShot(0, this, [this] { Chart1Zoom(); });
        } else if (event->type() == QEvent::Resize) {
            Chart1Zoom(); // Chart1Resize
        } else if (event->type() == QEvent::Leave) {
            clearReadout();
        }
    }
    return MdiChild::eventFilter(watched, event);
}

void TFrmPLOT::Chart1Zoom()
{
    // Zoom, undo zoom and resize: both axes tick at round steps of about a tenth of their range.
    for (QValueAxis* axis : {m_bottomAxis, m_leftAxis})
        if (axis)
            applyRoundTicks(*axis, 0.0, Chart1);
}

// --- read-out ------------------------------------------------------------------------------------

void TFrmPLOT::ApplyTraceVisibility()
{
    // The value 5 in this cell of the snapshot marks a field profile, as in readoutAt and
    // clearReadout. The layer panels are put away here and come back with the next successful
    // read-out.
    if (F1Book3.number(17, 1) == 5.0 && LayerPanelBox->isVisible())
        LayerPanelBox->hide();
    // Which choices are offered depends on the style sheet, on the polarization and coated sides
    // of the last computation, and on whether the cross-hair is on. A new computation or style
    // therefore needs a new call.
    const PopupFlags visible = readoutChoiceVisibility(F1B4, Panel5, Panel6, m_popupChecked[0]);
    for (int i = 0; i < kPopupItems; ++i) {
        QAction* item = PopupItems[static_cast<std::size_t>(i)];
        item->setVisible(visible[static_cast<std::size_t>(i)]);
        // The flags are the master copy. A checkable action flips its own mark when clicked, and
        // this overwrites it with what toggleReadoutChoice decided. setChecked does not emit
        // triggered, so popupClick is not entered again. Separators are not checkable and are
        // passed over.
        if (item->isCheckable())
            item->setChecked(m_popupChecked[static_cast<std::size_t>(i)]);
    }
    // The leading :: picks the free function; inside the class the plain name would find the
    // member readoutSelection().
    m_readout = ::readoutSelection(m_popupChecked, Panel6);
}

// Item 0 just flips the cross-hair, while a read-out choice goes through toggleReadoutChoice,
// which may change more than one flag. m_readout is refreshed by ApplyTraceVisibility, so the test
// for an active choice has to come after it.
void TFrmPLOT::popupClick(int item)
{
    if (item == 0)
        m_popupChecked[0] = !m_popupChecked[0];
    else
        toggleReadoutChoice(m_popupChecked, item);
    ApplyTraceVisibility();
    if (!m_popupChecked[0] || !m_readout.active())
        clearReadout();
}

bool TFrmPLOT::crosshairShown() const
{
    return m_crossV != nullptr && m_crossV->isVisible();
}

// Empties the value fields and hides the lines. The layer fields sit at the odd indexes 1, 3, 5
// and 7; their captions at the even ones keep their text.
void TFrmPLOT::clearReadout()
{
    m_crossV->hide();
    m_crossH->hide();
    Panel2->clear();
    Panel4->clear();
    if (F1Book3.number(17, 1) == 5.0)
        for (int i = 1; i < 8; i += 2)
            LayerPanels[static_cast<std::size_t>(i)]->clear();
}

// Reads the chosen curve at the pointer's x: the pointer's y plays no part beyond lying inside the
// plot area. The value is interpolated from the stored points in m_plotState, not from the drawn
// series, and the cross-hair is then placed on the curve.
void TFrmPLOT::readoutAt(const QPointF& chartPosition)
{
    // The lines are hidden first because a value outside the left axis still fills the panels but
    // draws no cross-hair; without this the lines of the previous position would stay.
    m_crossV->hide();
    m_crossH->hide();
    const QRectF area = Chart1->plotArea();
    const bool field = F1Book3.number(17, 1) == 5.0;
    // A field profile has one coated side; it is read in the polarization chosen (the profile
    // holds the S, P and mean fields as curves 1 to 3).
    if (!area.contains(chartPosition) || !m_popupChecked[0] || !m_readout.active() ||
        (field && m_readout.side != 1)) {
        clearReadout();
        return;
    }
    // The chart needs a series to know which axes to convert with. Series 0 serves for both
    // directions, so x and the position computed from it further down use the same axes.
    QLineSeries* reference = m_series[0];
    const double x = Chart1->mapToValue(chartPosition, reference).x();
    const PlotState& plot = m_plotState;
    std::optional<double> value;
    std::optional<FieldReadout> layer;
    if (field) {
        // PlotCurveData[0] holds the x values and readoutCurve picks the curve that goes with the
        // chosen side and polarization. A field profile also needs both sheets, to find the layer
        // at x.
        layer = fieldReadout(F1Book1, F1Book3, plot.PlotCurveData[0],
                             plot.PlotCurveData[static_cast<std::size_t>(readoutCurve(m_readout))],
                             m_pointCount, m_pointsPerSegment, x);
        if (layer)
            value = layer->value;
    } else {
        value = interpolateCurve(plot.PlotCurveData[0],
                                 plot.PlotCurveData[static_cast<std::size_t>(readoutCurve(m_readout))],
                                 m_pointCount, x);
    }
    // No value came back for this x, so nothing of the previous reading may stay in the panels.
    // For a field profile a value is set only together with layer, which lets the code below use
    // layer without another check.
    if (!value) {
        clearReadout();
        return;
    }
    // With a left axis from 0 to 100, a value of 104 is written to the panels but gets no
    // cross-hair, since the lines would lie outside the plot area.
    if (*value >= m_leftAxis->min() && *value <= m_leftAxis->max()) {
        // The pointer's x and the curve's value go back to a chart position. The vertical line
        // runs through it over the full height of the plot area and the horizontal one over its
        // full width.
        const QPointF at = Chart1->mapToPosition(QPointF(x, *value), reference);
        m_crossV->setLine(QLineF(Chart1->mapToScene(QPointF(at.x(), area.top())),
                                 Chart1->mapToScene(QPointF(at.x(), area.bottom()))));
        m_crossH->setLine(QLineF(Chart1->mapToScene(QPointF(area.left(), at.y())),
                                 Chart1->mapToScene(QPointF(area.right(), at.y()))));
        m_crossV->show();
        m_crossH->show();
    }
    if (field) {
        LayerPanelBox->show();
        StatusBar1->hide();
        Panel2->setText(QString::fromStdString(formatNumber(x, "0.0")));
        Panel4->setText(QString::fromStdString(formatNumber(*value, "0.000")));
        const std::string texts[] = {layer->layer, layer->material, layer->index, layer->thickness};
        for (int i = 0; i < 4; ++i)
            LayerPanels[static_cast<std::size_t>(2 * i + 1)]->setText(QString::fromStdString(texts[i]));
    } else {
        Panel2->setText(QString::fromStdString(formatFixed(x, xDecimals)));
        Panel4->setText(QString::fromStdString(formatFixed(*value, yDecimals)));
    }
}

// Recolours an imported spectrum and redraws it from the data sheet. A series that is not in
// ImportedSpectrumSeries matches nothing and is left alone.
void TFrmPLOT::Chart1ClickSeries(QLineSeries* series)
{
    // The cell holds one more than the number of imported spectra: 3 stands for two of them, so k
    // runs over 1 and 2. The second limit in the loop covers a list shorter than the sheet says.
    const int n = static_cast<int>(F1Book3.number(39, 1)) - 1;
    for (int k = 1; k <= n && k <= static_cast<int>(ImportedSpectrumSeries.size()); ++k) {
        if (ImportedSpectrumSeries[static_cast<std::size_t>(k - 1)] != series)
            continue;
        const QColor colour = QColorDialog::getColor(series->color(), this, QStringLiteral("Color"));
        if (!colour.isValid())
            return;
        series->clear();
        series->setColor(colour);
        QList<QPointF> points;
        // Each spectrum has its point count in row 40 + k of the snapshot and a pair of columns in
        // F1Book1: k = 1 uses row 41 and columns 21 and 22, k = 2 uses row 42 and columns 23 and
        // 24.
        const int count = static_cast<int>(F1Book3.number(40 + k, 1));
        for (int row = 1; row <= count; ++row)
            points.append(QPointF(F1Book1.number(row, 19 + 2 * k), F1Book1.number(row, 20 + 2 * k)));
        // One replace hands over all points together, so the chart updates once instead of once
        // for each point.
        series->replace(points);
        return;
    }
}

// --- summary page --------------------------------------------------------------------------------

std::string TFrmPLOT::caption() const
{
    return windowTitle().toStdString();
}

// Renders the chart, writes the picture file and makes the picture the summary's content. A failed
// write is reported but does not stop the rest, because the summary takes the picture from memory
// and not from the file.
void TFrmPLOT::PrintPlot()
{
    const QImage picture = renderChartPicture(*Chart1, plotPictureSize());
    try {
        writeChartPictureFile(picture);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    // The summary holds only the fresh picture; what was there goes to the clipboard.
    RichViewEdit1->selectAll();
    if (RichViewEdit1->textCursor().hasSelection())
        RichViewEdit1->cut();
    // After the cut this also drops the remaining character format and the undo history, so the
    // picture goes into an empty document.
    RichViewEdit1->clear();
    insertPictureItem(*RichViewEdit1, RichViewEdit1->textCursor(), picture);
}

namespace {

void centreParagraph(QTextEdit& editor)
{
    // A new cursor stands at the start of the document, so the first paragraph is the one centred.
    // After PrintPlot that is the paragraph holding the picture.
    QTextCursor cursor(editor.document());
    // setBlockFormat replaces the whole format, so the present one is read first and only its
    // alignment changed.
    QTextBlockFormat format = cursor.blockFormat();
    format.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(format);
}

} // namespace

void TFrmPLOT::insertPlotIntoSummary()
{
    PrintPlot();
    centreParagraph(*RichViewEdit1);
}

// Switches between the two pages. The button's text names the page a click leads to, not the one
// in view. The parent of Panel2 is the whole read-out bar, so the layer panels go and come with
// it.
void TFrmPLOT::setSummaryShown(bool shown)
{
    m_summaryShown = shown;
    ToolButton31->setText(shown ? QStringLiteral("Plot") : QStringLiteral("Summary"));
    Chart1View->setVisible(!shown);
    RichViewEdit1->setVisible(shown);
    Panel2->parentWidget()->setVisible(!shown);
    shown ? PLOT_Tool_Buttons_Are_True() : PLOT_Tool_Buttons_Are_False();
    // RichTextActions is one shared object, and calls such as toggleBold name no editor. Binding
    // makes them act on this window's summary.
    if (shown)
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
}

// Each change to the summary builds the page afresh from the chart. Text typed there earlier is
// cut to the clipboard by PrintPlot, while going back to the plot leaves the page as it is.
void TFrmPLOT::ToolButton31Click()
{
    if (!m_summaryShown) {
        insertPlotIntoSummary();
        setSummaryShown(true);
    } else {
        setSummaryShown(false);
    }
}

void TFrmPLOT::ToolButton1Click()
{
    // With the plot in view the page is filled from the chart first. With the summary in view it
    // is saved as the user edited it; drawing it again would discard those edits.
    if (!m_summaryShown)
        PrintPlot();
    refresh();
    RichTextActions::instance().saveAs(*RichViewEdit1, QStringLiteral("Save Plot Summary As"),
                                       QString::fromStdString(dataFolders().SummaryFolder));
    refresh();
}

void TFrmPLOT::ToolButton2Click()
{
    // As with saving, a page already in view is previewed with the user's edits and only a hidden
    // one is built anew.
    if (!m_summaryShown)
        insertPlotIntoSummary();
    RichTextActions& actions = RichTextActions::instance();
    actions.BindEditorActions(RichViewEdit1);
    actions.printPreview(this);
}

void TFrmPLOT::ToolButton3Click()
{
    if (!m_summaryShown)
        insertPlotIntoSummary();
    RichTextActions& actions = RichTextActions::instance();
    // print() names no editor, and another window's editor may be bound at this point, so this one
    // is bound right before the call.
    actions.BindEditorActions(RichViewEdit1);
    actions.print(this);
}

void TFrmPLOT::ToolButton10Click()
{
    // Cutting instead of clearing leaves the deleted content on the clipboard, from where it can
    // be pasted back.
    RichViewEdit1->selectAll();
    RichViewEdit1->cut();
}

// Exports what the summary editor holds at the moment. It does not draw the plot; a caller that
// wants the current chart in it calls insertPlotIntoSummary first.
void TFrmPLOT::exportSummary(const std::string& title, const std::filesystem::path& folder,
                             const std::string& fileName)
{
    RichTextActions::instance().exportDocument(*RichViewEdit1, QString::fromStdString(title),
                                               QString::fromStdString(folder.string()),
                                               QString::fromStdString(fileName), false);
}

void TFrmPLOT::refresh()
{
    update();
    // The chart view paints in its viewport, a widget of its own, so updating the window alone
    // would not ask for a repaint of the chart.
    if (Chart1View->isVisible())
        Chart1View->viewport()->update();
}

// State of the plot page: editing has no target while the editor is hidden, whereas grid lines and
// automatic scaling act on the visible chart. PLOT_Tool_Buttons_Are_True is the exact reverse, so
// a button added to one list belongs in the other too.
void TFrmPLOT::PLOT_Tool_Buttons_Are_False()
{
    for (QAction* item : {EditButton, SelectCellButton, FillColorButton, DeleteSummaryButton, FormatButton})
        item->setEnabled(false);
    ToolButton14->setEnabled(true);
    ToolButton15->setEnabled(true);
}

void TFrmPLOT::PLOT_Tool_Buttons_Are_True()
{
    for (QAction* item : {EditButton, SelectCellButton, FillColorButton, DeleteSummaryButton, FormatButton})
        item->setEnabled(true);
    ToolButton14->setEnabled(false);
    ToolButton15->setEnabled(false);
}

// --- exports -------------------------------------------------------------------------------------

void TFrmPLOT::Copy_Tabular_Spectral_Data_To_Clipboard()
{
    // Fills F1Book2 from the curves and the snapshot and returns the cells used. Without a range
    // the method ends here and the clipboard keeps what it had.
    const auto range = fillTabularData(F1Book1, F1Book3, Panel5, m_pointCount, F1Book2);
    if (!range)
        return;
    F1Book2.setSelection(*range);
    putGridCopyOnClipboard(F1Book2, *range);
}

// Only sets the target and runs the common method, which reads Panel8 once and then returns it to
// the end of the report. Choosing the beginning therefore holds for a single append.
void TFrmPLOT::Append_Plot_BeginningClick()
{
    Panel8 = false;
    Append_Plot_Beginning->setChecked(true);
    Append_Plot_EndClick();
}

// Appends the chart picture to the report named like this window. Open report windows are tried
// first, then the report file on disk, and if neither is there a message says so. Despite its name
// it serves both ends of the report, as Panel8 tells.
void TFrmPLOT::Append_Plot_EndClick()
{
    const QImage picture = renderChartPicture(*Chart1, QSize(540, 330));
    try {
        writeChartPictureFile(picture);
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()), this);
    }
    const QString name = windowTitle();
    // A copy is taken because Panel8 goes back to true at the end of this method, while the
    // callbacks given to whenRead may run later. They capture this copy and the picture by value.
    const bool atEnd = Panel8;
    ChildRegistry* registry = ChildRegistry::current();
    // A window titled "Filter A" leads to the file "Filter A.rtf" in AppFilesFolder.
    const std::filesystem::path file =
        std::filesystem::path(dataFolders().AppFilesFolder) / (name.toStdString() + ".rtf");
    // A report window of that name, or one showing the report file of that name (a report saved
    // under it shows its path as its caption).
    MdiChild* showingFile = registry != nullptr && !dataFolders().AppFilesFolder.empty()
                                ? reportWindowShowing(*registry, QString::fromStdString(file.string()))
                                : nullptr;
    bool found = false;
    if (registry != nullptr)
        for (MdiChild* child : registry->children()) {
            auto* report = dynamic_cast<TFrmREP*>(child);
            // A report matches by its title or by being the window that shows the file. The loop
            // does not stop at the first match, so each report window with that title receives the
            // picture.
            if (child == this || report == nullptr || (report->windowTitle() != name && child != showingFile))
                continue;
            found = true;
            if (atEnd)
                Append_Plot_End->setChecked(true);
            report->whenRead([report, picture, atEnd] {
                insertPictureAtReportEdge(*report->RichViewEdit1, picture, atEnd);
            });
        }
    if (!found) {
        std::error_code error;
        // The overload with an error code does not throw: a path that cannot be examined counts as
        // absent and leads to the message below, as does an empty folder setting or no registry.
        if (registry != nullptr && !dataFolders().AppFilesFolder.empty() &&
            std::filesystem::exists(file, error)) {
            registry->ReportOpenFormat = 1;
            registry->NewReportFlag = 0;
            registry->CreateMDI_Report(QString::fromStdString(file.string()));
            // The window just created is expected on top. The cast yields null if there is no
            // report there, and nothing is inserted then.
            if (auto* report = dynamic_cast<TFrmREP*>(registry->topChild())) {
                // A report is read off the window's thread: the plot goes in once it is there.
                report->whenRead([report, picture, atEnd] {
                    insertPictureAtReportEdge(*report->RichViewEdit1, picture, atEnd);
                });
                if (QWidget* frame = report->subWindow())
                    frame->showMinimized();
                // A minimized window stays the active one, and the menus follow it: the plot the
                // user works in comes back in front.
                const std::vector<MdiChild*> order = registry->children();
                // The list is read again after the report was created, since the new window
                // changes it. bringToFront takes a position in that list, which is the distance
                // from its start to this window.
                if (const auto self = std::find(order.begin(), order.end(), this); self != order.end())
                    registry->bringToFront(static_cast<int>(self - order.begin()));
            }
        } else {
            showMessage(QString::fromStdString(missingReportMessage(name.toStdString())),
                        MessageIcon::Information, MessageButtons::Ok, MessageAnswer::Ok, this);
        }
    }
    // Back to the default for the next click, whichever way this one went, with the menu's mark
    // kept in step.
    Panel8 = true;
    Append_Plot_End->setChecked(true);
}

void TFrmPLOT::HelpPlotClick()
{
    showHelpTopic(500);
}
