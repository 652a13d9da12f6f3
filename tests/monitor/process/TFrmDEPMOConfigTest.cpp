// The monitor window's machine configuration by real clicks: choosing a machine, saving the
// hardware pages, the controller configuration page's Read buttons and, against the controller
// simulator, uploading both lists until the stamp indicators light.
#include "app/TMainForm.h"
#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/SourceSensorFile.h"
#include "link/LinkEndpoint.h"
#include "monitor/config/ControllerConfigPage.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/config/SourcesPage.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SourceSensorConfiguration.h"
#include "monitor/process/TFrmDEPMO.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/LedIndicator.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FakeSerialPort.h"
#include "support/FreeTcpPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"
#include "support/MonitorTestHost.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Name and password pairs with which the tests answer the login prompts. The service pair has an
// empty name, and that combination is handled differently from an account.
const std::pair<QString, QString> kUser = kUserPair;
const std::pair<QString, QString> kAdmin{"ADMIN", "admin"};
const std::pair<QString, QString> kService{"", AccessCodes::ServiceMasterPassword};

// A source/sensor file as a first save writes it: defaults everywhere.
std::vector<TSourceSensorRecord> defaultRecords()
{
    // Only the first 16 of the 32 records get a time: rows 8 to 11 hold 01:30, rows 12 and 13 hold
    // 02:00, the other ones 01:00. Rows 16 to 31 keep the record's own defaults.
    std::vector<TSourceSensorRecord> records(32);
    for (std::size_t i = 0; i < 16; ++i)
        records[i].TimeText = i >= 8 && i < 12 ? "  01:30" : i == 12 || i == 13 ? "  02:00" : "  01:00";
    for (std::size_t i = 0; i < 5; ++i)
        records[i].RelayTime = 1.0;
    return records;
}

// A click on a check box's or radio button's indicator.
void clickIndicator(QAbstractButton* button)
{
    // The click is aimed at the left edge, because the centre of a wide button can lie beyond its
    // indicator and label, where Qt ignores it. An indicator 13 pixels wide is clicked at x = 7.
    const int indicator = button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(indicator / 2 + 1, button->height() / 2));
}

// A program folder with the machine "Box" (sources MAT1, MAT1, MAT2; a monitor material file for
// MAT1 only) and the main window over it; the menu timer is ticked by hand.
class MonitorConfigTest : public ::testing::Test
{
protected:
    MonitorConfigTest()
    {
        // The access flags are global to the process, so a login made by an earlier test would
        // otherwise still count here.
        hardwareAccess() = {};
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        // With the timer stopped, whatever its tick updates changes only when a test calls
        // Timer1Timer() itself.
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "No";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        machine.sources.push_back({"Gun 2", "MAT1", 0x0000FF, 1.0, 1.0});
        machine.sources.push_back({"Gun 3", "MAT2", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "Box", assembleMachineConfigRecords(machine));
        writeMachineConfigRecords(f.MC_FilesFolder + "Other", assembleMachineConfigRecords(machine));
        writeMonitorMaterial(f.DM_MaterialFilesFolder + "MAT1", newMonitorMaterialRecords());
        // Only the folder is made, not the machine's .ssf file. Each test decides whether that
        // file is valid, broken or absent.
        fs::create_directories(f.DMMC_FilesFolder);
        ssf = f.DMMC_FilesFolder + "Box.ssf";
        socket = uniqueSocketName("depmocfg").toStdString();
        // The factory runs when the monitor is opened, not here, and reads the fixture's members
        // at that time. It must therefore not be called after the fixture is gone.
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, QString::fromStdString(socket),
                                   uniqueSocketName("nocompanion"), probePort);
        });
    }

    // Call this before openMonitor(): the tests expect the default machine to be loaded already
    // when the window has opened.
    void setDefaultMachine(const std::string& name)
    {
        changeSettingsFile(settingsFilePath(),
                           [&](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, name); });
    }

    // Gives null when no child window opened or when the top one is of another type, so callers
    // assert the result before using it.
    TFrmDEPMO* openMonitor()
    {
        form->DepositionMonitor1Click();
        return dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    }

    std::string firstMessage() const
    {
        return messages.texts().empty() ? std::string() : messages.texts().front().toStdString();
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock clock;
    std::string ssf;
    std::string socket;
    std::uint16_t probePort = freeTcpPort();
};

TEST_F(MonitorConfigTest, ChoosingAMachineListsItsMaterialsAndFitsItsPictureWithoutReadingItsFile)
{
    // With no default machine the window opens without loading one, so the checks below see only
    // what choosing in the list does.
    setDefaultMachine("");
    const DataFolders& f = dataFolders();
    fs::create_directories(f.MachineImagesFolder + "Box");
    QImage picture(1000, 500, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(f.MachineImagesFolder + "Box/Chamber.jpeg"), "JPEG"));
    // 100 bytes are less than a single record of 128, so reading this file could not yield a valid
    // configuration.
    writeFileAtomically(ssf, std::vector<std::uint8_t>(100, 7)); // not a source/sensor file

    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    MaterialsFilesPage* page = monitor->materialsPage;
    const auto chooseMachine = [page](const QString& name) {
        // value(0) gives null when the name is not listed. The assertion below then leaves only
        // this lambda, not the whole test, but it still marks the test as failed.
        QListWidgetItem* item = page->FileListBox1->findItems(name, Qt::MatchExactly).value(0);
        ASSERT_NE(item, nullptr);
        // The item's rectangle is in viewport coordinates, so the click has to go to the viewport
        // and not to the list itself.
        QTest::mouseClick(page->FileListBox1->viewport(), Qt::LeftButton, {},
                          page->FileListBox1->visualItemRect(item).center());
    };
    chooseMachine("Box");
    // The picture is loaded in the background; the frame's geometry is final only when loading has
    // ended.
    ASSERT_TRUE(QTest::qWaitFor([page] { return !page->previewLoading(); }, kHangMs));
    ASSERT_EQ(page->JvCheckLB1->count(), 3);
    EXPECT_EQ(page->JvCheckLB1->item(0)->text(), "MAT1");
    EXPECT_EQ(page->JvCheckLB1->item(1)->text(), "MAT1");
    // A material is checked when its monitor material file exists. Both MAT1 rows share the one
    // file, and MAT2 has none.
    EXPECT_EQ(page->JvCheckLB1->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(page->JvCheckLB1->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(page->JvCheckLB1->item(2)->checkState(), Qt::Unchecked);
    // The preview: 1000 x 500 gives 262 x 175 at (372, 78) of the rule's box.
    EXPECT_EQ(page->Pict_Frame->geometry(), QRect(0, 68, 262, 175));
    EXPECT_TRUE(page->Image3->isVisibleTo(page));
    EXPECT_TRUE(monitor->PageControl1->isTabVisible(TFrmDEPMO::ImagesPage));
    // The broken .ssf was not read: no message, default tables, no machine loaded.
    EXPECT_TRUE(messages.texts().empty()) << firstMessage();
    EXPECT_TRUE(monitor->sourceSensorConfig().NoMachineLoaded);
    EXPECT_EQ(monitor->state().FileLastIOAssignment, "yyy");

    chooseMachine("Other");
    // The test made an image folder for "Box" only, so this one was created by choosing the
    // machine.
    EXPECT_TRUE(fs::is_directory(f.MachineImagesFolder + "Other"));
    // Without a picture the frame takes the whole 262 x 311 area. The picture's frame above was
    // centred in that height: (311 - 175) / 2 = 68.
    EXPECT_EQ(page->Pict_Frame->geometry(), QRect(0, 0, 262, 311));
    EXPECT_FALSE(page->Image3->isVisibleTo(page));
}

TEST_F(MonitorConfigTest, SaveOnTheSourcesPageWritesTheFileAndRebuildsTheControllerLists)
{
    setDefaultMachine("Box");
    writeSourceSensorFile(ssf, defaultRecords());
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_FALSE(monitor->sourceSensorConfig().NoMachineLoaded) << firstMessage();
    PasswordAnswers answers{{kUser, kAdmin}};
    clickTab(monitor->PageControl1, TFrmDEPMO::SourcesPage_);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::SourcesPage_);
    // Opening the page and unlocking the sources each ask for a login, which uses up the two
    // answers in order.
    form->UnlockSource1->trigger();
    const SourcesPage::SourceControls& source1 = monitor->sourcesPage->sources[0];
    clickIndicator(source1.positions->button(2)); // "8"
    clickIndicator(source1.shutter);
    clickIndicator(source1.voltage->button(1)); // "5"
    // The Save button is enabled by the menu timer's tick, so without this call it would not yet
    // react to the changed settings.
    form->Timer1Timer();
    ASSERT_TRUE(monitor->Save_MC2->isEnabled());
    clickButton(monitor->Save_MC2);

    // The file was written before the window opened, so saving has to ask exactly once before
    // replacing it.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "The Deposition Monitor Machine Configuration file ' Box ' already "
                                   "exists. Do you want to overwrite it ?");
    const auto records = readSourceSensorFile(ssf);
    // The record holds the index of the chosen button, not its caption: 2 stands for "8" and 1 for
    // "5".
    EXPECT_EQ(records[0].CruciblePositions, 2);
    EXPECT_EQ(records[0].ControlVoltage, 1);
    EXPECT_EQ(records[0].SourceShutter, 1);
    for (int row : {0, 1, 2})
        EXPECT_EQ(records[std::size_t(row)].OutputFunction, "SRC 1 SET Pos");
    EXPECT_EQ(records[0].RelayFunction, "SRC 1 Shutter");
    // This field takes the stamp of an I/O upload, as the upload test shows. Saving alone leaves
    // it empty.
    EXPECT_EQ(records[15].RelayFunction, "");
    EXPECT_EQ(records[0].TimeText, "  01:00");
    ControllerConfigPage* page = monitor->controllerConfigPage;
    // Saving also refreshes the controller page's lists; no upload or page change is needed for
    // that.
    EXPECT_EQ(page->ItemList1->item(0, 2)->text(), "SRC 1 SET Pos");
    EXPECT_EQ(page->ItemList1->item(63, 2)->text(), "Box");
    EXPECT_EQ(page->ItemList2->item(12, 2)->text(), "20.4750");
    EXPECT_EQ(page->ItemList2->item(18, 2)->text(), "60");

    // Changed on the page, then reloaded from the file: the page shows the file again.
    clickIndicator(source1.shutter);
    // Proves that the click really cleared the box. Otherwise the check after the reload would
    // pass without the reload doing anything.
    ASSERT_FALSE(source1.shutter->isChecked());
    monitor->materialsPage->ReloadSourceSensorFile();
    EXPECT_TRUE(source1.shutter->isChecked());
    EXPECT_EQ(source1.shutterLabel->text(), "1");
    EXPECT_EQ(answers.shown, 2);
}

TEST_F(MonitorConfigTest, TheMasterPasswordWithAnEmptyNameRevealsTheReadButtonsForOneHeaderClick)
{
    setDefaultMachine("Box");
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    ControllerConfigPage* page = monitor->controllerConfigPage;
    {
        // An account pair opens the page but reveals nothing.
        PasswordAnswers answers{{kAdmin}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
        clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
        clickButton(page->JvGradientHeaderPanel14);
        EXPECT_TRUE(page->Read_IO->isHidden());
        EXPECT_TRUE(page->Read_SS->isHidden());
    }
    // Leaving the page makes the next click on its tab ask for a login again.
    clickTab(monitor->PageControl1, TFrmDEPMO::ProcessPage);
    {
        // The hidden-controls login, then a user pair for the page.
        PasswordAnswers answers{{kService, kUser}};
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        // The service login is used up without opening the page. It only sets the access flag, so
        // a second click with an ordinary pair is needed to get in.
        EXPECT_NE(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
        EXPECT_TRUE(hardwareAccess().DMServiceAccess);
        clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
        ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    }
    // This click spends the flag: it shows both Read buttons and clears the service access, so
    // another reveal needs a new service login.
    clickButton(page->JvGradientHeaderPanel14);
    EXPECT_FALSE(page->Read_IO->isHidden());
    EXPECT_FALSE(page->Read_SS->isHidden());
    EXPECT_FALSE(hardwareAccess().DMServiceAccess);
    clickTab(page->PageControl8, 1);
    EXPECT_EQ(page->ItemList2->columnWidth(1), 280);
    // The header of the other list hides both buttons again, not just the one beside it.
    clickButton(page->JvGradientHeaderPanel15);
    EXPECT_TRUE(page->Read_SS->isHidden());
    EXPECT_TRUE(page->Read_IO->isHidden());
}

TEST_F(MonitorConfigTest, UploadingBothListsLightsTheStampsAndConnectsTheProcessGroupsOnce)
{
    // The simulator is copied into the application folder before the window opens, so that it is
    // there when Connect is clicked.
    fs::copy_file(SV_SIMULATOR, fs::path(dataFolders().AppFolder) / "stratavue-sim",
                  fs::copy_options::overwrite_existing);
    setDefaultMachine("Box");
    writeSourceSensorFile(ssf, defaultRecords());
    TFrmDEPMO* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    // Taken after the window has opened, so the comparison at the end shows only what connecting
    // and uploading changed.
    const std::vector<std::uint8_t> saved = readFileBytes(ssf);
    PasswordAnswers answers{{kUser}};
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    ASSERT_EQ(monitor->PageControl1->currentIndex(), TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    MonitorState& state = monitor->state();
    ASSERT_TRUE(waitUntil([&] { return state.LinkUp; })) << firstMessage();

    ControllerConfigPage* page = monitor->controllerConfigPage;
    clickTab(monitor->PageControl7, monitor->PageControl7->indexOf(page));
    // The menu timer's ticks, with the process groups' connections counted as they happen.
    OpcGroup& group3 = monitor->controllerClient().group(3);
    // Counts changes from disconnected to connected as seen at the ticks. A group that drops and
    // comes back over two ticks would count twice, while one that stays connected counts once.
    int group3Connects = 0;
    bool group3Was = group3.isConnected();
    const auto tick = [&] {
        form->Timer1Timer();
        if (group3.isConnected() && !group3Was)
            ++group3Connects;
        group3Was = group3.isConnected();
    };
    // The wait has to tick by itself, because the timer that enables the Write buttons is stopped.
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return page->Write_IO->isEnabled() && page->Write_SS->isEnabled();
    }));
    EXPECT_FALSE(page->JvLED5->isOn());
    EXPECT_FALSE(state.ControllerConfigured);
    EXPECT_FALSE(group3.isConnected());

    clickButton(page->Write_IO);
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return page->JvLED5->isOn();
    }));
    // One matching stamp is not enough: the controller counts as configured only after both lists
    // are uploaded.
    EXPECT_FALSE(state.ControllerConfigured);
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return page->Write_SS->isEnabled();
    }));
    clickButton(page->Write_SS);
    ASSERT_TRUE(waitUntil([&] {
        tick();
        return page->JvLED6->isOn() && group3.isConnected();
    }));
    // The condition is never true, so this ticks on for the full 1.5 s and gives an unwanted
    // second connection time to show up. The result is ignored on purpose.
    waitUntil(
        [&] {
            tick();
            return false;
        },
        1500);
    EXPECT_EQ(group3Connects, 1);
    EXPECT_TRUE(state.ControllerConfigured)
        << state.LinkUp << " " << state.CtrlLastIOAssignment << "/" << state.FileLastIOAssignment << " "
        << state.CtrlLastSourceSensorConfig << "/" << state.FileLastSourceSensorConfig;
    // Groups 3 to 6 belong to the process and connect once the configuration matches; group 1
    // stays disconnected.
    for (int g : {3, 4, 5, 6})
        EXPECT_TRUE(monitor->controllerClient().group(g).isConnected()) << g;
    EXPECT_FALSE(monitor->controllerClient().group(1).isConnected());
    EXPECT_FALSE(page->Write_IO->isEnabled());

    // Both lists show what the controller holds, its stamp last.
    EXPECT_EQ(page->ItemList1->item(64, 3)->text().toStdString(), state.CtrlLastIOAssignment);
    EXPECT_EQ(page->ItemList2->item(49, 3)->text().toStdString(), state.CtrlLastSourceSensorConfig);
    // Column 2 holds the value from the file and column 3 the one read back from the controller,
    // so equal texts mean the upload arrived unchanged.
    EXPECT_EQ(page->ItemList2->item(12, 3)->text(), page->ItemList2->item(12, 2)->text());
    const auto records = readSourceSensorFile(ssf);
    // The two stamps are also saved in the file, in the relay function fields of records 15 and
    // 16.
    EXPECT_EQ(records[15].RelayFunction, state.CtrlLastIOAssignment);
    EXPECT_EQ(records[16].RelayFunction, state.CtrlLastSourceSensorConfig);
    std::vector<std::uint8_t> now = readFileBytes(ssf);
    ASSERT_EQ(now.size(), saved.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Records are 128 bytes long, so bytes 1920 to 2175 belong to the two stamped records and
        // are skipped: byte 1930 / 128 = 15. Every other byte must be as it was before the upload.
        if (i / 128 != 15 && i / 128 != 16) {
            ASSERT_EQ(now[i], saved[i]) << i;
        }
    }
    monitor->closeWindow();
}

} // namespace
