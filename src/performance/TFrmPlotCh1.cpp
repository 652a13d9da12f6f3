/*
 * Runs the modal plot layout dialog: it edits the chart look, the title, trace and legend entries
 * of an opener's style sheet, and the picture sizes and axis values of five output contexts. An
 * opener is handed to execFor, FormActivate fills the controls from the shared settings store and
 * the opener's sheet, and handBack, run by the finished signal, either writes them back or undoes
 * the chart look. The size pages work differently: their buttons change the store and the settings
 * file at once, so closing the dialog does not undo them. The save buttons on the other pages
 * write defaults to the settings file and leave the opener's sheet alone. There is a single dialog
 * instance, so the opener pointer is set for one run and cleared afterwards.
 */
#include "performance/TFrmPlotCh1.h"

#include "performance/ColourCombo.h"
#include "performance/PlotColours.h"
#include "performance/TFrmPLOT.h"

#include "common/GridSheet.h"
#include "common/SettingsFile.h"
#include "ui/ChartPicture.h"
#include "ui/ChildRegistry.h"
#include "ui/MessageHelper.h"
#include "ui/PlotChartLook.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Family index is 3 * side + polarization, with sides first, second, both and polarizations S, P,
// mean. Index 4 is therefore the P trace of the second side. FormActivate computes indices this
// way, and the legends below and the sheet's style rows follow the same order.
constexpr const char* kFamilyLabels[kTraceFamilies] = {
    "S-Pol First Side",    "P-Pol First Side", "Ave-Pol First Side", "S-Pol Second Side", "P-Pol Second Side",
    "Ave-Pol Second Side", "S-Pol Both Sides", "P-Pol Both Sides",   "Ave-Pol Both Sides"};
constexpr const char* kRestoredLegends[kTraceFamilies] = {" SP - FS", " PP - FS", " AV - FS",
                                                          " SP - SS", " PP - SS", " AV - SS",
                                                          " SP - BS", " PP - BS", " AV - BS"};
// The double ampersand is needed because a tab caption treats a single one as a shortcut marker;
// the tab shows one.
constexpr const char* kPageNames[5] = {"Plot", "Run Sheet", "Run Sheet - Wide", "Materials && Substrates",
                                       "Deposition Monitor"};
// The captions of the "Default" panels: picture width and height, then the four values.
constexpr int kDefaultWidth[5] = {540, 460, 650, 540, 540};
constexpr int kDefaultHeight[5] = {330, 500, 400, 330, 330};
// The first index is the value in the order of kValueNames, the second the context in the order of
// kPageNames. These numbers are only printed in the Default column; a reset goes through
// ApplyLayoutSelector instead.
constexpr int kDefaultValue[4][5] = {{3, 1, 1, 2, 1}, {1, 6, 4, 5, 6}, {3, 1, 2, 5, 1}, {2, 1, 1, 1, 0}};
constexpr const char* kValueNames[4] = {"Left margin", "Right margin", "Left axis format",
                                        "Bottom axis format"};

// Bevel box items "Lowered", "None", "Raised", "Space" and the bevel values they stand for.
constexpr int kBevelOfItem[4] = {1, 0, 2, 3};
// Reverse lookup in kBevelOfItem: bevel 1 gives item 0 (Lowered) and bevel 0 gives item 1 (None).
// A bevel outside the table gives -1, which callers must test before selecting an item.
int bevelItem(int bevel)
{
    for (int i = 0; i < 4; ++i)
        if (kBevelOfItem[i] == bevel)
            return i;
    return -1;
}

// The comparison is exact, so an empty cell, or one with other letter case, counts as no.
bool isYes(const GridSheet& sheet, int row, int col)
{
    return sheet.text(row, col) == "Yes";
}
const char* yesNo(bool value)
{
    return value ? "Yes" : "No";
}

QFont toQFont(const FontSpec& spec)
{
    // The family keeps the name as written; fontconfig draws a missing one (Arial) with its
    // metric-compatible substitute.
    QFont font(QString::fromStdString(spec.name));
    // Qt accepts only point sizes above zero, so a missing or negative size becomes 10.
    font.setPointSize(spec.size > 0 ? spec.size : 10);
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeout);
    return font;
}

void setBackground(QWidget* w, const QString& colour)
{
    w->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour));
}

// The plot window as an opener: its style sheet F1B4 and snapshot F1Book3.
class PlotWindowOpener : public PlotLayoutOpener
{
public:
    // Keeps a reference to the window, so the window must outlive the opener.
    explicit PlotWindowOpener(TFrmPLOT& window) : m_window(window) {}
    Kind layoutKind() const override { return Kind::Plot; }
    GridSheet* layoutStyleSheet() override { return &m_window.F1B4; }
    int layoutSideCount() const override
    {
        // The starting value covers a cell that holds no number; then, and for a number other than
        // 2, the plot counts as one-sided.
        double sides = 1;
        return m_window.F1Book3.tryNumber(13, 1, sides) && sides == 2.0 ? 2 : 1;
    }
    int layoutPolarizationCode() const override
    {
        double code = 0;
        // A cell without a number gives code 0, which FormActivate's table maps to the mean
        // polarization alone. The cast drops a fraction, and the range check is left to
        // FormActivate.
        return m_window.F1Book3.tryNumber(24, 1, code) ? static_cast<int>(code) : 0;
    }
    std::vector<QChart*> layoutCharts() override { return {m_window.chart()}; }
    void layoutAccepted() override { m_window.FormActivate(); }

private:
    TFrmPLOT& m_window;
};

} // namespace

TFrmPlotCh1::TFrmPlotCh1(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Plot Layout"));
    // The font dialog sits behind a replaceable callable, and the click handlers reach it only
    // through this member. An empty result means the user cancelled, and callers then keep the
    // font they had.
    chooseFont = [this](const FontSpec& current) -> std::optional<FontSpec> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, toQFont(current), this);
        if (!ok)
            return std::nullopt;
        // Starting from the current spec keeps what a QFont does not carry, such as the colour.
        FontSpec spec = current;
        spec.name = chosen.family().toStdString();
        // QFont reports -1 as point size when its size was set in pixels; the earlier size is kept
        // then.
        spec.size = chosen.pointSize() > 0 ? chosen.pointSize() : current.size;
        spec.bold = chosen.bold();
        spec.italic = chosen.italic();
        spec.underline = chosen.underline();
        spec.strikeout = chosen.strikeOut();
        return spec;
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    PageControl1 = new QTabWidget(this);
    PageControl1->setUsesScrollButtons(true);
    // The tab order matters: PageControl1Change identifies Background and Plot Options by their
    // positions 0 and 2. The loop below adds contexts 1 to 4 after them, so together with the Plot
    // page each context has its widgets before showLayoutItems runs.
    PageControl1->addTab(buildBackgroundPage(), QStringLiteral("Background"));
    PageControl1->addTab(buildSizePage(LayoutContext::Plot), QStringLiteral("Plot"));
    PageControl1->addTab(buildOptionsPage(), QStringLiteral("Plot Options"));
    for (int c = 1; c < 5; ++c)
        PageControl1->addTab(buildSizePage(static_cast<LayoutContext>(c)),
                             QString::fromLatin1(kPageNames[c]));
    layout->addWidget(PageControl1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        // Push buttons in a dialog are auto-default in Qt, so without this Enter in a field could
        // press one of these three and end the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    // The finished signal comes for OK and for each way of rejecting, Escape included, and it is
    // emitted before exec returns. handBack therefore still sees the opener that execFor clears
    // afterwards.
    connect(this, &QDialog::finished, this, [this](int result) { handBack(result); });

    setFixedSize(532, 414);
    showLayoutItems();
    // The tabs were added before currentChanged was connected, so the buttons' first state has to
    // be set by hand.
    PageControl1Change();
}

TFrmPlotCh1& TFrmPlotCh1::instance()
{
    // Built on first use and never deleted, so no widget destructor runs during static
    // destruction, when the application object may already be gone.
    static TFrmPlotCh1* dialog = new TFrmPlotCh1;
    return *dialog;
}

// --- pages -------------------------------------------------------------------------------------

QWidget* TFrmPlotCh1::buildBackgroundPage()
{
    // Made without a parent; addTab takes ownership of the returned page.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(6);
    RVCC1 = new ColourCombo(page);
    RVCC2 = new ColourCombo(page);
    RVCC3 = new ColourCombo(page);
    RVCC4 = new ColourCombo(page);
    CheckBox1 = new QCheckBox(QStringLiteral("Panel gradient background color"), page);
    ComboBox3 = new QComboBox(page);
    // Item positions are the gradientDirection values 0 to 6, so adding or reordering entries
    // changes what is stored.
    ComboBox3->addItems({"Top Bottom", "Bottom Top", "Left Right", "Right Left", "From Center",
                         "From Top Left", "From Bottom Left"});
    ComboBox1 = new QComboBox(page);
    ComboBox2 = new QComboBox(page);
    for (QComboBox* b : {ComboBox1, ComboBox2})
        b->addItems({"Lowered", "None", "Raised", "Space"});
    ComboBox4 = new QComboBox(page);
    ComboBox4->addItems({"1", "2", "3", "4", "5"});
    DefaultValues = new QPushButton(QStringLiteral("Restore default values"), page);
    SaveValues = new QPushButton(QStringLiteral("Save current values"), page);

    int row = 0;
    auto addRow = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), page), row, 0);
        grid->addWidget(w, row++, 1);
    };
    addRow("Chart Panel background color", RVCC1);
    addRow("Chart Rectangle background color", RVCC2);
    grid->addWidget(CheckBox1, row++, 0, 1, 2);
    addRow("Start Color", RVCC3);
    addRow("End Color", RVCC4);
    addRow("Direction", ComboBox3);
    addRow("Panel Inner Bevel", ComboBox1);
    addRow("Panel Outer Bevel", ComboBox2);
    addRow("Width", ComboBox4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DefaultValues);
    buttons->addWidget(SaveValues);
    grid->addLayout(buttons, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);

    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(DefaultValues, &QPushButton::clicked, this, [this] { DefaultValuesClick(); });
    connect(SaveValues, &QPushButton::clicked, this, [this] { SaveValuesClick(); });
    return page;
}

QWidget* TFrmPlotCh1::buildOptionsPage()
{
    PageControl2 = new QTabWidget;

    // Chart Title
    auto* title = new QWidget;
    auto* tg = new QGridLayout(title);
    DefChartTitle = new QCheckBox(QStringLiteral("Default Chart Title"), title);
    Memo1 = new QPlainTextEdit(title);
    Memo1->setMaximumHeight(80);
    DefTitleFont = new QCheckBox(QStringLiteral("Default Title Font"), title);
    CTFont = new QLineEdit(title);
    CTStyle = new QLineEdit(title);
    CTSize = new QLineEdit(title);
    CTColor = new QLineEdit(title);
    for (QLineEdit* e : {CTFont, CTStyle, CTSize, CTColor})
        e->setReadOnly(true);
    ChangeFont = new QPushButton(QStringLiteral("Change Font"), title);
    SaveFont = new QPushButton(QStringLiteral("Save Title Font"), title);
    tg->addWidget(DefChartTitle, 0, 0, 1, 4);
    tg->addWidget(Memo1, 1, 0, 1, 4);
    tg->addWidget(DefTitleFont, 2, 0, 1, 4);
    tg->addWidget(new QLabel(QStringLiteral("Font"), title), 3, 0);
    tg->addWidget(CTFont, 3, 1);
    tg->addWidget(new QLabel(QStringLiteral("Style"), title), 3, 2);
    tg->addWidget(CTStyle, 3, 3);
    tg->addWidget(new QLabel(QStringLiteral("Size"), title), 4, 0);
    tg->addWidget(CTSize, 4, 1);
    tg->addWidget(new QLabel(QStringLiteral("Color"), title), 4, 2);
    tg->addWidget(CTColor, 4, 3);
    auto* fb = new QHBoxLayout;
    fb->addWidget(ChangeFont);
    fb->addWidget(SaveFont);
    fb->addStretch(1);
    tg->addLayout(fb, 5, 0, 1, 4);
    tg->setRowStretch(6, 1);
    // Connected to clicked, not toggled, so that setChecked calls from FormActivate or the handler
    // itself do not open the font dialog.
    connect(DefTitleFont, &QCheckBox::clicked, this, [this] { DefTitleFontClick(); });
    connect(ChangeFont, &QPushButton::clicked, this, [this] { ChangeFontClick(); });
    connect(SaveFont, &QPushButton::clicked, this, [this] { SaveFontClick(); });

    // Spectral Trace and Legend Title: one compact row per family.
    auto* trace = new QWidget;
    auto* sg = new QGridLayout(trace);
    sg->setContentsMargins(4, 2, 4, 2);
    sg->setVerticalSpacing(1);
    auto* legend = new QWidget;
    auto* lg = new QGridLayout(legend);
    lg->setContentsMargins(4, 2, 4, 2);
    lg->setVerticalSpacing(1);
    int c = 1;
    for (const char* h : {"Color", "Style", "Width", "Show"})
        sg->addWidget(new QLabel(QString::fromLatin1(h), trace), 0, c++);
    lg->addWidget(new QLabel(QStringLiteral("Legend title"), legend), 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("Show"), legend), 0, 2);
    for (int f = 0; f < kTraceFamilies; ++f) {
        traceLabel[f] = new QLabel(QString::fromLatin1(kFamilyLabels[f]), trace);
        legendLabel[f] = new QLabel(QString::fromLatin1(kFamilyLabels[f]), legend);
        for (QLabel* l : {traceLabel[f], legendLabel[f]})
            l->setContentsMargins(4, 0, 4, 0);
        traceColour[f] = new ColourCombo(trace);
        traceStyle[f] = new QComboBox(trace);
        // The item position itself is written to the sheet as the style, 0 to 2, while the width
        // below is stored as position plus one.
        traceStyle[f]->addItems({"____", "------", "........"});
        traceWidth[f] = new QComboBox(trace);
        traceWidth[f]->addItems({"  1", "  2", "  3", "  4", "  5"});
        showTrace[f] = new QCheckBox(trace);
        legendTitle[f] = new QLineEdit(legend);
        showLegend[f] = new QCheckBox(legend);
        sg->addWidget(traceLabel[f], f + 1, 0);
        sg->addWidget(traceColour[f], f + 1, 1);
        sg->addWidget(traceStyle[f], f + 1, 2);
        sg->addWidget(traceWidth[f], f + 1, 3);
        sg->addWidget(showTrace[f], f + 1, 4, Qt::AlignCenter);
        lg->addWidget(legendLabel[f], f + 1, 0);
        lg->addWidget(legendTitle[f], f + 1, 1);
        lg->addWidget(showLegend[f], f + 1, 2, Qt::AlignCenter);
        // One box changing repaints the labels of all nine families, on the trace tab and the
        // legend tab alike; the legend handler below repaints only its own field.
        connect(showTrace[f], &QCheckBox::toggled, this, [this] { updateLabelColours(); });
        connect(showLegend[f], &QCheckBox::toggled, this, [this, f] { updateLegendEditColour(f); });
    }
    SaveSpectralTrace = new QPushButton(QStringLiteral("Save"), trace);
    sg->addWidget(SaveSpectralTrace, kTraceFamilies + 1, 1);
    Restore = new QPushButton(QStringLiteral("Restore"), legend);
    SaveLegend = new QPushButton(QStringLiteral("Save"), legend);
    auto* lb = new QHBoxLayout;
    lb->addWidget(Restore);
    lb->addWidget(SaveLegend);
    lb->addStretch(1);
    lg->addLayout(lb, kTraceFamilies + 1, 0, 1, 3);
    connect(SaveSpectralTrace, &QPushButton::clicked, this, [this] { SaveSpectralTraceClick(); });
    connect(Restore, &QPushButton::clicked, this, [this] { RestoreClick(); });
    connect(SaveLegend, &QPushButton::clicked, this, [this] { SaveLegendClick(); });

    PageControl2->addTab(title, QStringLiteral("Chart Title"));
    PageControl2->addTab(trace, QStringLiteral("Spectral Trace"));
    PageControl2->addTab(legend, QStringLiteral("Legend Title"));
    return PageControl2;
}

// Builds the page of one context and fills that context's column in the edit, panel and button
// arrays. Limits come from the store while the page is built and are not updated later.
QWidget* TFrmPlotCh1::buildSizePage(LayoutContext context)
{
    const int c = static_cast<int>(context);
    const PlotLayoutSettings& store = plotLayoutSettings();
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(4);
    int column = 1;
    for (const char* h : {"New value", "Value", "Default"})
        grid->addWidget(new QLabel(QString::fromLatin1(h), page), 0, column++, Qt::AlignCenter);
    int row = 1;
    // Wires a pair of buttons to two consecutive selectors: the odd one restores, the even one
    // after it saves. Selectors start at 1 and itemButton at 0, so selector 1 lands in slot 0 and
    // selector 2 in slot 1.
    auto addButtons = [&](int selector, const char* restore, const char* save, int r, int rowSpan) {
        auto* restoreButton = new QPushButton(QString::fromLatin1(restore), page);
        auto* saveButton = new QPushButton(QString::fromLatin1(save), page);
        itemButton[selector - 1] = restoreButton;
        itemButton[selector] = saveButton;
        grid->addWidget(restoreButton, r, 4, rowSpan, 1);
        grid->addWidget(saveButton, r, 5, rowSpan, 1);
        connect(restoreButton, &QPushButton::clicked, this, [this, selector] { layoutItemClick(selector); });
        connect(saveButton, &QPushButton::clicked, this, [this, selector] { layoutItemClick(selector + 1); });
    };
    auto makeEdit = [&](const LayoutItem& item) {
        auto* edit = new QSpinBox(page);
        // QSpinBox clamps values to its range, so the limits must be in place before
        // showLayoutItems sets the stored value; the default range ends at 99, too small for
        // picture sizes.
        edit->setRange(item.minimum, item.maximum);
        edit->setAlignment(Qt::AlignCenter);
        return edit;
    };
    auto makePanel = [&] {
        auto* panel = new QLabel(page);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setMinimumWidth(44);
        return panel;
    };
    const LayoutSizeItem& size = store.pictureSize[c];
    widthEdit[c] = makeEdit(size.width);
    heightEdit[c] = makeEdit(size.height);
    widthPanel[c] = makePanel();
    heightPanel[c] = makePanel();
    grid->addWidget(new QLabel(QStringLiteral("Picture width (pixels)"), page), row, 0);
    grid->addWidget(widthEdit[c], row, 1);
    grid->addWidget(widthPanel[c], row, 2);
    grid->addWidget(new QLabel(QString::number(kDefaultWidth[c]), page), row, 3, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Picture height (pixels)"), page), row + 1, 0);
    grid->addWidget(heightEdit[c], row + 1, 1);
    grid->addWidget(heightPanel[c], row + 1, 2);
    grid->addWidget(new QLabel(QString::number(kDefaultHeight[c]), page), row + 1, 3, Qt::AlignCenter);
    // Width and height share one pair of buttons, which therefore spans both rows. Context 0 gets
    // selectors 1 and 2, context 4 gets 9 and 10.
    addButtons(2 * c + 1, "Restore default", "Save new", row, 2);
    row += 2;
    for (int v = 0; v < 4; ++v) {
        const LayoutItem& item = store.value[v][c];
        valueEdit[v][c] = makeEdit(item);
        valuePanel[v][c] = makePanel();
        grid->addWidget(new QLabel(QString::fromLatin1(kValueNames[v]), page), row, 0);
        grid->addWidget(valueEdit[v][c], row, 1);
        grid->addWidget(valuePanel[v][c], row, 2);
        grid->addWidget(new QLabel(QString::number(kDefaultValue[v][c]), page), row, 3, Qt::AlignCenter);
        // Item numbers 1 to 5 are the picture sizes, so the values start at 6. For value 2 in
        // context 3, k is 6 + 10 + 3 = 19 and the selectors are 37 and 38; layoutItemClick
        // reverses this arithmetic, so both must change together.
        const int k = 6 + 5 * v + c;
        addButtons(2 * k - 1, "Reset", "Save", row, 1);
        ++row;
    }
    grid->setRowStretch(row, 1);
    return page;
}

// --- activation and hand-back ------------------------------------------------------------------

void TFrmPlotCh1::showChartLook(const ChartLook& look)
{
    CheckBox1->setChecked(look.gradientVisible);
    RVCC1->setColour(look.color);
    RVCC2->setColour(look.backColor);
    RVCC3->setColour(look.gradientStartColor);
    RVCC4->setColour(look.gradientEndColor);
    // A value outside its box's list leaves the box as it was.
    if (look.gradientDirection >= 0 && look.gradientDirection <= 6)
        ComboBox3->setCurrentIndex(look.gradientDirection);
    if (bevelItem(look.bevelInner) >= 0)
        ComboBox1->setCurrentIndex(bevelItem(look.bevelInner));
    if (bevelItem(look.bevelOuter) >= 0)
        ComboBox2->setCurrentIndex(bevelItem(look.bevelOuter));
    if (look.bevelWidth >= 1 && look.bevelWidth <= 5)
        ComboBox4->setCurrentIndex(look.bevelWidth - 1);
    // Called directly because toggled is not emitted when the checked state stays the same, and
    // the gradient controls must still be enabled or disabled to match.
    CheckBox1Click();
}

// Reads the controls on top of a base look, so fields without a control, and boxes with no
// selection, keep the base's values.
ChartLook TFrmPlotCh1::chartLookFromControls(const ChartLook& base) const
{
    ChartLook look = base;
    look.color = RVCC1->colour();
    look.backColor = RVCC2->colour();
    look.gradientStartColor = RVCC3->colour();
    look.gradientEndColor = RVCC4->colour();
    look.gradientVisible = CheckBox1->isChecked();
    if (ComboBox3->currentIndex() >= 0)
        look.gradientDirection = ComboBox3->currentIndex();
    if (ComboBox1->currentIndex() >= 0)
        look.bevelInner = kBevelOfItem[ComboBox1->currentIndex()];
    if (ComboBox2->currentIndex() >= 0)
        look.bevelOuter = kBevelOfItem[ComboBox2->currentIndex()];
    // Widths run from 1 to 5 and items from 0 to 4, the opposite shift to the one in
    // showChartLook.
    if (ComboBox4->currentIndex() >= 0)
        look.bevelWidth = ComboBox4->currentIndex() + 1;
    return look;
}

// Copies the store to all five size pages: the spin box shows the edit value, the sunken panel the
// value in force. Numbers typed but not saved are overwritten, so layoutItemClick first puts the
// ones being saved into the store.
void TFrmPlotCh1::showLayoutItems()
{
    const PlotLayoutSettings& store = plotLayoutSettings();
    for (int c = 0; c < 5; ++c) {
        widthEdit[c]->setValue(store.pictureSize[c].width.editValue);
        heightEdit[c]->setValue(store.pictureSize[c].height.editValue);
        widthPanel[c]->setNum(store.pictureSize[c].width.panelValue);
        heightPanel[c]->setNum(store.pictureSize[c].height.panelValue);
        for (int v = 0; v < 4; ++v) {
            valueEdit[v][c]->setValue(store.value[v][c].editValue);
            valuePanel[v][c]->setNum(store.value[v][c].panelValue);
        }
    }
}

void TFrmPlotCh1::activate(PlotLayoutOpener* opener)
{
    m_opener = opener;
    FormActivate();
}

// Runs the dialog modally for one opener and returns the dialog result. By the time it returns,
// handBack has already updated the opener or undone the chart look.
int TFrmPlotCh1::execFor(PlotLayoutOpener& opener)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    activate(&opener);
    const int result = exec();
    // The opener may be a local object of the caller, so the pointer must not survive this call.
    m_opener = nullptr;
    return result;
}

// Fills the controls from the store and, if there is an opener with a style sheet, from its
// column. It also runs after a cancel, to replace the dismissed edits with the sheet's contents.
void TFrmPlotCh1::FormActivate()
{
    PlotLayoutSettings& store = plotLayoutSettings();
    if (!PlotLayoutLoaded) {
        // This copy is what a cancel puts back, so it must be taken before the user can change the
        // look. While PlotLayoutLoaded is set, the earlier copy and the controls stay as they are.
        SavedChartLook = store.current;
        showChartLook(store.current);
    }
    showLayoutItems();
    PageControl1Change();
    if (m_opener == nullptr || m_opener->layoutKind() == PlotLayoutOpener::Kind::Other)
        return;
    GridSheet* sheet = m_opener->layoutStyleSheet();
    if (sheet == nullptr)
        return;
    const int col = m_opener->layoutStyleColumn();
    const bool plot = m_opener->layoutKind() == PlotLayoutOpener::Kind::Plot;
    // Tabs 1 and 2 are Spectral Trace and Legend Title. They apply to plots only, and handBack
    // likewise writes their rows only for a plot.
    PageControl2->setTabVisible(1, plot);
    PageControl2->setTabVisible(2, plot);

    DefChartTitle->setChecked(isYes(*sheet, StyleRows::DefaultChartTitle, col));
    Memo1->setPlainText(QString::fromStdString(sheet->text(StyleRows::ChartTitle, col)));
    DefTitleFont->setChecked(isYes(*sheet, StyleRows::DefaultTitleFont, col));
    LayoutTitleFontSpec =
        DefTitleFont->isChecked() ? store.DefaultTitleFont : sheet->text(StyleRows::TitleFontStr, col);
    ChangeFont->setEnabled(!DefTitleFont->isChecked());
    // Parsing and rewriting the text brings LayoutTitleFontSpec into the form fontToDescription
    // produces, besides filling the four font fields.
    FontToDescription(FontFromDescription(LayoutTitleFontSpec));
    if (!plot)
        return;

    // Show-trace boxes from the snapshot's side count and polarization (0 S, 1 P, 2 mean).
    static const std::array<std::array<bool, 3>, 5> plotted = {{{false, false, true},
                                                                {true, false, false},
                                                                {false, true, false},
                                                                {true, true, false},
                                                                {true, true, true}}};
    const int code = m_opener->layoutPolarizationCode();
    // A code outside 0 to 4 selects no polarization, which leaves every show-trace box cleared and
    // disabled.
    const std::array<bool, 3> pols = code >= 0 && code <= 4 ? plotted[code] : std::array<bool, 3>{};
    for (int f = 0; f < kTraceFamilies; ++f) {
        // The dialog is reused, so boxes from an earlier opener are cleared first; the loop below
        // turns on only what this plot offers.
        showTrace[f]->setEnabled(false);
        showTrace[f]->setChecked(false);
    }
    for (int p = 0; p < 3; ++p) {
        if (!pols[p])
            continue;
        if (m_opener->layoutSideCount() == 2) {
            // With two sides, the both-sides trace is ticked and locked while the two single sides
            // can be chosen from the sheet's values. Code 3 thus locks boxes 6 and 7 on and
            // enables 0, 3, 1 and 4. With one side, the first-side box is ticked and locked.
            showTrace[6 + p]->setChecked(true);
            for (int f : {p, 3 + p}) {
                showTrace[f]->setEnabled(true);
                showTrace[f]->setChecked(isYes(*sheet, StyleRows::FirstShow + f, col));
            }
        } else {
            showTrace[p]->setChecked(true);
        }
    }
    // Needed even though the boxes have handlers, since setChecked emits nothing when the state
    // does not change.
    updateLabelColours();
    for (int f = 0; f < kTraceFamilies; ++f) {
        legendTitle[f]->setText(QString::fromStdString(sheet->text(StyleRows::FirstLegend + f, col)));
        showLegend[f]->setChecked(isYes(*sheet, StyleRows::FirstShowLegend + f, col));
        traceColour[f]->setColourName(sheet->text(StyleRows::FirstColor + f, col));
        const std::string style = sheet->text(StyleRows::FirstStyle + f, col);
        // Only the exact texts 0, 1 and 2 are accepted; other text leaves the box at its previous
        // item. The width below is checked the same way, so the text 3 selects item 2.
        if (style == "0" || style == "1" || style == "2")
            traceStyle[f]->setCurrentIndex(style[0] - '0');
        const std::string width = sheet->text(StyleRows::FirstWidth + f, col);
        if (width.size() == 1 && width[0] >= '1' && width[0] <= '5')
            traceWidth[f]->setCurrentIndex(width[0] - '1');
        updateLegendEditColour(f);
    }
}

// Ends a run of the dialog. Rejecting puts the saved look back and reloads the controls; accepting
// moves the look into the store, then the opener's charts, then its sheet.
void TFrmPlotCh1::handBack(int result)
{
    PlotLayoutSettings& store = plotLayoutSettings();
    if (result != QDialog::Accepted) {
        store.current = SavedChartLook;
        showChartLook(SavedChartLook);
        // Set before FormActivate so that it does not take a new saved look while undoing this
        // one.
        PlotLayoutLoaded = true;
        FormActivate();
        return;
    }
    store.current = chartLookFromControls(store.current);
    // Without an opener, accepting changes only the shared look.
    if (m_opener == nullptr)
        return;
    for (QChart* chart : m_opener->layoutCharts())
        applyChartLookTo(chart, store.current);
    GridSheet* sheet = m_opener->layoutStyleSheet();
    // An opener of kind Other still gets the chart look above, but nothing is written to a sheet
    // for it.
    if (sheet != nullptr && m_opener->layoutKind() != PlotLayoutOpener::Kind::Other) {
        const int col = m_opener->layoutStyleColumn();
        sheet->setText(StyleRows::DefaultChartTitle, col, yesNo(DefChartTitle->isChecked()));
        sheet->setText(StyleRows::ChartTitle, col, Memo1->toPlainText().toStdString());
        sheet->setText(StyleRows::DefaultTitleFont, col, yesNo(DefTitleFont->isChecked()));
        // With the default font in use, the sheet's own font text is left untouched, and
        // FormActivate reads it again only when the default flag is off.
        if (!DefTitleFont->isChecked())
            sheet->setText(StyleRows::TitleFontStr, col, LayoutTitleFontSpec);
        // For other kinds these controls were not loaded from the sheet and may still hold an
        // earlier plot's values, which must not be written here.
        if (m_opener->layoutKind() == PlotLayoutOpener::Kind::Plot) {
            for (int f = 0; f < kTraceFamilies; ++f) {
                sheet->setText(StyleRows::FirstLegend + f, col, legendTitle[f]->text().toStdString());
                sheet->setText(StyleRows::FirstShowLegend + f, col, yesNo(showLegend[f]->isChecked()));
                sheet->setText(StyleRows::FirstShow + f, col, yesNo(showTrace[f]->isChecked()));
                sheet->setText(StyleRows::FirstColor + f, col, traceColour[f]->colourName());
                sheet->setText(StyleRows::FirstStyle + f, col, std::to_string(traceStyle[f]->currentIndex()));
                sheet->setText(StyleRows::FirstWidth + f, col,
                               std::to_string(traceWidth[f]->currentIndex() + 1));
            }
        }
    }
    // Comes last, when the charts and the sheet already hold the new values; the plot window
    // answers by running its FormActivate.
    m_opener->layoutAccepted();
}

// --- buttons -----------------------------------------------------------------------------------

void TFrmPlotCh1::PageControl1Change()
{
    const int page = PageControl1->currentIndex();
    // These two pages take effect through OK, while the size pages act at once and offer only
    // Close. Close also rejects, so it drops pending edits on these two pages but leaves sizes
    // already saved.
    const bool editsOpener = page == 0 || page == 2; // Background, Plot Options
    BitBtn1->setEnabled(editsOpener);
    BitBtn2->setEnabled(editsOpener);
    BitBtn3->setEnabled(!editsOpener);
}

void TFrmPlotCh1::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{RVCC3, RVCC4, ComboBox3})
        w->setEnabled(on);
}

void TFrmPlotCh1::DefaultValuesClick()
{
    PlotLayoutSettings& store = plotLayoutSettings();
    store.current = store.defaults;
    showChartLook(store.current);
    FormActivate();
}

// Runs a writer and turns a standard exception into an error message. False tells the caller to
// leave the store as it was, or to put it back.
bool TFrmPlotCh1::writeSettings(const std::function<void()>& writer)
{
    try {
        writer();
        return true;
    } catch (const std::exception& e) {
        showError(QString::fromStdString(e.what()), this);
        return false;
    }
}

void TFrmPlotCh1::SaveValuesClick()
{
    // The chart-look variables themselves change only on OK.
    PlotLayoutSettings values = plotLayoutSettings();
    values.current = chartLookFromControls(values.current);
    // The result can be ignored: only the local copy was changed, so a failed write leaves nothing
    // to undo.
    writeSettings([&] { saveCurrentChartLook(values, settingsFilePath()); });
}

// Parses a description with the default title font as fallback, itself parsed from the store's
// text.
FontSpec TFrmPlotCh1::FontFromDescription(const std::string& description) const
{
    const FontSpec fallback = parseFontDescription(plotLayoutSettings().DefaultTitleFont);
    return parseFontDescription(description, fallback);
}

// Makes a font the dialog's current title font: handBack and SaveFontClick use the text stored
// here, and the fields are only a display of it.
void TFrmPlotCh1::FontToDescription(const FontSpec& font)
{
    LayoutTitleFontSpec = fontToDescription(font);
    const std::string styles = fontStyleText(font);
    CTFont->setText(QString::fromStdString(font.name));
    CTStyle->setText(styles.empty() ? QStringLiteral("Regular") : QString::fromStdString(styles));
    CTSize->setText(QString::number(font.size));
    CTColor->setText(QString::fromStdString(colourName(font.colour)));
    // Shows the family name in its own typeface but at the field's existing size, so a large title
    // font does not enlarge the row.
    CTFont->setFont(toQFont(FontSpec{font.name, CTFont->font().pointSize()}));
}

// The box has already changed when this runs. Ticking it takes the default font; clearing it asks
// for a font, and a cancelled choice ticks it again, so the box is never left clear without a
// chosen font.
void TFrmPlotCh1::DefTitleFontClick()
{
    const FontSpec font = FontFromDescription(LayoutTitleFontSpec);
    if (DefTitleFont->isChecked()) {
        FontToDescription(FontFromDescription(plotLayoutSettings().DefaultTitleFont));
    } else if (const std::optional<FontSpec> chosen = chooseFont(font)) {
        FontToDescription(*chosen);
    } else {
        DefTitleFont->setChecked(true);
    }
    ChangeFont->setEnabled(!DefTitleFont->isChecked());
}

void TFrmPlotCh1::ChangeFontClick()
{
    if (const std::optional<FontSpec> chosen = chooseFont(FontFromDescription(LayoutTitleFontSpec)))
        FontToDescription(*chosen);
}

void TFrmPlotCh1::SaveFontClick()
{
    FontToDescription(FontFromDescription(LayoutTitleFontSpec));
    // The new text goes into a copy that is written first; the store takes it over only after the
    // write succeeded, so memory and settings file stay in step.
    PlotLayoutSettings values = plotLayoutSettings();
    values.TitleFontSpec = LayoutTitleFontSpec;
    if (!writeSettings([&] { saveTitleFont(values, settingsFilePath()); }))
        return;
    PlotLayoutSettings& store = plotLayoutSettings();
    store.TitleFontSpec = values.TitleFontSpec;
    // Derived from the two texts by exact comparison, so it has to follow the assignment above.
    store.TitleFontDefault = store.TitleFontSpec == store.DefaultTitleFont;
}

void TFrmPlotCh1::RestoreClick()
{
    // Only the fields change; the texts reach the sheet on OK and the settings file through
    // SaveLegendClick.
    for (int f = 0; f < kTraceFamilies; ++f)
        legendTitle[f]->setText(QString::fromLatin1(kRestoredLegends[f]));
}

// Saves the legend texts and show flags as defaults, using the same write-then-adopt order as
// SaveFontClick.
void TFrmPlotCh1::SaveLegendClick()
{
    PlotLayoutSettings values = plotLayoutSettings();
    for (int f = 0; f < kTraceFamilies; ++f) {
        values.PlotDefaultLegendTitle[f] = legendTitle[f]->text().toStdString();
        values.PlotDefaultShowLegend[f] = showLegend[f]->isChecked();
    }
    if (!writeSettings([&] { saveLegendDefaults(values, settingsFilePath()); }))
        return;
    PlotLayoutSettings& store = plotLayoutSettings();
    // Only the two saved members are copied back, not the whole settings object.
    store.PlotDefaultLegendTitle = values.PlotDefaultLegendTitle;
    store.PlotDefaultShowLegend = values.PlotDefaultShowLegend;
}

void TFrmPlotCh1::SaveSpectralTraceClick()
{
    PlotLayoutSettings values = plotLayoutSettings();
    for (int f = 0; f < kTraceFamilies; ++f) {
        values.PlotDefaultTraceColor[f] = traceColour[f]->colourName();
        values.PlotDefaultTraceStyle[f] = traceStyle[f]->currentIndex();
        // Widths are stored as 1 to 5, as in the style sheet, while styles keep their item
        // position.
        values.PlotDefaultTraceWidth[f] = traceWidth[f]->currentIndex() + 1;
    }
    if (!writeSettings([&] { saveTraceDefaults(values, settingsFilePath()); }))
        return;
    PlotLayoutSettings& store = plotLayoutSettings();
    store.PlotDefaultTraceColor = values.PlotDefaultTraceColor;
    store.PlotDefaultTraceStyle = values.PlotDefaultTraceStyle;
    store.PlotDefaultTraceWidth = values.PlotDefaultTraceWidth;
}

// Handles both buttons of each size-page item, decoding the selector that buildSizePage assigned.
// Selector 38 gives k = 19 and an even number means save; then v = 13 / 5 = 2 and c = 13 % 5 = 3.
void TFrmPlotCh1::layoutItemClick(int selector)
{
    PlotLayoutSettings& store = plotLayoutSettings();
    const int k = (selector + 1) / 2;
    const bool save = selector % 2 == 0;
    // The store's items as they were: a write that fails leaves them so.
    const auto sizes = store.pictureSize;
    const auto values = store.value;
    if (save) {
        if (k <= 5) {
            // A save first moves the typed numbers into the store, because ApplyLayoutSelector
            // receives the store and not the widgets. A restore skips this step.
            store.pictureSize[k - 1].width.editValue = widthEdit[k - 1]->value();
            store.pictureSize[k - 1].height.editValue = heightEdit[k - 1]->value();
        } else {
            const int v = (k - 6) / 5;
            const int c = (k - 6) % 5;
            store.value[v][c].editValue = valueEdit[v][c]->value();
        }
    }
    if (!writeSettings([&] { ApplyLayoutSelector(store, selector, settingsFilePath()); })) {
        // Both arrays go back together, since the edit value may have changed before the write
        // failed.
        store.pictureSize = sizes;
        store.value = values;
        return;
    }
    showLayoutItems();
}

// Green marks a family whose trace is shown, grey one that is not, on both tabs.
void TFrmPlotCh1::updateLabelColours()
{
    for (int f = 0; f < kTraceFamilies; ++f) {
        const QString colour =
            showTrace[f]->isChecked() ? QStringLiteral("#00ff00") : QStringLiteral("#808080");
        setBackground(traceLabel[f], colour);
        setBackground(legendLabel[f], colour);
    }
}

void TFrmPlotCh1::updateLegendEditColour(int family)
{
    setBackground(legendTitle[family],
                  showLegend[family]->isChecked() ? QStringLiteral("white") : QStringLiteral("#c0c0c0"));
}

// --- openers -----------------------------------------------------------------------------------

std::unique_ptr<PlotLayoutOpener> plotWindowOpener(TFrmPLOT& window)
{
    return std::make_unique<PlotWindowOpener>(window);
}

void editPlotLayout(TFrmPLOT& window)
{
    PlotWindowOpener opener(window);
    TFrmPlotCh1& dialog = TFrmPlotCh1::instance();
    // Makes FormActivate take a fresh copy of the current look, so a cancel returns to the look in
    // force at this opening.
    dialog.PlotLayoutLoaded = false;
    dialog.execFor(opener);
}

namespace {

// The one dialog, created on first use.
class ProgramLayoutDialog final : public PlotLayoutDialog
{
public:
    // Returns only after the dialog has closed and the opener has been dropped, so the opener
    // needs to live no longer than this call.
    void editLayout(PlotLayoutOpener& opener) override
    {
        TFrmPlotCh1& dialog = TFrmPlotCh1::instance();
        if (opener.layoutKind() == PlotLayoutOpener::Kind::MaterialManager)
            dialog.PlotLayoutLoaded = false;
        dialog.execFor(opener);
    }
};

} // namespace

void installPlotLayoutDialog(ChildRegistry& registry)
{
    // Static, because the registry is given its address and may use it after this function
    // returns. Installing it builds no widgets; the dialog itself is created at the first
    // editLayout call.
    static ProgramLayoutDialog dialog;
    registry.setPlotLayoutDialog(&dialog);
}
