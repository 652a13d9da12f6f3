/*
 * Exercises the monitor's material library and its table of material constants against real files
 * in a temporary folder. The Tree struct wires a library to scripted answers, and a test writes
 * material, run sheet, design or sensor files through its helpers. It then calls open, save or
 * remove, and compares the files, the questions recorded and the shared monitor state with what is
 * expected. Answers must be queued before the call that uses them, because a question without an
 * answer counts as Cancel. Many refusals are proved by comparing whole files byte for byte.
 */
#include "monitor/model/config/CoDepositionChecks.h"
#include "monitor/model/config/MaterialLibrary.h"
#include "monitor/model/MonitorState.h"

#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/RunSheetFile.h"
#include "common/SourceSensorFile.h"
#include "support/MaterialUsersTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>

namespace fs = std::filesystem;

namespace {

// Answers the library's questions from a script and records what was asked and told.
struct ScriptedQuestions : MaterialLibraryQuestions
{
    std::deque<LibraryAnswer> answers;
    // In the tests below 1 lets the operation go on, while 0 and -1 both stop a save at the run
    // sheets.
    int runSheetAnswer = 1;
    int resetAnswer = 1;
    std::vector<std::string> asked, told;
    // These lists are replaced at each call, so they hold the latest one, while asked and told
    // grow over the whole test.
    std::vector<std::string> runSheetsShown, dependentsShown, noticed;

    LibraryAnswer ask(const std::string& text) override
    {
        // The text is recorded before the queue is looked at, so a question that falls through to
        // Cancel still shows up in asked.
        asked.push_back(text);
        if (answers.empty())
            return LibraryAnswer::Cancel;
        const LibraryAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(LibraryMessage, const std::string& text) override { told.push_back(text); }
    int confirmRunSheets(bool, const std::string&, const std::vector<std::string>& sheets) override
    {
        runSheetsShown = sheets;
        return runSheetAnswer;
    }
    int confirmDependentReset(bool, const std::string&, const std::vector<std::string>& dependents) override
    {
        dependentsShown = dependents;
        return resetAnswer;
    }
    void noticeDependents(const std::string&, const std::vector<std::string>& dependents) override
    {
        noticed = dependents;
    }
};

// Members are built in the order they are declared: the library takes folders, state and
// questions, so it has to stay below them. Moving it up would hand it objects that are not yet
// constructed.
struct Tree
{
    TempFolder root{"monmat"};
    DataFolders folders = deriveDataFolders(root.path());
    MonitorState state;
    ScriptedQuestions questions;
    MaterialLibrary library{folders, state, questions};

    Tree()
    {
        // Both folders must exist before a helper writes into them; the material and sensor files
        // are looked for under the first, the run sheets and designs under the second.
        fs::create_directories(folders.DMMC_FilesFolder);
        fs::create_directories(folders.AppFilesFolder);
    }
    fs::path material(const std::string& name) const { return monitorMaterialPath(folders, name); }
    fs::path ssf(const std::string& machine) const
    {
        return fs::path(folders.DMMC_FilesFolder) / (machine + ".ssf");
    }

    // Record 2 carries the source number in Value, and records 0 to 3 carry the four sensor roles
    // in LongText. A call without roles writes four empty ones, which makes a material that
    // co-deposits nothing.
    void writeMaterial(const std::string& name, float source, std::array<std::string, 4> roles = {})
    {
        auto records = newMonitorMaterialRecords();
        records[2].Value = source;
        for (int k = 0; k < 4; ++k)
            records[k].LongText = roles[k];
        writeMonitorMaterial(material(name), records);
    }
    void writeSourceSensor(const std::string& machine)
    {
        writeSourceSensorFile(ssf(machine), std::vector<TSourceSensorRecord>(32));
    }
    // The first record names the design and the second the machine, which is how the scan ties a
    // run sheet to both. The tallies are set after the headers and before writing, so the file is
    // complete when it is read back.
    void writeRunSheet(const std::string& name, const std::string& design, const std::string& machine)
    {
        std::vector<TRunSheetRecord> records(9);
        records[0].HeaderText = design;
        records[1].HeaderText = machine;
        setRunSheetTallies(records);
        writeRunSheetRecords(fs::path(folders.AppFilesFolder) / (name + ".rst"), records);
    }
    std::vector<std::uint8_t> bytes(const fs::path& path) const { return readFileBytes(path); }
};

// Builds a request as the editor would send it for a new material: default values, the given
// source in value 2, and the default time in its seven fields. The source has to be set after the
// loop, which would otherwise overwrite it. Roles and toolings keep their defaults.
SaveRequest requestFor(const std::string& name, float source, std::vector<std::string> checked)
{
    SaveRequest request;
    request.name = name;
    request.machine = "Coater";
    const auto records = newMonitorMaterialRecords();
    for (int i = 0; i < 36; ++i)
        request.editor.values[i] = records[i].Value;
    request.editor.values[2] = source;
    for (int i = 0; i < 7; ++i)
        request.editor.times[i] = kNewMaterialTime;
    request.notes = {"Notes:", "evaporate slowly"};
    request.checkedMaterials = std::move(checked);
    return request;
}

// Writes a length byte followed by the characters, with no terminator: "100.0" becomes 5 and then
// five characters, six bytes in all. Bytes behind the text keep their former content, and nothing
// is checked against the field's size, so the caller must leave enough room.
void putString(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text)
{
    bytes[at] = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes.data() + at + 1, text.data(), text.size());
}

// Pins the file format byte by byte, by building the expected image by hand instead of reading the
// file back through the library's own reader. An error made alike in reading and writing would
// otherwise go unnoticed.
TEST(MaterialLibrary, SaveOfANewMaterialWritesTheRecordLayout)
{
    Tree tree;
    SaveRequest request = requestFor("SiO2", 2, {});
    // A different number in each value shows up any swapped record. It also replaces the source
    // given above: value 2 becomes 0.5 * 3 = 1.5.
    for (int i = 0; i < 36; ++i)
        request.editor.values[i] = 0.5 * (i + 1);
    request.editor.times[3] = "  01:30xx"; // cut to seven characters
    // Fewer than two sensors have a source: the roles and toolings typed are not written.
    request.editor.roles = {"Th Xtal", "SiO2", "", ""};
    request.editor.toolings = {"80.0", "90.0", "100.0", "100.0"};

    ASSERT_EQ(tree.library.save(request).outcome, SaveOutcome::Written);
    EXPECT_TRUE(tree.questions.asked.empty());

    // There are 37 records of 40 bytes, 1480 in all. Within a record the value is at offset 0, the
    // short text at 4, the long text at 12 and the tally at 36; starting from zeros makes stray
    // bytes in the gaps fail the comparison.
    std::vector<std::uint8_t> expected(37 * 40, 0);
    for (int r = 0; r < 37; ++r) {
        const std::size_t base = r * 40;
        const float value = r < 36 ? static_cast<float>(0.5 * (r + 1)) : 0.0f;
        std::memcpy(expected.data() + base, &value, 4);
        if (r < 7)
            putString(expected, base + 4, r == 3 ? "  01:30" : "  00:00");
        // Records 4 to 7 hold the toolings. They are expected at 100.0 although 80.0 and 90.0 were
        // typed, because the toolings typed are dropped here together with the roles.
        if (r >= 4 && r < 8)
            putString(expected, base + 12, "100.0");
        // Tallies count from 1, so record 0 has 1 and record 35 has 36; the closing record has 666
        // instead of 37.
        const std::int32_t tally = r < 36 ? r + 1 : 666;
        std::memcpy(expected.data() + base + 36, &tally, 4);
    }
    EXPECT_EQ(tree.bytes(tree.material("SiO2")), expected);
    EXPECT_EQ(readMonitorMaterialNotes(monitorMaterialNotesPath(tree.folders, "SiO2")), request.notes);
    // The save must give the busy flag back, since a flag left set would make later saves wait.
    EXPECT_FALSE(tree.state.DMFileBusy);
}

TEST(MaterialLibrary, OpenShowsNotesAndRebuildsTheCoDeposition)
{
    Tree tree;
    tree.writeSourceSensor("Coater");
    tree.writeMaterial("SiO2", 1);
    tree.writeMaterial("TiO2", 2);
    tree.writeMaterial("Mix", 3, {"Th Xtal", "Mix", "SiO2", ""});
    const std::vector<std::string> checked{"SiO2", "TiO2", "Mix"};

    // SiO2 is co-deposited by Mix and has no notes file.
    auto sio2 = tree.library.open("SiO2", "Coater", checked);
    // A failed open yields an empty result, so this stops the test before the result is
    // dereferenced.
    ASSERT_TRUE(sio2);
    EXPECT_TRUE(sio2->coDepositedByOther);
    EXPECT_EQ(sio2->notes, std::vector<std::string>{"Notes:"});
    EXPECT_TRUE(tree.library.sourceChangeCheckArmed);
    EXPECT_FALSE(tree.state.DMFileBusy);

    auto mix = tree.library.open("Mix", "Coater", checked);
    ASSERT_TRUE(mix);
    EXPECT_FALSE(mix->coDepositedByOther);
    EXPECT_TRUE(mix->definesCoDeposition);
    EXPECT_EQ(mix->rows.panel[0], RolePanel::Thickness);
    EXPECT_EQ(mix->rows.panel[1], RolePanel::OwnRate);
    EXPECT_EQ(mix->rows.choice[2], "SiO2");
    // SiO2 was written with source 1, and that number is the label expected beside it in Mix's
    // third row.
    EXPECT_EQ(mix->rows.label[2], "1");
    EXPECT_FALSE(mix->rows.sourceEnabled);
    EXPECT_EQ(tree.library.loadedSourceNumber, 3);

    // A failed tally is told and nothing is opened; a missing .ssf leaves the check disarmed.
    writeFileAtomically(tree.material("Bad"), std::vector<std::uint8_t>(40, 0));
    EXPECT_FALSE(tree.library.open("Bad", "Coater", checked));
    fs::remove(tree.ssf("Coater"));
    ASSERT_TRUE(tree.library.open("TiO2", "Coater", checked));
    EXPECT_FALSE(tree.library.sourceChangeCheckArmed);
    // One message comes from the bad file and one from the missing sensor file; the successful
    // opens before them told nothing.
    EXPECT_EQ(tree.questions.told.size(), 2u);
}

// One row per pair of answers, with the effect expected on disk. The field sourceWritten is read
// just where materialWritten is true, so its 0 in the last two rows is a filler.
struct SourceChangeCase
{
    int resetAnswer;
    int runSheetAnswer;
    bool dependentsReset;
    bool materialWritten;
    float sourceWritten;
};

TEST(MaterialLibrary, SourceChangeAsksEverythingBeforeResettingDependents)
{
    const SourceChangeCase cases[] = {
        {1, 1, true, true, 2},   // YES, YES: both dependents reset, new source written
        {0, 1, false, true, 1},  // NO to the reset: saved with its former source
        {1, 0, false, false, 0}, // NO to the run sheets: nothing changes at all
        {1, -1, false, false, 0},
    };
    for (const auto& c : cases) {
        // A fresh tree for each row keeps a reset made in one case from reaching the next.
        Tree tree;
        tree.writeMaterial("SiO2", 1);
        tree.writeMaterial("MixA", 3, {"Th Xtal", "MixA", "SiO2", ""});
        // SiO2 sits in the first role here and in the third role of MixA, so a scan that looked at
        // one fixed position would miss one of them.
        tree.writeMaterial("MixB", 4, {"SiO2", "Th Xtal", "MixB", ""});
        writeDesignUsing(tree.folders.AppFilesFolder, "Filter", {"SiO2"}, {});
        tree.writeRunSheet("Run1", "Filter", "Coater");
        // Stands in for an earlier open: the source counts as changed because 1 is loaded and the
        // request carries 2.
        tree.library.loadedSourceNumber = 1;
        const auto before = tree.bytes(tree.material("SiO2"));
        const auto beforeA = tree.bytes(tree.material("MixA"));
        const auto beforeB = tree.bytes(tree.material("MixB"));

        // A single Yes is queued, so a second question through ask would be answered Cancel and
        // the cases expecting a written file would fail.
        tree.questions.answers = {LibraryAnswer::Yes};
        tree.questions.resetAnswer = c.resetAnswer;
        tree.questions.runSheetAnswer = c.runSheetAnswer;
        const SaveResult result = tree.library.save(requestFor("SiO2", 2, {"SiO2", "MixA", "MixB"}));

        // The trace number names the failing row: answers 1 and 1 give 11, 0 and 1 give 1, 1 and 0
        // give 10, 1 and -1 give 9.
        SCOPED_TRACE(c.resetAnswer * 10 + c.runSheetAnswer);
        // Both lists are expected in all four rows. Even where the reset is accepted and the run
        // sheets are refused, the dependents stay untouched, so both answers must be in before the
        // first file is written.
        EXPECT_EQ(tree.questions.dependentsShown, (std::vector<std::string>{"MixA", "MixB"}));
        EXPECT_EQ(tree.questions.runSheetsShown, std::vector<std::string>{"Run1"});
        EXPECT_EQ(result.outcome == SaveOutcome::Written, c.materialWritten);
        if (c.dependentsReset) {
            for (const char* name : {"MixA", "MixB"}) {
                const auto records = readCheckedMonitorMaterial(tree.material(name));
                for (int k = 0; k < 4; ++k) {
                    // A reset empties the four roles and puts the four toolings, held four records
                    // further on, back to 100.0.
                    EXPECT_EQ(records[k].LongText, "");
                    EXPECT_EQ(records[k + 4].LongText, "100.0");
                }
            }
        } else {
            EXPECT_EQ(tree.bytes(tree.material("MixA")), beforeA);
            EXPECT_EQ(tree.bytes(tree.material("MixB")), beforeB);
        }
        if (c.materialWritten)
            EXPECT_EQ(readCheckedMonitorMaterial(tree.material("SiO2"))[2].Value, c.sourceWritten);
        else
            EXPECT_EQ(tree.bytes(tree.material("SiO2")), before);
    }
}

TEST(MaterialLibrary, RunSheetScanTakesFirstSidesOfTheMachineOnly)
{
    Tree tree;
    writeDesignUsing(tree.folders.AppFilesFolder, "Front", {"TiO2", "SiO2"}, {});
    // SiO2 is on the second side of this design, so the run sheet using it must not be listed
    // although its machine matches.
    writeDesignUsing(tree.folders.AppFilesFolder, "Back", {"TiO2"}, {"SiO2"});
    // B_front is written before A_front on purpose: the expected result is in name order, not in
    // the order of creation.
    tree.writeRunSheet("B_front", "Front", "Coater");
    tree.writeRunSheet("A_front", "Front", "Coater");
    tree.writeRunSheet("Other", "Front", "Box");
    tree.writeRunSheet("Back", "Back", "Coater");

    EXPECT_EQ(runSheetsUsingMaterial(tree.folders, "Coater", "SiO2"),
              (std::vector<std::string>{"A_front", "B_front"}));
    EXPECT_TRUE(runSheetsUsingMaterial(tree.folders, "Box", "Ta2O5").empty());
    // After the scan both design files must be read-only, the one that gave a match as well as the
    // one that did not.
    EXPECT_TRUE(isReadOnly(fs::path(tree.folders.AppFilesFolder) / "Front.svu"));
    EXPECT_TRUE(isReadOnly(fs::path(tree.folders.AppFilesFolder) / "Back.svu"));
}

TEST(MaterialLibrary, DeletingTheLastMaterialResetsTheMachineOnlyWhileDisconnected)
{
    for (const bool connected : {true, false}) {
        Tree tree;
        tree.writeMaterial("SiO2", 1);
        writeMonitorMaterialNotes(monitorMaterialNotesPath(tree.folders, "SiO2"),
                                  std::vector<std::string>{"Notes:"});
        tree.writeSourceSensor("Coater");
        tree.state.FileLastIOAssignment = "2026-01-01 10:00:00";
        tree.state.FileLastSourceSensorConfig = "2026-01-01 10:00:01";
        // Both confirmations are needed because SiO2 is the sole checked material: one more
        // question comes up than when another material remains.
        tree.questions.answers = {LibraryAnswer::Yes, LibraryAnswer::Yes};

        DeleteRequest request{"SiO2", "Coater", {"SiO2"}, "", "", connected};
        const DeleteResult result = tree.library.remove(request);

        // Two questions are asked in both runs, so the refusal for an open connection comes after
        // the answers and still has to leave the files and the state alone.
        EXPECT_EQ(tree.questions.asked.size(), 2u);
        EXPECT_EQ(result.deleted, !connected);
        EXPECT_EQ(fs::exists(tree.material("SiO2")), connected);
        EXPECT_EQ(fs::exists(tree.ssf("Coater")), connected);
        EXPECT_EQ(fs::exists(monitorMaterialNotesPath(tree.folders, "SiO2")), connected);
        // A reset replaces the two remembered times with the markers "yyy" and "zzz", which no
        // longer match any time noted before.
        EXPECT_EQ(tree.state.FileLastIOAssignment == "yyy", !connected);
        EXPECT_EQ(tree.state.FileLastSourceSensorConfig == "zzz", !connected);
        if (connected) {
            ASSERT_EQ(tree.questions.told.size(), 1u);
            EXPECT_NE(tree.questions.told[0].find("while the communication connection between the Stratavue"),
                      std::string::npos);
        }
    }
}

TEST(MaterialLibrary, DeleteRefusalsAndDependentScan)
{
    Tree tree;
    tree.writeMaterial("SiO2", 1);
    tree.writeMaterial("Mix", 3, {"Th Xtal", "Mix", "SiO2", ""});
    const auto mixBefore = tree.bytes(tree.material("Mix"));

    // The machine of the loaded run sheet: refused before any question.
    DeleteRequest request{"SiO2", "Coater", {"SiO2", "Mix"}, "Coater", "Run1", false};
    EXPECT_FALSE(tree.library.remove(request).deleted);
    EXPECT_TRUE(tree.questions.asked.empty());
    ASSERT_EQ(tree.questions.told.size(), 1u);
    EXPECT_NE(tree.questions.told[0].find("close the Run Sheet file 'Run1'"), std::string::npos);

    // NO to the dependents leaves both files; with the check disarmed the scan still runs.
    request.runSheetMachine.clear();
    // Disarming the check is meant to show that remove looks for dependents regardless of it,
    // unlike a source change in the editor, which depends on it.
    tree.library.sourceChangeCheckArmed = false;
    tree.questions.answers = {LibraryAnswer::Yes};
    tree.questions.resetAnswer = 0;
    EXPECT_FALSE(tree.library.remove(request).deleted);
    EXPECT_EQ(tree.questions.dependentsShown, std::vector<std::string>{"Mix"});
    EXPECT_EQ(tree.bytes(tree.material("Mix")), mixBefore);
    EXPECT_TRUE(fs::exists(tree.material("SiO2")));

    tree.questions.answers = {LibraryAnswer::Yes};
    tree.questions.resetAnswer = 1;
    const DeleteResult done = tree.library.remove(request);
    EXPECT_TRUE(done.deleted);
    // Mix is still in the checked list, so this was not the last material and the machine keeps
    // its configuration.
    EXPECT_FALSE(done.machineReset);
    EXPECT_FALSE(fs::exists(tree.material("SiO2")));
    // Mix named SiO2 in its third role; an accepted delete must clear it, or Mix would refer to a
    // material without a file.
    EXPECT_EQ(readCheckedMonitorMaterial(tree.material("Mix"))[2].LongText, "");
}

TEST(MaterialLibrary, ABusySaveIsWrittenOnceLaterUnderTheConfirmedName)
{
    Tree tree;
    tree.state.DMFileBusy = true;
    ASSERT_EQ(tree.library.save(requestFor("SiO2", 2, {})).outcome, SaveOutcome::Deferred);
    // The retry state is 20 while a save is waiting and goes back to 0 once it has been written.
    EXPECT_EQ(tree.library.saveRetryState(), 20);
    EXPECT_EQ(tree.library.retrySave().outcome, SaveOutcome::Deferred);
    EXPECT_FALSE(fs::exists(tree.material("SiO2")));

    tree.state.DMFileBusy = false;
    EXPECT_EQ(tree.library.retrySave().outcome, SaveOutcome::Written);
    EXPECT_EQ(tree.library.saveRetryState(), 0);
    EXPECT_FALSE(tree.library.savePending());
    EXPECT_EQ(readCheckedMonitorMaterial(tree.material("SiO2"))[2].Value, 2.0f);
    // With nothing pending a retry reports Cancelled and does not write the file a second time.
    EXPECT_EQ(tree.library.retrySave().outcome, SaveOutcome::Cancelled);
}

TEST(MaterialLibrary, SourceChangeNoticeAndNotes)
{
    Tree tree;
    tree.writeMaterial("SiO2", 1);
    tree.writeMaterial("MixA", 3, {"Th Xtal", "MixA", "SiO2", ""});
    // A change made by the program only arms the check; the next one lists the dependents.
    tree.library.sourceChanged("SiO2", {"SiO2", "MixA"});
    EXPECT_TRUE(tree.questions.noticed.empty());
    tree.library.sourceChanged("SiO2", {"SiO2", "MixA"});
    EXPECT_EQ(tree.questions.noticed, std::vector<std::string>{"MixA"});

    // No answer is queued, so a question here would get Cancel; the first notes must be saved
    // without one. The second save finds notes present, and its No keeps the former text.
    EXPECT_TRUE(tree.library.saveNotes("SiO2", {"Notes:", "one"}));
    tree.questions.answers = {LibraryAnswer::No};
    EXPECT_FALSE(tree.library.saveNotes("SiO2", {"Notes:", "two"}));
    EXPECT_EQ(readMonitorMaterialNotes(monitorMaterialNotesPath(tree.folders, "SiO2")),
              (std::vector<std::string>{"Notes:", "one"}));
}

} // namespace

#include "common/Errors.h"
#include "common/TableDatabase.h"
#include "monitor/model/config/MaterialConstants.h"

namespace {

TEST(MaterialConstants, NavigatorEditsTheLibraryTable)
{
    // The alias sends the table functions to this temporary folder, so it must be registered
    // before the table is created.
    TempFolder folder("depmocon");
    registerTableAlias(kMaterialTablesAlias, folder.path().string());
    recreateMaterialConstantsTable();
    addMaterialConstant({"TiO2", "Titanium dioxide", 4.26, 0.4});
    addMaterialConstant({"SiO2", "Silicon dioxide", 2.648, 1.0});
    // The formula is the key: a duplicate is refused with a file error and an empty one with the
    // program's own error. Neither leaves a row, as the size of 2 below confirms.
    EXPECT_THROW(addMaterialConstant({"SiO2", "again", 1, 1}), FileIoError);
    EXPECT_THROW(addMaterialConstant({"", "no formula", 1, 1}), StratavueError);

    auto constants = readMaterialConstants();
    ASSERT_EQ(constants.size(), 2u);
    EXPECT_EQ(constants[0].formula, "SiO2"); // formula order
    EXPECT_EQ(materialConstantText(constants[0].density), "2.648");
    // The text has three decimals, so 0.4 is shown as 0.400.
    EXPECT_EQ(materialConstantText(constants[1].zRatio), "0.400");

    EXPECT_TRUE(updateMaterialConstant("TiO2", {"TiO2", "Titanium dioxide", 4.1, 0.4}));
    // Updating a formula that is not in the table returns false and adds nothing: after the delete
    // below just one row is left.
    EXPECT_FALSE(updateMaterialConstant("MgF2", {"MgF2", "", 3.18, 0.637}));
    EXPECT_TRUE(deleteMaterialConstant("SiO2"));
    constants = readMaterialConstants();
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_EQ(constants[0].density, 4.1);

    recreateMaterialConstantsTable();
    EXPECT_TRUE(readMaterialConstants().empty());
    // Aliases are registered outside this test's objects, so they are cleared before the folder
    // they point to goes out of scope.
    clearTableAliases();
}

} // namespace
