/*
 * Writes settings files made of 280-byte records to a temporary path and checks how they are read,
 * changed and saved. settingsBytes builds the content, put stores it read-only, and onDisk reads
 * back the raw bytes, so a test can compare the whole file and not just the parsed slots. Readers
 * with the tally check and readers without it are both driven, since they differ on a file with a
 * wrong last tally. The later tests cover the accepted file sizes and the conversions from a
 * slot's raw value to a typed setting.
 */
#include "common/SettingsFile.h"

#include "common/FileIo.h"
#include "common/SettingsSlots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A settings file with noise in every padding byte and after every text, and consistent tallies.
std::vector<std::uint8_t> settingsBytes(std::size_t records, std::int32_t lastTallyError = 0)
{
    std::vector<std::uint8_t> bytes(records * 280);
    // The noise goes in before the fields, so padding and the bytes after a text keep it, and a
    // save that rebuilt them as zeros would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 37 + 11) % 251);
    std::int32_t sum = 0;
    for (std::size_t r = 0; r < records; ++r) {
        std::uint8_t* rec = bytes.data() + r * 280;
        rec[0] = 4;
        std::memcpy(rec + 1, "slot", 4);
        const std::int32_t integer = static_cast<std::int32_t>(r) * 10;
        std::memcpy(rec + 256, &integer, 4);
        const double real = static_cast<double>(r) / 4;
        std::memcpy(rec + 264, &real, 8);
        rec[272] = r % 2;
        // The last record's tally is the sum of the earlier ones: for 109 records 3 * (1 + ... +
        // 108) = 17658. A lastTallyError of 1 makes it 17659, which the checking readers refuse.
        const std::int32_t tally =
            r + 1 < records ? static_cast<std::int32_t>(r + 1) * 3 : sum + lastTallyError;
        sum += tally;
        std::memcpy(rec + 276, &tally, 4);
    }
    return bytes;
}

class SettingsFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_path = fs::temp_directory_path() / ("sv_settings_" + std::to_string(::getpid()) + ".svx");
        fs::remove(m_path);
    }
    void TearDown() override
    {
        setReadOnly(m_path, false);
        fs::remove(m_path);
    }
    void put(const std::vector<std::uint8_t>& bytes)
    {
        // put leaves the file read-only, so a second call in one test must lift that before the
        // stream can open it.
        if (fs::exists(m_path))
            setReadOnly(m_path, false);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file turns read-only.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        setReadOnly(m_path, true);
    }
    std::vector<std::uint8_t> onDisk() const { return readFileBytes(m_path); }

    fs::path m_path;
};

TEST_F(SettingsFileTest, UnchangedFileIsWrittenBackByteForByte)
{
    const auto original = settingsBytes(109);
    put(original);
    const SettingsFile settings = readCheckedSettingsFile(m_path);
    EXPECT_TRUE(isReadOnly(m_path));
    EXPECT_EQ(settings.recordCount(), 109u);
    EXPECT_EQ(settings.text(5), "slot");
    EXPECT_EQ(settings.integer(7), 70);
    EXPECT_EQ(settings.real(6), 1.5);
    EXPECT_TRUE(settings.flag(3));
    writeSettingsFile(m_path, settings);
    EXPECT_EQ(onDisk(), original);
    EXPECT_TRUE(isReadOnly(m_path));
}

TEST_F(SettingsFileTest, SavingOneSlotChangesOnlyItsField)
{
    const auto original = settingsBytes(120);
    put(original);
    // The last argument turns the tally check on; the second change below runs without it.
    changeSettingsFile(
        m_path, [](SettingsFile& s) { s.setText(SettingsSlot::DesignDefaultMachine, "Box"); }, true);
    changeSettingsFile(m_path, [](SettingsFile& s) { s.setInteger(SettingsSlot::RecentFilesCount, 25); });
    const auto saved = onDisk();
    ASSERT_EQ(saved.size(), original.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const std::size_t record = i / 280, offset = i % 280;
        // "Box" takes the length byte and three characters; the old "t" of "slot" at offset 4 must
        // stay.
        const bool textOfSlot9 = record == 9 && offset <= 3;
        const bool integerOfSlot80 = record == 80 && offset >= 256 && offset < 260;
        if (!textOfSlot9 && !integerOfSlot80) {
            ASSERT_EQ(saved[i], original[i]) << "record " << record << " offset " << offset;
        }
    }
    const SettingsFile back = readCheckedSettingsFile(m_path);
    EXPECT_EQ(back.text(9), "Box");
    EXPECT_EQ(back.integer(80), 25);
    EXPECT_EQ(settingsRecords().text(9), "Box"); // the program-wide table holds the last reading
    EXPECT_TRUE(isReadOnly(m_path));
}

TEST_F(SettingsFileTest, TallyMismatchIsRefusedByCheckingReaders)
{
    const auto original = settingsBytes(109, 1);
    put(original);
    try {
        readCheckedSettingsFile(m_path);
        FAIL() << "a wrong last tally was accepted";
    } catch (const SettingsFileError& e) {
        EXPECT_STREQ(e.what(), "The file 'Stvuinf.svx' that the Stratavue program attempts to open is not "
                               "compatible with required format. Operation Canceled.");
    }
    EXPECT_THROW(changeSettingsFile(
                     m_path, [](SettingsFile& s) { s.setFlag(1, true); }, true),
                 SettingsFileError);
    EXPECT_EQ(onDisk(), original);
    EXPECT_TRUE(isReadOnly(m_path));

    // Readers that do not check still read and save.
    changeSettingsFile(m_path, [](SettingsFile& s) { s.setReal(0, 100.0); });
    EXPECT_EQ(readSettingsFile(m_path).real(0), 100.0);
}

TEST_F(SettingsFileTest, FilesOutsideTheFormatAreRefused)
{
    // Whole records from 109 to 500 are accepted; these sizes are empty, one record short, one
    // record over, and one stray byte.
    for (const std::size_t bytes :
         {std::size_t{0}, std::size_t{108 * 280}, std::size_t{501 * 280}, std::size_t{109 * 280 + 1}}) {
        auto content = settingsBytes(bytes / 280 + 1);
        content.resize(bytes);
        put(content);
        EXPECT_THROW(readSettingsFile(m_path), SettingsFileError) << bytes;
        EXPECT_THROW(changeSettingsFile(m_path, [](SettingsFile&) {}), SettingsFileError) << bytes;
        EXPECT_EQ(onDisk(), content);
        EXPECT_TRUE(isReadOnly(m_path));
    }
    put(settingsBytes(500));
    EXPECT_EQ(readCheckedSettingsFile(m_path).recordCount(), 500u);
}

TEST_F(SettingsFileTest, SlotsAndTheirTypedReadings)
{
    put(settingsBytes(109));
    SettingsFile s = readSettingsFile(m_path);
    EXPECT_THROW(s.text(109), SettingsSlotError);
    EXPECT_THROW(s.setInteger(200, 1), SettingsSlotError);

    // 65537 is 65536 + 1, and the typed reading gives just the 1.
    s.setInteger(SettingsSlot::CommunicationMode, 65537);
    EXPECT_EQ(communicationMode(s), 1);

    s.setText(SettingsSlot::MinLayerOpticalThickness, "0.45");
    EXPECT_DOUBLE_EQ(minLayerQuarterWaves(s), 0.45);
    // The letter O in place of the zero makes the text no number; this reading throws, while the
    // baud rate below answers -1.
    s.setText(SettingsSlot::MinLayerOpticalThickness, "O.45");
    EXPECT_THROW(minLayerQuarterWaves(s), SettingsFileError);

    s.setText(SettingsSlot::SerialBaudRate, "19200");
    EXPECT_EQ(serialBaudRate(s), 19200);
    s.setText(SettingsSlot::SerialBaudRate, "fast");
    EXPECT_EQ(serialBaudRate(s), -1);

    s.setInteger(SettingsSlot::OMSignalStability, 5);
    EXPECT_DOUBLE_EQ(omStabilityFactor(s).value(), 0.994);
    s.setInteger(SettingsSlot::OMSignalStability, 6);
    EXPECT_FALSE(omStabilityFactor(s).has_value());

    s.setText(SettingsSlot::RemoteHost, "Übersicht"); // kept as Windows-1252 in the file
    // Record 41 starts with its length byte: Ü is one byte in Windows-1252, so it holds 9, where
    // UTF-8 would need 10.
    EXPECT_EQ(s.bytes()[41 * 280], 9);
    EXPECT_EQ(s.text(SettingsSlot::RemoteHost), "Übersicht");
}

} // namespace
