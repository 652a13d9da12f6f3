/*
 * Builds the tables behind the printed summaries in memory, picks the template that suits the run
 * sheet, and writes the tables out under a database alias. A table is a field list plus records
 * whose values are matched to the fields by position. The run sheet's optical monitoring parameter
 * steers both the layer records and the template choice, and both accept only the exact texts
 * "Yes" and "No". The I/O summary reuses the same table structure with its own fields.
 */
#include "monitor/model/reports/MonitorSummary.h"

#include "monitor/model/MonitorProcessModel.h"
#include "plant/model/RunSheetReportRecords.h"

#include <filesystem>

namespace {

constexpr int kTextSize = 20;
constexpr int kIoItems = 32;

ReportField text(const char* name)
{
    return ReportField::string(name, kTextSize);
}

ReportField bcd(const char* name)
{
    return ReportField::bcd(name, 9, 5);
}

std::vector<ReportField> processData1Fields()
{
    return {ReportField::memo("RS_name", true), ReportField::memo("MAC_name"), ReportField::memo("DES_name"),
            ReportField::memo("TSC1"),          ReportField::memo("TSC2"),     ReportField::memo("TSC3"),
            text("Offset"),                     text("Shift"),                 text("PShift")};
}

// The order of these fields has to agree with the order of values in the records that
// runSheetLayerRecords returns, so a column added or moved here needs the same change there.
std::vector<ReportField> processData2Fields()
{
    return {ReportField::smallInt("Layer", true),
            text("Material"), bcd("XtalTh"), text("OpChip"), text("Filter"), text("QWOT"), text("SStart"),
            text("SEnd"), ReportField::memo("Cycles"), ReportField::memo("LMin"), ReportField::memo("LMax"),
            ReportField::memo("Relat"), ReportField::memo("Cutoff"), bcd("DepRate"), bcd("Gain"), text("TSV"),
            text("TSC1"), text("TSC2"), text("TSC3"), text("Xtal"), bcd("CumTh"), text("XtalChange"),
            text("Xtal1"), text("Xtal2"), text("Xtal3"), text("Xtal4"), ReportField::memo("Source"),
            text("Cruc"), text("Gas1sccm"), ReportField::memo("Gas1mbar"), text("Gas2sccm"), text("Sweep"),
            text("IADptn")};
}

// Layer and Material come first, then the same seven columns for the second material and again for
// the third. The order is tied to runSheetCoDepositionRecords in the same way.
std::vector<ReportField> processData3Fields()
{
    return {ReportField::smallInt("Layer", true),
            text("Material"), text("2Mat"), text("2MDepR"), ReportField::memo("2MSource"), text("2MCruc"),
            text("2MXtal"), text("2MXtalCh"), text("2MSweep"), text("3Mat"), text("3MDepR"),
            ReportField::memo("3MSource"), text("3MCruc"), text("3MXtal"), text("3MXtalCh"), text("3MSweep")};
}

} // namespace

std::string opticalMonText(const MonitorProcessModel& model)
{
    return model.runSheet.F1Book1.text(ParamRow::OpticalMon, BasicCol::ParameterValue);
}

MonitorSummaryTables monitorSummaryTables(const MonitorProcessModel& model, const MonitorSummaryHeader& header)
{
    const RunSheetModel& m = model.runSheet;
    MonitorSummaryTables t;
    t.rsData1.fields = processData1Fields();
    t.rsData1.records.push_back(runSheetNamesRecord(model.runSheetName, model.machineName, model.designName,
                                                    header.tscSeconds, header.scalingCaptions));
    t.rsData2.fields = processData2Fields();
    t.rsData3.fields = processData3Fields();

    // With any other text, an empty one included, the result still has its names record and all
    // three field lists, but no layer or co-deposition records.
    const std::string optical = opticalMonText(model);
    if (optical != "Yes" && optical != "No")
        return t;
    // The monitor's templates show no pocket counts; an empty number reads 0.
    const RunSheetRecordOptions options{.pocketCounts = false, .emptyNumberIsZero = true};
    t.rsData2.records = runSheetLayerRecords(m, optical == "Yes", options);
    t.rsData3.records = runSheetCoDepositionRecords(m, options);
    return t;
}

std::optional<std::string> monitorSummaryTemplateName(const MonitorProcessModel& model)
{
    const std::string optical = opticalMonText(model);
    if (optical != "Yes" && optical != "No")
        return std::nullopt;
    const RunSheetModel& m = model.runSheet;
    // The template table is read as pairs, optical first and non-optical second: one pair without
    // co-deposition, one with a second material, one with a third. With CoDep2Used set, CoDep3Used
    // clear and optical "No", the index is 2 + 1 = 3. CoDep3Used counts only when CoDep2Used is
    // set too. The highest index is 5, so reordering the table changes which file is chosen.
    const int row = !m.CoDep2Used ? 0 : !m.CoDep3Used ? 2 : 4;
    return kMonitorSummaryTemplates[static_cast<std::size_t>(row + (optical == "Yes" ? 0 : 1))].fileName;
}

std::optional<std::string> missingMonitorSummaryTemplate(const std::string& folder)
{
    std::error_code ec;
    // Reports just the first absent template, in table order. The folder is joined to the file
    // name as plain text, so it must end with a separator. Passing ec keeps a file system error
    // from throwing; such a file counts as missing.
    for (const MonitorSummaryTemplate& t : kMonitorSummaryTemplates)
        if (!std::filesystem::is_regular_file(std::filesystem::path(folder + t.fileName), ec))
            return std::string(t.errorCode);
    return std::nullopt;
}

MonitorSummaryTables ioSummaryTables(const std::string& machineName, const std::string& created,
                                     const std::string& date, const IoAssignmentTables& io)
{
    MonitorSummaryTables t;
    t.rsData1.fields = {ReportField::memo("MAC_name", true), ReportField::memo("Created"),
                        ReportField::memo("Date")};
    t.rsData1.records.push_back({machineName, created, date});
    t.rsData2.fields = {ReportField::smallInt("Item", true), ReportField::memo("Input"),
                        ReportField::memo("Output"), ReportField::memo("Relay")};
    // Writes a row for each item from 1 to kIoItems, whether or not it has any text, so the
    // table's length is fixed. rsData3 stays without fields or records here.
    for (int item = 1; item <= kIoItems; ++item)
        t.rsData2.records.push_back({static_cast<double>(item), io.text(IoTable::Inputs, item),
                                     io.text(IoTable::Outputs, item), io.text(IoTable::Relays, item)});
    return t;
}

void writeMonitorSummaryTables(const MonitorSummaryTables& t, bool withData3, const std::string& alias)
{
    writeReportTable(alias, "RSdata1", t.rsData1.fields, t.rsData1.records);
    writeReportTable(alias, "RSdata2", t.rsData2.fields, t.rsData2.records);
    // The caller passes false for tables that have no third part, such as those from
    // ioSummaryTables, whose rsData3 has no fields to write.
    if (withData3)
        writeReportTable(alias, "RSdata3", t.rsData3.fields, t.rsData3.records);
}
