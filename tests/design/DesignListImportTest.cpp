/*
 * Runs importDesignList against a real design window and checks what reaches the grid of the first
 * side. A line holds a material name and a thickness in nanometres, and the name is looked up in
 * library files that the fixture writes to a temporary folder. An empty result means the list was
 * taken; otherwise the result is the message to show and the design must be as before. The fixture
 * has to publish its folders and reset the shared design state before it creates the window.
 */
#include "design/DesignListImport.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "design/ValidatedEdit.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/PublishedDesign.h"
#include "support/TestLibrary.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DesignListImportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.0, 0.0, 200, 2000);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.52, 0.0, 200, 2000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N15", 1.5, 0.0, 200, 2000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "N20", 2.0, 0.0, 200, 2000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "ABS", 2.2, 0.01, 200, 2000);
        // Covers 540 to 560 nm only, too little for the range of the design, so a line naming it
        // must be refused.
        writeConstantEntry(m_folders.MaterialFilesFolder, "NARROW", 1.7, 0.0, 540, 560);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(m_folders);
        resetDesignState(designState());
        window = std::make_unique<TFrmDES>("Test1");
        // Gives the grid something to lose: an accepted list replaces this layer, and a refused
        // one must leave it.
        window->F1Book1View->model()->enterText(1, LayerColumns::Material, "N15"); // an old layer
    }
    void TearDown() override
    {
        // The window goes first, while the folders it was created with are still published.
        window.reset();
        setDataFolders(DataFolders{});
    }
    std::string cell(int row, int col) const { return window->F1Book1.text(row, col); }

    QTemporaryDir m_dir;
    DataFolders m_folders;
    RecordingMessageResponder messages;
    std::unique_ptr<TFrmDES> window;
};

} // namespace

TEST_F(DesignListImportTest, ThreeLibraryMaterialsFillTheFirstSide)
{
    ASSERT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    // The lines also cover a quoted name and a thickness in exponent form, 1e1 being 10 nm.
    EXPECT_FALSE(importDesignList(*window, {"N20,62.5", "\"N15\",100", "ABS,1e1"}));
    EXPECT_EQ(cell(1, LayerColumns::Material), "N20");
    EXPECT_EQ(cell(2, LayerColumns::Material), "N15");
    EXPECT_EQ(cell(3, LayerColumns::Material), "ABS");
    EXPECT_TRUE(window->F1Book1.isEmpty(4, LayerColumns::Layer));
    EXPECT_DOUBLE_EQ(window->F1Book1.number(1, LayerColumns::N), 2.0);
    EXPECT_DOUBLE_EQ(window->F1Book1.number(3, LayerColumns::K), 0.01);
    EXPECT_DOUBLE_EQ(window->F1Book1.number(1, LayerColumns::Physical), 62.5);
    EXPECT_DOUBLE_EQ(window->F1Book1.number(2, LayerColumns::Physical), 100.0);
    EXPECT_DOUBLE_EQ(window->F1Book1.number(3, LayerColumns::Physical), 10.0);
    const double lambda = window->JvEdit[3]->value();
    // Optical thickness in wavelengths is thickness times index over wavelength. At 520 nm that
    // would be 62.5 * 2 / 520, about 0.2404.
    EXPECT_NEAR(window->F1Book1.number(1, LayerColumns::FWOT), 62.5 * 2.0 / lambda, 1e-9);
    EXPECT_EQ(window->ComboBox10->currentIndex(), kPhysicalUnit);
    EXPECT_EQ(cell(1, LayerColumns::Optim), "No");
    EXPECT_EQ(window->designSheetNumber(DesignWindowInterface::FirstSideCountRow), 3.0);
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(DesignListImportTest, BadLineLeavesTheDesignUnchanged)
{
    struct Case
    {
        std::vector<std::string> lines;
        // Counted from 1, as the message names it. A heading line is not skipped but refused as
        // layer 1.
        std::size_t line;
    };
    // The refusals cover a heading, a name in the wrong case, a material with too narrow a range,
    // a missing thickness and an unknown material.
    const Case cases[] = {
        {{"Material,Thickness [nm]", "N20,10"}, 1},
        {{"N20,10", "n20,10"}, 2},
        {{"N20,10", "NARROW,10"}, 2},
        {{"N20,10", "N20"}, 2},
        {{"N20,10", "MISSING,10"}, 2},
    };
    // The cases share one window, which works only because each refusal leaves the design
    // untouched.
    for (const Case& c : cases) {
        const auto message = importDesignList(*window, c.lines);
        ASSERT_TRUE(message) << c.lines.back();
        EXPECT_EQ(*message, "The imported design data for the layer '" + std::to_string(c.line) +
                                "' is not defined within the wavelength or frequency range specified in "
                                "the design. Operation Canceled.");
        // In the later cases the first line is valid, so N15 still being here shows that nothing
        // is written before the whole list is checked.
        EXPECT_EQ(cell(1, LayerColumns::Material), "N15");
        EXPECT_TRUE(window->F1Book1.isEmpty(2, LayerColumns::Layer));
    }
    // Each line would pass by itself; the count of 1001 is what gets the list refused.
    const auto tooLong = importDesignList(*window, std::vector<std::string>(1001, "N20,10"));
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(cell(1, LayerColumns::Material), "N15");
}

TEST_F(DesignListImportTest, EmptyFileClearsTheFirstSide)
{
    // An empty list is a valid design of no layers, not an error.
    EXPECT_FALSE(importDesignList(*window, {}));
    EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Layer));
    EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Material));
    EXPECT_EQ(window->designSheetNumber(DesignWindowInterface::FirstSideCountRow), 0.0);
}
