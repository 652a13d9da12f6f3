// The monitor's run summary tables and template choice.
#include "monitor/model/reports/MonitorSummary.h"

#include "monitor/model/MonitorProcessModel.h"

#include "support/TempFolder.h"
#include "support/ReportFieldText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Two layers; layer 1 with optical, termination, signal, crystal and source cells, layer 2 bare.
MonitorProcessModel twoLayers(const std::string& opticalMon)
{
    MonitorProcessModel m = newMonitorProcessModel();
    RunSheetModel& r = m.runSheet;
    r.F1Book1.setText(ParamRow::OpticalMon, BasicCol::ParameterValue, opticalMon);
    // The layer count alone makes layer 2 exist; it has no cells of its own, yet the layer table
    // gets a second record for it.
    r.F1Book1.setNumber(ParamRow::LayerCount, BasicCol::ParameterValue, 2);
    r.F1Book1.setText(1, BasicCol::Material, "A");
    // The layer has two crystal thicknesses on purpose: 0.12345 here and 0.2 in F1Book6. The
    // XtalTh column shows which one was taken: 0.12345 with optical monitoring "Yes", 0.20000 with
    // "No".
    r.F1Book1.setNumber(1, BasicCol::CrystalThickness, 0.12345);
    r.F1Book1.setText(1, BasicCol::MonitorChip, "W1");
    r.F1Book1.setNumber(1, BasicCol::MonitorWavelength, 550);
    r.F1Book1.setNumber(1, BasicCol::Qwot, 1.5);
    r.F1Book3.setNumber(1, 6, 12.345);
    r.F1Book4.setNumber(1, SignalCol::Rate, 3.5);
    r.F1Book4.setNumber(1, SignalCol::Gain, 2);
    r.F1Book4.setNumber(1, SignalCol::FirstResult, 0.5);
    r.F1Book5.setText(1, 1, "A");
    r.F1Book5.setNumber(1, CrystalCol::FirstXtalThickness, 12.6);
    r.F1Book6.setNumber(1, SourceCol::CrystalThickness, 0.2);
    r.F1Book6.setText(1, SourceCol::Source, "SRC 1");
    r.F1Book6.setText(1, SourceCol::Pocket, "3");
    r.F1Book6.setNumber(1, SourceCol::Gas1Mbar, 0.00023);
    m.runSheetName = "AR2";
    m.machineName = "M1";
    m.designName = "Four";
    return m;
}

TEST(MonitorSummary, OpticalColumnsFollowOpticalMon)
{
    MonitorSummaryHeader header;
    // The first caption is the one that appears in the Offset field, so it differs from the other
    // two; a mix-up of positions would show 0.00.
    header.scalingCaptions = {"1.00", "0.00", "0.00"};
    const MonitorSummaryTables yes = monitorSummaryTables(twoLayers("Yes"), header);
    EXPECT_EQ(reportFieldText(yes.rsData1, 0, "RS_name"), "AR2");
    EXPECT_EQ(reportFieldText(yes.rsData1, 0, "TSC2"), "TSC [%] 10 sec");
    EXPECT_EQ(reportFieldText(yes.rsData1, 0, "Offset"), "1.00");
    // Stops the test here if a record is missing, because the lines below index records 0 and 1.
    ASSERT_EQ(yes.rsData2.records.size(), 2u);
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Material"), "A");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "XtalTh"), "0.12345");
    // Each column has its own number of decimals: 550 is written with one and 1.5 in the next line
    // with four, so the texts are compared and not the values.
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Filter"), "550.0");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "QWOT"), "1.5000");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "LMin"), "12.35");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Gain"), "2.00000");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "TSV"), "0.50");
    // The column has no decimals, so the 12.6 in the sheet is rounded up to 13 and not cut to 12.
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Xtal1"), "13");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Cruc"), "3");
    EXPECT_EQ(reportFieldText(yes.rsData2, 0, "Gas1mbar"), "2.3E-4");
    // Empty cells: empty formatted texts, numbers 0.
    EXPECT_EQ(reportFieldText(yes.rsData2, 1, "LMin"), "");
    EXPECT_EQ(reportFieldText(yes.rsData2, 1, "Filter"), "");
    EXPECT_EQ(reportFieldText(yes.rsData2, 1, "XtalTh"), "0.00000");
    // The third table belongs to co-deposition and stays without records while neither
    // co-deposition flag is set.
    EXPECT_TRUE(yes.rsData3.records.empty());

    // The same cells with "No": chip, LMin and gain are left out although the sheet holds them,
    // while the rate from the same F1Book4 row as the gain still comes through.
    const MonitorSummaryTables no = monitorSummaryTables(twoLayers("No"), header);
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "XtalTh"), "0.20000");
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "OpChip"), "");
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "LMin"), "");
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "Gain"), "0.00000");
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "DepRate"), "3.50000");
    EXPECT_EQ(reportFieldText(no.rsData2, 0, "Source"), "SRC 1");

    // A text that is neither "Yes" nor "No" still gives the header record but no layer records,
    // even though the layer count is 2.
    const MonitorSummaryTables maybe = monitorSummaryTables(twoLayers("Maybe"), header);
    EXPECT_EQ(maybe.rsData1.records.size(), 1u);
    EXPECT_TRUE(maybe.rsData2.records.empty());
}

TEST(MonitorSummary, CoDepositionFillsTheSecondAndThirdMaterials)
{
    MonitorProcessModel m = twoLayers("Yes");
    m.runSheet.CoDep2Used = true;
    m.runSheet.F1Book7.setText(1, 1, "A");
    m.runSheet.F1Book7.setText(1, CoDepCol::Material, "CO");
    // A value exactly between two steps of the one-decimal column: 0.25 has to come out as 0.3, so
    // halves are rounded up.
    m.runSheet.F1Book7.setNumber(1, CoDepCol::Rate, 0.25);
    m.runSheet.F1Book7.setText(1, CoDepCol::Sweep, "On");
    // Filled while CoDep3Used is still false, which shows that the flag and not the cell decides
    // whether the third material is listed.
    m.runSheet.F1Book8.setText(1, CoDepCol::Material, "B");
    MonitorSummaryTables t = monitorSummaryTables(m, {});
    // Layer 2 has no co-deposition cells but still gets its record, which keeps the third table as
    // long as the layer table.
    ASSERT_EQ(t.rsData3.records.size(), 2u);
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "2Mat"), "CO");
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "2MDepR"), "0.3");
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "2MSweep"), "On");
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "3Mat"), "");
    m.runSheet.CoDep3Used = true;
    t = monitorSummaryTables(m, {});
    EXPECT_EQ(reportFieldText(t.rsData3, 0, "3Mat"), "B");
}

TEST(MonitorSummary, TemplateByOpticalMonAndCoDeposition)
{
    struct Case
    {
        const char* optical;
        bool second, third;
        const char* name; // "" for none
    };
    // "Yes" and "No" select neighbouring numbers, and each further co-deposited material adds two:
    // "Yes" with both gives 23 + 2 + 2 = 27. Without a valid optical text there is no template,
    // whatever the flags say.
    for (const Case& c : {Case{"Yes", false, false, "DMTEM023.rtf"}, Case{"No", false, false, "DMTEM024.rtf"},
                          Case{"Yes", true, false, "DMTEM025.rtf"}, Case{"No", true, false, "DMTEM026.rtf"},
                          Case{"Yes", true, true, "DMTEM027.rtf"}, Case{"No", true, true, "DMTEM028.rtf"},
                          Case{"Maybe", false, false, ""}, Case{"", true, false, ""}}) {
        MonitorProcessModel m = twoLayers(c.optical);
        m.runSheet.CoDep2Used = c.second;
        m.runSheet.CoDep3Used = c.third;
        // The optional is turned into "" so that "no template" fits the same comparison. The
        // streamed values label a failing case, for example Yes10 for the second material without
        // the third.
        EXPECT_EQ(monitorSummaryTemplateName(m).value_or(""), c.name) << c.optical << c.second << c.third;
    }

    TempFolder dir("summarytemplates");
    // The file names are appended directly to this text, so it has to end with the slash.
    const std::string folder = dir.path().string() + "/";
    EXPECT_EQ(missingMonitorSummaryTemplate(folder).value_or(""), "Err0027");
    for (const MonitorSummaryTemplate& t : kMonitorSummaryTemplates)
        if (std::string(t.fileName) != "DMTEM026.rtf")
            std::ofstream(folder + t.fileName) << "{\\rtf1}";
    // With one file absent the code differs from the Err0027 of the empty folder, so it tells
    // which template is missing.
    EXPECT_EQ(missingMonitorSummaryTemplate(folder).value_or(""), "Err0030");
    std::ofstream(folder + "DMTEM026.rtf") << "{\\rtf1}";
    EXPECT_FALSE(missingMonitorSummaryTemplate(folder));
}

TEST(MonitorSummary, IoSummaryListsThirtyTwoItems)
{
    IoAssignmentTables io;
    // Item numbers start at 1 and records at 0: input 1 is read back from record 0, relay 15 from
    // record 14.
    io.write(IoTable::Inputs, 1, "Door Closed", IoTextKind::Setup);
    io.write(IoTable::Relays, 15, "Heater", IoTextKind::Setup);
    const MonitorSummaryTables t = ioSummaryTables("M1", "File doesn't exist.", "13.12.2026   08:00:00", io);
    EXPECT_EQ(reportFieldText(t.rsData1, 0, "Created"), "File doesn't exist.");
    // Two items were written, yet the table has its fixed 32 rows; the unused ones keep their item
    // number and show an empty text.
    ASSERT_EQ(t.rsData2.records.size(), 32u);
    EXPECT_EQ(reportFieldText(t.rsData2, 0, "Input"), "Door Closed");
    EXPECT_EQ(reportFieldText(t.rsData2, 14, "Relay"), "Heater");
    EXPECT_EQ(reportFieldText(t.rsData2, 31, "Item"), "32");
    EXPECT_EQ(reportFieldText(t.rsData2, 31, "Relay"), "");
}

} // namespace
