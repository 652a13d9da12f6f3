/*
 * Fills one set of input, output and relay assignments and turns it into status lines twice, once
 * with user-given names and once with the defaults. Both passes read the same tables, so a label
 * that differs between them does so because of the names alone. Assignments are written by 1-based
 * row while the returned lines are 0-based, so output row 4 is read back as outputs[3].
 */
#include "monitor/model/config/IoStatusLabels.h"

#include <gtest/gtest.h>

namespace {

const std::array<std::string, 6> kDefaultNames = {"User_OUT_1", "User_OUT_2", "User_OUT_3",
                                                  "User_OUT_4", "User_OUT_5", "User_OUT_6"};

TEST(IoStatusLabels, UserNamesReplaceUserFunctionsAndFreeRowsShowNothing)
{
    IoAssignmentTables io;
    io.write(IoTable::Outputs, 1, "User Output 3", IoTextKind::Pick);
    io.write(IoTable::Outputs, 2, "Reserved", IoTextKind::Reserved);
    io.write(IoTable::Outputs, 4, "Deposit", IoTextKind::Pick);
    io.write(IoTable::Inputs, 5, "User Input 3", IoTextKind::Pick);
    io.write(IoTable::Inputs, 6, "User Input 2", IoTextKind::Pick);
    io.write(IoTable::Relays, 15, "User Output 1", IoTextKind::Pick);

    struct Case
    {
        const char* name;
        std::array<std::string, 6> names;
        const char* output1;
        const char* input5;
    } const cases[] = {
        {"named", {"Heater", "User_OUT_2", "Cooling Water", "", "", ""}, "Cooling Water", "Cooling Water"},
        {"default", kDefaultNames, "User_OUT_3", "User Input 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outputs = ioStatusLines(io, IoTable::Outputs, c.names);
        const auto inputs = ioStatusLines(io, IoTable::Inputs, c.names);
        const auto relays = ioStatusLines(io, IoTable::Relays, c.names);
        ASSERT_EQ(outputs.size(), 32u);
        ASSERT_EQ(inputs.size(), 16u);
        ASSERT_EQ(relays.size(), 15u);
        // The number in "User Output 3" picks names[2], and an output shows that name even when it
        // is the default User_OUT_3.
        EXPECT_EQ(outputs[0].label, c.output1);
        EXPECT_TRUE(outputs[0].assigned);
        // An input treats a default name differently: "User Input 3" stays while names[2] is
        // User_OUT_3, and gives way to "Cooling Water".
        EXPECT_EQ(inputs[4].label, c.input5);
        EXPECT_EQ(inputs[5].label, "User Input 2"); // the second name is at its default in both
        // Relays keep the assigned text, even in the pass where names[0] is "Heater".
        EXPECT_EQ(relays[14].label, "User Output 1");
        EXPECT_TRUE(relays[14].assigned);
        EXPECT_EQ(outputs[3].label, "Deposit");
        // "Reserved" and free rows: empty label, grey LED.
        EXPECT_EQ(outputs[1].label, "");
        EXPECT_FALSE(outputs[1].assigned);
        EXPECT_EQ(outputs[2].label, "");
        EXPECT_FALSE(outputs[2].assigned);
    }
}

} // namespace
