#pragma once

// A design window over a program folder of its own: media AIR and Glass, layer materials N15 and
// N20 over 300-1000 nm and NARROW (n = 1.8) over 450-800 nm only.

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "support/TestLibrary.h"
#include "ui/PublishedDesign.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class DesignWindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 2000);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 300, 1500);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N15", 1.5, 0.0, 300, 1000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N20", 2.0, 0.0, 300, 1000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "NARROW", 1.8, 0.0, 450, 800);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(m_folders);
        resetDesignState(designState());
        window = std::make_unique<TFrmDES>("Test1");
    }

    void TearDown() override
    {
        window.reset();
        setDataFolders(DataFolders{});
    }

    // Types a value into a parameter edit and leaves it.
    void type(int edit, const QString& text)
    {
        ValidatedEdit* e = window->JvEdit[edit];
        e->selectAll();
        QTest::keyClicks(e, text);
        e->leave();
    }

    double cell(int side, int row, int col) const
    {
        return (side == 1 ? window->F1Book1 : window->F1Book2).number(row, col);
    }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    std::unique_ptr<TFrmDES> window;
};
