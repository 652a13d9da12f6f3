/*
 * Runs the window in which an n,k table is typed, imported, fitted and plotted. Edits go from the
 * grid model through postCell or insertPendingRow into NKWorkingTable and on to Update_Chart1,
 * which compares the rows with state.TableSnapshot and turns the indicators of changed quantities
 * red. A fit goes from Button12Click through Button8Click, which stores the model and turns its
 * indicators lime, to CalcTable2Data, which samples the curves; Save needs both quantities lime.
 * state.RegressionTarget (0 none, 1 n, 2 k) steers the fit controls, and m_settingModel is set
 * while code changes them.
 */
#include "materials/TFrmMASU.h"

#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TableDatabase.h"
#include "common/TypedNumberCheck.h"
#include "core/numerics/NumericState.h"
#include "materials/NKTextImport.h"
#include "materials/TFrmDelMS.h"
#include "ui/CellEntryTableView.h"
#include "ui/CheckedCellDelegate.h"
#include "ui/ChildRegistry.h"
#include "ui/HelpViewer.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/PlotLayoutOpener.h"
#include "ui/RichTextActions.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QLineF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The material manager as an opener of the plot layout dialog: the title rows of F1Book5,
// column 5, and its chart.
class MaterialManagerLayoutOpener : public PlotLayoutOpener
{
public:
    // The opener keeps a reference to the window and lives on the stack of the "Plot Layout"
    // handler, so it is valid for the duration of editLayout and must not be kept by the dialog.
    explicit MaterialManagerLayoutOpener(TFrmMASU& window) : m_window(window) {}
    Kind layoutKind() const override { return Kind::MaterialManager; }
    GridSheet* layoutStyleSheet() override { return &m_window.F1Book5; }
    int layoutStyleColumn() const override { return 5; }
    std::vector<QChart*> layoutCharts() override { return {m_window.Chart1, m_window.Chart2}; }
    // After the first activation FormActivate wires the summary editor again and, if the plot page
    // is shown, applies title and title font from F1Book5. That is how the accepted settings reach
    // the chart.
    void layoutAccepted() override { m_window.FormActivate(); }

private:
    TFrmMASU& m_window;
};

} // namespace

int& materialFitProgress()
{
    // One value shared by all callers, handed out by reference so that it can be written as well
    // as read. The constructor and the start of a fit set it to 0, and applyMainMenuRules copies
    // it to the progress bar.
    static int progress = 0;
    return progress;
}

namespace {

QString numberText(double value, const char* pattern)
{
    return QString::fromStdString(formatNumber(value, pattern));
}

} // namespace

// The working table's grid: the rows of MaSuData and, while one is being entered, a new row.
class NKTableModel : public QAbstractTableModel
{
public:
    explicit NKTableModel(TFrmMASU& form) : m_form(form) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A row being entered is shown after the stored rows, at index table().rowCount(). The
        // other methods recognise it by a row number that is not below that count.
        return parent.isValid() ? 0 : m_form.table().rowCount() + (pending ? 1 : 0);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        static const char* titles[3] = {"Lambda [nm]", "Refr. Index", "Extin. Coeff."};
        return QString::fromLatin1(titles[section]);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const int row = index.row();
        if (row >= m_form.table().rowCount())
            return pendingText[index.column()];
        const NKRow& r = m_form.table().rows()[static_cast<std::size_t>(row)];
        const double value = index.column() == 0 ? r.lambdaNm : index.column() == 1 ? r.n : r.k;
        // The display rounds: an n of 1.2345678 shows as 1.23457. The editor gets the General form
        // instead, so that committing an untouched cell does not store the shortened display text.
        if (role == Qt::EditRole)
            return numberText(value, "General");
        static const char* formats[3] = {"0.00", "0.00000", "0.0000000000"};
        return numberText(value, formats[index.column()]);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // setTargetRights fills readOnlyColumns; while k is fitted, the wavelength and n columns
        // are locked.
        if (!readOnlyColumns[static_cast<std::size_t>(index.column())])
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const int row = index.row();
        QString refusal;
        if (row >= m_form.table().rowCount()) {
            // The text is kept before any check, so a refused new row still holds what was typed
            // and can be corrected.
            pendingText[index.column()] = value.toString().trimmed();
            // The new row that Enter opened, left before anything was typed into it: nothing to
            // post and nothing to complain of; it stays open for the next row.
            if (pendingText[0].isEmpty() && pendingText[1].isEmpty() && pendingText[2].isEmpty())
                return true;
            // A new row cannot be stored without its wavelength, the key of the table. Typing 1.5
            // under n first leaves the text waiting in pendingText[1]; entering 550 as the
            // wavelength then posts both together.
            if (index.column() != 0 && pendingText[0].isEmpty()) {
                emit dataChanged(index, index);
                return true;
            }
            refusal = m_form.insertPendingRow(pendingText[0], pendingText[1], pendingText[2]);
        } else {
            // On success postCell and insertPendingRow reset the model and select the row at its
            // new place. From here on `index` is stale and must not be used, which is also why no
            // dataChanged follows.
            refusal = m_form.postCell(row, index.column(), value.toString());
        }
        // The grid's editor checked the entry before it came here (cellRefusal); what is left is a
        // table that could not store it. The message comes once and the cell keeps its value.
        if (!refusal.isEmpty()) {
            showError(refusal, &m_form);
            return false;
        }
        return true;
    }

    void reset()
    {
        // A model reset makes the view read everything again and drops its current index. Callers
        // that want to keep the user's place have to set the current index afterwards.
        beginResetModel();
        endResetModel();
    }

    bool pending = false;
    // Raw text of the row being entered, by column. It stays text until the wavelength arrives,
    // because an empty cell must remain distinct from a typed 0.
    QString pendingText[3];
    std::array<bool, 3> readOnlyColumns{};

private:
    TFrmMASU& m_form;
};

// The sampled-model table's grid (read-only).
class NKRowsModel : public QAbstractTableModel
{
public:
    // The model refers to the caller's vector and copies nothing. The vector must outlive the
    // model, and a change to it has to be followed by reset(), or the view goes on with the old
    // row count.
    explicit NKRowsModel(const std::vector<NKRow>& rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Vertical)
            return section + 1;
        static const char* titles[3] = {"Lambda [nm]", "Refr. Index", "Extin. Coeff."};
        return QString::fromLatin1(titles[section]);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const NKRow& r = m_rows[static_cast<std::size_t>(index.row())];
        static const char* formats[3] = {"0.00", "0.00000", "0.0000000000"};
        const double value = index.column() == 0 ? r.lambdaNm : index.column() == 1 ? r.n : r.k;
        return numberText(value, formats[index.column()]);
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<NKRow>& m_rows;
};

namespace {

// A read-only grid sheet shown in a table view.
class SheetModel : public QAbstractTableModel
{
public:
    // The sheet is held by reference, so it must outlive the model, and reset() is due after it
    // has been filled. The number of headings fixes the number of columns, whatever the sheet
    // holds beyond them.
    explicit SheetModel(const GridSheet& sheet, QStringList headings) : m_sheet(sheet), m_headings(headings)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_sheet.maxRow();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_headings.size());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return orientation == Qt::Horizontal ? QVariant(m_headings.value(section)) : QVariant(section + 1);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Sheet cells count from 1 and model indexes from 0: index (0, 0) is row 1, column 1 of
        // the sheet.
        return QString::fromStdString(m_sheet.text(index.row() + 1, index.column() + 1));
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const GridSheet& m_sheet;
    QStringList m_headings;
};

void resetSheetView(QTableView* view)
{
    // The reset comes first because it discards the current index and picks up a changed row
    // count; the first cell is selected after that.
    if (auto* model = dynamic_cast<SheetModel*>(view->model()))
        model->reset();
    view->setCurrentIndex(view->model()->index(0, 0));
    view->scrollToTop();
}

std::optional<double> parsedCell(const QString& text, bool& valid)
{
    // Two outcomes return no value, and `valid` tells them apart: blank text gives nullopt with
    // valid true, "abc" gives nullopt with valid false. Callers that take nullopt for an empty
    // cell, and so for a default, have to look at `valid` first.
    valid = true;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    double value = 0.0;
    if (!parseNumber(trimmed.toStdString(), value)) {
        valid = false;
        return std::nullopt;
    }
    return value;
}

QLabel* makePanel(QWidget* parent, const QString& text = {}, int width = 0)
{
    auto* panel = new QLabel(text, parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    if (width > 0)
        panel->setFixedWidth(width);
    return panel;
}

void setPanelColour(QLabel* panel, const QColor& colour)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    // The colour is also stored as a property, because indicatorColour reads it back from there. A
    // panel coloured by its palette alone would not count in SAVE_Button.
    panel->setProperty("panelColour", colour);
}

} // namespace

// --- creation -------------------------------------------------------------------------------

TFrmMASU::TFrmMASU(MaterialManagerHost host, QWidget* parent)
    : MdiChild(ChildKind::MaterialManager, parent), m_host(std::move(host))
{
    // The table has to exist before buildWindow, since the grid model asks it for its row count as
    // soon as the view is attached.
    m_table = std::make_unique<NKWorkingTable>(kMaterialTablesAlias);
    setWindowTitle(QStringLiteral("Material and Substrate Manager"));
    resize(m_host.windowWidth > 0 ? m_host.windowWidth : 984,
           m_host.windowHeight > 0 ? m_host.windowHeight : 660);
    materialFitProgress() = 0;

    // F1Book5 serves two purposes. Columns 1 to 3 mirror the working table, while rows 1 to 5 of
    // columns 4 and 5 hold the title settings as label and value. Code that clears or resizes the
    // sheet must leave those five rows of settings in place.
    F1Book5.setMaxRow(5);
    F1Book5.setMaxCol(5);
    const char* labels[5] = {"Default Chart Title", "Default Chart Title Str", "Chart Title",
                             "Default Title Font", "Title Font Str"};
    for (int r = 1; r <= 5; ++r)
        F1Book5.setText(r, 4, labels[r - 1]);
    F1Book5.setText(1, 5, "Yes");
    // "Yes" here means that the default title font is in use. The font in row 5 is written in
    // either case, and applyChartTitle reads it when this cell says anything but "Yes".
    F1Book5.setText(4, 5, m_host.titleFontSpec == m_host.defaultTitleFont ? "Yes" : "No");
    F1Book5.setText(5, 5, m_host.titleFontSpec);
    // F1Book1 and F1Book3 take the coefficients of n and k in two columns; F1Book2 and F1Book4
    // take the point lists in five. showEquation keeps the same minimum of ten rows.
    for (GridSheet* sheet : {&F1Book1, &F1Book2, &F1Book3, &F1Book4}) {
        sheet->setMaxRow(10);
        sheet->setMaxCol(sheet == &F1Book1 || sheet == &F1Book3 ? 2 : 5);
    }

    SCHOTT.setMaxRow(23);
    SCHOTT.setMaxCol(2);
    openWindowUses = [this] { return registryWindowUses(); };
    runModal = [](QDialog& dialog) { dialog.exec(); };
    FrmDelMS = new TFrmDelMS(this);

    buildWindow();
    Update_ComboBox1(); // the substrate box lists the substrate library from the start
    applyChartLook();
    PageControl1->setVisible(false);
    PageControl1->setTabVisible(HiddenPage, false);

    // The database table can still hold rows of an earlier window, so both tables are emptied
    // before the grid reads them. InitializeDISP and SAVE_Button come last because they set
    // controls that buildWindow has created.
    m_table->recreate();
    m_table->rebuildPlot({});
    m_tableModel->reset();
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);
    InitializeDISP();
    SAVE_Button();
}

TFrmMASU::~TFrmMASU()
{
    // An editor still open in the table is dropped: committing it while the window goes would
    // post into a table that no longer exists.
    if (DBGrid1 != nullptr)
        DBGrid1->reset();
}

QWidget* TFrmMASU::buildTopPanel()
{
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(4, 2, 4, 2);

    // Library and file commands.
    auto* library = new QGroupBox(QStringLiteral("Library"), top);
    auto* lib = new QGridLayout(library);
    Button6 = new QPushButton(QStringLiteral("Material Library"), library);
    Button7 = new QPushButton(QStringLiteral("Substrate Library"), library);
    Button16 = new QPushButton(QStringLiteral("Open"), library);
    Button17 = new QPushButton(QStringLiteral("Save"), library);
    Button3 = new QPushButton(QStringLiteral("Delete"), library);
    Button11 = new QPushButton(QStringLiteral("New"), library);
    JvEdit1 = new QLineEdit(library);
    // Twelve characters is the limit for names throughout: the list selection below and
    // importTextFile cut theirs to the same length.
    JvEdit1->setMaxLength(12);
    JvEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9.a-zA-Z\\-_@#$%&()\\[\\]?]{0,12}")), JvEdit1));
    JvEdit1->setPlaceholderText(QStringLiteral("Name"));
    FileListBox1 = new QListWidget(library);
    FileListBox1->setFixedHeight(52);
    lib->setContentsMargins(4, 4, 4, 4);
    lib->setSpacing(3);
    lib->addWidget(Button6, 0, 0, 1, 2);
    lib->addWidget(Button7, 0, 2, 1, 2);
    lib->addWidget(Button16, 1, 0);
    lib->addWidget(Button17, 1, 1);
    lib->addWidget(Button3, 1, 2);
    lib->addWidget(Button11, 1, 3);
    lib->addWidget(JvEdit1, 2, 0, 1, 4);
    lib->addWidget(FileListBox1, 3, 0, 1, 4);
    for (QPushButton* b : {Button16, Button17, Button3, Button11})
        b->setMinimumWidth(50);
    library->setFixedWidth(270);
    row->addWidget(library);
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(Button16, &QPushButton::clicked, this, [this] { Button16Click(); });
    connect(Button17, &QPushButton::clicked, this, [this] { Button17Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // The focus test keeps the name from being overwritten when code changes the list.
    // chooseLibrary clears and refills it, which can change the current text too; a selection the
    // user makes in the list has the focus.
    connect(FileListBox1, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        if (FileListBox1->hasFocus())
            JvEdit1->setText(text.left(12));
    });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, [this] { FileListBox1DblClick(); });

    // Range and display choice.
    auto* range = new QGroupBox(QStringLiteral("Range"), top);
    auto* rg = new QGridLayout(range);
    Button14 = new QPushButton(QStringLiteral("Test Range"), range);
    JvEdit2 = new QDoubleSpinBox(range);
    JvEdit3 = new QDoubleSpinBox(range);
    for (QDoubleSpinBox* e : {JvEdit2, JvEdit3}) {
        // The C locale fixes the point as decimal separator, whatever the system's settings.
        e->setLocale(QLocale::c());
        e->setDecimals(2);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setFixedWidth(80);
    }
    // The two limits are offset by one, so that some valid MAX lies above any MIN that can be
    // typed, and the other way round. rangeEditFinished enforces the order of the two values.
    JvEdit2->setRange(1, 99999);
    JvEdit3->setRange(2, 100000);
    JvEdit2->setValue(300);
    JvEdit3->setValue(3000);
    rg->addWidget(Button14, 0, 0, 1, 2);
    rg->addWidget(new QLabel(QStringLiteral("Lambda MIN [nm]"), range), 1, 0);
    rg->addWidget(JvEdit2, 1, 1);
    rg->addWidget(new QLabel(QStringLiteral("  Lambda MAX [nm]"), range), 2, 0);
    rg->addWidget(JvEdit3, 2, 1);
    RadioGroup1 = new QButtonGroup(range);
    const char* displays[3] = {"(n) and (k)", "(n)", "(k)"};
    auto* displayRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(displays[i]), range);
        RadioGroup1->addButton(b, i);
        displayRow->addWidget(b);
    }
    RadioGroup1->button(0)->setChecked(true);
    rg->addLayout(displayRow, 3, 0, 1, 2);
    rg->setContentsMargins(4, 4, 4, 4);
    rg->setSpacing(3);
    displayRow->setSpacing(2);
    range->setFixedWidth(215);
    row->addWidget(range);
    connect(Button14, &QPushButton::clicked, this, [this] { Button14Click(); });
    connect(RadioGroup1, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(id); });
    for (QDoubleSpinBox* e : {JvEdit2, JvEdit3}) {
        // An edited range makes the plotted curves outdated. While this flag is set,
        // applyMainMenuRules keeps Save off; Test Range and Regression clear it once they have
        // sampled again. setRange blocks this signal, so a range taken from the table does not
        // count as an edit.
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] { state.MaSuReplotNeeded = true; });
        e->installEventFilter(this);
    }
    connect(JvEdit2, &QDoubleSpinBox::editingFinished, this, [this] { rangeEditFinished(true); });
    connect(JvEdit3, &QDoubleSpinBox::editingFinished, this, [this] { rangeEditFinished(false); });

    // Regression.
    auto* regression = new QGroupBox(QStringLiteral("Regression Parameters"), top);
    auto* g = new QGridLayout(regression);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    Button12 = new QPushButton(QStringLiteral("Regression"), regression);
    RadioGroup2 = new QButtonGroup(regression);
    const char* models[3] = {"Rational", "Polynomial", "Linear"};
    auto* modelColumn = new QVBoxLayout;
    modelColumn->addWidget(Button12);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(models[i]), regression);
        // The button ids 0, 1 and 2 are the indexes RadioGroup2Click branches on and the values
        // kept in NModelChoice and KModelChoice, so the order of the captions must not change
        // alone.
        RadioGroup2->addButton(b, i);
        modelColumn->addWidget(b);
    }
    RadioGroup2->button(0)->setChecked(true);
    g->addLayout(modelColumn, 0, 0, 5, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("   Constant term"), regression);
    SpinEdit1Label = new QLabel(QStringLiteral("   Degree of numerator"), regression);
    SpinEdit1 = new QSpinBox(regression);
    SpinEdit2 = new QSpinBox(regression);
    auto* denominatorLabel = new QLabel(QStringLiteral("   Degree of denominator"), regression);
    for (QSpinBox* s : {SpinEdit1, SpinEdit2})
        s->setRange(1, 14);
    Button9 = new QPushButton(QStringLiteral("[ n ]"), regression);
    Button10 = new QPushButton(QStringLiteral("[ k ]"), regression);
    Panel28 = makePanel(regression, {}, 60);
    // The indicators are thin bars above and below each column.
    Panel29 = makePanel(regression, {}, 60);
    Panel30 = makePanel(regression, {}, 60);
    Panel31 = makePanel(regression, {}, 60);
    for (QLabel* p : {Panel28, Panel29, Panel30, Panel31})
        p->setFixedHeight(6);
    Panel7 = makePanel(regression, {}, 60);
    Panel8 = makePanel(regression, {}, 60);
    Panel9 = makePanel(regression, {}, 60);
    Panel10 = makePanel(regression, {}, 60);
    Panel11 = makePanel(regression, {}, 60);
    Panel12 = makePanel(regression, {}, 60);
    for (QPushButton* b : {Button9, Button10})
        b->setFixedWidth(60);
    g->addWidget(Panel28, 0, 3);
    g->addWidget(Panel29, 0, 4);
    g->addWidget(Button9, 1, 3);
    g->addWidget(Button10, 1, 4);
    g->addWidget(CheckBox1, 2, 1);
    g->addWidget(Panel7, 2, 3);
    g->addWidget(Panel10, 2, 4);
    g->addWidget(SpinEdit1Label, 3, 1);
    g->addWidget(SpinEdit1, 3, 2);
    g->addWidget(Panel8, 3, 3);
    g->addWidget(Panel11, 3, 4);
    g->addWidget(denominatorLabel, 4, 1);
    g->addWidget(SpinEdit2, 4, 2);
    g->addWidget(Panel9, 4, 3);
    g->addWidget(Panel12, 4, 4);
    g->addWidget(Panel30, 5, 3);
    g->addWidget(Panel31, 5, 4);
    // The denominator's label has no member of its own. It travels as a property of its spin box,
    // and RadioGroup2Click fetches it there to show or hide the two together.
    SpinEdit2->setProperty("label", QVariant::fromValue<QObject*>(denominatorLabel));

    Panel17 = makePanel(regression, QStringLiteral("R-squared"), 110);
    Panel20 = makePanel(regression, {}, 80);
    Panel15 = makePanel(regression, QStringLiteral("Data Points Count"), 110);
    Panel16 = makePanel(regression, QStringLiteral("0"), 80);
    auto* results = new QGridLayout;
    results->addWidget(Panel17, 0, 0);
    results->addWidget(Panel20, 0, 1);
    results->addWidget(Panel15, 0, 2);
    results->addWidget(Panel16, 0, 3);
    results->setHorizontalSpacing(2);
    g->addLayout(results, 6, 0, 1, 5);
    g->setContentsMargins(4, 4, 4, 4);
    row->addWidget(regression, 1);

    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    // idClicked and clicked answer the user, not setChecked, so code that checks a button calls
    // the handler itself.
    connect(RadioGroup2, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup2Click(id); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    // Unlike the buttons, a spin box also emits valueChanged when code calls setValue or
    // setMinimum. Code that does so sets m_settingModel, on which SpinEditChange returns at once.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEditChange(); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { SpinEditChange(); });
    Button12->setEnabled(false);
    return top;
}

QWidget* TFrmMASU::buildLeftPanel()
{
    auto* left = new QWidget(this);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(2, 0, 2, 0);
    DBNavigator1 = new QToolBar(left);
    DBNavigator1->setIconSize(QSize(12, 12));
    const QString buttons[10] = {QStringLiteral("|\u25C0"), QStringLiteral("\u25C0"),
                                 QStringLiteral("\u25B6"),  QStringLiteral("\u25B6|"),
                                 QStringLiteral("+"),       QStringLiteral("\u2212"),
                                 QStringLiteral("\u25B2"),  QStringLiteral("\u2714"),
                                 QStringLiteral("\u2716"),  QStringLiteral("\u21BB")};
    const char* hints[10] = {"First record",  "Prior record", "Next record", "Last record", "Insert record",
                             "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};
    // The position of a button is its command: navigatorAction switches on this index, and
    // setTargetRights hides buttons 4 and 5. A button added in between would shift them all.
    for (int i = 0; i < 10; ++i) {
        QAction* a = DBNavigator1->addAction(buttons[i]);
        a->setToolTip(QString::fromLatin1(hints[i]));
        navigatorButtons.push_back(a);
        connect(a, &QAction::triggered, this, [this, i] { navigatorAction(i); });
    }
    column->addWidget(DBNavigator1);

    m_tableModel = new NKTableModel(*this);
    // Tab and Enter move on to the next cell although each posted value re-reads the table.
    auto* entryGrid = new CellEntryTableView(left);
    DBGrid1 = entryGrid;
    DBGrid1->setModel(m_tableModel);
    // The delegate asks cellRefusal about the text before it reaches the model, so a wrong entry
    // is reported while the editor is still there. setData then has to deal with what could not be
    // stored.
    DBGrid1->setItemDelegate(new CheckedCellDelegate(DBGrid1, [this](const QModelIndex& cell, const QString& text) {
        return cellRefusal(cell.row(), cell.column(), text);
    }));
    // Tab or Enter past the last cell of a row typed as new, or of the last row, starts a new row,
    // so that rows are typed one after the other without "+".
    entryGrid->setRowEndHandler([this](const QModelIndex& at) {
        // No row is opened when the wavelength column is locked, when the table is full, or when
        // the cell left is itself in a row that is still being entered.
        if (m_tableModel->readOnlyColumns[0] || m_table->rowCount() >= NKWorkingTable::MaxRows ||
            at.row() >= m_table->rowCount())
            return false;
        // A typed row is sorted in at once and need not be the last one. Typing 450 into a table
        // of 400 and 500 puts it at index 1; m_typedRowLambda still identifies it, so typing goes
        // on with a new row instead of moving to 500.
        const bool typedRow =
            m_typedRowLambda && m_table->rows()[static_cast<std::size_t>(at.row())].lambdaNm == *m_typedRowLambda;
        if (!typedRow && at.row() != m_table->rowCount() - 1)
            return false;
        navigatorAction(4);
        return true;
    });
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid1->horizontalHeader()->setMinimumSectionSize(60);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->installEventFilter(this);
    // The model reads m_plotRows in place, so changes to that vector are followed by
    // m_plotModel->reset().
    m_plotModel = new NKRowsModel(m_plotRows);
    DBGrid2 = new QTableView(left);
    DBGrid2->setModel(m_plotModel);
    DBGrid2->verticalHeader()->setDefaultSectionSize(20);
    DBGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(DBGrid1, 1);
    column->addWidget(DBGrid2, 1);
    Panel79 = new QLabel(QStringLiteral("0"), left);
    Panel79->setVisible(false);
    left->setFixedWidth(372);
    return left;
}

void TFrmMASU::buildPages()
{
    PageControl1 = new QTabWidget(this);
    // Plot.
    Chart1 = new QChart;
    Chart1->legend()->hide();
    // Series1 and Series2 are the table's points for n and k, Series3 and Series4 the sampled
    // model curves. Red belongs to n and the left axis, blue to k and the right axis.
    Series1 = new QScatterSeries;
    Series2 = new QScatterSeries;
    Series3 = new QLineSeries;
    Series4 = new QLineSeries;
    for (QScatterSeries* s : {Series1, Series2}) {
        s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        s->setMarkerSize(7);
        s->setBorderColor(Qt::transparent);
    }
    Series1->setColor(Qt::red);
    Series2->setColor(Qt::blue);
    Series3->setPen(QPen(Qt::red, 1.5));
    Series4->setPen(QPen(Qt::blue, 1.5));
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series1, Series2, Series3, Series4})
        Chart1->addSeries(s);
    BottomAxis = new QValueAxis;
    LeftAxis = new QValueAxis;
    RightAxis = new QValueAxis;
    BottomAxis->setTitleText(QStringLiteral("Wavelength (nm)"));
    LeftAxis->setTitleText(QStringLiteral("Refractive Index (n)"));
    RightAxis->setTitleText(QStringLiteral("Extinction Coefficient (k)"));
    QFont axisFont = BottomAxis->titleFont();
    axisFont.setPointSize(10);
    for (QValueAxis* a : {BottomAxis, LeftAxis, RightAxis})
        a->setTitleFont(axisFont);
    LeftAxis->setTitleBrush(Qt::red);
    RightAxis->setTitleBrush(Qt::blue);
    Chart1->addAxis(BottomAxis, Qt::AlignBottom);
    Chart1->addAxis(LeftAxis, Qt::AlignLeft);
    Chart1->addAxis(RightAxis, Qt::AlignRight);
    // A series can be attached to an axis once both belong to the chart, so addSeries and addAxis
    // have to come before this. Points and curve of one quantity share a value axis and are
    // therefore scaled alike.
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series1, Series3}) {
        s->attachAxis(BottomAxis);
        s->attachAxis(LeftAxis);
    }
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series2, Series4}) {
        s->attachAxis(BottomAxis);
        s->attachAxis(RightAxis);
    }
    Chart1View = new QChartView(Chart1);
    Chart1View->setRenderHint(QPainter::Antialiasing);
    Chart1View->setRubberBand(QChartView::RectangleRubberBand);
    connect(BottomAxis, &QValueAxis::rangeChanged, this, [this] {
        // A zoomed chart keeps a fixed number of labels: the fine increments of 0.001 nm,
        // 0.0001 and 0.000001 would put thousands of labels on a zoomed axis.
        if (!Chart1->isZoomed())
            return;
        for (QValueAxis* a : {BottomAxis, LeftAxis, RightAxis}) {
            a->setTickType(QValueAxis::TicksFixed);
            a->setTickCount(9);
        }
    });
    PageControl1->addTab(Chart1View, QStringLiteral("Plot"));

    // ( n ) and ( k ).
    const auto modelPage = [this](QTextEdit*& view, QTableView*& coefView, QTableView*& dataView,
                                  GridSheet& coefSheet, GridSheet& dataSheet, bool extinction) {
        // The view pointers are references to the window's members and are set here, so one
        // function builds both the n and the k page. The sheet models refer to the sheets passed
        // in, which showEquation fills later.
        auto* page = new QWidget(PageControl1);
        auto* layout = new QVBoxLayout(page);
        view = new QTextEdit(page);
        view->setReadOnly(true);
        view->setFixedHeight(150);
        layout->addWidget(view);
        auto* sheets = new QHBoxLayout;
        coefView = new QTableView(page);
        coefView->setModel(new SheetModel(
            coefSheet, {QStringLiteral("Formula\nCoeff."), QStringLiteral("Calculated value")}));
        coefView->setFixedWidth(230);
        dataView = new QTableView(page);
        dataView->setModel(new SheetModel(
            dataSheet,
            {QStringLiteral("Data\nPoints"), QStringLiteral("Lambda\n(mic)"),
             extinction ? QStringLiteral("Ext. Coeff.\nMeasured") : QStringLiteral("Refr. Index\nMeasured"),
             extinction ? QStringLiteral("Ext. Coeff.\nCalculated")
                        : QStringLiteral("Refr. Index\nCalculated"),
             QStringLiteral("Residual")}));
        dataView->setMinimumWidth(330);
        for (QTableView* v : {coefView, dataView}) {
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->verticalHeader()->setDefaultSectionSize(20);
            v->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        }
        dataView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        coefView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        coefView->horizontalHeader()->setStretchLastSection(true);
        coefView->setColumnWidth(0, 70);
        sheets->addWidget(coefView);
        sheets->addWidget(dataView, 1);
        layout->addLayout(sheets, 1);
        return page;
    };
    PageControl1->addTab(modelPage(RV1, F1Book1View, F1Book2View, F1Book1, F1Book2, false),
                         QStringLiteral("( n )"));
    PageControl1->addTab(modelPage(RV2, F1Book3View, F1Book4View, F1Book3, F1Book4, true),
                         QStringLiteral("( k )"));
    // Pages are addressed by their index, so the order of these addTab calls must agree with the
    // page constants. Plot is 0, the two model pages are 1 and 2, and Tools is 8. Loops over 1 to
    // 7 elsewhere hide everything between Plot and Tools.
    PageControl1->addTab(buildCurvePage(), QStringLiteral("T (%)"));
    PageControl1->addTab(new QWidget(PageControl1), QStringLiteral("R (%)"));
    PageControl1->addTab(buildDataPage(), QStringLiteral("Data"));
    PageControl1->addTab(buildSummaryPage(), QStringLiteral("Summary"));
    PageControl1->addTab(buildHiddenPage(), QStringLiteral("Hidden"));
    PageControl1->addTab(buildToolsPage(), QStringLiteral("Tools"));
    // The pages start hidden; showTabsForRows, importTextFile and the fit bring up those that have
    // something to show.
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
}

void TFrmMASU::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bars = new QVBoxLayout;
    bars->setSpacing(0);
    ToolBar1 = new QToolBar(QStringLiteral("Main"), this);
    ToolBar2 = new QToolBar(QStringLiteral("Formatting"), this);
    ToolButton1 = ToolBar1->addAction(QStringLiteral("Save Summary"));
    ToolButton2 = ToolBar1->addAction(QStringLiteral("Print Preview"));
    ToolButton3 = ToolBar1->addAction(QStringLiteral("Print"));
    ToolButton12 = ToolBar1->addAction(QStringLiteral("Delete Summary"));
    buildSummaryTools();
    ToolBar1->addSeparator();
    ToolButton14 = ToolBar1->addAction(QStringLiteral("n Grid"));
    ToolButton14->setToolTip(QStringLiteral("Refractive Index (n) Grid On/Off"));
    ToolButton15 = ToolBar1->addAction(QStringLiteral("Plot Layout"));
    ToolButton15->setToolTip(QStringLiteral("Edit Plot Layout"));
    ToolButton16 = ToolBar1->addAction(QStringLiteral("k Grid"));
    ToolButton16->setToolTip(QStringLiteral("Extinction Coefficient (k) Grid On/Off"));
    // The summary's tool buttons follow the timer's rules.
    for (QAction* a : {ToolButton1, ToolButton2, ToolButton3, ToolButton12, ToolButton5, ToolButton6,
                       ToolButton31, ToolButton32})
        a->setEnabled(false);
    // The plot layout dialog is the one the main window gave the registry.
    const ChildRegistry* registry = ChildRegistry::current();
    // The button is enabled according to the registry's state at this moment. The handler looks
    // the registry and its dialog up again, because either may be gone by the time of the click.
    ToolButton15->setEnabled(registry != nullptr && registry->plotLayoutDialog() != nullptr);
    connect(ToolButton15, &QAction::triggered, this, [this] {
        MaterialManagerLayoutOpener opener(*this);
        if (const ChildRegistry* registry = ChildRegistry::current();
            registry && registry->plotLayoutDialog())
            registry->plotLayoutDialog()->editLayout(opener);
    });
    connect(ToolButton14, &QAction::triggered, this, [this] { ToolButton14Click(); });
    connect(ToolButton16, &QAction::triggered, this, [this] { ToolButton16Click(); });
    const char* appends[9] = {"Extract n&&k", "n&&k Table", "n&&k Plot", "n data",   "n Plot",
                              "k data",       "k Plot",     "n&&k Extr", "Plot Extr"};
    for (const char* caption : appends) {
        QAction* a = ToolBar2->addAction(QString::fromLatin1(caption)); // "&&" shows as one ampersand
        a->setEnabled(false);
        appendButtons.push_back(a);
    }
    connectAppendButtons();
    ToolBar2->addSeparator();
    HelpMASU = ToolBar2->addAction(QStringLiteral("Help"));
    connect(HelpMASU, &QAction::triggered, this, [this] { HelpMASUClick(); });
    bars->addWidget(ToolBar1);
    bars->addWidget(ToolBar2);
    layout->addLayout(bars);

    layout->addWidget(buildTopPanel());
    buildPages();
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(buildLeftPanel(), 0, Qt::AlignLeft);
    body->addWidget(PageControl1, 1);
    auto* bodyWidget = new QWidget(this);
    bodyWidget->setLayout(body);
    layout->addWidget(bodyWidget, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    PB1 = new QProgressBar(StatusBar1);
    PB1->setFixedSize(380, 10);
    PB1->setTextVisible(false);
    // The scale of 0 to 1000 is the one applyMainMenuRules expects. CalcTable2Data may change it
    // while sampling and puts it back.
    PB1->setRange(0, 1000);
    PB1->setValue(0);
    StatusBar1->addPermanentWidget(PB1);
    layout->addWidget(StatusBar1);
}

void TFrmMASU::applyChartLook()
{
    const MaterialChartLook look = m_host.chartLook ? m_host.chartLook() : MaterialChartLook{};
    for (QChart* chart : {Chart1, Chart2}) {
        if (!chart)
            continue;
        if (look.gradientVisible && look.gradientDirection == 4) {
            // The gradient uses the chart's unit square, where a corner lies sqrt(0.5) = 0.707
            // from the centre. A radius of 0.71 therefore lets the end colour arrive right at the
            // corners.
            QRadialGradient gradient(0.5, 0.5, 0.71); // from the centre
            gradient.setCoordinateMode(QGradient::ObjectMode);
            gradient.setColorAt(0, look.gradientStartColor);
            gradient.setColorAt(1, look.gradientEndColor);
            chart->setBackgroundBrush(gradient);
        } else if (look.gradientVisible) {
            // 0 top-bottom, 1 bottom-top, 2 left-right, 3 right-left, 5 from the top left,
            // 6 from the bottom left, in the chart's own unit square.
            static const QLineF kDirections[] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0},
                                                 {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 0}};
            // A direction beyond the table is clamped, so 9 is drawn as 6. Entry 4 merely keeps
            // the later indexes in place, since that direction is handled by the radial branch
            // above.
            const QLineF line = kDirections[std::clamp(look.gradientDirection, 0, 6)];
            QLinearGradient gradient(line.p1(), line.p2());
            gradient.setCoordinateMode(QGradient::ObjectMode);
            gradient.setColorAt(0, look.gradientStartColor);
            gradient.setColorAt(1, look.gradientEndColor);
            chart->setBackgroundBrush(gradient);
        } else {
            chart->setBackgroundBrush(look.color);
        }
        chart->setPlotAreaBackgroundBrush(look.backColor);
        // Without a look from the host the plot area has no background of its own and the chart's
        // shows through.
        chart->setPlotAreaBackgroundVisible(m_host.chartLook != nullptr);
    }
}

void TFrmMASU::setMeasuredCurveCaption(const QString& name)
{
    const bool reflectance = curveQuantity == MeasuredQuantity::Reflectance;
    // An empty name gives the tab its standard caption back. Which of the two tabs is meant
    // follows from curveQuantity, so that must be set before this call.
    PageControl1->setTabText(
        reflectance ? RPage : TPage,
        name.isEmpty() ? (reflectance ? QStringLiteral("R (%)") : QStringLiteral("T (%)")) : name);
}

// --- activation, title, library --------------------------------------------------------------

void TFrmMASU::FormActivate()
{
    WireSummaryEditor();
    // The first activation runs the Open handler with the name AIR in library 1, then empties the
    // table and the name again. FirstActivationDone is set at the end on purpose: until then
    // showTabsForRows and importTextFile do not make the page control visible for this passing
    // content.
    if (!state.FirstActivationDone) {
        state.MaSuLibraryKind = 1;
        chooseLibrary(1);
        JvEdit1->setText(QStringLiteral("AIR"));
        Button16Click();
        NewMaSu();
        JvEdit1->clear();
        state.FirstActivationDone = true;
        F1Book5.setText(2, 5, "");
        F1Book5.setText(3, 5, "");
    }
    if (PageControl1->isTabVisible(PlotPage))
        applyChartTitle();
}

void TFrmMASU::applyChartTitle()
{
    // Two "Yes" cells choose between default and own settings. Row 4 selects the default font or
    // the one in row 5; row 1 selects the title in row 2 or the one in row 3.
    ApplyTitleFont(F1Book5.text(4, 5) == "Yes" ? m_host.defaultTitleFont : F1Book5.text(5, 5));
    Chart1->setTitle(
        QString::fromStdString(F1Book5.text(1, 5) == "Yes" ? F1Book5.text(2, 5) : F1Book5.text(3, 5)));
}

void TFrmMASU::ApplyTitleFont(const std::string& description)
{
    // Parts of a hand-edited description that do not parse keep the default title font's values.
    TitleFont font;
    // The inner call parses the default title font, and its result is the fallback for the outer
    // one. A host without a parser gets the plain TitleFont values.
    if (m_host.parseFont)
        font = m_host.parseFont(description, m_host.parseFont(m_host.defaultTitleFont, TitleFont{}));
    QFont qfont(font.family, font.pointSize);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikeout);
    Chart1->setTitleFont(qfont);
    Chart1->setTitleBrush(font.colour);
}

void TFrmMASU::chooseLibrary(int kind)
{
    // Kind 1 lists the material folder; any other kind lists the substrate folder. The list is
    // emptied before the folder is looked at, so an unset folder leaves an empty list and not the
    // files of the other library.
    state.MaSuLibraryKind = kind;
    QFont normal = Button6->font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    Button6->setFont(kind == 1 ? bold : normal);
    Button7->setFont(kind == 2 ? bold : normal);
    FileListBox1->clear();
    const DataFolders& folders = dataFolders();
    const std::string& folder = kind == 1 ? folders.MaterialFilesFolder : folders.SubstrateFilesFolder;
    if (!folder.empty()) {
        const QStringList files =
            QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        FileListBox1->addItems(files);
    }
}

void TFrmMASU::NewMaSu()
{
    // Dropping the edited flag and the typed wavelength belongs to emptying the table. Otherwise
    // FormCloseQuery could ask about rows that are gone, and the row-end handler could take a
    // later row for the one just typed.
    m_tableEdited = false;
    m_typedRowLambda.reset();
    m_table->recreate();
    m_table->rebuildPlot({});
    m_plotRows.clear();
    m_plotModel->reset();
    m_tableModel->pending = false;
    m_tableModel->reset();
    // The snapshot has to go with the rows, since the points are drawn from it and
    // compareWithSnapshot would compare new rows with those of the previous material.
    state.TableSnapshot.clear();
    state.nModel = DispersionModel{};
    state.kModel = DispersionModel{};
    // A lastIndex of 0 is how the plot and the model controls recognise that a quantity has no
    // fitted coefficients.
    state.nModel.lastIndex = state.kModel.lastIndex = 0;
    JvEdit1->setText(QStringLiteral("New_File"));
    setRange(300, 3000);
    Panel16->setText(QStringLiteral("0"));
    F1Book5.setText(2, 5, "");
    F1Book5.setText(3, 5, "");
    // This runs after recreate, so it copies an empty table: the old rows vanish from columns 1 to
    // 3 of the sheet and its size returns to five rows.
    copyTableToHiddenSheet();
    InitializeDISP();
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series1, Series2, Series3, Series4})
        static_cast<QXYSeries*>(s)->clear();
    PageControl1->setVisible(false);
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, false);
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    state.MaSuReplotNeeded = false;
    SAVE_Button();
}

void TFrmMASU::HelpMASUClick()
{
    showHelpTopic(200);
}

// --- indicators and the Save rule -------------------------------------------------------------

QColor TFrmMASU::indicatorColour(const QLabel* panel)
{
    // Reads the property written by setPanelColour. A panel that was not coloured yet gives an
    // invalid colour, which equals neither lime nor red.
    return panel->property("panelColour").value<QColor>();
}

void TFrmMASU::setIndicators(int quantity, const QColor& colour)
{
    // Quantity 0 means both, 1 means n and 2 means k. Hence "not 2" covers n and both, and "not 1"
    // covers k and both. The two bars of a column get the same colour.
    if (quantity != 2) {
        setPanelColour(Panel28, colour);
        setPanelColour(Panel30, colour);
    }
    if (quantity != 1) {
        setPanelColour(Panel29, colour);
        setPanelColour(Panel31, colour);
    }
}

void TFrmMASU::SAVE_Button()
{
    // The upper bars stand for their columns, because setIndicators colours upper and lower
    // together. Lime on both sides means that n and k each have a current model; a single red one
    // switches off Save and Test Range alike. Code that changes an indicator calls this
    // afterwards.
    const bool both = indicatorColour(Panel28) == lime() && indicatorColour(Panel29) == lime();
    Button17->setEnabled(both);
    Button14->setEnabled(both);
}

void TFrmMASU::applyMainMenuRules(MainMenuItems& menus)
{
    applySummaryRules();
    menus.Export1->setVisible(false);
    menus.Edit_D->menuAction()->setVisible(false);
    menus.SaveReportAs->setVisible(false);
    for (QMenu* menu : menus.richTextMenus())
        menu->menuAction()->setVisible(false);
    menus.DES_Spectrum->setVisible(false);
    menus.MASU_Data->setVisible(true);
    menus.MASU_Data_CSV->setVisible(true);
    menus.FileManager1->setVisible(true);
    for (QAction* item : {menus.PageSetup, menus.PrintPreview, menus.Print1})
        item->setVisible(ToolButton2->isEnabled());
    applyCurvePageRules(menus);

    applyRegressionRules();
    // The clamp guards against a progress value outside the bar's present range, which
    // QProgressBar would ignore.
    PB1->setValue(std::clamp(materialFitProgress(), 0, PB1->maximum()));

    const bool named = !JvEdit1->text().isEmpty() && state.MaSuLibraryKind != 0;
    const bool openDelete = named && FileListBox1->count() > 0;
    Button16->setEnabled(openDelete);
    Button3->setEnabled(openDelete);
    // After a range edit Save stays off until the curves have been sampled again. The other branch
    // switches off Button17 alone and leaves Test Range as it is, because Test Range is one of the
    // ways to clear the flag.
    if (named && !state.MaSuReplotNeeded)
        SAVE_Button();
    else
        Button17->setEnabled(false);
}

// --- the working table ------------------------------------------------------------------------

QString TFrmMASU::postCell(int row, int column, const QString& text)
{
    bool valid = true;
    const std::optional<double> value = parsedCell(text, valid);
    if (!valid)
        return QStringLiteral("'%1' is not a valid floating point value.").arg(text.trimmed());
    // This must be a copy: updateRow erases and inserts rows, which would leave a reference
    // pointing at another row.
    const NKRow old = m_table->rows()[static_cast<std::size_t>(row)];
    // The row goes to updateRow whole, with the edited cell replaced. An emptied cell arrives
    // there as nullopt, which becomes 1.0 for n and 0.0 for k and is refused for the wavelength.
    std::optional<double> lambda = old.lambdaNm, n = old.n, k = old.k;
    (column == 0 ? lambda : column == 1 ? n : k) = value;
    const std::string refusal = m_table->updateRow(row, lambda, n, k);
    if (!refusal.empty())
        return QString::fromStdString(refusal);
    m_tableEdited = true;
    // When the wavelength of the row typed last is corrected, the remembered value has to follow.
    // Otherwise Enter at the end of that row would no longer open a new one.
    if (column == 0 && m_typedRowLambda && *m_typedRowLambda == old.lambdaNm)
        m_typedRowLambda = lambda;
    m_tableModel->reset();
    afterRowsChanged(false);
    // The row may have moved and the reset has dropped the selection, so the row is looked up by
    // its wavelength. In 400, 500, 600, changing 400 to 550 leaves the cursor on index 1, the same
    // cell content as before.
    const int newRow = m_table->indexOf(lambda ? *lambda : old.lambdaNm);
    if (newRow >= 0)
        DBGrid1->setCurrentIndex(m_tableModel->index(newRow, column));
    return {};
}

QString TFrmMASU::cellRefusal(int row, int column, const QString& text) const
{
    static const char* titles[3] = {"Lambda [nm]", "Refr. Index", "Extin. Coeff."};
    // The cell is named by its heading and its row counted from 1, as the grid shows it, so that
    // the message tells where the entry belongs.
    const QString cell = QStringLiteral("%1, row %2").arg(QLatin1String(titles[column])).arg(row + 1);
    const QString typed = text.trimmed();
    std::optional<double> value;
    if (!typed.isEmpty()) {
        // The check has two stages: this one looks at the number and the range of its column, and
        // rowRefusal below looks at the row as a whole, for instance a repeated wavelength.
        // Neither changes the table. An empty cell skips the first stage.
        const std::string refusal = typedNumberRefusal(cell.toStdString(), typed.toStdString(),
                                                       column == 0 ? 1.0 : 0.0, column == 0 ? 100000.0 : 100.0);
        if (!refusal.empty())
            return QString::fromStdString(refusal);
        bool valid = true;
        value = parsedCell(typed, valid);
    }
    std::string refusal;
    if (row >= m_table->rowCount()) {
        // The new row goes into the table with its wavelength; its other cells wait for it.
        const QString* pending = m_tableModel->pendingText;
        // While a row is being entered, n and k pass here without a look at the table, because
        // they wait for the wavelength. An empty wavelength passes as long as nothing else was
        // typed, matching setData, which then posts nothing. With an n already typed, the empty
        // wavelength is refused.
        if (column != 0 || (!value && pending[1].isEmpty() && pending[2].isEmpty()))
            return {};
        bool valid = true;
        refusal = m_table->rowRefusal(-1, value, parsedCell(pending[1], valid), parsedCell(pending[2], valid));
    } else {
        const NKRow old = m_table->rows()[static_cast<std::size_t>(row)];
        std::optional<double> lambda = old.lambdaNm, n = old.n, k = old.k;
        (column == 0 ? lambda : column == 1 ? n : k) = value;
        refusal = m_table->rowRefusal(row, lambda, n, k);
    }
    return refusal.empty() ? QString() : cell + QStringLiteral(": ") + QString::fromStdString(refusal);
}

QString TFrmMASU::insertPendingRow(const QString& lambdaText, const QString& nText, const QString& kText)
{
    bool v1 = true, v2 = true, v3 = true;
    const std::optional<double> lambda = parsedCell(lambdaText, v1);
    const std::optional<double> n = parsedCell(nText, v2);
    const std::optional<double> k = parsedCell(kText, v3);
    // The three cells are parsed before the table is touched, so one unreadable value keeps the
    // whole row out.
    if (!v1 || !v2 || !v3)
        return QStringLiteral("The row holds a value that is not a valid floating point value.");
    const std::string refusal = m_table->insertRow(lambda, n, k);
    if (!refusal.empty())
        return QString::fromStdString(refusal);
    m_tableEdited = true;
    // Remembered so that the row-end handler knows this row again after it has been sorted in.
    m_typedRowLambda = lambda;
    // `pending` goes off before the reset. If it stayed on, the grid would show the stored row and
    // an extra empty one. After a refusal this point is not reached and the entry stays open with
    // its texts.
    m_tableModel->pending = false;
    for (QString& t : m_tableModel->pendingText)
        t.clear();
    m_tableModel->reset();
    afterRowsChanged(false);
    const int newRow = m_table->indexOf(*lambda);
    if (newRow >= 0)
        DBGrid1->setCurrentIndex(m_tableModel->index(newRow, 0));
    return {};
}

void TFrmMASU::deleteTableRow(int row)
{
    if (row < 0 || row >= m_table->rowCount())
        return;
    // The row goes out of the database and the memory copy before the grid is reset;
    // afterRowsChanged(true) then also removes the model curves.
    m_table->deleteRow(row);
    m_tableEdited = true;
    m_tableModel->reset();
    afterRowsChanged(true);
}

bool TFrmMASU::FormCloseQuery()
{
    // Asks if the table was changed since it was last marked unedited and still has rows; an
    // emptied table is not worth a question. No is the preselected answer, and anything but Yes
    // keeps the window open.
    if (m_tableEdited && m_table->rowCount() != 0 &&
        showMessage(QStringLiteral("The n,k table holds changes that were not saved. Do you want to close "
                                   "the window and discard them?"),
                    MessageIcon::Warning, MessageButtons::YesNo, MessageAnswer::No, this) != MessageAnswer::Yes)
        return false;
    // An edited summary is not thrown away without asking, as the report editor asks.
    QTextDocument* summary = RichViewEdit1->document();
    if (summary->isModified() && !summary->isEmpty())
        return RichTextActions::instance().closeQuery(*RichViewEdit1, this);
    return true;
}

void TFrmMASU::afterRowsChanged(bool deleted)
{
    Update_Chart1();
    // After an edit, compareWithSnapshot inside Update_Chart1 has marked just the quantities that
    // changed. After a deletion neither curve fits the rows any more, so both are cleared and both
    // quantities turn red.
    if (deleted) {
        Series3->clear();
        Series4->clear();
        Series3->setVisible(false);
        Series4->setVisible(false);
        setIndicators(0, red());
        SAVE_Button();
    }
}

void TFrmMASU::compareWithSnapshot(bool setLambdaMin)
{
    const std::vector<NKRow>& rows = m_table->rows();
    auto& snap = state.TableSnapshot;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows are compared by position, and a row past the end of the snapshot is compared with
        // zeros. As a wavelength is at least 1, such a row differs in its wavelength and turns
        // both quantities red. Changing n alone from 1.5 to 1.6 turns n red and leaves a fit of k
        // standing.
        const NKRow previous = i < snap.size() ? snap[i] : NKRow{0.0, 0.0, 0.0};
        if (rows[i].lambdaNm != previous.lambdaNm)
            setIndicators(0, red());
        if (rows[i].n != previous.n)
            setIndicators(1, red());
        if (rows[i].k != previous.k)
            setIndicators(2, red());
        if (i == 0 && setLambdaMin)
            setRange(rows[0].lambdaNm, JvEdit3->value());
    }
    // Removing the last of several rows leaves the others equal to the snapshot, so the loop finds
    // no difference; the length gives it away.
    if (rows.size() != snap.size())
        setIndicators(0, red());
    SAVE_Button();
    // The present rows become the new reference, so a change is reported once and later calls look
    // at what happened since.
    snap = rows;
}

void TFrmMASU::Update_Chart1()
{
    const std::vector<NKRow>& rows = m_table->rows();
    Panel16->setText(QString::number(rows.size()));
    // This has to run before Update_Series_1_and_2, which draws from the snapshot and not from the
    // table. It is the comparison that brings the snapshot up to date.
    compareWithSnapshot(false);
    if (!rows.empty())
        setRange(rows.front().lambdaNm, rows.back().lambdaNm);
    copyTableToHiddenSheet();
    // Without a regression target both quantities are shown; otherwise the user's display choice
    // stands.
    state.NKDisplayMode = state.RegressionTarget == 0 ? 0 : RadioGroup1->checkedId();
    Update_Series_1_and_2();
    PlotNKData();
    showTabsForRows();
}

void TFrmMASU::showTabsForRows()
{
    // A plot needs three rows. When a deletion leaves two, the Plot and Tools tabs disappear and
    // come back with the third row.
    if (m_table->rowCount() < 3) {
        PageControl1->setTabVisible(PlotPage, false);
        PageControl1->setTabVisible(ToolsPage, false);
        return;
    }
    if (!PageControl1->isVisible()) {
        // During the first activation and while a library file is being opened, the pages are
        // prepared but the page control stays hidden.
        if (state.FirstActivationDone && !state.OpeningLibraryFile)
            PageControl1->setVisible(true);
        for (int i = 1; i <= 7; ++i)
            PageControl1->setTabVisible(i, false);
        PageControl1->setTabVisible(PlotPage, true);
        PageControl1->setTabVisible(ToolsPage, true);
        PageControl1->setCurrentIndex(PlotPage);
        Chart1->setTitle(JvEdit1->text());
    }
    PageControl1->setTabVisible(PlotPage, true);
    PageControl1->setTabVisible(ToolsPage, true);
}

void TFrmMASU::copyTableToHiddenSheet()
{
    const std::vector<NKRow>& rows = m_table->rows();
    const int previous = F1Book5.lastUsedRow(1);
    // Columns 4 and 5 are spared because they hold the title settings. As many rows are cleared as
    // were in use before, so that a shorter table leaves no old rows below it.
    for (int r = 1; r <= previous; ++r)
        for (int c = 1; c <= 3; ++c)
            F1Book5.clearCell(r, c);
    // The settings occupy rows 1 to 5, so the sheet keeps five rows even for an empty table; 40
    // rows of data give 40.
    F1Book5.setMaxRow(std::max(5, static_cast<int>(rows.size())));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        F1Book5.setNumber(r, 1, rows[i].lambdaNm);
        F1Book5.setNumber(r, 2, rows[i].n);
        F1Book5.setNumber(r, 3, rows[i].k);
    }
    Panel79->setText(QString::number(rows.size()));
}

void TFrmMASU::resetTableGrid()
{
    m_tableModel->pending = false;
    for (QString& t : m_tableModel->pendingText)
        t.clear();
    m_tableModel->reset();
}

void TFrmMASU::selectFirstRow()
{
    if (m_tableModel->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_tableModel->index(0, 0));
}

void TFrmMASU::DBGrid1Enter()
{
    // The snapshot is taken when the focus enters the grid, and DBGrid1Exit compares against it.
    state.TableSnapshot = m_table->rows();
}

void TFrmMASU::DBGrid1Exit()
{
    // Opening a cell editor takes the focus from the grid too, so this also runs in the middle of
    // an entry and must do no harm when nothing has changed. With equal rows it just sets range,
    // count and sheet again.
    compareWithSnapshot(true);
    const std::vector<NKRow>& rows = m_table->rows();
    if (!rows.empty())
        setRange(rows.front().lambdaNm, rows.back().lambdaNm);
    Panel16->setText(QString::number(rows.size()));
    copyTableToHiddenSheet();
}

void TFrmMASU::navigatorAction(int index)
{
    const QModelIndex current = DBGrid1->currentIndex();
    const int rows = m_tableModel->rowCount();
    const int column = current.isValid() ? current.column() : 0;
    switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: {
        if (rows == 0)
            return;
        int row = current.isValid() ? current.row() : 0;
        // The move is held within the grid: "prior" on the first row and "next" on the last stay
        // where they are. `rows` includes a row still being entered, so "last" goes to that one.
        row = index == 0   ? 0
              : index == 1 ? std::max(0, row - 1)
              : index == 2 ? std::min(rows - 1, row + 1)
                           : rows - 1;
        DBGrid1->setCurrentIndex(m_tableModel->index(row, column));
        break;
    }
    case 4: // Insert: a new row at the end, posted when its wavelength is entered.
        // The same limit as in rowRefusal, tested early so that no row is opened that could not be
        // stored.
        if (m_table->rowCount() >= NKWorkingTable::MaxRows) {
            showWarning(
                QStringLiteral("The table already holds the maximum of 500 rows. No row can be added."),
                this);
            return;
        }
        // At most one new row is open. Pressing "+" again keeps the texts already typed and goes
        // back to that row.
        if (!m_tableModel->pending) {
            m_tableModel->pending = true;
            m_tableModel->reset();
        }
        DBGrid1->setCurrentIndex(m_tableModel->index(m_tableModel->rowCount() - 1, 0));
        DBGrid1->edit(DBGrid1->currentIndex());
        break;
    case 5: // Delete
        // A row still being entered is not in the table and cannot be deleted here; Cancel drops
        // it.
        if (current.isValid() && current.row() < m_table->rowCount() &&
            showMessage(QStringLiteral("Delete record?"), MessageIcon::Question, MessageButtons::OkCancel) ==
                MessageAnswer::Ok)
            deleteTableRow(current.row());
        break;
    case 6: // Edit
        if (current.isValid())
            DBGrid1->edit(current);
        break;
    case 7: // Post: closing the editor commits it.
        DBGrid1->setFocus();
        if (QWidget* editor = DBGrid1->indexWidget(current))
            editor->clearFocus();
        break;
    case 8: // Cancel: drops a new row that was not posted.
        if (m_tableModel->pending) {
            m_tableModel->pending = false;
            for (QString& t : m_tableModel->pendingText)
                t.clear();
            m_tableModel->reset();
        }
        break;
    case 9:
        // Refresh shows the rows held in memory again; it does not read the database.
        m_tableModel->reset();
        break;
    default:
        break;
    }
}

// --- chart ------------------------------------------------------------------------------------

void TFrmMASU::Update_Series_1_and_2()
{
    QList<QPointF> n, k;
    // The points come from the snapshot, so whoever changed the table must have updated it before.
    // Both series are made visible here, and PlotNKData, called next, hides what the display mode
    // excludes.
    for (const NKRow& r : state.TableSnapshot) {
        n.append({r.lambdaNm, r.n});
        k.append({r.lambdaNm, r.k});
    }
    Series1->replace(n);
    Series2->replace(k);
    Series1->setVisible(true);
    Series2->setVisible(true);
}

std::vector<double> TFrmMASU::shownValues(bool extinction) const
{
    std::vector<double> values;
    QXYSeries* line = extinction ? static_cast<QXYSeries*>(Series4) : static_cast<QXYSeries*>(Series3);
    QXYSeries* points = extinction ? static_cast<QXYSeries*>(Series2) : static_cast<QXYSeries*>(Series1);
    // Hidden series are left out, so the axis is scaled to what can be seen. Visibility must
    // therefore be settled before the call, as PlotNKData does. With nothing visible the list is
    // empty.
    for (QXYSeries* s : {points, line})
        if (s->isVisible())
            for (const QPointF& p : s->points())
                values.push_back(p.y());
    return values;
}

void TFrmMASU::PlotNKData()
{
    // Mode 0 shows n and k, 1 shows n alone, 2 shows k alone. A model curve also needs a model
    // with coefficients and sampled points.
    const int mode = state.NKDisplayMode;
    const bool nModel = state.nModel.lastIndex != 0, kModel = state.kModel.lastIndex != 0;
    Series1->setVisible(mode != 2);
    Series2->setVisible(mode != 1);
    Series3->setVisible(mode != 2 && nModel && !Series3->points().isEmpty());
    Series4->setVisible(mode != 1 && kModel && !Series4->points().isEmpty());

    const MaterialChartLayout layout = m_host.chartLayout ? m_host.chartLayout() : MaterialChartLayout{};
    QMargins margins = Chart1->margins();
    margins.setLeft(layout.leftMargin + (mode == 2 ? 3 : 0));
    margins.setRight(layout.rightMargin);
    Chart1->setMargins(margins);
    // "#,##0." and the decimals: thousands grouped.
    const QString valueFormat = QStringLiteral("%'.%1f").arg(std::max(0, layout.leftAxisDecimals));

    const auto valueAxis = [&](QValueAxis* axis, bool extinction, bool shown) {
        axis->setVisible(shown);
        if (!shown)
            return;
        const ValueAxisRange r = valueAxisRange(shownValues(extinction), extinction);
        double lo = r.minimum, hi = r.maximum;
        // A computed range gets five percent of room at both ends: 1.4 to 1.6 becomes 1.39 to
        // 1.61. A manual range is taken as it is. A computed range without extent is replaced by 0
        // to 1, since an axis needs a length.
        if (!r.manual && hi > lo) {
            const double pad = (hi - lo) * 0.05;
            lo -= pad;
            hi += pad;
        } else if (!r.manual) {
            lo = 0;
            hi = 1;
        }
        axis->setRange(lo, hi);
        axis->setTickType(QValueAxis::TicksFixed);
        // The desired increment sets the tick count; a chart shows at most a dozen labels.
        const double increment = r.increment > 0 ? r.increment : (hi - lo) / 8;
        axis->setTickCount(std::clamp(static_cast<int>(std::round((hi - lo) / increment)) + 1, 2, 12));
        axis->setLabelFormat(valueFormat);
        axis->setGridLineVisible(extinction ? m_rightGrid && mode != 0 : m_leftGrid || mode != 0);
        axis->setMinorTickCount(4);
        axis->setMinorGridLineVisible(false);
    };
    valueAxis(LeftAxis, false, mode != 2);
    valueAxis(RightAxis, true, mode != 1);

    const double lo = JvEdit2->value(), hi = JvEdit3->value();
    BottomAxis->setRange(lo, hi);
    state.bottomIncrement = bottomAxisIncrement(hi - lo, state.bottomIncrement);
    BottomAxis->setTickType(QValueAxis::TicksDynamic);
    // The anchor is the first multiple of the increment at or above MIN, so labels fall on round
    // values: from 380 with an increment of 50 they stand at 400, 450 and so on.
    BottomAxis->setTickAnchor(std::ceil(lo / state.bottomIncrement) * state.bottomIncrement);
    double increment = state.bottomIncrement;
    // Doubling goes on until at most 12 steps remain: 2700 nm at 100 is 27 steps, at 200 it is
    // 13.5, at 400 it is 6.75. The increment has to be positive, because doubling zero would not
    // end the loop. state.bottomIncrement keeps the undoubled value for the next call.
    while ((hi - lo) / increment > 12)
        increment *= 2; // keep the labels readable on a narrow chart
    BottomAxis->setTickInterval(increment);
    BottomAxis->setLabelFormat(QStringLiteral("%'.%1f").arg(std::max(0, layout.bottomAxisDecimals)));
    BottomAxis->setMinorTickCount(4);
    BottomAxis->setMinorGridLineVisible(false);
    BottomAxis->setGridLineVisible(mode != 0 ? true : m_leftGrid || m_rightGrid);
}

void TFrmMASU::RadioGroup1Click(int index)
{
    if (PageControl1->isVisible() && PageControl1->currentIndex() == PlotPage) {
        for (QAction* a : appendButtons)
            a->setEnabled(false);
    }
    // Without a fitted quantity the display is held at "(n) and (k)", whichever button was
    // clicked.
    if (state.RegressionTarget == 0) {
        index = 0;
    }
    // setChecked does not emit idClicked, so this does not call the handler again.
    if (QAbstractButton* b = RadioGroup1->button(index))
        b->setChecked(true);
    state.NKDisplayMode = index;
    if (state.RegressionTarget == 0)
        return;
    Update_Series_1_and_2();
    PlotNKData();
    if (index == 0)
        ToolButton14Click();
}

void TFrmMASU::ToolButton14Click()
{
    // With the n axis hidden there is nothing to switch. The grids of n and k exclude each other,
    // so turning to one clears the other, and the vertical lines of the bottom axis follow the
    // grid that is on.
    if (!LeftAxis->isVisible())
        return;
    m_leftGrid = !m_leftGrid;
    m_rightGrid = false;
    LeftAxis->setGridLineVisible(m_leftGrid);
    RightAxis->setGridLineVisible(false);
    BottomAxis->setGridLineVisible(m_leftGrid);
}

void TFrmMASU::ToolButton16Click()
{
    // The counterpart for k: it does nothing while the right axis is hidden and clears the n grid.
    if (!RightAxis->isVisible())
        return;
    m_rightGrid = !m_rightGrid;
    m_leftGrid = false;
    LeftAxis->setGridLineVisible(false);
    RightAxis->setGridLineVisible(m_rightGrid);
    BottomAxis->setGridLineVisible(m_rightGrid);
}

void TFrmMASU::setRange(double minNm, double maxNm)
{
    // The signals are blocked because a range that follows the table is no edit by the user and
    // must not set MaSuReplotNeeded.
    const QSignalBlocker b2(JvEdit2), b3(JvEdit3);
    JvEdit2->setValue(minNm);
    JvEdit3->setValue(maxNm);
    // The values are read back from the boxes, which round to two decimals and hold their limits:
    // 550.126 is remembered as 550.13.
    m_rememberedMin = JvEdit2->value();
    m_rememberedMax = JvEdit3->value();
}

void TFrmMASU::rangeEditFinished(bool minEdit)
{
    const QSignalBlocker b2(JvEdit2), b3(JvEdit3);
    // MIN must stay below MAX, and equal values are refused too. The box just edited falls back to
    // its remembered value: with 300 and 800, typing 900 as MIN brings 300 back and leaves MAX
    // alone.
    if (JvEdit2->value() >= JvEdit3->value()) {
        if (minEdit)
            JvEdit2->setValue(m_rememberedMin);
        else
            JvEdit3->setValue(m_rememberedMax);
    }
    m_rememberedMin = JvEdit2->value();
    m_rememberedMax = JvEdit3->value();
}

// --- import -----------------------------------------------------------------------------------

void TFrmMASU::Button4Click()
{
    // When the host has a CSV import waiting, the data is read from a text file in the template
    // folder and the CSV's own name is shown to the user. Otherwise the user picks the file, and a
    // cancelled dialog ends here.
    std::optional<QString> csv = m_host.pendingCsvImport ? m_host.pendingCsvImport() : std::nullopt;
    QString path, shown;
    if (csv) {
        shown = QFileInfo(*csv).fileName();
        // The file name is appended directly, so templateFolder has to end with a separator.
        path = QString::fromStdString(m_host.templateFolder) + QStringLiteral("MaSuX.txt");
    } else {
        path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Import Material / Substrate [Lambda(nm), n, k] data"), QDir::homePath(),
            QStringLiteral("Text Files (*.txt)"));
        if (path.isEmpty())
            return;
        shown = QFileInfo(path).fileName();
    }
    importTextFile(path, shown);
    if (csv) {
        // The host is told that the import is over and the intermediate file is removed, whether
        // or not the import succeeded. A file the user picked is left in place.
        if (m_host.endCsvImport)
            m_host.endCsvImport();
        QFile::remove(path);
    }
}

bool TFrmMASU::importTextFile(const QString& path, const QString& shownName)
{
    const QString name = shownName.left(12);
    NKImportData data;
    // The file is parsed completely before anything in the window changes, so a refused file
    // leaves table, name and plot as they were.
    const int result = ParseNKTextFile(path.toStdString(), data);
    if (result != kNKImportOk) {
        // If the file could not be opened, the message gives the whole path, since the location
        // may be the trouble; the other messages use the short name.
        const std::string messageName =
            result == kNKImportCannotOpen ? path.toStdString() : name.toStdString();
        showError(QString::fromStdString(nkImportMessage(result, messageName, data)), this);
        return false;
    }
    JvEdit1->setText(name);
    Chart1->setTitle(name);
    std::vector<NKRow> rows;
    for (std::size_t i = 0; i < data.lambdaNm.size(); ++i)
        rows.push_back({data.lambdaNm[i], data.n[i], data.k[i]});
    // The parser has checked ranges and repeats, which replaceAll relies on. The table sorts the
    // rows, so everything below reads m_table->rows() and not `rows`, which is still in file
    // order.
    m_table->replaceAll(rows);
    m_tableModel->pending = false;
    m_tableModel->reset();
    for (QXYSeries* s : {static_cast<QXYSeries*>(Series3), static_cast<QXYSeries*>(Series4)}) {
        s->clear();
        s->setVisible(false);
    }
    // The snapshot must match the new rows before the points are drawn, and it keeps the next
    // comparison from taking the import for an edit.
    state.TableSnapshot = m_table->rows();
    copyTableToHiddenSheet();
    m_table->rebuildPlot({});
    m_plotRows.clear();
    m_plotModel->reset();
    // Models fitted to the previous material do not describe these rows, so both go, along with
    // the curves and the sampled table.
    state.nModel = DispersionModel{};
    state.kModel = DispersionModel{};
    Panel16->setText(QString::number(m_table->rowCount()));
    // front() and back() are valid here: a file without a line has its own result code and has
    // already returned above.
    setRange(m_table->rows().front().lambdaNm, m_table->rows().back().lambdaNm);
    // InitializeDISP sets importCount to 0 and hides the series, so the count and the drawing have
    // to follow it. It also turns both quantities red: an imported table has to be fitted before
    // it can be saved.
    InitializeDISP();
    state.importCount = m_table->rowCount();
    state.NKDisplayMode = 0;
    Update_Series_1_and_2();
    PlotNKData();
    if (state.FirstActivationDone && !state.OpeningLibraryFile)
        PageControl1->setVisible(true);
    for (int i = 1; i <= 7; ++i)
        PageControl1->setTabVisible(i, false);
    PageControl1->setTabVisible(PlotPage, true);
    PageControl1->setTabVisible(ToolsPage, true);
    PageControl1->setCurrentIndex(PlotPage);
    DBGrid1->setVisible(true);
    DBGrid2->setVisible(false);
    DBNavigator1->setEnabled(true);
    viewSwitchCaption = QStringLiteral("Raw Data");
    state.MaSuReplotNeeded = false;
    SAVE_Button();
    DBGrid1->setFocus();
    // Imported rows do not count as unsaved edits; closing the window right after an import asks
    // nothing about the table.
    m_tableEdited = false;
    return true;
}

// --- regression -------------------------------------------------------------------------------

void TFrmMASU::setPanelText(QLabel* panel, const QString& text)
{
    panel->setText(text);
}

void TFrmMASU::setColumnColours()
{
    const QColor inactive = palette().color(QPalette::Mid);
    // White marks the column of the quantity being fitted. Without a target both columns have the
    // inactive colour.
    for (QLabel* p : {Panel7, Panel8, Panel9})
        setPanelColour(p, state.RegressionTarget == 1 ? QColor(Qt::white) : inactive);
    for (QLabel* p : {Panel10, Panel11, Panel12})
        setPanelColour(p, state.RegressionTarget == 2 ? QColor(Qt::white) : inactive);
}

void TFrmMASU::setTargetRights()
{
    const bool k = state.RegressionTarget == 2;
    // While k is fitted just the k column can be edited, and rows can be neither added nor
    // deleted. Any other target, none included, opens all three columns. The grid's flags and the
    // row-end handler read this array.
    m_tableModel->readOnlyColumns = {k, k, false};
    navigatorButtons[4]->setVisible(!k);
    navigatorButtons[5]->setVisible(!k);
}

// Puts the model choice of one quantity back into the shared model controls: its stored constant
// term and degrees (panels of that quantity) for a fitted model, the defaults otherwise.
void TFrmMASU::restoreModelControls(const DispersionModel& model, int choice, QLabel* constantTerm,
                                    QLabel* numeratorDegree, QLabel* denominatorDegree)
{
    bool ok = false;
    // A linear model keeps no coefficients of its own; a file's may even say none.
    if (model.lastIndex != 0 || model.kind == kLinearModel) {
        // The three panels are the memory of this quantity's settings, as the controls are shared
        // by n and k. A panel that holds no number, such as the denominator of a polynomial, fails
        // toInt and leaves its spin box alone.
        if (choice == 0) {
            CheckBox1->setChecked(constantTerm->text() == QLatin1String("Yes"));
            if (const int d = numeratorDegree->text().toInt(&ok); ok)
                SpinEdit1->setValue(d);
            if (const int d = denominatorDegree->text().toInt(&ok); ok)
                SpinEdit2->setValue(d);
            RadioGroup2->button(0)->setChecked(true);
            // setChecked does not call the handler, so it is called here to show the controls that
            // belong to the model. The caller has not yet set this quantity's choice to 10, so the
            // handler leaves panels and indicators alone and a finished fit stays lime.
            RadioGroup2Click(0);
        } else if (choice == 1) {
            if (const int d = numeratorDegree->text().toInt(&ok); ok)
                SpinEdit1->setValue(d);
            RadioGroup2->button(1)->setChecked(true);
            RadioGroup2Click(1);
        } else {
            RadioGroup2->button(2)->setChecked(true);
            RadioGroup2Click(2);
        }
        return;
    }
    // A quantity without a fitted model starts as a rational function of degrees 1 and 1 with no
    // constant term. The panels are written here because the handler does not write them during a
    // switch.
    RadioGroup2->button(0)->setChecked(true);
    CheckBox1->setChecked(false);
    SpinEdit1->setValue(1);
    SpinEdit2->setValue(1);
    RadioGroup2Click(0);
    constantTerm->setText(QStringLiteral("No"));
    numeratorDegree->setText(QStringLiteral("1"));
    denominatorDegree->setText(QStringLiteral("1"));
}

void TFrmMASU::Button9Click()
{
    switchRegressionTarget(1);
}

void TFrmMASU::Button10Click()
{
    switchRegressionTarget(2);
}

// Makes n (1) or k (2) the fitted quantity: the model in use is kept as the other quantity's
// choice, and the controls show the model last chosen for the new one.
void TFrmMASU::switchRegressionTarget(int target)
{
    // Clicking the quantity already in use changes nothing, and a table with fewer than two rows
    // has no target to choose.
    if (m_table->rowCount() < 2 || state.RegressionTarget == target)
        return;
    const bool toN = target == 1;
    int& leavingChoice = toN ? state.KModelChoice : state.NModelChoice;
    int& enteringChoice = toN ? state.NModelChoice : state.KModelChoice;
    // The model in use is stored as the choice of the quantity being left: 0 rational, 1
    // polynomial, 2 linear. Any of these also marks that quantity as not active, in contrast to
    // the 10 set below.
    leavingChoice = state.FitModelCode == kFitRational     ? 0
                    : state.FitModelCode == kFitPolynomial ? 1
                                                           : 2;
    // The target is set before RadioGroup1Click, which would otherwise fall back to showing n and
    // k when coming from no target.
    state.RegressionTarget = target;
    RadioGroup1->button(target)->setChecked(true);
    RadioGroup1Click(target);
    // The result page of the quantity being left gives way to the plot; other pages stay in front.
    if (PageControl1->currentIndex() == (toN ? KPage : NPage))
        PageControl1->setCurrentIndex(PlotPage);
    setColumnColours();
    m_settingModel = true;
    if (toN)
        restoreModelControls(state.nModel, enteringChoice, Panel7, Panel8, Panel9);
    else
        restoreModelControls(state.kModel, enteringChoice, Panel10, Panel11, Panel12);
    m_settingModel = false;
    setTargetRights();
    // 10 marks the quantity whose settings the user is changing. It is set after the controls are
    // restored, because from now on a change of model or degree is written to the panels and turns
    // the indicators red, which restoring must not do.
    enteringChoice = 10;
    applyRegressionRules();
}

void TFrmMASU::applyRegressionRules()
{
    // The model choice and "Regression" work on the quantity chosen with [ n ] or [ k ]: without
    // one they are off rather than ignoring the click.
    const bool target = state.RegressionTarget != 0;
    for (QAbstractButton* model : RadioGroup2->buttons())
        model->setEnabled(target);
    // A fit needs at least three rows, although two are enough to choose the quantity.
    Button12->setEnabled(target && m_table->rowCount() > 2);
}

void TFrmMASU::RadioGroup2Click(int index)
{
    if (state.RegressionTarget == 0)
        index = 0;
    RadioGroup2->button(index)->setChecked(true);
    // True once the switch to the quantity is complete. While the controls are being restored the
    // choice is still 0, 1 or 2, and the panels and indicators below are left alone.
    const bool targetActive = (state.RegressionTarget == 1 && state.NModelChoice == 10) ||
                              (state.RegressionTarget == 2 && state.KModelChoice == 10);
    QLabel* first = state.RegressionTarget == 2 ? Panel10 : Panel7;
    QLabel* second = state.RegressionTarget == 2 ? Panel11 : Panel8;
    QLabel* third = state.RegressionTarget == 2 ? Panel12 : Panel9;
    QWidget* denominatorLabel = qobject_cast<QWidget*>(SpinEdit2->property("label").value<QObject*>());
    // Raising the minimum to 2 can change the value of SpinEdit1 and emit valueChanged; the flag
    // keeps SpinEditChange out of it. The former state is put back instead of false, because this
    // also runs inside restoreModelControls and InitializeDISP, which have set the flag
    // themselves.
    const bool wasSetting = m_settingModel;
    m_settingModel = true;
    if (index == 0) {
        state.FitModelCode = kFitRational;
        SpinEdit1Label->setText(QStringLiteral("   Degree of numerator"));
        for (QWidget* w :
             {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(SpinEdit1),
              static_cast<QWidget*>(SpinEdit2), static_cast<QWidget*>(SpinEdit1Label), denominatorLabel})
            w->setVisible(true);
        SpinEdit1->setMinimum(1);
        if (targetActive) {
            first->setText(CheckBox1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
            second->setText(QString::number(SpinEdit1->value()));
            third->setText(QString::number(SpinEdit2->value()));
        }
    } else if (index == 1) {
        state.FitModelCode = kFitPolynomial;
        SpinEdit1Label->setText(QStringLiteral("   Degree of polynomial"));
        for (QWidget* w :
             {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(SpinEdit2), denominatorLabel})
            w->setVisible(false);
        SpinEdit1->setVisible(true);
        SpinEdit1Label->setVisible(true);
        // A polynomial starts at degree 2. The minimum is set before the panel is written, so a
        // value of 1 left from a rational model is shown as 2.
        SpinEdit1->setMinimum(2);
        if (targetActive) {
            // A polynomial has neither a constant term choice nor a denominator here, so their
            // panels are blank.
            first->clear();
            second->setText(QString::number(SpinEdit1->value()));
            third->clear();
        }
    } else {
        state.FitModelCode = kFitLinear;
        for (QWidget* w :
             {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(SpinEdit1),
              static_cast<QWidget*>(SpinEdit2), static_cast<QWidget*>(SpinEdit1Label), denominatorLabel})
            w->setVisible(false);
        if (targetActive) {
            first->clear();
            second->clear();
            third->clear();
        }
    }
    m_settingModel = wasSetting;
    // Choosing another model makes the existing fit outdated, so the quantity turns red and needs
    // a new regression before Save.
    if (targetActive)
        setIndicators(state.RegressionTarget, red());
    SAVE_Button();
}

void TFrmMASU::CheckBox1Click()
{
    // Without a quantity to fit the tick is taken back at once, as there is no panel to record it
    // in.
    if (state.RegressionTarget == 0) {
        CheckBox1->setChecked(false);
        return;
    }
    if (m_settingModel)
        return;
    (state.RegressionTarget == 1 ? Panel7 : Panel10)
        ->setText(CheckBox1->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
    // A changed constant term makes the fit of the active quantity outdated, the same as a changed
    // degree.
    if ((state.RegressionTarget == 1 ? state.NModelChoice : state.KModelChoice) == 10)
        setIndicators(state.RegressionTarget, red());
    SAVE_Button();
}

void TFrmMASU::SpinEditChange()
{
    if (m_settingModel)
        return;
    if (state.RegressionTarget == 0) {
        // Without a target the boxes go back to their lowest values. setValue emits valueChanged
        // again, and the flag stops that second call.
        m_settingModel = true;
        SpinEdit1->setValue(std::max(1, SpinEdit1->minimum()));
        SpinEdit2->setValue(1);
        m_settingModel = false;
        return;
    }
    const bool n = state.RegressionTarget == 1;
    if (SpinEdit1->isVisible() || state.FitModelCode != kFitLinear)
        (n ? Panel8 : Panel11)->setText(QString::number(SpinEdit1->value()));
    if (state.FitModelCode == kFitRational)
        (n ? Panel9 : Panel12)->setText(QString::number(SpinEdit2->value()));
    if ((n ? state.NModelChoice : state.KModelChoice) == 10)
        setIndicators(state.RegressionTarget, red());
    SAVE_Button();
}

void TFrmMASU::Button12Click()
{
    if (state.RegressionTarget == 0 || m_table->rowCount() == 0)
        return;
    // A regression covers the whole table, so a narrower test range is replaced by the first and
    // last wavelength.
    setRange(m_table->rows().front().lambdaNm, m_table->rows().back().lambdaNm);
    Button8Click();
    // Button8Click has already told the user of a failure; without a usable model there is nothing
    // to sample.
    if (!state.FitSucceeded)
        return;
    (state.RegressionTarget == 1 ? state.NRegressionDone : state.KRegressionDone) = true;
    // Entry 0 of the array is unused, so the first wavelength is at index 1. The values are in
    // micrometres: a table from 300 to 3000 nm is sampled from 0.3 to 3.0.
    state.SampleLambdaMin = state.lastFitLambdaUm[1];
    state.SampleLambdaMax = state.lastFitLambdaUm.back();
    state.SampleSteps = 1000;
    CalcTable2Data();
    RadioGroup1->button(state.RegressionTarget)->setChecked(true);
    RadioGroup1Click(state.RegressionTarget);
    state.MaSuReplotNeeded = false;
    SAVE_Button();
}

void TFrmMASU::Button8Click()
{
    Panel20->clear();
    const bool extinction = state.RegressionTarget == 2;
    // The snapshot is used when it has as many rows as the table; otherwise the table's own rows
    // are fitted.
    const std::vector<NKRow> rows =
        state.TableSnapshot.size() == m_table->rows().size() ? state.TableSnapshot : m_table->rows();
    const int n = static_cast<int>(rows.size());
    // The fitting arrays count from 1: n rows give n + 1 entries, and entry 0 stays 0.0.
    // Wavelengths go in as micrometres, so 550 nm in the first row becomes x[1] = 0.55.
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0), y(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        x[static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i - 1)].lambdaNm / 1000.0;
        y[static_cast<std::size_t>(i)] =
            extinction ? rows[static_cast<std::size_t>(i - 1)].k : rows[static_cast<std::size_t>(i - 1)].n;
    }
    state.fitLambdaUm = x;
    (extinction ? state.fitK : state.fitN) = y;
    // The fitted quantity gets its present values. The other one is filled again when its length
    // no longer matches, so that fitLambdaUm, fitN and fitK end up equally long for
    // interpolationTable.
    if (!extinction || state.fitN.size() != x.size()) {
        state.fitN.assign(x.size(), 0.0);
        for (int i = 1; i <= n; ++i)
            state.fitN[static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i - 1)].n;
    }
    if (extinction || state.fitK.size() != x.size()) {
        state.fitK.assign(x.size(), 0.0);
        for (int i = 1; i <= n; ++i)
            state.fitK[static_cast<std::size_t>(i)] = rows[static_cast<std::size_t>(i - 1)].k;
    }
    state.lastFitLambdaUm = x;
    (extinction ? state.secondK : state.secondN) = y;
    QLineSeries* line = extinction ? Series4 : Series3;
    // The old curve goes before the fit starts, so that a fit that fails does not leave it on the
    // plot.
    line->clear();
    line->setVisible(false);

    FitSettings settings;
    settings.modelCode = state.FitModelCode;
    settings.constantTerm = CheckBox1->isChecked();
    settings.firstDegree = SpinEdit1->value();
    settings.secondDegree = SpinEdit2->value();
    materialFitProgress() = 0;
    const FitOutcome outcome = fitQuantity(fittingNumerics(), settings, x, y, extinction);
    const int page = extinction ? KPage : NPage;
    const QString quantityTag =
        extinction ? QStringLiteral("R-squared  (k)") : QStringLiteral("R-squared  (n)");
    // The fit was not even started. The message is shown, and the stored model and the indicators
    // stay as they were.
    if (!outcome.attempted) {
        state.FitSucceeded = false;
        showError(QString::fromStdString(outcome.message), this);
        return;
    }
    state.FitSucceeded = outcome.succeeded;
    DispersionModel& model = extinction ? state.kModel : state.nModel;
    // The linear model has no coefficients to show or R-squared to compute, so it leaves before
    // the outcome code is looked at.
    if (settings.modelCode == kFitLinear) {
        model = outcome.model;
        showLinear();
        return;
    }
    // Code 0 is a completed fit. Another code with a message stores its model as well, but turns
    // the quantity red and hides its page. Another code without a message changes neither model
    // nor indicators.
    if (outcome.code == 0 || !outcome.message.empty())
        model = outcome.model;
    if (outcome.code == 0) {
        setIndicators(state.RegressionTarget, lime());
        showEquation(outcome, x, y);
        PageControl1->setTabVisible(page, true);
        Panel17->setText(quantityTag);
        ShowRSquared(outcome.test.RSquared);
    } else if (!outcome.message.empty()) {
        setIndicators(state.RegressionTarget, red());
        PageControl1->setTabVisible(page, false);
        Panel17->setText(QStringLiteral("R-squared"));
        showError(QString::fromStdString(outcome.message), this);
    }
    SAVE_Button();
}

void TFrmMASU::showLinear()
{
    const bool extinction = state.RegressionTarget == 2;
    setIndicators(state.RegressionTarget, lime());
    Panel17->setText(extinction ? QStringLiteral("R-squared  (k)") : QStringLiteral("R-squared  (n)"));
    // This text is fixed for the linear model and not computed. With no coefficients to list, the
    // two tables of the page are hidden below; showEquation shows them again.
    Panel20->setText(QStringLiteral("1.000000"));
    QTextEdit* view = extinction ? RV2 : RV1;
    (extinction ? F1Book3View : F1Book1View)->setVisible(false);
    (extinction ? F1Book4View : F1Book2View)->setVisible(false);
    const QString colour = extinction ? QStringLiteral("blue") : QStringLiteral("red");
    const QString quantity =
        extinction ? QStringLiteral("Extinction Coefficient (k)") : QStringLiteral("Refractive Index (n)");
    // The name is escaped because characters such as "&" are allowed in it. The arguments go in
    // with a single arg() call, which fills the placeholders in one pass, so a name containing
    // "%3" is not expanded itself.
    view->setHtml(QStringLiteral(
                      "<div style=\"font-family:Arial; font-size:10pt\">"
                      "<hr style=\"height:3px; background-color:%1; border:0\"/>"
                      "<p>Material File  :  %2</p><p>Regression  :  Linear</p>"
                      "<p>Function  :  %3</p><hr style=\"height:3px; background-color:%1; border:0\"/></div>")
                      .arg(colour, JvEdit1->text().toHtmlEscaped(), quantity));
    PageControl1->setTabVisible(extinction ? KPage : NPage, true);
    SAVE_Button();
}

void TFrmMASU::showEquation(const FitOutcome& outcome, const std::vector<double>& x,
                            const std::vector<double>& y)
{
    const bool extinction = state.RegressionTarget == 2;
    QTextEdit* view = extinction ? RV2 : RV1;
    (extinction ? F1Book3View : F1Book1View)->setVisible(true);
    (extinction ? F1Book4View : F1Book2View)->setVisible(true);
    const QString colour = extinction ? QStringLiteral("blue") : QStringLiteral("red");
    const QString quantity = extinction ? QStringLiteral("Function  :  Extinction Coefficient (k)")
                                        : QStringLiteral("Function  :  Refractive Index (n)");
    const QString gap = QStringLiteral("&nbsp;").repeated(10);
    QString equation;
    for (const EquationRun& run : equationRuns(outcome.equation)) {
        // The text is escaped first and the tags are put around it after that; the other order
        // would turn the tags into visible text.
        const QString text = QString::fromStdString(run.text).toHtmlEscaped();
        switch (run.style) {
        case EquationStyle::Normal:
            equation += text;
            break;
        case EquationStyle::SubScript:
            equation += QStringLiteral("<sub>") + text + QStringLiteral("</sub>");
            break;
        case EquationStyle::SuperScript:
            equation += QStringLiteral("<sup>") + text + QStringLiteral("</sup>");
            break;
        case EquationStyle::Multiply:
            // A multiplication run is shown as middle dots, as many as the run has characters, in
            // place of its text.
            equation += QString(QChar(0x00B7)).repeated(run.text.size());
            break;
        }
    }
    view->setHtml(QStringLiteral("<div style=\"font-family:Arial; font-size:10pt\">"
                                 "<hr style=\"height:3px; background-color:%1; border:0\"/>"
                                 "<p>Material  :  %2%3%4%3x  :  wavelength (micron)</p>"
                                 "<hr style=\"height:3px; background-color:%1; border:0\"/>"
                                 "<p style=\"font-size:11pt; font-weight:bold\">%5</p>"
                                 "<hr style=\"height:3px; background-color:%1; border:0\"/></div>")
                      .arg(colour, JvEdit1->text().toHtmlEscaped(), gap, quantity, equation));

    GridSheet& coef = extinction ? F1Book3 : F1Book1;
    GridSheet& data = extinction ? F1Book4 : F1Book2;
    coef.clear();
    // The parameter range includes both ends: 0 to 3 gives four rows, and the sheet still keeps
    // its minimum of ten.
    const int parameters = outcome.lastParam - outcome.firstParam + 1;
    coef.setMaxRow(std::max(10, parameters));
    for (int i = outcome.firstParam; i <= outcome.lastParam; ++i) {
        // Parameters start at 0 or at 1, and either way the first one goes to row 1: b[1] with a
        // start of 1, b[0] with a start of 0.
        const int row = outcome.firstParam == 1 ? i : i + 1;
        coef.setText(row, 1, outcome.parameterNames[static_cast<std::size_t>(i)]);
        // The fitted value itself, shown with seven digits: reports print it in full.
        coef.setNumber(row, 2, outcome.b[static_cast<std::size_t>(i)]);
        coef.setNumberFormat({row, 2, row, 2}, "0.000000E+00");
    }
    data.clear();
    // Entry 0 of x is unused, so the number of points is one less than the size; point m goes to
    // row m.
    const int n = static_cast<int>(x.size()) - 1;
    data.setMaxRow(std::max(10, n));
    for (int m = 1; m <= n; ++m) {
        const auto i = static_cast<std::size_t>(m);
        data.setText(m, 1, std::to_string(m));
        data.setText(m, 2, formatNumber(x[i], "General"));
        data.setText(m, 3, formatNumber(y[i], "0.0000000"));
        data.setText(m, 4, formatNumber(outcome.ycalc[i], "0.0000000"));
        // The residual is measured minus calculated: 1.5000000 against 1.4990000 gives 0.0010000.
        data.setText(m, 5, formatNumber(y[i] - outcome.ycalc[i], "0.0000000"));
    }
    // The views read the sheets directly, so they are reset after both have been filled.
    resetSheetView(extinction ? F1Book3View : F1Book1View);
    resetSheetView(extinction ? F1Book4View : F1Book2View);
}

void TFrmMASU::ShowRSquared(double r2)
{
    Panel20->setText(QString::fromStdString(rSquaredText(r2)));
}

InterpolationTable TFrmMASU::interpolationTable(bool extinction) const
{
    InterpolationTable table;
    const bool done = extinction ? state.KRegressionDone : state.NRegressionDone;
    // After a regression of this quantity the data of the last fit is used; Test Range clears the
    // flags, and then the current fitting arrays are taken.
    const std::vector<double>& x = done ? state.lastFitLambdaUm : state.fitLambdaUm;
    const std::vector<double>& y =
        done ? (extinction ? state.secondK : state.secondN) : (extinction ? state.fitK : state.fitN);
    // The two arrays may come from different fits, so the shorter one bounds the loop. It starts
    // at 1 to leave out the unused entry 0.
    const std::size_t count = std::min(x.size(), y.size());
    for (std::size_t i = 1; i < count; ++i) {
        table.lambdaUm.push_back(x[i]);
        table.values.push_back(y[i]);
    }
    return table;
}

void TFrmMASU::CalcTable2Data()
{
    Series3->clear();
    Series4->clear();
    Series3->setVisible(false);
    Series4->setVisible(false);
    // The bar follows the sampling from 20000 steps on and moves at every thousandth step. With
    // the 1000 steps set by Button12Click and Button14Click it is not touched.
    const bool highResolution = state.SampleSteps >= 20000;
    if (highResolution)
        PB1->setRange(0, state.SampleSteps);
    const auto progress = [this, highResolution](int j) {
        if (highResolution && j % 1000 == 0)
            PB1->setValue(j);
    };
    SamplingResult result =
        sampleModels(state.nModel, interpolationTable(false), state.kModel, interpolationTable(true),
                     state.SampleLambdaMin, state.SampleLambdaMax, state.SampleSteps, progress);
    // The database table is written before the rows are moved into m_plotRows, as `result.rows` is
    // no longer usable afterwards. The reset follows because the grid reads that vector in place.
    m_table->rebuildPlot(result.rows);
    m_plotRows = std::move(result.rows);
    m_plotModel->reset();
    QList<QPointF> n, k;
    n.reserve(static_cast<qsizetype>(m_plotRows.size()));
    k.reserve(static_cast<qsizetype>(m_plotRows.size()));
    for (const NKRow& r : m_plotRows) {
        n.append({r.lambdaNm, r.n});
        k.append({r.lambdaNm, r.k});
    }
    // Both curves are filled but stay hidden. PlotNKData, which the callers reach next, shows
    // those that suit the display mode and have a model.
    Series3->replace(n);
    Series4->replace(k);
    PB1->setValue(0);
    PB1->setRange(0, 1000);
    StatusBar1->clearMessage();
    // Sampled values outside the allowed range turn a quantity red even if its fit had just turned
    // it lime. The callers run SAVE_Button afterwards, which then refuses Save.
    if (result.nOutOfRange)
        setIndicators(1, red());
    if (result.kOutOfRange)
        setIndicators(2, red());
}

void TFrmMASU::Button14Click()
{
    if (state.RegressionTarget == 0)
        return;
    // With the flags cleared, interpolationTable takes the current fitting arrays and not those
    // kept from the last regression.
    state.NRegressionDone = false;
    state.KRegressionDone = false;
    // The boxes hold nanometres and the models work in micrometres: 300 becomes 0.3.
    state.SampleLambdaMin = JvEdit2->value() / 1000.0;
    state.SampleLambdaMax = JvEdit3->value() / 1000.0;
    state.SampleSteps = 1000;
    CalcTable2Data();
    const double lo = JvEdit2->value(), hi = JvEdit3->value();
    QList<QPointF> n, k;
    // The points are limited to the tested range, both ends included. The snapshot itself stays
    // complete, so a later redraw from Update_Series_1_and_2 brings the other points back.
    for (const NKRow& r : state.TableSnapshot)
        if (r.lambdaNm >= lo && r.lambdaNm <= hi) {
            n.append({r.lambdaNm, r.n});
            k.append({r.lambdaNm, r.k});
        }
    Series1->replace(n);
    Series2->replace(k);
    PlotNKData();
    state.MaSuReplotNeeded = false;
    if (state.NKDisplayMode == 0)
        ToolButton14Click();
    SAVE_Button();
}

void TFrmMASU::InitializeDISP()
{
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{Series1, Series2, Series3, Series4})
        s->setVisible(false);
    // Returns the display and the fit controls to their starting state: no target, both quantities
    // red, a rational model of degrees 1 and 1. Table, stored models and sampled rows are not
    // touched here; NewMaSu and importTextFile deal with those themselves.
    state.FitModelCode = kFitRational;
    state.importCount = 0;
    viewSwitchCaption = QStringLiteral("Raw Data");
    state.RegressionTarget = 0;
    state.NRegressionDone = state.KRegressionDone = false;
    state.NModelChoice = state.KModelChoice = 0;
    // The controls below are changed by code, so SpinEditChange must not answer. With no target
    // set, RadioGroup2Click leaves the panels alone too, and they are cleared afterwards.
    m_settingModel = true;
    RadioGroup1->button(0)->setChecked(true);
    state.NKDisplayMode = 0;
    RadioGroup2->button(0)->setChecked(true);
    RadioGroup2Click(0);
    CheckBox1->setChecked(false);
    SpinEdit1->setMinimum(1);
    SpinEdit1->setValue(1);
    SpinEdit2->setValue(1);
    m_settingModel = false;
    for (QLabel* p : {Panel7, Panel8, Panel9, Panel10, Panel11, Panel12})
        p->clear();
    setColumnColours();
    Panel20->clear();
    setIndicators(0, red());
    Panel17->setText(QStringLiteral("R-squared"));
    // The target is 0 by now, so this unlocks all columns and shows the insert and delete buttons
    // again after a fit of k.
    setTargetRights();
    applyRegressionRules();
}

void TFrmMASU::showEvent(QShowEvent* event)
{
    MdiChild::showEvent(event);
    QMdiSubWindow* frame = subWindow();
    QMdiArea* area = frame != nullptr ? frame->mdiArea() : nullptr;
    // The window is placed once, at its first showing inside an MDI area; later showings keep the
    // place the user gave it. A maximised or minimised frame is not resized, and that uses up the
    // one placement as well.
    if (m_placed || area == nullptr)
        return;
    m_placed = true;
    if (frame->isMaximized() || frame->isMinimized())
        return;
    // The default size, bounded by the visible part of the area, where the area placed the frame.
    const QRect visible = area->viewport()->rect();
    QSize size(m_host.windowWidth > 0 ? m_host.windowWidth : 984,
               m_host.windowHeight > 0 ? m_host.windowHeight : 660);
    if (!visible.isEmpty())
        size = size.boundedTo(visible.size());
    frame->resize(size);
    // The size was bounded by the visible part first, so the upper limit is not below the lower
    // one, which std::clamp requires. In an area of 900 by 600 the default size becomes 900 by 600
    // and the frame moves to the top left corner.
    if (!visible.isEmpty())
        frame->move(std::clamp(frame->x(), visible.left(), visible.left() + visible.width() - size.width()),
                    std::clamp(frame->y(), visible.top(), visible.top() + visible.height() - size.height()));
}

// --- registration -----------------------------------------------------------------------------

bool TFrmMASU::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBox1 && event->type() == QEvent::FocusIn)
        ComboBox1Enter();
    if ((watched == JvEdit2 || watched == JvEdit3) && event->type() == QEvent::KeyRelease) {
        // Enter, Tab or Down in MIN moves to MAX; Enter, Tab or Up in MAX moves to MIN.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enterOrTab = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab;
        if (watched == JvEdit2 && (enterOrTab || key == Qt::Key_Down))
            JvEdit3->setFocus();
        else if (watched == JvEdit3 && (enterOrTab || key == Qt::Key_Up))
            JvEdit2->setFocus();
    }
    // Both values are remembered when a box gets the focus, so rangeEditFinished can go back to
    // what stood there before the typing.
    if ((watched == JvEdit2 || watched == JvEdit3) && event->type() == QEvent::FocusIn) {
        m_rememberedMin = JvEdit2->value();
        m_rememberedMax = JvEdit3->value();
    }
    if (watched == DBGrid1) {
        // The grid's focus changes open and close an edit session: the snapshot is taken on the
        // way in and compared on the way out.
        if (event->type() == QEvent::FocusIn)
            DBGrid1Enter();
        else if (event->type() == QEvent::FocusOut)
            DBGrid1Exit();
    }
    // The filter just watches. The events go on to the base class, so the boxes and the grid still
    // handle them themselves.
    return MdiChild::eventFilter(watched, event);
}

void registerMaterialManager(ChildRegistry& registry, std::function<MaterialManagerHost()> host)
{
    // The host function is copied into the factory and called at each creation, so a new window
    // gets the settings of that moment. Without a function it gets a default host, and the window
    // falls back to its built-in size.
    registry.setFactory(ChildKind::MaterialManager,
                        [host] { return new TFrmMASU(host ? host() : MaterialManagerHost{}); });
}
