// The design window driven as a user would: typing into the parameter edits, picking materials and
// typing thicknesses in the layer grids, closing with and without changes.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignFile.h"
#include "design/DesignHandover.h"
#include "design/LayerGrid.h"
#include "design/ValidatedEdit.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "DesignWindowFixture.h"
#include "support/DesktopKeys.h"
#include "support/QtMessageLog.h"
#include "support/RealMessageBoxes.h"
#include "support/TestLibrary.h"
#include "ui/PublishedDesign.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

constexpr double c = 299792.458;

class DesignWindowTest : public DesignWindowFixture
{
protected:
    // Picks a material in a layer grid's material cell, as the drop-down list does.
    void pick(int side, int row, const QString& material)
    {
        GridSheetView* view = side == 1 ? window->F1Book1View : window->F1Book2View;
        view->model()->enterText(row, LayerColumns::Material, material);
    }

    // Types into a layer grid cell through the grid's in-cell editor path.
    void typeCell(int side, int row, int col, const QString& text)
    {
        GridSheetView* view = side == 1 ? window->F1Book1View : window->F1Book2View;
        view->model()->enterText(row, col, text);
    }
};

TEST_F(DesignWindowTest, NewWindowShowsTheDefaults)
{
    const double expected[] = {0, 0, 520, 576.5239576923077, 700, 400, 749.481145, 428.27494, 100, 0, 0, 80};
    for (int r = 1; r <= 12; ++r)
        EXPECT_DOUBLE_EQ(window->F1Book3.value(r), expected[r - 1]) << "row " << r;
    EXPECT_EQ(window->F1Book3.integer(DesignRows::NSU), 1);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::Response), 100);
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::NoOfOP), "0");
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::DesignName), "Test1");
    EXPECT_EQ(window->windowTitle(), "Test1");

    EXPECT_FALSE(window->PageControl1->isTabVisible(2)); // second side hidden
    EXPECT_FALSE(window->PopupMenu1Items[2]->isEnabled());
    EXPECT_FALSE(window->ToolButton36->isEnabled()); // Plot Over
    EXPECT_EQ(window->ToolButton30->text(), "Double");
    EXPECT_EQ(window->ToolButton32->text(), "Mean");

    EXPECT_EQ(window->JvEdit[3]->text(), "520.00");
    EXPECT_EQ(window->JvEdit[4]->text(), "576.524");
    EXPECT_EQ(window->JvEdit[7]->text(), "749.481");
    EXPECT_EQ(window->JvEdit[8]->text(), "428.275");
    EXPECT_EQ(window->ComboBox2->currentText(), "AIR");
    EXPECT_EQ(window->ComboBox3->currentText(), "Glass");
    EXPECT_EQ(window->ComboBox4->currentText(), "AIR");
    EXPECT_EQ(window->Panel41->text(), "1.52000");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::RIIDWLS1), 1.0);
    EXPECT_EQ(window->Panel8->text(), "0");
}

TEST_F(DesignWindowTest, MaterialInFirstEmptyRowMakesAQuarterWaveLayer)
{
    RecordingMessageResponder messages;
    pick(1, 1, "N15");

    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Layer), 1);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 1.5);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::K), 0.0);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 90.0);
    EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), 520.0 / 4 / 1.5, 1e-9);
    EXPECT_NEAR(cell(1, 1, LayerColumns::FWOT), 0.25, 1e-12);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Optim), "No");
    EXPECT_EQ(window->Panel8->text(), "1");
    EXPECT_EQ(window->F1Book3.integer(DesignRows::Counter1), 1);
    EXPECT_EQ(window->Panel48->text(), "86.67");

    pick(1, 2, "N20");
    EXPECT_EQ(window->Panel8->text(), "2");
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Physical), "65.00");
}

TEST_F(DesignWindowTest, PickingFromTheMaterialListAppliesTheMaterial)
{
    GridSheetView* view = window->F1Book1View;
    const QModelIndex index = view->model()->index(0, LayerColumns::Material - 1);
    view->setCurrentIndex(index);
    view->edit(index);
    auto* list = view->indexWidget(index) ? qobject_cast<QComboBox*>(view->indexWidget(index))
                                          : view->viewport()->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 3); // N15, N20, NARROW
    list->setCurrentIndex(list->findText("N20"));
    emit list->activated(list->currentIndex());
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N20");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 2.0);
    EXPECT_EQ(window->Panel8->text(), "1");
}

TEST_F(DesignWindowTest, OrganizeDataCommitsTheThicknessBeingTyped)
{
    pick(1, 1, "N15");
    GridSheetView* view = window->F1Book1View;
    const QModelIndex index = view->model()->index(0, LayerColumns::Phase - 1);
    view->setCurrentIndex(index);
    view->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    editor->setText("180");
    window->OrganizeDataClick();
    EXPECT_EQ(view->indexWidget(index), nullptr);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 180);
    EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), 520.0 / 2 / 1.5, 1e-9);
}

TEST_F(DesignWindowTest, TypedThicknessConvertsToTheOtherForms)
{
    type(3, "500"); // design wavelength 500 nm
    pick(1, 1, "N20");
    struct Case
    {
        int col;
        const char* text;
        double phase, physical, fwot;
    };
    const Case cases[] = {
        {LayerColumns::Phase, "180", 180, 125, 0.5},    // double of the quarter wave
        {LayerColumns::Physical, "200", 288, 200, 0.8}, // n = 2 at 500 nm, normal incidence
        {LayerColumns::FWOT, "0.25", 90, 62.5, 0.25},
        {LayerColumns::Physical, "", 0, 0, 0}, // an emptied cell becomes 0
    };
    for (const Case& t : cases) {
        typeCell(1, 1, t.col, t.text);
        EXPECT_NEAR(cell(1, 1, LayerColumns::Phase), t.phase, 1e-9) << t.text;
        EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), t.physical, 1e-9) << t.text;
        EXPECT_NEAR(cell(1, 1, LayerColumns::FWOT), t.fwot, 1e-12) << t.text;
    }
    typeCell(1, 1, LayerColumns::Physical, "1500000");
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Physical), "1.50E+06");
    EXPECT_EQ(window->Panel48->text(), "1.50E+06");
}

TEST_F(DesignWindowTest, RefusedThicknessKeepsTheOldValue)
{
    window->ToolButton30Click(); // two coated sides
    pick(1, 1, "N15");
    pick(2, 1, "N15");
    struct Case
    {
        int side;
        int col;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {1, LayerColumns::Phase, "12%", "Invalid numeric entry. Try again."},
        {2, LayerColumns::Physical, "1/2", "Invalid numeric entry. Try again."},
        {1, LayerColumns::Phase, "-5",
         "Phase Thickness must be a number greater than or equal to 0 and smaller than or equal to 10E+09."},
        // The second side is checked like the first.
        {2, LayerColumns::Phase, "-5",
         "Phase Thickness must be a number greater than or equal to 0 and smaller than or equal to 10E+09."},
        {2, LayerColumns::FWOT, "2e9",
         "Optical Thickness must be a number greater than or equal to 0 and smaller than or equal to "
         "10E+09."},
    };
    for (const Case& t : cases) {
        RecordingMessageResponder messages;
        const double before = cell(t.side, 1, t.col);
        typeCell(t.side, 1, t.col, t.text);
        ASSERT_EQ(messages.texts().size(), 1u) << t.text;
        EXPECT_EQ(messages.texts()[0], t.message);
        EXPECT_EQ(messages.messages()[0].caption, "Stratavue");
        EXPECT_DOUBLE_EQ(cell(t.side, 1, t.col), before) << t.text;
    }
}

TEST_F(DesignWindowTest, MaterialOutsideTheDesignRangeIsRefused)
{
    const QString refusal =
        "Material  ' NARROW '  is not defined within the wavelength or frequency range specified in "
        "the Design Data. Try a different material or change the design parameters. Operation "
        "Canceled.";
    {
        RecordingMessageResponder messages;
        pick(1, 1, "NARROW"); // 450..800 nm does not cover the range 400..700 nm
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0], refusal);
        EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Layer));
        EXPECT_TRUE(window->F1Book1.isEmpty(1, LayerColumns::Material));
        EXPECT_EQ(window->Panel8->text(), "0");
    }
    // An existing layer keeps its material, n, k and thicknesses.
    pick(1, 1, "N15");
    typeCell(1, 1, LayerColumns::Phase, "45");
    RecordingMessageResponder messages;
    pick(1, 1, "NARROW");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N15");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 1.5);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 45);
    EXPECT_EQ(window->Panel8->text(), "1");
}

TEST_F(DesignWindowTest, RangeEditRefusedWithItsMessageAndOldValueStays)
{
    window->F1Book3.setInteger(DesignRows::POC, 3);
    window->ToolButton36->setEnabled(true);
    RecordingMessageResponder messages;
    type(5, "400"); // maximum equal to the minimum
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The Maximum Wavelength must be greater than the Minimum Wavelength. Operation Canceled.");
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(window->JvEdit[5]->text(), "700.00");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::LambMax), 700);
    EXPECT_DOUBLE_EQ(designState().LambdaMax, 700);
    // Even a refused change of the X range ends overlaying.
    EXPECT_FALSE(window->ToolButton36->isEnabled());
    EXPECT_EQ(window->F1Book3.integer(DesignRows::POC), 0);

    messages.clear();
    type(5, "400.02");
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::LambMax), 400.02);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::FreqMin), c / 400.02);
    EXPECT_DOUBLE_EQ(designState().FrequencyMin, c / 400.02);

    messages.clear();
    type(8, "800"); // minimum frequency above the maximum
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The Minimum Frequency must be smaller than the Maximum Frequency. Operation Canceled.");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::FreqMin), c / 400.02);
    EXPECT_DOUBLE_EQ(designState().LambdaMax, 400.02);
}

TEST_F(DesignWindowTest, WavelengthAndFrequencyStayCoupled)
{
    pick(1, 1, "N15");
    type(3, "500");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::DWL), 500);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::FreqDes), c / 500);
    EXPECT_EQ(window->JvEdit[4]->text(), "599.585");
    EXPECT_EQ(window->Panel51->text(), "500.00");
    // The layers follow the new design wavelength: the phase stays, the physical thickness scales.
    EXPECT_NEAR(cell(1, 1, LayerColumns::Physical), 500.0 / 4 / 1.5, 1e-9);

    type(4, "600");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::FreqDes), 600);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::DWL), 499.65409666666665);
    EXPECT_EQ(window->JvEdit[3]->text(), "499.65");
    EXPECT_DOUBLE_EQ(designState().DesignWavelengthEdit, 499.65409666666665);

    // A wavelength the layer material does not cover is refused; the old values stay.
    RecordingMessageResponder messages;
    type(3, "1200");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith("FIRST SIDE Material  ' N15 '"));
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::DWL), 499.65409666666665);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::FreqDes), 600);
}

TEST_F(DesignWindowTest, AnglesAndTheirCouplings)
{
    type(1, "30");
    window->JvEdit[2]->setValue(10);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 10);
    EXPECT_EQ(window->Panel50->text(), "40.0");
    type(1, "20"); // a new angle of incidence clears the off-axis angle
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 0);
    EXPECT_DOUBLE_EQ(window->JvEdit[2]->value(), 0);

    type(1, "30");
    window->JvEdit[2]->setValue(60); // total above 89.999: refused
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 0);
    window->JvEdit[2]->setValue(59.99);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AOR), 59.99);
}

TEST_F(DesignWindowTest, PercentAndDecibelPairsFollowEachOther)
{
    type(9, "100"); // 100 % is 0 dB, shown without a sign
    EXPECT_EQ(window->JvEdit[11]->text(), "0.00000");
    type(9, "50");
    EXPECT_NEAR(window->F1Book3.value(DesignRows::AttenMIN), 3.0103, 1e-4);
    type(12, "20");
    EXPECT_NEAR(window->F1Book3.value(DesignRows::MagnMIN), 1.0, 1e-12);
    type(12, "75");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AttenMAX), 80);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::MagnMIN), 0);

    // A percent maximum below the 0.001 % width has no decibel pair: the attenuation maximum is
    // refused instead of taking the logarithm of a negative number.
    type(11, "70");
    EXPECT_NEAR(window->F1Book3.value(DesignRows::MagnMAX), 1e-5, 1e-15);
    type(12, "60");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AttenMAX), 80);
    EXPECT_DOUBLE_EQ(window->JvEdit[12]->value(), 80);
}

TEST_F(DesignWindowTest, PhaseFunctionSwitchesUnitsAndBack)
{
    window->ToolButton30Click(); // two-sided
    type(1, "30");
    window->ComboBox7->setCurrentIndex(3);             // Reflectance Phase
    EXPECT_EQ(window->ToolButton30->text(), "Double"); // one-sided again
    EXPECT_EQ(window->ToolButton32->text(), "S-Pol");
    EXPECT_EQ(window->ComboBox9->count(), 4);
    EXPECT_EQ(window->ComboBox9->currentText(), "Phase Shift [deg]");
    EXPECT_FALSE(window->ComboBox9->isEnabled());
    EXPECT_EQ(window->Panel25->text(), "Max [deg]");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::MagnMAX), 180);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::MagnMIN), -180);

    window->ComboBox7->setCurrentIndex(1); // Transmittance
    EXPECT_EQ(window->ComboBox9->count(), 2);
    EXPECT_EQ(window->ComboBox9->currentText(), "Magnitude [%]");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::MagnMAX), 100);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AttenMIN), 0);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::AttenMAX), 80);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::RTA), 1);
}

TEST_F(DesignWindowTest, ThicknessUnitChangesNoNumber)
{
    pick(1, 1, "N15");
    const double physical = cell(1, 1, LayerColumns::Physical);
    window->ComboBox10->setCurrentIndex(2);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::TH), 2);
    EXPECT_EQ(designState().ThicknessUnit, 2);
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Physical), physical);
    // A new layer now starts from the full-wave optical thickness 0.25.
    pick(1, 2, "N20");
    EXPECT_DOUBLE_EQ(cell(1, 2, LayerColumns::FWOT), 0.25);
    EXPECT_NEAR(cell(1, 2, LayerColumns::Physical), 0.25 * 520 / 2.0, 1e-9);
}

TEST_F(DesignWindowTest, SavePromptOnlyWhenTheDesignChanged)
{
    {
        RecordingMessageResponder messages;
        EXPECT_TRUE(window->FormCloseQuery());
        EXPECT_TRUE(messages.texts().empty()); // nothing changed since creation
    }
    window->ToolButton30Click(); // the design file keeps the coated sides: a change
    {
        RecordingMessageResponder messages;
        messages.queueAnswer(MessageAnswer::Cancel);
        EXPECT_FALSE(window->FormCloseQuery());
        EXPECT_EQ(messages.texts().size(), 1u);
    }
    window->ToolButton30Click(); // back to one side: as created
    {
        RecordingMessageResponder messages;
        EXPECT_TRUE(window->FormCloseQuery());
        EXPECT_TRUE(messages.texts().empty());
    }
    pick(1, 1, "N15");

    int saves = 0;
    bool saveSucceeds = false;
    QMdiArea area;
    ChildRegistry registry(&area);
    registry.setDesignSaver([&](MdiChild&) {
        ++saves;
        return saveSucceeds;
    });
    struct Case
    {
        MessageAnswer answer;
        bool saveSucceeds;
        bool closes;
        int saves;
    };
    const Case cases[] = {
        {MessageAnswer::Cancel, false, false, 0},
        {MessageAnswer::No, false, true, 0},
        {MessageAnswer::Yes, false, false, 1}, // Save As cancelled: the window stays open
        {MessageAnswer::Yes, true, true, 1},
    };
    for (const Case& t : cases) {
        RecordingMessageResponder messages;
        messages.queueAnswer(t.answer);
        saves = 0;
        saveSucceeds = t.saveSucceeds;
        EXPECT_EQ(window->FormCloseQuery(), t.closes);
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0], "Do you want to save the changes you made to the Design ' Test1 ' ?");
        EXPECT_EQ(messages.messages()[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(saves, t.saves);
        EXPECT_EQ(window->F1Book3.integer(DesignRows::Response), 100);
    }
}

TEST_F(DesignWindowTest, RunningOptimizationKeepsTheDesignOpen)
{
    pick(1, 1, "N15");
    int optimizationCloses = 0;
    QString blocker = "You are currently optimizing the design.";
    window->optimizationCloseBlocker = [&] { return blocker; };
    window->closeLinkedOptimization = [&] { ++optimizationCloses; };
    {
        RecordingMessageResponder messages;
        EXPECT_FALSE(window->FormCloseQuery());
        ASSERT_EQ(messages.texts().size(), 1u); // no save question while it runs
        EXPECT_EQ(messages.texts()[0], blocker);
        EXPECT_EQ(optimizationCloses, 0);
    }
    blocker.clear();
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::No}) {
        RecordingMessageResponder messages;
        messages.queueAnswer(answer);
        EXPECT_EQ(window->FormCloseQuery(), answer == MessageAnswer::No);
    }
    EXPECT_EQ(optimizationCloses, 1); // closed with the design, not on Cancel
}

TEST_F(DesignWindowTest, OpenedDesignFillsANewWindowWithoutChanges)
{
    window->ToolButton30Click();
    type(3, "550");
    pick(1, 1, "N15");
    pick(1, 2, "N20");
    typeCell(1, 2, LayerColumns::Phase, "180");
    pick(2, 1, "N20");
    window->F1Book1Click(1, LayerColumns::Optim); // first layer optimized
    window->OrganizeDataClick();
    const DesignRecordBuild build =
        buildDesignRecords(window->F1Book3, window->F1Book1, window->F1Book2,
                           window->Panel48->text().toStdString(), window->Panel49->text().toStdString());
    const std::string path = m_folders.AppFilesFolder + "Stack.svu";
    writeDesignFile(path, build.records);

    std::unique_ptr<TFrmDES> opened;
    TFrmDES* result = Open_Stratavue_Design(path, [&](const QString& name) {
        opened = std::make_unique<TFrmDES>(name);
        return opened.get();
    });
    ASSERT_EQ(result, opened.get());
    EXPECT_EQ(opened->windowTitle(), "Stack");
    EXPECT_EQ(opened->JvEdit[3]->text(), "550.00");
    EXPECT_EQ(opened->Panel8->text(), "2");
    EXPECT_EQ(opened->Panel10->text(), "1");
    EXPECT_EQ(opened->ToolButton30->text(), "Single"); // second-side layers: two coated sides
    EXPECT_EQ(opened->F1Book1.text(2, LayerColumns::Material), "N20");
    EXPECT_EQ(opened->F1Book1.text(1, LayerColumns::Optim), "Yes");
    EXPECT_NEAR(opened->F1Book1.number(2, LayerColumns::Physical), 550.0 / 2 / 2.0, 1e-9);

    RecordingMessageResponder messages;
    EXPECT_TRUE(opened->FormCloseQuery());
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(DesignWindowTest, OneSidedDesignWithLeftoverSecondSideReopensOneSided)
{
    // Layers entered on the second side, then the design made one-sided again: the layers stay.
    pick(1, 1, "N15");
    window->ToolButton30Click();
    pick(2, 1, "N20");
    window->ToolButton30Click();
    ASSERT_EQ(window->ToolButton30->text(), "Double");
    window->OrganizeDataClick();
    ASSERT_EQ(window->F1Book3.integer(DesignRows::Counter2), 1);
    const std::string path = m_folders.AppFilesFolder + "OneSided.svu";
    writeDesignFile(path, window->WriteDES_Variable());
    window->showSavedRecords(readDesignRecords(path));
    {
        RecordingMessageResponder messages;
        EXPECT_TRUE(window->FormCloseQuery()); // saved as it is
        EXPECT_TRUE(messages.texts().empty());
    }

    std::unique_ptr<TFrmDES> opened;
    Open_Stratavue_Design(path, [&](const QString& name) {
        opened = std::make_unique<TFrmDES>(name);
        return opened.get();
    });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->ToolButton30->text(), "Double"); // one coated side
    EXPECT_EQ(opened->F1Book3.integer(DesignRows::NSU), 1);
    EXPECT_EQ(opened->F1Book2.text(1, LayerColumns::Material), "N20"); // the leftover layer is kept
    {
        RecordingMessageResponder messages;
        EXPECT_TRUE(opened->FormCloseQuery());
        EXPECT_TRUE(messages.texts().empty());
    }
    opened->ToolButton30Click(); // made two-sided: a change to save
    RecordingMessageResponder messages;
    messages.queueAnswer(MessageAnswer::Cancel);
    EXPECT_FALSE(opened->FormCloseQuery());
    EXPECT_EQ(messages.texts().size(), 1u);
}

TEST_F(DesignWindowTest, OpeningARefusedFileCreatesNoWindow)
{
    const std::string path = m_folders.AppFilesFolder + "Broken.svu";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(520, '\x01');
    }
    RecordingMessageResponder messages;
    bool created = false;
    EXPECT_EQ(Open_Stratavue_Design(path,
                                    [&](const QString&) {
                                        created = true;
                                        return nullptr;
                                    }),
              nullptr);
    EXPECT_FALSE(created);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The Design file ' Broken ' that the Stratavue program attempts to open is not compatible with "
              "required format. Operation Canceled.");
}

TEST_F(DesignWindowTest, PagesRememberTheGridCursorAndPublish)
{
    window->ToolButton30Click();
    pick(1, 1, "N15");
    pick(1, 2, "N15");
    window->SECONDSIDE2Click(); // two tabs forward from the Design Data page
    EXPECT_EQ(window->PageControl1->currentIndex(), 2);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::LastSheet), 3);
    EXPECT_TRUE(window->BitBtn4->isEnabled());
    EXPECT_FALSE(window->BitBtn3->isEnabled());

    window->FIRSTSIDE2Click();
    EXPECT_EQ(window->F1Book3.integer(DesignRows::LastSheet), 2);
    window->F1Book1.setActiveCell(2, 6);
    window->DESIGNDATA2Click();
    EXPECT_EQ(window->F1Book3.integer(DesignRows::F1Book1_acR), 2);
    EXPECT_EQ(window->F1Book3.integer(DesignRows::F1Book1_acC), 6);
    EXPECT_TRUE(window->PopupMenu1Items[0]->isChecked());

    // Entering a layer page publishes the design and puts the cursor back.
    designState().LayerCount[1] = 0;
    designState().SideCount = 0;
    window->FIRSTSIDE2Click();
    EXPECT_EQ(designState().LayerCount[1], 2);
    EXPECT_EQ(designState().SideCount, 2);
    EXPECT_EQ(window->F1Book1.activeRow(), 2);
    EXPECT_EQ(window->F1Book1.activeCol(), 6);
}

TEST_F(DesignWindowTest, AnotherWindowInFrontDropsUncommittedEntries)
{
    ValidatedEdit* wavelength = window->JvEdit[3];
    wavelength->selectAll();
    QTest::keyClicks(wavelength, "612");
    window->FormDeactivate();
    EXPECT_EQ(wavelength->text(), "520.00");
    EXPECT_FALSE(window->ParamEditTyped[3]);
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::DWL), 520);
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::F1Book_A_P), "Reset");
}

TEST_F(DesignWindowTest, MediumNotCoveringTheDesignIsRefused)
{
    writeConstantEntry(m_folders.SubstrateFilesFolder, "UVONLY", 1.4, 0.0, 200, 500);
    window->FormActivate(); // the substrate list now offers it
    RecordingMessageResponder messages;
    window->ComboBox2->setCurrentText("UVONLY");
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(
        messages.texts()[0],
        "INPUT MEDIUM  ' UVONLY '  is not defined within the wavelength or frequency range specified in the "
        "Design Data. It will be set to the original  ' AIR '  Input Medium. Operation Canceled.");
    EXPECT_EQ(window->ComboBox2->currentText(), "AIR");
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::RIIMS), "AIR");

    // A medium that covers the design is taken, with its index at the design wavelength.
    messages.clear();
    window->ComboBox2->setCurrentText("Glass");
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(window->F1Book3.textValue(DesignRows::RIIMS), "Glass");
    EXPECT_EQ(window->Panel35->text(), "1.52000");
    EXPECT_DOUBLE_EQ(window->F1Book3.value(DesignRows::RIIDWLS1), 1.52);
}

TEST_F(DesignWindowTest, AngleOfIncidenceChoosesThePolarization)
{
    window->S_PolClick();
    type(1, "0");
    type(1, "10");
    type(1, "0");
    EXPECT_EQ(window->ToolButton32->text(), "Mean");
    window->ComboBox7->setCurrentIndex(3); // phase: degrees on the Y axis
    type(1, "45");
    EXPECT_EQ(window->ToolButton32->text(), "S-Pol");
    EXPECT_EQ(window->F1Book3.integer(DesignRows::Plott), 1);
}

TEST_F(DesignWindowTest, EnterMovesThroughTheEditsOfTheActiveUnits)
{
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        GTEST_SKIP() << "the platform gives the window no focus";
    struct Case
    {
        int from;
        int xUnit;
        int yUnit;
        int to; // 0: the focus stays
    };
    const Case cases[] = {{12, 0, 0, 1}, {13, 0, 0, 1}, {6, 0, 1, 11},
                          {2, 1, 0, 4},  {7, 1, 0, 8},  {11, 0, 1, 12}};
    for (const Case& t : cases) {
        window->ComboBox8->setCurrentIndex(t.xUnit);
        window->ComboBox9->setCurrentIndex(t.yUnit);
        window->JvEdit[t.from]->setFocus();
        QTest::keyClick(window->JvEdit[t.from], Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), window->JvEdit[t.to == 0 ? t.from : t.to])
            << "from " << t.from;
    }
}

// The layer grid typed at a desktop keyboard (on the X server run, through the server). The
// library also holds SiO2 and Ta2O5, names with capitals after their first letter.
class DesignWindowOnDesktop : public DesignWindowTest
{
protected:
    void SetUp() override
    {
        DesignWindowTest::SetUp();
        writeConstantEntry(m_folders.MaterialFilesFolder, "SiO2", 1.46, 0.0, 300, 1000);
        writeConstantEntry(m_folders.MaterialFilesFolder, "Ta2O5", 2.1, 0.0, 300, 1000);
        // A window that reads the longer list.
        window.reset();
        resetDesignState(designState());
        window = std::make_unique<TFrmDES>("Test1");
    }

    void TearDown() override
    {
        // Hidden before it goes: a shown window's grids would be asked for their headings while
        // their sheets are being destroyed.
        if (window)
            window->hide();
        DesignWindowTest::TearDown();
    }

    // Shows the window with the first side's grid and gives the grid the focus at a cell; false
    // when the platform gives the window no focus.
    bool focusLayerGrid(int row, int col)
    {
        window->PageControl1->setCurrentIndex(1);
        if (!desktop::showActive(*window))
            return false;
        GridSheetView* view = window->F1Book1View;
        view->setFocus();
        view->setCurrentIndex(view->model()->index(row - 1, col - 1));
        return true;
    }
};

// Material, Enter, next material, Enter: the keys on the closed list only move its choice, Enter
// applies it and goes one row down in the material column, and the grid keeps the focus.
TEST_F(DesignWindowOnDesktop, LayersTypedWithTheKeyboardLandInConsecutiveRows)
{
    if (!focusLayerGrid(1, LayerColumns::Material))
        GTEST_SKIP() << "the platform gives the window no focus";
    GridSheetView* view = window->F1Book1View;

    QtMessageLog warnings;
    RecordingMessageResponder messages;
    desktop::type("N2"); // N15 is proposed; N2 moves on to N20
    desktop::enter();
    desktop::type("N1");
    desktop::enter();

    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N20");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 2.0);
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "N15");
    EXPECT_DOUBLE_EQ(cell(1, 2, LayerColumns::Layer), 2);
    EXPECT_EQ(window->Panel8->text(), "2");
    EXPECT_EQ(view->currentIndex(), view->model()->index(2, LayerColumns::Material - 1));
    EXPECT_TRUE(view->hasFocus());

    // A typed thickness moves down in its own column too.
    view->setCurrentIndex(view->model()->index(0, LayerColumns::Phase - 1));
    desktop::type("45");
    desktop::enter();
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 45);
    EXPECT_EQ(view->currentIndex(), view->model()->index(1, LayerColumns::Phase - 1));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(QtMessageLog::messages().empty()) << QtMessageLog::text();
}

// A typed name is taken whole: the Shift of a capital inside it, or a letter that alone would
// start another name, does not cut it.
TEST_F(DesignWindowOnDesktop, TypedMaterialNamesAreTakenWhole)
{
    if (!focusLayerGrid(1, LayerColumns::Material))
        GTEST_SKIP() << "the platform gives the window no focus";
    RecordingMessageResponder messages;
    // Enter takes the name and moves down the material column; Tab takes it and moves on in the row.
    for (const char* name : {"Ta2O5", "sio2", "N20"}) {
        desktop::type(QString::fromLatin1(name));
        desktop::enter();
    }
    desktop::type("SiO2");
    desktop::tab();

    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "Ta2O5");
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::N), 2.1);
    EXPECT_EQ(window->F1Book1.text(2, LayerColumns::Material), "SiO2");
    EXPECT_EQ(window->F1Book1.text(3, LayerColumns::Material), "N20");
    EXPECT_EQ(window->F1Book1.text(4, LayerColumns::Material), "SiO2");
    EXPECT_DOUBLE_EQ(cell(1, 4, LayerColumns::N), 1.46);
    EXPECT_EQ(window->Panel8->text(), "4");
}

// Letters that start no material of the list are refused with a message that the library does not
// hold that material, and the row stays empty; the list's proposal is not applied in their place.
TEST_F(DesignWindowOnDesktop, TypedNameOutsideTheLibraryIsRefused)
{
    if (!focusLayerGrid(1, LayerColumns::Material))
        GTEST_SKIP() << "the platform gives the window no focus";
    RecordingMessageResponder messages;
    desktop::type("XYZ");
    desktop::enter();

    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0],
              "The First Side material  ' XYZ '  does not exist in the material database. Operation canceled.");
    for (int col = 1; col <= LayerColumns::kLastColumn; ++col)
        EXPECT_TRUE(window->F1Book1.isEmpty(1, col)) << "column " << col;
    EXPECT_EQ(window->Panel8->text(), "0");

    // The row still takes a material of the list afterwards.
    GridSheetView* view = window->F1Book1View;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, LayerColumns::Material - 1));
    desktop::type("N2");
    desktop::enter();
    EXPECT_EQ(window->F1Book1.text(1, LayerColumns::Material), "N20");
    EXPECT_EQ(window->Panel8->text(), "1");
}

// Ten layers typed with the keyboard alone: material, Tab to the phase, the phase, Enter, and
// Back-tab to the next row's material. Every typed value stays, and no editor is committed
// after it was closed.
TEST_F(DesignWindowOnDesktop, TenLayersTypedWithTheKeyboardKeepEveryValue)
{
    if (!focusLayerGrid(1, LayerColumns::Material))
        GTEST_SKIP() << "the platform gives the window no focus";
    QtMessageLog warnings;
    RecordingMessageResponder messages;
    for (int row = 1; row <= 10; ++row) {
        desktop::type(row % 2 == 1 ? "N15" : "N20");
        desktop::tab();
        desktop::type(QString::number(40 + 5 * row));
        desktop::enter();
        desktop::backtab();
    }

    EXPECT_TRUE(messages.texts().empty());
    for (int row = 1; row <= 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(window->F1Book1.text(row, LayerColumns::Material), row % 2 == 1 ? "N15" : "N20");
        EXPECT_DOUBLE_EQ(cell(1, row, LayerColumns::Phase), 40 + 5 * row);
        EXPECT_NEAR(cell(1, row, LayerColumns::Physical),
                    (40 + 5 * row) * 520.0 / (360 * (row % 2 == 1 ? 1.5 : 2.0)), 1e-9);
    }
    EXPECT_EQ(window->Panel8->text(), "10");
    GridSheetView* view = window->F1Book1View;
    EXPECT_EQ(view->currentIndex(), view->model()->index(10, LayerColumns::Material - 1));
    EXPECT_TRUE(view->hasFocus());
    // The platform may note other things; no editor is committed or closed out of turn.
    for (const QString& message : QtMessageLog::messages())
        EXPECT_FALSE(message.contains("editor")) << message.toStdString();
}

// A typo in a layer's thickness, typed with the program's own message boxes: one message, the
// thickness kept; a correction is then taken, and a typo dropped with Escape keeps the value.
TEST_F(DesignWindowOnDesktop, ATypoInAThicknessIsOneMessageThenCorrectedOrCancelled)
{
    if (!focusLayerGrid(1, LayerColumns::Material))
        GTEST_SKIP() << "the platform gives the window no focus";
    GridSheetView* view = window->F1Book1View;
    desktop::type("N20");
    desktop::tab();
    ASSERT_EQ(view->currentIndex(), view->model()->index(0, LayerColumns::Phase - 1));
    const double phase = cell(1, 1, LayerColumns::Phase);

    RealMessageBoxes boxes;
    desktop::type("abc");
    desktop::tab();
    ASSERT_EQ(boxes.texts(), std::vector<QString>{QStringLiteral("Invalid numeric entry. Try again.")});
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), phase);

    view->setCurrentIndex(view->model()->index(0, LayerColumns::Phase - 1));
    desktop::type("45");
    desktop::enter();
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 45);

    view->setCurrentIndex(view->model()->index(0, LayerColumns::Phase - 1));
    desktop::type("x");
    desktop::escape();
    EXPECT_DOUBLE_EQ(cell(1, 1, LayerColumns::Phase), 45);
    EXPECT_EQ(boxes.texts().size(), 1u);
    EXPECT_TRUE(view->hasFocus());
}

// n and k of a dispersive material show five decimals, as the media panels do, and fit their cells.
TEST_F(DesignWindowTest, IndexColumnsShowFiveDecimalsThatFit)
{
    pick(1, 1, "N15");
    window->F1Book1.setNumber(1, LayerColumns::N, 1.77260091423139);
    window->F1Book1.setNumber(1, LayerColumns::K, 0.000123456789);
    window->refreshLayerGrids();
    GridSheetView* view = window->F1Book1View;
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const struct
    {
        int column;
        const char* shown;
    } cases[] = {{LayerColumns::N, "1.77260"}, {LayerColumns::K, "0.00012"}};
    for (const auto& c : cases) {
        const QString shown = view->model()->index(0, c.column - 1).data().toString();
        EXPECT_EQ(shown, c.shown);
        EXPECT_GE(view->columnWidth(c.column - 1), view->fontMetrics().horizontalAdvance(shown) + margins);
    }
}

TEST_F(DesignWindowTest, SummaryOrientationButtonNamesTheChoice)
{
    EXPECT_EQ(window->ToolButton28->text(), "1st - I/O");
    window->LayerNextTo_SUB->trigger();
    EXPECT_EQ(window->ToolButton28->text(), "1st - SUB");
    EXPECT_TRUE(window->LayerNextTo_SUB->isChecked());
    EXPECT_FALSE(window->LayerNextTo_IM->isChecked());
    window->LayerNextTo_IM->trigger();
    EXPECT_EQ(window->ToolButton28->text(), "1st - I/O");
    EXPECT_TRUE(window->LayerNextTo_IM->isChecked());

    // The summary is offered; Optimize waits for its window.
    EXPECT_TRUE(window->ToolButton26->isEnabled()); // Summary
    EXPECT_FALSE(window->ToolButton38->isEnabled()); // Optimize
}

TEST(ValidatedEditTest, ZeroIsShownWithoutASign)
{
    struct Case
    {
        double value;
        int decimals;
        const char* shown;
    };
    const Case cases[] = {{-0.0, 5, "0.00000"},  {-0.000004, 5, "0.00000"},
                          {-0.5, 5, "-0.50000"}, {12.345678, 5, "12.34568"},
                          {-0.4, 0, "0"},        {-1.5, 0, "-2"}};
    for (const Case& t : cases) {
        ValidatedEdit edit;
        edit.setDecimals(t.decimals);
        edit.setValue(t.value);
        EXPECT_EQ(edit.text(), t.shown) << t.value;
    }
}

} // namespace
