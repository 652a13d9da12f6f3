/*
 * Builds the tables of a run's summary report and of an I/O assignment list, picks the report's
 * template and writes the tables out. Records carry bare values, so each one must add its values
 * in exactly the order of the matching field list; a column added to one side needs its value on
 * the other. The optical-monitor parameter, read through opticalMonText, steers both the layer
 * rows and the template choice, while the co-deposition flags decide on the third table and the
 * template pair. Building only reads the model; the output happens in writeMonitorSummaryTables,
 * which takes the finished tables.
 */
#include "monitor/model/MonitorSummary.h"

#include "common/NumberFormat.h"
#include "monitor/model/MonitorProcessModel.h"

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

ReportValue cellText(const GridSheet& sheet, int row, int col)
{
    return sheet.text(row, col);
}

// A formatted cell; an empty cell gives an empty text, a text that is no number stays as it is.
ReportValue formatted(const GridSheet& sheet, int row, int col, const char* pattern)
{
    // Checked before the number is read, so that a blank cell stays blank in the report whatever
    // tryNumber makes of it.
    if (sheet.isEmpty(row, col))
        return std::string();
    double value = 0;
    if (!sheet.tryNumber(row, col, value))
        return sheet.text(row, col);
    return formatNumber(value, pattern);
}

// A cell as a number; an empty or non-numeric cell reads 0.
ReportValue number(const GridSheet& sheet, int row, int col)
{
    double value = 0;
    // Set back to 0 on failure, so the result does not depend on what tryNumber left in the
    // variable.
    if (!sheet.tryNumber(row, col, value))
        value = 0;
    return value;
}

// Nine columns for the single record that monitorSummaryTables fills: three names, then the TSC
// captions, then the scaling captions. The header must therefore bring three of each for the
// record to fit.
std::vector<ReportField> processData1Fields()
{
    return {ReportField::memo("RS_name", true), ReportField::memo("MAC_name"), ReportField::memo("DES_name"),
            ReportField::memo("TSC1"),          ReportField::memo("TSC2"),     ReportField::memo("TSC3"),
            text("Offset"),                     text("Shift"),                 text("PShift")};
}

// These 33 columns are filled by layerRecord, by position. The first 19, up to TSC3, come from its
// two branches; the other 14, from Xtal on, from its common tail.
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

// Layer and Material, then two groups of seven columns, one for each appendCoDeposition call: 2 +
// 7 + 7 = 16.
std::vector<ReportField> processData3Fields()
{
    return {ReportField::smallInt("Layer", true),
            text("Material"), text("2Mat"), text("2MDepR"), ReportField::memo("2MSource"), text("2MCruc"),
            text("2MXtal"), text("2MXtalCh"), text("2MSweep"), text("3Mat"), text("3MDepR"),
            ReportField::memo("3MSource"), text("3MCruc"), text("3MXtal"), text("3MXtalCh"), text("3MSweep")};
}

// Gives one row for processData2Fields. Both branches must add 18 values after the layer number,
// or the common values behind them land in the wrong columns.
ReportRecord layerRecord(const RunSheetModel& m, int r, bool om)
{
    const GridSheet& bs = m.F1Book1;
    const GridSheet& lt = m.F1Book3;
    const GridSheet& sa = m.F1Book4;
    const GridSheet& cs = m.F1Book5;
    const GridSheet& ss = m.F1Book6;
    const std::string empty;
    ReportRecord rec{static_cast<double>(r)};
    if (om) {
        rec.push_back(cellText(bs, r, BasicCol::Material));
        rec.push_back(number(bs, r, BasicCol::CrystalThickness));
        rec.push_back(cellText(bs, r, BasicCol::MonitorChip));
        rec.push_back(formatted(bs, r, BasicCol::MonitorWavelength, "0.0"));
        rec.push_back(formatted(bs, r, BasicCol::Qwot, "0.0000"));
        rec.push_back(cellText(bs, r, BasicCol::SignalStart));
        rec.push_back(cellText(bs, r, BasicCol::SignalEnd));
        rec.push_back(cellText(lt, r, TermCol::FirstResult));
        // Three result columns, for LMin, LMax and Relat.
        for (int c = 6; c <= 8; ++c)
            rec.push_back(formatted(lt, r, c, "0.00"));
        rec.push_back(cellText(lt, r, TermCol::Cutoff));
        rec.push_back(number(sa, r, SignalCol::Rate));
        rec.push_back(number(sa, r, SignalCol::Gain));
        // Has to span four columns, for TSV and TSC1 to TSC3, to match the four empty texts of the
        // other branch.
        for (int c = SignalCol::FirstResult; c <= SignalCol::LastResult; ++c)
            rec.push_back(formatted(sa, r, c, "0.00"));
    } else {
        // Without optical monitoring the material and thickness come from F1Book5 and F1Book6
        // instead of F1Book1.
        rec.push_back(cellText(cs, r, 1));
        rec.push_back(number(ss, r, SourceCol::CrystalThickness));
        // Ten placeholders keep the later values in their columns: OpChip, Filter, QWOT, SStart,
        // SEnd, Cycles, LMin, LMax, Relat and Cutoff.
        for (int i = 0; i < 10; ++i) // OpChip .. Cutoff
            rec.push_back(empty);
        // The rate is read from F1Book4 in both branches.
        rec.push_back(number(sa, r, SignalCol::Rate));
        rec.push_back(0.0); // Gain: no optical monitor
        for (int i = 0; i < 4; ++i) // TSV, TSC1 .. TSC3
            rec.push_back(empty);
    }
    rec.push_back(cellText(cs, r, CrystalCol::Sensors));
    rec.push_back(number(cs, r, CrystalCol::Cumulative));
    rec.push_back(cellText(cs, r, CrystalCol::XtalChange));
    for (int c = CrystalCol::FirstXtalThickness; c < CrystalCol::FirstXtalThickness + 4; ++c)
        rec.push_back(formatted(cs, r, c, "0"));
    rec.push_back(cellText(ss, r, SourceCol::Source));
    rec.push_back(cellText(ss, r, SourceCol::Pocket));
    rec.push_back(formatted(ss, r, SourceCol::Gas1Sccm, "0.0"));
    rec.push_back(formatted(ss, r, SourceCol::Gas1Mbar, "0.0E-0"));
    rec.push_back(formatted(ss, r, SourceCol::Gas2Sccm, "0.0"));
    rec.push_back(cellText(ss, r, SourceCol::Sweep));
    rec.push_back(cellText(ss, r, SourceCol::IADPower));
    return rec;
}

// The seven fields of a co-deposited material for row r; empty texts when it is not used.
void appendCoDeposition(ReportRecord& rec, const GridSheet& page, int r, bool used)
{
    // An unused material still takes its seven places, so every row keeps the 16 values of the
    // field list.
    if (!used) {
        rec.insert(rec.end(), 7, std::string());
        return;
    }
    rec.push_back(cellText(page, r, CoDepCol::Material));
    rec.push_back(formatted(page, r, CoDepCol::Rate, "0.0"));
    rec.push_back(cellText(page, r, CoDepCol::Source));
    // Pocket to Sweep must stay four adjacent columns in the order Cruc, Xtal, XtalCh, Sweep,
    // since they are copied by position.
    for (int c = CoDepCol::Pocket; c <= CoDepCol::Sweep; ++c)
        rec.push_back(cellText(page, r, c));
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
    ReportRecord names{model.runSheetName, model.machineName, model.designName};
    // With seconds "10" the text reads "TSC [%] 10 sec".
    for (const std::string& seconds : header.tscSeconds)
        names.push_back("TSC [%] " + seconds + " sec");
    for (const std::string& caption : header.scalingCaptions)
        names.push_back(caption);
    t.rsData1.records.push_back(std::move(names));
    // The fields are set before the optical-monitor check, so even an early return hands back
    // complete column lists.
    t.rsData2.fields = processData2Fields();
    t.rsData3.fields = processData3Fields();

    const std::string optical = opticalMonText(model);
    // The comparison is exact: an empty cell or "yes" in lower case gives the header record and no
    // layer rows. monitorSummaryTemplateName uses the same test and then names no template.
    if (optical != "Yes" && optical != "No")
        return t;
    const bool om = optical == "Yes";
    const int n = m.layerCount();
    for (int r = 1; r <= n; ++r)
        t.rsData2.records.push_back(layerRecord(m, r, om));
    // CoDep3Used counts only together with CoDep2Used; without the second material the third table
    // keeps its fields but gets no rows.
    if (m.CoDep2Used)
        for (int r = 1; r <= n; ++r) {
            // Column 1 of F1Book7 gives the Material column; the co-deposited material follows
            // from CoDepCol::Material.
            ReportRecord rec{static_cast<double>(r), m.F1Book7.text(r, 1)};
            appendCoDeposition(rec, m.F1Book7, r, true);
            appendCoDeposition(rec, m.F1Book8, r, m.CoDep3Used);
            t.rsData3.records.push_back(std::move(rec));
        }
    return t;
}

std::optional<std::string> monitorSummaryTemplateName(const MonitorProcessModel& model)
{
    const std::string optical = opticalMonText(model);
    if (optical != "Yes" && optical != "No")
        return std::nullopt;
    const RunSheetModel& m = model.runSheet;
    // The templates lie in pairs, the one with optical monitoring first: 0 for no co-deposition, 2
    // for a second material, 4 for a third as well. A run with two materials and no optical
    // monitor takes 2 + 1 = 3. Reordering kMonitorSummaryTemplates breaks this.
    const int row = !m.CoDep2Used ? 0 : !m.CoDep3Used ? 2 : 4;
    return kMonitorSummaryTemplates[static_cast<std::size_t>(row + (optical == "Yes" ? 0 : 1))].fileName;
}

// Returns the error code of the first template not found, in table order, or nothing when all are
// there.
std::optional<std::string> missingMonitorSummaryTemplate(const std::string& folder)
{
    std::error_code ec;
    // The name is appended to the folder as it is, so the folder must end with a separator. With
    // the error code passed in, a path that can't be examined counts as missing instead of
    // throwing.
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
    // Items count from 1, and all 32 rows are written even where an item has no text.
    for (int item = 1; item <= kIoItems; ++item)
        t.rsData2.records.push_back({static_cast<double>(item), io.text(IoTable::Inputs, item),
                                     io.text(IoTable::Outputs, item), io.text(IoTable::Relays, item)});
    return t;
}

// Pass withData3 as false for tables from ioSummaryTables, which leaves rsData3 without fields.
void writeMonitorSummaryTables(const MonitorSummaryTables& t, bool withData3, const std::string& alias)
{
    writeReportTable(alias, "RSdata1", t.rsData1.fields, t.rsData1.records);
    writeReportTable(alias, "RSdata2", t.rsData2.fields, t.rsData2.records);
    if (withData3)
        writeReportTable(alias, "RSdata3", t.rsData3.fields, t.rsData3.records);
}
