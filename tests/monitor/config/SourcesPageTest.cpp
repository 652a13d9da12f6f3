// The "Sources" and "Sensors && Timers" pages driven by clicks and keys: each choice claims its
// channels in the I/O tables and shows them; refusals warn and put the choice back; the timer
// fields keep their texts valid while typed.
#include "monitor/config/SensorsTimersPage.h"
#include "monitor/config/SourcesPage.h"
#include "monitor/model/config/IoAssignmentTables.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "ui/MessageHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Clicks a check box or radio item on its indicator, as a user does.
void click(QAbstractButton* button)
{
    const int indicator = button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(indicator / 2 + 1, button->height() / 2));
}

QString label(QWidget* page, int number)
{
    return page->findChild<QLabel*>(QStringLiteral("JvgLabel%1").arg(number))->text();
}

template <typename Page>
struct ShownPage
{
    IoAssignmentTables io;
    SourceSensorAllocation allocation{io};
    RecordingMessageResponder messages;
    Page page{allocation};
    explicit ShownPage(std::initializer_list<const char*> unlocked)
    {
        for (const char* name : unlocked)
            page.template findChild<QWidget*>(QString::fromLatin1(name))->setEnabled(true);
        page.resize(1400, 900);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    std::vector<int> rows(IoTable table, const char* text) const { return io.rowsHolding(table, text); }
    // Selects the field's text and types over it, key by key.
    void type(QWidget* field, const QString& text)
    {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        else if (auto* spin = qobject_cast<QDoubleSpinBox*>(field))
            spin->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST(SourcesPage, ChoicesClaimAndShowTheirChannelsAndARefusalPutsTheBoxBack)
{
    ShownPage<SourcesPage> p({"Panel6", "Panel9"});
    const SourcesPage::SourceControls& s1 = p.page.sources[0];
    EXPECT_FALSE(s1.feedback->isEnabled());
    click(s1.positions->button(2)); // "8"
    EXPECT_EQ(p.rows(IoTable::Outputs, "SRC 1 SET Pos"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(label(&p.page, 16), "3");
    EXPECT_EQ(label(&p.page, 17), "X");
    ASSERT_TRUE(s1.feedback->isEnabled());
    click(s1.feedback);
    EXPECT_TRUE(s1.single->isChecked());
    EXPECT_EQ(label(&p.page, 21), "1");
    click(s1.single);
    EXPECT_EQ(p.rows(IoTable::Inputs, "SRC 1 READ Pos"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(label(&p.page, 23), "3");
    EXPECT_TRUE(p.page.findChild<QLabel*>("JvgLabel23")->isEnabled());
    click(s1.shutter);
    EXPECT_EQ(label(&p.page, 28), "1");
    EXPECT_EQ(p.io.text(IoTable::Relays, 1), "SRC 1 Shutter");
    EXPECT_EQ(p.io.sheet(IoTable::Relays).cellStyle(1, 1).textColor, IoAssignmentTables::kSetupColor);

    // Back to one position: outputs and feedback inputs are given back.
    click(s1.positions->button(0));
    EXPECT_TRUE(p.rows(IoTable::Outputs, "SRC 1 SET Pos").empty());
    EXPECT_TRUE(p.rows(IoTable::Inputs, "SRC 1 READ Pos").empty());
    EXPECT_FALSE(s1.feedback->isChecked());
    EXPECT_EQ(label(&p.page, 14), "X");

    // No relay left for source 2's shutter.
    p.io.fill(IoTable::Relays);
    const SourcesPage::SourceControls& s2 = p.page.sources[1];
    click(s2.shutter);
    ASSERT_EQ(p.messages.texts().size(), 1u);
    EXPECT_EQ(p.messages.texts()[0].toStdString(),
              "There are not enough available relays to be assigned to the Source 2. Operation Canceled.");
    EXPECT_EQ(p.messages.messages()[0].icon, MessageIcon::Warning);
    EXPECT_FALSE(s2.shutter->isChecked());
    EXPECT_EQ(label(&p.page, 43), "X");

    // A locked panel does not react.
    click(p.page.sources[2].shutter);
    EXPECT_FALSE(p.page.sources[2].shutter->isChecked());
}

TEST(SensorsTimersPage, HeadsPairAndStepAndTheRelayPanelClaimsItsRelay)
{
    ShownPage<SensorsTimersPage> p({"Panel24", "Panel26", "Panel228"});
    auto& s1 = p.page.sensors[0];
    auto& s2 = p.page.sensors[1];
    click(s1.head->button(1)); // dual head
    EXPECT_TRUE(s2.head->button(1)->isChecked());
    EXPECT_EQ(label(&p.page, 130), "1");
    EXPECT_EQ(label(&p.page, 141), "1");
    EXPECT_FALSE(s1.shutter->isEnabled());
    click(s2.head->button(0));
    EXPECT_TRUE(s1.head->button(0)->isChecked());
    EXPECT_TRUE(p.rows(IoTable::Relays, "Xtal 1&2 Shutter").empty());

    click(s2.head->button(2)); // multi-crystal: actuator relay, timed relay on
    EXPECT_EQ(label(&p.page, 242), "1");
    EXPECT_TRUE(s2.relayTime->isEnabled());
    ASSERT_TRUE(s2.positionOutputs->isEnabled());
    click(s2.positionOutputs);
    EXPECT_EQ(p.rows(IoTable::Outputs, "Xtal 2 SET Pos"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(label(&p.page, 242), "X");
    EXPECT_FALSE(s2.relayTime->isEnabled());
    click(s2.feedback);
    EXPECT_EQ(label(&p.page, 138), "3");

    click(p.page.CheckBox37);
    EXPECT_EQ(p.page.JvgLabel247->text(), "1");
    EXPECT_TRUE(p.page.CheckBox38->isEnabled());
    click(p.page.CheckBox38);
    EXPECT_TRUE(p.page.JvSpinEdit5->isEnabled());
    click(p.page.CheckBox37);
    EXPECT_TRUE(p.rows(IoTable::Relays, "OM Actuator").empty());
    EXPECT_FALSE(p.page.JvSpinEdit5->isEnabled());
    EXPECT_TRUE(p.messages.texts().empty());
}

TEST(SensorsTimersPage, TimerTextsKeepTheirBoundsAndEnterWalksTheirGroup)
{
    ShownPage<SensorsTimersPage> p({"Panel26", "Panel71", "Panel72", "Panel74", "Panel75", "Panel228"});
    auto text = [](QLineEdit* field) { return field->displayText().toStdString(); };
    QLineEdit* source1 = p.page.sourceTimeouts[0];
    p.type(source1, "0003");
    EXPECT_EQ(text(source1), "  00:05");
    p.type(source1, "0103");
    EXPECT_EQ(text(source1), "  01:03");
    QTest::keyClick(source1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), p.page.sourceTimeouts[1]);
    QTest::keyClick(p.page.sourceTimeouts[5], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), source1);

    // Sensor 2's timeout must outlast its relay time.
    p.page.timeoutTabs->setCurrentIndex(1);
    auto& s2 = p.page.sensors[1];
    click(s2.head->button(2));
    ASSERT_TRUE(s2.relayTime->isEnabled());
    QLineEdit* timeout2 = p.page.sensorTimeouts[1];
    const QLocale locale = s2.relayTime->locale();
    for (auto [relay, expected] : {std::pair{6.0, "  00:06"}, {5.0, "  00:06"}, {7.3, "  00:08"}}) {
        p.type(timeout2, "0100"); // a minute leaves the relay time free
        p.type(s2.relayTime, locale.toString(relay, 'f', 1));
        ASSERT_EQ(s2.relayTime->value(), relay);
        p.type(timeout2, "0005");
        EXPECT_EQ(text(timeout2), expected) << relay;
    }
    QTest::keyClick(p.page.sensorTimeouts[3], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), p.page.sensorTimeouts[0]);

    // Raising a relay time past its 6 s timeout stops at 6; under a minute it goes on to 7.5.
    p.type(s2.relayTime, locale.toString(5.0, 'f', 1));
    p.type(timeout2, "0006");
    ASSERT_EQ(text(timeout2), "  00:06");
    for (int step = 0; step < 25; ++step)
        QTest::keyClick(s2.relayTime, Qt::Key_Up);
    EXPECT_EQ(s2.relayTime->maximum(), 6.0);
    EXPECT_EQ(s2.relayTime->value(), 6.0);
    p.type(timeout2, "0100");
    QTest::keyClick(s2.relayTime, Qt::Key_Down); // any change runs the rule again
    EXPECT_EQ(s2.relayTime->maximum(), 8.0);
    for (int step = 0; step < 16; ++step)
        QTest::keyClick(s2.relayTime, Qt::Key_Up);
    EXPECT_NEAR(s2.relayTime->value(), 7.5, 1e-9);
    EXPECT_EQ(p.allocation.sensor(1).relayTime, 7.5);

    // Idle times of the sensors have no lower bound; the chips' follow the relay panel's time,
    // which the shorter chip idle time bounds.
    p.page.idleTimeTabs->setCurrentIndex(0);
    p.type(p.page.sensorIdleTimes[0], "0002");
    EXPECT_EQ(text(p.page.sensorIdleTimes[0]), "  00:02");
    p.page.idleTimeTabs->setCurrentIndex(1);
    p.type(p.page.chipIdleTimes[0], "0007");
    p.type(p.page.chipIdleTimes[1], "0006");
    click(p.page.CheckBox37);
    click(p.page.CheckBox38);
    for (int step = 0; step < 60; ++step)
        QTest::keyClick(p.page.JvSpinEdit5, Qt::Key_Up);
    EXPECT_EQ(p.page.JvSpinEdit5->maximum(), 6.0);
    EXPECT_EQ(p.page.JvSpinEdit5->value(), 6.0);
    p.type(p.page.chipIdleTimes[0], "0003");
    EXPECT_EQ(text(p.page.chipIdleTimes[0]), "  00:06");
    QTest::keyClick(p.page.chipIdleTimes[1], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), p.page.chipIdleTimes[0]);
}

} // namespace
