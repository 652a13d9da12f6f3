// The main window's commands: the openings of the top-level menus, the commands that act on the
// window on top (dispatched by its kind through the command table) and the clipboard counter.

#include "app/MainCommands.h"
#include "ui/RichTextActions.h"
#include "ui/TFrmREP.h"

#include "app/ChildCommandTable.h"
#include "app/ImportCommands.h"
#include "app/MainGlobals.h"
#include "app/SerialPortCommand.h"
#include "app/SettingsCommands.h"
#include "app/TransferCommands.h"
#include "app/TMainForm.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "design/TFrmDES.h"
#include "materials/TFrmMASU.h"
#include "plant/TFrmRUNSH.h"
#include "materials/TFrmMSlist.h"
#include "ui/ChildRegistry.h"
#include "ui/ClipboardWatch.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

// Draws the chart's rectangle of its scene into an image of the same size, one pixel per scene
// unit, and hands that to the clipboard. Every early return comes before the clipboard is touched,
// so a null chart or one without a scene leaves its earlier content in place.
void copyChartToClipboard(QChart* chart)
{
    if (chart == nullptr || chart->scene() == nullptr)
        return;
    const QRectF source = chart->sceneBoundingRect();
    // toSize rounds to whole pixels, so a chart 0.4 units wide becomes 0 wide and the isEmpty test
    // below stops before an image without pixels is painted.
    const QSize size = source.size().toSize();
    if (size.isEmpty())
        return;
    // A new QImage holds undefined pixels and RGB32 has no transparency, so the white fill has to
    // come before painting; otherwise areas the chart leaves unpainted would show whatever was in
    // memory.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The source rectangle is in scene coordinates and may start anywhere, while the target starts
    // at 0,0; passing both moves the chart into the picture's corner.
    chart->scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), source);
    // Painting ends before the picture is handed over, so no painter is still active on the image
    // the clipboard receives.
    painter.end();
    QApplication::clipboard()->setImage(picture);
}

// "C:/reports/Run 12.rtf" gives "Run 12", while "Run 12.RTF" keeps its ending because the
// comparison is case sensitive. One ending at most is removed: "a.rtf.txt" becomes "a.rtf". An
// empty path gives an empty caption.
QString savedReportCaption(const QString& savedPath)
{
    QString name = QFileInfo(savedPath).fileName();
    // Both accepted endings are four characters long, dot included, which is what lets one chop(4)
    // serve for either; an ending of another length would need its own count.
    if (name.endsWith(QLatin1String(".rtf"), Qt::CaseSensitive) ||
        name.endsWith(QLatin1String(".txt"), Qt::CaseSensitive))
        name.chop(4);
    return name;
}

namespace {

// Gives nullptr both for a null child and for a window that is not a design, so callers need one
// test to cover "nothing on top" and "something else on top".
DesignWindowInterface* asDesign(MdiChild* child)
{
    return dynamic_cast<DesignWindowInterface*>(child);
}

// Writes the optimize flag of every first-side layer of the design (Lock All / Unlock All).
void setAllOptimizeFlags(MdiChild* child, const QString& flag)
{
    DesignWindowInterface* design = asDesign(child);
    if (design == nullptr)
        return;
    // The sheet delivers the layer count as a floating-point number. Rounding to the nearest
    // integer turns 11.9999 into 12, where plain truncation would give 11 and leave the last
    // layer's flag unchanged. A count below 1 writes nothing.
    const int layers =
        static_cast<int>(std::lround(design->designSheetNumber(DesignWindowInterface::FirstSideCountRow)));
    if (layers < 1)
        return;
    design->setFirstSideOptimizeFlags(layers, flag);
}

} // namespace

// Builds the table in a fixed order: bare rows first, then handlers by window kind, then the
// commands registered by other units, then the starting enabled states, and last the signal
// connections. The enabled states depend on which rows have a handler, so new registrations belong
// above that loop.
void TMainForm::buildCommandTable()
{
    // The table gets a callback instead of a window, so the child on top is looked up when it is
    // needed and not fixed while the table is built.
    m_commands = std::make_unique<ChildCommandTable>([this] { return m_registry->topChild(); });
    ChildCommandTable& t = *m_commands;

    // Rows whose handlers come with their windows and dialogs; until then the items stay disabled.
    for (QAction* item : {PrintPreview, Print1, PageSetup, SaveReportAs, DesParAnalysis_,
                          LayerThickVariation_, MASU_Data, CopyDesFS_, CopyDesSS_, Copy_TSD, MaSuList,
                          FileManager1, MRO_Files, Setup, DefaultDES, DefaultMAC, Upload, Download, Open_DLF})
        t.addRow(item);

    // Report on top: its own Save As, print preview, print and the page setup kept for the run.
    t.add(SaveReportAs, ChildKind::Report, [](MdiChild* child) {
        auto* report = dynamic_cast<TFrmREP*>(child);
        // The caption is cut from the window title as it stands after the save. When
        // SaveReport_MDI_Child returns false, the title stays as it was.
        if (report != nullptr && report->SaveReport_MDI_Child())
            report->setWindowTitle(savedReportCaption(report->windowTitle()));
    });
    t.add(PrintPreview, ChildKind::Report, [](MdiChild* child) {
        if (auto* report = dynamic_cast<TFrmREP*>(child))
            report->ToolButton13->trigger();
    });
    t.add(Print1, ChildKind::Report, [](MdiChild* child) {
        if (auto* report = dynamic_cast<TFrmREP*>(child))
            report->ToolButton22->trigger();
    });
    // Page setup ignores the child and goes to the shared RichTextActions instance, with the main
    // window passed along. The machine manager, run sheet and material manager rows do the same,
    // so these four kinds share one page setup.
    t.add(PageSetup, ChildKind::Report, [this](MdiChild*) { RichTextActions::instance().pageSetup(this); });

    // Machine manager on top: its summary's print preview and print.
    t.add(PrintPreview, ChildKind::MachineManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<MachineManagerInterface*>(child))
            manager->ToolButton2Click();
    });
    t.add(Print1, ChildKind::MachineManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<MachineManagerInterface*>(child))
            manager->ToolButton3Click();
    });
    t.add(PageSetup, ChildKind::MachineManager,
          [this](MdiChild*) { RichTextActions::instance().pageSetup(this); });

    // Run sheet on top: its summary's print preview and print.
    t.add(PrintPreview, ChildKind::RunSheet, [](MdiChild* child) {
        if (auto* runSheet = dynamic_cast<TFrmRUNSH*>(child))
            runSheet->ToolButton2Click();
    });
    t.add(Print1, ChildKind::RunSheet, [](MdiChild* child) {
        if (auto* runSheet = dynamic_cast<TFrmRUNSH*>(child))
            runSheet->ToolButton3Click();
    });
    t.add(PageSetup, ChildKind::RunSheet, [this](MdiChild*) { RichTextActions::instance().pageSetup(this); });

    // Design on top: its report's print preview, print and Save As, and its clipboard summaries.
    const std::pair<QAction*, void (TFrmDES::*)()> designCommands[] = {
        {PrintPreview, &TFrmDES::PreviewReport1Click},
        {Print1, &TFrmDES::PrintReport1Click},
        {SaveReportAs, &TFrmDES::SaveAsReport1Click},
        {CopyDesFS_, &TFrmDES::Copy_Design_FS_To_Clipboard},
        {CopyDesSS_, &TFrmDES::Copy_Design_SS_To_Clipboard}};
    // Each handler captures its member pointer by value, because designCommands is a local array
    // that is gone once this method returns. Another parameterless design command needs just one
    // more pair in the array.
    for (const auto& [item, command] : designCommands)
        t.add(item, ChildKind::Design, [command](MdiChild* child) {
            if (auto* design = dynamic_cast<TFrmDES*>(child))
                (design->*command)();
        });

    // The flag says whether a layer takes part in the optimization, so locking writes "No" and
    // unlocking writes "Yes".
    t.add(LockAll, ChildKind::Design,
          [](MdiChild* child) { setAllOptimizeFlags(child, QStringLiteral("No")); });
    t.add(UnlockAll, ChildKind::Design,
          [](MdiChild* child) { setAllOptimizeFlags(child, QStringLiteral("Yes")); });
    // The method names written here and in the BFGS row must stay equal to the ones
    // OptimizationClick compares with; otherwise the menu would no longer tick the chosen method.
    t.add(Simplex_Algo, ChildKind::Design, [](MdiChild* child) {
        if (DesignWindowInterface* design = asDesign(child))
            design->setOptimizationMethod(QStringLiteral("Simplex"));
    });
    t.add(BFGS_Algo, ChildKind::Design, [](MdiChild* child) {
        if (DesignWindowInterface* design = asDesign(child))
            design->setOptimizationMethod(QStringLiteral("BFGS"));
    });
    t.add(CopyDesPlot_, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            copyChartToClipboard(plot->chart());
    });
    // One handler serves the optimization and run sheet rows, since it asks for the
    // ChartCopySource interface and not for a window class. A source that hands over a null chart
    // is covered by the check in copyChartToClipboard.
    const auto copyHandedChart = [](MdiChild* child) {
        if (auto* source = dynamic_cast<ChartCopySource*>(child))
            copyChartToClipboard(source->chartToCopy());
    };
    t.add(CopyOptPlot_, ChildKind::Optimization, copyHandedChart);
    t.add(CopyRSPlot_, ChildKind::RunSheet, copyHandedChart);

    t.add(Copy_TSD, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            plot->copyTabularData();
    });
    t.add(PrintPreview, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            plot->printPreviewSummary();
    });
    t.add(Print1, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            plot->printSummary();
    });
    t.add(LayerThickVariation_, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            plot->LayerThicknessVariation_Click();
    });
    t.add(DesParAnalysis_, ChildKind::Plot, [](MdiChild* child) {
        if (auto* plot = dynamic_cast<PlotWindowInterface*>(child))
            plot->DesignParameterAnalysis_Click();
    });
    // Material manager on top: its summary's print preview and print.
    t.add(PrintPreview, ChildKind::MaterialManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<TFrmMASU*>(child))
            manager->ToolButton2Click();
    });
    t.add(Print1, ChildKind::MaterialManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<TFrmMASU*>(child))
            manager->ToolButton3Click();
    });
    t.add(PageSetup, ChildKind::MaterialManager,
          [this](MdiChild*) { RichTextActions::instance().pageSetup(this); });
    // The library summary: a window of its own, whatever is on top.
    t.addCommand(MaSuList, [this](MdiChild*) {
        // The grid colours are read when the command runs, not when the table is built, so the
        // summary gets the values that are current at that moment.
        MainGlobals& g = mainGlobals();
        ++g.LibrarySummaryOpenCount;
        showLibrarySummary(this, {g.GridOddRowColor, g.GridEvenRowColor, g.GridAccentColor});
    });
    t.add(MASU_Data, ChildKind::MaterialManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<MaterialManagerInterface*>(child))
            manager->Button4Click();
    });

    registerSettingsCommands(*this, t);
    registerSerialPortCommand(*this, t);
    registerTransferCommands(*this, t);
    // The fields of ImportMenuItems are filled by position. Six of them have the same type, so a
    // swapped pair would compile and connect the wrong import to a menu item; this order has to
    // follow the struct.
    addImportCommands(t, {DES_Spectrum, MA_R_Spectrum, MASU_Data_CSV, DEScsvF, FileManager1, MA_T_Spectrum,
                          [this]() -> TFrmMASU* {
                              MaSu_FormClick();
                              return dynamic_cast<TFrmMASU*>(m_registry->topChild());
                          }});

    // Items the timer enables by the window on top start disabled; the others follow their row.
    const QAction* timerEnabled[] = {CopyDesFS_,  CopyDesSS_, CopyDesPlot_, CopyOptPlot_,
                                     CopyRSPlot_, Copy_TSD,   DefaultDES};
    // Runs after all registrations above because isWired is asked for each item. LockAll, for
    // example, has a handler and is not in timerEnabled, so it starts enabled, while CopyDesFS_
    // has one too but waits for the timer.
    for (QAction* item : t.items()) {
        const bool byTimer =
            std::find(std::begin(timerEnabled), std::end(timerEnabled), item) != std::end(timerEnabled);
        item->setEnabled(!byTimer && t.isWired(item));
    }

    // Most of these handlers go back through runCommand to the table. RIP and ShowAllItem are the
    // exceptions: their handlers act directly and have no row added here.
    const std::pair<QAction*, void (TMainForm::*)()> handlers[] = {
        {PrintPreview, &TMainForm::PrintPreviewClick},
        {Print1, &TMainForm::Print1Click},
        {PageSetup, &TMainForm::PageSetupClick},
        {SaveReportAs, &TMainForm::SaveReportAsClick},
        {DesParAnalysis_, &TMainForm::DesParAnalysis_Click},
        {LayerThickVariation_, &TMainForm::LayerThickVariation_Click},
        {MASU_Data, &TMainForm::MASU_DataClick},
        {LockAll, &TMainForm::LockAllClick},
        {UnlockAll, &TMainForm::UnlockAllClick},
        {Simplex_Algo, &TMainForm::Simplex_AlgoClick},
        {BFGS_Algo, &TMainForm::BFGS_AlgoClick},
        {CopyDesFS_, &TMainForm::CopyDesFS_Click},
        {CopyDesSS_, &TMainForm::CopyDesSS_Click},
        {CopyDesPlot_, &TMainForm::CopyDesPlot_Click},
        {CopyOptPlot_, &TMainForm::CopyOptPlot_Click},
        {CopyRSPlot_, &TMainForm::CopyRSPlot_Click},
        {Copy_TSD, &TMainForm::Copy_TSDClick},
        {RIP, &TMainForm::RIPClick},
        {ShowAllItem, &TMainForm::ShowAllItemClick},
    };
    for (const auto& [item, handler] : handlers)
        connect(item, &QAction::triggered, this, handler);
    // The lambda captures the pointer by value since the loop variable changes with each pass.
    // These items need no handler method of their own; runCommand finds the work through the item
    // itself.
    for (QAction* item : {DES_Spectrum, MA_R_Spectrum, MASU_Data_CSV, DEScsvF, MA_T_Spectrum})
        connect(item, &QAction::triggered, this, [this, item] { runCommand(item); });
    for (QAction* item :
         {MaSuList, FileManager1, MRO_Files, Setup, DefaultDES, DefaultMAC, Upload, Download, Open_DLF, RS232_Main})
        connect(item, &QAction::triggered, this, [this, item] { runCommand(item); });

    // The signal also comes for the program's own copies, so copyChartToClipboard sets off the
    // same handler as a copy made elsewhere.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TMainForm::hkClipboardMonitor1Change);
}

// Uses aboutToShow, which Qt emits before a menu appears, so the handlers can still change texts,
// ticks and visibility for this opening.
void TMainForm::connectMenuOpenings()
{
    const std::pair<QMenu*, void (TMainForm::*)()> openings[] = {
        {File1, &TMainForm::File1Click},
        {Edit_D, &TMainForm::Edit_DClick},
        {Performance, &TMainForm::PerformanceClick},
        {Optimization, &TMainForm::OptimizationClick},
        {Window1, &TMainForm::Window1Click},
        {Tools1, &TMainForm::Tools1Click},
        {Help1, &TMainForm::Help1Click},
    };
    for (const auto& [menu, handler] : openings)
        connect(menu, &QMenu::aboutToShow, this, handler);
}

// Shared path of the menu items that have a table row. With repaint set, an update of the main
// window is queued after the dispatch; the print preview, print and page setup handlers ask for
// that.
void TMainForm::runCommand(QAction* item, bool repaint)
{
    m_commands->dispatch(item);
    if (repaint)
        update();
}

// --- opening the top-level menus -------------------------------------------------------------

void TMainForm::PreserveDesignData_MainMenu1()
{
    // Does nothing unless a design is on top, so the menu handlers can call it without checking
    // the window kind first.
    if (DesignWindowInterface* design = asDesign(m_registry->topChild()))
        design->PreserveDesignData_MainMenu1();
}

void TMainForm::DepMon_TabSheet4_TabSheet31()
{
    if (auto* monitor = dynamic_cast<DepositionMonitorInterface*>(m_registry->topChild()))
        monitor->DepMon_TabSheet4_TabSheet31(*this);
}

void TMainForm::File1Click()
{
    // With a monitor on top the handler stops after the monitor's own step: no design data is
    // preserved, the settings file is not read, and Reopen and Open Design are left alone.
    const MdiChild* top = m_registry->topChild();
    if (top != nullptr && top->kind() == ChildKind::DepositionMonitor) {
        DepMon_TabSheet4_TabSheet31();
        return;
    }
    PreserveDesignData_MainMenu1();
    QString machine;
    try {
        // The settings file is read again at each opening, so a default machine changed in the
        // meantime shows up the next time the menu opens.
        const SettingsFile settings = readCheckedSettingsFile(settingsFilePath());
        machine = QString::fromStdString(settings.text(SettingsSlot::DesignDefaultMachine));
    } catch (const StratavueError& e) {
        // The menu still opens, with Reopen and Open Design as they were.
        showError(QString::fromStdString(e.what()), this);
        return;
    }
    // Exactly one of Reopen and Open Design is left visible. With a default machine "M1" the item
    // reads "Open Design -- Machine: M1" and Reopen is hidden; without one it is the other way
    // round.
    if (machine.isEmpty()) {
        mm1Reopen->menuAction()->setVisible(true);
        OpenDES->setVisible(false);
    } else {
        mm1Reopen->menuAction()->setVisible(false);
        OpenDES->setText(QStringLiteral("Open Design -- Machine: ") + machine);
        OpenDES->setVisible(true);
    }
}

void TMainForm::Edit_DClick()
{
    PreserveDesignData_MainMenu1();
}

void TMainForm::PerformanceClick()
{
    PreserveDesignData_MainMenu1();
}

void TMainForm::Window1Click()
{
    PreserveDesignData_MainMenu1();
}

void TMainForm::Tools1Click()
{
    // Both calls stand here without a condition because each checks the window on top itself and
    // does nothing when the kind does not fit.
    PreserveDesignData_MainMenu1();
    DepMon_TabSheet4_TabSheet31();
}

void TMainForm::Help1Click()
{
    PreserveDesignData_MainMenu1();
    DepMon_TabSheet4_TabSheet31();
}

void TMainForm::OptimizationClick()
{
    PreserveDesignData_MainMenu1();
    if (DesignWindowInterface* design = asDesign(m_registry->topChild())) {
        // setChecked emits toggled but not triggered, so ticking the item here does not run
        // Simplex_AlgoClick or BFGS_AlgoClick and writes nothing back to the design. A method with
        // any other name leaves the ticks as they were.
        const QString method = design->optimizationMethod();
        if (method == QLatin1String("Simplex"))
            Simplex_Algo->setChecked(true);
        else if (method == QLatin1String("BFGS"))
            BFGS_Algo->setChecked(true);
    }
}

// --- commands dispatched to the window on top ------------------------------------------------

void TMainForm::PrintPreviewClick()
{
    runCommand(PrintPreview, true);
}

void TMainForm::Print1Click()
{
    runCommand(Print1, true);
}

void TMainForm::PageSetupClick()
{
    runCommand(PageSetup, true);
}

void TMainForm::SaveReportAsClick()
{
    runCommand(SaveReportAs);
}

void TMainForm::DesParAnalysis_Click()
{
    runCommand(DesParAnalysis_);
}

void TMainForm::LayerThickVariation_Click()
{
    runCommand(LayerThickVariation_);
}

void TMainForm::MASU_DataClick()
{
    runCommand(MASU_Data);
}

void TMainForm::LockAllClick()
{
    runCommand(LockAll);
}

void TMainForm::UnlockAllClick()
{
    runCommand(UnlockAll);
}

void TMainForm::Simplex_AlgoClick()
{
    runCommand(Simplex_Algo);
}

void TMainForm::BFGS_AlgoClick()
{
    runCommand(BFGS_Algo);
}

void TMainForm::CopyDesFS_Click()
{
    runCommand(CopyDesFS_);
}

void TMainForm::CopyDesSS_Click()
{
    runCommand(CopyDesSS_);
}

void TMainForm::CopyDesPlot_Click()
{
    runCommand(CopyDesPlot_);
}

void TMainForm::CopyOptPlot_Click()
{
    runCommand(CopyOptPlot_);
}

void TMainForm::CopyRSPlot_Click()
{
    runCommand(CopyRSPlot_);
}

void TMainForm::Copy_TSDClick()
{
    runCommand(Copy_TSD);
}

void TMainForm::RIPClick()
{
    // Until setIndexProfileWindow has supplied a window, the command does nothing and
    // IndexProfileShown keeps its value.
    QWidget* window = m_indexProfileWindow;
    if (window == nullptr)
        return;
    // Centres the window in the screen area that task bars leave free. For an area of 1920 x 1040
    // at 0,0 and a window of 600 x 400, the centres are 959,519 and 299,199, which puts the window
    // at 660,320.
    if (const QScreen* screen = window->screen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    // Clears a minimised or maximised state first, so that show brings the window up at its normal
    // size.
    window->setWindowState(Qt::WindowNoState);
    window->show();
    // Timer1Timer reads this flag and closes the profile once a window other than a design is on
    // top, so it has to be set whenever the window is shown.
    mainGlobals().IndexProfileShown = true;
}

void TMainForm::hkClipboardMonitor1Change()
{
    noteClipboardChange();
}
