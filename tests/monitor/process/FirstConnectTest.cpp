// The first Connect from a fresh program folder, as a new operator meets it: the message names what
// to make first and where, and following its words by real clicks leads to a link with the
// controller simulator.
#include "app/TFrmDefMac.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MonitorMaterialFile.h"
#include "monitor/config/MaterialsFilesPage.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/link/MonitorConnection.h"
#include "monitor/process/TFrmDEPMO.h"
#include "plant/TFrmMAC.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmDMpswd.h"

#include "support/FreeTcpPort.h"
#include "support/MonitorTestHost.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

class FirstConnectTest : public testing::Test
{
protected:
    FirstConnectTest()
    {
        hardwareAccess() = {};
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->resize(1280, 1024);
        form->show();
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, socket, uniqueSocketName("companion"), probePort);
        });
    }

    // A click on the menu's title in the menu bar, then on the item; the menu timer has had its tick
    // since the last command, as it has for a user.
    void menuCommand(QMenu* menu, QAction* item)
    {
        form->Timer1Timer();
        QMenuBar* bar = form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(menu->isVisible());
        ASSERT_TRUE(item->isVisible() && item->isEnabled()) << item->text().toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }
    template <class Window> Window* top() { return dynamic_cast<Window*>(form->registry().topChild()); }

    static void clickItem(QListWidget* list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->scrollToItem(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    }
    // A double click opens the cell's editor; the text typed there and Enter enter it.
    static void typeIntoCell(GridSheetView* grid, int row, int col, const QString& text)
    {
        const QModelIndex index = grid->model()->index(row - 1, col - 1);
        const QPoint at = grid->visualRect(index).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QWidget* editor = grid->indexWidget(index);
        if (editor == nullptr) {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
            editor = grid->indexWidget(index);
        }
        ASSERT_NE(editor, nullptr) << row << "," << col;
        if (auto* list = qobject_cast<QComboBox*>(editor)) {
            QTest::keyClicks(list, text); // picks the item
            return;
        }
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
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
    QString socket = uniqueSocketName("firstconnect");
    std::uint16_t probePort = freeTcpPort();
};

} // namespace

TEST_F(FirstConnectTest, TheFirstConnectLeadsThroughMachineMaterialsAndDefaultToALink)
{
    // The shipped folder holds no machine (only the pictures' folder); the controller simulator is
    // installed beside the program.
    const DataFolders& folders = dataFolders();
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.MC_FilesFolder))
        ASSERT_FALSE(entry.is_regular_file()) << entry.path();
    fs::copy_file(SV_SIMULATOR, fs::path(folders.AppFolder) / "stratavue-sim",
                  fs::copy_options::overwrite_existing);

    // Tools > Deposition Monitor, Connections (the user's name and password), Connect: the message
    // says what to make first.
    std::unique_ptr<PasswordAnswers> users(new PasswordAnswers{{kUserPair}});
    menuCommand(form->Tools1, form->DepositionMonitor1);
    auto* monitor = top<TFrmDEPMO>();
    ASSERT_NE(monitor, nullptr);
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0].toStdString(), MonitorConnection::kNoMachineYetText);
    messages.clear();

    // 1) Close the Deposition Monitor window.
    menuCommand(form->File1, form->Close1);
    ASSERT_EQ(top<TFrmDEPMO>(), nullptr);

    // 2) Tools > Open Coating Machine Manager: New, the name, a source with its material, Save.
    menuCommand(form->Tools1, form->OpenCoatingMachineManager);
    auto* manager = top<TFrmMAC>();
    ASSERT_NE(manager, nullptr);
    clickButton(manager->LowerBar->widgetForAction(manager->ToolButton31));
    ASSERT_FALSE(manager->PageControl1->isHidden());
    manager->JvEdit1->selectAll();
    QTest::keyClicks(manager->JvEdit1, "Box1");
    typeIntoCell(manager->F1Book2, 1, SourceColumn::Name, "Gun1");
    typeIntoCell(manager->F1Book2, 1, SourceColumn::Material, "SiO2");
    typeIntoCell(manager->F1Book2, 1, SourceColumn::CrystalFactor, "1");
    typeIntoCell(manager->F1Book2, 1, SourceColumn::OpticalFactor, "1");
    ASSERT_EQ(manager->sourcesSheet.text(1, SourceColumn::Material), "SiO2");
    clickButton(manager->LowerBar->widgetForAction(manager->ToolButton20));
    ASSERT_TRUE(fs::exists(folders.MC_FilesFolder + "Box1")) << firstMessage();
    menuCommand(form->File1, form->Close1);

    // 3) Tools > Deposition Monitor, Materials & Files: the machine, its material, New, Save.
    menuCommand(form->Tools1, form->DepositionMonitor1);
    monitor = top<TFrmDEPMO>();
    ASSERT_NE(monitor, nullptr);
    MaterialsFilesPage* materials = monitor->materialsPage;
    clickTab(monitor->PageControl1, TFrmDEPMO::MaterialsFilesPage_);
    clickItem(materials->FileListBox1, "Box1");
    clickItem(materials->JvCheckLB1, "SiO2");
    form->Timer1Timer(); // the menu timer enables the material commands
    ASSERT_TRUE(materials->JvXPB1->isEnabled());
    clickButton(materials->JvXPB1);
    form->Timer1Timer();
    ASSERT_TRUE(materials->JvXPB3->isEnabled());
    clickButton(materials->JvXPB3);
    EXPECT_TRUE(fs::exists(monitorMaterialPath(folders, "SiO2"))) << firstMessage();

    users.reset(); // the next dialog's own answers follow
    // 4) Close it; Tools > Set Default Machine Configuration - Deposition Monitor: the user's name
    //    and password, 'Any Machine Configuration' unchecked, the machine, OK.
    menuCommand(form->File1, form->Close1);
    ASSERT_EQ(top<TFrmDEPMO>(), nullptr);
    QStringList offered;
    {
        ModalRunnerScope dialogs{[&](QDialog& dialog) {
            dialog.show();
            if (auto* password = dynamic_cast<TFrmDMpswd*>(&dialog)) {
                QTest::keyClicks(password->UserName, kUserPair.first);
                QTest::keyClicks(password->Password, kUserPair.second);
                // The typed password shows as one "x" a character.
                EXPECT_EQ(password->Password->displayText(),
                          QString(kUserPair.second.size(), QLatin1Char('x')));
                clickButton(password->OkButton);
            } else if (auto* defaults = dynamic_cast<TFrmDefMac*>(&dialog)) {
                for (int i = 0; i < defaults->FileListBox2->count(); ++i)
                    offered << defaults->FileListBox2->item(i)->text();
                EXPECT_FALSE(defaults->NoMachineNote->isVisible());
                clickButton(defaults->JvCheckBox1);
                clickItem(defaults->FileListBox2, "Box1");
                clickButton(defaults->BitBtn1);
            }
            return dialog.result();
        }};
        menuCommand(form->Tools1, form->DefaultMAC);
    }
    EXPECT_EQ(offered, QStringList{"Box1"});

    // 5) The monitor again: the machine in its panel, and Connect links it.
    users.reset(new PasswordAnswers{{kUserPair}});
    menuCommand(form->Tools1, form->DepositionMonitor1);
    monitor = top<TFrmDEPMO>();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->Panel82->text(), "Box1");
    clickTab(monitor->PageControl1, TFrmDEPMO::ConnectionsPage);
    clickButton(monitor->ConnectButton);
    ASSERT_TRUE(waitUntil([&] { return monitor->state().LinkUp; })) << firstMessage();
    monitor->closeWindow();
}
