// The monitor window's run sheet: the process page with its setup grids, the load of a run sheet
// (the checks and the filling are plain code in monitor/model) and the monitor's part of closing it.
#include "monitor/process/TFrmDEPMO.h"

#include "common/DataFolders.h"
#include "common/MonitorMaterialFile.h"
#include "common/NumberFormat.h"
#include "monitor/config/MaterialEditorPanel.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/process/LayerPreparationView.h"
#include "monitor/process/LayerTrendView.h"
#include "monitor/process/MachineImagesPage.h"
#include "monitor/model/run/MonitorRunSheetLoader.h"
#include "monitor/model/MonitorSession.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/charts/MonitorPlotLayout.h"
#include "monitor/process/ErrorAnalysisPage.h"
#include "monitor/process/MonitorPlotPage.h"
#include "monitor/process/MonitorRunSheetTest.h"
#include "monitor/process/ProcessGridDelegate.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetView.h"
#include "ui/MainMenuItems.h"
#include "ui/MessageHelper.h"
#include "ui/SaveTargets.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Pages of PageControl2.
enum ProcessTab
{
    // The values are tab positions, so they must keep the order of the addTab calls in
    // buildProcessPage. Hiding a tab does not shift them, since a hidden tab keeps its index.
    ProcessTabProcess,
    ProcessTabPlot,
    ProcessTabErrorAnalysis,
    ProcessTabScalingFactors,
};

// Setup pages are numbered by their place in kSetupGrids, which is also their place in SetupViews
// and in the setupGrids stack: page 0 is F1Book1 and page 3 is F1Book5.
constexpr int kBasicSetupPage = 0;
constexpr int kCrystalSetupPage = 3;

// The grids of the setup pages, in page order.
constexpr MonitorGrid kSetupGrids[] = {MonitorGrid::F1Book1, MonitorGrid::F1Book3, MonitorGrid::F1Book4,
                                       MonitorGrid::F1Book5, MonitorGrid::F1Book6, MonitorGrid::F1Book7,
                                       MonitorGrid::F1Book8};

// Column widths in characters: material, the colour swatch, then the value columns.
constexpr int kMaterialWidth = 10;
constexpr int kSwatchWidth = 3;
constexpr int kValueWidth = 9;

QLineEdit* readOnlyEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setMinimumWidth(140);
    return edit;
}

QLabel* valuePanel(QWidget* parent, const char* name)
{
    // A single space stands for "no value"; CloseRunSheetInMonitor puts the same text back.
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(70);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setColumnWidths(GridSheet& sheet)
{
    // Sheet columns count from 1. A sheet of five columns gets 10, 3, 9, 9 and 9 characters, 40 in
    // all.
    for (int c = 1; c <= sheet.maxCol(); ++c)
        sheet.setColWidth(c, c == 1 ? kMaterialWidth : c == 2 ? kSwatchWidth : kValueWidth);
}

// The error analysis grid has no swatch column: its second column is the crystal thickness.
void setErrorGridWidths(GridSheet& sheet)
{
    for (int c = 1; c <= sheet.maxCol(); ++c)
        sheet.setColWidth(c, c == 1 ? kMaterialWidth : kValueWidth);
}

void showMessageOfKind(RunSheetMessageKind kind, const std::string& text, QWidget* parent)
{
    const QString message = QString::fromStdString(text);
    switch (kind) {
    case RunSheetMessageKind::Error:
        showError(message, parent);
        break;
    case RunSheetMessageKind::Warning:
        showWarning(message, parent);
        break;
    case RunSheetMessageKind::Information:
        showInformation(message, parent);
        break;
    }
}

} // namespace

// The order matters here: the model comes first because the grids, delegates and pages below are
// built on m_process and its sheets. Later loads and closes therefore assign a new model into the
// same m_process object and then refresh the views, instead of building the page again.
void TFrmDEPMO::buildProcessPage()
{
    m_process = newMonitorProcessModel();
    QWidget* process = PageControl1->widget(ProcessPage);
    // The cast is unchecked: the process page must already carry a QVBoxLayout when this method
    // runs.
    auto* layout = static_cast<QVBoxLayout*>(process->layout());

    auto* names = new QGridLayout;
    const char* const captions[] = {"Run Sheet:", "Design:", "Machine:"};
    JvEdit26 = readOnlyEdit(process, "JvEdit26");
    JvEdit27 = readOnlyEdit(process, "JvEdit27");
    JvEdit28 = readOnlyEdit(process, "JvEdit28");
    QLineEdit* const edits[] = {JvEdit26, JvEdit27, JvEdit28};
    for (int i = 0; i < 3; ++i) {
        // Caption and edit of entry i take columns 2i and 2i + 1, so "Machine:" (i = 2) sits in
        // columns 4 and 5. Column 6 stays empty and takes the spare width.
        names->addWidget(new QLabel(QString::fromLatin1(captions[i]), process), 0, 2 * i);
        names->addWidget(edits[i], 0, 2 * i + 1);
    }
    names->setColumnStretch(6, 1);
    layout->addLayout(names);

    PageControl2 = new QTabWidget(process);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    layout->addWidget(PageControl2, 1);

    auto* processTab = new QWidget(PageControl2);
    processTab->setObjectName(QStringLiteral("TabSheet9"));
    auto* processLayout = new QVBoxLayout(processTab);
    processLayout->setContentsMargins(2, 2, 2, 2);
    Panel77 = new QLabel(QStringLiteral("Basic Setup"), processTab);
    Panel77->setObjectName(QStringLiteral("Panel77"));
    Panel77->setAlignment(Qt::AlignCenter);
    Panel77->setFrameShape(QFrame::Panel);
    Panel77->setFrameShadow(QFrame::Raised);
    QFont titleFont = Panel77->font();
    titleFont.setBold(true);
    Panel77->setFont(titleFont);
    // Needs Panel77 from the lines above, and comes before the grid stack is added so that the
    // title row stands over the grids.
    buildSetupNavigation(processTab, processLayout);
    setupGrids = new QStackedWidget(processTab);
    processLayout->addWidget(setupGrids, 1);
    const char* const gridNames[] = {"F1Book1", "F1Book3", "F1Book4", "F1Book5",
                                     "F1Book6", "F1Book7", "F1Book8"};
    // One index ties together kSetupGrids, gridNames, SetupViews and the stack page. A new setup
    // grid has to be entered at the same place in each of them, and in kRunSheetPageNames, which
    // showSetupPage reads with the same index.
    for (std::size_t i = 0; i < SetupViews.size(); ++i) {
        GridSheet& sheet = m_process.grid(kSetupGrids[i]);
        setColumnWidths(sheet);
        auto* view = new GridSheetView(sheet, setupGrids);
        view->setObjectName(QString::fromLatin1(gridNames[i]));
        view->setItemDelegate(new ProcessGridDelegate(kSetupGrids[i], m_process, view));
        // The operator cannot type into the setup grids; presses on their cells are handled by
        // connectGridClicks.
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Leaves room for three lines of header text at the view's own font size.
        view->horizontalHeader()->setMinimumHeight(3 * view->fontMetrics().height());
        SetupViews[i] = view;
        setupGrids->addWidget(view);
    }
    F1Book1 = SetupViews[0];
    // Has to follow the loop, because it connects to every entry of SetupViews.
    connectGridClicks();
    // SetupViews[2] is F1Book4. Header sections count from 0 and the handler's columns from 1, so
    // a click on the first header arrives as column 1.
    connect(SetupViews[2]->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { F1Book4HeaderClick(section + 1); });
    PageControl2->addTab(processTab, QStringLiteral("Process"));

    plotPage = new MonitorPlotPage(m_process, PageControl2);
    plotPage->setObjectName(QStringLiteral("TabSheet10"));
    PageControl2->addTab(plotPage, QStringLiteral("Plot"));
    connect(plotPage, &MonitorPlotPage::layerLabelClicked, this, &TFrmDEPMO::ShowLayerDetail);
    // A range end moved on the chart is carried back to the range marks in the run sheet, and the
    // grid is redrawn to show them. F1Book1Click does the opposite, from grid to chart.
    connect(plotPage, &MonitorPlotPage::rangeEndMoved, this, [this](int row, bool start) {
        followRangeMarks(m_process.runSheet, row, start);
        F1Book1->refresh();
    });

    setErrorGridWidths(m_process.F1Book9);
    errorAnalysisPage = new ErrorAnalysisPage(m_process, PageControl2);
    // The page asks the session through commandPermitted before it starts a test, so the rule for
    // the command stays in one place.
    errorAnalysisPage->testStartAllowed = [this] { return commandPermitted(OperatorCommand::OMTestStart); };
    F1Book9 = errorAnalysisPage->F1Book9;
    PageControl2->addTab(errorAnalysisPage, QStringLiteral("OM Error Analysis"));
    // Connected only after errorAnalysisPage exists, since the handler uses it and adding the
    // first tab already changes the current tab.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this] { errorAnalysisPage->PageControl2Change(); });

    auto* scalingTab = new QWidget(PageControl2);
    scalingTab->setObjectName(QStringLiteral("TabSheet14"));
    auto* scaling = new QGridLayout(scalingTab);
    const char* const factorNames[] = {"Offset [%]", "Shift [%]", "P-Shift [%]"};
    JvGHP8 = valuePanel(scalingTab, "JvGHP8");
    JvGHP9 = valuePanel(scalingTab, "JvGHP9");
    JvGHP10 = valuePanel(scalingTab, "JvGHP10");
    QLabel* const factors[] = {JvGHP8, JvGHP9, JvGHP10};
    for (int i = 0; i < 3; ++i) {
        scaling->addWidget(new QLabel(QString::fromLatin1(factorNames[i]), scalingTab), i, 0);
        scaling->addWidget(factors[i], i, 1);
    }
    scaling->setColumnStretch(2, 1);
    scaling->setRowStretch(3, 1);
    PageControl2->addTab(scalingTab, QStringLiteral("Scaling Factors"));
    // The tabs must have been added by now, as they are hidden by index.
    hideStartupTabs();
}

void TFrmDEPMO::letSetupTablesGiveWay()
{
    // The tab control asks only for the least height of the tables' own page, not that of its
    // tallest sub-page; when the page is short the other sub-pages squeeze within it.
    int tallest = 0;
    // minimumSizeHint of the tab control covers its tallest sub-page plus its own frame and tab
    // bar. Taking off the difference keeps that extra part: with a hint of 640, a tallest page of
    // 600 and tables of 400, the minimum becomes 640 - (600 - 400) = 440.
    for (int i = 0; i < PageControl2->count(); ++i)
        tallest = std::max(tallest, PageControl2->widget(i)->minimumSizeHint().height());
    const int tables = PageControl2->widget(ProcessTabProcess)->minimumSizeHint().height();
    PageControl2->setMinimumHeight(PageControl2->minimumSizeHint().height() - (tallest - tables));
}

void TFrmDEPMO::hideStartupTabs()
{
    // Only the Process tab stays visible without a run sheet; showLoadedRunSheet shows the others
    // as the run sheet calls for them.
    for (int tab : {ProcessTabPlot, ProcessTabErrorAnalysis, ProcessTabScalingFactors})
        PageControl2->setTabVisible(tab, false);
}

void TFrmDEPMO::showSetupPage(int index)
{
    // An index outside the setup pages is ignored, and the page shown before stays.
    if (index < 0 || index >= static_cast<int>(SetupViews.size()))
        return;
    setupGrids->setCurrentIndex(index);
    Panel77->setText(QString::fromLatin1(kRunSheetPageNames[static_cast<std::size_t>(index)]));
    // Each page opens at its first row; showSetupPageAt scrolls again afterwards when another row
    // is wanted.
    SetupViews[static_cast<std::size_t>(index)]->scrollToTop();
    if (JvSB2 != nullptr) {
        // An arrow is enabled only when the run sheet has a page on that side. The answer depends
        // on m_process, so this method has to be called again after the model is replaced.
        JvSB2->setEnabled(adjacentSetupPage(m_process.runSheet, index, false).has_value());
        JvSB3->setEnabled(adjacentSetupPage(m_process.runSheet, index, true).has_value());
    }
}

int TFrmDEPMO::shownSetupPage() const
{
    return setupGrids->currentIndex();
}

void TFrmDEPMO::refreshProcessGrids()
{
    for (std::size_t i = 0; i < SetupViews.size(); ++i) {
        // The widths are kept in the sheets, and a newly assigned model brings new sheets, so they
        // are set again before each view is refreshed.
        setColumnWidths(m_process.grid(kSetupGrids[i]));
        SetupViews[i]->refresh();
    }
    setErrorGridWidths(m_process.F1Book9);
    F1Book9->refresh();
}

// Returns false when the opening has to be given up: the operator declines, cancels, or a save
// fails. Windows closed earlier in the loop stay closed in that case.
bool TFrmDEPMO::closeRunSheetWindows(const QString& runSheetName)
{
    ChildRegistry* registry = ChildRegistry::current();
    // Without a registry there are no windows to ask about, so the opening may go on.
    if (registry == nullptr)
        return true;
    for (MdiChild* child : registry->children()) {
        // Picks out the child windows that also hold a run sheet; other children are passed over.
        auto* runSheet = dynamic_cast<RunSheetSaveSource*>(child);
        if (runSheet == nullptr)
            continue;
        const QString caption = QString::fromStdString(runSheet->caption());
        const QString question = QStringLiteral("\r\nYou need to close the Run Sheet file ' ") + caption +
                                 QStringLiteral(" ' ") + QStringLiteral("before the file ' ") + runSheetName +
                                 QStringLiteral(" ' can be opened.  ") + QStringLiteral("\r\n") +
                                 QStringLiteral("\r\n") + QStringLiteral("Do you want to close it now?");
        if (showMessage(question, MessageIcon::Warning, MessageButtons::YesNo, MessageAnswer::Yes, this) !=
            MessageAnswer::Yes)
            return false;
        // The result decides the window's fate: 2 gives up the opening, 6 saves first, 7 drops the
        // changes, and other values go straight on to closing.
        switch (runSheet->checkFileChanges()) {
        case 2:
            return false;
        case 6: {
            // Saved as the main window's Save As does, without its pre-save test.
            runSheet->PreSaveTestWaived = true;
            const ChildRegistry* registry = ChildRegistry::current();
            const bool saved = registry != nullptr && registry->saveRunSheetAs(*runSheet);
            // The waiver holds for this one save and is taken back before the result is tested, so
            // a failed save does not leave it set.
            runSheet->PreSaveTestWaived = false;
            if (!saved)
                return false;
            break;
        }
        case 7:
            // The changes are dropped: the window no longer reports them.
            runSheet->keepSavedValues(runSheet->runSheetData());
            break;
        default:
            break;
        }
        // Reached only once the changes are saved, dropped or absent.
        child->closeWindow();
    }
    return true;
}

void TFrmDEPMO::OpenRunSheetInMonitor(const QString& path)
{
    const fs::path file = path.toStdString();
    const QString name = QString::fromStdString(runSheetNameOf(file));
    // Asked before the file is loaded, so a refusal leaves the monitor's present run sheet
    // untouched.
    if (!closeRunSheetWindows(name))
        return;

    const DataFolders& folders = dataFolders();
    FolderMaterials materials(folders);
    // The new model is built inside the result, and m_process changes only in the branches below.
    // Loaded goes on past the switch; the other two outcomes return from it.
    MonitorLoadResult result = loadRunSheetIntoMonitor(file, folders, materials, m_runSheetTest);
    switch (result.outcome) {
    // The message is shown and the run sheet already in the monitor stays.
    case MonitorLoadOutcome::Refused:
        showMessageOfKind(result.kind, result.message, this);
        return;
    // Here the monitor ends up without a run sheet; the message is optional.
    case MonitorLoadOutcome::Closed:
        if (!result.message.empty())
            showMessageOfKind(result.kind, result.message, this);
        CloseRunSheetInMonitor();
        return;
    case MonitorLoadOutcome::Loaded:
        break;
    }
    // The model moves into the existing m_process, so the object that the views and pages were
    // built on stays in place. CloseRunSheetInMonitor clears summaryModel, so it is set again with
    // each load.
    m_process = std::move(result.model);
    summaryModel = &m_process;
    showLoadedRunSheet();
}

// Reads everything from m_process, so the new model must be in place before the call. Machine data
// is loaded first, then the run controls, then the grids and the choice of pages.
void TFrmDEPMO::showLoadedRunSheet()
{
    const MonitorProcessModel& p = m_process;
    const RunSheetModel& m = p.runSheet;
    const int layers = p.RunLayerCount;

    // Header and menus.
    JvEdit26->setText(QString::fromStdString(p.runSheetName));
    JvEdit27->setText(QString::fromStdString(p.designName));
    JvEdit28->setText(QString::fromStdString(p.machineName));
    setWindowTitle(QStringLiteral("Deposition Monitor - ") + QString::fromStdString(p.runSheetName));
    PageControl1->setCurrentIndex(ProcessPage);
    // The menus may be absent, and so may each action. Opening is hidden while a run sheet is
    // loaded and closing is offered instead; CloseRunSheetInMonitor swaps the two commands back.
    if (MainMenuItems* menus = m_host.menus) {
        for (QAction* item : {menus->OpenRunSheetFile, menus->Open_DLF})
            if (item != nullptr)
                item->setVisible(false);
        if (menus->CloseRunSheetFile != nullptr)
            menus->CloseRunSheetFile->setVisible(true);
    }

    // The run sheet's machine in the monitor, loaded as a click on it loads it; its image folder is
    // made when missing. Its own source/sensor file then fills the I/O tables and hardware pages
    // (empty without one), so no other machine's wiring stays to be shown or uploaded.
    // A machine made after the monitor opened is found in the folder listed again.
    const QString machineName = QString::fromStdString(p.machineName);
    int machine = materialsPage->machineNames().indexOf(machineName);
    if (machine < 0) {
        // The folder is listed again only when the name was not found, and the search is then
        // repeated once. If it still fails, the machine configuration is reset below.
        materialsPage->listMachines(QString::fromStdString(dataFolders().MC_FilesFolder));
        machine = materialsPage->machineNames().indexOf(machineName);
    }
    if (machine >= 0) {
        loadMachine(machine);
        materialsPage->FileListBox1Change();
        materialsPage->ReloadSourceSensorFile();
    } else {
        ResetMachineConfiguration();
    }
    std::error_code error;
    // The error_code overload reports failure without throwing a filesystem error, so a folder
    // that cannot be made does not stop the load.
    fs::create_directories(fs::path(dataFolders().MachineImagesFolder) / p.machineName, error);
    NotesEditor->clear();

    // Run controls.
    StartLayer->setRange(1, std::max(layers, 1));
    StartLayer->setValue(1);
    StartLayer->setEnabled(true);
    // The session learns of the new run sheet before the run buttons are drawn from its state.
    m_session.runSheetChanged();
    showRunButtons();
    JvGHP8->setText(QString::fromStdString(formatNumber(m.ScalingFactor1, "0.0")));
    JvGHP9->setText(QString::fromStdString(formatNumber(m.ScalingFactor2, "0.0")));
    JvGHP10->setText(QString::fromStdString(formatNumber(m.ScalingFactor3, "0.0")));

    // Pages: an optical run sheet opens on Basic Setup, a crystal-only one on Crystal Sensor Setup.
    refreshProcessGrids();
    const bool optical = p.opticalMonitoring();
    PageControl1->setTabVisible(OpticalMonitorPage, optical);
    // Two separate tests are at work: opticalMonitoring() decides the optical monitor page and the
    // first setup page, while RunSheetUsesOM decides the Plot and error analysis tabs.
    PageControl2->setTabVisible(ProcessTabPlot, p.RunSheetUsesOM);
    PageControl2->setTabVisible(ProcessTabErrorAnalysis, p.RunSheetUsesOM);
    PageControl2->setTabVisible(ProcessTabScalingFactors, true);
    PageControl2->setCurrentIndex(ProcessTabProcess);
    showSetupPage(optical ? kBasicSetupPage : kCrystalSetupPage);
    plotPage->resetForRunSheet();
    errorAnalysisPage->runSheetChanged();
    showRunButtons();
}

// Serves both the Close command and a load that ends as Closed. The check for a run in progress is
// made by CloseRunSheetFileClick before it calls this method.
void TFrmDEPMO::CloseRunSheetInMonitor()
{
    // The empty model goes in first, so every refresh below draws from it and not from the run
    // sheet being closed.
    m_process = newMonitorProcessModel();
    summaryModel = nullptr;
    PageControl1->setCurrentIndex(ProcessPage);
    // An empty JvEdit26 also marks "no run sheet" for Panel77Click, which then opens no page list.
    for (QLineEdit* edit : {JvEdit26, JvEdit27, JvEdit28})
        edit->clear();
    setWindowTitle(QStringLiteral("Deposition Monitor"));
    // The crystal trend no longer names a layer of the run.
    Charts[1]->chart()->setTitle(QString());
    materialsPage->FileListBox1->setEnabled(true);
    // The grids in their empty format; the crystal sensor set-up shown.
    // The error analysis test ends with the run sheet.
    errorAnalysisPage->Stop_OMClick();
    errorAnalysisPage->Reset_OMClick();
    errorAnalysisPage->runSheetChanged();
    refreshProcessGrids();
    // Called after the model was replaced, so the arrows are set for the empty run sheet.
    showSetupPage(kCrystalSetupPage);
    plotPage->resetForRunSheet();
    hideStartupTabs();
    PageControl2->setCurrentIndex(ProcessTabProcess);
    // Undoes the hiding done when a run sheet without optical monitoring was loaded.
    PageControl1->setTabVisible(OpticalMonitorPage, true);
    StartLayer->setValue(1);
    // Stays disabled until showLoadedRunSheet sets the layer range and enables it again.
    StartLayer->setEnabled(false);
    showRunButtons();
    // While Panel97 is shown, PageControl1Change keeps returning to the process page; hiding it
    // frees the other pages.
    Panel97->hide();
    for (QLabel* factor : {JvGHP8, JvGHP9, JvGHP10})
        factor->setText(QStringLiteral(" "));
    // No layer of a run is named any more.
    m_preparationView->clearLayerPanels();
    // These texts live in the monitor state, so they are blanked there and not on a label.
    for (const char* panel : {"JvGHP2", "JvGHP6", "JvGHP7"})
        m_state.RunPanelTexts[panel] = " ";
    m_layerTrendView->showLayerMaterial(" ");
    // The material page back to a new material of the machine: the source/sensor file read again,
    // the crystal sensor panels reset, the Sensors tab shown, the notes "Notes:", the material
    // commands disabled until a material is chosen again.
    materialsPage->ReloadSourceSensorFile();
    materialsPage->editor->field(MaterialField::Source)->setEnabled(true);
    materialsPage->editor->setNotes({kNewMaterialNotes});
    materialsPage->JvEdit25->clear();
    for (QPushButton* button :
         {materialsPage->JvXPB1, materialsPage->JvXPB2, materialsPage->JvXPB3, materialsPage->JvXPB4})
        button->setEnabled(false);
    // The summary: its tool bar disabled and a new empty editor.
    DisableSummaryToolbar();
    ToolButton33Click();
    imagesPage->reset();
    // The page stays visible if either text is filled. JvEdit28 was cleared earlier in this
    // method, so unless a step in between fills it again, Panel82 decides.
    PageControl1->setTabVisible(DataChartingPage, !Panel82->text().isEmpty() || !JvEdit28->text().isEmpty());
    if (MainMenuItems* menus = m_host.menus) {
        if (menus->OpenRunSheetFile != nullptr)
            menus->OpenRunSheetFile->setVisible(true);
        if (menus->CloseRunSheetFile != nullptr)
            menus->CloseRunSheetFile->setVisible(false);
    }
}

void TFrmDEPMO::F1Book4HeaderClick(int col)
{
    // Header clicks are ignored while a prediction runs, as setupGridMouseDown does for clicks on
    // cells.
    if (m_state.PredictionRunning)
        return;
    // Static, so the three texts are built on the first accepted click and reused afterwards.
    static const std::array<std::string, 3> windowTexts{"5", "10", "15"};
    showTerminationAnalysis(m_process, col, windowTexts);
}
