/*
 * Builds and tears down the surroundings in which plot windows run inside a real main window.
 * SetUp writes a material library and settings into a temporary folder, points the program at
 * them, resets the shared state, and then creates the MDI area and its registry. Tests open
 * designs through the registry and drive them with the helpers. TearDown removes the windows
 * first, then the registry, then the folder setting.
 */
#pragma once

// A main window frame with the child registry and the plot window registered, over a program folder
// of the test's own: media AIR (n = 1), Glass (n = 1.52) and ABSORB (k = 0.001), layer materials
// N138 and N230.

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "performance/TFrmPLOT.h"
#include "support/TestLibrary.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MdiChild.h"
#include "ui/PlotLayoutSettings.h"
#include "ui/PublishedDesign.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

class PlotWindowFixture : public testing::Test
{
public:
    static constexpr double kGlass = 1.52, kN138 = 1.38, kN230 = 2.30;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", kGlass, 0.0);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "ABSORB", 1.0, 0.001);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N138", kN138, 0.0);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N230", kN230, 0.0);
        const std::filesystem::path settings = m_folders.SettingsFolder + "Stvuinf.svx";
        copyShippedSettings(settings);
        setDataFolders(m_folders);
        // Design state and layout settings outlive a single test, so values left by an earlier one
        // are replaced here, before a window can read them.
        resetDesignState(designState());
        plotLayoutSettings() = PlotLayoutSettings();
        LoadLayoutSettings(plotLayoutSettings(), settings);

        area = new QMdiArea;
        frame.setCentralWidget(area);
        frame.resize(1200, 900);
        frame.show();
        registry = std::make_unique<ChildRegistry>(area);
        // The caption is read when the factory runs, not when it is set, so it is the one pending
        // for the child being made.
        registry->setFactory(ChildKind::Design, [this] { return new TFrmDES(registry->PendingChildCaption); });
        registerPlotWindow(*registry);
    }

    void TearDown() override
    {
        // Deleting a window changes the area's list, but the loop runs over the copy that
        // subWindowList returns.
        for (QMdiSubWindow* w : area->subWindowList())
            delete w;
        registry.reset();
        setDataFolders(DataFolders{});
    }

    TFrmDES* newDesign() { return static_cast<TFrmDES*>(registry->NewDesignClick()); }
    TFrmPLOT* plotOf(const TFrmDES* design) const
    {
        // Edit2 is the child index of the design's plot, negative when there is none; the cast
        // gives null if that child is another kind of window.
        return design->Edit2 < 0 ? nullptr : dynamic_cast<TFrmPLOT*>(registry->MDIChildren(design->Edit2));
    }
    void activate(MdiChild* child) { area->setActiveSubWindow(child->subWindow()); }
    // Types a value into a parameter edit and leaves it.
    static void type(TFrmDES* design, int edit, const QString& text)
    {
        ValidatedEdit* e = design->JvEdit[edit];
        e->selectAll();
        QTest::keyClicks(e, text);
        e->leave();
    }
    static void pick(TFrmDES* design, int row, const QString& material)
    {
        design->F1Book1View->model()->enterText(row, LayerColumns::Material, material);
    }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    QMainWindow frame;
    // Owned by frame, which takes it as its central widget, hence the raw pointer.
    QMdiArea* area = nullptr;
    std::unique_ptr<ChildRegistry> registry;
};
