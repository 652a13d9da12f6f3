/*
 * Builds the design window, gives it the values of a new design and runs its tool bars, menus and
 * closing. The constructor creates the widgets first and then fills them, and the signals of the
 * parameter edits are connected last so that filling does not count as typing. The data sheet
 * F1Book3 holds the design's rows, designState() carries the working values next to it, and
 * F1Book4 keeps a copy taken at the end of the setup. Commands bring the widgets, the sheet and
 * the state to the same choice together, while plotting, calculating and optimizing are handed to
 * functions that take the window.
 */
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignHandover.h"
#include "design/DesignPlotCommands.h"
#include "design/LayerGrid.h"
#include "design/LayerGridDelegate.h"
#include "design/TFrmFormula.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetModel.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetView.h"
#include "ui/HelpViewer.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "ui/RichTextActions.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kDesignWindowWidth = 708;
constexpr int kDesignWindowHeight = 641;
// Row limit of both layer sheets; the number format for n and k in buildLayerPage has to span the
// same rows.
constexpr int kMaxLayers = 1000;
constexpr int kLayerColumns = 8;
constexpr double kSpeedOfLight = 299792.458;

QLabel* makePanel(const QString& text, const QString& hint, QWidget* parent, int minWidth = 0)
{
    auto* panel = new QLabel(text, parent);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setAlignment(Qt::AlignCenter);
    panel->setToolTip(hint);
    if (minWidth > 0)
        panel->setMinimumWidth(minWidth);
    return panel;
}

QLabel* makeValuePanel(QWidget* parent)
{
    auto* panel = makePanel("0.00000", {}, parent, 70);
    panel->setAutoFillBackground(true);
    return panel;
}

// Names of the files of a library folder, in folder order (by name).
QStringList folderFileNames(const std::string& folder)
{
    // An empty path makes QDir list the current directory, so a folder that is not set has to be
    // caught here; otherwise unrelated files would turn up as materials.
    if (folder.empty())
        return {};
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
}

} // namespace

TFrmDES::TFrmDES(const QString& designName, QWidget* parent) : MdiChild(ChildKind::Design, parent)
{
    setObjectName("TFrmDES");
    // The design report's tables get their padding through the table properties without the dialog.
    TablePropsInteractive = true;
    TableCellPadding = 4;
    // The order is fixed: setCreationDefaults writes to the edits, combos, panels and grid views
    // through pointers that buildWindow assigns.
    buildWindow();
    setCreationDefaults(designName);
    // A new design window starts without a pending formula result.
    if (TFrmFormula* formula = TFrmFormula::existing())
        formula->FormulaAccepted = false;
}

TFrmDES::~TFrmDES()
{
    // The child controls outlive the sheets: closing the window moves the focus out of an edit,
    // whose handlers would otherwise write into sheets already destroyed.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // Disconnecting cuts signals only, and an event filter is a separate link. The views are child
    // widgets that Qt deletes in the base destructor, when the members of this class are already
    // gone, so the filters installed in buildLayerPage are taken off here.
    F1Book1View->removeEventFilter(this);
    F1Book2View->removeEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Building the window

void TFrmDES::buildWindow()
{
    QFont windowFont("Arial");
    windowFont.setPointSize(9);
    setFont(windowFont);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(3);
    buildToolBars(layout);

    // Totals strip: total angle and design wavelength, the totals of both sides.
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    Panel50 = makePanel("0.0", "Angle of Incidence [deg]", this, 60);
    Panel51 = makePanel("520.0", "Design Wavelength [nm]", this, 70);
    Panel48 = makePanel("0.00", "First Side Total Thickness [nm]", this, 80);
    Panel8 = makePanel("0", "First Side Layer Count", this, 40);
    BitBtn3 = new QPushButton("Formula", this);
    BitBtn3->setToolTip("First Side Formula");
    Panel49 = makePanel("0.00", "Second Side Total Thickness [nm]", this, 80);
    Panel10 = makePanel("0", "Second Side Layer Count", this, 40);
    BitBtn4 = new QPushButton("Formula", this);
    BitBtn4->setToolTip("Second Side Formula");
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmDES::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrmDES::BitBtn4Click);
    strip->addWidget(new QLabel("AOI:", this));
    strip->addWidget(Panel50);
    strip->addWidget(new QLabel("DWL:", this));
    strip->addWidget(Panel51);
    strip->addSpacing(8);
    strip->addWidget(new QLabel("Side 1:", this));
    strip->addWidget(Panel48);
    strip->addWidget(Panel8);
    strip->addWidget(BitBtn3);
    strip->addSpacing(8);
    strip->addWidget(new QLabel("Side 2:", this));
    strip->addWidget(Panel49);
    strip->addWidget(Panel10);
    strip->addWidget(BitBtn4);
    strip->addStretch();
    layout->addLayout(strip);

    // Substrate panel of two-sided designs.
    Panel33 = new QWidget(this);
    auto* substrate = new QHBoxLayout(Panel33);
    substrate->setContentsMargins(0, 0, 0, 0);
    substrate->addWidget(new QLabel("Substrate thickness [mm]", Panel33));
    JvThick = new QDoubleSpinBox(Panel33);
    JvThick->setRange(0.0, 99.9999);
    JvThick->setDecimals(4);
    JvThick->setAlignment(Qt::AlignCenter);
    substrate->addWidget(JvThick);
    JvCB1 = new QCheckBox("Skip the Substrate Absorption Test", Panel33);
    substrate->addWidget(JvCB1);
    substrate->addStretch();
    layout->addWidget(Panel33);

    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    PageControl1->setMinimumHeight(469);
    DesignDataTab = buildDesignDataPage();
    FirstSideTab = buildLayerPage(1);
    SecondSideTab = buildLayerPage(2);
    DataTab = new QWidget(this);
    PageControl1->addTab(DesignDataTab, "Design Data");
    PageControl1->addTab(FirstSideTab, "First Side");
    PageControl1->addTab(SecondSideTab, "Second Side");
    PageControl1->addTab(DataTab, "DATA");
    // Hiding a tab keeps its index, so the pages stay at 0 to 3 in the order they were added.
    // ToolButton30Click relies on this when it addresses the second side as page 2.
    PageControl1->setTabVisible(3, false);
    layout->addWidget(PageControl1, 1);
    // Connected only after the tabs are in place, because adding the first page to an empty
    // QTabWidget already emits currentChanged, and the handler would then run on a half-built
    // window.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    RichViewEdit1 = new QTextEdit(this);
    RichViewEdit1->hide();
    RichTextActions::attachEditorHandlers(*RichViewEdit1);
    // The summary editor and the page control share the same space with equal stretch.
    // ToolButton26Click shows one and hides the other; with both visible they would split the
    // height of the window.
    layout->addWidget(RichViewEdit1, 1);

    // Hidden command buttons that other windows press.
    Button1 = new QPushButton("PLOT", this);
    Button2 = new QPushButton("OPT", this);
    Button7_Calculate = new QPushButton(this);
    Panel29 = new QLabel("Optimization Algorithm", this);
    for (QWidget* w : {static_cast<QWidget*>(Button1), static_cast<QWidget*>(Button2),
                       static_cast<QWidget*>(Button7_Calculate), static_cast<QWidget*>(Panel29)})
        w->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button7_Calculate, &QPushButton::clicked, this, [this] { Button7_CalculateClick(); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);

    // Layer grid context menu.
    PopupMenu1 = new QMenu(this);
    // The position in this list is the item's number everywhere else: 0 to 2 are the checkable
    // page items, ToolButton30Click enables item 2 with the second side, and setCreationDefaults
    // disables items 5 to 9. A new entry in the middle shifts all of these along with the
    // connections below.
    const char* items[] = {"DESIGN DATA", "FIRST SIDE", "SECOND SIDE", "Organize Data", "PLOT",
                           "Insert Rows", "Copy Rows",  "Paste Rows",  "Delete Rows",   "Delete Material"};
    for (int i = 0; i < 10; ++i) {
        PopupMenu1Items[i] = PopupMenu1->addAction(items[i]);
        if (i < 3)
            PopupMenu1Items[i]->setCheckable(true);
    }
    connect(PopupMenu1Items[0], &QAction::triggered, this, [this] { DESIGNDATA2Click(); });
    connect(PopupMenu1Items[1], &QAction::triggered, this, [this] { FIRSTSIDE2Click(); });
    connect(PopupMenu1Items[2], &QAction::triggered, this, [this] { SECONDSIDE2Click(); });
    connect(PopupMenu1Items[3], &QAction::triggered, this, [this] { OrganizeDataClick(); });
    connect(PopupMenu1Items[4], &QAction::triggered, this, [this] { ToolButton34Click(); });
    connect(PopupMenu1Items[5], &QAction::triggered, this, [this] { InsertRowsClick(); });
    connect(PopupMenu1Items[6], &QAction::triggered, this, [this] { CopyRowsClick(); });
    connect(PopupMenu1Items[7], &QAction::triggered, this, [this] { PasteRowsClick(); });
    connect(PopupMenu1Items[8], &QAction::triggered, this, [this] { DeleteRowsClick(); });
    connect(PopupMenu1Items[9], &QAction::triggered, this, [this] { DeleteMaterialClick(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

    setFixedSize(kDesignWindowWidth, kDesignWindowHeight);
}

void TFrmDES::buildToolBars(QVBoxLayout* layout)
{
    ToolBar1 = new QToolBar("Main", this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The number is the index in ToolBar1Buttons and becomes part of the object name, such as
    // "ToolButton5". The numbers have gaps (4, 7, 11, 14 and 16), which is why the loops that
    // enable or disable the buttons test each entry for null.
    const std::pair<int, const char*> summaryCommands[] = {{1, "Save Summary"},
                                                           {2, "Print Preview"},
                                                           {3, "Print"},
                                                           {5, "&Find..."},
                                                           {6, "&Replace..."},
                                                           {8, "Cu&t"},
                                                           {9, "&Copy"},
                                                           {10, "&Paste"},
                                                           {12, "&Undo"},
                                                           {13, "&Redo"},
                                                           {15, "&Picture..."},
                                                           {17, "&Insert Table..."},
                                                           {18, "Insert Column &Left"},
                                                           {19, "Insert Column &Right"},
                                                           {20, "Insert Row &Above"},
                                                           {21, "Insert Row &Below"},
                                                           {22, "Delete R&ows"},
                                                           {23, "Delete &Columns"},
                                                           {24, "&Delete Table"}};
    for (const auto& [number, caption] : summaryCommands) {
        ToolBar1Buttons[number] = ToolBar1->addAction(caption);
        ToolBar1Buttons[number]->setObjectName(QString("ToolButton%1").arg(number));
    }
    // The summary's editing buttons run the shared rich-text actions on the summary editor.
    using A = RichTextActions;
    // Uses the button numbers of summaryCommands. Buttons 1 to 3 are left out because they have
    // handlers of their own; each number listed here needs an action created above, or the connect
    // below gets no sender.
    const std::pair<int, A::Command> sharedCommands[] = {{5, A::Find},
                                                         {6, A::Replace},
                                                         {8, A::Cut},
                                                         {9, A::Copy},
                                                         {10, A::Paste},
                                                         {12, A::Undo},
                                                         {13, A::Redo},
                                                         {15, A::InsertPicture},
                                                         {17, A::InsertTable},
                                                         {18, A::InsertColumnLeft},
                                                         {19, A::InsertColumnRight},
                                                         {20, A::InsertRowAbove},
                                                         {21, A::InsertRowBelow},
                                                         {22, A::DeleteRows},
                                                         {23, A::DeleteColumns},
                                                         {24, A::DeleteTable}};
    connect(ToolBar1Buttons[1], &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(ToolBar1Buttons[2], &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(ToolBar1Buttons[3], &QAction::triggered, this, [this] { ToolButton3Click(); });
    // The command is copied into the lambda under a new name, since a structured binding cannot be
    // captured directly before C++20. The copy also outlives the loop and the local array.
    for (const auto& [number, sharedCommand] : sharedCommands)
        connect(ToolBar1Buttons[number], &QAction::triggered, this, [this, command = sharedCommand] {
            // The actions belong to one shared instance that works on the editor bound last, so
            // the summary editor is bound again before every trigger.
            RichTextActions::instance().BindEditorActions(RichViewEdit1);
            RichTextActions::instance().action(command)->trigger();
        });
    layout->addWidget(ToolBar1);

    ToolBar2 = new QToolBar("Formatting", this);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolButton26 = ToolBar2->addAction("Summary");
    ToolButton26->setToolTip("Toggles between Design and Summary pages");
    ToolButton28 = ToolBar2->addAction("1st - I/O");
    ToolButton28->setToolTip("In the Summary, layer orientation with respect to the Input Medium - Substrate "
                             "or the Substrate - Output Medium");
    ToolButton30 = ToolBar2->addAction("Double");
    ToolButton30->setToolTip("Single sided or Double sided Substrate");
    ToolButton32 = ToolBar2->addAction("Mean");
    ToolButton32->setToolTip("Polarization");
    ToolButton34 = ToolBar2->addAction("Plot");
    ToolButton34->setToolTip("Plots design");
    ToolButton36 = ToolBar2->addAction("Plot Over");
    ToolButton36->setToolTip("Superimposes design plots on top of each other");
    ToolButton38 = ToolBar2->addAction("Optimize");
    ToolButton38->setToolTip("Optimizes design for thicknesses marked 'Yes' in in the Optimization column of "
                             "the design spreadsheet");
    HelpDes = ToolBar2->addAction("Help");
    // No optimization window may be built yet: Optimize stays disabled until it has something to do.
    ChildRegistry* registry = ChildRegistry::current();
    // Decided once, while the window is built. Button2Click asks the registry again because
    // Button2 can be pressed without going through this action.
    ToolButton38->setEnabled(registry != nullptr && registry->hasFactory(ChildKind::Optimization));
    layout->addWidget(ToolBar2);

    PopupMenu3 = new QMenu(this);
    LayerNextTo_IM = PopupMenu3->addAction("In the Summary - 1st Layer is next to I/O Medium");
    LayerNextTo_SUB = PopupMenu3->addAction("In the Summary - 1st Layer is next to Substrate");
    for (QAction* a : {LayerNextTo_IM, LayerNextTo_SUB})
        a->setCheckable(true);

    PopupMenu4 = new QMenu(this);
    Mean = PopupMenu4->addAction("Mean");
    S_Pol = PopupMenu4->addAction("S - Polarization");
    P_Pol = PopupMenu4->addAction("P - Polarization");
    SP_Pol = PopupMenu4->addAction("S && P - Polarization");
    SP_Mean = PopupMenu4->addAction("S && P && Mean");
    connect(PopupMenu4, &QMenu::aboutToShow, this, [this] { PopupMenu4Popup(*this); });
    for (QAction* a : {Mean, S_Pol, P_Pol, SP_Pol, SP_Mean})
        a->setCheckable(true);
    // A QAction has no popup mode, so the menu is set on the tool button that the bar made for it.
    // With InstantPopup a click opens the menu and does not trigger the action, hence ToolButton32
    // has no handler below.
    if (auto* button = qobject_cast<QToolButton*>(ToolBar2->widgetForAction(ToolButton32))) {
        button->setMenu(PopupMenu4);
        button->setPopupMode(QToolButton::InstantPopup);
    }

    connect(ToolButton26, &QAction::triggered, this, [this] { ToolButton26Click(); });
    connect(ToolButton28, &QAction::triggered, this, [this] { ToolButton28Click(); });
    connect(ToolButton30, &QAction::triggered, this, [this] { ToolButton30Click(); });
    connect(ToolButton34, &QAction::triggered, this, [this] { ToolButton34Click(); });
    connect(ToolButton36, &QAction::triggered, this, [this] { ToolButton36Click(); });
    connect(ToolButton38, &QAction::triggered, this, [this] { ToolButton38Click(); });
    connect(HelpDes, &QAction::triggered, this, [] { showHelpTopic(400); });
    connect(Mean, &QAction::triggered, this, [this] { MeanClick(); });
    connect(S_Pol, &QAction::triggered, this, [this] { S_PolClick(); });
    connect(P_Pol, &QAction::triggered, this, [this] { P_PolClick(); });
    connect(SP_Pol, &QAction::triggered, this, [this] { SP_PolClick(); });
    connect(SP_Mean, &QAction::triggered, this, [this] { SP_MeanClick(); });
    // The orientation button names the choice that the summary will use.
    connect(LayerNextTo_IM, &QAction::triggered, this, [this] {
        // Clicking a checkable action toggles it, so choosing the entry that is already checked
        // would clear it. Setting both marks explicitly keeps exactly one of them on, and
        // setChecked does not emit triggered, so the two handlers do not call each other.
        LayerNextTo_IM->setChecked(true);
        LayerNextTo_SUB->setChecked(false);
        ToolButton28->setText("1st - I/O");
    });
    connect(LayerNextTo_SUB, &QAction::triggered, this, [this] {
        LayerNextTo_SUB->setChecked(true);
        LayerNextTo_IM->setChecked(false);
        ToolButton28->setText("1st - SUB");
    });
}

QWidget* TFrmDES::buildDesignDataPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    // Index 0 stays unused so that the index equals the number in the object name. For edits 1 to
    // 13 it is also the row of the data sheet, which setCreationDefaults uses to load them in a
    // loop.
    for (int i = 1; i <= 19; ++i) {
        JvEdit[i] = new ValidatedEdit(page);
        JvEdit[i]->setObjectName(QString("JvEdit%1").arg(i));
        JvEdit[i]->setMinimumWidth(90);
    }
    // Lays out label and field pairs from top to bottom. A pair without a label lets its field
    // start in column 0 and span both columns: {nullptr, ComboBox5} fills the width of the box,
    // while a labelled edit sits in column 1 only.
    auto addRows = [](QGroupBox* box, const std::vector<std::pair<QWidget*, QWidget*>>& rows) {
        auto* form = new QGridLayout(box);
        form->setVerticalSpacing(4);
        int r = 0;
        for (const auto& [label, field] : rows) {
            if (label != nullptr)
                form->addWidget(label, r, 0);
            form->addWidget(field, r, label != nullptr ? 1 : 0, 1, label != nullptr ? 1 : 2);
            ++r;
        }
    };

    auto* parameters = new QGroupBox("Design Parameters", page);
    addRows(parameters, {{new QLabel("Angle of Incidence", parameters), JvEdit[1]},
                         {new QLabel("Off-Axis Incidence", parameters), JvEdit[2]},
                         {new QLabel("Wavelength [nm]", parameters), JvEdit[3]},
                         {new QLabel("Frequency [THz]", parameters), JvEdit[4]}});

    auto* function = new QGroupBox("Function", page);
    ComboBox7 = new QComboBox(function);
    ComboBox7->addItems(
        {"Reflectance", "Transmittance", "Absorptance", "Reflectance Phase", "Transmittance Phase", "Electric Field"});
    ComboBox8 = new QComboBox(function);
    ComboBox8->addItems({"Wavelength [nm]", "Frequency [THz]"});
    ComboBox9 = new QComboBox(function);
    ComboBox9->addItems({"Magnitude [%]", "Attenuation [-dB]"});
    addRows(function, {{nullptr, ComboBox7}, {nullptr, ComboBox8}, {nullptr, ComboBox9}});

    auto* thickness = new QGroupBox("Layer Thickness", page);
    Panel54 = thickness;
    Panel54->setFocusPolicy(Qt::StrongFocus);
    ComboBox10 = new QComboBox(thickness);
    ComboBox10->addItems({"Phase Thickness [deg]", "Physical Thickness [nm]", "Optical Thickness [FWOT]"});
    addRows(thickness, {{nullptr, ComboBox10}});

    auto* xAxis = new QGroupBox("X - Axis", page);
    Panel11 = xAxis;
    ComboBox5 = new QComboBox(xAxis);
    ComboBox5->addItems({" Auto OFF", " Auto ON"});
    addRows(xAxis, {{new QLabel("Max [nm]", xAxis), JvEdit[5]},
                    {new QLabel("Min [nm]", xAxis), JvEdit[6]},
                    {new QLabel("Max [THz]", xAxis), JvEdit[7]},
                    {new QLabel("Min [THz]", xAxis), JvEdit[8]},
                    {nullptr, ComboBox5}});

    auto* yAxis = new QGroupBox("Y - Axis", page);
    Panel23 = yAxis;
    Panel25 = new QLabel("Max [%]", yAxis);
    Panel26 = new QLabel("Min [%]", yAxis);
    Panel27 = new QLabel("Min [-dB]", yAxis);
    Panel28 = new QLabel("Max [-dB]", yAxis);
    ComboBox6 = new QComboBox(yAxis);
    ComboBox6->addItems({" Auto OFF", " Auto ON"});
    addRows(yAxis, {{Panel25, JvEdit[9]},
                    {Panel26, JvEdit[10]},
                    {Panel27, JvEdit[11]},
                    {Panel28, JvEdit[12]},
                    {nullptr, ComboBox6}});

    // Electric-field panels, shown in place of the axis panels for a field profile.
    auto* fieldX = new QGroupBox("X - Axis", page);
    Panel39 = fieldX;
    JvSEFL = new QSpinBox(fieldX);
    JvSELL = new QSpinBox(fieldX);
    CB1 = new QCheckBox("Input Medium HWOT", fieldX);
    CB2 = new QCheckBox("Substrate HWOT", fieldX);
    ComboBox1 = new QComboBox(fieldX);
    ComboBox1->addItems({" Auto OFF", " Auto ON"});
    ComboBox1->setEnabled(false);
    addRows(fieldX, {{new QLabel("First Layer", fieldX), JvSEFL},
                     {new QLabel("Last Layer", fieldX), JvSELL},
                     {nullptr, CB1},
                     {nullptr, CB2},
                     {nullptr, ComboBox1}});
    auto* fieldY = new QGroupBox("Y - Axis", page);
    Panel65 = fieldY;
    ComboBox11 = new QComboBox(fieldY);
    ComboBox11->addItems({" Auto OFF", " Auto ON"});
    auto* components = new QWidget(fieldY);
    auto* componentRow = new QHBoxLayout(components);
    componentRow->setContentsMargins(0, 0, 0, 0);
    const char* componentNames[] = {"Parallel", "Normal", "Total"};
    for (int i = 0; i < 3; ++i) {
        // The three buttons share the parent "components", and Qt makes radio buttons with the
        // same parent exclusive. Giving one of them another parent would let two components be
        // chosen at once.
        RG1[i] = new QRadioButton(componentNames[i], components);
        componentRow->addWidget(RG1[i]);
    }
    // Edits 18 and 19 get their limits here; setCreationDefaults sets limits for edits 1 to 13
    // only, and later adds the decimals and values of these two.
    JvEdit[18]->setLimits(0.001, 1000);
    JvEdit[19]->setLimits(0, 999.999);
    addRows(fieldY, {{new QLabel("Max [V/m]", fieldY), JvEdit[18]},
                     {new QLabel("Min [V/m]", fieldY), JvEdit[19]},
                     {nullptr, ComboBox11},
                     {nullptr, components}});

    auto* media = new QGroupBox("Media", page);
    auto* mediaGrid = new QGridLayout(media);
    mediaGrid->setVerticalSpacing(3);
    ComboBox2 = new QComboBox(media);
    ComboBox3 = new QComboBox(media);
    ComboBox4 = new QComboBox(media);
    Panel35 = makeValuePanel(media);
    Panel36 = makeValuePanel(media);
    Panel41 = makeValuePanel(media);
    Panel42 = makeValuePanel(media);
    Panel43 = makeValuePanel(media);
    Panel44 = makeValuePanel(media);
    const std::tuple<const char*, QComboBox*, QLabel*, QLabel*> mediaRows[] = {
        {"Input Medium", ComboBox2, Panel35, Panel36},
        {"Substrate", ComboBox3, Panel41, Panel42},
        {"Output Medium", ComboBox4, Panel43, Panel44}};
    // Each medium takes three grid rows: the caption, the list, and n and k side by side. The
    // counter moves on only after the last item of a row, so the three media fill rows 0 to 8, and
    // the stretch set after the loop goes to the empty row 9 and keeps them at the top.
    int r = 0;
    for (const auto& [caption, combo, nPanel, kPanel] : mediaRows) {
        mediaGrid->addWidget(new QLabel(caption, media), r++, 0, 1, 4);
        mediaGrid->addWidget(combo, r++, 0, 1, 4);
        mediaGrid->addWidget(new QLabel("n", media), r, 0);
        mediaGrid->addWidget(nPanel, r, 1);
        mediaGrid->addWidget(new QLabel("k", media), r, 2);
        mediaGrid->addWidget(kPanel, r++, 3);
    }
    mediaGrid->setRowStretch(r, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(parameters);
    left->addWidget(function);
    left->addWidget(thickness);
    left->addStretch();
    auto* middle = new QVBoxLayout;
    // The field panels sit in the same column as the axis panels they replace. All four are in the
    // layout, and hiding one pair lets the other move up into its place.
    middle->addWidget(Panel11);
    middle->addWidget(Panel23);
    middle->addWidget(Panel39);
    middle->addWidget(Panel65);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(media);
    right->addStretch();
    grid->addLayout(left, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addLayout(right, 0, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Hidden edits: the step value and the display values of the tool strip.
    for (int i = 13; i <= 17; ++i)
        JvEdit[i]->hide();
    JvEdit[13]->setFocusPolicy(Qt::NoFocus);
    return page;
}

QWidget* TFrmDES::buildLayerPage(int side)
{
    // The sheet is a member of the window and the view only refers to it. That is why closing has
    // to silence the views before the sheets are destroyed.
    GridSheet& sheet = layerSheet(side);
    sheet.setMaxRow(kMaxLayers);
    sheet.setMaxCol(kLayerColumns);
    const char* headings[] = {"Layer",
                              "Material",
                              "Refractive\nIndex",
                              "Extinction\nCoefficient",
                              "Phase\nThickness\n[deg]",
                              "Physical\nThickness\n[nm]",
                              "FW Optical\nThickness",
                              "Optim."};
    const int widths[] = {5, 10, 9, 9, 9, 9, 9, 5};
    for (int c = 1; c <= kLayerColumns; ++c) {
        sheet.setColHeading(c, headings[c - 1]);
        sheet.setColWidth(c, widths[c - 1]);
        // Only the material and the thickness columns take input.
        sheet.setColLocked(c, !(c == 2 || (c >= 5 && c <= 7)));
    }
    // n and k at the design wavelength with five decimals, as the media panels show them.
    sheet.setNumberFormat({1, LayerColumns::N, kMaxLayers, LayerColumns::K}, "0.00000");
    sheet.setProtected(true);

    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new GridSheetView(sheet, page);
    view->setObjectName(side == 1 ? "F1Book1" : "F1Book2");
    // setLayerMaterialLists casts the view's delegate to LayerGridDelegate without a check, so a
    // delegate of another type must not be set on these views.
    auto* delegate = new LayerGridDelegate(view);
    view->setItemDelegate(delegate);
    view->horizontalHeader()->setMinimumHeight(53);
    view->verticalHeader()->setDefaultSectionSize(20);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    view->setEnterMovesDown(true);
    // Tab goes from the material to the thickness columns, the only others that take input.
    view->setTabSkipsLockedCells(true);
    view->model()->setHandlerWritesSheet(true);
    // Typed text goes to layerEntry together with the side, so one function serves both grids. The
    // side is captured by value because the parameter is gone when the entry arrives.
    view->model()->setEntryHandler(
        [this, side](int row, int col, const QString& text) { return layerEntry(side, row, col, text); });
    // For a scroll area such as this view, the position of the request is in viewport coordinates.
    // Mapping it from the view itself would shift the menu by the size of the headers.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { PopupMenu1->popup(view->viewport()->mapToGlobal(at)); });
    // Qt indexes start at 0 and the sheets count from 1, so a click on the top left cell arrives
    // as row 1, column 1.
    connect(view, &QAbstractItemView::clicked, this, [this, side](const QModelIndex& index) {
        side == 1 ? F1Book1Click(index.row() + 1, index.column() + 1)
                  : F1Book2Click(index.row() + 1, index.column() + 1);
    });
    view->installEventFilter(this);
    view->refresh();
    layout->addWidget(view);
    (side == 1 ? F1Book1View : F1Book2View) = view;
    return page;
}

// ---------------------------------------------------------------------------------------------
// Creation defaults

void TFrmDES::refreshFileLists()
{
    materialFiles = folderFileNames(dataFolders().MaterialFilesFolder);
    substrateFiles = folderFileNames(dataFolders().SubstrateFilesFolder);
}

void TFrmDES::fillMediaCombos()
{
    // Clearing and filling a combo change its index and emit signals, and the flag marks these as
    // changes made by the program. A list filled from empty shows its first file until
    // selectComboText picks another. The flag ends as false whatever it was before, unlike in
    // selectComboText, so do not call this in the middle of another loading step.
    m_loadingSelectors = true;
    for (QComboBox* combo : {ComboBox2, ComboBox3, ComboBox4}) {
        combo->clear();
        combo->addItems(substrateFiles);
    }
    m_loadingSelectors = false;
}

void TFrmDES::setLayerMaterialLists(const QStringList& materials)
{
    // Each side keeps its own copy of the list, and the delegate of its grid gets the same names.
    // Both layer views must exist by now, since layerView is dereferenced for side 1 and side 2.
    for (int side = 1; side <= 2; ++side) {
        materialListItems[side] = materials;
        static_cast<LayerGridDelegate*>(layerView(side)->itemDelegate())->setMaterials(materials);
    }
}

bool TFrmDES::selectComboText(QComboBox* combo, const QString& text)
{
    // The whole name has to match, including case: "Air" does not select "AIR".
    const int at = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0)
        return false; // the name is not in the list: the combo keeps what it shows
    // The earlier value is put back instead of false, so the call can be nested in a section that
    // has already raised the flag.
    const bool wasLoading = m_loadingSelectors;
    m_loadingSelectors = true;
    combo->setCurrentIndex(at);
    m_loadingSelectors = wasLoading;
    return true;
}

int TFrmDES::intRow(int r) const
{
    // A row that does not hold a whole number counts as 0, so callers cannot tell a stored 0 from
    // an unreadable value. Only DesignValueError is caught; other exceptions pass through.
    try {
        return F1Book3.integer(r);
    } catch (const DesignValueError&) {
        return 0;
    }
}

void TFrmDES::setCreationDefaults(const QString& designName)
{
    // The folders are read first because the material lists of the grids and the media combos
    // below are filled from the result.
    refreshFileLists();
    Panel39->hide();
    Panel65->hide();
    Panel11->show();
    Panel23->show();
    DES_Tool_Buttons_Are_False();

    // Everything after this reads its starting values from the data rows, among them the edits,
    // the calculation step and the media names, so the sheet has to be filled before them.
    F1Book3.applyCreationDefaults(designName.toStdString());
    setLayerMaterialLists(materialFiles);
    fillMediaCombos();

    Panel8->setText("0");
    Panel10->setText("0");
    F1Book3.setInteger(DesignRows::Counter1, 0);
    F1Book3.setInteger(DesignRows::Counter2, 0);
    BitBtn3->setEnabled(false);
    BitBtn4->setEnabled(false);

    // Parameter edits: decimals, limits and the default values.
    const int decimals[] = {0, 3, 3, 2, 3, 2, 2, 3, 3, 3, 3, 5, 5, 1, 2, 2, 1, 1, 3, 3};
    for (int i = 1; i <= 19; ++i)
        JvEdit[i]->setDecimals(decimals[i]);
    JvEdit[1]->setLimits(0, 89.999);
    JvEdit[3]->setLimits(1, 1000000);
    // The frequency limits are the wavelength limits converted with f = 299792.458 / wavelength,
    // in THz and nm: 1000000 nm gives 0.299792458 and 1 nm gives 299792.458. Change them together
    // with the limits of edit 3.
    JvEdit[4]->setLimits(0.299792458, 299792.458);
    JvEdit[5]->setLimits(2, 1000000);
    JvEdit[6]->setLimits(1, 999999);
    // The frequency and wavelength ends are crossed, since the highest frequency belongs to the
    // shortest wavelength. The lower limit here is 299792.458 / 999999, from the upper limit of
    // edit 6, and the upper limit of edit 8 is 299792.458 / 2 = 149896.229, from the lower limit
    // of edit 5.
    JvEdit[7]->setLimits(0.299792758, 299792.458);
    JvEdit[8]->setLimits(0.299792458, 149896.229);
    JvEdit[9]->setLimits(0.00001, 100);
    JvEdit[10]->setLimits(0, 99.99999);
    // Matches the range of the magnitude maximum in edit 9: 100 % is 0 dB of attenuation, and
    // 0.00001 % is a ratio of 1e-7, which is 70 dB. The largest magnitude therefore pairs with the
    // smallest attenuation.
    JvEdit[11]->setLimits(0, 70);
    JvEdit[12]->setLimits(4e-7, 80);
    JvEdit[13]->setLimits(0.1, 99);
    // Values come after the decimals and limits, so each edit already has its final format and
    // range when it is loaded.
    for (int i = 1; i <= 13; ++i)
        JvEdit[i]->setValueQuietly(dataRow(i));
    JvEdit[14]->setValueQuietly(0);
    JvEdit[15]->setValueQuietly(0);
    ParamEditTyped.fill(false);
    CalcTableStep = dataRow(DesignRows::CalcTblStep);

    DesignState& state = designState();
    state.XAxisAuto = 1;
    state.YAxisAuto = 1;
    state.DesignAOI = JvEdit[1]->value();
    state.DesignAOR = JvEdit[2]->value();
    state.DesignWavelength = JvEdit[3]->value();
    state.DesignFrequency = JvEdit[4]->value();
    state.LambdaMax = JvEdit[5]->value();
    state.LambdaMin = JvEdit[6]->value();
    state.FrequencyMax = JvEdit[7]->value();
    state.FrequencyMin = JvEdit[8]->value();
    state.MagnitudeMax = JvEdit[9]->value();
    state.MagnitudeMin = JvEdit[10]->value();
    state.AttenuationMin = JvEdit[11]->value();
    state.AttenuationMax = JvEdit[12]->value();
    designState().DesignWavelengthEdit = state.DesignWavelength;
    showTotalAngle();
    Panel51->setText(JvEdit[3]->text());

    // Media: "AIR", "Glass", "AIR" when the substrate folder holds them.
    const std::pair<QComboBox*, int> media[] = {
        {ComboBox2, DesignRows::RIIMS}, {ComboBox3, DesignRows::RISS}, {ComboBox4, DesignRows::RIOMS}};
    // A name that is not in the folder leaves the combo on its first file, as fillMediaCombos left
    // it; the result of the call is not used.
    for (const auto& [combo, mediumRow] : media)
        selectComboText(combo, textRow(mediumRow));
    // The lookups check the chosen media against the design wavelengths, so they come after the
    // rows, the state and the combo selections are in place.
    LookupInputMedium();
    LookupSubstrate();
    LookupOutputMedium();

    state.ThicknessUnit = 0;
    state.PlotQuantity = 0;
    state.XAxisMode = 0;
    state.YAxisMode = 0;
    state.PolarizationChoice = 0;
    state.PlotOver = 0;
    state.PlotOverSlot = 0;
    ToolButton36->setEnabled(false);
    m_loadingSelectors = true;
    for (QComboBox* combo : {ComboBox7, ComboBox10, ComboBox8, ComboBox9})
        combo->setCurrentIndex(0);
    m_loadingSelectors = false;
    // The index was set with the loading flag raised, and setting an index that is already 0 emits
    // nothing, so the handler for the thickness unit is called by hand.
    ComboBox10Change();
    setEditColours();
    ToolButton32->setText("Mean");
    Mean->setChecked(true);

    PopupMenu1Items[0]->setChecked(true);
    PopupMenu1Items[2]->setEnabled(false);
    for (int i = 5; i <= 9; ++i)
        PopupMenu1Items[i]->setEnabled(false);
    LayerNextTo_IM->setChecked(true);

    // One coated side: the second-side page and its menu item are hidden and disabled.
    m_sideCount = 2;
    ToolButton30Click();

    Panel10->setStyleSheet("background-color: #C0C0C0");
    Panel49->setStyleSheet("background-color: #C0C0C0");
    JvThick->setValue(0);
    JvCB1->setChecked(false);

    // Electric-field settings: Max 100, Min 0, the parallel component, the range of no layers.
    JvEdit[18]->setValueQuietly(100);
    JvEdit[19]->setValueQuietly(0);
    // The component is checked before connectFieldControls, so this choice does not reach the
    // handlers; Update_EField_Settings then takes in all field settings in one go.
    RG1[0]->setChecked(true);
    connectFieldControls();
    Update_EField_Settings();

    // Taken after the media lookups and the side toggle so that their rows are part of the
    // reference. A default written to a compared row after this point would look like a change
    // made by the user.
    F1Book4.fillFromCreation(F1Book3);
    setWindowTitle(designName);
    Panel29->setText("Simplex");
    connectParameterEdits();
}

// ---------------------------------------------------------------------------------------------
// Tool buttons and commands

void TFrmDES::DES_Tool_Buttons_Are_False()
{
    for (QAction* a : ToolBar1Buttons)
        if (a != nullptr)
            a->setEnabled(false);
    ToolBar1->hide();
}

void TFrmDES::DES_Tool_Buttons_Are_True()
{
    for (QAction* a : ToolBar1Buttons)
        if (a != nullptr)
            a->setEnabled(true);
    ToolBar1->show();
}

void TFrmDES::ToolButton26Click()
{
    // Summary <-> design pages.
    endDesignEditing(*this);
    // The caption of the button is the only record of which page is shown: it names the page a
    // click leads to. It has to be read before setText below, and isShowingSummary compares with
    // the same words, so a new caption must be changed in all these places.
    const bool showSummary = ToolButton26->text() == "Summary";
    // Going to the summary builds the report; going back deletes its copy.
    if (showSummary)
        BuildDesignReport();
    else
        deleteReportCopy();
    PageControl1->setVisible(!showSummary);
    RichViewEdit1->setVisible(showSummary);
    if (showSummary)
        RichTextActions::instance().BindEditorActions(RichViewEdit1);
    ToolButton26->setText(showSummary ? "Design" : "Summary");
    F1Book3.setInteger(DesignRows::Edit_Report, showSummary ? 1 : 0);
    showSummary ? DES_Tool_Buttons_Are_True() : DES_Tool_Buttons_Are_False();
}

void TFrmDES::ToolButton28Click()
{
    endDesignEditing(*this);
    // The tool bar is a direct child of the window, so its geometry is in window coordinates. The
    // point is the left edge of the window just below the bar, turned into screen coordinates as
    // popup expects.
    PopupMenu3->popup(mapToGlobal(QPoint(0, ToolBar2->geometry().bottom())));
}

void TFrmDES::ToolButton30Click()
{
    // Double <-> single coated side.
    endDesignEditing(*this);
    // The new state comes from m_sideCount and not from the button, whose caption names the state
    // a click leads to: with two sides it reads "Single". The row NSU, the design state and the
    // widgets are then all set from this one value.
    const bool makeDouble = m_sideCount == 1;
    m_sideCount = makeDouble ? 2 : 1;
    F1Book3.setInteger(DesignRows::NSU, m_sideCount);
    designState().SideCount = m_sideCount;
    ToolButton30->setText(makeDouble ? "Single" : "Double");
    PageControl1->setTabVisible(2, makeDouble);
    PopupMenu1Items[2]->setEnabled(makeDouble);
    Panel33->setVisible(makeDouble);
    // If the second-side page is still current after its tab was hidden, the window goes back to
    // the design data page, so the user is not left on a page without a tab.
    if (!makeDouble && PageControl1->currentIndex() == 2)
        PageControl1->setCurrentIndex(0);
    finishCoatedSidesToggle(*this, makeDouble);
}

void TFrmDES::ToolButton34Click()
{
    plotDesign(*this);
}

DesignWindowInterface::AxisRanges TFrmDES::axisRanges() const
{
    // The ranges are taken from the data rows and not from the edits, so text that is still being
    // typed does not count. Both the magnitude and attenuation pairs and the wavelength and
    // frequency pairs are returned, and the two unit numbers go with them for the caller to choose
    // by.
    AxisRanges r;
    r.leftUnit = static_cast<int>(F1Book3.value(DesignRows::IA));
    r.magnitudeMin = F1Book3.value(DesignRows::MagnMIN);
    r.magnitudeMax = F1Book3.value(DesignRows::MagnMAX);
    r.attenuationMin = F1Book3.value(DesignRows::AttenMIN);
    r.attenuationMax = F1Book3.value(DesignRows::AttenMAX);
    r.bottomUnit = static_cast<int>(F1Book3.value(DesignRows::WF));
    r.lambdaMin = F1Book3.value(DesignRows::LambMin);
    r.lambdaMax = F1Book3.value(DesignRows::LambMax);
    r.frequencyMin = F1Book3.value(DesignRows::FreqMin);
    r.frequencyMax = F1Book3.value(DesignRows::FreqMax);
    return r;
}

void TFrmDES::ToolButton36Click()
{
    plotOverDesign(*this);
}

void TFrmDES::ToolButton38Click()
{
    endDesignEditing(*this);
    Button2Click();
}

void TFrmDES::Button1Click()
{
    bringUpPlotWindow(*this);
}

void TFrmDES::Button2Click()
{
    ChildRegistry* registry = ChildRegistry::current();
    // Without a registry or a factory for the optimization window the press does nothing. The test
    // is needed here because the disabled tool button does not stop other windows from pressing
    // Button2.
    if (registry != nullptr && registry->hasFactory(ChildKind::Optimization))
        registry->openLinkedWindow(*this, ChildKind::Optimization);
}

void TFrmDES::Button7_CalculateClick()
{
    calculateDesign(*this);
}

void TFrmDES::setPolarization(int choice)
{
    // The choice indexes all three arrays and must be 0 to 4, as there is no range check. Choice
    // 3, for example, checks SP_Pol, shows "SP-Pol" on the button, writes 3 to row Plott and puts
    // "SP" into the state. The arrays have to keep the same order.
    static const char* captions[] = {"Mean", "S-Pol", "P-Pol", "SP-Pol", "SPMean"};
    static const char* texts[] = {"A", "S", "P", "SP", "SPA"};
    QAction* items[] = {Mean, S_Pol, P_Pol, SP_Pol, SP_Mean};
    for (int i = 0; i < 5; ++i)
        items[i]->setChecked(i == choice);
    ToolButton32->setText(captions[choice]);
    F1Book3.setInteger(DesignRows::Plott, choice);
    designState().PolarizationChoice = choice;
    designState().PolarizationText = texts[choice];
}

void TFrmDES::MeanClick()
{
    // The numbers passed by these five handlers are the indexes that setPolarization uses for its
    // captions and texts.
    choosePolarization(*this, 0);
}
void TFrmDES::S_PolClick()
{
    choosePolarization(*this, 1);
}
void TFrmDES::P_PolClick()
{
    choosePolarization(*this, 2);
}
void TFrmDES::SP_PolClick()
{
    choosePolarization(*this, 3);
}
void TFrmDES::SP_MeanClick()
{
    choosePolarization(*this, 4);
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TFrmDES::FormCloseQuery()
{
    // Both optimization callbacks are optional, so they are tested before the call. A text
    // returned by the blocker is shown as the reason and ends the query before the user is asked
    // about saving.
    if (optimizationCloseBlocker) {
        const QString blocked = optimizationCloseBlocker();
        if (!blocked.isEmpty()) {
            showInformation(blocked, this);
            return false;
        }
    }
    // The row Response carries the answer from Check_File_Changes back to this method. Writing it
    // beforehand keeps the answer of an earlier, cancelled close from being read as a new one.
    F1Book3.setInteger(DesignRows::Response, 100);
    Check_File_Changes();
    const int answer = intRow(DesignRows::Response);
    bool canClose = true;
    if (answer == static_cast<int>(MessageAnswer::Yes)) {
        // Close only when the design was written; a cancelled Save As keeps the window open.
        ChildRegistry* registry = ChildRegistry::current();
        // Without a registry the design cannot be written, so a "Yes" then keeps the window open
        // too. Any answer other than Yes and Cancel leaves canClose true and closes without
        // saving.
        canClose = registry != nullptr && registry->saveClosingDesign(*this);
    } else if (answer == static_cast<int>(MessageAnswer::Cancel)) {
        canClose = false;
    }
    // Runs only once the close is certain, so a cancelled question or a failed save leaves the
    // optimization window as it was.
    if (canClose && closeLinkedOptimization)
        closeLinkedOptimization();
    F1Book3.setInteger(DesignRows::Response, 100);
    return canClose;
}

void TFrmDES::FormClose()
{
    const QString report = textRow(DesignRows::DERTF0xx);
    // The two tests keep the path meaningful: without a report name it would be the folder itself,
    // and without a folder it would be a file in the current directory. The parts are joined
    // without a separator, so TemplateFolder has to end with one.
    if (!report.isEmpty() && !dataFolders().TemplateFolder.empty())
        QFile::remove(QString::fromStdString(dataFolders().TemplateFolder) + report);
}

bool TFrmDES::isShowingSummary() const
{
    return ToolButton26->text() == "Design";
}

void TFrmDES::setStatusBarText(const QString& text)
{
    StatusBar1->showMessage(text);
}
