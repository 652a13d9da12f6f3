/*
 * Runs the machine configuration functions against real files in a temporary folder tree: the
 * check before saving, the save and read round trip, and the scans that decide which materials are
 * free and which run sheets name a configuration. The fixture makes the folders, and each test
 * fills them before it calls the function under test. In the round trip a model travels with a
 * snapshot, the state that machineConfigChanged compares it with. Refusals are compared to the
 * letter, so one changed blank in a message fails a test.
 */
#include "plant/model/MachineConfigModel.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/RunSheetFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// GoogleTest constructs a new fixture object for each test, so every test starts from its own
// m_dir and writes the machines and materials it needs itself.
class MachineConfigModelTest : public testing::Test
{
protected:
    MachineConfigModelTest()
    {
        m_folders = deriveDataFolders(m_dir.path());
        // The tests join folder and file name by plain concatenation, so these strings must end in
        // a separator. create_directories also makes missing parents, so the order of the list
        // does not matter.
        for (const std::string* folder :
             {&m_folders.MC_FilesFolder, &m_folders.MachineImagesFolder, &m_folders.MaterialFilesFolder,
              &m_folders.DM_MaterialFilesFolder, &m_folders.DMMC_FilesFolder, &m_folders.AppFilesFolder})
            fs::create_directories(*folder);
    }

    // Each material becomes one source with both tooling factors 1.0, so SiO2 gives the source
    // S-SiO2.
    void writeMachine(const std::string& name, const std::vector<std::string>& materials)
    {
        MachineConfigData data;
        for (const std::string& m : materials)
            data.sources.push_back({"S-" + m, m, 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(m_folders.MC_FilesFolder + name, assembleMachineConfigRecords(data));
    }
    void touch(const std::string& path) { writeFileAtomically(path, std::vector<std::uint8_t>{1}); }

    // Two filled sources and one filled chip, each list closed by a blank entry row. The tests
    // reach the entry rows as sources[2] and chips[1], so a row added here shifts the row numbers
    // in the expected messages.
    static MachineConfigModel completeModel(const std::string& name)
    {
        MachineConfigModel m;
        m.name = name;
        m.medium = "AIR";
        m.sources = {{"Gun 1", "SiO2", 0x00FF00, 1.1, 0.9}, {"Gun 2", "TiO2", 0x0000FF, 1.0, 1.0}, {}};
        m.chips = {{"W1", "BK7", "Polish/Ground", "Reflection"}, {}};
        return m;
    }

    TempFolder m_dir{"plant"};
    DataFolders m_folders;
};

} // namespace

TEST_F(MachineConfigModelTest, ValidityCheckGivesTheFirstFailingRulesMessage)
{
    // The message names the first cell to fill in.
    const auto incomplete = [](const std::string& cell) {
        return "The Machine configuration ' BOX ' cannot be saved. Some data is missing. Operation canceled.\n\n"
               "Missing: " + cell + ".";
    };
    const auto entryRow = [](const std::string& cell) {
        // Has two blanks before the quoted name where the text above has one. The cases expect
        // this form for entry rows and for the chip grid, and the other for a filled source row.
        return "The Machine configuration  ' BOX ' cannot be saved. Some data is missing. Operation canceled.\n\n"
               "Missing: " + cell + ".";
    };
    struct Case
    {
        const char* what;
        void (*change)(MachineConfigModel&);
        std::string message;
    };
    // Messages count grid rows from 1, the vectors from 0: sources[1] is row 2. One typed cell
    // makes an entry row count: a name alone in sources[2] is answered with the missing Material
    // of row 3.
    const Case cases[] = {
        {"complete", [](MachineConfigModel&) {}, ""},
        {"source without optical factor",
         [](MachineConfigModel& m) { m.sources[1].opticalToolingFactor.reset(); },
         incomplete("Sources grid, row 2, Optical Tooling Factor")},
        {"source without line colour", [](MachineConfigModel& m) { m.sources[1].lineColor.reset(); },
         incomplete("Sources grid, row 2, Line Color")},
        {"source without material", [](MachineConfigModel& m) { m.sources[0].material.clear(); },
         incomplete("Sources grid, row 1, Material")},
        {"typed source entry row", [](MachineConfigModel& m) { m.sources[2].name = "x"; },
         entryRow("Sources grid, row 3, Material")},
        {"chip without finish", [](MachineConfigModel& m) { m.chips[0].finish.clear(); },
         entryRow("Optical Monitor grid, row 1, Finish")},
        {"typed chip entry row", [](MachineConfigModel& m) { m.chips[1].substrate = "BK7"; },
         entryRow("Optical Monitor grid, row 2, Chip")},
        {"no sources: nothing else examined",
         [](MachineConfigModel& m) {
             // A lone blank row means no sources. The chip name is emptied too, which would be
             // refused otherwise, so the empty message shows that the check ended before the
             // chips.
             m.sources = {{}};
             m.chips[0].name.clear();
         },
         ""},
        {"no chips with optical monitor", [](MachineConfigModel& m) { m.chips = {{}}; }, ""},
    };
    for (const Case& c : cases) {
        MachineConfigModel model = completeModel("BOX");
        c.change(model);
        const auto message = checkMachineDataValidity(model);
        EXPECT_EQ(message ? message->text : "", c.message) << c.what;
    }
}

TEST_F(MachineConfigModelTest, SaveReadAndChangeCheckAgree)
{
    const std::vector<std::string> media = {"AIR", "BK7"};
    MachineConfigModel model;
    MachineConfigSnapshot snapshot;
    initializeMachineConfig(model, snapshot, media);
    EXPECT_EQ(model.medium, "AIR");
    // The single source is the blank entry row. Its preset line colour must not count as a change,
    // or a new configuration would look edited before anything was typed.
    EXPECT_EQ(model.sources.size(), 1u);
    EXPECT_EQ(model.sources[0].lineColor, kNewSourceLineColor);
    EXPECT_FALSE(machineConfigChanged(model, snapshot));

    model = completeModel("BOX");
    model.angleOfIncidence = 12.3;
    model.polarization = 2;
    EXPECT_TRUE(machineConfigChanged(model, snapshot));
    // The snapshot still describes the blank configuration here. A successful save moves it to the
    // saved state, which is why the same comparison turns false below.
    const MachineSaveResult saved = saveMachineConfig(model, snapshot, m_folders);
    ASSERT_TRUE(saved.saved);
    EXPECT_TRUE(saved.imageFolderCreated);
    EXPECT_TRUE(fs::is_directory(m_folders.MachineImagesFolder + "BOX"));
    EXPECT_EQ(readFileBytes(m_folders.MC_FilesFolder + "BOX").size(), 10u * kMachineConfigRecordSize);
    EXPECT_FALSE(machineConfigChanged(model, snapshot));

    MachineConfigModel reread;
    MachineConfigSnapshot rereadSnapshot;
    const MachineReadResult read = readMachineConfig("BOX", reread, rereadSnapshot, m_folders, media);
    ASSERT_TRUE(read.read);
    EXPECT_EQ(reread.sources.size(), 3u);
    EXPECT_EQ(reread.sources[1].material, "TiO2");
    EXPECT_EQ(reread.sources[0].lineColor, 0x00FF00);
    EXPECT_EQ(reread.chips[0].finish, "Polish/Ground");
    EXPECT_EQ(reread.polarization, 2);
    EXPECT_EQ(reread.caption, "BOX");
    EXPECT_FALSE(machineConfigChanged(reread, rereadSnapshot));
    reread.sources[0].crystalToolingFactor = 1.10001; // within the four decimals compared
    EXPECT_FALSE(machineConfigChanged(reread, rereadSnapshot));
    // 1.2 differs from the 1.1 in the file and exists in memory only, which makes it the mark that
    // the failed reads further down must leave in place.
    reread.sources[0].crystalToolingFactor = 1.2;
    EXPECT_TRUE(machineConfigChanged(reread, rereadSnapshot));

    // A medium missing from SUBDAT leaves the field empty.
    MachineConfigModel noMedium;
    readMachineConfig("BOX", noMedium, rereadSnapshot, m_folders, {"BK7"});
    EXPECT_EQ(noMedium.medium, "");

    // Failures give the messages and leave the model alone.
    MachineConfigModel kept = reread;
    auto missing = readMachineConfig("NONE", kept, rereadSnapshot, m_folders, media);
    ASSERT_TRUE(missing.message);
    EXPECT_EQ(missing.message->text,
              "The Machine configuration file ' NONE ' does not exist. Operation canceled.");
    writeFileAtomically(m_folders.MC_FilesFolder + "BAD", std::vector<std::uint8_t>(2 * 176, 0));
    auto bad = readMachineConfig("BAD", kept, rereadSnapshot, m_folders, media);
    EXPECT_FALSE(bad.read);
    ASSERT_TRUE(bad.message);
    EXPECT_EQ(bad.message->kind, MachineMessageKind::Error);
    EXPECT_EQ(bad.message->text,
              "The Machine configuration file ' BAD ' that the Stratavue program attempts to "
              "open is not compatible with required format. Operation canceled.");
    EXPECT_EQ(kept.sources[0].crystalToolingFactor, 1.2);

    // An incomplete model is not written.
    MachineConfigModel incomplete = completeModel("HALF");
    // One empty cell in a filled row is enough. The check has to come before the file is created,
    // or a HALF would stay behind.
    incomplete.sources[0].name.clear();
    const MachineSaveResult refused = saveMachineConfig(incomplete, snapshot, m_folders);
    EXPECT_FALSE(refused.saved);
    EXPECT_FALSE(fs::exists(m_folders.MC_FilesFolder + "HALF"));
}

// The materials in use are the union over the configurations, here SiO2, TiO2 and Ta2O5. What
// remains goes together with its notes file, and write protection does not save MgF2.
TEST_F(MachineConfigModelTest, CleanUpDeletesExactlyTheUnusedMonitorMaterials)
{
    writeMachine("A", {"SiO2", "TiO2"});
    writeMachine("B", {"Ta2O5"});
    // The name sio2 differs from a used one in case alone and still counts as unused. The pair
    // needs a file system that keeps case apart; otherwise the second write would land on the
    // first file.
    for (const char* m : {"SiO2", "TiO2", "Ta2O5", "MgF2", "sio2"}) {
        writeMonitorMaterial(monitorMaterialPath(m_folders, m), newMonitorMaterialRecords());
        touch(monitorMaterialNotesPath(m_folders, m).string());
    }
    setReadOnly(monitorMaterialPath(m_folders, "MgF2"), true);
    touch(m_folders.DMMC_FilesFolder + "A.ssf");

    // One corrupt configuration: nothing is deleted.
    writeFileAtomically(m_folders.MC_FilesFolder + "C", std::vector<std::uint8_t>(175, 0));
    // The unreadable C may use any material, so none can be shown to be unused and nothing may go.
    const MonitorMaterialCleanup skipped = cleanUpMonitorMaterials(m_folders);
    EXPECT_TRUE(skipped.skipped);
    EXPECT_TRUE(skipped.deleted.empty());
    EXPECT_TRUE(fs::exists(monitorMaterialPath(m_folders, "MgF2")));

    fs::remove(m_folders.MC_FilesFolder + "C");
    const MonitorMaterialCleanup done = cleanUpMonitorMaterials(m_folders);
    EXPECT_FALSE(done.skipped);
    EXPECT_EQ(done.deleted, (std::vector<std::string>{"MgF2", "sio2"}));
    for (const char* m : {"SiO2", "TiO2", "Ta2O5"}) {
        EXPECT_TRUE(fs::exists(monitorMaterialPath(m_folders, m))) << m;
        EXPECT_TRUE(fs::exists(monitorMaterialNotesPath(m_folders, m))) << m;
    }
    for (const char* m : {"MgF2", "sio2"}) {
        EXPECT_FALSE(fs::exists(monitorMaterialPath(m_folders, m))) << m;
        EXPECT_FALSE(fs::exists(monitorMaterialNotesPath(m_folders, m))) << m;
    }
    EXPECT_TRUE(fs::exists(m_folders.DMMC_FilesFolder + "A.ssf"));
}

TEST_F(MachineConfigModelTest, MaterialListNeverOffersAnotherConfigurationsMaterial)
{
    for (const char* m : {"TiO2", "SiO2", "al2o3", "MgF2", "Ta2O5"})
        touch(m_folders.MaterialFilesFolder + m);
    // Nothing is configured yet, so all five files are offered. The order ignores case: al2o3
    // comes first, where a plain byte comparison would put it last.
    const auto all = offeredSourceMaterials(m_folders, kNewMachineName);
    EXPECT_EQ(all.materials, (std::vector<std::string>{"al2o3", "MgF2", "SiO2", "Ta2O5", "TiO2"}));

    writeMachine("A", {"SiO2", "TiO2"});
    writeMachine("B", {"Ta2O5"});
    EXPECT_EQ(offeredSourceMaterials(m_folders, kNewMachineName).materials,
              (std::vector<std::string>{"al2o3", "MgF2"}));
    // Editing A: its own materials are offered again, B's never.
    EXPECT_EQ(offeredSourceMaterials(m_folders, "A").materials,
              (std::vector<std::string>{"al2o3", "MgF2", "SiO2", "TiO2"}));

    writeFileAtomically(m_folders.MC_FilesFolder + "C", std::vector<std::uint8_t>(2 * 176, 0));
    // C is damaged, not A, yet the request for A is refused: the materials of C are unknown, and a
    // partial list could offer one of them.
    const auto refused = offeredSourceMaterials(m_folders, "A");
    ASSERT_TRUE(refused.message);
    EXPECT_EQ(refused.message->text, machineConfigIncompatibleMessage("C"));
    EXPECT_TRUE(refused.materials.empty());
}

TEST_F(MachineConfigModelTest, RunSheetScanFindsTheSheetsNamingTheConfiguration)
{
    auto runSheet = [&](const std::string& file, const std::string& machine) {
        RunSheetData data;
        data.designName = "D";
        data.machineName = machine;
        writeRunSheetFile(m_folders.AppFilesFolder + file, data);
    };
    // The near misses differ in one respect each: BOX2 merely starts with the name, box differs in
    // case, and notasheet.svu has another extension. The one byte in broken.rst is passed over
    // without ending the scan. Hits come back sorted and without extension, though zeta was
    // written first.
    runSheet("zeta.rst", "BOX");
    runSheet("Alpha.rst", "BOX");
    runSheet("other.rst", "BOX2");
    runSheet("case.rst", "box");
    runSheet("notasheet.svu", "BOX");
    touch(m_folders.AppFilesFolder + "broken.rst");
    EXPECT_EQ(runSheetsUsingMachine(m_folders, "BOX"), (std::vector<std::string>{"Alpha", "zeta"}));
    EXPECT_TRUE(runSheetsUsingMachine(m_folders, "NONE").empty());
}
