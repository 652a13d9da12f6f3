/*
 * Checks the folders and settings delivered under SV_PROGRAM_DIR, instead of data made by the
 * tests. The folder paths are derived once, and the fixture uses them to load Stvuinf.svx once for
 * its three tests, which only read it. The first of these checks the file as a whole, and the next
 * two check its values slot by slot against permitted ranges and text forms.
 */
#include "common/DataFolders.h"
#include "common/FileIo.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The local static is initialised on the first call, so later calls return the same object and the
// reference stays valid between tests.
const DataFolders& shipped()
{
    static const DataFolders folders = deriveDataFolders(SV_PROGRAM_DIR);
    return folders;
}

TEST(ProgramFolder, EveryDataFolderExists)
{
    const DataFolders& f = shipped();
    for (const std::string* folder : {&f.AppFilesFolder,         &f.ExportFolder,         &f.TemplateFolder,
                                      &f.MaterialFilesFolder,    &f.SubstrateFilesFolder, &f.MC_FilesFolder,
                                      &f.ParadoxFolder,          &f.DBaseFolder,          &f.ZaviFolder,
                                      &f.DM_MaterialFilesFolder, &f.DMMC_FilesFolder,     &f.SettingsFolder,
                                      &f.SummaryFolder,          &f.NetZipFolder,         &f.OpcServerFolder,
                                      &f.MachineImagesFolder,    &f.HelpFolder,           &f.LogFolder,
                                      &f.LogDataFolder,          &f.LogEventFolder,       &f.OMErrorFolder})
        EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
}

// SetUpTestSuite runs once before the first test of the suite, so the tests share one loaded copy;
// a test that changed it would affect those after it.
class ShippedSettings : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder text must end in a separator, since the file name is simply appended.
        s_settings = readCheckedSettingsFile(shipped().SettingsFolder + "Stvuinf.svx");
    }
    static SettingsFile s_settings;
};
SettingsFile ShippedSettings::s_settings;

TEST_F(ShippedSettings, PassesTheTallyCheckAndStaysReadOnly)
{
    // Slots count from zero, so the highest one checked below, 108, needs 109 records.
    EXPECT_GE(s_settings.recordCount(), 109u);
    EXPECT_TRUE(s_settings.tallyCheckPasses());
    EXPECT_TRUE(isReadOnly(shipped().SettingsFolder + "Stvuinf.svx"));
}

TEST_F(ShippedSettings, EveryIntegerSlotIsInItsRange)
{
    struct Range
    {
        std::size_t first, last;
        int min, max;
    };
    // Each row gives the first and last slot, then the bounds, all inclusive: {20, 21, 1, 5} means
    // that slots 20 and 21 must hold 1 to 5. Slot 76 has no row.
    const Range ranges[] = {
        {0, 0, 100, 700},      {1, 1, 70, 500},    {2, 2, 100, 700},   {3, 3, 70, 500},    {4, 4, 100, 700},
        {5, 5, 70, 600},       {6, 6, 100, 700},   {7, 7, 70, 600},    {8, 8, 100, 1000},  {9, 9, 70, 800},
        {10, 10, 100, 1000},   {11, 11, 70, 800},  {12, 12, 100, 700}, {13, 13, 70, 500},  {14, 14, 100, 700},
        {15, 15, 70, 500},     {16, 16, 100, 700}, {17, 17, 70, 500},  {18, 18, 100, 700}, {19, 19, 70, 500},
        {20, 21, 1, 5},        {22, 23, 1, 3},     {24, 25, 1, 3},     {26, 27, 1, 4},     {28, 29, 1, 3},
        {30, 31, 0, 4},        {32, 33, 4, 8},     {34, 35, 2, 5},     {36, 37, 3, 7},     {38, 39, 4, 8},
        {40, 41, 1, 5},        {42, 43, 1, 3},     {44, 45, 1, 4},     {46, 47, 1, 7},     {48, 49, 0, 2},
        {50, 51, 0, 3},        {52, 53, 0, 2},     {54, 55, 0, 3},     {56, 57, 0, 3},     {58, 59, 0, 2},
        {60, 67, 0, 0xFFFFFF}, {68, 69, 1, 5},     {70, 71, 0, 6},     {72, 75, 0, 3},     {77, 77, 1, 6},
        {78, 79, 0, 2},        {80, 80, 10, 100},  {81, 81, 140, 240}, {82, 82, 1, 5},     {83, 83, 0, 3},
        {84, 84, 0, 4},        {85, 86, 0, 2},     {87, 89, 0, 1},     {90, 98, 0, 2},     {99, 107, 1, 5},
        {108, 108, 0, 1},
    };
    for (const Range& r : ranges)
        for (std::size_t slot = r.first; slot <= r.last; ++slot) {
            EXPECT_GE(s_settings.integer(slot), r.min) << "slot " << slot;
            EXPECT_LE(s_settings.integer(slot), r.max) << "slot " << slot;
        }
    // The PDP segment lies in the range the minimum layer thickness allows (45 % to 65 % of it).
    const double thickness = minLayerQuarterWaves(s_settings) * 100;
    EXPECT_GE(s_settings.integer(SettingsSlot::PDPQuarterWaveSegment), std::nearbyint(thickness * 0.45));
    EXPECT_LE(s_settings.integer(SettingsSlot::PDPQuarterWaveSegment), std::nearbyint(thickness * 0.65));
}

TEST_F(ShippedSettings, EveryTextAndRealSlotIsUsable)
{
    // Accepts two decimals from 0.30 to 0.60. regex_match tests the whole text, so 0.5 and 0.61
    // both fail.
    EXPECT_TRUE(std::regex_match(s_settings.text(SettingsSlot::MinLayerOpticalThickness),
                                 std::regex("0\\.(3\\d|4\\d|5\\d|60)")));
    for (std::size_t i = 0; i < SettingsSlot::UserOutputCount; ++i) {
        const std::string name = s_settings.text(SettingsSlot::FirstUserOutputName + i);
        // find_first_not_of returns npos for an empty text as well as for one made of spaces, so
        // both are refused.
        EXPECT_TRUE(name.size() <= 14 && name.find_first_not_of(' ') != std::string::npos) << name;
    }
    // A /dev/ name passes even when the device is absent, so the result does not depend on the
    // port being present.
    EXPECT_TRUE(fs::exists(s_settings.text(SettingsSlot::SerialPortName)) ||
                s_settings.text(SettingsSlot::SerialPortName).starts_with("/dev/"));
    // The controller link accepts 9600 baud, 8 data bits, no parity, 1 stop bit, RTS/CTS and no
    // XON/XOFF (each field in the serial driver's enumeration order).
    EXPECT_EQ(serialBaudRate(s_settings), 9600);
    EXPECT_EQ(s_settings.integer(SettingsSlot::SerialDataBits), 3);
    EXPECT_EQ(s_settings.integer(SettingsSlot::SerialParity), 0);
    EXPECT_EQ(s_settings.integer(SettingsSlot::SerialStopBits), 0);
    EXPECT_EQ(s_settings.integer(SettingsSlot::SerialHardwareFlow), 2);
    EXPECT_EQ(s_settings.integer(SettingsSlot::SerialSoftwareFlow), 0);
    for (const std::size_t slot : {SettingsSlot::ImportDesignSpectrumDir,
                                   SettingsSlot::ImportMaterialSpectrumDir, SettingsSlot::ImportDesignDir})
    {
        // Kept relative to the program folder, so that a moved program folder still finds them.
        EXPECT_EQ(s_settings.text(slot), "DATA/EXPORT/");
        EXPECT_TRUE(fs::is_directory(programFolderPath(s_settings.text(slot), SV_PROGRAM_DIR)));
    }
    // A matching text is [Sans], 10, [], [clBlack]. The third part may be empty, and a colour in
    // the $ form needs eight upper-case hex digits.
    EXPECT_TRUE(
        std::regex_match(s_settings.text(SettingsSlot::TitleFont),
                         std::regex("\\[[^\\]]+\\], \\d+, \\[[A-Za-z|]*\\], \\[(cl\\w+|\\$[0-9A-F]{8})\\]")));
    for (std::size_t i = 0; i < SettingsSlot::TraceCount; ++i) {
        EXPECT_LE(s_settings.text(SettingsSlot::FirstLegendText + i).size(), 14u);
        EXPECT_TRUE(s_settings.text(SettingsSlot::FirstTraceColour + i).starts_with("cl"));
    }
    EXPECT_LE(s_settings.text(SettingsSlot::RemoteHost).size(), 15u);
    EXPECT_FALSE(s_settings.text(SettingsSlot::AdminName).empty());

    struct Range
    {
        double min, max;
    };
    // Indexed by slot, so it needs a row for each of the CalibrationValueCount slots. Real slots
    // are numbered apart from integer slots: real slot 4 must hold 10 to 12, but integer slot 4
    // holds 100 to 700.
    const Range calibration[] = {{10, 500}, {10, 500},   {0.5, 1.5}, {0.5, 1.5},
                                 {10, 12},  {0.1, 99.9}, {-10, 10}};
    for (std::size_t slot = 0; slot < SettingsSlot::CalibrationValueCount; ++slot) {
        EXPECT_GE(s_settings.real(slot), calibration[slot].min) << slot;
        EXPECT_LE(s_settings.real(slot), calibration[slot].max) << slot;
    }
}

} // namespace
