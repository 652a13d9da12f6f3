// The material manager's Tools page: bulk edits of the working table and the SCHOTT list.

#include "materials/TFrmMASU.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/MaterialModel.h"
#include "ui/ClipboardWatch.h"
#include "ui/MessageHelper.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <array>
#include <cmath>
#include <filesystem>

namespace {

// The wavelengths [nm] of the SCHOTT list.
constexpr std::array<double, 23> kSchottWavelengths = {
    248.3, 280.4, 296.7, 312.6, 334.1, 365.0, 404.7,  435.8,  480.0,  486.1,  546.1, 587.6,
    589.3, 632.8, 643.8, 656.3, 706.5, 852.1, 1014.0, 1060.0, 1529.6, 1970.1, 2325.4};

// Indexed by the step boxes: entry i must equal the text of item i in IncrBoxN and IncrBoxK, so a
// new step has to be added in both places and the clamp limit of 4 in the change handlers raised
// with it.
constexpr std::array<double, 5> kSteps = {0.00001, 0.0001, 0.001, 0.01, 0.1};

// Paints the editor's background through its own palette and stores the same colour in the
// "editorColour" property, so that the colour can be read back from the widget. Both must be set
// together or they drift apart.
void colourEditor(QDoubleSpinBox* editor, const QColor& colour)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, colour);
    editor->setPalette(palette);
    editor->setProperty("editorColour", colour);
}

} // namespace

// Builds the page from top to bottom, one group box per bulk edit. The signals are connected only
// at the end, when every widget exists and has its start value, so setting up the step boxes and
// editors runs no handler.
QWidget* TFrmMASU::buildToolsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    // Makes one box with a two-line label on the left and its button on the right. The button is
    // given the box as parent, which is how later code finds the box again through parentWidget().
    // The grid is returned so that a caller can add more cells to it.
    const auto group = [&](const QString& line1, const QString& line2, QPushButton* button) {
        auto* box = new QGroupBox(page);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(line1 + QLatin1Char('\n') + line2, box), 0, 0);
        grid->addWidget(button, 0, 1, Qt::AlignRight);
        grid->setColumnStretch(0, 1);
        button->setParent(box);
        button->setFixedWidth(80);
        layout->addWidget(box);
        return grid;
    };
    DelTabData = new QPushButton(QStringLiteral("Delete"));
    SRIto1 = new QPushButton(QStringLiteral("Set All"));
    SECto0 = new QPushButton(QStringLiteral("Set All"));
    SchottK = new QPushButton(QStringLiteral("SCHOTT"));
    group(QStringLiteral("Delete all records in the "), QStringLiteral("database table"), DelTabData);
    group(QStringLiteral("Set all Refractive Index"), QStringLiteral("values in the database table to 1.0"),
          SRIto1);
    QGridLayout* kGrid = group(QStringLiteral("Set all Extinction Coefficient"),
                               QStringLiteral("values in the database table to 0.0"), SECto0);
    // Moves the button into the box that group() has just made for SECto0, so this must come after
    // that call.
    SchottK->setParent(SECto0->parentWidget());
    kGrid->addWidget(SchottK, 0, 2);
    SchottK->setVisible(false); // the window never shows it

    // Builds one scaling box and hands the new widgets back through the pointer references, so the
    // same code fills the members for n and for k.
    const auto scaleGroup = [&](const QString& line1, QPushButton*& scale, QDoubleSpinBox*& multiply,
                                QDoubleSpinBox*& shift, QComboBox*& steps, QPushButton*& multButton,
                                QPushButton*& shiftButton) {
        scale = new QPushButton(QStringLiteral("Scale"));
        QGridLayout* grid = group(line1, QStringLiteral("values in the database table"), scale);
        QWidget* box = scale->parentWidget();
        multiply = new QDoubleSpinBox(box);
        shift = new QDoubleSpinBox(box);
        for (QDoubleSpinBox* e : {multiply, shift}) {
            e->setLocale(QLocale::c());
            e->setDecimals(5);
            e->setSingleStep(kSteps[0]);
            e->setFixedWidth(100);
            e->setAutoFillBackground(true);
        }
        // The factor cannot be negative, while the shift can: subtracting is adding a negative
        // number, so 0.25 is taken off by entering -0.25.
        multiply->setRange(0, 9.99999);
        shift->setRange(-9.99999, 9.99999);
        // With the factor editor enabled at 1.0, pressing Scale on a fresh page multiplies by one
        // and changes no value that already lies within 0 to 100.
        multiply->setValue(1.0);
        shift->setValue(1.0);
        steps = new QComboBox(box);
        steps->addItems({QStringLiteral("0.00001"), QStringLiteral("0.00010"), QStringLiteral("0.00100"),
                         QStringLiteral("0.01000"), QStringLiteral("0.10000")});
        steps->setCurrentIndex(0);
        multButton = new QPushButton(QStringLiteral("Multiply"), box);
        shiftButton = new QPushButton(QStringLiteral("Add/Subtract"), box);
        auto* row = new QHBoxLayout;
        row->addWidget(multButton);
        row->addWidget(multiply);
        row->addSpacing(12);
        row->addWidget(shiftButton);
        row->addWidget(shift);
        row->addSpacing(12);
        row->addWidget(new QLabel(QStringLiteral("Step"), box));
        row->addWidget(steps);
        row->addStretch(1);
        grid->addLayout(row, 1, 0, 1, 2);
    };
    scaleGroup(QStringLiteral("Scale up or down all Refractive Index"), ScaleN, MultiplyN, ShiftN, IncrBoxN,
               MultNbtn, ShiftNbtn);
    scaleGroup(QStringLiteral("Scale up or down all Extinction Coefficient"), ScaleK, MultiplyK, ShiftK,
               IncrBoxK, MultKbtn, ShiftKbtn);
    layout->addStretch(1);

    // The factor editors start enabled.
    setToolMode(MultiplyN, ShiftN);
    setToolMode(MultiplyK, ShiftK);

    connect(DelTabData, &QPushButton::clicked, this, [this] { DelTabDataClick(); });
    connect(SRIto1, &QPushButton::clicked, this, [this] { SRIto1Click(); });
    connect(SECto0, &QPushButton::clicked, this, [this] { SECto0Click(); });
    connect(SchottK, &QPushButton::clicked, this, [this] { SchottKClick(); });
    connect(ScaleN, &QPushButton::clicked, this, [this] { ScaleNClick(); });
    connect(ScaleK, &QPushButton::clicked, this, [this] { ScaleKClick(); });
    connect(MultNbtn, &QPushButton::clicked, this, [this] { MultNbtnClick(); });
    connect(ShiftNbtn, &QPushButton::clicked, this, [this] { ShiftNbtnClick(); });
    connect(MultKbtn, &QPushButton::clicked, this, [this] { MultKbtnClick(); });
    connect(ShiftKbtn, &QPushButton::clicked, this, [this] { ShiftKbtnClick(); });
    connect(IncrBoxN, &QComboBox::currentIndexChanged, this, [this](int i) { IncrBoxNChange(i); });
    connect(IncrBoxK, &QComboBox::currentIndexChanged, this, [this](int i) { IncrBoxKChange(i); });
    return page;
}

// Switches a pair of editors so that exactly one is enabled. There is no separate mode variable:
// ScaleNClick and ScaleKClick read the mode from the enabled state of the factor editor, so
// enabling an editor elsewhere would also change what Scale does.
void TFrmMASU::setToolMode(QDoubleSpinBox* enabled, QDoubleSpinBox* disabled)
{
    enabled->setEnabled(true);
    colourEditor(enabled, lime());
    disabled->setEnabled(false);
    colourEditor(disabled, QColor(128, 128, 128));
}

void TFrmMASU::MultNbtnClick()
{
    setToolMode(MultiplyN, ShiftN);
}

void TFrmMASU::ShiftNbtnClick()
{
    setToolMode(ShiftN, MultiplyN);
}

void TFrmMASU::MultKbtnClick()
{
    setToolMode(MultiplyK, ShiftK);
}

void TFrmMASU::ShiftKbtnClick()
{
    setToolMode(ShiftK, MultiplyK);
}

void TFrmMASU::IncrBoxNChange(int index)
{
    // Index 2 gives a step of 0.001. The clamp also turns the -1 that a combo box reports for no
    // selection into the first step instead of reading outside the array.
    const double step = kSteps[static_cast<std::size_t>(std::clamp(index, 0, 4))];
    MultiplyN->setSingleStep(step);
    ShiftN->setSingleStep(step);
}

void TFrmMASU::IncrBoxKChange(int index)
{
    const double step = kSteps[static_cast<std::size_t>(std::clamp(index, 0, 4))];
    MultiplyK->setSingleStep(step);
    ShiftK->setSingleStep(step);
}

// Empties the table first and then brings everything derived from it into line: grid, snapshot,
// hidden sheet, chart series, indicators and fields. The plot is redrawn only after the series are
// cleared and the display mode is set.
void TFrmMASU::DelTabDataClick()
{
    m_table->recreate();
    resetTableGrid();
    state.TableSnapshot.clear();
    copyTableToHiddenSheet();
    // The casts give the list one common element type, since the series pointers are not all of
    // the same class.
    for (QXYSeries* s : {static_cast<QXYSeries*>(Series1), static_cast<QXYSeries*>(Series2),
                         static_cast<QXYSeries*>(Series3), static_cast<QXYSeries*>(Series4)}) {
        s->clear();
        s->setVisible(false);
    }
    InitializeDISP();
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);
    viewSwitchCaption = QStringLiteral("Raw Data");
    setIndicators(0, red());
    SAVE_Button();
    // Display mode 0 applies while there is no regression target; otherwise the mode is the id of
    // the checked radio button.
    state.NKDisplayMode = state.RegressionTarget == 0 ? 0 : RadioGroup1->checkedId();
    PlotNKData();
    ToolButton14Click();
    for (int page : {PlotPage, NPage, KPage, ToolsPage})
        PageControl1->setTabVisible(page, false);
    Panel16->clear();
    Panel20->clear();
}

// Replaces every n (or every k) of the working table by change(value) clamped to [0, 100] and
// marks that quantity's model as stale.
void TFrmMASU::setAllValues(bool extinction, const std::function<double(double)>& change)
{
    // Works on a copy of the rows and writes them back in one call, so the table never holds a
    // half-changed column.
    std::vector<NKRow> rows = m_table->rows();
    for (NKRow& r : rows) {
        // The reference selects the column once; the other quantity of the row is written back
        // unchanged.
        double& v = extinction ? r.k : r.n;
        // The limits make an edit irreversible at the ends: 60 times 2 is stored as 100, and
        // halving that gives 50, not 60.
        v = change(v);
        if (v > 100)
            v = 100;
        if (!(v >= 0)) // below 0 or not a number
            v = 0;
    }
    m_table->replaceAll(rows);
    resetTableGrid();
    // The snapshot is read back from the table after the write, so the hidden sheet and the chart
    // points follow what the table really holds.
    state.TableSnapshot = m_table->rows();
    copyTableToHiddenSheet();
    QXYSeries* points = extinction ? static_cast<QXYSeries*>(Series2) : static_cast<QXYSeries*>(Series1);
    QLineSeries* line = extinction ? Series4 : Series3;
    // Only the edited quantity loses its line series and gets new points; the two series of the
    // other quantity are left alone.
    line->clear();
    line->setVisible(false);
    QList<QPointF> values;
    for (const NKRow& r : state.TableSnapshot)
        values.append({r.lambdaNm, extinction ? r.k : r.n});
    points->replace(values);

    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);
    viewSwitchCaption = QStringLiteral("Raw Data");
    selectFirstRow();
    // One number, 1 for n and 2 for k, serves as indicator number, as radio button id and as the
    // argument of RadioGroup1Click, so these three numberings must stay in step.
    const int quantity = extinction ? 2 : 1;
    setIndicators(quantity, red());
    SAVE_Button();
    Panel20->clear();
    // The mode is still that of the button checked before the edit; the edited quantity's own
    // button is checked further down.
    state.NKDisplayMode = state.RegressionTarget == 0 ? 0 : RadioGroup1->checkedId();
    PlotNKData();

    PageControl1->setTabVisible(extinction ? KPage : NPage, false);
    // Checking a button from code emits no clicked signal, so the click handler is called directly
    // afterwards.
    RadioGroup1->button(quantity)->setChecked(true);
    RadioGroup1Click(quantity);
    extinction ? Button10Click() : Button9Click();

    // Grid lines on the edited quantity's axis, and the chart out of any zoom.
    if (!extinction && LeftAxis->isVisible()) {
        LeftAxis->setGridLineVisible(true);
        RightAxis->setGridLineVisible(false);
        BottomAxis->setGridLineVisible(true);
    } else if (extinction && RightAxis->isVisible()) {
        LeftAxis->setGridLineVisible(false);
        RightAxis->setGridLineVisible(true);
        BottomAxis->setGridLineVisible(true);
    }
    Chart1UndoZoom();
}

void TFrmMASU::SRIto1Click()
{
    // The old value is ignored, so even an entry that is not a number ends up as 1.0.
    setAllValues(false, [](double) { return 1.0; });
}

void TFrmMASU::SECto0Click()
{
    setAllValues(true, [](double) { return 0.0; });
}

void TFrmMASU::ScaleNClick()
{
    // The enabled editor decides the operation. With the shift editor active at -0.5, an n of 1.5
    // becomes 1.0; with the factor editor active at 2, it becomes 3.0.
    const bool factor = MultiplyN->isEnabled();
    const double value = factor ? MultiplyN->value() : ShiftN->value();
    setAllValues(false, [factor, value](double v) { return factor ? v * value : v + value; });
}

void TFrmMASU::ScaleKClick()
{
    // Shifts below zero are cut off: a k of 0.02 shifted by -0.05 becomes 0, and shifting back by
    // 0.05 then gives 0.05.
    const bool factor = MultiplyK->isEnabled();
    const double value = factor ? MultiplyK->value() : ShiftK->value();
    setAllValues(true, [factor, value](double v) { return factor ? v * value : v + value; });
}

void TFrmMASU::SchottKClick()
{
    const std::string folder = dataFolders().SubstrateFilesFolder;
    // At most the first 12 characters are used as the file name. Folder and name are joined
    // without a separator, so the folder setting has to end in one.
    const std::string name = JvEdit1->text().left(12).toStdString();
    std::error_code error;
    if (folder.empty() || name.empty() || !std::filesystem::is_regular_file(folder + name, error))
        return;
    // The entry is loaded once; a file that fails its check gives one message and no list.
    MaterialModel model;
    // All values are collected here before the sheet is touched, so a failure at any wavelength
    // leaves the earlier list and the clipboard as they were.
    std::array<double, kSchottWavelengths.size()> k{};
    try {
        model.loadChecked(folder, name, false);
        // The model expects micrometres: 587.6 nm is passed as 0.5876.
        for (std::size_t i = 0; i < kSchottWavelengths.size(); ++i)
            k[i] = model.nkAt(kSchottWavelengths[i] / 1000.0).k;
    } catch (const FileIoError&) {
        showError(
            QString::fromStdString("The Substrate File " + name +
                                   " cannot be read. Check that the file is accessible. Operation Canceled."),
            this);
        return;
    } catch (const StratavueError& e) {
        showError(QString::fromUtf8(e.what()), this);
        return;
    }
    SCHOTT.clear();
    for (std::size_t i = 0; i < kSchottWavelengths.size(); ++i) {
        // Sheet rows count from 1, so 248.3 nm goes to row 1 and 2325.4 nm to row 23.
        const int row = static_cast<int>(i) + 1;
        SCHOTT.setText(row, 1, formatNumber(kSchottWavelengths[i], "0.0"));
        SCHOTT.setText(row, 2, formatNumber(k[i], "0.0000000000"));
    }
    // First row, first column, last row, last column: 23 rows by 2 columns, without headings.
    const GridSheet::Range range{1, 1, static_cast<int>(kSchottWavelengths.size()), 2};
    SCHOTT.setSelection(range);
    putGridCopyOnClipboard(SCHOTT, range);
}
