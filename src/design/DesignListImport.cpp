/*
 * Replaces the first side of a design with the layers of a CSV list, in two phases. The lines are
 * first parsed against a material check that loads the library entry and compares its wavelength
 * range with the design's, and any refusal returns a message before the window is touched. Only
 * then are the old rows deleted and the new ones entered through the window's own cell handlers,
 * with the E-field refresh held back until the grid is complete.
 */
#include "design/DesignListImport.h"

#include "common/CsvImport.h"
#include "common/DataFolders.h"
#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "core/vurazo/DesignState.h"
#include "core/vurazo/MaterialModel.h"
#include "design/LayerGrid.h"
#include "design/LayerRows.h"
#include "design/MediaChecks.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "ui/PublishedDesign.h"

#include <QComboBox>
#include <QTabWidget>

std::optional<std::string> importDesignList(TFrmDES& design, const std::vector<std::string>& lines)
{
    const QStringList& materials = design.materialListItems[1];
    const DesignWavelengths range{design.JvEdit[3]->value(), designState().LambdaMin,
                                  designState().LambdaMax};
    const CsvMaterialCheck check = [&](const std::string& name) {
        // Both tests come before the load, so a name outside the list never reaches the library
        // folder.
        if (!materials.contains(QString::fromStdString(name), Qt::CaseSensitive) || !isBareEntryName(name))
            return false;
        MaterialModel model;
        try {
            loadLibraryEntry(model, dataFolders().MaterialFilesFolder, name, LibraryKind::Material);
        } catch (const StratavueError&) {
            // An entry that cannot be loaded makes its line a bad line instead of ending the
            // import with an exception.
            return false;
        }
        return rangeCoversDesign(model.MaterialLambdaMin, model.MaterialLambdaMax, range);
    };
    const CsvDesignList list = parseCsvDesignLines(lines, check);
    if (list.tooManyLines)
        return csvDesignTooLongMessage(lines.size());
    if (list.failedLine > 0)
        return csvDesignLineMessage(list.failedLine);

    design.PageControl1->setCurrentWidget(design.FirstSideTab);
    GridSheet& grid = design.F1Book1;
    // Protection is lifted just for the deletion and then put back as it was found.
    const bool wasProtected = grid.isProtected();
    grid.setProtected(false);
    deleteLayerRows(grid, 1, kLayerGridRows);
    grid.setProtected(wasProtected);
    design.RecountLayers(1);

    design.ComboBox10->setCurrentIndex(kPhysicalUnit);
    design.ComboBox10Change();

    // Each layer through the window's own material choice and thickness entry, which evaluate n
    // and k at the design wavelength and complete the three thicknesses.
    const bool suppressed = design.SuppressEFieldRefresh;
    design.SuppressEFieldRefresh = true;
    for (std::size_t i = 0; i < list.layers.size(); ++i) {
        // Grid rows count from 1, so layers[0] goes to row 1.
        const int row = static_cast<int>(i) + 1;
        design.chooseLayerMaterial(1, row, QString::fromStdString(list.layers[i].material));
        design.typeLayerCell(1, row, LayerColumns::Physical,
                             QString::fromStdString(formatNumber(list.layers[i].physicalNm, "General")));
    }
    // The earlier value comes back rather than false, so a caller that had already suppressed the
    // refresh keeps it suppressed.
    design.SuppressEFieldRefresh = suppressed;
    design.RecountLayers(1);
    grid.setActiveCell(1, 1);
    design.F1Book1Click(1, 1);
    design.refreshLayerGrids();
    design.Update_EField_Settings();
    return std::nullopt;
}
