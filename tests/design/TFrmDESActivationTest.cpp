// Activation of the design window (materials of the default design machine), the design picker
// and the save warning.
#include "design/TFrmDES.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RecordIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "core/vurazo/DesignState.h"
#include "design/DesignFile.h"
#include "design/DesignPicker.h"
#include "design/MachineMaterials.h"
#include "design/TFrmMsg1.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "support/TestLibrary.h"
#include "ui/PublishedDesign.h"

#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

namespace {

// A machine configuration whose sources use the given materials.
void writeMachine(const std::string& path, const std::vector<std::string>& sources)
{
    // One record more than there are sources, but at least three: one or two sources give three
    // records, three give four. Record 2 therefore exists even for an empty list and can carry the
    // stored count.
    const std::size_t records = std::max<std::size_t>(sources.size() + 1, 3);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i <= records; ++i) {
        RecordWriter record(176);
        // The stored number is one above the number of sources. Two sources are stored as 3, and
        // the bounds test further down expects two materials back from a stored 3.
        if (i == 2)
            record.setDouble(16, static_cast<double>(sources.size() + 1));
        if (i <= sources.size())
            record.setShortString(37, 12, sources[i - 1]);
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    }
    writeFileAtomically(path, bytes);
}

// The data folders and the design state are shared by the whole process, so SetUp points them at a
// fresh temporary tree and resets the state before each test creates a window.
class DesignActivationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folders = createDataFolderTree(m_dir.path().toStdString());
        writeConstantEntry(m_folders.SubstrateFilesFolder, "AIR", 1.5, 0);
        writeConstantEntry(m_folders.SubstrateFilesFolder, "Glass", 1.5, 0);
        for (const char* m : {"TiO2", "SiO2", "MgF2"})
            writeConstantEntry(m_folders.MaterialFilesFolder, m, 1.5, 0);
        copyShippedSettings(m_folders.SettingsFolder + "Stvuinf.svx");
        setDataFolders(m_folders);
        resetDesignState(designState());
    }
    // Runs while the temporary tree still exists: m_dir deletes it only when the fixture itself is
    // destroyed, so the shared folders do not keep pointing at removed paths.
    void TearDown() override { setDataFolders(DataFolders{}); }

    // Changes one slot of the settings file on disk and nothing in an open window; the tests call
    // FormActivate afterwards to make the window take it up.
    void setDefaultMachine(const std::string& name)
    {
        changeSettingsFile(m_folders.SettingsFolder + "Stvuinf.svx",
                           [&](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, name); });
    }

    QTemporaryDir m_dir;
    DataFolders m_folders;
};

TEST_F(DesignActivationTest, LayerMaterialsFollowTheDefaultMachine)
{
    TFrmDES window("Design1");
    // Written after the window was built, so the list checked below can only come from the
    // activation.
    writeMachine(m_folders.MC_FilesFolder + "Box1", {"TiO2", "SiO2", "SiO2"});
    setDefaultMachine("Box1");
    RecordingMessageResponder messages;
    window.FormActivate();
    // The three sources come back sorted with the repeated SiO2 kept, and MgF2 is missing although
    // the library holds it, because no source uses it.
    EXPECT_EQ(window.materialListItems[1], QStringList({"SiO2", "SiO2", "TiO2"}));
    EXPECT_EQ(window.materialListItems[2], window.materialListItems[1]);

    // Without a default machine every material file is offered again, new files included.
    setDefaultMachine("");
    writeConstantEntry(m_folders.MaterialFilesFolder, "Al2O3", 1.5, 0);
    window.FormActivate();
    EXPECT_EQ(window.materialListItems[1], QStringList({"Al2O3", "MgF2", "SiO2", "TiO2"}));
    EXPECT_TRUE(messages.texts().empty());
}

TEST_F(DesignActivationTest, MissingMachineFileGivesOneMessageAndEveryMaterial)
{
    TFrmDES window("Design1");
    setDefaultMachine("Gone");
    RecordingMessageResponder messages;
    window.FormActivate();
    // Two material lists are filled, yet the missing file is reported once.
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].contains("' Gone '"));
    EXPECT_EQ(window.materialListItems[1], QStringList({"MgF2", "SiO2", "TiO2"}));
}

TEST_F(DesignActivationTest, PointCountIsRestoredAtActivation)
{
    TFrmDES window("Design1");
    designState().PointCount = 1001;
    window.FormActivate();
    EXPECT_EQ(designState().PointCount, designState().DesignPointCount);
}

TEST_F(DesignActivationTest, PickerOffersDesignsOfTheMachineMaterialsOnly)
{
    writeMachine(m_folders.MC_FilesFolder + "Box1", {"TiO2", "SiO2"});
    // The window lives only for one call. Its name becomes the file name, and OrganizeDataClick
    // runs before the records are taken from it.
    auto saveDesign = [&](const char* name, const char* material) {
        TFrmDES window(name);
        window.F1Book1View->model()->enterText(1, 2, material);
        window.OrganizeDataClick();
        writeDesignFile(m_folders.AppFilesFolder + name + ".svu", window.WriteDES_Variable());
    };
    // Saved in the order Zeta, Alpha, so the expected Alpha, Zeta shows sorting by name and not
    // the order of saving. Other is left out because Box1 has no MgF2.
    saveDesign("Zeta", "SiO2");
    saveDesign("Alpha", "TiO2");
    saveDesign("Other", "MgF2");
    // A sparse file of two million zeroed records named like a design is passed over unread.
    std::ofstream(m_folders.AppFilesFolder + "Huge.svu").close();
    // 520 << 21 is 2,097,152 records of 520 bytes, 1,090,519,040 bytes in all; extending the empty
    // file fills it with zeros.
    std::filesystem::resize_file(m_folders.AppFilesFolder + "Huge.svu", std::uintmax_t{520} << 21);
    EXPECT_EQ(designsForMachine(m_folders, "Box1"), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_TRUE(isReadOnly(m_folders.AppFilesFolder + "Zeta.svu"));
    // An empty machine name gives no designs, not all of them.
    EXPECT_TRUE(designsForMachine(m_folders, "").empty());
}

TEST(MachineSourceMaterials, StoredRowCountOutsideTheFileIsBounded)
{
    const std::vector<std::string> all = {"TiO2", "SiO2", "MgF2"};
    // A stored 3 means two sources. 1e300 is cut to the three records present, while -1e300 and
    // NaN give none. Converting such doubles straight to an integer is undefined in C++, so the
    // bound has to be applied before the conversion.
    const struct
    {
        double stored;
        std::size_t expected;
    } cases[] = {{3, 2}, {1e300, 3}, {-1e300, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i <= all.size(); ++i) {
            RecordWriter record(176);
            if (i == 2)
                record.setDouble(16, c.stored);
            record.setShortString(37, 12, all[i - 1]);
            bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
        }
        const auto materials = machineSourceMaterials(std::vector<unsigned char>(bytes.begin(), bytes.end()));
        EXPECT_EQ(materials,
                  std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.expected)))
            << c.stored;
    }
}

TEST(DesignSaveWarning, AnswersYesOrNo)
{
    TFrmMsg1 dialog("D1", {"Run1", "Run2"});
    EXPECT_EQ(dialog.windowTitle(), "Warning - D1");
    EXPECT_EQ(dialog.ListBox1->count(), 2);
    dialog.show();
    // Showing the dialog leaves the result at -1, which stands for no answer yet; the buttons then
    // set 1 or 0.
    EXPECT_EQ(dialog.Msg1Result, -1);
    dialog.JvXPButton1Click();
    EXPECT_EQ(dialog.Msg1Result, 1);
    dialog.show();
    dialog.JvXPButton2Click();
    EXPECT_EQ(dialog.Msg1Result, 0);
}

} // namespace
