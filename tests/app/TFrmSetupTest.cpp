// The Setup window: the optical-monitor limits, every page's Save and its confirmation, the live
// calibration, the pages shown, the user I/O names and the accounts.
#include "app/TFrmSetup.h"

#include "app/MainGlobals.h"
#include "app/SetupRules.h"
#include "common/AccessCodes.h"
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "link/LinkSettings.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/DesktopClicks.h"
#include "support/ProgramFolderCopy.h"
#include "support/WindowClicks.h"
#include "support/FailingWrites.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Every test starts with its own copy of the program folder, fresh globals, a fresh MonitorState
// and a window that has been through one FormActivate. Tests set widgets and mostly call the
// window's handlers directly, then compare four places: the settings file on disk, the status text
// in Panel5, the monitor state and mainGlobals. A Save starts a confirmation that ignores further
// Saves until Timer3 has ticked twenty times, so tests with several Saves run finishConfirmation
// between them. Changes made to the file behind the window show up in its edits after another
// FormActivate.
class SetupWindowTest : public testing::Test
{
protected:
    SetupWindowTest() : m_previousFolders(dataFolders())
    {
        // The folders are redirected before the window is built, so that settingsFilePath and the
        // window's own reads land in the copy and not in the folders that were current before the
        // test.
        setDataFolders(deriveDataFolders(folder.root().toStdString()));
        // mainGlobals is shared by the whole process. Without this reset a value saved by one test
        // would still be there in the next.
        mainGlobals() = MainGlobals{};
        setup = std::make_unique<TFrmSetup>(monitor);
        setup->FormActivate();
    }
    ~SetupWindowTest() override
    {
        // The window goes first, while the data folders still point into the copy. Left to member
        // destruction it would outlive the restore on the next line.
        setup.reset();
        setDataFolders(m_previousFolders);
    }

    // Both readers go to the disk on each call and keep nothing, so a comparison sees what a Save
    // really wrote.
    static std::vector<std::uint8_t> fileBytes() { return readFileBytes(settingsFilePath()); }
    static SettingsFile settings() { return readSettingsFile(settingsFilePath()); }
    // The slots whose bytes differ.
    static std::set<std::size_t> changedSlots(const std::vector<std::uint8_t>& before,
                                              const std::vector<std::uint8_t>& after)
    {
        std::set<std::size_t> changed;
        // Only the length common to both is compared, so a file that grew or shrank shows no
        // difference for the extra part. A caller that cares has to compare the sizes too.
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
            // Integer division turns a byte offset into its record number: with record size R,
            // offsets 2R to 3R - 1 all give slot 2, and the set keeps one entry however many bytes
            // of the record differ.
            if (before[i] != after[i])
                changed.insert(i / SettingsFile::kRecordSize);
        }
        return changed;
    }
    void finishConfirmation()
    {
        // Twenty ticks are exactly what ends a confirmation; after nineteen the buttons are still
        // locked. The ticks are called by hand so that no test has to wait for the real timer.
        for (int tick = 0; tick < 20; ++tick)
            setup->Timer3Timer();
    }
    void changeSettings(const std::function<void(SettingsFile&)>& change)
    {
        changeSettingsFile(settingsFilePath(), change);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    // Declared before the window, which is built on this object, so it is destroyed after the
    // window.
    MonitorState monitor;
    std::unique_ptr<TFrmSetup> setup;

private:
    DataFolders m_previousFolders;
};

TEST(SetupRules, SegmentRangeRoundsHalvesToEven)
{
    // The expected limits agree with 45 % and 65 % of the slider value. For 50 that is 22.5 and
    // 32.5, which go down to the even 22 and 32; for 30 it is 13.5 and 19.5, which go up to the
    // even 14 and 20. Rounding halves up would give 23 and 33 for the first pair.
    const struct
    {
        int slider, minimum, maximum;
    } cases[] = {{40, 18, 26}, {50, 22, 32}, {30, 14, 20}, {45, 20, 29}, {60, 27, 39}};
    for (const auto& c : cases) {
        const SegmentRange range = pdpSegmentRange(c.slider);
        EXPECT_EQ(range.minimum, c.minimum) << c.slider;
        EXPECT_EQ(range.maximum, c.maximum) << c.slider;
    }
    // -2.5 becomes -2, where rounding away from zero would give -3, and 3.5 becomes 4, where
    // cutting off would give 3. The negative case matters because integer division and remainder
    // treat the sign in their own way.
    EXPECT_EQ(roundHalfEven(-5, 2), -2);
    EXPECT_EQ(roundHalfEven(7, 2), 4);
}

TEST_F(SetupWindowTest, SliderShowsTheThicknessAndBoundsTheSegment)
{
    const struct
    {
        int slider;
        const char* text;
        int minimum, maximum;
    } cases[] = {{40, "0.40 QWOT.", 18, 26}, {50, "0.50 QWOT.", 22, 32}, {30, "0.30 QWOT.", 14, 20}};
    for (const auto& c : cases) {
        // Setting the slider is enough: the text and the limits of SpinE1 follow through its
        // change signal, without a Save. The slider counts hundredths, so 40 reads as 0.40.
        setup->JvxSlider1->setValue(c.slider);
        EXPECT_EQ(setup->JvEdit11->text(), c.text);
        EXPECT_EQ(setup->SpinE1->minimum(), c.minimum) << c.slider;
        EXPECT_EQ(setup->SpinE1->maximum(), c.maximum) << c.slider;
    }

    setup->JvxSlider1->setValue(45);
    setup->JvXPB7Click();
    EXPECT_EQ(settings().text(SettingsSlot::MinLayerOpticalThickness), "0.45");
    EXPECT_EQ(setup->Panel5->text(), " Minimum layer optical thickness has been set to 0.45 QW.");
    EXPECT_DOUBLE_EQ(mainGlobals().MinLayerQuarterWaves, 0.45);

    // Reset goes back to the slot read at the last showing (the shipped 0.50).
    setup->JvXPB8Click();
    // The file already holds 0.45 from the Save above, yet Reset returns to 50, because it uses
    // the value loaded by FormActivate. It also works while the confirmation of that Save is still
    // running.
    EXPECT_EQ(setup->JvxSlider1->value(), 50);
    EXPECT_EQ(setup->JvEdit11->text(), "0.50 QWOT.");
}

TEST_F(SetupWindowTest, EverySaveChangesOnlyItsOwnSlots)
{
    // One Save to try. The allowed slots are an upper bound, since a page may rewrite values that
    // did not change; mustChange is the slot that the edit has to reach, which catches a Save that
    // writes nothing.
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        void (TFrmSetup::*save)();
        std::set<std::size_t> allowed;
        std::size_t mustChange;
        QString confirmation;
    };
    TFrmSetup& w = *setup;
    // The cases run in this order on one window and one file, so each starts from what the earlier
    // ones saved. Slot numbers repeat between cases because a record has room for values of
    // different kinds: slot 5 takes a calibration number as well as part of the user 1 account. An
    // edit must really alter the stored value, which is why the two spin boxes that may already
    // stand at 5 switch between 4 and 5.
    const Case cases[] = {
        {"calibration",
         [&] { w.OMG->setValue(2.5); },
         &TFrmSetup::B3Click,
         {0, 1, 2, 3, 4, 5, 6},
         5,
         " Calibration Data have been saved."},
        {"series",
         [&] { w.CB[4]->toggle(); },
         &TFrmSetup::B2Click,
         {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
         7,
         " Data Logging Plot Options have been saved."},
        {"thickness",
         [&] { w.JvxSlider1->setValue(33); },
         &TFrmSetup::JvXPB7Click,
         {10},
         10,
         " Minimum layer optical thickness has been set to 0.33 QW."},
        {"segment",
         [&] { w.SpinE1->setValue(w.SpinE1->minimum()); },
         &TFrmSetup::JvXPB9Click,
         {76},
         76,
         " PDP Quarter Wave Time Segment [%] has been saved."},
        {"extrapolation",
         [&] { w.SpinE2->setValue(w.SpinE2->value() == 5 ? 4 : 5); },
         &TFrmSetup::JvXPB10Click,
         {77},
         77,
         " Polynomial Extrapolation Factor has been saved."},
        {"max PDP",
         [&] { w.SpinE3->setValue(211); },
         &TFrmSetup::JvXPB11Click,
         {81},
         81,
         " The maximum number of PDP has been saved."},
        {"stability",
         [&] { w.SpinE4->setValue(w.SpinE4->value() == 5 ? 4 : 5); },
         &TFrmSetup::JvXPButton7Click,
         {82},
         82,
         " The OM Signal Stability has been saved."},
        {"log files",
         [&] { w.EDLFcb->toggle(); },
         &TFrmSetup::B1Click,
         {2},
         2,
         " Data Log File Save Option has been set."},
        {"user I/O",
         [&] { w.JvVE[2]->setText("Shutter"); },
         &TFrmSetup::JvXPBClick,
         {13, 14, 15, 16, 17, 18},
         15,
         " User I/O Assignments have been saved."},
        {"communication",
         [&] { w.RG_LocRem->button(1)->setChecked(true); },
         &TFrmSetup::LocRemClick,
         {41, 108},
         108,
         " Local/Remote Communication has been set."},
        {"admin",
         [&] { w.AccountEdits[2]->setText("BOSS"); },
         &TFrmSetup::JvXPB4Click,
         {2, 3},
         2,
         " Administrator User name and Password have been set."},
        {"user 1",
         [&] { w.AccountEdits[4]->setText("ANN"); },
         &TFrmSetup::JvXPB5Click,
         {4, 5},
         4,
         " User 1 name and Password have been set."},
        {"user 2",
         [&] { w.AccountEdits[6]->setText("BOB"); },
         &TFrmSetup::JvXPB6Click,
         {6, 7},
         6,
         " User 2 name and Password have been set."},
        {"data log",
         [&] { w.DLog->button(2)->setChecked(true); },
         &TFrmSetup::B4Click,
         {78},
         78,
         " Data Logging Time Options have been saved."},
        {"design spectra",
         [&] { w.JvEdit12->setText("/data/a/"); },
         &TFrmSetup::JvXPButton2Click,
         {11},
         11,
         " Import Design Spectrum file Default Dir has been set."},
        {"material spectra",
         [&] { w.JvEdit13->setText("/data/b/"); },
         &TFrmSetup::JvXPButton4Click,
         {12},
         12,
         " Import Material Spectrum file Default Dir has been set."},
        {"designs",
         [&] { w.JvEdit14->setText("/data/c/"); },
         &TFrmSetup::JvXPButton6Click,
         {21},
         21,
         " Import Design file Default Dir has been set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for every case, so that the difference belongs to this Save alone and not to
        // the ones before it.
        const std::vector<std::uint8_t> before = fileBytes();
        c.edit();
        (w.*c.save)();
        const std::set<std::size_t> changed = changedSlots(before, fileBytes());
        // changedSlots looks only at the common length, so this check is what notices a file that
        // changed its size.
        EXPECT_EQ(fileBytes().size(), before.size());
        EXPECT_TRUE(changed.count(c.mustChange) == 1);
        for (std::size_t slot : changed)
            EXPECT_TRUE(c.allowed.count(slot) == 1) << "slot " << slot;
        EXPECT_EQ(w.Panel5->text(), c.confirmation);
        // Without this the next case's Save would fall into the running confirmation and be
        // ignored.
        finishConfirmation();
    }
    EXPECT_TRUE(messages.texts().empty());

    // The program-wide copies follow their Saves.
    const MainGlobals& g = mainGlobals();
    EXPECT_DOUBLE_EQ(monitor.MonitorCalibration.OMGain, 2.5);
    EXPECT_EQ(monitor.MaxPDP, 211);
    // The edit above leaves SpinE4 at 5 or 4 depending on where it started, so the expected factor
    // is picked from the box: 0.994 for 5 and 0.988 for 4.
    EXPECT_DOUBLE_EQ(monitor.OMStabilityFactor, w.SpinE4->value() == 5 ? 0.994 : 0.988);
    EXPECT_EQ(monitor.UserIONames[2], "Shutter");
    EXPECT_EQ(monitor.CommMode, 1);
    EXPECT_EQ(monitor.DataLogMode, 2);
    EXPECT_EQ(g.DesignCsvImportFolder, "/data/c/");
    const SettingsFile s = settings();
    EXPECT_EQ(s.integer(SettingsSlot::CommunicationMode), 1);
    EXPECT_EQ(s.text(SettingsSlot::User1Name), "ANN");
    // This number was saved by the first case and is read after the user 1 case wrote its texts to
    // slots 4 and 5, so it also shows that saving a text leaves the number in the same record
    // alone.
    EXPECT_DOUBLE_EQ(s.real(SettingsSlot::FirstCalibrationValue + 5), 2.5);
}

TEST_F(SetupWindowTest, ConfirmationLocksTheButtonsForTwentyTicks)
{
    setup->SpinE3->setValue(150);
    setup->JvXPB11Click();
    // The window is never shown in this test, so isVisible would be false for everything.
    // isVisibleTo asks whether the panel would be seen if the window were.
    EXPECT_TRUE(setup->Panel5->isVisibleTo(setup.get()));
    EXPECT_FALSE(setup->JvXPB1->isEnabled());
    EXPECT_FALSE(setup->B3->isEnabled());

    // A second Save within the confirmation is ignored.
    const std::vector<std::uint8_t> before = fileBytes();
    // Two attempts are made, one with the same Save and one from another page, because the lock
    // covers the whole window and not just the button that started it.
    setup->SpinE3->setValue(160);
    setup->JvXPB11Click();
    setup->OMG->setValue(7.0);
    setup->B3Click();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(settings().integer(SettingsSlot::MaxPDPCount), 150);

    // Ticks 1 to 19 must leave everything locked and the timer running. The twentieth is made
    // separately below, so that a count that is off by one in either direction fails.
    for (int tick = 1; tick < 20; ++tick)
        setup->Timer3Timer();
    EXPECT_FALSE(setup->JvXPB1->isEnabled());
    EXPECT_TRUE(setup->Timer3->isEnabled());
    setup->Timer3Timer(); // the 20th
    EXPECT_TRUE(setup->JvXPB1->isEnabled());
    EXPECT_TRUE(setup->B3->isEnabled());
    // The account Saves come back only as far as the credential checks opened them.
    EXPECT_FALSE(setup->JvXPB4->isEnabled());
    EXPECT_FALSE(setup->JvXPB5->isEnabled());
    // The last tick stops the timer itself; nothing else in the test does.
    EXPECT_FALSE(setup->Timer3->isEnabled());
    EXPECT_FALSE(setup->Panel5->isVisibleTo(setup.get()));
}

TEST_F(SetupWindowTest, UnsavedCalibrationIsUndoneAtClose)
{
    // This is the value of the first showing, the one a close without Save has to bring back.
    const double gain = monitor.MonitorCalibration.OMGain;
    setup->OMG->setValue(gain + 3.0);
    // The running monitor sees the edit at once ...
    EXPECT_DOUBLE_EQ(monitor.MonitorCalibration.OMGain, gain + 3.0);
    setup->JvXPB1Click();
    // ... and gets the value of the showing back when the window closes without Save.
    EXPECT_DOUBLE_EQ(monitor.MonitorCalibration.OMGain, gain);

    // A saved value stays.
    setup->FormActivate();
    // The baseline moves with a Save. After gain + 1 is saved and gain + 2 is only entered,
    // closing must return to gain + 1, not to the gain the window was opened with. The close goes
    // through reject this time, so both ways out undo the edit.
    setup->OMG->setValue(gain + 1.0);
    setup->B3Click();
    finishConfirmation();
    setup->OMG->setValue(gain + 2.0);
    setup->reject();
    EXPECT_DOUBLE_EQ(monitor.MonitorCalibration.OMGain, gain + 1.0);
}

TEST_F(SetupWindowTest, TypedCalibrationValuesAreTakenWholeOrRefused)
{
    // Typed by keys into the shown window: a number keeps every digit; one outside the field's
    // range or with a comma is refused with a message and the field keeps its value.
    setup->show();
    // For a refused entry the check uses the value read just before typing, so expected counts
    // only in the rows with an empty message.
    struct Case
    {
        QAbstractSpinBox* field;
        const char* typed;
        double expected;
        const char* message; // empty: taken
    };
    // The rows build on one another. MFC2Size stays at 100 through three refusals, two above the
    // range of 10 to 500 and one below it, and then takes 250. An entry of 1000 must not be cut to
    // 100 or clamped to 500 on the way.
    const Case cases[] = {
        {setup->MFC2Size, "1000", 100, "Please enter a value from 10 to 500."},
        {setup->MFC2Size, "99999999", 100, "Please enter a value from 10 to 500."},
        {setup->MFC2Size, "5", 100, "Please enter a value from 10 to 500."},
        {setup->MFC2Size, "250", 250, ""},
        {setup->MFC1adj, "1,2", 1.0, "Invalid numeric entry. Try again."},
        {setup->MFC1adj, "1.25", 1.25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        // Climbs from the field to the window and brings forward each page that contains it. A
        // QTabWidget keeps its pages in an inner QStackedWidget, so this opens the right tab
        // without knowing its index.
        for (QWidget* w = c.field; w->parentWidget() != nullptr; w = w->parentWidget())
            if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget()))
                pages->setCurrentWidget(w);
        ASSERT_TRUE(c.field->isVisible());
        // QAbstractSpinBox has no value function, so the field is told apart by its pointer and
        // read through its own type.
        const double before = c.field == setup->MFC2Size ? setup->MFC2Size->value() : setup->MFC1adj->value();
        QTest::mouseClick(c.field, Qt::LeftButton);
        // Selects the old text, so that the typed characters replace it and are not added to it.
        QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.field, c.typed);
        // Return ends the entry; this is where the number is taken or the message appears.
        QTest::keyClick(c.field, Qt::Key_Return);
        const double now = c.field == setup->MFC2Size ? setup->MFC2Size->value() : setup->MFC1adj->value();
        if (*c.message == 0) {
            EXPECT_TRUE(messages.texts().empty());
            EXPECT_DOUBLE_EQ(now, c.expected);
        } else {
            ASSERT_EQ(messages.texts().size(), 1u);
            EXPECT_EQ(messages.texts()[0].toStdString(), c.message);
            EXPECT_DOUBLE_EQ(now, before);
        }
    }
}

TEST_F(SetupWindowTest, PagesFollowTheMonitorAndTheLink)
{
    // Collects the titles of the visible tabs in their order. A hidden tab still counts in
    // count(), so its index cannot stand for its place on the screen.
    const auto reachable = [&] {
        std::vector<QString> pages;
        for (int i = 0; i < setup->PageControl1->count(); ++i) {
            if (setup->PageControl1->isTabVisible(i))
                pages.push_back(setup->PageControl1->tabText(i));
        }
        return pages;
    };
    EXPECT_EQ(reachable(), (std::vector<QString>{"Calibration", "Data Log Series", "Deposition Monitor",
                                                 "Passwords", "Priority", "Default Dir"}));
    EXPECT_TRUE(setup->PriorityBox->isEnabled());

    // With this flag cleared and the link up, the next FormActivate leaves three of the six pages
    // and closes the priority box. Both are set before the call because the pages are worked out
    // there.
    setup->SetupPagesShown = false;
    monitor.LinkUp = true;
    setup->FormActivate();
    EXPECT_EQ(reachable(), (std::vector<QString>{"Calibration", "Priority", "Default Dir"}));
    EXPECT_FALSE(setup->PriorityBox->isEnabled());
    EXPECT_EQ(setup->PageControl1->currentIndex(), 0);
}

TEST_F(SetupWindowTest, BlankUserIONameIsRefused)
{
    const std::vector<std::uint8_t> before = fileBytes();
    // Three blanks are not an empty string as such, so the check has to disregard white space. The
    // refusal is shown in Panel5 and neither the file nor the monitor's names are touched.
    setup->JvVE[3]->setText("   ");
    setup->JvXPBClick();
    EXPECT_EQ(setup->Panel5->text(), " User I/O name cannot be an empty string.");
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(monitor.UserIONames[3], "");

    // Reset puts the factory name back without saving.
    finishConfirmation();
    // The index counts from 0 and the factory name from 1, so entry 3 gets User_OUT_4.
    setup->XPClick(3);
    EXPECT_EQ(setup->JvVE[3]->text(), "User_OUT_4");
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(SetupWindowTest, CredentialsOpenTheAccountSaves)
{
    // The Saves of ADMIN, user 1 and user 2, in that order; the arrays compared below use the same
    // order. In AccountEdits the first two edits take the factory pair, the next two the ADMIN
    // pair, and 4 is the user 1 name.
    const std::array<QPushButton*, 3> saves = {setup->JvXPB4, setup->JvXPB5, setup->JvXPB6};
    const auto enabled = [&] {
        return std::array<bool, 3>{saves[0]->isEnabled(), saves[1]->isEnabled(), saves[2]->isEnabled()};
    };
    changeSettings([](SettingsFile& s) {
        s.setText(SettingsSlot::AdminName, "BOSS");
        s.setText(SettingsSlot::AdminPassword, "secret");
    });
    // The credentials were written straight to the file, so the window has to read them again
    // before it can compare with them.
    setup->FormActivate();
    EXPECT_EQ(enabled(), (std::array<bool, 3>{false, false, false}));

    // The ADMIN pair opens the two user pairs only.
    setup->AccountEdits[2]->setText("BOSS");
    setup->AccountEdits[3]->setText("wrong");
    // The handler runs the check as it would after a key. A right name with a wrong password opens
    // nothing.
    setup->AdminKeyUp();
    EXPECT_EQ(enabled(), (std::array<bool, 3>{false, false, false}));
    setup->AccountEdits[3]->setText("secret");
    setup->AdminKeyUp();
    EXPECT_EQ(enabled(), (std::array<bool, 3>{false, true, true}));
    // A match empties the name edit again, so the pair that opened the Saves does not stay there
    // as if it were a new name to be stored.
    EXPECT_TRUE(setup->AccountEdits[2]->text().isEmpty());
    EXPECT_TRUE(setup->AccountEdits[4]->isEnabled());

    // The factory pair opens all three.
    setup->FormActivate();
    setup->AccountEdits[0]->setText("ADMIN");
    setup->AccountEdits[1]->setText("admin");
    setup->DefaultAdminKeyUp();
    EXPECT_EQ(enabled(), (std::array<bool, 3>{true, true, true}));
}

TEST_F(SetupWindowTest, RestoreCodeCopiesTheFactoryAdminName)
{
    changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::AdminName, "BOSS"); });
    setup->FormActivate();

    // A wrong code only clears the edit.
    setup->JvXPB2Click();
    // Restore arms the code edit for one attempt. The wrong code uses it up, which is why the
    // right code entered next has no effect until Restore is pressed again.
    setup->JvEdit1->setText("1111");
    setup->JvEdit1KeyUp(Qt::Key_Return);
    EXPECT_TRUE(setup->JvEdit1->text().isEmpty());
    EXPECT_FALSE(setup->Timer1->isEnabled());
    // The right code without Restore first does nothing either.
    setup->JvEdit1->setText(AccessCodes::AdminRestoreCode);
    setup->JvEdit1KeyUp(Qt::Key_Return);
    EXPECT_FALSE(setup->Timer1->isEnabled());
    EXPECT_EQ(settings().text(SettingsSlot::AdminName), "BOSS");

    setup->JvXPB2Click();
    setup->JvEdit1->setText(AccessCodes::AdminRestoreCode);
    setup->JvEdit1KeyUp(Qt::Key_5); // typing alone does nothing
    EXPECT_FALSE(setup->Timer1->isEnabled());
    setup->JvEdit1KeyUp(Qt::Key_Return);
    EXPECT_TRUE(setup->JvEdit1->text().isEmpty());
    ASSERT_TRUE(setup->Timer1->isEnabled());
    // Nineteen ticks keep the notice up and the twentieth takes it down and stops the timer, the
    // same length as the confirmation of a Save.
    for (int tick = 1; tick < 20; ++tick)
        setup->Timer1Timer();
    EXPECT_EQ(setup->Panel5->text(), " The ADMIN User name has been reset to Stratavue default value.");
    EXPECT_TRUE(setup->Panel5->isVisibleTo(setup.get()));
    setup->Timer1Timer();
    EXPECT_FALSE(setup->Timer1->isEnabled());
    EXPECT_FALSE(setup->Panel5->isVisibleTo(setup.get()));
    EXPECT_EQ(settings().text(SettingsSlot::AdminName), "ADMIN");

    // The password's restore copies slot 1 into slot 3.
    changeSettings([](SettingsFile& s) { s.setText(SettingsSlot::AdminPassword, "secret"); });
    setup->JvXPB3Click();
    setup->JvEdit2->setText(AccessCodes::AdminRestoreCode);
    // The name was confirmed with Return; here the keypad's Enter is used, so both keys are
    // covered. One tick later the password must already be in the file.
    setup->JvEdit2KeyUp(Qt::Key_Enter);
    setup->Timer2Timer();
    EXPECT_EQ(settings().text(SettingsSlot::AdminPassword), "admin");
    EXPECT_EQ(setup->Panel5->text(), " The ADMIN Password has been reset to Stratavue default value.");
}

TEST_F(SetupWindowTest, FailedSaveShowsTheFailureAndKeepsTheWindowUsable)
{
    const std::vector<std::uint8_t> before = fileBytes();

    setup->AccountEdits[4]->setText("ANN");
    setup->JvXPB5->setEnabled(true);
    {
        const FailingWrites failing;
        setup->JvXPB5Click();
    }
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Error);
    EXPECT_TRUE(messages.texts()[0].contains("Stvuinf.svx"));
    EXPECT_EQ(fileBytes(), before);
    // A failed Save must not start the confirmation. If it did, the buttons would be locked and
    // the retry below would be ignored.
    EXPECT_TRUE(setup->JvXPB1->isEnabled());
    EXPECT_TRUE(setup->B3->isEnabled());
    EXPECT_FALSE(setup->Timer3->isEnabled());
    EXPECT_FALSE(setup->Panel5->isVisibleTo(setup.get()));

    // Once the file can be written again, the next Save goes through.
    setup->JvXPB5Click();
    EXPECT_EQ(settings().text(SettingsSlot::User1Name), "ANN");
}

// A new administrator on a desktop: the Passwords page shows the companion key's note whole, and a
// saved key is confirmed in the status line, drawn inside the window.
class SetupWindowOnDesktop : public SetupWindowTest
{
};

TEST_F(SetupWindowOnDesktop, ThePasswordsPageShowsTheKeyNoteWholeAndConfirmsASavedKey)
{
    // Key input goes through the real X server here, so without one the test is skipped and not
    // failed.
    if (!desktop::onXServer())
        GTEST_SKIP() << "keys are typed through the X server";
    ASSERT_TRUE(desktop::showActive(*setup));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
    // Index 3 is the Passwords page while all six pages are shown. The title is checked next,
    // because the index would point elsewhere if a page before it were hidden.
    clickTab(setup->PageControl1, 3);
    ASSERT_EQ(setup->PageControl1->tabText(setup->PageControl1->currentIndex()), "Passwords");
    // Delivers the layout work still waiting after the tab change. Measured earlier, the wrapped
    // note could still have its old height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Drawn whole: inside the window and as tall as its text needs.
    const auto whole = [&](QWidget* w) {
        // The widget's rectangle is moved into window coordinates, since its own position is
        // relative to its parent and could not be compared with the window's area.
        const QRect drawn(w->mapTo(setup.get(), QPoint(0, 0)), w->size());
        // Only a widget whose height depends on its width, such as a wrapped label, is compared
        // with the height its text needs; for others being inside the window is enough.
        const bool tallEnough = !w->hasHeightForWidth() || w->height() >= w->heightForWidth(w->width());
        return w->isVisible() && setup->rect().contains(drawn) && tallEnough;
    };
    EXPECT_TRUE(whole(setup->CompanionKeyNote))
        << setup->CompanionKeyNote->height() << " of "
        << setup->CompanionKeyNote->heightForWidth(setup->CompanionKeyNote->width());
    for (QWidget* w : std::initializer_list<QWidget*>{setup->CompanionKeyEdit, setup->CompanionKeySave, setup->JvXPB1})
        EXPECT_TRUE(whole(w)) << w->objectName().toStdString();

    // The click reaches the field through the server and takes effect later, so typing waits up to
    // five seconds for the focus. Keys sent earlier would go to the field that had it before. A
    // failed ASSERT leaves only this lambda, not the test.
    const auto typeInto = [&](QLineEdit* edit, const QString& text) {
        desktop::click(edit);
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000));
        desktop::type(text);
    };
    typeInto(setup->AccountEdits[2], QStringLiteral("ADMIN"));
    typeInto(setup->AccountEdits[3], QStringLiteral("admin"));
    // The key's Save has to be open once the ADMIN pair above has been typed; clicking a disabled
    // button would do nothing.
    ASSERT_TRUE(setup->CompanionKeySave->isEnabled());
    typeInto(setup->CompanionKeyEdit, QStringLiteral("plant-key-0001"));
    desktop::click(setup->CompanionKeySave);
    EXPECT_EQ(companionAccessKey(settings()), "plant-key-0001");
    EXPECT_EQ(setup->Panel5->text(), " Companion access key has been set.");
    EXPECT_TRUE(whole(setup->Panel5));
    // The variable holds the path of the picture to write. Without it no picture is made and the
    // result of the test is the same.
    if (qEnvironmentVariableIsSet("SV_SCREENSHOT"))
        setup->grab().save(qEnvironmentVariable("SV_SCREENSHOT"));
}

} // namespace

TEST_F(SetupWindowTest, DefaultDirKeepsFoldersOfTheProgramFolderRelativeToIt)
{
    // The program folder here is a copy in a temporary folder, not the one the program was built in.
    const QList<QLineEdit*> edits = {setup->JvEdit12, setup->JvEdit13, setup->JvEdit14};
    for (QLineEdit* edit : edits)
        EXPECT_EQ(edit->text(), "DATA/EXPORT/");

    setup->show();
    // The page is looked up by its title, so the test does not depend on the order of the tabs. It
    // has to be in front because the click helper insists on visible buttons.
    for (int i = 0; i < setup->PageControl1->count(); ++i)
        if (setup->PageControl1->tabText(i) == "Default Dir")
            setup->PageControl1->setCurrentIndex(i);
    QString started;
    QString answer;
    // Takes the place of the folder dialog: it notes where browsing would start and returns
    // whatever answer holds at that moment. The function is static and refers to locals of this
    // test, so it is cleared below before they go away.
    TFrmSetup::chooseFolder = [&](QWidget*, const QString& start) {
        started = start;
        return answer;
    };
    const auto click = [](QPushButton* button) {
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    };

    // Browsing starts in the folder itself; a folder chosen inside the program folder is kept relative.
    const QString inside = folder.path("DATA/MATDAT");
    answer = inside;
    click(setup->BrowseFolderButtons[0]);
    // The edit holds a relative folder, but the dialog must start at the full path, built on the
    // program folder and not on the current directory.
    EXPECT_EQ(started, folder.path("DATA/EXPORT") + "/");
    EXPECT_EQ(setup->JvEdit12->text(), "DATA/MATDAT/");
    click(setup->JvXPButton2);
    // The two copies differ on purpose: the file keeps DATA/MATDAT/ so that the program folder can
    // be moved, while the running program gets the full path. Both end in a slash, which the
    // chosen folder did not have.
    EXPECT_EQ(settings().text(SettingsSlot::ImportDesignSpectrumDir), "DATA/MATDAT/");
    EXPECT_EQ(mainGlobals().DesignSpectrumImportFolder, inside + "/");
    // The next Save is a real click, and its button stays disabled until the confirmation is over.
    finishConfirmation();

    // A folder outside stays as chosen.
    QTemporaryDir outside;
    answer = outside.path();
    click(setup->BrowseFolderButtons[2]);
    EXPECT_EQ(setup->JvEdit14->text(), outside.path() + "/");
    click(setup->JvXPButton6);
    EXPECT_EQ(settings().text(SettingsSlot::ImportDesignDir), (outside.path() + "/").toStdString());
    EXPECT_EQ(mainGlobals().DesignCsvImportFolder, outside.path() + "/");
    TFrmSetup::chooseFolder = nullptr;
    finishConfirmation();
    EXPECT_TRUE(messages.texts().empty());

    // An absolute folder inside the program folder, as older settings keep it, is shown relative.
    changeSettings([&](SettingsFile& s) {
        s.setText(SettingsSlot::ImportMaterialSpectrumDir, folder.path("DATA/EXPORT/").toStdString());
    });
    // The absolute text is in the file only; reading it again is what turns it into the relative
    // form shown in the edit.
    setup->FormActivate();
    EXPECT_EQ(setup->JvEdit13->text(), "DATA/EXPORT/");
}
