/*
 * Brings data from CSV files into the material, plot and design windows and wires the menu items
 * that start this. A file command gets its path from chooseExisting, its lines from readLines, and
 * then passes the parsed data to the window concerned. A cancelled choice ends the command
 * silently, while a read error is shown first; in both cases no data is imported. The import
 * functions take a plain path, so they also work without a file dialog.
 */
#include "app/ImportCommands.h"

#include "app/ChildCommandTable.h"
#include "app/MainGlobals.h"
#include "common/CsvImport.h"
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "design/DesignListImport.h"
#include "design/TFrmDES.h"
#include "materials/TFrmMASU.h"
#include "performance/DesignSpectrumImport.h"
#include "performance/TFrmPLOT.h"
#include "plant/TFrmFMng.h"
#include "ui/MessageHelper.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

namespace {

const QString kCsvFilter = QStringLiteral("MS Excell Comma Separated Values files (*.csv)");

// The file's lines, or nullopt after reporting a read error.
std::optional<std::vector<std::string>> readLines(const QString& path, QWidget* parent)
{
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(path.toStdString());
        // The view points into bytes, which lives until the split is done; the returned lines are
        // strings of their own.
        return splitCsvLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), parent);
        return std::nullopt;
    }
}

QString chooseExisting(const QString& title, const QString& folder)
{
    const QString path = chooseCsvFile()(title, folder);
    // A cancelled dialog and a path that is not an existing file both give an empty string, which
    // the callers treat as nothing to do.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return path;
}

} // namespace

// Returns a reference to the one shared chooser, so assigning to it replaces the dialog for every
// command that goes through chooseExisting.
ChooseCsvFile& chooseCsvFile()
{
    static ChooseCsvFile choose = [](const QString& title, const QString& folder) {
        return QFileDialog::getOpenFileName(nullptr, title, folder, kCsvFilter);
    };
    return choose;
}

void importNkCsv(TFrmMASU& manager, const QString& csvPath)
{
    const auto lines = readLines(csvPath, &manager);
    if (!lines)
        return;
    const CsvDataLines data = parseCsvDataLines(*lines, 3);
    const std::string text = nkHandoverText(data.rows);
    try {
        // The rows are handed over through this file, so it must be written before Button4Click
        // runs. A failed write returns before the pending flag is set.
        writeFileAtomically(dataFolders().TemplateFolder + "MaSuX.txt",
                            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const StratavueError& error) {
        showError(QString::fromStdString(error.what()), &manager);
        return;
    }
    MainGlobals& g = mainGlobals();
    g.MasuCsvFileName = csvPath;
    // The flag is true only during the call to Button4Click, so a later click on that button does
    // not find it set by this import.
    g.MasuCsvImportPending = true;
    manager.Button4Click();
    g.MasuCsvImportPending = false;
}

void importDesignSpectrum(TFrmPLOT& plot, const QString& csvPath)
{
    const auto lines = readLines(csvPath, &plot);
    if (!lines)
        return;
    const CsvDataLines data = parseCsvDataLines(*lines, 2);
    // A returned text is the reason for refusal and is shown; no value means there is nothing to
    // report.
    if (const auto refusal = addImportedSpectrum(plot, importedSpectrumTitle(csvPath.toStdString()), data))
        showWarning(QString::fromStdString(*refusal), &plot);
}

void importDesignListFile(TFrmDES& design, const QString& csvPath)
{
    const auto lines = readLines(csvPath, &design);
    if (!lines)
        return;
    if (const auto refusal = importDesignList(design, *lines))
        showInformation(QString::fromStdString(*refusal), &design);
}

void importTransmittanceCurve(TFrmMASU& manager, const QString& csvPath)
{
    const auto lines = readLines(csvPath, &manager);
    if (!lines)
        return;
    std::vector<CurvePoint> points;
    for (const CsvCurveRow& row : measuredCurveGridRows(parseCsvDataLines(*lines, 2))) {
        CurvePoint point;
        // Both cells must parse: 550 and 91.2 become one point, while 550 and n/a are skipped
        // without a message.
        if (parseNumber(row.wavelength, point.wavelengthNm) &&
            parseNumber(row.transmittance, point.valuePercent))
            points.push_back(point);
    }
    // Returning here leaves the curve that the manager already shows untouched.
    if (points.empty()) {
        showWarning(QStringLiteral("No wavelength and transmittance data found in ") + csvPath, &manager);
        return;
    }
    manager.showMeasuredCurve(points, QFileInfo(csvPath).fileName());
}

void showReflectancePages(TFrmMASU& manager)
{
    QTabWidget* pages = manager.PageControl1;
    // The code below uses tab indexes up to 7, so at least eight pages are needed.
    if (pages == nullptr || pages->count() < 8)
        return;
    // If the pages were hidden, only tabs 4 and 5 of the first eight end up visible. If they were
    // already showing, the other tabs stay as they are and these two are added. isVisible is also
    // false while a parent window is hidden, so that case hides the other tabs too.
    if (!pages->isVisible()) {
        pages->setVisible(true);
        for (int i : {0, 1, 2, 3, 6, 7})
            pages->setTabVisible(i, false);
    }
    pages->setTabVisible(4, true);
    pages->setTabVisible(5, true);
}

void addImportCommands(ChildCommandTable& t, const ImportMenuItems& items)
{
    // dispatch selects by kind(), while the cast checks the actual class; the handler does its
    // work only when both agree.
    t.add(items.MASU_Data_CSV, ChildKind::MaterialManager, [](MdiChild* child) {
        auto* manager = dynamic_cast<TFrmMASU*>(child);
        if (manager == nullptr)
            return;
        const QString path = chooseExisting(
            QStringLiteral("Import Material / Substrate [Lambda(nm), n, k] data"), QStringLiteral("/"));
        if (!path.isEmpty())
            importNkCsv(*manager, path);
    });
    t.add(items.DES_Spectrum, ChildKind::Plot, [](MdiChild* child) {
        auto* plot = dynamic_cast<TFrmPLOT*>(child);
        if (plot == nullptr)
            return;
        // The folder is read at click time, so a change made after registration takes effect.
        const QString folder = mainGlobals().DesignSpectrumImportFolder;
        const QString path = chooseExisting(QStringLiteral("Open Design Spectrum - ") + folder, folder);
        if (!path.isEmpty())
            importDesignSpectrum(*plot, path);
    });
    t.add(items.DEScsvF, ChildKind::Design, [](MdiChild* child) {
        auto* design = dynamic_cast<TFrmDES*>(child);
        if (design == nullptr)
            return;
        const QString folder = mainGlobals().DesignCsvImportFolder;
        const QString path =
            chooseExisting(QStringLiteral("Open Design { Material, Thickness [nm] } - ") + folder, folder);
        if (!path.isEmpty())
            importDesignListFile(*design, path);
    });
    t.add(items.MA_R_Spectrum, ChildKind::MaterialManager, [](MdiChild* child) {
        if (auto* manager = dynamic_cast<TFrmMASU*>(child))
            showReflectancePages(*manager);
    });
    // This command has no kind because it opens the manager itself and needs no child on top. The
    // opener is copied into the lambda, since items is only a reference and may be gone when the
    // menu is used.
    if (items.MA_T_Spectrum != nullptr)
        t.addCommand(items.MA_T_Spectrum, [open = items.openMaterialManager](MdiChild*) {
            const QString folder = mainGlobals().MaterialSpectrumImportFolder;
            const QString path =
                chooseExisting(QStringLiteral("Open Material Transmittance Spectrum - ") + folder, folder);
            // The manager is opened only after a file has been chosen, so cancelling does not open
            // a window.
            if (path.isEmpty() || !open)
                return;
            if (TFrmMASU* manager = open())
                importTransmittanceCurve(*manager, path);
        });
    // The topmost child is ignored; the command uses the shared file manager instance.
    t.addCommand(items.FileManager1, [](MdiChild*) { TFrmFMng::instance().showFromMenu(); });
}
