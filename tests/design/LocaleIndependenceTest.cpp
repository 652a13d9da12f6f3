// Stored files, grid texts and numeric edits read and write "." as decimal point whatever the
// user's locale says; a comma-decimal locale must give the same values and texts as "C".
#include "common/GridSheet.h"
#include "common/NumberFormat.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "design/ValidatedEdit.h"
#include "ui/MessageHelper.h"

#include "../support/TempFolder.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Switches the C library and Qt to a comma-decimal locale for the test's lifetime.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        // The returned string belongs to the C library and later setlocale calls may overwrite it,
        // so it is copied before the loop.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // Locale names differ between systems. A failed setlocale returns null and changes
        // nothing, so the loop goes on until one name is accepted.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_active = true;
                break;
            }
        }
        m_previousQt = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Both locales are process-wide, so they are put back even when the test ends early by a skip;
    // later tests would otherwise run with them.
    ~CommaDecimalLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        QLocale::setDefault(m_previousQt);
    }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    QLocale m_previousQt;
    bool m_active = false;
};

// Results of one observe() run, kept as plain values so that runs under two locales can be
// compared field by field.
struct Observed
{
    double minQuarterWaves = 0.0;
    std::string gridText;
    double gridNumber = 0.0;
    bool commaTextIsNumber = true;
    QString editText;
    double editValue = 0.0;
    std::size_t messages = 0;
};

// Runs the same file, grid and edit steps under whatever locale is current. It holds no
// expectations itself; the test judges the values.
Observed observe()
{
    Observed o;
    TempFolder folder("locale");
    SettingsFile settings(std::vector<std::uint8_t>(SettingsFile::kMinRecords * SettingsFile::kRecordSize));
    settings.setText(SettingsSlot::MinLayerOpticalThickness, "0.50");
    writeSettingsFile(folder.path() / "Stvuinf.svx", settings);
    // The text "0.50" goes through a file on disk and must come back as 0.5. A parser that follows
    // a comma locale would stop at the point and give 0.
    o.minQuarterWaves = minLayerQuarterWaves(readSettingsFile(folder.path() / "Stvuinf.svx"));

    GridSheet grid;
    // Here the comma groups thousands and the point is the decimal mark, so the cell must hold
    // 1234.5.
    grid.setEntry(1, 1, "1,234.5");
    o.gridNumber = grid.number(1, 1);
    o.gridText = formatNumber(o.gridNumber, "#,##0.00") + " " + formatNumber(0.000123, "0.00E+00");
    // A German reading would make this 1.5; the cell is expected to count as no number under
    // either locale.
    grid.setEntry(2, 1, "1,5");
    double ignored = 0.0;
    o.commaTextIsNumber = grid.tryNumber(2, 1, ignored);

    // Records the message raised by the refused entry below, so that it can be counted.
    RecordingMessageResponder responder;
    ValidatedEdit edit;
    edit.setDecimals(3);
    edit.setText("2.5");
    edit.finishEditing();
    edit.setText("2,75");
    edit.finishEditing(); // refused: the value stays 2.5
    o.editText = edit.text();
    o.editValue = edit.value();
    o.messages = responder.texts().size();
    return o;
}

} // namespace

TEST(LocaleIndependence, CommaDecimalLocaleReadsAndWritesAsC)
{
    // The first run is checked against fixed values before the locale changes. Comparing only the
    // two runs would let an error common to both pass.
    const Observed inC = observe();
    EXPECT_EQ(inC.minQuarterWaves, 0.5);
    EXPECT_EQ(inC.gridNumber, 1234.5);
    EXPECT_EQ(inC.gridText, "1,234.50 1.23E-04");
    EXPECT_FALSE(inC.commaTextIsNumber);
    EXPECT_EQ(inC.editText, "2.500");
    EXPECT_EQ(inC.editValue, 2.5);
    EXPECT_EQ(inC.messages, 1u);

    const CommaDecimalLocale comma;
    // The skip comes after the checks above, so those still count on a machine without such a
    // locale.
    if (!comma.active())
        GTEST_SKIP() << "no comma-decimal locale is installed (scripts/setup generates de_DE.UTF-8)";
    const Observed inComma = observe();
    EXPECT_EQ(inComma.minQuarterWaves, inC.minQuarterWaves);
    EXPECT_EQ(inComma.gridNumber, inC.gridNumber);
    EXPECT_EQ(inComma.gridText, inC.gridText);
    EXPECT_EQ(inComma.commaTextIsNumber, inC.commaTextIsNumber);
    EXPECT_EQ(inComma.editText, inC.editText);
    EXPECT_EQ(inComma.editValue, inC.editValue);
    EXPECT_EQ(inComma.messages, inC.messages);
}
