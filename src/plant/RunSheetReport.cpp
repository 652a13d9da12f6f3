#include "plant/RunSheetReport.h"

#include "common/NumberFormat.h"
#include "plant/model/RunSheetModel.h"

#include <filesystem>

namespace {

constexpr int kTextSize = 20;
constexpr int kBcdPrecision = 9;
constexpr int kBcdScale = 5;

ReportField text(const char* name)
{
    return ReportField::string(name, kTextSize);
}

ReportField bcd(const char* name)
{
    return ReportField::bcd(name, kBcdPrecision, kBcdScale);
}

// A cell's text as the grid shows it.
ReportValue cellText(const GridSheet& sheet, int row, int col)
{
    return sheet.text(row, col);
}

// A numeric cell formatted with a pattern; an empty cell stays empty and a text that is no number
// is kept as it is.
ReportValue formatted(const GridSheet& sheet, int row, int col, const char* pattern)
{
    if (sheet.isEmpty(row, col))
        return std::string();
    double value = 0;
    if (!sheet.tryNumber(row, col, value))
        return sheet.text(row, col);
    return formatNumber(value, pattern);
}

// A numeric cell as a number; empty when the cell is empty or not numeric.
ReportValue number(const GridSheet& sheet, int row, int col)
{
    double value = 0;
    if (!sheet.tryNumber(row, col, value))
        return std::monostate{};
    return value;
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

ReportRecord layerRecord(const RunSheetModel& m, int r, bool om)
{
    const GridSheet& bs = m.F1Book1;
    const GridSheet& lt = m.F1Book3;
    const GridSheet& sa = m.F1Book4;
    const GridSheet& cs = m.F1Book5;
    const GridSheet& ss = m.F1Book6;
    const std::string empty;
    ReportRecord rec;
    rec.push_back(static_cast<double>(r));
    if (om) {
        rec.push_back(cellText(bs, r, BasicCol::Material));
        rec.push_back(number(bs, r, BasicCol::CrystalThickness));
        rec.push_back(cellText(bs, r, BasicCol::MonitorChip));
        rec.push_back(formatted(bs, r, BasicCol::MonitorWavelength, "0.0"));
        rec.push_back(formatted(bs, r, BasicCol::Qwot, "0.0000"));
        rec.push_back(cellText(bs, r, BasicCol::SignalStart));
        rec.push_back(cellText(bs, r, BasicCol::SignalEnd));
        rec.push_back(cellText(lt, r, 3));
        for (int c = 6; c <= 8; ++c)
            rec.push_back(formatted(lt, r, c, "0.00"));
        rec.push_back(cellText(lt, r, TermCol::Cutoff));
        rec.push_back(number(sa, r, SignalCol::Rate));
        rec.push_back(number(sa, r, SignalCol::Gain));
        for (int c = SignalCol::FirstResult; c <= SignalCol::LastResult; ++c)
            rec.push_back(formatted(sa, r, c, "0.00"));
    } else {
        rec.push_back(cellText(cs, r, 1));
        rec.push_back(number(ss, r, SourceCol::CrystalThickness));
        for (int i = 0; i < 10; ++i) // OpChip .. Cutoff
            rec.push_back(empty);
        rec.push_back(number(sa, r, SignalCol::Rate));
        const ReportValue noGain(0.0); // no optical monitor
        rec.push_back(noGain);
        for (int i = 0; i < 4; ++i) // TSV, TSC1 .. TSC3
            rec.push_back(empty);
    }
    rec.push_back(cellText(cs, r, CrystalCol::Sensors));
    rec.push_back(number(cs, r, CrystalCol::Cumulative));
    rec.push_back(cellText(cs, r, CrystalCol::XtalChange));
    for (int c = CrystalCol::FirstXtalThickness; c < CrystalCol::FirstXtalThickness + 4; ++c)
        rec.push_back(formatted(cs, r, c, "0"));
    rec.push_back(cellText(ss, r, SourceCol::Source));
    rec.push_back(cellText(ss, r, SourceCol::Pockets));
    rec.push_back(cellText(ss, r, SourceCol::Pocket));
    rec.push_back(formatted(ss, r, SourceCol::Gas1Sccm, "0.0"));
    rec.push_back(formatted(ss, r, SourceCol::Gas1Mbar, "0.0E-0"));
    rec.push_back(formatted(ss, r, SourceCol::Gas2Sccm, "0.0"));
    rec.push_back(cellText(ss, r, SourceCol::Sweep));
    rec.push_back(cellText(ss, r, SourceCol::IADPower));
    return rec;
}

// The material columns of a co-deposition page for row r; empty texts when the page is unused.
void appendCoDeposition(ReportRecord& rec, const GridSheet& page, int r, bool used)
{
    if (!used) {
        for (int i = 0; i < 8; ++i)
            rec.push_back(std::string());
        return;
    }
    rec.push_back(cellText(page, r, CoDepCol::Material));
    rec.push_back(formatted(page, r, CoDepCol::Rate, "0.0"));
    for (int c = CoDepCol::Source; c <= CoDepCol::Sweep; ++c)
        rec.push_back(cellText(page, r, c));
}

} // namespace

RunSheetReportTables runSheetReportTables(const RunSheetModel& m, const RunSheetReportHeader& header)
{
    RunSheetReportTables t;
    t.rsData1.fields = rsData1Fields();
    ReportRecord names{header.runSheetName, m.machineName, m.designName};
    for (const std::string& seconds : header.tscSeconds)
        names.push_back("TSC [%] " + seconds + " sec");
    for (const std::string& caption : header.scalingCaptions)
        names.push_back(caption);
    t.rsData1.records.push_back(std::move(names));

    const bool om = m.opticalMonitoring();
    const int n = m.layerCount();
    t.rsData2.fields = rsData2Fields();
    for (int r = 1; r <= n; ++r)
        t.rsData2.records.push_back(layerRecord(m, r, om));

    t.rsData3.fields = rsData3Fields();
    if (m.CoDep2Used)
        for (int r = 1; r <= n; ++r) {
            ReportRecord rec{static_cast<double>(r), m.F1Book7.text(r, 1)};
            appendCoDeposition(rec, m.F1Book7, r, true);
            appendCoDeposition(rec, m.F1Book8, r, m.CoDep3Used);
            t.rsData3.records.push_back(std::move(rec));
        }
    return t;
}

void writeRunSheetReportTables(const RunSheetReportTables& t, const std::string& alias)
{
    writeReportTable(alias, "RSdata1", t.rsData1.fields, t.rsData1.records);
    writeReportTable(alias, "RSdata2", t.rsData2.fields, t.rsData2.records);
    writeReportTable(alias, "RSdata3", t.rsData3.fields, t.rsData3.records);
}

std::string runSheetReportTemplateName(bool opticalMonitoring, bool secondMaterial, bool thirdMaterial)
{
    const int row = !secondMaterial ? 0 : !thirdMaterial ? 2 : 4;
    return kRunSheetTemplates[static_cast<std::size_t>(row + (opticalMonitoring ? 0 : 1))].fileName;
}

std::optional<std::string> missingRunSheetTemplate(const std::string& folder)
{
    std::error_code ec;
    for (const RunSheetTemplate& t : kRunSheetTemplates)
        if (!std::filesystem::is_regular_file(std::filesystem::path(folder + t.fileName), ec))
            return std::string(t.errorCode);
    return std::nullopt;
}
