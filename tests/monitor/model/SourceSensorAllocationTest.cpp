/*
 * Checks how sources, sensors and the optical monitor claim and release rows in the output, input
 * and relay tables. Each case gets a fresh Plant, whose allocation object works on the same tables
 * the case fills or blocks directly. A setter claims free rows from the top, writes the owner's
 * text into them and shows the row numbers on labels, with "X" for none. When too few rows are
 * free it warns and puts the choice back, so the cases check the tables, the labels and the
 * warnings together.
 */
#include "monitor/model/config/SourceSensorAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<int>;

// The tables are declared before the allocation object because that is built on them; a row
// written through io is at once taken for the allocation.
struct Plant
{
    IoAssignmentTables io;
    SourceSensorAllocation a{io};
    std::vector<std::string> warnings;
    Plant()
    {
        // Collects the warnings instead of showing them. The handler captures this, so a Plant
        // must not be copied or moved.
        a.onWarning = [this](const std::string& text) { warnings.push_back(text); };
    }
    Rows rows(IoTable table, const std::string& text) const { return io.rowsHolding(table, text); }
    // Every row of the table "Reserved" except the given ones.
    void reserveAllBut(IoTable table, const Rows& keep = {})
    {
        // Rows count from 1 up to and including rowCount. Rows already in use are overwritten too,
        // so a row whose owner must survive has to be in keep; kept rows are left as they are, not
        // emptied.
        for (int row = 1; row <= IoAssignmentTables::rowCount(table); ++row)
            if (std::find(keep.begin(), keep.end(), row) == keep.end())
                io.write(table, row, "Reserved", IoTextKind::Reserved);
    }
    // N is deduced, so the helper takes the label arrays of outputs and inputs alike and turns
    // them into texts that can be compared in one expectation.
    template <std::size_t N>
    static std::vector<std::string> labels(const std::array<SourceSensorAllocation::Label, N>& labels)
    {
        std::vector<std::string> texts;
        for (const auto& label : labels)
            texts.push_back(label.text);
        return texts;
    }
};

using Texts = std::vector<std::string>;

// Rebuilds the full warning, so the cases check its wording to the letter. The owner is numbered
// from 1, while the setters take an index from 0: setShutter(1, ...) warns about "Source 2".
std::string message(const char* kind, const std::string& owner)
{
    return std::string("There are not enough available ") + kind + " to be assigned to the " + owner +
           ". Operation Canceled.";
}

struct Case
{
    const char* name;
    std::function<void(Plant&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Allocation : public ::testing::TestWithParam<Case>
{
};

TEST_P(Allocation, Case)
{
    // A new Plant for each case, so no rows or warnings carry over and the cases can run in any
    // order.
    Plant p;
    GetParam().run(p);
}

const Case kCases[] = {
    {"ShutterRefusedWhenEveryRelayIsReserved",
     [](Plant& p) {
         p.reserveAllBut(IoTable::Relays);
         // A refusal must undo everything: the box is unchecked again, the label is back to "X"
         // and no row holds the text.
         p.a.setShutter(1, true);
         EXPECT_EQ(p.warnings, Texts{message("relays", "Source 2")});
         EXPECT_FALSE(p.a.source(1).shutter.checked);
         EXPECT_EQ(p.a.source(1).shutterLabel.text, "X");
         EXPECT_FALSE(p.a.source(1).shutterLabel.enabled);
         EXPECT_TRUE(p.rows(IoTable::Relays, "SRC 2 Shutter").empty());
     }},
    {"ShutterKeepsItsRowInAFullTableAndAReloadMovesItUp",
     [](Plant& p) {
         p.reserveAllBut(IoTable::Relays, {7});
         // Row 7 is the only free one, so switching off and on again works only if switching off
         // really empties the row.
         p.a.setShutter(0, true);
         EXPECT_EQ(p.a.source(0).shutterLabel.text, "7");
         p.a.setShutter(0, false);
         EXPECT_TRUE(p.io.isFree(IoTable::Relays, 7));
         EXPECT_EQ(p.a.source(0).shutterLabel.text, "X");
         p.a.setShutter(0, true);
         EXPECT_EQ(p.rows(IoTable::Relays, "SRC 1 Shutter"), Rows{7});
         EXPECT_TRUE(p.warnings.empty());
         // A loader that freed rows above and runs the handler again: the shutter moves to the top.
         p.io.empty(IoTable::Relays, 2);
         // The shutter still holds row 7 here. Running the handler again releases that row before
         // taking the first free one, so the text ends up in row 2 alone and not in both.
         p.a.shutterClicked(0);
         EXPECT_EQ(p.rows(IoTable::Relays, "SRC 1 Shutter"), Rows{2});
         EXPECT_EQ(p.a.source(0).shutterLabel.text, "2");
     }},
    {"CruciblePositionsClaimTheirBitsTopDownAndGiveThemBack",
     [](Plant& p) {
         p.io.write(IoTable::Outputs, 2, "Deposit", IoTextKind::Pick);
         // The argument is a list position. 16 crucible positions need four bits and so four
         // outputs; row 2 is taken, which gives rows 1, 3, 4 and 5.
         p.a.setPositions(0, 3); // "16"
         EXPECT_EQ(p.rows(IoTable::Outputs, "SRC 1 SET Pos"), (Rows{1, 3, 4, 5}));
         EXPECT_EQ(Plant::labels(p.a.source(0).outputs), (Texts{"1", "3", "4", "5", "X", "X"}));
         EXPECT_TRUE(p.a.source(0).outputs[3].enabled);
         EXPECT_FALSE(p.a.source(0).outputs[4].enabled);
         EXPECT_TRUE(p.a.source(0).feedback.enabled);
         // Going down to 4 positions needs two bits. The lowest rows stay in use, the rest are
         // given back, and the foreign text in row 2 is left alone.
         p.a.setPositions(0, 1); // "4"
         EXPECT_EQ(p.rows(IoTable::Outputs, "SRC 1 SET Pos"), (Rows{1, 3}));
         EXPECT_EQ(Plant::labels(p.a.source(0).outputs), (Texts{"1", "3", "X", "X", "X", "X"}));
         p.a.setPositions(0, 0);
         EXPECT_TRUE(p.rows(IoTable::Outputs, "SRC 1 SET Pos").empty());
         EXPECT_FALSE(p.a.source(0).feedback.enabled);
         EXPECT_EQ(p.io.text(IoTable::Outputs, 2), "Deposit");
     }},
    {"TooFewOutputsPutThePositionsBackToOne",
     [](Plant& p) {
         p.reserveAllBut(IoTable::Outputs, {20});
         // 8 positions need three outputs and only row 20 is free. The claim is all or nothing:
         // row 20 must not stay taken by a partial claim.
         p.a.setPositions(2, 2); // "8"
         EXPECT_EQ(p.warnings, Texts{message("outputs", "Source 3")});
         EXPECT_EQ(p.a.source(2).positions, 0);
         EXPECT_TRUE(p.rows(IoTable::Outputs, "SRC 3 SET Pos").empty());
         EXPECT_TRUE(p.io.isFree(IoTable::Outputs, 20));
     }},
    {"FeedbackSingleThenBitCodedThenResetByNewPositions",
     [](Plant& p) {
         p.io.write(IoTable::Inputs, 1, "Remote Start", IoTextKind::Pick);
         p.a.setPositions(0, 2); // "8": three outputs
         // Feedback starts as single, which takes one input however many positions there are; row
         // 1 is in use, so it gets row 2.
         p.a.setFeedback(0, true);
         EXPECT_TRUE(p.a.source(0).single.checked);
         EXPECT_EQ(p.rows(IoTable::Inputs, "SRC 1 READ Pos"), Rows{2});
         EXPECT_EQ(Plant::labels(p.a.source(0).inputs), (Texts{"2", "X", "X", "X", "X", "X"}));
         // Bit-coded feedback needs as many inputs as there are position outputs, here three.
         p.a.setSingle(0, false);
         EXPECT_EQ(p.rows(IoTable::Inputs, "SRC 1 READ Pos"), (Rows{2, 3, 4}));
         EXPECT_EQ(Plant::labels(p.a.source(0).inputs), (Texts{"2", "3", "4", "X", "X", "X"}));
         // New positions change the number of bits, so feedback drops back to single and rows 3
         // and 4 are freed, while the feedback choice itself stays on.
         p.a.setPositions(0, 5); // "64"
         EXPECT_EQ(p.rows(IoTable::Outputs, "SRC 1 SET Pos").size(), 6u);
         EXPECT_TRUE(p.a.source(0).feedback.checked);
         EXPECT_TRUE(p.a.source(0).single.checked);
         EXPECT_EQ(p.rows(IoTable::Inputs, "SRC 1 READ Pos"), Rows{2});
         // Feedback off gives the input back.
         p.a.setFeedback(0, false);
         EXPECT_TRUE(p.rows(IoTable::Inputs, "SRC 1 READ Pos").empty());
         EXPECT_FALSE(p.a.source(0).single.enabled);
         EXPECT_EQ(Plant::labels(p.a.source(0).inputs), Texts(6, "X"));
         EXPECT_TRUE(p.warnings.empty());
     }},
    {"FeedbackRefusedWithoutAFreeInputAndBitCodedFallsBackToSingle",
     [](Plant& p) {
         p.a.setPositions(0, 2);
         p.reserveAllBut(IoTable::Inputs);
         p.a.setFeedback(0, true);
         EXPECT_EQ(p.warnings, Texts{message("inputs", "Source 1")});
         EXPECT_FALSE(p.a.source(0).feedback.checked);
         EXPECT_TRUE(p.rows(IoTable::Inputs, "SRC 1 READ Pos").empty());
         EXPECT_EQ(Plant::labels(p.a.source(0).inputs), Texts(6, "X"));

         // Two free inputs: single takes one, bit-coded needs three and returns to single.
         p.io.empty(IoTable::Inputs, 5);
         p.io.empty(IoTable::Inputs, 9);
         p.a.setFeedback(0, true);
         // Row 5 is held and only row 9 is free, which is too few for three bits. The fallback has
         // to end with the single input claimed again, not just with the box checked.
         p.a.setSingle(0, false);
         EXPECT_EQ(p.warnings.size(), 2u);
         EXPECT_TRUE(p.a.source(0).single.checked);
         EXPECT_EQ(p.rows(IoTable::Inputs, "SRC 1 READ Pos"), Rows{5});
     }},
    {"DualHeadPairsTheSensorsOnOneRelayAndSingleHeadFreesIt",
     [](Plant& p) {
         p.io.write(IoTable::Relays, 1, "Gas 1 On/Off", IoTextKind::Pick);
         // Choosing the dual head on one sensor sets its partner as well. The pair shares one
         // relay, and the sensors' own shutter choice is disabled meanwhile.
         p.a.setHead(0, 1);
         EXPECT_EQ(p.a.sensor(1).head, 1);
         EXPECT_EQ(p.rows(IoTable::Relays, "Xtal 1&2 Shutter"), Rows{2});
         EXPECT_EQ(p.a.sensor(0).dualShutterLabel.text, "2");
         EXPECT_EQ(p.a.sensor(1).dualShutterLabel.text, "2");
         EXPECT_FALSE(p.a.sensor(0).shutter.enabled);
         // Done from the other sensor of the pair on purpose: either one can end the pairing, and
         // the shared relay is freed for both.
         p.a.setHead(1, 0);
         EXPECT_EQ(p.a.sensor(0).head, 0);
         EXPECT_TRUE(p.rows(IoTable::Relays, "Xtal 1&2 Shutter").empty());
         EXPECT_EQ(p.a.sensor(0).dualShutterLabel.text, "X");
         EXPECT_EQ(p.a.sensor(1).dualShutterLabel.text, "X");
         EXPECT_TRUE(p.a.sensor(0).shutter.enabled);
         EXPECT_EQ(p.a.sensor(2).head, 0); // the other pair is untouched
         EXPECT_TRUE(p.warnings.empty());
     }},
    {"MultiCrystalHeadWithoutAFreeRelayReturnsToSingleHead",
     [](Plant& p) {
         p.a.setHead(0, 2);
         EXPECT_EQ(p.rows(IoTable::Relays, "Xtal 1 Actuator"), Rows{1});
         // Row 1 must be kept because sensor 1's actuator holds it; reserving it too would wipe
         // that owner's text and spoil the last check.
         p.reserveAllBut(IoTable::Relays, {1});
         p.a.setHead(1, 2);
         EXPECT_EQ(p.warnings, Texts{message("relays", "Sensor 2")});
         EXPECT_EQ(p.a.sensor(1).head, 0);
         EXPECT_TRUE(p.rows(IoTable::Relays, "Xtal 2 Actuator").empty());
         EXPECT_EQ(p.a.sensor(0).head, 2);
         EXPECT_EQ(p.rows(IoTable::Relays, "Xtal 1 Actuator"), Rows{1});
     }},
    {"PositionOutputsAndActuatorTakeTurnsOnAMultiCrystalHead",
     [](Plant& p) {
         p.a.setHead(3, 2);
         EXPECT_EQ(p.rows(IoTable::Relays, "Xtal 4 Actuator"), Rows{1});
         EXPECT_TRUE(p.a.sensor(3).actuatorTime.checked);
         // A value other than the default, so that the 1.0 expected further down shows a reset and
         // not an untouched field.
         p.a.setSensorRelayTime(3, 4.5);
         // Position outputs replace the actuator: three outputs are claimed, and the relay is
         // given back with its time disabled. Switching them off reverses this and claims a relay
         // afresh.
         p.a.setSensorPositionOutputs(3, true);
         EXPECT_EQ(p.rows(IoTable::Outputs, "Xtal 4 SET Pos"), (Rows{1, 2, 3}));
         EXPECT_TRUE(p.rows(IoTable::Relays, "Xtal 4 Actuator").empty());
         EXPECT_FALSE(p.a.sensor(3).relayTimeEnabled);
         EXPECT_EQ(p.a.sensor(3).actuatorLabel.text, "X");
         p.a.setSensorPositionOutputs(3, false);
         EXPECT_TRUE(p.rows(IoTable::Outputs, "Xtal 4 SET Pos").empty());
         EXPECT_EQ(p.rows(IoTable::Relays, "Xtal 4 Actuator"), Rows{1});
         EXPECT_EQ(p.a.sensor(3).relayTime, 1.0);
         EXPECT_TRUE(p.a.sensor(3).relayTimeEnabled);
         EXPECT_EQ(p.a.sensor(3).actuatorLabel.text, "1");
         p.a.setSensorFeedback(3, true);
         EXPECT_EQ(p.rows(IoTable::Inputs, "Xtal 4 READ Pos"), (Rows{1, 2, 3}));
         // Back to a single head: everything the sensor held is free again.
         p.a.setHead(3, 0);
         // Every claim in this case started at row 1, so a first free row of 1 in each table shows
         // that the sensor's claims were released.
         for (IoTable table : kIoTables)
             EXPECT_EQ(p.io.firstFreeRow(table), 1);
         EXPECT_FALSE(p.a.sensor(3).feedback.checked);
         EXPECT_TRUE(p.warnings.empty());
     }},
    {"LeavingAMultiCrystalHeadWithPositionOutputsNeedsNoActuatorRelay",
     [](Plant& p) {
         // Only relay 15 is free: the dual head's shutter must get it, and no warning appears.
         p.reserveAllBut(IoTable::Relays, {15});
         p.a.setHead(0, 2);
         p.a.setSensorPositionOutputs(0, true);
         // Switching position outputs off normally claims an actuator relay again. On the way to
         // another head that must not happen, or it would take row 15, the only free relay, and
         // the dual shutter would be refused.
         p.a.setHead(0, 1);
         EXPECT_TRUE(p.warnings.empty());
         EXPECT_EQ(p.a.sensor(0).head, 1);
         EXPECT_EQ(p.a.sensor(1).head, 1);
         EXPECT_EQ(p.io.text(IoTable::Relays, 15), "Xtal 1&2 Shutter");
         EXPECT_TRUE(p.rows(IoTable::Outputs, "Xtal 1 SET Pos").empty());
         p.a.setHead(1, 0); // the pair parts: sensor 1 is a single head again
         EXPECT_EQ(p.a.sensor(0).head, 0);
         p.a.setHead(0, 2);
         p.a.setSensorPositionOutputs(0, true);
         // The same way out but to a single head, which needs no relay at all: row 15 must end up
         // free.
         p.a.setHead(0, 0);
         EXPECT_TRUE(p.warnings.empty());
         EXPECT_TRUE(p.io.isFree(IoTable::Relays, 15));
     }},
    {"SensorShutterAndFeedbackRefusals",
     [](Plant& p) {
         p.reserveAllBut(IoTable::Inputs, {1, 2});
         p.a.setHead(2, 2);
         p.a.setSensorFeedback(2, true);
         EXPECT_EQ(p.warnings, Texts{message("inputs", "Sensor 3")});
         EXPECT_FALSE(p.a.sensor(2).feedback.checked);
         p.reserveAllBut(IoTable::Outputs, {4, 5});
         // Three outputs are needed and two are free, so the choice is undone. The actuator still
         // has relay 1 afterwards, which is why the shutter below gets relay 2.
         p.a.setSensorPositionOutputs(2, true);
         EXPECT_EQ(p.warnings.back(), message("outputs", "Sensor 3"));
         EXPECT_FALSE(p.a.sensor(2).positionOutputs.checked);
         p.a.setSensorShutter(2, true);
         EXPECT_EQ(p.a.sensor(2).shutterLabel.text, "2");
         // Overwrites relays 1 and 2 as well, although sensor 3 uses them; that does no harm here
         // because only sensor 4 is checked from now on.
         p.reserveAllBut(IoTable::Relays, {});
         p.a.setSensorShutter(3, true);
         EXPECT_EQ(p.warnings.back(), message("relays", "Sensor 4"));
         EXPECT_EQ(p.a.sensor(3).shutterLabel.text, "X");
     }},
    {"OpticalMonitorActuatorClaimsOneRelayAndResetsItsTime",
     [](Plant& p) {
         p.a.setOmActuator(true);
         EXPECT_EQ(p.a.opticalMonitor().label.text, "1");
         EXPECT_TRUE(p.a.opticalMonitor().actuatorTime.enabled);
         p.a.setOmActuatorTime(true);
         p.a.setOmRelayTime(3.0);
         EXPECT_TRUE(p.a.opticalMonitor().relayTimeEnabled);
         // Switching the actuator off must also clear its time choice and put the time back from
         // 3.0 to 1.0, so that nothing old returns when it is switched on again.
         p.a.setOmActuator(false);
         EXPECT_TRUE(p.rows(IoTable::Relays, "OM Actuator").empty());
         EXPECT_FALSE(p.a.opticalMonitor().actuatorTime.checked);
         EXPECT_EQ(p.a.opticalMonitor().relayTime, 1.0);
         EXPECT_FALSE(p.a.opticalMonitor().relayTimeEnabled);
         p.reserveAllBut(IoTable::Relays);
         p.a.setOmActuator(true);
         EXPECT_EQ(p.warnings, Texts{message("relays", "Optical Monitor Actuator")});
         EXPECT_FALSE(p.a.opticalMonitor().actuator.checked);
     }},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores only; GoogleTest rejects anything else.
INSTANTIATE_TEST_SUITE_P(SourceSensorAllocation, Allocation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
