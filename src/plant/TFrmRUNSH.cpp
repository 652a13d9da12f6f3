/*
 * Runs the run sheet window: seven page grids over the sheets of one RunSheetModel, with plot,
 * setup and summary tabs beside them. The constructor builds the widgets and loadModel then fills
 * them; showBuiltRunSheet swaps in another model and loads it the same way. Typed entries pass
 * through enterCell, which applies the rules, may change further cells and redraws the pages. A
 * changed monitor wavelength drops the figures computed from the old one. Saving copies the
 * entries into the Saved columns, and closing compares the pages with them to decide whether to
 * ask.
 */
#include "plant/TFrmRUNSH.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialLookup.h"
#include "plant/model/RunSheetBuilder.h"
#include "plant/RunSheetPageDelegate.h"
#include "plant/model/RunSheetRules.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/HelpViewer.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The numbers of the page grids in the order of m.pages(), so one index serves the sheet, its view
// and its place in the stack. There is no grid 2, so from grid 3 on the index is the number less
// 2, as view() computes it.
constexpr int kGrids[7] = {1, 3, 4, 5, 6, 7, 8};
// The held "<" / ">" repeats at this interval.
constexpr int kHeldStepIntervalMs = 150;

// The order is the one a double click steps through on the Layer Termination page. The texts are
// compared with the cells, so they must match the ones that ComboBox2Change and
// setWavelengthForLayers write.
const QStringList& cutoffTypes()
{
    static const QStringList types{QStringLiteral("Auto"), QStringLiteral("Manual"),
                                   QStringLiteral("Crystal"), QStringLiteral("T&P")};
    return types;
}

bool hasChip(const GridSheet& basic, int row)
{
    return !chipCellEmpty(basic.text(row, BasicCol::MonitorChip));
}

// The in-grid drop-down of the monitor chip column: the machine's chips, then an empty entry that
// clears the cell (the layer stays on the chip of the rows above).
class ChipDelegate : public RunSheetPageDelegate
{
public:
    ChipDelegate(const RunSheetModel& model, QObject* parent)
        : RunSheetPageDelegate(1, model.F1Book1, parent), m_model(model)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Model indexes count from 0 and the column constants from 1, hence the + 1.
        if (index.column() + 1 != BasicCol::MonitorChip)
            return RunSheetPageDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        for (int r = 1; r <= m_model.chipRowCount(); ++r)
            box->addItem(QString::fromStdString(m_model.F1Book1.text(r, BasicCol::ChipName)));
        box->addItem(QString());
        // A chip picked from the list is the entry: it goes into the cell at once.
        connect(box, &QComboBox::activated, box, [self = const_cast<ChipDelegate*>(this), box] {
            emit self->commitData(box);
            emit self->closeEditor(box, QAbstractItemDelegate::NoHint);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // An empty cell offers the first chip.
            const QString chip = index.data(Qt::EditRole).toString().trimmed();
            // findText gives -1 for a chip that the machine does not list; the max turns that into
            // 0, the first entry.
            box->setCurrentIndex(chip.isEmpty() ? 0 : std::max(box->findText(chip), 0));
            return;
        }
        RunSheetPageDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText());
            return;
        }
        RunSheetPageDelegate::setModelData(editor, model, index);
    }

private:
    // Refers to the window's own model object, which has to stay in place as long as the delegate
    // lives.
    const RunSheetModel& m_model;
};

// The typed columns of each page grid; every other column is locked.
std::vector<int> typedColumns(int grid)
{
    switch (grid) {
    case 1:
        return {BasicCol::MonitorChip, BasicCol::MonitorWavelength};
    case 4:
        return {SignalCol::Gain};
    case 6:
        return {SourceCol::Pocket, SourceCol::Sweep, SourceCol::IADPower};
    case 7:
    case 8:
        return {CoDepCol::Pocket, CoDepCol::Sweep};
    // Grids 3 and 5 take no typing; their cutoff and crystal change cells are altered by double
    // clicks.
    default:
        return {};
    }
}

} // namespace

TFrmRUNSH::TFrmRUNSH(RunSheetWindowHost windowHost, QWidget* parent)
    : MdiChild(ChildKind::RunSheet, parent), host(std::move(windowHost)), m(newRunSheetModel())
{
    setWindowTitle(QStringLiteral("Run Sheet"));
    buildWindow();
    loadModel();
}

TFrmRUNSH::~TFrmRUNSH() = default;

MaterialLookup& TFrmRUNSH::materials()
{
    // Created at the first lookup and then kept, so later lookups share one object. The host's
    // factory comes first; without one the materials are read from the data folders.
    if (!m_materials)
        m_materials = host.materials ? host.materials() : std::make_unique<FolderMaterials>(dataFolders());
    return *m_materials;
}

GridSheetView* TFrmRUNSH::view(int grid) const
{
    // Grid 1 gives index 0, grid 3 index 1 and grid 8 index 6. An index outside 0 to 6 gives
    // nullptr.
    const int i = grid == 1 ? 0 : grid - 2;
    return i >= 0 && i < 7 ? pageViews[static_cast<std::size_t>(i)] : nullptr;
}

void TFrmRUNSH::buildWindow()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(this);
    ToolButton2 = ToolBar1->addAction(QStringLiteral("Print Preview"), this, &TFrmRUNSH::ToolButton2Click);
    ToolButton3 = ToolBar1->addAction(QStringLiteral("Print"), this, &TFrmRUNSH::ToolButton3Click);
    HelpRS = ToolBar1->addAction(QStringLiteral("Help"), this, &TFrmRUNSH::HelpClick);
    buildFormattingToolbar();
    // The machine configuration's name leads the formatting toolbar.
    Panel14 = new QLabel(ToolBar2);
    QAction* first = ToolBar2->actions().value(0);
    ToolBar2->insertWidget(first, Panel14);
    ToolBar2->insertSeparator(first);
    // The main toolbar (summary, printing) above the formatting toolbar (names, simulation).
    outer->addWidget(ToolBar1);
    outer->addWidget(ToolBar2);

    auto* body = new QHBoxLayout;
    outer->addLayout(body, 1);

    Panel1 = new QWidget(this);
    // PageControl1Change sets the same 613 when it brings the pages back, so the two numbers have
    // to agree.
    Panel1->setFixedWidth(613);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(0, 0, 0, 0);
    auto* nav = new QHBoxLayout;
    JvSB2 = new QToolButton(Panel1);
    JvSB2->setText(QStringLiteral("Previous"));
    JvSB3 = new QToolButton(Panel1);
    JvSB3->setText(QStringLiteral("Next"));
    Panel8 = new QPushButton(Panel1);
    Panel8->setFlat(true);
    CB3 = new QComboBox(Panel1);
    CB3->hide();
    nav->addWidget(JvSB2);
    nav->addWidget(Panel8, 1);
    nav->addWidget(CB3, 1);
    nav->addWidget(JvSB3);
    left->addLayout(nav);
    connect(JvSB2, &QToolButton::clicked, this, &TFrmRUNSH::JvSB2Click);
    connect(JvSB3, &QToolButton::clicked, this, &TFrmRUNSH::JvSB3Click);
    // The page name is a flat button that gives way to a drop-down. The list is refilled at each
    // click, because the pages on offer depend on the model now loaded. Picking an entry swaps the
    // button back in.
    connect(Panel8, &QPushButton::clicked, this, [this] {
        CB3->clear();
        CB3->addItems(pageList());
        CB3->setCurrentText(Panel8Caption());
        Panel8->hide();
        CB3->show();
        CB3->showPopup();
    });
    connect(CB3, &QComboBox::activated, this, [this](int index) {
        CB3->hide();
        Panel8->show();
        showPage(CB3->itemText(index));
    });

    pageStack = new QStackedWidget(Panel1);
    left->addWidget(pageStack, 1);
    auto pages = m.pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int grid = kGrids[i];
        auto* v = new GridSheetView(*pages[i], pageStack);
        v->setObjectName(QStringLiteral("F1Book%1").arg(grid));
        v->setEnterMovesDown(true);
        // The page's delegate draws the row bands.
        QPalette palette = v->palette();
        palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
        v->setPalette(palette);
        v->verticalHeader()->setDefaultSectionSize(21);
        v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        v->model()->setHandlerWritesSheet(true);
        // Committed entries go to enterCell, which writes the sheet itself because it needs the
        // old value before the new one replaces it.
        v->model()->setEntryHandler(
            [this, grid](int row, int col, const QString& text) { return enterCell(grid, row, col, text); });
        connect(v, &QAbstractItemView::clicked, this, [this, grid](const QModelIndex& index) {
            if (grid == 1)
                F1Book1Click(index.row() + 1, index.column() + 1);
        });
        // Double clicks go by page: cutoff type on grid 3, crystal change on grid 5 and on the
        // co-deposition grids 7 and 8. The handlers check the column themselves.
        connect(v, &QAbstractItemView::doubleClicked, this, [this, grid](const QModelIndex& index) {
            if (grid == 3)
                F1Book3DblClick(index.row() + 1, index.column() + 1);
            else if (grid == 5)
                F1Book5DblClick(index.row() + 1, index.column() + 1);
            else if (grid == 7 || grid == 8)
                F1Book7DblClick(grid, index.row() + 1, index.column() + 1);
        });
        // Every page takes the clicks on its material cells; Basic Setup also its "<" and ">".
        v->viewport()->installEventFilter(this);
        if (grid == 1) {
            v->setItemDelegate(new ChipDelegate(m, v));
        } else {
            v->setItemDelegate(new RunSheetPageDelegate(grid, *pages[i], v));
        }
        pageViews[i] = v;
        pageStack->addWidget(v);
    }
    body->addWidget(Panel1);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = buildPlotTab(false);
    TabSheet2 = buildPlotTab(true);
    PageControl1->addTab(TabSheet1, QStringLiteral("Plot"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Wide Plot"));
    TabSheet3 = buildOmSetupTab();
    PageControl1->addTab(TabSheet3, QStringLiteral("OM Setup"));
    TabSheet5 = buildOptionsTab();
    PageControl1->addTab(TabSheet5, QStringLiteral("Options"));
    TabSheet6 = new QWidget;
    {
        auto* l = new QVBoxLayout(TabSheet6);
        RichViewEdit1 = new QTextEdit(TabSheet6);
        l->addWidget(RichViewEdit1);
    }
    PageControl1->addTab(TabSheet6, QStringLiteral("Summary"));
    // Hidden to begin with; loadModel shows it straight away for a run sheet without optical
    // monitoring.
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), false);
    buildNavigationControls();
    // Connected after the tabs are in, because adding the first tab already emits currentChanged
    // and the handler works on widgets that are made during the build.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    body->addWidget(PageControl1, 1);

    m_heldTimer = new QTimer(this);
    m_heldTimer->setInterval(kHeldStepIntervalMs);
    connect(m_heldTimer, &QTimer::timeout, this, &TFrmRUNSH::onHeldStepTimer);
    // The 2 s read-out timer: keeps the page buttons in step with the tab and page.
    Timer1 = new FormTimer(
        2000, [this] { PageControl1Change(); }, this);
    buildSummaryTools();
    connectPageExtras();
    applyPageColumns();
}

QWidget* TFrmRUNSH::buildOmSetupTab()
{
    auto* tab = new QWidget;
    auto* l = new QVBoxLayout(tab);
    const auto spin = [tab](double value) {
        auto* s = new QDoubleSpinBox(tab);
        // This range only bounds what can be typed. Whether a wavelength suits a layer is decided
        // for each layer by wavelengthWithinLimits when Set is pressed.
        s->setRange(100.0, 20000.0);
        s->setDecimals(1);
        s->setValue(value);
        return s;
    };
    auto* all = new QGroupBox(QStringLiteral("Monitor wavelength for all layers [nm]"), tab);
    auto* allRow = new QHBoxLayout(all);
    JvEdit3 = spin(500.0);
    JvXPButton1 = new QPushButton(QStringLiteral("Set"), all);
    allRow->addWidget(JvEdit3);
    allRow->addWidget(JvXPButton1);
    l->addWidget(all);

    auto* some = new QGroupBox(QStringLiteral("Monitor wavelength for certain layers [nm]"), tab);
    auto* someRow = new QHBoxLayout(some);
    ComboBox1 = new QComboBox(some);
    JvEdit1 = spin(500.0);
    JvXPB6 = new QPushButton(QStringLiteral("Set"), some);
    someRow->addWidget(ComboBox1);
    someRow->addWidget(JvEdit1);
    someRow->addWidget(JvXPB6);
    l->addWidget(some);

    auto* inc = new QGroupBox(QStringLiteral("Wavelength increment [nm]"), tab);
    auto* incRow = new QHBoxLayout(inc);
    JvxSlider1 = new QSlider(Qt::Horizontal, inc);
    JvxSlider1->setRange(0, 20);
    // Position 10 stands for 1.00 nm in JvxSlider1Change, the text JvEdit4 starts with. The signal
    // is connected further down, so this call does not run the handler.
    JvxSlider1->setValue(10);
    JvEdit4 = new QLineEdit(QStringLiteral("1.00"), inc);
    JvEdit4->setReadOnly(true);
    JvEdit4->setMaximumWidth(70);
    JvXPButton3 = new QPushButton(QStringLiteral("Reset"), inc);
    incRow->addWidget(JvxSlider1, 1);
    incRow->addWidget(JvEdit4);
    incRow->addWidget(JvXPButton3);
    l->addWidget(inc);

    JvXPButton2 = new QPushButton(QStringLiteral("Restore Empty Cells"), tab);
    l->addWidget(JvXPButton2);
    l->addStretch(1);

    connect(JvXPButton1, &QPushButton::clicked, this, &TFrmRUNSH::JvXPButton1Click);
    connect(JvXPB6, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB6Click);
    connect(JvXPButton2, &QPushButton::clicked, this, &TFrmRUNSH::JvXPButton2Click);
    connect(JvxSlider1, &QSlider::valueChanged, this, &TFrmRUNSH::JvxSlider1Change);
    connect(JvXPButton3, &QPushButton::clicked, this, &TFrmRUNSH::JvXPButton3Click);
    return tab;
}

QWidget* TFrmRUNSH::buildOptionsTab()
{
    auto* tab = new QWidget;
    auto* tabLayout = new QVBoxLayout(tab);
    PageControl2 = new QTabWidget(tab);
    tabLayout->addWidget(PageControl2);
    OptionsOmPage = new QWidget;
    auto* form = new QFormLayout(OptionsOmPage);
    ComboBox2 = new QComboBox(tab);
    // ComboBox2Change works by position: 0 writes Auto, 1 Manual, 2 Crystal and 3 T&P. Reordering
    // the entries means changing that method too.
    ComboBox2->addItems({QStringLiteral("Optical - Automatic"), QStringLiteral("Optical - Manual"),
                         QStringLiteral("Crystal Quartz"), QStringLiteral("Time & Power")});
    connect(ComboBox2, &QComboBox::activated, this, &TFrmRUNSH::ComboBox2Change);
    form->addRow(QStringLiteral("Layer Termination"), ComboBox2);

    auto* gainRow = new QHBoxLayout;
    JvEdit43 = new QDoubleSpinBox(tab);
    // The lower end of 0.1 keeps the gain for all layers above 0, the same condition enterCell
    // puts on a typed gain.
    JvEdit43->setRange(0.1, 10.0);
    JvEdit43->setDecimals(3);
    JvEdit43->setValue(1.0);
    JvXPB13 = new QPushButton(QStringLiteral("Set"), tab);
    connect(JvXPB13, &QPushButton::clicked, this, &TFrmRUNSH::JvXPB13Click);
    gainRow->addWidget(JvEdit43);
    gainRow->addWidget(JvXPB13);
    form->addRow(QStringLiteral("Optical Monitor Gain"), gainRow);

    // Builds one row with slider, read-out and reset button, all tied to the window number in
    // which. The starting values 5, 10 and 15 are 5 * which, the figure that tscReset and the
    // headings in loadModel also use.
    const auto tscRow = [this, tab, form](int which, int lo, int hi, int value, QSlider*& slider,
                                          QLineEdit*& readOut) {
        auto* row = new QHBoxLayout;
        slider = new QSlider(Qt::Horizontal, tab);
        slider->setRange(lo, hi);
        slider->setValue(value);
        readOut = new QLineEdit(QString::number(value), tab);
        readOut->setReadOnly(true);
        readOut->setMaximumWidth(50);
        auto* reset = new QPushButton(QStringLiteral("Reset"), tab);
        row->addWidget(slider, 1);
        row->addWidget(readOut);
        row->addWidget(reset);
        form->addRow(QStringLiteral("TSC %1 [s]").arg(which), row);
        connect(slider, &QSlider::valueChanged, this, [this, which] { tscSliderChange(which); });
        connect(reset, &QPushButton::clicked, this, [this, which] { tscReset(which); });
    };
    tscRow(1, 0, 10, 5, JvxSlider2, JvEdit40);
    tscRow(2, 5, 15, 10, JvxSlider3, JvEdit41);
    tscRow(3, 10, 20, 15, JvxSlider4, JvEdit42);
    PageControl2->addTab(OptionsOmPage, QStringLiteral("Optical Monitor"));
    DefaultSettingsPage = buildDefaultSettingsPage();
    PageControl2->addTab(DefaultSettingsPage, QStringLiteral("Default Settings"));
    ScalingFactorsPage = buildScalingFactorsPage();
    PageControl2->addTab(ScalingFactorsPage, QStringLiteral("Scaling Factors"));
    return tab;
}

// --- model ---------------------------------------------------------------------------------------

void TFrmRUNSH::showBuiltRunSheet(RunSheetModel model)
{
    // Assigned into the existing member instead of replacing the object, because the chip delegate
    // keeps a reference to m.
    m = std::move(model);
    loadModel();
}

void TFrmRUNSH::loadModel()
{
    auto pages = m.pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        GridSheet& sheet = *pages[i];
        // A new model brings new sheets, so protection and locks are set again at each load. Every
        // column is locked unless typedColumns names it for that grid.
        const std::vector<int> typed = typedColumns(kGrids[i]);
        sheet.setProtected(true);
        for (int c = 1; c <= sheet.maxCol(); ++c)
            sheet.setColLocked(c, std::find(typed.begin(), typed.end(), c) == typed.end());
    }
    m.F1Book4.setNumberFormat({1, SignalCol::Gain, m.F1Book4.maxRow(), SignalCol::Gain}, "0.000");
    // Rate headings and the TSC windows as the window shows them.
    m.F1Book4.setColHeading(SignalCol::Rate, "Rate\r\n[\u00C5/s]");
    // These are the three columns after FirstResult, headed 5, 10 and 15 sec. tscSliderChange
    // rewrites the same headings when a window is changed.
    for (int which = 1; which <= 3; ++which)
        m.F1Book4.setColHeading(SignalCol::FirstResult + which,
                                "TSC [%]\r\n" + std::to_string(5 * which) + " sec");
    // Working storage of Basic Setup stays out of sight.
    for (int c = BasicCol::ParameterName; c <= BasicCol::Count; ++c)
        m.F1Book1.setColHidden(c, true);

    // Lists each material once, in the order of its first layer. JvXPB6Click hands the chosen text
    // back as the filter for setWavelengthForLayers.
    ComboBox1->clear();
    for (int r = 1; r <= m.layerCount(); ++r) {
        const QString material = QString::fromStdString(m.F1Book1.text(r, BasicCol::Material));
        if (!material.isEmpty() && ComboBox1->findText(material) < 0)
            ComboBox1->addItem(material);
    }
    Panel14->setText(QString::fromStdString(m.machineName));
    createChartSeries();
    applyChartLayout();
    Default_Chart_1();
    Default_Chart_2();
    loadRangeSpins();
    refreshAll();
    // Without optical monitoring only the crystal and source pages exist, and only Summary tab.
    const bool om = m.opticalMonitoring();
    for (QWidget* tab : {TabSheet1, TabSheet2, TabSheet3, TabSheet5})
        PageControl1->setTabVisible(PageControl1->indexOf(tab), om);
    showPage(om ? QStringLiteral("Basic Setup") : QStringLiteral("Crystal Sensor Setup"));
    if (!om) {
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheet6), true);
        PageControl1->setCurrentWidget(TabSheet6);
    }
    // Called directly, because the tab on show may not have changed and then no signal comes,
    // while the buttons and the panel width still depend on the new model.
    PageControl1Change();
}

void TFrmRUNSH::refreshAll()
{
    // A rule run for one page can change cells on another, so all the views are redrawn and not
    // just the edited one.
    for (GridSheetView* v : pageViews)
        v->refresh();
}

// --- pages ---------------------------------------------------------------------------------------

QString TFrmRUNSH::Panel8Caption() const
{
    return Panel8->text();
}

QStringList TFrmRUNSH::pageList() const
{
    // The order is also the path of Previous and Next. The third co-deposition page is offered
    // only when the second is in use as well.
    QStringList list;
    if (m.opticalMonitoring())
        list << QStringLiteral("Basic Setup") << QStringLiteral("Layer Termination")
             << QStringLiteral("OM Signal Analysis");
    list << QStringLiteral("Crystal Sensor Setup") << QStringLiteral("Source Setup");
    if (m.CoDep2Used) {
        list << QStringLiteral("Co-Dep 2nd Material");
        if (m.CoDep3Used)
            list << QStringLiteral("Co-Dep 3rd Material");
    }
    return list;
}

void TFrmRUNSH::showPage(const QString& page)
{
    // The position in kRunSheetPageNames is also the position in the stack. A name that is not
    // there leaves the current page as it is.
    int index = -1;
    for (std::size_t i = 0; i < kRunSheetPageNames.size(); ++i)
        if (page == QLatin1String(kRunSheetPageNames[i]))
            index = static_cast<int>(i);
    if (index < 0)
        return;
    // All pages stay scrolled to the same layers.
    auto* shown = qobject_cast<GridSheetView*>(pageStack->currentWidget());
    // The row at the top edge counted from 0, or -1 when no row is there.
    const int topRow = shown != nullptr ? shown->rowAt(0) : 0;
    pageStack->setCurrentIndex(index);
    if (topRow > 0)
        pageViews[static_cast<std::size_t>(index)]->scrollTo(
            pageViews[static_cast<std::size_t>(index)]->model()->index(topRow, 0),
            QAbstractItemView::PositionAtTop);
    // The caption has to change before the two buttons are set, since previousEnabled and
    // nextEnabled read the current page from it.
    Panel8->setText(page);
    JvSB2->setEnabled(previousEnabled());
    JvSB3->setEnabled(nextEnabled());
}

bool TFrmRUNSH::previousEnabled() const
{
    const QString page = Panel8Caption();
    if (page == QLatin1String("Basic Setup"))
        return false;
    // Without optical monitoring this is the first page, as pageList leaves out the three before
    // it.
    if (page == QLatin1String("Crystal Sensor Setup"))
        return m.opticalMonitoring();
    return true;
}

bool TFrmRUNSH::nextEnabled() const
{
    const QString page = Panel8Caption();
    // Source Setup is the last page unless a second co-deposited material is used, and the page of
    // the second is the last unless there is a third.
    if (page == QLatin1String("Source Setup"))
        return m.CoDep2Used;
    if (page == QLatin1String("Co-Dep 2nd Material"))
        return m.CoDep3Used;
    return page != QLatin1String("Co-Dep 3rd Material");
}

void TFrmRUNSH::JvSB2Click()
{
    const QStringList list = pageList();
    // indexOf gives -1 for a caption that is not in the list, which the test for at > 0 rules out
    // along with the first page.
    const int at = static_cast<int>(list.indexOf(Panel8Caption()));
    if (at > 0 && previousEnabled())
        showPage(list[at - 1]);
}

void TFrmRUNSH::JvSB3Click()
{
    const QStringList list = pageList();
    const int at = static_cast<int>(list.indexOf(Panel8Caption()));
    if (at >= 0 && at + 1 < list.size() && nextEnabled())
        showPage(list[at + 1]);
}

void TFrmRUNSH::PageControl1Change()
{
    // Runs on a tab change, at the end of loadModel and every 2 s from Timer1. It therefore only
    // derives states from the current tab and model, and repeating it changes nothing further.
    QWidget* tab = PageControl1->currentWidget();
    const bool om = m.opticalMonitoring();
    const bool summary = tab == TabSheet6;
    if (om) {
        // The wide plot and the summary need the room, so the page panel shrinks to one pixel
        // while either is on show and goes back to 613 afterwards.
        Panel1->setFixedWidth(tab == TabSheet2 || summary ? 1 : 613);
        const bool live = tab == TabSheet1 || tab == TabSheet3 || tab == TabSheet5;
        JvSB2->setEnabled(live && previousEnabled());
        JvSB3->setEnabled(live && nextEnabled());
    } else {
        Panel1->setFixedWidth(summary ? 1 : 613);
        const bool live = tab == TabSheet5;
        JvSB2->setEnabled(live && previousEnabled());
        JvSB3->setEnabled(live && nextEnabled());
    }
    // Calculate works from the Plot, OM Setup and Options tabs; Plot and the labels' button act on
    // the charts on show. Without optical monitoring nothing is plotted.
    if (JvXPB8 != nullptr) {
        JvXPB8->setEnabled(om && (tab == TabSheet1 || tab == TabSheet3 || tab == TabSheet5));
        JvXPB4->setEnabled(om && (tab == TabSheet1 || tab == TabSheet2));
    }
    if (JvXPB5 != nullptr) {
        JvXPB5->setEnabled(om && (tab == TabSheet1 || tab == TabSheet2));
        for (QWidget* control :
             {static_cast<QWidget*>(JvSE1), static_cast<QWidget*>(JvSE2), static_cast<QWidget*>(JvXPB7)})
            control->setEnabled(om);
    }
    updateSummaryTools();
}

// --- editing -------------------------------------------------------------------------------------

void TFrmRUNSH::F1Book1Click(int row, int col)
{
    if (runSheetBusy())
        return;
    // Rows past the last layer may exist in the grid but take neither a chip nor a range mark.
    if (row < 1 || row > m.layerCount())
        return;
    if (col == BasicCol::MonitorChip)
        openChipList(row);
    if (col == BasicCol::RangeMarker) {
        movePlotRangeMark(m, row);
        // The grid moved the marks itself: the spin edits follow without touching them.
        RangeMarking = true;
        // The end is set both before and after the start, so that it finishes on m.rangeEnd even
        // if setting the start has shifted it.
        JvSE2->setValue(m.rangeEnd);
        JvSE1->setValue(m.rangeStart);
        JvSE2->setValue(m.rangeEnd);
        RangeMarking = false;
        // The mark moves from one row to another, so the whole marker column is redrawn instead of
        // the clicked cell.
        view(1)->model()->refreshCells(1, BasicCol::RangeMarker, m.F1Book1.maxRow(), BasicCol::RangeMarker);
    }
}

void TFrmRUNSH::openChipList(int row)
{
    // One click shows the chip list over the cell, as the chip column offers nothing to type.
    GridSheetView* basic = view(1);
    const QModelIndex index = basic->model()->index(row - 1, BasicCol::MonitorChip - 1);
    basic->setCurrentIndex(index);
    // The click may already have opened the editor, as SelectedClicked is among the edit triggers.
    // In that case it is reused and only its list is dropped down.
    if (basic->indexWidget(index) == nullptr)
        basic->edit(index);
    if (auto* box = qobject_cast<QComboBox*>(basic->indexWidget(index)))
        box->showPopup();
}

bool TFrmRUNSH::eventFilter(QObject* watched, QEvent* event)
{
    // A press on a layer's material cell of any other page recomputes that layer, on the crystal,
    // source and co-deposition pages only when the run sheet is optically monitored.
    for (int grid : {3, 4, 5, 6, 7, 8}) {
        GridSheetView* page = view(grid);
        if (page == nullptr || watched != page->viewport() || event->type() != QEvent::MouseButtonPress)
            continue;
        // The press is not swallowed here: it goes on to the base class, so the cell is still
        // selected as usual.
        const QModelIndex index = page->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid() && index.column() + 1 == BasicCol::Material &&
            (grid <= 4 || m.opticalMonitoring()))
            materialCellClick(index.row() + 1);
    }
    // "<" and ">" step while the mouse button is held on them.
    GridSheetView* basic = view(1);
    if (basic != nullptr && watched == basic->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QModelIndex index = basic->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            const int col = index.column() + 1;
            if (index.isValid() && col == BasicCol::Material)
                materialCellClick(index.row() + 1);
            if (index.isValid() && (col == BasicCol::StepDown || col == BasicCol::StepUp)) {
                startHeldStep(index.row() + 1, col == BasicCol::StepDown ? -1 : 1);
                // Swallowing the press keeps the grid from selecting the arrow cell or starting an
                // edit there.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && heldStepRunning()) {
            // The viewport that took the press also receives the release when the pointer has left
            // the cell, so the step ends wherever the button is let go.
            stopHeldStep();
            return true;
        }
    }
    return MdiChild::eventFilter(watched, event);
}

bool TFrmRUNSH::enterCell(int grid, int row, int col, const QString& text)
{
    // Returning false tells the grid that the entry was refused. While a computation is running,
    // nothing may be written.
    if (runSheetBusy())
        return false;
    const std::string entry = text.toStdString();
    // The common ending of the rule branches. The pages are redrawn first, so the corrected cells
    // are already visible behind the message. A message alone does not mean refusal; only the
    // refused flag does.
    const auto finish = [this, grid](const RunSheetRuleResult& result) {
        refreshAll();
        if (!result.message.empty())
            showInformation(QString::fromStdString(result.message), this);
        (void)grid;
        return !result.refused;
    };
    if (grid == 1 && col == BasicCol::MonitorWavelength) {
        // Read before setEntry overwrites the cell, because the rule is given the old value as
        // well as the new one. The chip, source and co-deposition entries below follow the same
        // order.
        const double previous = m.F1Book1.number(row, col);
        m.F1Book1.setEntry(row, col, entry);
        const RunSheetRuleResult result = enterMonitorWavelength(m, row, entry, previous, materials());
        // A wavelength changed or removed takes its prediction along: the curves go with the figures.
        if (row <= m.layerCount() && m.F1Book1.isEmpty(row, BasicCol::SignalStart)) {
            // An empty SignalStart once the rule has run shows that the layer no longer has a
            // prediction.
            clearLayerCurves(row);
            resetEmptyCharts();
        }
        return finish(result);
    }
    if (grid == 1 && col == BasicCol::MonitorChip) {
        if (row > m.layerCount())
            return false;
        const std::string old = m.F1Book1.text(row, col);
        m.F1Book1.setText(row, col, entry);
        const RunSheetRuleResult result = changeMonitorChip(m, row, entry, old, materials());
        return finish(result);
    }
    // Refused before anything is written, so the cell keeps its value. Wavelength and chip entries
    // have returned by now, which leaves this test to the gain, source and co-deposition pages.
    if (text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('%')) ||
        text.contains(QLatin1Char('/'))) {
        showWarning(kInvalidNumericEntry, this);
        return false;
    }
    // Only grids 4, 6, 7 and 8 get this far: the other typed columns are handled above and the
    // rest are locked.
    GridSheet* sheet = grid == 4 ? &m.F1Book4 : grid == 6 ? &m.F1Book6 : grid == 7 ? &m.F1Book7 : &m.F1Book8;
    const double recorded = sheet->number(row, col);
    if (grid == 4) {
        // A gain reaches the controller as the layer's gain: 0 and below are refused.
        double gain = 0.0;
        // parseNumber also fills in gain, which setNumber uses below, so the test does the
        // conversion too. It is skipped for rows past the last layer, whose text does not matter.
        if (row <= m.layerCount() && (!parseNumber(entry, gain) || gain <= 0.0)) {
            showWarning(kInvalidNumericEntry, this);
            return false;
        }
        // A gain typed below the last layer is accepted and wiped at once, without a warning.
        if (row > m.layerCount()) {
            sheet->clearCell(row, col);
            refreshAll();
            return true;
        }
        sheet->setNumber(row, col, gain);
        for (int r = m.layerCount() + 1; r <= sheet->maxRow(); ++r)
            sheet->clearCell(r, col);
        refreshAll();
        return true;
    }
    sheet->setEntry(row, col, entry);
    if (grid == 6)
        return finish(checkSourceEntry(m, row, col, entry, recorded));
    // grid - 5 turns the page into the number of the co-deposited material: 2 for grid 7 and 3 for
    // grid 8.
    return finish(checkCoDepositionEntry(m, grid - 5, row, col, entry, recorded));
}

void TFrmRUNSH::F1Book3DblClick(int row, int col)
{
    if (runSheetBusy() || col != TermCol::Cutoff || row < 1 || row > m.layerCount())
        return;
    if (m.F1Book1.isEmpty(row, BasicCol::MonitorWavelength))
        return;
    // A chip stays in use for the layers below it, so any row from the first to this one counts. A
    // chip in row 1 alone is enough for layer 5. With no chip so far, the layer cannot end
    // optically and the cutoff stays as it is.
    bool chipAbove = false;
    for (int r = 1; r <= row; ++r)
        chipAbove = chipAbove || hasChip(m.F1Book1, r);
    if (!chipAbove)
        return;
    const QString type = QString::fromStdString(m.F1Book3.text(row, col));
    const int at = static_cast<int>(cutoffTypes().indexOf(type));
    if (at < 0)
        return;
    // Steps to the next type and wraps round: T&P is at 3, and (3 + 1) % 4 gives 0, which is Auto.
    // A text outside the list has already returned above.
    m.F1Book3.setText(row, col, cutoffTypes()[(at + 1) % 4].toStdString());
    view(3)->model()->refreshCells(row, col, row, col);
}

void TFrmRUNSH::F1Book5DblClick(int row, int col)
{
    if (runSheetBusy() || col != CrystalCol::XtalChange || row < 1 || row > m.layerCount())
        return;
    toggleCrystalChange(m, row);
    // Redraws all the pages, since the co-deposition pages show a crystal change column of their
    // own.
    refreshAll();
}

void TFrmRUNSH::F1Book7DblClick(int, int row, int col)
{
    if (runSheetBusy() || col != CoDepCol::XtalChange || row < 1 || row > m.layerCount())
        return;
    // Uses the same toggle by layer as the crystal page. The grid number is not needed, so both
    // co-deposition pages behave alike.
    toggleCrystalChange(m, row);
    refreshAll();
}

// --- "<" and ">" ---------------------------------------------------------------------------------

bool TFrmRUNSH::stepWavelength(int row, int direction)
{
    // Each return of false below leaves the sheet untouched, and the held step takes it as the
    // sign to stop.
    if (row < 1 || row > m.layerCount() || m.F1Book1.isEmpty(row, BasicCol::MonitorWavelength))
        return false;
    const double now = m.F1Book1.number(row, BasicCol::MonitorWavelength);
    double increment = 1.0;
    parseNumber(JvEdit4->text().toStdString(), increment);
    // The 0.1 nm probe: a step is started only when the next tenth is still within the limits.
    if (!wavelengthWithinLimits(m, row, now + direction * 0.1))
        return false;
    // Rounding to three decimals keeps binary remainders from piling up over many repeats. The
    // smallest increment is 0.05, so no part of a step is lost.
    const double next = std::round((now + direction * increment) * 1000.0) / 1000.0;
    if (!wavelengthWithinLimits(m, row, next))
        return false;
    double n = 0.0, k = 0.0;
    try {
        materials().load(MaterialLookup::Library::Materials, m.F1Book1.text(row, BasicCol::Material));
        // The lookup takes micrometres, so 550 nm goes in as 0.55. It comes before the first
        // write, so a material without data leaves the old wavelength standing.
        materials().nkAt(next / 1000.0, n, k);
    } catch (const StratavueError&) {
        return false;
    }
    m.F1Book1.setNumber(row, BasicCol::MonitorWavelength, next);
    if (n > 0.0)
        m.F1Book1.setNumber(row, BasicCol::QuarterWaveThickness, quarterWaveThickness(next, n));
    // The termination and signal figures were computed for the old wavelength, so they go before
    // the layer is computed again.
    clearTerminationResults(m, row);
    clearSignalAnalysisResults(m, row);
    refreshAll();
    return true;
}

void TFrmRUNSH::startHeldStep(int row, int direction)
{
    if (runSheetBusy())
        return;
    m_heldRow = row;
    m_heldDirection = direction;
    // The first step is taken at once, and the timer starts only if it succeeded. A single short
    // click thus moves the wavelength by one increment.
    if (stepWavelength(row, direction)) {
        // Other than 0 only while an arrow cell is marked busy, which tells stopHeldStep whether
        // there is a mark to take off.
        m_heldColumn = direction < 0 ? BasicCol::StepDown : BasicCol::StepUp;
        markBusyCell(1, row, m_heldColumn, true);
        recomputeLayer(row, true);
        m_heldTimer->start();
    }
}

void TFrmRUNSH::stopHeldStep()
{
    // May be called with no step held, as FormCloseQuery and FormClose do; the column test then
    // leaves the grid alone.
    m_heldTimer->stop();
    m_heldDirection = 0;
    if (m_heldColumn != 0) {
        markBusyCell(1, m_heldRow, m_heldColumn, false);
        m_heldColumn = 0;
    }
}

bool TFrmRUNSH::heldStepRunning() const
{
    return m_heldTimer->isActive();
}

void TFrmRUNSH::onHeldStepTimer()
{
    // Comes round every 150 ms. At the wavelength limit, or when the material lookup fails, the
    // repeat ends by itself even though the mouse button is still down.
    if (!stepWavelength(m_heldRow, m_heldDirection))
        stopHeldStep();
    else
        recomputeLayer(m_heldRow, false);
}

// --- OM Setup ------------------------------------------------------------------------------------

void TFrmRUNSH::setWavelengthForLayers(double nm, const QString& onlyMaterial)
{
    GridSheet& basic = m.F1Book1;
    for (int r = 1; r <= m.layerCount(); ++r) {
        // A null name, as JvXPButton1Click passes it, means all layers. Otherwise only layers
        // whose material has exactly this name are changed.
        if (!onlyMaterial.isNull() &&
            QString::fromStdString(basic.text(r, BasicCol::Material)) != onlyMaterial)
            continue;
        // Cleared before the new value is checked, so a layer that cannot take it ends up empty
        // and does not keep its old wavelength.
        basic.clearCell(r, BasicCol::MonitorWavelength);
        basic.clearCell(r, BasicCol::QuarterWaveThickness);
        // The old prediction belongs to the old wavelength: figures and curves go until Plot or
        // Calculate computes them again.
        clearSignalPrediction(m, r);
        clearLayerCurves(r);
        double n = 0.0, k = 0.0;
        bool set = wavelengthWithinLimits(m, r, nm);
        if (set) {
            try {
                materials().load(MaterialLookup::Library::Materials, basic.text(r, BasicCol::Material));
                materials().nkAt(nm / 1000.0, n, k);
            } catch (const StratavueError&) {
                // A material that cannot be looked up is treated like a wavelength outside the
                // limits: this layer goes without, and the loop carries on with the next.
                set = false;
            }
        }
        if (set) {
            // The arrows are written along with the wavelength, because stepWavelength refuses a
            // row that has none.
            basic.setText(r, BasicCol::StepDown, "<");
            basic.setNumber(r, BasicCol::MonitorWavelength, nm);
            basic.setText(r, BasicCol::StepUp, ">");
            if (n > 0.0)
                basic.setNumber(r, BasicCol::QuarterWaveThickness, quarterWaveThickness(nm, n));
        } else {
            // A layer left without a monitor wavelength cannot end optically.
            basic.clearCell(r, BasicCol::StepDown);
            basic.clearCell(r, BasicCol::StepUp);
            m.F1Book3.setText(r, TermCol::Cutoff, "Crystal");
        }
    }
    resetEmptyCharts();
    refreshAll();
}

void TFrmRUNSH::JvXPButton1Click()
{
    setWavelengthForLayers(JvEdit3->value(), QString());
}

void TFrmRUNSH::JvXPB6Click()
{
    // The list is empty when no layer has a material name, and then there is nothing to set.
    if (ComboBox1->currentIndex() < 0)
        return;
    setWavelengthForLayers(JvEdit1->value(), ComboBox1->currentText());
}

void TFrmRUNSH::JvXPButton2Click()
{
    // Each layer goes back to ending on the crystal, without wavelength, arrows or prediction.
    // Since no curve is left, both charts are reset as a whole and not checked one by one.
    for (int r = 1; r <= m.layerCount(); ++r) {
        for (int c : {BasicCol::StepDown, BasicCol::MonitorWavelength, BasicCol::StepUp})
            m.F1Book1.clearCell(r, c);
        m.F1Book3.setText(r, TermCol::Cutoff, "Crystal");
        clearSignalPrediction(m, r);
        clearLayerCurves(r);
    }
    Default_Chart_1();
    Default_Chart_2();
    refreshAll();
}

void TFrmRUNSH::JvxSlider1Change()
{
    const int p = JvxSlider1->value();
    // The scale has uneven steps: position 0 gives 0.05 nm, 1 to 9 give 0.1 to 0.9, 10 to 19 give
    // 1 to 10, and 20 gives 25. Position 12, for example, gives 12 - 9 = 3.
    double increment = 1.0;
    if (p == 0)
        increment = 0.05;
    else if (p <= 9)
        increment = p / 10.0;
    else if (p <= 19)
        increment = p - 9;
    else
        increment = 25.0;
    JvEdit4->setText(QString::fromStdString(formatFixed(increment, 2)));
}

void TFrmRUNSH::JvXPButton3Click()
{
    JvxSlider1->setValue(10);
    // A slider that already stands at 10 emits no change, so the text is written here as well.
    JvEdit4->setText(QStringLiteral("1.00"));
}

void TFrmRUNSH::ComboBox2Change(int index)
{
    const int n = m.layerCount();
    if (index == 0 || index == 1) {
        // Ending optically takes a monitor wavelength and a chip in this row or one above. With
        // the first chip in row 3, layers 1 and 2 keep their cutoff, as does a later layer without
        // a wavelength. Crystal and T&P have no such condition and go to all layers.
        bool chipSeen = false;
        for (int r = 1; r <= n; ++r) {
            chipSeen = chipSeen || hasChip(m.F1Book1, r);
            if (chipSeen && !m.F1Book1.isEmpty(r, BasicCol::MonitorWavelength))
                m.F1Book3.setText(r, TermCol::Cutoff, index == 0 ? "Auto" : "Manual");
        }
    } else if (index == 2 || index == 3) {
        for (int r = 1; r <= n; ++r)
            m.F1Book3.setText(r, TermCol::Cutoff, index == 2 ? "Crystal" : "T&P");
    }
    view(3)->refresh();
}

void TFrmRUNSH::JvXPB13Click()
{
    for (int r = 1; r <= m.layerCount(); ++r)
        m.F1Book4.setNumber(r, SignalCol::Gain, JvEdit43->value());
    view(4)->refresh();
}

void TFrmRUNSH::tscSliderChange(int which)
{
    QSlider* slider = which == 1 ? JvxSlider2 : which == 2 ? JvxSlider3 : JvxSlider4;
    QLineEdit* readOut = which == 1 ? JvEdit40 : which == 2 ? JvEdit41 : JvEdit42;
    readOut->setText(QString::number(slider->value()));
    const int col = SignalCol::FirstResult + which;
    m.F1Book4.setColHeading(col, "TSC [%]\r\n" + readOut->text().toStdString() + " sec");
    // The figures in this column belong to the old window length, so they are emptied and not left
    // under the new heading.
    for (int r = 1; r <= m.layerCount(); ++r)
        m.F1Book4.clearCell(r, col);
    view(4)->refresh();
}

void TFrmRUNSH::tscReset(int which)
{
    QSlider* slider = which == 1 ? JvxSlider2 : which == 2 ? JvxSlider3 : JvxSlider4;
    slider->setValue(5 * which);
    // Called directly as well, because setValue emits nothing when the slider already stands at
    // its default. The heading and cells are then still reset.
    tscSliderChange(which);
}

// --- saving and closing ----------------------------------------------------------------------------

std::string TFrmRUNSH::caption() const
{
    // The window title is where the run sheet's name is kept: runSheetData saves it and the save
    // question shows it.
    return windowTitle().toStdString();
}

void TFrmRUNSH::setCaption(const std::string& name)
{
    setWindowTitle(QString::fromStdString(name));
}

bool TFrmRUNSH::usesOpticalMonitor() const
{
    // Only the exact text Yes counts; any other content, an empty cell included, means no optical
    // monitor.
    return m.F1Book1.text(ParamRow::OpticalMon, BasicCol::ParameterValue) == "Yes";
}

RunSheetData TFrmRUNSH::runSheetData() const
{
    RunSheetData data;
    data.designName = m.designName;
    data.machineName = m.machineName;
    data.runSheetName = caption();
    // The window lengths come from the read-outs beside the sliders, which tscSliderChange keeps
    // in step with them.
    data.tsc1Seconds = JvEdit40->text().toStdString();
    data.tsc2Seconds = JvEdit41->text().toStdString();
    data.tsc3Seconds = JvEdit42->text().toStdString();
    // The factors are saved as their panels show them.
    data.offsetPercentText = JvGHP1->text().toStdString();
    data.shiftPercentText = JvGHP2->text().toStdString();
    data.pShiftPercentText = JvGHP3->text().toStdString();
    const GridSheet& b = m.F1Book1;
    for (int r = 1; r <= m.layerCount(); ++r) {
        RunSheetLayer layer;
        layer.opticalChip = b.text(r, BasicCol::MonitorChip);
        // The chip table and the layers share this sheet but count their rows separately: r is a
        // layer and c a chip. A chip name that is not in the table leaves the substrate unset.
        for (int c = 1; c <= m.chipRowCount(); ++c)
            if (!chipCellEmpty(layer.opticalChip) && b.text(c, BasicCol::ChipName) == layer.opticalChip)
                layer.chipSubstrate = b.text(c, BasicCol::ChipSubstrate);
        layer.monitorWavelengthNm = b.number(r, BasicCol::MonitorWavelength);
        layer.cutoff = m.F1Book3.text(r, TermCol::Cutoff);
        layer.omGain = m.F1Book4.number(r, SignalCol::Gain);
        layer.xtalChange = m.F1Book5.text(r, CrystalCol::XtalChange);
        layer.crucible = static_cast<int>(m.F1Book6.number(r, SourceCol::Pocket));
        layer.sweep = static_cast<int>(m.F1Book6.number(r, SourceCol::Sweep));
        layer.iadPower = static_cast<int>(m.F1Book6.number(r, SourceCol::IADPower));
        // An empty material cell means that the layer has no such co-deposition, which is saved as
        // no value instead of a record full of zeros.
        const auto coDep = [r](const GridSheet& s) -> std::optional<RunSheetCoDeposition> {
            if (s.text(r, CoDepCol::Material).empty())
                return std::nullopt;
            return RunSheetCoDeposition{static_cast<int>(s.number(r, CoDepCol::Pocket)),
                                        s.text(r, CoDepCol::XtalChange),
                                        static_cast<int>(s.number(r, CoDepCol::Sweep))};
        };
        layer.second = coDep(m.F1Book7);
        layer.third = coDep(m.F1Book8);
        data.layers.push_back(std::move(layer));
    }
    return data;
}

void TFrmRUNSH::keepSavedValues(const RunSheetData&)
{
    GridSheet& b = m.F1Book1;
    // Takes the picture that FrmRUNSH_Check_File_Changes compares with later, so it belongs right
    // after a save or load. The values come from the pages, not from the argument. A new entry
    // column needs a line here and a comparison there.
    for (int r = 1; r <= m.layerCount(); ++r) {
        copyCell(b, r, BasicCol::MonitorChip, b, r, BasicCol::SavedChip);
        copyCell(b, r, BasicCol::MonitorWavelength, b, r, BasicCol::SavedWavelength);
        copyCell(m.F1Book3, r, TermCol::Cutoff, b, r, BasicCol::SavedCutoff);
        copyCell(m.F1Book4, r, SignalCol::Gain, b, r, BasicCol::SavedGain);
        copyCell(m.F1Book5, r, CrystalCol::XtalChange, b, r, BasicCol::SavedXtalChange);
        copyCell(m.F1Book6, r, SourceCol::Pocket, b, r, BasicCol::SavedCrucible);
        copyCell(m.F1Book6, r, SourceCol::Sweep, b, r, BasicCol::SavedSweep);
        copyCell(m.F1Book6, r, SourceCol::IADPower, b, r, BasicCol::SavedIADPower);
        copyCell(m.F1Book7, r, CoDepCol::Pocket, b, r, BasicCol::SavedCrucible2);
        copyCell(m.F1Book7, r, CoDepCol::XtalChange, b, r, BasicCol::SavedXtalChange2);
        copyCell(m.F1Book7, r, CoDepCol::Sweep, b, r, BasicCol::SavedSweep2);
        copyCell(m.F1Book8, r, CoDepCol::Pocket, b, r, BasicCol::SavedCrucible3);
        copyCell(m.F1Book8, r, CoDepCol::XtalChange, b, r, BasicCol::SavedXtalChange3);
        copyCell(m.F1Book8, r, CoDepCol::Sweep, b, r, BasicCol::SavedSweep3);
    }
}

bool TFrmRUNSH::FrmRUNSH_Check_File_Changes()
{
    const GridSheet& b = m.F1Book1;
    // Numbers are compared by value, so the way they are written does not count as a change;
    // cutoff and crystal change are compared as text.
    const auto differs = [&b](const GridSheet& page, int r, int col, int saved, bool asText) {
        return asText ? page.text(r, col) != b.text(r, saved) : page.number(r, col) != b.number(r, saved);
    };
    bool changed = false;
    for (int r = 1; r <= m.layerCount() && !changed; ++r) {
        changed = differs(b, r, BasicCol::MonitorWavelength, BasicCol::SavedWavelength, false) ||
                  differs(m.F1Book3, r, TermCol::Cutoff, BasicCol::SavedCutoff, true) ||
                  differs(m.F1Book4, r, SignalCol::Gain, BasicCol::SavedGain, false) ||
                  differs(m.F1Book5, r, CrystalCol::XtalChange, BasicCol::SavedXtalChange, true) ||
                  differs(m.F1Book6, r, SourceCol::Pocket, BasicCol::SavedCrucible, false) ||
                  differs(m.F1Book6, r, SourceCol::Sweep, BasicCol::SavedSweep, false) ||
                  differs(m.F1Book6, r, SourceCol::IADPower, BasicCol::SavedIADPower, false);
        // The co-deposition cells count only for layers that name a material on that page.
        if (!changed && !m.F1Book7.text(r, CoDepCol::Material).empty())
            changed = differs(m.F1Book7, r, CoDepCol::Pocket, BasicCol::SavedCrucible2, false) ||
                      differs(m.F1Book7, r, CoDepCol::Sweep, BasicCol::SavedSweep2, false);
        if (!changed && !m.F1Book8.text(r, CoDepCol::Material).empty())
            changed = differs(m.F1Book8, r, CoDepCol::Pocket, BasicCol::SavedCrucible3, false) ||
                      differs(m.F1Book8, r, CoDepCol::Sweep, BasicCol::SavedSweep3, false);
        const std::string chip = b.text(r, BasicCol::MonitorChip);
        const std::string saved = b.text(r, BasicCol::SavedChip);
        // Two cells that chipCellEmpty both takes as empty are equal here, even if their texts
        // differ.
        if (!changed && (!chipCellEmpty(chip) || !chipCellEmpty(saved)))
            changed = chip != saved;
    }
    if (!changed)
        return false;
    const MessageAnswer answer =
        askQuestion(QStringLiteral("Do you want to save the changes you made to the Run Sheet ' ") +
                        windowTitle() + QStringLiteral(" ' ?"),
                    MessageButtons::YesNoCancel, this);
    // The answer is kept as a number: 6 for Yes, 7 for No and 2 for Cancel. FormCloseQuery tests
    // for 6 and 2.
    RunSheetSaveAnswer = answer == MessageAnswer::Yes ? 6 : answer == MessageAnswer::No ? 7 : 2;
    // True means that changes were found and the question was asked, whatever the answer. When
    // nothing has changed RunSheetSaveAnswer is not touched, so both callers set it to 0
    // beforehand.
    return true;
}

int TFrmRUNSH::checkFileChanges()
{
    // The 0 survives when nothing has changed, which lets the caller tell that case from the
    // answers 6, 7 and 2.
    RunSheetSaveAnswer = 0;
    FrmRUNSH_Check_File_Changes();
    return RunSheetSaveAnswer;
}

bool TFrmRUNSH::FormCloseQuery()
{
    // The window must outlast a running computation or pre-save test, so closing is refused until
    // that is over.
    if (runSheetBusy() || PreSaveTestRunning)
        return false;
    // Stopped before the comparison, as the timer would otherwise go on changing the wavelength
    // while the question is open.
    stopHeldStep();
    RunSheetSaveAnswer = 0;
    FrmRUNSH_Check_File_Changes();
    switch (RunSheetSaveAnswer) {
    case 2:
        return false;
    case 6: {
        const ChildRegistry* registry = ChildRegistry::current();
        // After Yes the window closes only if saving succeeds. A failed save, or no registry to
        // save through, keeps it open with its changes.
        return registry != nullptr && registry->saveRunSheetAs(*this);
    }
    // Reached with 0, when nothing has changed, and with 7, when the user gives up the changes.
    default:
        return true;
    }
}

void TFrmRUNSH::FormClose()
{
    stopHeldStep();
    releaseChartSeries();
    // The timer calls PageControl1Change every 2 s, which a closed window no longer needs.
    Timer1->setEnabled(false);
}

// --- toolbar and main menu -------------------------------------------------------------------------

void TFrmRUNSH::HelpClick()
{
    showHelpTopic(800);
}

void TFrmRUNSH::applyMainMenuRules(MainMenuItems& menus)
{
    // The states are set outright, since a window that was on top before may have left the items
    // otherwise. An item can be absent from the menu, hence the null tests throughout.
    const bool summary = PageControl1->currentWidget() == TabSheet6;
    for (QMenu* menu : {menus.Edit_D})
        if (menu != nullptr)
            menu->menuAction()->setVisible(true);
    for (QAction* item : {menus.Save, menus.SaveAs})
        if (item != nullptr)
            item->setVisible(true);
    // Copying the plot makes sense only while one of the two plot tabs is in front.
    if (menus.CopyRSPlot_ != nullptr)
        menus.CopyRSPlot_->setEnabled(!summary && (PageControl1->currentWidget() == TabSheet1 ||
                                                   PageControl1->currentWidget() == TabSheet2));
    for (QAction* item :
         {menus.CopyDesFS_, menus.CopyDesSS_, menus.CopyDesPlot_, menus.CopyOptPlot_, menus.Copy_TSD})
        if (item != nullptr)
            item->setEnabled(false);
    // What a report, a plot or the material manager on top showed goes.
    for (QMenu* menu : menus.richTextMenus())
        if (menu != nullptr)
            menu->menuAction()->setVisible(false);
    if (menus.Analysis_P != nullptr)
        menus.Analysis_P->menuAction()->setVisible(false);
    for (QAction* item : {menus.SaveReportAs, menus.Export1, menus.DES_Spectrum, menus.MASU_Data,
                          menus.MASU_Data_CSV, menus.FileManager1})
        if (item != nullptr)
            item->setVisible(false);
    // Printing follows the summary's Print Preview button, which follows the Summary tab.
    updateSummaryTools();
    for (QAction* item : {menus.PageSetup, menus.PrintPreview, menus.Print1})
        if (item != nullptr)
            item->setVisible(ToolButton2->isEnabled());
}

void registerRunSheetWindow(ChildRegistry& registry, std::function<RunSheetWindowHost()> host)
{
    // The host function is called anew for each window, so each gets a host of its own. Without a
    // function the window starts with an empty host, and materials() then falls back to the data
    // folders.
    registry.setFactory(ChildKind::RunSheet,
                        [host] { return new TFrmRUNSH(host ? host() : RunSheetWindowHost{}); });
}
