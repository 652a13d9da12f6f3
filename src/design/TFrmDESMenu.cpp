// What the main window's menus read and set of a design window.

#include "design/TFrmDES.h"
#include "design/LayerGrid.h"
#include "ui/ChildRegistry.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

#include <algorithm>

QString TFrmDES::firstSideLayerCountCaption() const
{
    return Panel8->text();
}

// An unreadable cell in column 1 comes back as 0.0, so the caller cannot tell a missing number
// from a stored zero.
double TFrmDES::designSheetNumber(int row) const
{
    double value = 0.0;
    return F1Book3.tryNumber(row, 1, value) ? value : 0.0;
}

// The page is recognised by its widget and not by its index, so the answer does not depend on tab
// order.
TFrmDES::DesignPage TFrmDES::activeDesignPage() const
{
    const QWidget* page = PageControl1->currentWidget();
    if (page == DesignDataTab)
        return DesignPage::DesignData;
    if (page == FirstSideTab)
        return DesignPage::FirstSide;
    if (page == SecondSideTab)
        return DesignPage::SecondSide;
    return DesignPage::Other;
}

// Only the even numbers from 28 to 38 have an action here. Any other number gives a null pointer,
// which callers must check for.
QAction* TFrmDES::designToolButton(int number) const
{
    switch (number) {
    case 28:
        return ToolButton28;
    case 30:
        return ToolButton30;
    case 32:
        return ToolButton32;
    case 34:
        return ToolButton34;
    case 36:
        return ToolButton36;
    case 38:
        return ToolButton38;
    default:
        return nullptr;
    }
}

bool TFrmDES::designToolButtonHasCommand(int number) const
{
    // Optimize has nothing to do until an optimization window can be opened.
    if (number == 38) {
        // The registry is asked on each call, so the answer follows factories registered later.
        // Without a current registry the answer is false.
        const ChildRegistry* registry = ChildRegistry::current();
        return registry != nullptr && registry->hasFactory(ChildKind::Optimization);
    }
    return designToolButton(number) != nullptr;
}

QString TFrmDES::optimizationMethod() const
{
    return Panel29->text();
}

void TFrmDES::setOptimizationMethod(const QString& method)
{
    Panel29->setText(method);
}

void TFrmDES::setFirstSideOptimizeFlags(int lastRow, const QString& flag)
{
    const std::string text = flag.toStdString();
    // A lastRow below 1 writes no flag, yet the grids are still refreshed.
    for (int row = 1; row <= lastRow; ++row)
        F1Book1.setText(row, 8, text);
    refreshLayerGrids();
}

LibraryEntryUse TFrmDES::libraryEntryUse() const
{
    LibraryEntryUse use;
    use.caption = windowTitle();
    for (int side = 1; side <= 2; ++side) {
        const GridSheet& grid = side == 1 ? F1Book1 : F1Book2;
        std::vector<std::string>& materials = side == 1 ? use.firstSideLayers : use.secondSideLayers;
        // The cap keeps the loop inside the grid's fixed row count, and a last row below 1 leaves
        // the list empty. Cells are pushed without skipping, so list entry 0 is row 1, entry 1 is
        // row 2, and so on.
        const int last = std::min(grid.lastUsedRow(LayerColumns::Material), kLayerGridRows);
        for (int row = 1; row <= last; ++row)
            materials.push_back(grid.text(row, LayerColumns::Material));
    }
    use.inputMedium = ComboBox2->currentText().toStdString();
    use.substrate = ComboBox3->currentText().toStdString();
    use.outputMedium = ComboBox4->currentText().toStdString();
    return use;
}
