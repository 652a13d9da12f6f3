/*
 * Checks how the users of a library entry are found in two places: the design and plot windows
 * that are open, and the design and machine files on disk. The window cases form one table run
 * through openWindowUseMessage, where an empty expected text means that nothing blocks the action.
 * The scan tests share a fixture that builds a new folder tree for each test, so damaged files
 * added by one do not reach another. Both parts keep materials and substrates apart, even when the
 * same name is asked for in either library.
 */
#include "materials/MaterialUsers.h"

#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "support/MaterialUsersTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Names = std::vector<std::string>;

// The leading false marks a design window, where plotWindow passes true. The two name lists are
// the layers of the first and second side; the three strings after them are the input medium, the
// substrate and the output medium.
OpenWindowUse designWindow(const char* caption, Names first, Names second, std::string input = "AIR",
                           std::string substrate = "Glass", std::string output = "AIR")
{
    return {false,
            {QString::fromLatin1(caption), std::move(first), std::move(second), std::move(input),
             std::move(substrate), std::move(output)}};
}

// Both outer media are fixed to AIR here, so a plot window can match a substrate query for another
// name through its substrate alone.
OpenWindowUse plotWindow(const char* caption, Names first, Names second, std::string substrate = "Glass")
{
    return {true,
            {QString::fromLatin1(caption), std::move(first), std::move(second), "AIR", std::move(substrate),
             "AIR"}};
}

} // namespace

TEST(OpenWindowUse, FirstUserGivesItsMessage)
{
    // The plot window stands first in the list, yet the cases expect "Design A", so the answer
    // cannot simply follow list order. X and SubX also have different roles in the two windows:
    // SubX is the substrate of "Plot A" but the output medium of "Design A", and the wording shows
    // which one was matched.
    const std::vector<OpenWindowUse> windows = {
        plotWindow("Plot A", {"X"}, {}, "SubX"),
        designWindow("Design A", {"SiO2"}, {"X"}, "AIR", "Glass", "SubX"),
    };
    // Each fragment starts right after the entry name and ends right before the window caption.
    // The whole message is compared, so the doubled spaces and the spaces inside the quotes count.
    const std::string middleDesign =
        " '  while it has been used by an open design file. You need to close the design file  ' ";
    const std::string middlePlot =
        " '  while it has been used by an open plot file. You need to close the plot file  ' ";
    const struct
    {
        int library;
        EntryAction action;
        std::string name;
        std::vector<OpenWindowUse> windows;
        // The substrate selected in the extraction page's box. The SubY case is blocked by it
        // alone, as no window uses SubY; the SubX case with the material library shows that it
        // does not block a material of the same name.
        std::string substrateBox;
        std::string text;
    } cases[] = {
        // Design windows come before plot windows; the second side has its own wording.
        {kMaterialLibrary, EntryAction::Modify, "X", windows, "",
         "You cannot modify the material  ' X" + middleDesign +
             "Design A '  before the material can be modify. Operation canceled."},
        {kMaterialLibrary, EntryAction::Delete, "X", windows, "",
         "You cannot delete the material  ' X" + middleDesign +
             "Design A '  before the material can be deleted. Operation canceled."},
        {kMaterialLibrary,
         EntryAction::Modify,
         "X",
         {designWindow("D", {"X"}, {})},
         "",
         "You cannot modify the material  ' X" + middleDesign +
             "D '  before the material can be modified. Operation canceled."},
        {kMaterialLibrary,
         EntryAction::Modify,
         "X",
         {plotWindow("Plot A", {}, {"X"})},
         "",
         "You cannot modify the material  ' X" + middlePlot +
             "Plot A '  before the material can be modified. Operation canceled."},
        {kSubstrateLibrary, EntryAction::Modify, "SubX", windows, "",
         "You cannot modify the Output Medium  ' SubX" + middleDesign +
             "Design A '  before the Output Medium can be modified. Operation canceled."},
        {kSubstrateLibrary, EntryAction::Modify, "AIR", windows, "",
         "You cannot modify the Input Medium  ' AIR" + middleDesign +
             "Design A '  before the Input Medium can be midified. Operation canceled."},
        {kSubstrateLibrary,
         EntryAction::Delete,
         "SubX",
         {plotWindow("Plot A", {}, {}, "SubX")},
         "",
         "You cannot delete the Substrate  ' SubX" + middlePlot +
             "Plot A '  before the Substrate can be deleted. Operation canceled."},
        {kSubstrateLibrary, EntryAction::Modify, "SubY", windows, "SubY",
         "You cannot modify the Substrate  ' SubY '  while it has been used for extracting optical constants "
         "of "
         "another material (Substrate ComboBox on T[%] or R[%] pages). Operation canceled."},
        // Layers are not media and media not layers; names compare exactly.
        {kSubstrateLibrary, EntryAction::Delete, "X", windows, "", ""},
        {kMaterialLibrary, EntryAction::Delete, "SubX", windows, "SubX", ""},
        {kMaterialLibrary, EntryAction::Delete, "x", windows, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openWindowUseMessage(c.library, c.action, c.name, c.windows, c.substrateBox), c.text)
            << c.name;
}

class MaterialScanTest : public testing::Test
{
protected:
    // The tree is written in the constructor body, when both members below already exist.
    MaterialScanTest() { writeMaterialUsersTree(folders, "X"); }
    MaterialScanResult scan(int library, const std::string& name)
    {
        return scanMaterialUsers(library, name, folders.AppFilesFolder, folders.MC_FilesFolder);
    }

    // Must stay above folders, because members are initialised in declaration order and folders is
    // built from root.path().
    TempFolder root{"scan"};
    DataFolders folders = createDataFolderTree(root.path());
};

TEST_F(MaterialScanTest, ListsDesignsAndEveryMachineRowThatUseTheEntry)
{
    const MaterialScanResult x = scan(kMaterialLibrary, "X");
    EXPECT_EQ(x.designs, Names{"Uses"});
    // One entry per matching machine row, so a file with three rows naming X appears three times,
    // while a design file is listed once.
    EXPECT_EQ(x.machines, (Names{"Coater", "Coater", "Coater"}));
    EXPECT_TRUE(x.unreadable.empty());
    // Each design file read is read-only afterwards.
    EXPECT_TRUE(isReadOnly(folders.AppFilesFolder + "Uses.svu"));
    // "Other" does not use X, but it had to be read to find that out, and the reading is what
    // leaves a file read-only.
    EXPECT_TRUE(isReadOnly(folders.AppFilesFolder + "Other.svu"));

    // The vectors are compared element by element, so the order of the names is checked too.
    EXPECT_EQ(scan(kMaterialLibrary, "TiO2").designs, (Names{"Other", "Uses"}));
    EXPECT_TRUE(scan(kMaterialLibrary, "x").designs.empty());
    // Substrates: media of the designs and chip rows of the machines, a file listed once.
    const MaterialScanResult glass = scan(kSubstrateLibrary, "Glass");
    EXPECT_EQ(glass.designs, Names{"Uses"});
    EXPECT_EQ(glass.machines, Names{"Coater"});
    EXPECT_EQ(scan(kSubstrateLibrary, "AIR").designs, (Names{"Other", "Uses"}));
    // X is a layer material in this tree; the same name asked for as a substrate finds neither
    // designs nor machines.
    const MaterialScanResult asSubstrate = scan(kSubstrateLibrary, "X");
    EXPECT_TRUE(asSubstrate.designs.empty() && asSubstrate.machines.empty());
}

TEST_F(MaterialScanTest, WalksStayWithinTheRecordsOfDamagedFiles)
{
    // A design whose second-side count runs past its records, one cut short before record 8, and a
    // file that is not whole records: none of them counts as a user, and none stops the scan.
    DesignRecords records(25);
    records[6].designInt = 1;
    // 5000 layers are claimed in a file of 25 records, so a walk that trusted the count would read
    // far past the end.
    records[7].designInt = 5000;
    // TiO2 and X are planted in record 0 so that "Long" would show up in the two scans below if
    // its layers were counted.
    records[0].layerFS.material = "TiO2";
    records[0].layerSS.material = "X";
    writeFileAtomically(folders.AppFilesFolder + "Long.svu", encodeDesignRecords(records));
    // Leaves records 0 to 6, so the count at index 7 is gone while the planted materials remain.
    records.resize(7);
    writeFileAtomically(folders.AppFilesFolder + "Short.svu", encodeDesignRecords(records));
    std::ofstream(folders.AppFilesFolder + "Odd.svu", std::ios::binary) << "not a design";
    // Machines: a source count far beyond the records, and one too short to hold its count.
    std::vector<TMachineConfigRecord> machine(10);
    for (TMachineConfigRecord& r : machine)
        r.SourceMaterial = "X";
    // 1e300 fits no integer type, and converting it without a bound first is undefined behaviour
    // in C++.
    machine[1].ItemValue = 1e300;
    writeMachineConfigRecords(folders.MC_FilesFolder + "Huge", machine);
    // Only record 0 is left, still naming X, so "Tiny" would be listed if the scan went on without
    // the count in record 1.
    machine.resize(1);
    writeMachineConfigRecords(folders.MC_FilesFolder + "Tiny", machine);

    const MaterialScanResult x = scan(kMaterialLibrary, "X");
    EXPECT_EQ(x.designs, Names{"Uses"});
    // "Huge": every one of its 10 records is a source row naming X.
    Names machines(3, "Coater");
    machines.insert(machines.end(), 10, "Huge");
    EXPECT_EQ(x.machines, machines);
    // The damaged files are passed over silently: they are not reported as unreadable either.
    EXPECT_TRUE(x.unreadable.empty());
    EXPECT_EQ(scan(kMaterialLibrary, "TiO2").designs, (Names{"Other", "Uses"}));
}
