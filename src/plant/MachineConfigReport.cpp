/*
 * Converts the manager's model and control texts into three report tables, then writes them. The
 * optical monitor flag steers the conversion: without it the monitor columns stay without values
 * and Mach3 gets no records. Grids are read only down to their first unnamed row. Building the
 * tables touches no file, so their content can be checked apart from the writing.
 */
#include "plant/MachineConfigReport.h"

#include <filesystem>

namespace {

constexpr int kBcdPrecision = 9;
constexpr int kBcdScale = 5;

// An unset number becomes a field without a value, which keeps it distinct from an entered 0.
ReportValue optionalNumber(const std::optional<double>& value)
{
    if (!value)
        return std::monostate{};
    return *value;
}

// Rows from the first down to the one before the first row whose column 1 is empty.
template <typename Row> std::size_t filledRows(const std::vector<Row>& rows)
{
    // Rows named A, B, blank, D give 2: the row after the gap is not reported.
    std::size_t n = 0;
    while (n < rows.size() && !rows[n].name.empty())
        ++n;
    return n;
}

// One record holding only No = 1, for a grid without rows.
ReportRecord numberOnly(std::size_t fields)
{
    ReportRecord rec(fields, std::monostate{});
    rec[0] = 1.0;
    return rec;
}

} // namespace

std::string polarizationCaption(int choice)
{
    // Any choice other than 1 or 2, including an out-of-range one, reads as Average.
    switch (choice) {
    case 1:
        return "S - Polarized";
    case 2:
        return "P - Polarized";
    default:
        return "Average";
    }
}

MachineReportTables machineReportTables(const MachineReportInput& in)
{
    const MachineConfigModel& m = in.model;
    const bool om = m.opticalMonitor;
    MachineReportTables t;
    t.mach1.fields = {ReportField::memo("Mach", true), ReportField::string("OptMon"),
                      ReportField::string("IncMed"),   ReportField::string("AOI"),
                      ReportField::string("Polar"),    ReportField::memo("MonRng")};
    // Values are matched to the fields by position, so both branches must supply six in the order
    // declared above. Limits of 400 and 900 give the last one as "400 to 900".
    if (om)
        t.mach1.records.push_back({in.caption, in.opticalMonitorText, m.medium, in.angleText,
                                   polarizationCaption(m.polarization),
                                   in.monochromatorMinText + " to " + in.monochromatorMaxText});
    else
        t.mach1.records.push_back({in.caption, std::monostate{}, std::monostate{}, std::monostate{},
                                   std::monostate{}, std::monostate{}});

    t.mach2.fields = {ReportField::smallInt("No", true), ReportField::memo("Source"),
                      ReportField::memo("Material"), ReportField::bcd("XtalF", kBcdPrecision, kBcdScale),
                      ReportField::bcd("OpMoF", kBcdPrecision, kBcdScale)};
    const std::size_t sources = filledRows(m.sources);
    if (sources == 0)
        t.mach2.records.push_back(numberOnly(t.mach2.fields.size()));
    for (std::size_t i = 0; i < sources; ++i) {
        const SourceRowCells& s = m.sources[i];
        // Row numbers start at 1 and are passed as doubles. The optical tooling factor is dropped
        // when the monitor is off, even if the grid still holds one.
        t.mach2.records.push_back({static_cast<double>(i + 1), s.name, s.material,
                                   optionalNumber(s.crystalToolingFactor),
                                   om ? optionalNumber(s.opticalToolingFactor) : ReportValue{}});
    }

    t.mach3.fields = {ReportField::smallInt("No", true), ReportField::memo("OptChip"),
                      ReportField::string("Substrate"), ReportField::string("Fab"),
                      ReportField::string("RT")};
    // Two empty cases differ here: with the monitor on but no chips there is one record holding
    // only No = 1, while with it off the table has fields and no records.
    if (om) {
        const std::size_t chips = filledRows(m.chips);
        if (chips == 0)
            t.mach3.records.push_back(numberOnly(t.mach3.fields.size()));
        for (std::size_t i = 0; i < chips; ++i) {
            const ChipRowCells& c = m.chips[i];
            t.mach3.records.push_back(
                {static_cast<double>(i + 1), c.name, c.substrate, c.finish, c.measurement});
        }
    }
    return t;
}

void writeMachineReportTables(const MachineReportTables& t, const std::string& alias)
{
    // The tables are written one after the other, so an exception from one leaves the later ones
    // unwritten.
    writeReportTable(alias, "Mach1", t.mach1.fields, t.mach1.records);
    writeReportTable(alias, "Mach2", t.mach2.fields, t.mach2.records);
    writeReportTable(alias, "Mach3", t.mach3.fields, t.mach3.records);
}

std::optional<std::string> missingMachineTemplate(const std::string& folder)
{
    // With the error code overload, a path that cannot be examined counts as missing and does not
    // throw.
    std::error_code ec;
    // Tested first, so Err0045 is returned when both templates are missing. The folder text must
    // end in a separator, as the name is simply appended.
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder + kMachineReportTemplateOm), ec))
        return std::string("Err0045");
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder + kMachineReportTemplateXtal), ec))
        return std::string("Err0046");
    return std::nullopt;
}
