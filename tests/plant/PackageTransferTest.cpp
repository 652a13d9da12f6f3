/*
 * Builds upload packages from a small data tree in a temporary folder and checks which members
 * they hold, which kinds they leave out and what makes them refuse. The same tree then serves the
 * opposite direction, where received members are first planned as copies to their data folders and
 * then carried out as a separate step. Tests of member names and of package recognition need no
 * files, since those functions work on names alone. The refusal test spoils one thing at a time
 * and restores the tree before the next case.
 */
#include "plant/PackageTransfer.h"

#include "common/FileFormatMessages.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "design/DesignFile.h"
#include "plant/model/RunSheetReader.h"

#include "support/TempFolder.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

void writeText(const fs::path& path, const std::string& text)
{
    writeFileAtomically(path, bytesOf(text));
}

// A design at 550 nm over 400 to 700 nm with the given layers and media.
void writeWavelengthDesign(const fs::path& path, const std::vector<std::string>& firstSide,
                           const std::vector<std::string>& secondSide,
                           const std::array<std::string, 3>& media = {"AIR", "Glass", "AIR"})
{
    // One record holds both a layer of each side and, in some records, a header value: record 2
    // carries layer 2 and also the wavelength 550. With 25 records a side may have at most 25
    // layers.
    DesignRecords records(25);
    records[2].designParam = 550;
    records[4].designParam = 700;
    records[5].designParam = 400;
    // The counts come from the lists, so an empty second side is written as 0 layers.
    records[6].designInt = static_cast<std::int32_t>(firstSide.size());
    records[7].designInt = static_cast<std::int32_t>(secondSide.size());
    for (std::size_t i = 0; i < firstSide.size(); ++i)
        records[i].layerFS.material = firstSide[i];
    for (std::size_t i = 0; i < secondSide.size(); ++i)
        records[i].layerSS.material = secondSide[i];
    // Records 12, 13 and 14 take the media. The first is the input medium and the second the
    // substrate, which is how the refusal messages further down name them.
    for (std::size_t m = 0; m < 3; ++m)
        records[12 + m].formulaFS = media[m];
    // The tallies go in last, once every field has its value. A design whose tally does not match
    // is refused, as the "design tally" case shows.
    setDesignRecordTallies(records);
    writeDesignFile(path, records);
}

// Run sheet Run1 on design D1 and machine Box. D1 uses H, L and M on both sides, on Glass between
// AIR media; Box has sources H, L, M, of which H has a monitor material file with notes; its image
// folder holds a .jpeg, a .jpg and a .bmp picture.
class PackageTransferTest : public testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so a test may delete or damage files here
    // with no effect on the others.
    PackageTransferTest()
    {
        folders = deriveDataFolders(dir.path());
        for (const std::string* f :
             {&folders.MaterialFilesFolder, &folders.SubstrateFilesFolder, &folders.MC_FilesFolder,
              &folders.DM_MaterialFilesFolder, &folders.DMMC_FilesFolder, &folders.AppFilesFolder,
              &folders.NetZipFolder})
            fs::create_directories(*f);
        fs::create_directories(folders.MachineImagesFolder + "Box");
        // Spare is used by no design at first, so it must stay out of the package. AIR exists as a
        // material too because D1 names it as a layer, yet no AIR member is expected.
        for (const char* m : {"H", "L", "M", "Spare", "AIR"})
            writeConstantEntry(folders.MaterialFilesFolder, m, 2.0, 0.0);
        // BK7 is also on disk but unused until a test makes it a medium.
        for (const char* s : {"AIR", "Glass", "BK7"})
            writeConstantEntry(folders.SubstrateFilesFolder, s, 1.5, 0.0);
        // H stands twice on the first side and once more on the second, which lets the upload test
        // see that a repeated material is packed once.
        writeWavelengthDesign(app("D1.svu"), {"H", "L", "M", "H", "AIR"}, {"M", "L", "H"});
        RunSheetData sheet;
        sheet.designName = "D1";
        sheet.machineName = "Box";
        writeRunSheetFile(app("Run1.rst"), sheet);
        MachineConfigData box;
        box.sources = {{"S1", "H", 0, 1.0, 1.0}, {"S2", "L", 0, 1.0, 1.0}, {"S3", "M", 0, 1.0, 1.0}};
        writeMachineConfigRecords(folders.MC_FilesFolder + "Box", assembleMachineConfigRecords(box));
        // The monitor files are found by name: Box.ssf by the machine, H and H.txt by the material
        // of a source.
        writeText(folders.DMMC_FilesFolder + "Box.ssf", "source sensor");
        writeText(folders.DM_MaterialFilesFolder + "H", "monitor material H");
        writeText(folders.DMMC_FilesFolder + "H.txt", "notes of H");
        // The texts are no real pictures, but each differs, so comparing bytes would show one file
        // packed under another's name.
        for (const char* picture : {"front.jpeg", "side.jpg", "old.bmp"})
            writeText(folders.MachineImagesFolder + "Box/" + picture, std::string("picture ") + picture);
    }

    fs::path app(const std::string& name) const { return fs::path(folders.AppFilesFolder) / name; }

    // The empty braces leave every kind unticked; fill then ticks them all. Tests that want a
    // single kind start from the same braces and set it through contentOf.
    UploadRequest everything() const
    {
        UploadRequest request{"Box", "Run1", {}};
        request.contents.fill(true);
        return request;
    }

    TempFolder dir{"transfer"};
    DataFolders folders;
};

// Sorting makes the comparison independent of the packing order. Repeated names are kept, so an
// item packed twice would show up as an extra entry.
std::vector<std::string> memberNames(const TransferPackage& package)
{
    std::vector<std::string> names;
    for (const PackageMember& m : package.members())
        names.push_back(m.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Files without an extension on disk gain one in the package: Box becomes Box.M1X, material H
// becomes H.M2X and monitor material H becomes H.M3X. Pictures get the machine name and ^+^ in
// front.
TEST_F(PackageTransferTest, UploadPacksEachItemOnceWithItsSourceBytes)
{
    const UploadBuild build = buildUploadPackage(folders, everything());
    // The text after the assertion is evaluated only when it fails, so an empty refusal is not
    // dereferenced.
    ASSERT_FALSE(build.refusal) << *build.refusal;
    EXPECT_EQ(
        memberNames(build.package),
        (std::vector<std::string>{"Box.M1X", "Box.ssf", "Box^+^front.jpeg", "Box^+^old.bmp", "Box^+^side.jpg",
                                  "D1.svu", "H.M2X", "H.M3X", "H.txt", "L.M2X", "M.M2X", "Run1.rst"}));
    const std::pair<const char*, std::string> sources[] = {
        {"Run1.rst", folders.AppFilesFolder + "Run1.rst"},
        {"D1.svu", folders.AppFilesFolder + "D1.svu"},
        {"Box.M1X", folders.MC_FilesFolder + "Box"},
        {"L.M2X", folders.MaterialFilesFolder + "L"},
        {"Box.ssf", folders.DMMC_FilesFolder + "Box.ssf"},
        {"H.M3X", folders.DM_MaterialFilesFolder + "H"},
        {"H.txt", folders.DMMC_FilesFolder + "H.txt"},
        {"Box^+^front.jpeg", folders.MachineImagesFolder + "Box/front.jpeg"},
    };
    for (const auto& [member, source] : sources)
        EXPECT_EQ(build.package.find(member)->bytes, readFileBytes(source)) << member;

    // Only the kinds ticked; media other than AIR and Glass travel once.
    writeWavelengthDesign(app("D1.svu"), {"L"}, {"L", "Spare"}, {"BK7", "BK7", "AIR"});
    UploadRequest materials{"Box", "Run1", {}};
    // This one kind covers materials and media alike. L on both sides and BK7 as two media give
    // one member each, AIR as the last medium gives none, and no design or run sheet comes along.
    contentOf(materials.contents, PackageContent::DesignMaterials) = true;
    EXPECT_EQ(memberNames(buildUploadPackage(folders, materials).package),
              (std::vector<std::string>{"BK7.S2X", "L.M2X", "Spare.M2X"}));
}

TEST_F(PackageTransferTest, UploadLeavesOutKindsWithNothingToSendAndNamesThem)
{
    // A machine without a monitor file, monitor materials or pictures, everything ticked.
    fs::remove(folders.DMMC_FilesFolder + "Box.ssf");
    // H.txt stays on disk, yet the list below lacks it: without the monitor material, its notes
    // are not sent either.
    fs::remove(folders.DM_MaterialFilesFolder + "H");
    fs::remove_all(folders.MachineImagesFolder + "Box");
    const UploadBuild build = buildUploadPackage(folders, everything());
    ASSERT_FALSE(build.refusal) << *build.refusal;
    EXPECT_EQ(memberNames(build.package),
              (std::vector<std::string>{"Box.M1X", "D1.svu", "H.M2X", "L.M2X", "M.M2X", "Run1.rst"}));
    // The count is asserted first because the next lines index the list. They also fix the order
    // in which the kinds are named.
    ASSERT_EQ(build.leftOut.size(), 3u);
    EXPECT_NE(build.leftOut[0].find("Deposition Monitor Machine Configuration"), std::string::npos);
    EXPECT_NE(build.leftOut[1].find("Deposition Monitor Materials"), std::string::npos);
    EXPECT_NE(build.leftOut[2].find("Machine Images"), std::string::npos);
    // A complete machine leaves nothing out.
    EXPECT_TRUE(buildUploadPackage(folders, UploadRequest{"Box", "Run1", {}}).leftOut.empty());
}

TEST_F(PackageTransferTest, UploadRefusesWhatCannotTravelWithItsMessage)
{
    const std::string outOfRange = itemOutOfRangeMessage("The Second Side material  ' ", "Spare");
    // One way to spoil the tree. The function change does the damage and message is the whole
    // expected refusal. The flag information is true for a missing or out-of-range item and false
    // for a damaged file.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::string message;
        bool information;
    };
    const std::vector<Case> cases = {
        {"missing medium",
         [&] {
             writeWavelengthDesign(app("D1.svu"), {"H"}, {}, {"AIR", "Quartz", "AIR"});
         },
         missingMediumMessage("The Substrate  ' ", "Quartz"), true},
        {"missing first-side material",
         [&] {
             writeWavelengthDesign(app("D1.svu"), {"H", "Gone"}, {});
         },
         missingMaterialMessage("The First Side material  ' ", "Gone"), true},
        {"second-side material out of range",
         [&] {
             // The design runs from 400 to 700 nm, so an entry that starts at 500 lacks the lower
             // end.
             writeConstantEntry(folders.MaterialFilesFolder, "Spare", 2.0, 0.0, 500, 2000);
             writeWavelengthDesign(app("D1.svu"), {"H"}, {"L", "Spare"});
         },
         outOfRange, true},
        {"medium out of range",
         [&] {
             // Here the upper end is lacking: the entry stops at 650 and the design goes on to
             // 700.
             writeConstantEntry(folders.SubstrateFilesFolder, "BK7", 1.5, 0.0, 200, 650);
             writeWavelengthDesign(app("D1.svu"), {"H"}, {}, {"BK7", "Glass", "AIR"});
         },
         itemOutOfRangeMessage("The Input Medium  ' ", "BK7"), true},
        {"design tally",
         [&] {
             auto bytes = readFileBytes(app("D1.svu"));
             // Flipping a bit changes the stored tally whatever its value was, while the rest of
             // the design stays intact.
             bytes[TDesignRecord::kRecordTally] ^= 1;
             writeFileAtomically(app("D1.svu"), bytes);
         },
         kIncompatibleFileMessage, false},
        // A damaged run sheet is refused by its name, as its other readers refuse it.
        {"run sheet tally",
         [&] {
             auto records = readRunSheetRecords(app("Run1.rst"));
             records.back().RecordTally += 1;
             writeRunSheetRecords(app("Run1.rst"), records);
         },
         runSheetIncompatibleMessage("Run1.rst"), false},
        {"run sheet cut short",
         [&] {
             auto bytes = readFileBytes(app("Run1.rst"));
             bytes.resize(bytes.size() - 5);
             writeFileAtomically(app("Run1.rst"), bytes);
         },
         runSheetIncompatibleMessage("Run1.rst"), false},
        {"design name with a folder",
         [&] {
             auto records = readRunSheetRecords(app("Run1.rst"));
             // Record 0 carries the design name. One that leads out of its folder makes the run
             // sheet count as incompatible, so the path is not followed.
             records[0].HeaderText = "../D1";
             writeRunSheetRecords(app("Run1.rst"), records);
         },
         runSheetIncompatibleMessage("Run1.rst"), false},
    };
    for (const Case& c : cases) {
        // Both files are read before the change, as some cases rewrite the design and others
        // damage the run sheet.
        const auto designBefore = readFileBytes(app("D1.svu"));
        const auto sheetBefore = readFileBytes(app("Run1.rst"));
        c.change();
        UploadRequest request{"Box", "Run1", {}};
        contentOf(request.contents, PackageContent::DesignMaterials) = true;
        const UploadBuild build = buildUploadPackage(folders, request);
        // A fatal assertion, because the next line dereferences the refusal. It also ends the
        // test, so no later case runs on a tree that was not restored.
        ASSERT_TRUE(build.refusal) << c.what;
        EXPECT_EQ(*build.refusal, c.message) << c.what;
        EXPECT_EQ(build.refusalIsInformation, c.information) << c.what;
        // A refusal must come with an empty package, not with the members gathered up to that
        // point.
        EXPECT_TRUE(build.package.members().empty()) << c.what;
        // Back to the sound tree for the next case.
        writeFileAtomically(app("D1.svu"), designBefore);
        writeFileAtomically(app("Run1.rst"), sheetBefore);
        // Two cases narrow the range of Spare or BK7. Writing both without limits again gives the
        // entries the constructor made.
        writeConstantEntry(folders.MaterialFilesFolder, "Spare", 2.0, 0.0);
        writeConstantEntry(folders.SubstrateFilesFolder, "BK7", 1.5, 0.0);
    }

    // A missing source file ends the upload with the file's error.
    fs::remove(app("D1.svu"));
    UploadRequest design{"Box", "Run1", {}};
    contentOf(design.contents, PackageContent::Design) = true;
    EXPECT_TRUE(buildUploadPackage(folders, design).refusal);
}

TEST(PackageMembers, KindsNamesAndProblems)
{
    // Extensions match in any case but only as a whole, so .tx and .text give no kind. A picture
    // needs a machine name before ^+^, and .bmp is no image here although the upload packs such
    // files.
    const std::pair<const char*, MemberKind> kinds[] = {
        {"Run1.rst", MemberKind::RunSheet},
        {"D1.SVU", MemberKind::Design},
        {"Box.m1x", MemberKind::MachineConfiguration},
        {"TiO2.M2X", MemberKind::Material},
        {"BK7.s2x", MemberKind::Substrate},
        {"Box.SSF", MemberKind::SourceSensor},
        {"H.M3X", MemberKind::MonitorMaterial},
        {"H.txt", MemberKind::MonitorNotes},
        {"Box^+^a.JPG", MemberKind::Image},
        {"Box^+^a.Jpeg", MemberKind::Image},
        {"^+^a.jpg", MemberKind::None},
        {"a.jpg", MemberKind::None},
        {"Box^+^a.bmp", MemberKind::None},
        {"README", MemberKind::None},
        {"a.tx", MemberKind::None},
        {"a.text", MemberKind::None},
    };
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(packageMemberKind(name), kind) << name;
    // The name splits at the first ^+^; a later one belongs to the picture's own file name.
    EXPECT_EQ(imageMemberParts("Box^+^a^+^b.jpg"), (std::pair<std::string, std::string>{"Box", "a^+^b.jpg"}));

    // Names with path parts or an empty stem are refused. Materials, substrates and monitor
    // materials may have up to 12 characters before the extension: Twelve_chars passes and
    // Thirteen_char, with 13, does not. Run sheet names may be longer.
    for (const char* bad : {"../x.M2X", "/x.M2X", "sub/x.M2X", "MC^+^..", "Thirteen_char.M2X",
                            "Thirteen_char.S2X", "Thirteen_char.M3X", ".M1X", ".M2X", ".^+^a.jpg"})
        EXPECT_TRUE(packageMemberProblem(bad)) << bad;
    for (const char* good :
         {"Twelve_chars.M2X", "Box^+^front.jpeg", "A long run sheet name.rst", "Box^+^.bmp"})
        EXPECT_FALSE(packageMemberProblem(good)) << good;
}

TEST(PackageMembers, RecognitionTicksTheKindsAndTheLastNameWins)
{
    const PackageRecognition r =
        recognizePackage({"A.svu", "B.SVU", "Run1.rst", "Box.M1X", "Other^+^x.jpg", "H.txt", "Box^+^y.bmp"});
    EXPECT_EQ(r.design, "B");
    EXPECT_EQ(r.runSheet, "Run1");
    EXPECT_EQ(r.machine, "Other"); // the images' pass comes last
    // H.txt alone ticks no kind, and the .bmp neither ticks images nor names Box as the machine.
    EXPECT_EQ(r.contents, (PackageContents{true, true, true, false, false, false, true}));

    const PackageRecognition images = recognizePackage({"Coater^+^front.jpeg"});
    EXPECT_EQ(images.machine, "Coater");
    EXPECT_EQ(images.contents, (PackageContents{false, false, false, false, false, false, true}));
}

TEST_F(PackageTransferTest, CopyPlanTargetsAndSafeCopies)
{
    // These are names only. Planning needs no such files in the scratch folder, which is still
    // empty at this point.
    const std::vector<std::string> scratch = {"Run1.rst",    "D1.svu",       "Box.M1X",    "H.M2X",
                                              "BK7.S2X",     "Box.ssf",      "H.M3X",      "H.txt",
                                              "Box^+^a.jpg", "Box^+^b.JPEG", "Box^+^c.bmp"};
    PackageCopyChoice choice;
    choice.copy.fill(true);
    choice.runSheet = "Run1";
    choice.design = "D1";
    choice.machine = "Box";
    const PackageCopyPlan plan = planPackageCopy(folders, scratch, choice);
    std::vector<std::pair<std::string, fs::path>> steps;
    for (const PackageCopyStep& s : plan.steps)
        steps.emplace_back(s.member, s.target);
    const fs::path images = fs::path(folders.MachineImagesFolder) / "Box";
    // The plan keeps the order of the kinds and undoes the renaming: H.M2X goes to plain H, and
    // pictures lose their Box^+^ prefix. The .bmp gets no step.
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, fs::path>>{
                         {"Run1.rst", app("Run1.rst")},
                         {"D1.svu", app("D1.svu")},
                         {"Box.M1X", fs::path(folders.MC_FilesFolder) / "Box"},
                         {"H.M2X", fs::path(folders.MaterialFilesFolder) / "H"},
                         {"BK7.S2X", fs::path(folders.SubstrateFilesFolder) / "BK7"},
                         {"Box.ssf", fs::path(folders.DMMC_FilesFolder) / "Box.ssf"},
                         {"H.M3X", fs::path(folders.DM_MaterialFilesFolder) / "H"},
                         {"H.txt", fs::path(folders.DMMC_FilesFolder) / "H.txt"},
                         {"Box^+^a.jpg", images / "a.jpg"},
                         {"Box^+^b.JPEG", images / "b.JPEG"},
                     }));
    EXPECT_FALSE(plan.imageFolderMissing);

    // No picture folder exists for this machine, while the constructor made one for Box.
    choice.machine = "Elsewhere";
    EXPECT_TRUE(planPackageCopy(folders, scratch, choice).imageFolderMissing);

    // A member that is gone leaves its target as it was; a read-only target is replaced and
    // left writable.
    const fs::path scratchFolder = folders.NetZipFolder;
    writeText(scratchFolder / "H.M2X", "new H");
    // The first step has its scratch file and the second does not, so the error comes after one
    // copy has already been made.
    const PackageCopyPlan two{{{"H.M2X", fs::path(folders.MaterialFilesFolder) / "H"},
                               {"Gone.M2X", fs::path(folders.MaterialFilesFolder) / "L"}},
                              false};
    const auto before = readFileBytes(fs::path(folders.MaterialFilesFolder) / "L");
    setReadOnly(fs::path(folders.MaterialFilesFolder) / "H", true);
    // The missing member throws, but the finished copy of H is not undone: it holds the new bytes,
    // and L keeps its old ones.
    EXPECT_THROW(carryOutPackageCopy(scratchFolder, two), FileIoError);
    EXPECT_EQ(readFileBytes(fs::path(folders.MaterialFilesFolder) / "H"), bytesOf("new H"));
    EXPECT_FALSE(isReadOnly(fs::path(folders.MaterialFilesFolder) / "H"));
    EXPECT_EQ(readFileBytes(fs::path(folders.MaterialFilesFolder) / "L"), before);
}
