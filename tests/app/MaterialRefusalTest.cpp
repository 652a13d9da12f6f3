// A library file that fails its record check, met by the running program: opening a design that
// uses it, choosing it in a layer grid or a medium list, and plotting a design that uses it. Each
// refusal shows the material model's message once, and nothing is computed with the n and k of
// the entry loaded before.
#include "app/EntrySequence.h"
#include "app/OpenDispatch.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "core/vurazo/MaterialModel.h"
#include "design/DesignDataSheet.h"
#include "design/DesignFile.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignPlotCommands.h"
#include "design/LayerGrid.h"
#include "design/TFrmDES.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ProgramMaterials.h"

#include "support/ProgramFolderCopy.h"
#include "support/TestLibrary.h"
#include "ui/PublishedDesign.h"

#include <QComboBox>
#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string notCompatible(const char* library, const std::string& name)
{
    return std::string("The ") + library + " File " + name +
           " that the Stratavue program attempts to open is not compatible with required format. "
           "Operation Canceled.";
}

// Two records whose last tally is not 1.
void corrupt(const std::string& path)
{
    std::string bytes(2 * kMaterialRecordSize, '\0');
    bytes[kMaterialRecordSize + 88] = 7;
    std::ofstream(path, std::ios::binary) << bytes;
}

class MaterialRefusalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EntryOptions options;
        options.programFolder = folder.root();
        options.instanceName = ProgramFolderCopy::uniqueInstanceName();
        options.pause = [] {};
        started = startProgram(options);
        ASSERT_TRUE(started.mainForm);
        started.mainForm->show();
        folders = dataFolders();
    }
    void TearDown() override
    {
        started.mainForm.reset();
        setMaterialRefusalReporter({});
    }

    TFrmDES* newDesign()
    {
        started.mainForm->NewDesignClick();
        return dynamic_cast<TFrmDES*>(started.mainForm->registry().topChild());
    }
    static void pick(TFrmDES* design, int row, const QString& material)
    {
        design->F1Book1View->model()->enterText(row, LayerColumns::Material, material);
    }
    // The texts shown since the last call, each with an error icon.
    std::vector<std::string> shownErrors()
    {
        std::vector<std::string> texts;
        for (const MessageRequest& m : messages.messages()) {
            EXPECT_EQ(m.icon, MessageIcon::Error) << m.text.toStdString();
            texts.push_back(m.text.toStdString());
        }
        messages.clear();
        return texts;
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    StartedProgram started;
    DataFolders folders;
};

TEST_F(MaterialRefusalTest, RefusedLibraryFileStopsOpenGridPickAndPlotWithOneMessageEach)
{
    writeConstantEntry(folders.MaterialFilesFolder, "Probe", 2.0, 0.0);
    writeConstantEntry(folders.SubstrateFilesFolder, "Murky", 1.6, 0.0);
    TFrmDES* design = newDesign();
    ASSERT_NE(design, nullptr);
    pick(design, 1, "Probe");
    pick(design, 2, "SiO2");
    ASSERT_EQ(design->F1Book1.text(1, LayerColumns::Material), "Probe");
    design->OrganizeDataClick();
    const std::string path = folders.AppFilesFolder + "Probe.svu";
    writeDesignFile(path, design->WriteDES_Variable());
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();

    // The program routes its models' refusals to an error box from its start on.
    corrupt(folders.MaterialFilesFolder + "Probe");
    MaterialModel model = reportingMaterialModel();
    EXPECT_FALSE(model.load(folders.MaterialFilesFolder, "Probe"));
    EXPECT_TRUE(model.lastRefusalReported());
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Material", "Probe")});

    // Opening the design: refused, no window.
    const int children = started.mainForm->registry().childCount();
    started.mainForm->openDispatch().openChosenFile(QString::fromStdString(path));
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Material", "Probe")});
    EXPECT_EQ(started.mainForm->registry().childCount(), children);

    // Choosing it for an existing layer puts the layer's material back; for a new row, clears it.
    pick(design, 2, "Probe");
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Material", "Probe")});
    EXPECT_EQ(design->F1Book1.text(2, LayerColumns::Material), "SiO2");
    pick(design, 3, "Probe");
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Material", "Probe")});
    EXPECT_TRUE(design->F1Book1.isEmpty(3, LayerColumns::Material));
    EXPECT_EQ(design->Panel8->text(), "2");

    // Plotting the design that holds it: nothing is computed with SiO2's constants in its place.
    design->ToolButton34Click();
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Material", "Probe")});
    EXPECT_EQ(design->Edit2, -1);
    EXPECT_EQ(started.mainForm->registry().findKind(ChildKind::Plot), nullptr);
    EXPECT_FALSE(designState().PlotRecalcRequest);

    // A medium: the list goes back to the design's medium; a plot stops at the first refusal.
    writeConstantEntry(folders.MaterialFilesFolder, "Probe", 2.0, 0.0);
    const QString substrate = design->ComboBox3->currentText();
    corrupt(folders.SubstrateFilesFolder + "Murky");
    design->ComboBox3->setCurrentText("Murky");
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Substrate", "Murky")});
    EXPECT_EQ(design->ComboBox3->currentText(), substrate);
    corrupt(folders.SubstrateFilesFolder + substrate.toStdString());
    design->ToolButton34Click();
    EXPECT_EQ(shownErrors(), std::vector<std::string>{notCompatible("Substrate", substrate.toStdString())});
    EXPECT_EQ(design->Edit2, -1);
}

} // namespace
