#include "monitor/model/config/MaterialEditorRules.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Flags = std::array<bool, 4>;

TEST(MaterialEditorRules, SensorChecksKeepOneThicknessAndOneRateSensor)
{
    // Clearing the only thickness box ticks it again with its rate box; the other rate boxes go.
    SensorChecks only;
    only.thickness = {false, true, false, false};
    only.rate = {true, true, false, false};
    only.rateEnabled = {true, true, true, false};
    only.thicknessClicked(1, false);
    EXPECT_EQ(only.thickness, (Flags{false, true, false, false}));
    EXPECT_EQ(only.rate, (Flags{false, true, false, false}));
    EXPECT_EQ(only.rateEnabled, (Flags{false, true, false, false}));

    // Thickness 1 and 3, rate 1 only: clearing thickness 1 moves the rate to sensor 3.
    SensorChecks move;
    move.thickness = {true, false, true, false};
    move.rate = {true, false, false, false};
    move.rateEnabled = {true, false, true, false};
    move.thicknessClicked(0, false);
    EXPECT_EQ(move.thickness, (Flags{false, false, true, false}));
    EXPECT_EQ(move.rate, (Flags{false, false, true, false}));
    EXPECT_EQ(move.rateEnabled, (Flags{false, false, true, false}));

    // Another rate box ticked: the cleared sensor only loses its rate box.
    SensorChecks other;
    other.thickness = {true, true, false, false};
    other.rate = {true, true, false, false};
    other.rateEnabled = {true, true, false, false};
    other.thicknessClicked(0, false);
    EXPECT_EQ(other.rate, (Flags{false, true, false, false}));
    EXPECT_EQ(other.rateEnabled, (Flags{false, true, false, false}));

    // Ticking a thickness box enables its rate box; clearing the only rate box ticks it again.
    other.thicknessClicked(3, true);
    EXPECT_TRUE(other.rateEnabled[3]);
    other.rateClicked(1, false);
    EXPECT_TRUE(other.rate[1]);
    other.rateClicked(3, true);
    other.rateClicked(1, false);
    EXPECT_FALSE(other.rate[1]);
}

TEST(MaterialEditorRules, TimeTextsAreFilledAndCapped)
{
    const std::map<std::string, std::string> cases{
        {"   5:7 ", "  05:59"}, // blanks become zeros from the right, then 70 seconds -> 59
        {"  75:80", "  59:59"}, {"  12:34", "  12:34"}, {"    :  ", "  00:00"}, {"  1", "  10:00"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(normalizeMmSs(in), out) << "'" << in << "'";
}

TEST(MaterialEditorRules, EnterWalkPassesDisabledFieldsAndWraps)
{
    std::array<bool, kMaterialFieldCount> enabled;
    enabled.fill(true);
    EXPECT_EQ(nextMaterialField(MaterialField::LastXtalFail, enabled), MaterialField::DepositionRate);
    EXPECT_EQ(nextMaterialField(MaterialField::DepositionRate, enabled), MaterialField::Density);

    // PID fields disabled by Control 0 are passed over.
    enabled[static_cast<int>(MaterialField::ProportionalGain)] = false;
    enabled[static_cast<int>(MaterialField::IntegralTime)] = false;
    enabled[static_cast<int>(MaterialField::DerivativeTime)] = false;
    EXPECT_EQ(nextMaterialField(MaterialField::Control, enabled), MaterialField::MasterTooling);

    // Past the end with the rest disabled, the walk continues from Density.
    enabled[static_cast<int>(MaterialField::LastXtalFail)] = false;
    EXPECT_EQ(nextMaterialField(MaterialField::IdleRampTime, enabled), MaterialField::Density);

    enabled.fill(false);
    EXPECT_EQ(nextMaterialField(MaterialField::Density, enabled), std::nullopt);
}

TEST(MaterialEditorRules, PowerGasAndPidRules)
{
    EXPECT_EQ(limitToMaximumPower(95, 90), 90);
    EXPECT_EQ(limitToMaximumPower(85, 90), 85);
    EXPECT_FALSE(pidFieldsEnabled(0));
    EXPECT_TRUE(pidFieldsEnabled(1));

    const GasFieldSetup mbar = gas1FieldForUnit(true, 250);
    EXPECT_EQ(mbar.value, 0.0002);
    EXPECT_EQ(mbar.maximum, 0.001);
    EXPECT_TRUE(mbar.scientific);
    const GasFieldSetup sccm = gas1FieldForUnit(false, 250);
    EXPECT_EQ(sccm.value, 0.0);
    EXPECT_EQ(sccm.maximum, 250);
    EXPECT_FALSE(sccm.scientific);

    EXPECT_EQ(materialFieldLimits(MaterialField::IdlePower).maximum, 99.9);
    EXPECT_EQ(materialFieldLimits(MaterialField::Source).record, 3);
    EXPECT_TRUE(materialFieldLimits(MaterialField::IdleRampTime).time);
}

TEST(MaterialEditorRules, CoDepositionButtonsAndCandidates)
{
    CoDepositionRows rows;
    rows.reset();
    rows.sensorButton(1, "2");
    EXPECT_EQ(rows.panel[1], RolePanel::Thickness);
    EXPECT_FALSE(rows.sensorsTabVisible);
    EXPECT_FALSE(rows.sourceEnabled);

    rows.sensorButton(0, "2");
    EXPECT_EQ(rows.panel[0], RolePanel::OwnRate);
    EXPECT_EQ(rows.label[0], "2");
    EXPECT_EQ(rows.listEnabled, (Flags{false, true, true, true}));

    // Row 3 offers checked materials of other sources that define no co-deposition themselves.
    const std::map<std::string, int> source{{"SiO2", 2}, {"TiO2", 3}, {"Ta2O5", 4}, {"Mix", 5}, {"Al2O3", 2}};
    const std::map<std::string, std::array<std::string, 4>> roles{{"Mix", {"Th Xtal", "Mix", "", ""}}};
    auto sourceOf = [&](const std::string& m) { return source.at(m); };
    auto rolesOf = [&](const std::string& m) {
        auto it = roles.find(m);
        return it == roles.end() ? std::array<std::string, 4>{} : it->second;
    };
    const std::vector<std::string> checked{"SiO2", "TiO2", "Ta2O5", "Mix", "Al2O3"};
    rows.buildList(2, checked, sourceOf, rolesOf);
    EXPECT_EQ(rows.list[2], (std::vector<std::string>{"TiO2", "Ta2O5"}));
    rows.choose(2, "TiO2", 3.0);
    EXPECT_EQ(rows.label[2], "3");
    EXPECT_TRUE(rows.definesCoDeposition());

    // Row 4 no longer offers source 3; the kept choice survives a rebuild of row 3.
    rows.buildList(3, checked, sourceOf, rolesOf);
    EXPECT_EQ(rows.list[3], (std::vector<std::string>{"Ta2O5"}));
    rows.buildList(2, checked, sourceOf, rolesOf);
    EXPECT_EQ(rows.choice[2], "TiO2");
    EXPECT_EQ(rows.label[2], "3");

    // A row with nothing to offer is disabled.
    rows.buildList(3, {"SiO2", "Mix"}, sourceOf, rolesOf);
    EXPECT_FALSE(rows.listEnabled[3]);

    // A third button with two panels shown clears that row; the thickness row's button empties the tab.
    rows.sensorButton(2, "2");
    EXPECT_EQ(rows.label[2], "");
    rows.sensorButton(1, "2");
    EXPECT_EQ(rows.shownPanels(), 0);
    EXPECT_TRUE(rows.sensorsTabVisible);
    EXPECT_TRUE(rows.sourceEnabled);
    EXPECT_EQ(rows.listEnabled, (Flags{false, false, false, false}));
}

} // namespace
