/*
 * Turns a run sheet model into three report tables, each a field list paired with its records, and
 * chooses the template for the report. The tables are first built as plain data and written to the
 * database in a separate step. The template choice and the check for missing templates both read
 * kRunSheetTemplates, so the order of that array carries meaning for both.
 */
#include "plant/RunSheetReport.h"

#include "plant/model/RunSheetModel.h"
#include "plant/model/RunSheetReportRecords.h"

#include <filesystem>

namespace {

constexpr int kTextSize = 20;
// Nine digits with five after the decimal point leave four before it, so 9999.99999 is the largest
// value that fits.
constexpr int kBcdPrecision = 9;
constexpr int kBcdScale = 5;

// Gives string fields their common size of 20; the memo fields in the lists below take no size.
ReportField text(const char* name)
{
    return ReportField::string(name, kTextSize);
}

ReportField bcd(const char* name)
{
    return ReportField::bcd(name, kBcdPrecision, kBcdScale);
}

std::vector<ReportField> rsData1Fields()
{
    return {ReportField::memo("RS_name", true),
            ReportField::memo("MAC_name"),
            ReportField::memo("DES_name"),
            ReportField::memo("TSC1"),
            ReportField::memo("TSC2"),
            ReportField::memo("TSC3"),
            text("Offset"),
            text("Shift"),
            text("PShift")};
}

std::vector<ReportField> rsData2Fields()
{
    return {ReportField::smallInt("Layer", true),
            text("Material"),
            bcd("XtalTh"),
            text("OpChip"),
            text("Filter"),
            text("QWOT"),
            text("SStart"),
            text("SEnd"),
            ReportField::memo("Cycles"),
            ReportField::memo("LMin"),
            ReportField::memo("LMax"),
            ReportField::memo("Relat"),
            ReportField::memo("Cutoff"),
            bcd("DepRate"),
            bcd("Gain"),
            text("TSV"),
            text("TSC1"),
            text("TSC2"),
            text("TSC3"),
            text("Xtal"),
            bcd("CumTh"),
            text("XtalChange"),
            text("Xtal1"),
            text("Xtal2"),
            text("Xtal3"),
            text("Xtal4"),
            ReportField::memo("Source"),
            text("NoCruc"),
            text("Cruc"),
            text("Gas1sccm"),
            ReportField::memo("Gas1mbar"),
            text("Gas2sccm"),
            text("Sweep"),
            text("IADptn")};
}

// The 2M and 3M groups have the same eight fields with the same types, so keep them in step when
// changing one.
std::vector<ReportField> rsData3Fields()
{
    return {ReportField::smallInt("Layer", true),
            text("Material"),
            text("2Mat"),
            text("2MDepR"),
            ReportField::memo("2MSource"),
            text("2MNoCruc"),
            text("2MCruc"),
            text("2MXtal"),
            text("2MXtalCh"),
            text("2MSweep"),
            text("3Mat"),
            text("3MDepR"),
            ReportField::memo("3MSource"),
            text("3MNoCruc"),
            text("3MCruc"),
            text("3MXtal"),
            text("3MXtalCh"),
            text("3MSweep")};
}

} // namespace

RunSheetReportTables runSheetReportTables(const RunSheetModel& m, const RunSheetReportHeader& header)
{
    RunSheetReportTables t;
    t.rsData1.fields = rsData1Fields();
    t.rsData1.records.push_back(runSheetNamesRecord(header.runSheetName, m.machineName, m.designName,
                                                    header.tscSeconds, header.scalingCaptions));
    // The same options go to both record builders, so layers and co-deposited materials follow the
    // same rules.
    const RunSheetRecordOptions options; // pocket counts; an empty number stays empty
    t.rsData2.fields = rsData2Fields();
    t.rsData2.records = runSheetLayerRecords(m, m.opticalMonitoring(), options);
    t.rsData3.fields = rsData3Fields();
    t.rsData3.records = runSheetCoDepositionRecords(m, options);
    return t;
}

// The tables are written in turn, so an exception from one leaves the later ones as they were.
void writeRunSheetReportTables(const RunSheetReportTables& t, const std::string& alias)
{
    writeReportTable(alias, "RSdata1", t.rsData1.fields, t.rsData1.records);
    writeReportTable(alias, "RSdata2", t.rsData2.fields, t.rsData2.records);
    writeReportTable(alias, "RSdata3", t.rsData3.fields, t.rsData3.records);
}

std::string runSheetReportTemplateName(bool opticalMonitoring, bool secondMaterial, bool thirdMaterial)
{
    // The templates lie in pairs: row 0 for one material, 2 for two and 4 for three, plus 0 with
    // optical monitoring or 1 without. Two materials without optical monitoring give 2 + 1 = 3,
    // RSTEM020.rtf. Without a second material the third flag has no effect.
    const int row = !secondMaterial ? 0 : !thirdMaterial ? 2 : 4;
    return kRunSheetTemplates[static_cast<std::size_t>(row + (opticalMonitoring ? 0 : 1))].fileName;
}

std::optional<std::string> missingRunSheetTemplate(const std::string& folder)
{
    // The error_code overload does not throw, so a path that cannot be examined counts as a
    // missing template.
    std::error_code ec;
    for (const RunSheetTemplate& t : kRunSheetTemplates)
        if (!std::filesystem::is_regular_file(std::filesystem::path(folder + t.fileName), ec))
            return std::string(t.errorCode);
    return std::nullopt;
}
