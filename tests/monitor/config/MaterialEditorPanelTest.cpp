/*
 * Drives a material editor panel with synthetic clicks and keystrokes, then checks its widgets and
 * the values it would hand back. Tests that depend on focus or visibility use a helper that shows
 * the panel first, while the load round trip works on a panel that is never shown. Each test
 * builds its own panel, so nothing carries over between tests, but within a test the steps build
 * on each other and their order matters.
 */
#include "monitor/config/MaterialEditorPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

struct ShownPanel
{
    MaterialEditorPanel panel;
    ShownPanel()
    {
        panel.setMaterialName("SiO2");
        panel.show();
        panel.activateWindow();
        // Focus changes need an active window. EXPECT is used because ASSERT returns a value-less
        // result and cannot stand in a constructor, so the test runs on after a time-out.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
    }
    void type(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        // A spin box is emptied first so that the typed digits replace its number. Nothing here
        // ends the edit, so the focus stays in the field.
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(edit))
            spin->clear();
        QTest::keyClicks(edit, text);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
};

TEST(MaterialEditorPanel, PowerLimitsAtKeyReleaseAndWhenIdleIsLeft)
{
    ShownPanel p;
    p.type(p.panel.field(MaterialField::MaximumPower), "90");
    p.type(p.panel.field(MaterialField::SoakPower2), "95");
    EXPECT_EQ(p.panel.field(MaterialField::SoakPower2)->value(), 90.0);

    // Unlike the soak power, the idle power keeps the typed 95 while it has the focus; only the
    // collected value, index 14, is already held to 90.
    p.type(p.panel.field(MaterialField::IdlePower), "95");
    EXPECT_EQ(p.panel.field(MaterialField::IdlePower)->value(), 95.0);
    // Saving while the field still has the focus writes the maximum.
    EXPECT_EQ(p.panel.values().values[14], 90.0);

    p.type(p.panel.field(MaterialField::IdlePower), "95");
    QTest::keyClick(p.panel.field(MaterialField::IdlePower), Qt::Key_Tab);
    EXPECT_EQ(p.panel.field(MaterialField::IdlePower)->value(), 90.0);
}

TEST(MaterialEditorPanel, EnterWalkTimesAndPid)
{
    ShownPanel p;
    p.type(p.panel.field(MaterialField::Control), "0");
    EXPECT_FALSE(p.panel.field(MaterialField::ProportionalGain)->isEnabled());
    QTest::keyClick(p.panel.field(MaterialField::Control), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), p.panel.field(MaterialField::MasterTooling));

    // Typing 5 after the 7 makes 75, which is past the limit and becomes 59:00.
    QLineEdit* rise = p.panel.time[static_cast<int>(MaterialField::RiseTime1)];
    rise->setFocus();
    rise->setText("  7");
    rise->setCursorPosition(3);
    QTest::keyClicks(rise, "5");
    EXPECT_EQ(rise->text(), "  59:00");
}

TEST(MaterialEditorPanel, SensorBoxesGasUnitsAndCoDepositionButtons)
{
    ShownPanel p;
    MaterialEditorPanel& e = p.panel;
    // A new material measures with sensor 1: clearing its only thickness box ticks it again.
    ASSERT_TRUE(e.thickness[0]->isChecked());
    p.click(e.thickness[2]);
    EXPECT_TRUE(e.rate[2]->isEnabled());
    p.click(e.rate[2]);
    p.click(e.thickness[2]);
    EXPECT_FALSE(e.rate[2]->isChecked());
    EXPECT_FALSE(e.rate[2]->isEnabled());
    // Box 2 had to be cleared before this click, otherwise box 0 would not be the last one ticked.
    p.click(e.thickness[0]);
    EXPECT_TRUE(e.thickness[0]->isChecked());
    EXPECT_TRUE(e.rate[0]->isChecked());

    e.tabs->setCurrentWidget(e.gasTab);
    p.click(e.gasMbar);
    EXPECT_DOUBLE_EQ(e.gas1->value(), 0.0002);
    p.click(e.gasSccm);
    EXPECT_EQ(e.gas1->value(), 0.0);

    e.tabs->setCurrentWidget(e.coDepositionTab);
    p.type(e.field(MaterialField::Source), "2");
    // Roles follow the order of pressing, not the button index: button 1 comes first and gets the
    // thickness control, button 0 then gets the panel's own material and its source 2.
    p.click(e.sensorButton[1]);
    EXPECT_TRUE(e.rolePanel[1]->isVisible());
    EXPECT_EQ(e.rolePanel[1]->text(), "Thickness Ctrl");
    EXPECT_FALSE(e.tabs->isTabVisible(e.tabs->indexOf(e.sensorsTab)));
    EXPECT_FALSE(e.field(MaterialField::Source)->isEnabled());
    p.click(e.sensorButton[0]);
    EXPECT_EQ(e.rolePanel[0]->text(), "SiO2");
    EXPECT_EQ(e.sourceLabel[0]->text(), "2");
    EXPECT_TRUE(e.materialList[2]->isEnabled());
    // With one source label filled no co-deposition is defined yet.
    EXPECT_FALSE(e.values().coDeposition);

    // Releasing the first button also takes back the role given to button 0 and makes the source
    // editable again.
    p.click(e.sensorButton[1]);
    EXPECT_FALSE(e.rolePanel[0]->isVisible());
    EXPECT_TRUE(e.tabs->isTabVisible(e.tabs->indexOf(e.sensorsTab)));
    EXPECT_TRUE(e.field(MaterialField::Source)->isEnabled());
}

TEST(MaterialEditorPanel, AMaterialChosenFromTheListPopupStaysChosen)
{
    ShownPanel p;
    MaterialEditorPanel& e = p.panel;
    e.checkedMaterials = [] { return std::vector<std::string>{"TiO2", "Ta2O5"}; };
    // The sources differ (3 typed, 2 for TiO2, 4 for Ta2O5), so a label of 4 proves that the
    // chosen material was read.
    e.readMaterial = [](const std::string& name) {
        auto records = newMonitorMaterialRecords();
        records[2].Value = name == "TiO2" ? 2 : 4;
        return records;
    };
    e.tabs->setCurrentWidget(e.coDepositionTab);
    p.type(e.field(MaterialField::Source), "3");
    p.click(e.sensorButton[0]);
    p.click(e.sensorButton[1]);
    QComboBox* list = e.materialList[2];
    list->setFocus();
    list->showPopup();
    QAbstractItemView* popup = list->view();
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(list->currentText(), "Ta2O5");
    EXPECT_EQ(e.sourceLabel[2]->text(), "4");
}

TEST(MaterialEditorPanel, LoadedRecordsComeBackUnchanged)
{
    MaterialEditorPanel panel;
    panel.setMaterialName("Mix");
    auto records = newMonitorMaterialRecords();
    records[0].Value = 2.5f; // density
    records[2].Value = 3;    // source
    records[10].Value = 80;  // maximum power
    records[14].Value = 20;  // idle power
    records[17].Value = 1;   // thickness sensor 2
    records[31].Value = 1;   // rate sensor 3
    records[33].Value = 1;   // gas 1 in mbar
    records[34].Value = 0.0005f;
    records[28].Value = 7.5f; // deposition rate
    records[5].ShortText = "  02:15";
    records[0].LongText = "Th Xtal";
    records[1].LongText = "Mix";
    records[2].LongText = "TiO2";
    records[6].LongText = "95.0";
    // These rows repeat by hand what the records say: own source 3, TiO2 in row 2 and its tooling
    // 95.0. Change both together.
    CoDepositionRows rows;
    rows.reset();
    rows.sensorButton(0, "3");
    rows.sensorButton(1, "3");
    rows.choose(2, "TiO2", 2);
    rows.tooling = {"100.0", "100.0", "95.0", "100.0"};
    panel.load(records, rows, false);

    const MaterialEditorValues values = panel.values();
    // The tolerance absorbs float rounding, as in 0.0005f. The message counts from 1, so "record
    // 3" means records[2].
    for (int i = 0; i < 36; ++i)
        EXPECT_NEAR(values.values[i], records[i].Value, 1e-6) << "record " << i + 1;
    EXPECT_EQ(values.times[5], "  02:15");
    EXPECT_TRUE(values.coDeposition);
    EXPECT_EQ(values.roles, (std::array<std::string, 4>{"Th Xtal", "Mix", "TiO2", ""}));
    EXPECT_EQ(values.toolings[2], "95.0");
    EXPECT_EQ(panel.tabs->currentWidget(), panel.coDepositionTab);
    EXPECT_FALSE(panel.field(MaterialField::Source)->isEnabled());
}

} // namespace
