// Upload and download of transfer packages through their dialogs, from one program folder to
// another, and the refusals of packages that are not ours.
#include "app/TFrmDownload.h"
#include "app/TFrmUpload.h"

#include "app/TMainForm.h"
#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "design/DesignFile.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MdiChild.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/ProgramFolderCopy.h"
#include "support/TempFolder.h"
#include "support/TestLibrary.h"
#include "support/ZipFixture.h"
#include "support/FailingWrites.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// These texts are compared letter for letter with what the dialogs show, spelling included, so the
// wording can only be changed in both places together. The upload text may be followed by a list
// of what was left out, and the refusal by its cause; tests that expect such an addition compare
// only the beginning.
const QString kUploaded = QStringLiteral("Files have been succesfully uploaded.");
const QString kCopied = QStringLiteral("Files have been succesfully copied.");
const QString kRefused = QStringLiteral(
    "The file you tried to download is not compatible with Stratavue *.ZIP file format. Operation Canceled.");

// Turns a short text into file content, for files whose bytes only have to arrive unchanged.
std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Every file under root by its relative path, except the scratch folder's.
std::map<std::string, std::vector<std::uint8_t>> snapshot(const fs::path& root)
{
    // A map sorts by path, so two snapshots compare equal whatever order the directory was walked
    // in. Folders are not recorded, so a new empty folder goes unnoticed here.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        // rfind with position 0 is a test for a prefix: zavi/NetZip/stale.M2X is found at 0 and
        // skipped. The scratch folder may change while a package is opened, and tests check
        // separately that it ends up empty. The shift raises the read limit to 1 GiB, enough for
        // any file of the program folder copy.
        if (entry.is_regular_file() && relative.rfind("zavi/NetZip/", 0) != 0)
            files[relative] = readFileBytes(entry.path(), std::uintmax_t{1} << 30);
    }
    return files;
}

// Two installations: the sender holds run sheet Run1 on design D1 (H, L and M on both sides, on
// Glass between AIR media, 550 nm over 400 to 700 nm) and machine Box (sources H, L, M; monitor
// material H with notes; pictures front.jpeg, side.jpg and old.bmp). The receiver is a program
// folder as shipped.
class TransferDialogsTest : public testing::Test
{
protected:
    TransferDialogsTest()
    {
        // Taken before the first setDataFolders, so that the destructor can put back what was
        // current before the test.
        m_previous = dataFolders();
        sender = deriveDataFolders(m_sender.root().toStdString());
        receiver = deriveDataFolders(m_receiver.root().toStdString());
        // The sender is current while its files are made; upload and browse switch to their own
        // side later.
        setDataFolders(sender);
        // These entries cover the design's 400 to 700 nm, otherwise the upload would refuse them.
        // One test replaces L with a narrower entry to cause just that.
        for (const char* m : {"H", "L", "M"})
            writeConstantEntry(sender.MaterialFilesFolder, m, 2.0, 0.0);
        for (const char* s : {"AIR", "Glass"})
            writeConstantEntry(sender.SubstrateFilesFolder, s, 1.5, 0.0);
        // A record is not one layer. Settings, layers of both sides and media share the same rows
        // in different fields: record 2 holds the 550 nm as well as the third layer of the first
        // side and of the second.
        DesignRecords records(25);
        records[2].designParam = 550;
        records[4].designParam = 700;
        records[5].designParam = 400;
        // The layer counts, 4 and 3, have to match the two lists below.
        records[6].designInt = 4;
        records[7].designInt = 3;
        const char* firstSide[] = {"H", "L", "M", "H"};
        const char* secondSide[] = {"M", "L", "H"};
        for (int i = 0; i < 4; ++i)
            records[i].layerFS.material = firstSide[i];
        for (int i = 0; i < 3; ++i)
            records[i].layerSS.material = secondSide[i];
        records[12].formulaFS = "AIR";
        records[13].formulaFS = "Glass";
        records[14].formulaFS = "AIR";
        // Called once the layers and media are in place, as the tallies are worked out from the
        // records.
        setDesignRecordTallies(records);
        writeDesignFile(sender.AppFilesFolder + "D1.svu", records);
        RunSheetData sheet;
        // These names tie the set together: the run sheet leads to its design and its machine, and
        // the upload dialog offers Run1 only under Box.
        sheet.designName = "D1";
        sheet.machineName = "Box";
        writeRunSheetFile(sender.AppFilesFolder + "Run1.rst", sheet);
        MachineConfigData box;
        // One source for each material that the design uses.
        box.sources = {{"S1", "H", 0, 1.0, 1.0}, {"S2", "L", 0, 1.0, 1.0}, {"S3", "M", 0, 1.0, 1.0}};
        writeMachineConfigRecords(sender.MC_FilesFolder + "Box", assembleMachineConfigRecords(box));
        fs::create_directories(sender.DMMC_FilesFolder);
        // Plain words are enough as content here, because these files are carried as bytes and
        // compared as bytes.
        writeFileAtomically(sender.DMMC_FilesFolder + "Box.ssf", bytesOf("source sensor"));
        writeFileAtomically(sender.DM_MaterialFilesFolder + "H", bytesOf("monitor material H"));
        writeFileAtomically(sender.DMMC_FilesFolder + "H.txt", bytesOf("notes of H"));
        fs::create_directories(sender.MachineImagesFolder + "Box");
        // Three extensions, because the two directions differ: all three pictures go into the
        // package, but old.bmp is not copied out of it.
        for (const char* picture : {"front.jpeg", "side.jpg", "old.bmp"})
            writeFileAtomically(sender.MachineImagesFolder + "Box/" + picture, bytesOf(picture));
        // Stands in for the folder dialog and always answers with the network folder. It holds a
        // pointer to this fixture, so the destructor has to remove it.
        TFrmUpload::chooseFolder = [this](QWidget*, const QString&) {
            return QString::fromStdString(m_network.path().string());
        };
    }
    ~TransferDialogsTest() override
    {
        // Both functions are static and would otherwise stay set for the next test, the first of
        // them pointing to a fixture that no longer exists.
        TFrmUpload::chooseFolder = nullptr;
        TFrmDownload::choosePackage = nullptr;
        setDataFolders(m_previous);
    }

    // The package takes the name of the run sheet, with the extension in capitals.
    fs::path packagePath() const { return m_network / "Run1.ZIP"; }

    // Chooses Box and Run1, ticks every box, picks the network folder and uploads.
    void upload()
    {
        // A test may have switched to the receiver before, so the sender is made current again.
        setDataFolders(sender);
        TFrmUpload dialog;
        dialog.FormActivate();
        dialog.CB1->setCurrentIndex(dialog.CB1->findText("Box"));
        dialog.CB1Click();
        dialog.CB2->setCurrentIndex(dialog.CB2->findText("Run1"));
        // Clicking the first box, the run sheet, also ticks the second, its design. The click on
        // the second then does not untick it, since a ticked run sheet holds its design, so the
        // loop ends with every box ticked.
        for (QCheckBox* box : dialog.CBox)
            box->click();
        dialog.JvXPB1Click();
        // Upload opens only after a location has been chosen. A failure here leaves this helper
        // but not the calling test, which then fails on the package it does not find.
        ASSERT_TRUE(dialog.JvXPB2->isEnabled());
        dialog.JvXPB2Click();
    }

    // Opens the package in the receiver's download dialog.
    void browse(TFrmDownload& dialog, const fs::path& package)
    {
        setDataFolders(receiver);
        // The path is captured by value, because the function is static and remains set after this
        // helper has returned. Browsing is expected to start in the home folder on every call.
        TFrmDownload::choosePackage = [package](QWidget*, const QString& start) {
            EXPECT_EQ(start, QDir::homePath());
            return QString::fromStdString(package.string());
        };
        // Clears the dialog for a new package, so one dialog can be used for several calls; the
        // click then chooses and reads the package in one go.
        dialog.FormActivate();
        dialog.JvXPB1Click();
    }

    // The sender's file and the receiver's copy of it are byte-identical.
    void expectCopied(const std::string& senderPath, const std::string& receiverPath)
    {
        // Checked first, so that a missing copy is reported by its path and not as a failed read.
        ASSERT_TRUE(fs::exists(receiverPath)) << receiverPath;
        EXPECT_EQ(readFileBytes(receiverPath), readFileBytes(senderPath)) << receiverPath;
    }

    void expectEverythingCopied()
    {
        // Pictures are left out here because they are copied only when the receiver already has
        // the machine's image folder; tests that create it check them on their own.
        expectCopied(sender.AppFilesFolder + "Run1.rst", receiver.AppFilesFolder + "Run1.rst");
        expectCopied(sender.AppFilesFolder + "D1.svu", receiver.AppFilesFolder + "D1.svu");
        expectCopied(sender.MC_FilesFolder + "Box", receiver.MC_FilesFolder + "Box");
        for (const char* m : {"H", "L", "M"})
            expectCopied(sender.MaterialFilesFolder + m, receiver.MaterialFilesFolder + m);
        expectCopied(sender.DMMC_FilesFolder + "Box.ssf", receiver.DMMC_FilesFolder + "Box.ssf");
        expectCopied(sender.DM_MaterialFilesFolder + "H", receiver.DM_MaterialFilesFolder + "H");
        expectCopied(sender.DMMC_FilesFolder + "H.txt", receiver.DMMC_FilesFolder + "H.txt");
    }

    ProgramFolderCopy m_sender;
    ProgramFolderCopy m_receiver;
    TempFolder m_network{"network"};
    DataFolders m_previous, sender, receiver;
    RecordingMessageResponder messages;
};

} // namespace

TEST_F(TransferDialogsTest, UploadWritesThePackageAndReplacesItOnlyWhenComplete)
{
    setDataFolders(sender);
    // A leftover of an earlier run. FormActivate must clear it away.
    writeFileAtomically(sender.NetZipFolder + "stale", bytesOf("left over"));
    TFrmUpload dialog;
    dialog.FormActivate();
    EXPECT_TRUE(scratchFileNames(sender.NetZipFolder).empty());
    dialog.CB1->setCurrentIndex(dialog.CB1->findText("Box"));
    dialog.CB1Click();
    // Choosing the machine fills the second list with the run sheets made for it, and Box has just
    // one.
    EXPECT_EQ(dialog.CB2->count(), 1);
    dialog.CB2->setCurrentIndex(0);
    // A ticked run sheet keeps its design ticked.
    dialog.CBox[0]->click();
    EXPECT_TRUE(dialog.CBox[1]->isChecked());
    dialog.CBox[1]->click();
    EXPECT_TRUE(dialog.CBox[1]->isChecked());
    // No location, no upload.
    EXPECT_FALSE(dialog.JvXPB2->isEnabled());
    dialog.JvXPB1Click();
    EXPECT_TRUE(dialog.JvXPB2->isEnabled());

    // Starts at 2 because the run sheet and its design are already ticked by the steps above.
    for (std::size_t i = 2; i < kPackageContentCount; ++i)
        dialog.CBox[i]->click();
    dialog.JvXPB2Click();
    ASSERT_EQ(messages.texts(), (std::vector<QString>{kUploaded}));
    const std::vector<std::uint8_t> archive = readFileBytes(packagePath());
    std::vector<std::string> names;
    for (const auto& member : TransferPackage::storedMembers(archive)) {
        names.push_back(member.name);
        EXPECT_EQ(member.encryption, ZIP_EM_AES_256) << member.name;
    }
    // Sorted so that the comparison does not depend on the order in which the members were
    // written.
    std::sort(names.begin(), names.end());
    // Extensions keep apart files that have the same name on disk: H is both a library material,
    // H.M2X, and a monitor material, H.M3X. A picture carries its folder in its name, joined by
    // ^+^, as members have no paths. The substrates AIR and Glass are not packed.
    EXPECT_EQ(names, (std::vector<std::string>{"Box.M1X", "Box.ssf", "Box^+^front.jpeg", "Box^+^old.bmp",
                                               "Box^+^side.jpg", "D1.svu", "H.M2X", "H.M3X", "H.txt", "L.M2X",
                                               "M.M2X", "Run1.rst"}));
    const TransferPackage package =
        TransferPackage::read(packagePath(), AccessCodes::TransferPackagePassword);
    EXPECT_EQ(package.find("Box^+^side.jpg")->bytes,
              readFileBytes(sender.MachineImagesFolder + "Box/side.jpg"));

    // A second upload replaces the first.
    writeFileAtomically(sender.DMMC_FilesFolder + "H.txt", bytesOf("newer notes"));
    messages.clear();
    dialog.JvXPB2Click();
    EXPECT_EQ(messages.texts(), (std::vector<QString>{kUploaded}));
    EXPECT_EQ(TransferPackage::read(packagePath(), AccessCodes::TransferPackagePassword).find("H.txt")->bytes,
              bytesOf("newer notes"));

    // A write that fails leaves the earlier package as it was.
    const std::vector<std::uint8_t> before = readFileBytes(packagePath());
    // Again new content, so that a package written in spite of the failure would differ from the
    // bytes kept in before.
    writeFileAtomically(sender.DMMC_FilesFolder + "H.txt", bytesOf("newest notes"));
    messages.clear();
    {
        const FailingWrites failing;
        dialog.JvXPB2Click();
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(readFileBytes(packagePath()), before);

    // A material that does not cover the design: the message and no package.
    fs::remove(packagePath());
    // L now starts at 450 nm while the design starts at 400. L is used on both sides, but a single
    // message appears and names the first side.
    writeConstantEntry(sender.MaterialFilesFolder, "L", 2.0, 0.0, 450, 2000);
    messages.clear();
    dialog.JvXPB2Click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages.texts()[0].toStdString(), itemOutOfRangeMessage("The First Side material  ' ", "L"));
    EXPECT_FALSE(fs::exists(packagePath()));
}

TEST_F(TransferDialogsTest, DownloadShowsThePackageAndCopiesItByteForByte)
{
    upload();
    // A read-only library file of the same name is replaced, and the copy is writable.
    writeFileAtomically(receiver.MaterialFilesFolder + "H", bytesOf("older H"));
    setReadOnly(receiver.MaterialFilesFolder + "H", true);
    // Pictures are copied only into an image folder that exists already, so it is made here for
    // the checks of the pictures below.
    fs::create_directories(receiver.MachineImagesFolder + "Box");

    TFrmDownload dialog;
    messages.clear();
    browse(dialog, packagePath());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(
        messages.texts()[0].startsWith("Files have been succesfully downloaded. \r\n\r\nPlease make sure"));
    EXPECT_EQ(dialog.JvEdit1->text(), "Run1.ZIP");
    EXPECT_EQ(dialog.JvEdit2->text(), "Box");
    EXPECT_EQ(dialog.JvEdit3->text(), "Run1");
    EXPECT_EQ(dialog.JvEdit4->text(), "D1");
    // Two rows of boxes: CBox tells what the package contains, and CBoxC is the user's choice of
    // what to copy. With a full package both start ticked.
    for (std::size_t i = 0; i < kPackageContentCount; ++i) {
        EXPECT_TRUE(dialog.CBox[i]->isChecked()) << i;
        EXPECT_TRUE(dialog.CBoxC[i]->isChecked() && dialog.CBoxC[i]->isEnabled()) << i;
    }
    EXPECT_FALSE(dialog.Panel2->isEnabled());
    EXPECT_TRUE(dialog.JvXPB2->isEnabled());

    // No run sheet without its design.
    dialog.CBoxC[1]->click();
    EXPECT_FALSE(dialog.CBoxC[0]->isChecked());
    dialog.CBoxC[0]->click();
    EXPECT_FALSE(dialog.CBoxC[0]->isChecked());
    dialog.CBoxC[1]->click();
    dialog.CBoxC[0]->click();
    EXPECT_TRUE(dialog.CBoxC[0]->isChecked());

    messages.clear();
    dialog.JvXPB2Click();
    EXPECT_EQ(messages.texts(), (std::vector<QString>{kCopied}));
    expectEverythingCopied();
    EXPECT_FALSE(isReadOnly(receiver.MaterialFilesFolder + "H"));
    expectCopied(sender.MachineImagesFolder + "Box/front.jpeg",
                 receiver.MachineImagesFolder + "Box/front.jpeg");
    expectCopied(sender.MachineImagesFolder + "Box/side.jpg", receiver.MachineImagesFolder + "Box/side.jpg");
    // The picture is in the package, as the upload test shows, but the copy takes only the two
    // JPEG files.
    EXPECT_FALSE(fs::exists(receiver.MachineImagesFolder + "Box/old.bmp"));
    EXPECT_TRUE(scratchFileNames(receiver.NetZipFolder).empty());

    // A second Copy changes nothing.
    EXPECT_FALSE(dialog.JvXPB2->isEnabled());
    // The handler is called directly although its button is disabled, so it has to notice by
    // itself that the package has been used up: no message and no file changed.
    const auto after = snapshot(m_receiver.root().toStdString());
    messages.clear();
    dialog.JvXPB2Click();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(snapshot(m_receiver.root().toStdString()), after);
}

TEST_F(TransferDialogsTest, UploadWithoutAMonitorFileWritesThePackageAndSaysWhatItLeftOut)
{
    // Removed before the upload, which reads the files when it builds the package. The box for
    // this item is still ticked, so the gap has to be reported to the user.
    fs::remove(sender.DMMC_FilesFolder + "Box.ssf");
    messages.clear();
    upload();
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith(kUploaded));
    EXPECT_TRUE(messages.texts()[0].contains("Deposition Monitor Machine Configuration"));
    const TransferPackage package = TransferPackage::read(packagePath(), AccessCodes::TransferPackagePassword);
    // find returns a null pointer for a member that is not in the package.
    EXPECT_EQ(package.find("Box.ssf"), nullptr);
    EXPECT_NE(package.find("Run1.rst"), nullptr);
}

TEST_F(TransferDialogsTest, CopyAsksBeforeReplacingTheRunSheetOpenInItsWindow)
{
    upload();
    QMdiArea area;
    ChildRegistry registry(&area);
    // A plain child window is enough: the question depends on the kind of the window and the name
    // of the run sheet it was opened with, not on its content.
    registry.setFactory(ChildKind::RunSheet, [] { return new MdiChild(ChildKind::RunSheet); });
    registry.NewRunSheetFlag = 1;
    ASSERT_NE(registry.CreateMDI_RunSheet(QStringLiteral("Run1")), nullptr);
    // Different from the sender's file, so that the checks can tell a kept file from a replaced
    // one.
    writeFileAtomically(receiver.AppFilesFolder + "Run1.rst", bytesOf("the open run sheet"));

    TFrmDownload dialog;
    browse(dialog, packagePath());
    // No: nothing is copied and the package stays ready.
    messages.clear();
    messages.queueAnswer(MessageAnswer::No);
    dialog.JvXPB2Click();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Question);
    EXPECT_TRUE(messages.texts()[0].contains("Run1"));
    EXPECT_EQ(readFileBytes(receiver.AppFilesFolder + "Run1.rst"), bytesOf("the open run sheet"));
    // After No the package has to stay loaded; otherwise the Yes further down would have nothing
    // to copy.
    EXPECT_TRUE(dialog.JvXPB2->isEnabled());
    // Yes: the copy goes ahead.
    messages.clear();
    messages.queueAnswer(MessageAnswer::Yes);
    dialog.JvXPB2Click();
    // The question is the first message this time, so the result is looked for at the end of the
    // list.
    EXPECT_EQ(messages.texts().back(), kCopied);
    expectCopied(sender.AppFilesFolder + "Run1.rst", receiver.AppFilesFolder + "Run1.rst");
}

TEST_F(TransferDialogsTest, ImagesWithoutTheMachinesFolderAreLeftOutWithAMessage)
{
    upload();
    TFrmDownload dialog;
    browse(dialog, packagePath());
    messages.clear();
    dialog.JvXPB2Click();
    // The receiver has no image folder for Box, because this test does not create one. The text is
    // compared whole and in its exact spelling.
    const std::string missing =
        "The Machine configuration  ' Box 'doesn't exist. Downloaded images cann't be copied "
        "to a non-existant Machine Image folder. If some other files have been checked on "
        "the list of downloaded files, they will be copied.";
    // The order counts: first the notice about the pictures, then the result of the copy, which
    // goes on with everything else. The missing folder must not be created on the way.
    ASSERT_EQ(messages.texts().size(), 2u);
    EXPECT_EQ(messages.texts()[0].toStdString(), missing);
    EXPECT_EQ(messages.texts()[1], kCopied);
    expectEverythingCopied();
    EXPECT_FALSE(fs::exists(receiver.MachineImagesFolder + "Box"));
}

TEST_F(TransferDialogsTest, ATraditionallyEncryptedPackageOpensAndCopiesAlike)
{
    // The package is built without the dialog, because the encryption can be chosen only in write;
    // the dialog's own uploads use AES. The file also gets a lower-case extension, which has to
    // open just the same.
    UploadRequest request{"Box", "Run1", {}};
    request.contents.fill(true);
    const UploadBuild build = buildUploadPackage(sender, request);
    ASSERT_FALSE(build.refusal);
    const fs::path package = m_network / "Old.zip";
    build.package.write(package, AccessCodes::TransferPackagePassword, PackageEncryption::TraditionalPkware);
    // Makes sure that the package really has the older encryption. Otherwise the rest would only
    // repeat the AES test.
    for (const auto& member : TransferPackage::storedMembers(readFileBytes(package)))
        ASSERT_EQ(member.encryption, ZIP_EM_TRAD_PKWARE);

    fs::create_directories(receiver.MachineImagesFolder + "Box");
    TFrmDownload dialog;
    browse(dialog, package);
    EXPECT_EQ(dialog.JvEdit3->text(), "Run1");
    messages.clear();
    dialog.JvXPB2Click();
    EXPECT_EQ(messages.texts(), (std::vector<QString>{kCopied}));
    expectEverythingCopied();
    expectCopied(sender.MachineImagesFolder + "Box/front.jpeg",
                 receiver.MachineImagesFolder + "Box/front.jpeg");
}

TEST_F(TransferDialogsTest, PackagesNotOursAreRefusedWithoutTouchingAnything)
{
    const std::string password = AccessCodes::TransferPackagePassword;
    // A member as our own upload would encrypt it, so that a case built from it can fail only by
    // its name or its content.
    const auto ours = [&](const std::string& name, const std::string& content = "data") {
        return ZipFixtureMember{name, content, ZIP_EM_AES_256, password};
    };
    struct Case
    {
        const char* what;
        std::vector<ZipFixtureMember> members;
        const char* cause; // named in the refusal
    };
    const char* outside = "outside the data folders";
    // Several cases put a good member beside the bad one, because a single bad member has to
    // refuse the whole package. MC^+^.. would split into the folder MC and the file name .., and
    // ThirteenChars is a library name of thirteen characters. The cause column holds just the part
    // of the message that tells the cases apart.
    const std::vector<Case> cases = {
        {"unencrypted", {{"Run1.rst", "data", ZIP_EM_NONE, ""}, {"H.M2X", "data", ZIP_EM_NONE, ""}}, "of ours"},
        {"one plain member", {ours("Run1.rst"), {"H.M2X", "data", ZIP_EM_NONE, ""}}, "of ours"},
        {"parent folder", {ours("Run1.rst"), ours("../x.M2X")}, outside},
        {"absolute", {ours("/x.M2X")}, outside},
        {"sub folder", {ours("sub/x.M2X")}, outside},
        {"image name", {ours("MC^+^..")}, outside},
        {"long library name", {ours("ThirteenChars.M2X")}, outside},
        {"another password, AES", {{"Run1.rst", "data", ZIP_EM_AES_256, "another password"}}, "wrong password"},
        {"another password, PKWARE", {{"Run1.rst", "data", ZIP_EM_TRAD_PKWARE, "another password"}}, "password"},
        {"empty member", {ours("Run1.rst"), ours("H.M2X", "")}, "empty"},
    };
    const auto before = snapshot(m_receiver.root().toStdString());
    // One dialog for every case, so a refusal also has to leave it ready for the next package.
    TFrmDownload dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path package = m_network / "Bad.zip";
        writeFileAtomically(package, zipFixtureArchive(c.members));
        setDataFolders(receiver);
        // A leftover that looks like a material of a package. It must be gone after the refusal,
        // and as snapshot skips this folder the comparison below is not disturbed by it.
        writeFileAtomically(receiver.NetZipFolder + "stale.M2X", bytesOf("from before"));
        messages.clear();
        browse(dialog, package);
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_TRUE(messages.texts()[0].startsWith(kRefused));
        EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8(c.cause))) << messages.texts()[0].toStdString();
        EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(scratchFileNames(receiver.NetZipFolder).empty());
        EXPECT_FALSE(dialog.JvXPB2->isEnabled());
        EXPECT_EQ(snapshot(m_receiver.root().toStdString()), before);
    }
}

TEST_F(TransferDialogsTest, CopyToTheMonitorAsksForAUser)
{
    upload();
    fs::create_directories(receiver.MachineImagesFolder + "Box");
    TFrmDownload dialog;
    // Makes the dialog believe that the Deposition Monitor is in front, which is the condition for
    // asking for a name and password before the copy.
    dialog.monitorOnTop = [] { return true; };
    browse(dialog, packagePath());
    const auto before = snapshot(m_receiver.root().toStdString());
    // The wrong password comes first, so the second round also shows that a refusal keeps the
    // package loaded and the same dialog can still copy it.
    for (const auto& [name, secret, copies] :
         {std::tuple{"USER2", "wrong", false}, std::tuple{"USER2", "user2", true}}) {
        SCOPED_TRACE(secret);
        // Runs in place of the modal loop: the password dialog is passed in, filled and confirmed,
        // and its result goes back to the caller. The cast to a reference throws if some other
        // dialog is opened.
        ModalRunnerScope runner([&](QDialog& shown) {
            auto& password = dynamic_cast<TFrmDMpswd&>(shown);
            password.show();
            EXPECT_EQ(password.JvgLabel1->text(), "Please type your user name and password to copy");
            EXPECT_EQ(password.JvgLabel2->text(), "selected files to the Deposition Monitor");
            password.UserName->setText(name);
            password.Password->setText(secret);
            password.OkButton->click();
            return password.result();
        });
        messages.clear();
        dialog.JvXPB2Click();
        if (copies) {
            EXPECT_EQ(messages.texts(), (std::vector<QString>{kCopied}));
            expectEverythingCopied();
        } else {
            EXPECT_EQ(messages.texts(), (std::vector<QString>{kRefusedCredentials}));
            // Compared with the snapshot taken before the first round; a refused user must not
            // leave even one file changed.
            EXPECT_EQ(snapshot(m_receiver.root().toStdString()), before);
        }
    }
}

TEST_F(TransferDialogsTest, TheToolsMenuOpensBothDialogs)
{
    MainFormEnvironment environment;
    environment.programFolder = m_sender.root();
    TMainForm form(environment);
    // Stopped so that the main window's timer cannot run in between while the dialogs are tested.
    form.Timer1->setEnabled(false);
    std::vector<QString> shown;
    // Notes the title and closes the dialog at once, so trigger returns without a user.
    ModalRunnerScope runner([&](QDialog& dialog) {
        shown.push_back(dialog.windowTitle());
        dialog.reject();
        return dialog.result();
    });
    // Each item is triggered twice. Four titles show that the dialog opens again after it was
    // closed, and the counts below show that the second opening did not leave a second dialog in
    // the main window.
    for (QAction* item : {form.Upload, form.Download}) {
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        item->trigger();
    }
    EXPECT_EQ(shown, (std::vector<QString>{"Upload Data to Network", "Upload Data to Network",
                                           "Download File from Network", "Download File from Network"}));
    EXPECT_EQ(form.findChildren<TFrmUpload*>().size(), 1);
    EXPECT_EQ(form.findChildren<TFrmDownload*>().size(), 1);
}
