/*
 * Turns values from sheets and controls into report tables and hands them to the report database.
 * Each builder reads its arguments and returns a list of fields plus records, whose cells must
 * stand in the order of the fields. Nothing is written until a list of named tables reaches
 * writeReportTables. reportTableNames, given the same list, returns the names in the order in
 * which the tables were written.
 */
#include "materials/MaterialReports.h"

ReportTableData entryNameTable(const std::string& name)
{
    return {{ReportField::string("MaSu_name", 0, true)}, {{name}}};
}

ReportTableData nkDataTable(const GridSheet& tableCopy, int count)
{
    ReportTableData t{{ReportField::bcd("Lambda", 10, 2, true), ReportField::bcd("N_Coef", 9, 5),
                       ReportField::bcd("K_Coef", 9, 5)},
                      {}};
    // The caller's count alone ends this loop, with no stop at an empty row; a count of 0 gives
    // the fields with no records.
    for (int r = 1; r <= count; ++r)
        t.records.push_back({tableCopy.number(r, 1), tableCopy.number(r, 2), tableCopy.number(r, 3)});
    return t;
}

ReportTableData coefficientTable(const GridSheet& coefficients)
{
    ReportTableData t{{ReportField::string("Coeff", 0, true), ReportField::bcd("Calc_value", 18, 15)}, {}};
    // The first empty cell in column 1 ends the table, so texts in rows 1, 2 and 4 give two
    // records. The row limit is tested first, which keeps the text lookup within the sheet.
    for (int r = 1; r <= coefficients.maxRow() && !coefficients.text(r, 1).empty(); ++r)
        t.records.push_back({coefficients.text(r, 1), coefficients.number(r, 2)});
    return t;
}

ReportTableData fitDataTable(const GridSheet& data)
{
    ReportTableData t{{ReportField::smallInt("Points", true), ReportField::bcd("Lambda", 9, 5),
                       ReportField::bcd("NK_M", 9, 5), ReportField::bcd("NK_C", 9, 5),
                       ReportField::bcd("Resid", 9, 5)},
                      {}};
    // Column 1 serves twice here: its text marks the end of the data and its number becomes the
    // Points cell.
    for (int r = 1; r <= data.maxRow() && !data.text(r, 1).empty(); ++r)
        t.records.push_back(
            {data.number(r, 1), data.number(r, 2), data.number(r, 3), data.number(r, 4), data.number(r, 5)});
    return t;
}

ReportTableData extractionHeaderTable(const std::string& curveName, bool matchExtrema)
{
    return {{ReportField::memo("Material", true), ReportField::string("MatchExtr")},
            {{curveName, std::string(matchExtrema ? "Yes" : "No")}}};
}

ReportTableData extractionDataTable(const std::vector<ExtractionRowTexts>& rows)
{
    ReportTableData t{{ReportField::smallInt("Points", true), ReportField::string("Lambda"),
                       ReportField::string("Tmeas"), ReportField::string("Tcalc"),
                       ReportField::string("DeltaT"), ReportField::string("Realn"),
                       ReportField::string("Imagk")},
                      {}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The index counts from 0 and the Points cell from 1, so rows[0] becomes point 1.
        ReportRecord record{static_cast<double>(i + 1)};
        // The six cells follow in grid order, which has to match the six text fields declared
        // above.
        for (const std::string& cell : rows[i])
            record.emplace_back(cell);
        t.records.push_back(std::move(record));
    }
    return t;
}

ReportTableData curvePlotTable(const std::string& curveName, const std::string& substrate, double aoi,
                               const std::string& polarization, double thicknessNm)
{
    return {{ReportField::memo("Material", true), ReportField::string("Subs"), ReportField::bcd("AOI", 5, 2),
             ReportField::string("Polar"), ReportField::bcd("Thick", 8, 2)},
            {{curveName, substrate, aoi, polarization, thicknessNm}}};
}

ReportTableData libraryWavelengthTable(double wavelengthNm)
{
    return {{ReportField::bcd("Lambda", 10, 2, true)}, {{wavelengthNm}}};
}

ReportTableData libraryListTable(const GridSheet& list, int count)
{
    ReportTableData t{{ReportField::smallInt("Layer", true), ReportField::string("Material"),
                       ReportField::bcd("N_Coef", 9, 5), ReportField::bcd("K_Coef", 9, 5),
                       ReportField::string("Defined"), ReportField::bcd("Lambda_min", 10, 2),
                       ReportField::bcd("Lambda_max", 10, 2), ReportField::string("Created")},
                      {}};
    // r is both the sheet row and the Layer number. As Layer takes the first field, sheet column 1
    // fills field 2, column 2 fills field 3, and so on up to Created.
    for (int r = 1; r <= count; ++r)
        t.records.push_back({static_cast<double>(r), list.text(r, 1), list.number(r, 2), list.number(r, 3),
                             list.text(r, 4), list.number(r, 5), list.number(r, 6), list.text(r, 7)});
    return t;
}

void writeReportTables(const std::vector<NamedReportTable>& tables, const std::string& alias)
{
    // An exception ends the loop, so the tables before the failing one have already been written
    // and those after it are not touched.
    for (const auto& [name, data] : tables)
        writeReportTable(alias, name, data.fields, data.records);
}

std::vector<std::string> reportTableNames(const std::vector<NamedReportTable>& tables)
{
    std::vector<std::string> names;
    for (const auto& [name, data] : tables)
        names.push_back(name);
    return names;
}
