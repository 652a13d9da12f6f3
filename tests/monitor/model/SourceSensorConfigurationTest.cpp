/*
 * Checks the path between a machine's record file and the set-up held in memory, in both
 * directions. Saving is compared byte for byte with a file that the tests assemble by hand, and
 * building starts from such a file and is checked in the tables, the labels and the two lists
 * meant for the controller. The set-up is spread over the I/O tables, the allocation, the timers
 * and the monitor state, and Plant joins these over a virtual clock. A set-up is reset before it
 * is changed or built. Smaller tests cover the text conversions and the preview's placement.
 */
#include "monitor/model/config/SourceSensorConfiguration.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "monitor/model/config/MachinePreviewFrame.h"
#include "monitor/model/MonitorState.h"
#include "monitor/model/config/SourceSensorAllocation.h"
#include "monitor/model/VirtualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The machine's set-up as the monitor holds it, over a virtual clock.
struct Plant
{
    MonitorState state;
    VirtualClock clock;
    IoAssignmentTables io;
    SourceSensorAllocation allocation{io};
    // Declared last because it refers to the state, the allocation and the clock, and the
    // allocation in turn refers to the tables.
    SourceSensorConfiguration config{state, allocation, clock};
};

// A record file written byte by byte at the format's offsets, independent of the program's encoder.
// Where two record files differ, as "record+offset" texts.
std::vector<std::string> differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    std::vector<std::string> at;
    // Runs to the longer length, so missing or extra bytes count as differences, and the size
    // tests come first so that neither vector is read past its end. Byte 300 is reported as
    // "3+44": 300 / 128 is 2, plus 1 for counting from one, with 44 left over.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            at.push_back(std::to_string(i / 128 + 1) + "+" + std::to_string(i % 128));
    return at;
}

// 32 records of 128 bytes, all zero at first. Records count from 1, as in the file's own
// numbering, while offsets count from 0. Nothing checks the bounds, so a field has to fit its
// record.
struct RawFile
{
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(32 * 128, 0);
    std::uint8_t* at(int record, std::size_t offset) { return bytes.data() + (record - 1) * 128 + offset; }
    void int32(int record, std::size_t offset, std::int32_t v) { std::memcpy(at(record, offset), &v, 4); }
    void real(int record, std::size_t offset, double v) { std::memcpy(at(record, offset), &v, 8); }
    // Stores a length byte followed by the characters. A shorter text over a longer one leaves the
    // old tail in place, which a byte comparison would show, so replace a text only with one at
    // least as long. The row texts at offsets 56 and 77 have 21 bytes each, so 20 characters fit.
    void text(int record, std::size_t offset, const std::string& s)
    {
        *at(record, offset) = std::uint8_t(s.size());
        std::memcpy(at(record, offset) + 1, s.data(), s.size());
    }
};

// The records a fresh set-up saves: defaults everywhere, tallies 1..31 and 496.
RawFile defaultFile()
{
    RawFile f;
    // The last record's tally is the sum of the others: 1 + 2 + ... + 31 = 31 * 32 / 2 = 496.
    for (int r = 1; r <= 32; ++r)
        f.int32(r, 124, r < 32 ? r : 496);
    for (int r = 1; r <= 6; ++r)
        f.int32(r, 0, r);
    for (int r = 1; r <= 16; ++r)
        f.text(r, 32, r >= 9 && r <= 12 ? "  01:30" : r == 13 || r == 14 ? "  02:00" : "  01:00");
    // The relay times of the four sensors and, in record 5, of the optical monitor.
    for (int r = 1; r <= 5; ++r)
        f.real(r, 48, 1.0);
    return f;
}

TEST(SourceSensorConfiguration, TextConversions)
{
    EXPECT_EQ(VCoeffText(0, "x"), "40.9500");
    EXPECT_EQ(VCoeffText(1, "x"), "20.4750");
    EXPECT_EQ(VCoeffText(2, "x"), "10.2375");
    // A choice outside 0 to 2 gives back the text passed in; the valid ones halve from step to
    // step: 40.95, 20.475, 10.2375.
    EXPECT_EQ(VCoeffText(3, "x"), "x");
    EXPECT_EQ(VCoeffText(-1, ""), "");
    EXPECT_EQ(MmSsToSecondsText("  01:30"), "90");
    EXPECT_EQ(MmSsToSecondsText("  00:00"), "0");
    EXPECT_EQ(MmSsToSecondsText("  10:05"), "605");
    EXPECT_THROW(MmSsToSecondsText("  ab:00"), StratavueError);
}

TEST(SourceSensorConfiguration, PreviewFitsThePictureIntoTheBox)
{
    struct Case
    {
        int w, h;
        PreviewFrame frame;
    };
    // Each frame is left, top, width, height. In the first row the aspect of 2 is capped at 1.5,
    // so the height is 262 / 1.5 = 174.7, rounded to 175, and centring it in 311 from top 10 gives
    // 10 + (311 - 175) / 2 = 78. In the second the height of 311 gives a width of 311 * 600 / 900
    // = 207.
    const Case cases[] = {
        {1000, 500, {372, 78, 262, 175}},  // aspect capped at 1.5
        {600, 900, {399, 10, 207, 311}},   // tall: fills the height
        {1000, 1100, {372, 46, 262, 238}}, // slightly tall: fills the width
        {800, 800, {372, 34, 262, 262}},  // 34.5 to even
        {0, 0, kEmptyPreviewFrame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machinePreviewFrame(c.w, c.h), c.frame) << c.w << "x" << c.h;
}

TEST(SourceSensorConfiguration, SaveWritesTheSetUpWithEmptyStampsAndReloadRebuildsIt)
{
    TempFolder folder("ssfsave");
    const auto file = folder.path() / "Box.ssf";
    Plant s;
    // Earlier stamps, so that the check after saving shows they were replaced and not merely never
    // set.
    s.state.FileLastIOAssignment = "2026-01-01 10:00:00";
    s.state.FileLastSourceSensorConfig = "2026-01-01 10:00:01";
    s.config.reset();
    // Source 1 at 8 positions with its shutter, 5 V; sensor 2 dual head; a reserved relay; the
    // optical-monitor timed relay; two timers typed.
    s.allocation.setPositions(0, 2);
    s.allocation.setShutter(0, true);
    s.allocation.setControlVoltage(0, 1);
    // Index 1 is sensor 2, but a dual head belongs to the pair, so sensor 1 changes as well; the
    // expected file therefore sets the head in two records.
    s.allocation.setHead(1, 1);
    s.allocation.setSensorRelayTime(2, 2.5);
    s.io.write(IoTable::Relays, 15, "Reserved", IoTextKind::Reserved);
    s.io.write(IoTable::Outputs, 32, "IAD Power#", IoTextKind::Pick);
    s.config.timerTexts[0] = "  00:45";
    s.config.timerTexts[15] = "  03:10";
    const auto outputs = s.io.rowsHolding(IoTable::Outputs, "SRC 1 SET Pos");
    ASSERT_EQ(outputs, (std::vector<int>{1, 2, 3}));
    // The shutter's row is asked for instead of fixed, because this test is about where the file
    // puts it, not about which relay it gets.
    const auto shutter = s.io.rowsHolding(IoTable::Relays, "SRC 1 Shutter");
    ASSERT_EQ(shutter.size(), 1u);

    // The callback answers whether an existing file may be overwritten.
    EXPECT_TRUE(s.config.save(file, "Box", [] { return true; }));

    // Starts from the default records and applies the same changes by hand. Indexes from 0 become
    // records from 1: timer 15 lands in record 16 and the relay time of sensor index 2 in record
    // 3.
    RawFile expected = defaultFile();
    expected.int32(1, 4, 2);
    expected.int32(1, 12, 1);
    expected.int32(1, 40, 1);
    expected.int32(1, 20, 1); // a dual head serves sensors 1 and 2 together
    expected.int32(2, 20, 1);
    expected.real(3, 48, 2.5);
    expected.text(1, 32, "  00:45");
    expected.text(16, 32, "  03:10");
    for (int row : outputs)
        expected.text(row, 56, "SRC 1 SET Pos");
    expected.text(32, 56, "IAD Power#");
    expected.text(shutter.front(), 98, "SRC 1 Shutter");
    // What the dual head of sensor 2 took, as the tables hold it.
    for (int row = 1; row <= 15; ++row)
        if (const std::string t = s.io.text(IoTable::Relays, row); t.starts_with("Xtal"))
            expected.text(row, 98, t);
    for (int row = 1; row <= 16; ++row)
        if (const std::string t = s.io.text(IoTable::Inputs, row); t.starts_with("Xtal"))
            expected.text(row, 77, t);
    expected.text(15, 98, "Reserved");
    // Comparing the list of differences with an empty one makes a failure name the records and
    // offsets instead of printing 4096 bytes.
    EXPECT_EQ(differences(readFileBytes(file), expected.bytes), std::vector<std::string>{});
    // Empty stamp records: never uploaded, equal to no controller stamp, not even an empty one.
    EXPECT_EQ(s.state.FileLastIOAssignment, "yyy");
    EXPECT_EQ(s.state.FileLastSourceSensorConfig, "zzz");
    EXPECT_FALSE(s.state.DMFileBusy);
    EXPECT_FALSE(s.config.NoMachineLoaded);
    EXPECT_EQ(s.config.builtFile, file);

    // Reloading into a reset set-up rebuilds the same pages.
    Plant t;
    t.config.reset();
    t.config.build(readSourceSensorFile(file), file, "Box");
    EXPECT_EQ(t.config.records().size(), 32u);
    // Compared in encoded form, so every field that is written to the file takes part.
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(encodeSourceSensorRecord(t.config.records()[i]), encodeSourceSensorRecord(s.config.records()[i]))
            << "record " << i + 1;
    EXPECT_EQ(t.allocation.source(0).shutterLabel.text, std::to_string(shutter.front()));
    EXPECT_EQ(t.config.timerTexts, s.config.timerTexts);
    EXPECT_EQ(t.state.FileLastIOAssignment, "yyy");

    // Declining the overwrite leaves the file and the set-up.
    s.allocation.setShutter(0, false);
    EXPECT_FALSE(s.config.save(file, "Box", [] { return false; }));
    EXPECT_EQ(differences(readFileBytes(file), expected.bytes), std::vector<std::string>{});
}

TEST(SourceSensorConfiguration, BuildGivesTheControllerListsAndTheTablesOfAFile)
{
    RawFile f = defaultFile();
    // Out of order on purpose: the labels further down must come out as 2, 5, 9, by row and not by
    // the order of writing.
    for (int row : {5, 2, 9})
        f.text(row, 56, "SRC 1 SET Pos");
    f.text(3, 56, "Xtal 2 SET Pos");
    f.text(4, 56, "Reserved");
    f.text(6, 56, "IAD Power#");
    f.text(1, 77, "SRC 1 READ Pos");
    f.text(2, 77, "Vent Valve");
    f.text(7, 98, "Reserved");
    f.text(1, 98, "OM Actuator");
    // Only 15 relays exist, so the same field in records 16 and 17 is free to hold the two stamps.
    f.text(16, 98, "2026-03-01 08:00:00");
    f.text(17, 98, "2026-03-01 08:00:05");
    f.int32(1, 8, 1);  // source 1 position feedback
    f.int32(2, 12, 2); // source 2 at 2.5 V
    // No valid choice, so the list gets an empty text for this source instead of a voltage.
    f.int32(3, 12, 7); // source 3: no Control Voltage choice
    f.int32(4, 20, 2); // sensor 4 multi-crystal head
    f.int32(2, 24, 1); // sensor 2 position feedback
    f.int32(14, 20, 1);
    f.real(1, 48, 0.5);
    f.real(5, 48, 3.0);
    f.text(1, 32, "  01:30");
    f.text(5, 32, "  00:00");
    f.text(13, 32, "  02:15");
    // MmSsToSecondsText throws on a text like this. Building must cope with it all the same and
    // gives an empty entry, while the "  00:00" of record 5 is a valid 0.
    f.text(16, 32, "  xx:00");
    TempFolder folder("ssfbuild");
    const auto file = folder.path() / "Box.ssf";
    writeFileAtomically(file, f.bytes);

    Plant s;
    // Fixes the time before building, because the build stamps both lists from this clock.
    s.clock.setNow(std::chrono::hours(10));
    s.config.reset();
    s.config.build(readSourceSensorFile(file), file, "Box");

    // One flat list counted from 0: 32 outputs, 16 inputs from index 32, 15 relays from index 48,
    // then the machine's name and the stamp. Relay 7 is therefore 48 + 7 - 1 = 54. Being a
    // reference, it also shows what later builds put there.
    const auto& io = s.config.IOAssignmentItems;
    EXPECT_EQ(io[1], "SRC 1 SET Pos");
    EXPECT_EQ(io[3], "Reserved");
    EXPECT_EQ(io[5], "IAD Power#");
    EXPECT_EQ(io[32], "SRC 1 READ Pos");
    EXPECT_EQ(io[33], "Vent Valve");
    EXPECT_EQ(io[48], "OM Actuator");
    EXPECT_EQ(io[54], "Reserved");
    EXPECT_EQ(io[62], "");
    EXPECT_EQ(io[63], "Box");
    EXPECT_EQ(io[64], s.config.stampText());
    EXPECT_EQ(io[64].size(), 19u);

    const auto& mc = s.state.MachineConfigItems;
    // The whole list in order, since a value's position is its meaning. Examples from the file
    // above: the voltages start at index 12, where choice 2 gives 10.2375 and choice 7 an empty
    // text; the timer "  02:15" becomes 135; the last two entries are the machine's name and the
    // same stamp as in the other list.
    const std::array<std::string, 50> golden = {
        "1",     "0",       "0",       "0",  "0",  "0",   "1",       "0",       "0",       "0",
        "0",     "0",       "40.9500", "10.2375", "", "40.9500", "40.9500", "40.9500", "90",  "60",
        "60",    "60",      "60",      "",   "0",  "1",   "0",       "0",       "0",       "60",
        "60",    "60",      "90",      "90", "90", "90",  "0",       "0",       "0",       "2",
        "0.5",   "1.0",     "1.0",     "1.0", "1", "3.0", "135",     "120",     "Box",     io[64]};
    EXPECT_EQ(mc, golden);

    // The tables: the file's texts with their colours, and the row-number labels.
    EXPECT_EQ(s.io.text(IoTable::Outputs, 5), "SRC 1 SET Pos");
    // The colour follows from the text alone, as the file stores no colour: texts of sources,
    // sensors and the optical monitor get the set-up colour, picked functions another, and
    // "Reserved" its own in bold.
    EXPECT_EQ(s.io.sheet(IoTable::Outputs).cellStyle(3, 1).textColor, IoAssignmentTables::kSetupColor);
    EXPECT_EQ(s.io.sheet(IoTable::Outputs).cellStyle(6, 1).textColor, IoAssignmentTables::kPickColor);
    const GridSheet& relays = s.io.sheet(IoTable::Relays);
    EXPECT_EQ(relays.cellStyle(7, 1).textColor, IoAssignmentTables::kReservedColor);
    EXPECT_TRUE(relays.cellStyle(7, 1).bold);
    EXPECT_EQ(relays.cellStyle(1, 1).textColor, IoAssignmentTables::kSetupColor);
    EXPECT_EQ(s.io.sheet(IoTable::Inputs).cellStyle(2, 1).textColor, IoAssignmentTables::kPickColor);
    const auto& src1 = s.allocation.source(0);
    EXPECT_EQ(src1.outputs[0].text, "2");
    EXPECT_EQ(src1.outputs[1].text, "5");
    EXPECT_EQ(src1.outputs[2].text, "9");
    EXPECT_EQ(src1.inputs[0].text, "1");
    EXPECT_EQ(s.allocation.sensor(1).outputs[0].text, "3");
    EXPECT_EQ(s.allocation.opticalMonitor().label.text, "1");

    EXPECT_EQ(s.state.FileLastIOAssignment, "2026-03-01 08:00:00");
    EXPECT_EQ(s.state.FileLastSourceSensorConfig, "2026-03-01 08:00:05");
    EXPECT_FALSE(s.config.NoMachineLoaded);
    EXPECT_EQ(s.config.ioList[63].stratavueValue, "Box");
    EXPECT_EQ(s.config.ioList[64].item, "VCX-20.String.Last I/O Assignment");
    EXPECT_EQ(s.config.configList[12].stratavueValue, "40.9500");

    // While the link is up the lists keep what they show; a later build has a later stamp.
    s.state.LinkUp = true;
    s.config.ioList[0].controllerValue = "held";
    // A copy, because io refers to the list that the next build overwrites; a reference would end
    // up comparing the new stamp with itself.
    const std::string firstStamp = io[64];
    s.clock.setNow(std::chrono::hours(10) + std::chrono::seconds(2));
    f.text(1, 56, "Vent Valve");
    writeFileAtomically(file, f.bytes);
    s.config.build(readSourceSensorFile(file), file, "Box");
    EXPECT_EQ(s.config.IOAssignmentItems[0], "Vent Valve");
    // Output 1 was empty in the first build, so the empty text is the old display being held,
    // while the list behind it already has "Vent Valve".
    EXPECT_EQ(s.config.ioList[0].stratavueValue, "");
    EXPECT_EQ(s.config.ioList[0].controllerValue, "held");
    EXPECT_NE(s.config.IOAssignmentItems[64], firstStamp);
    EXPECT_NE(s.state.MachineConfigItems[49], firstStamp);

    // A reset empties the tables, puts the timers back and marks no machine loaded.
    s.config.reset();
    EXPECT_TRUE(s.config.NoMachineLoaded);
    EXPECT_EQ(s.io.text(IoTable::Outputs, 5), "");
    // One timer from each group of defaults: indexes 0, 8 and 13 are records 1, 9 and 14. The
    // first had been built as "  01:30", so it shows a real change back.
    EXPECT_EQ(s.config.timerTexts[0], "  01:00");
    EXPECT_EQ(s.config.timerTexts[8], "  01:30");
    EXPECT_EQ(s.config.timerTexts[13], "  02:00");
    EXPECT_EQ(s.allocation.sensor(3).head, 0);
}

} // namespace
