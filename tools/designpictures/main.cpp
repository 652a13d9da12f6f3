// Writes pictures of a new design window: the Design Data page and the First Side page with the
// first two materials of the library as layers, then the same with two coated sides.
#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/PublishedDesign.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <cstdio>
#include <filesystem>

namespace {

bool save(QWidget& window, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: %s <program folder> [output folder]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path programFolder = argv[1];
    if (!std::filesystem::is_directory(programFolder / "DATA")) {
        std::fprintf(stderr, "%s holds no DATA folder\n", argv[1]);
        return 2;
    }
    const QDir output(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath());
    if (!output.exists() && !QDir().mkpath(output.path())) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(output.path()));
        return 1;
    }
    setDataFolders(deriveDataFolders(programFolder));
    resetDesignState(designState());

    TFrmDES window("Design1");
    window.show();
    bool ok = save(window, output, "design-window-data.png");

    // The first two materials of the list as layers 1 and 2, as picking them in the grid does.
    GridSheetView* grid = window.F1Book1View;
    const QStringList materials = window.materialListItems[1];
    for (int row = 1; row <= 2 && row <= materials.size(); ++row)
        grid->model()->enterText(row, LayerColumns::Material, materials[row - 1]);
    window.PageControl1->setCurrentIndex(1);
    ok = save(window, output, "design-window-first-side.png") && ok;

    window.ToolButton30Click(); // two coated sides
    window.PageControl1->setCurrentIndex(0);
    ok = save(window, output, "design-window-double-data.png") && ok;
    return ok ? 0 : 1;
}
