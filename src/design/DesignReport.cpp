/*
 * Turns the texts of the design window into the tables, file names and summary rows of a design
 * report. designReportTables builds the parameter table and one layer table for each coated side,
 * and writeDesignReportTables stores them under the names that designReportTableNames lists. Field
 * lists and records are matched by position, so they must be changed together. The summary is a
 * separate path that lays out plain text rows and uses none of the tables.
 */
#include "design/DesignReport.h"

#include "common/NumberFormat.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace {

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// A number cell of a layer grid; an empty or non-numeric text stays empty.
ReportValue numberValue(const QString& text)
{
    double value = 0;
    const std::string s = utf8(text.trimmed());
    // Spaces alone are trimmed to nothing and give a blank field rather than a zero.
    if (s.empty() || !parseNumber(s, value))
        return std::monostate{};
    return value;
}

ReportValue textValue(const QString& text)
{
    return utf8(text);
}

// The order is that of the eight cells of a LayerRowTexts, on which the records in layerTable
// rely.
std::vector<ReportField> layerFields()
{
    return {ReportField::smallInt("Layer", true), ReportField::string("Material"),
            ReportField::bcd("N_Coef", 9, 5),     ReportField::bcd("K_Coef", 9, 5),
            ReportField::bcd("PhaseTH", 9, 3),    ReportField::bcd("PhysTH", 9, 2),
            ReportField::bcd("OptTH", 12, 5),     ReportField::string("Optim")};
}

// With three rows counted from the substrate, layer 1 is rows[2], layer 2 is rows[1] and layer 3
// is rows[0].
ReportTableData layerTable(const std::vector<LayerRowTexts>& rows, bool fromSubstrate)
{
    ReportTableData table;
    table.fields = layerFields();
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        // From the substrate: the last grid row becomes layer 1.
        const LayerRowTexts& row = rows[fromSubstrate ? n - 1 - i : i];
        // The reversed table is numbered afresh, because the numbers in the grid would then run
        // downwards. In grid order the number is taken from the cell, so an unreadable one stays
        // blank.
        ReportValue layer = fromSubstrate ? ReportValue(double(i + 1)) : numberValue(row[0]);
        table.records.push_back({layer, textValue(row[1]), numberValue(row[2]), numberValue(row[3]),
                                 numberValue(row[4]), numberValue(row[5]), numberValue(row[6]),
                                 textValue(row[7])});
    }
    return table;
}

} // namespace

DesignReportTables designReportTables(const DesignReportInput& input)
{
    DesignReportTables tables;
    tables.param.fields = {ReportField::memo("Design", true), ReportField::memo("Created"),
                           ReportField::bcd("AOI", 7, 3),     ReportField::bcd("Lambda", 10, 2),
                           ReportField::string("InM"),        ReportField::string("Subs"),
                           ReportField::string("OutM"),       ReportField::bcd("Thick1S", 10, 2),
                           ReportField::bcd("Thick2S", 10, 2)};
    // Any side count other than 2 is handled as one-sided, as in the template and table name
    // functions below.
    const bool twoSides = input.sides == 2;
    // The single record follows the order of the fields above. A missing creation time is replaced
    // by a fixed text, and the second thickness is blank, not zero, for a one-sided design.
    tables.param.records.push_back(
        {textValue(input.designName), textValue(input.created.value_or(kFileDoesNotExist)),
         numberValue(input.angleText), numberValue(input.wavelengthText), textValue(input.inputMedium),
         textValue(input.substrate), textValue(input.outputMedium), input.firstSideThickness,
         twoSides ? ReportValue(input.secondSideThickness) : std::monostate{}});
    tables.firstSide = layerTable(input.firstSide, input.firstLayerNextToSubstrate);
    // Left unset for a one-sided design, which is how writeDesignReportTables knows to skip the
    // third table.
    if (twoSides)
        tables.secondSide = layerTable(input.secondSide, input.firstLayerNextToSubstrate);
    return tables;
}

// The table names are repeated in designReportTableNames and must stay equal to them. For a
// one-sided design DesData_2 is not written at all.
void writeDesignReportTables(const DesignReportTables& tables, const std::string& alias)
{
    writeReportTable(alias, "DesParam", tables.param.fields, tables.param.records);
    writeReportTable(alias, "DesData_1", tables.firstSide.fields, tables.firstSide.records);
    if (tables.secondSide)
        writeReportTable(alias, "DesData_2", tables.secondSide->fields, tables.secondSide->records);
}

// The four templates cover both choices: two sides with the first layer next to the substrate give
// DETEM004.rtf, one side in grid order gives DETEM001.rtf.
QString designReportTemplateName(bool firstLayerNextToSubstrate, int sides)
{
    if (sides == 2)
        return firstLayerNextToSubstrate ? "DETEM004.rtf" : "DETEM003.rtf";
    return firstLayerNextToSubstrate ? "DETEM002.rtf" : "DETEM001.rtf";
}

std::vector<std::string> designReportTableNames(int sides)
{
    if (sides == 2)
        return {"DesParam", "DesData_1", "DesData_2"};
    return {"DesParam", "DesData_1"};
}

std::optional<QString> fileChangedText(const QString& path)
{
    const QFileInfo info(path);
    // A folder of that name counts as missing too, so the caller gets no time for it.
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    const QDateTime changed = info.lastModified();
    const QLocale locale = QLocale::system();
    // Both parts follow the system's regional settings, so the text is meant for display and not
    // for parsing or sorting.
    return locale.toString(changed.date(), QLocale::ShortFormat) + "   " +
           locale.toString(changed.time(), QLocale::LongFormat);
}

// The folder must end with a separator, since the name is appended directly. The lowest free
// number is taken: with DERTF1.rtf and DERTF3.rtf present the result is DERTF2.rtf. Nothing is
// created here, so a second call before the file is written returns the same name.
QString nextReportCopyName(const QString& folder)
{
    for (int n = 1;; ++n) {
        const QString name = "DERTF" + QString::number(n) + ".rtf";
        if (!QFileInfo::exists(folder + name))
            return name;
    }
}

// Eleven rows come before the layers, of which 2, 7, 9 and 11 stay blank as spacing. A design of
// three layers gives 14 rows, with the first layer in row 12.
std::vector<LayerRowTexts> designSummaryRows(const DesignSummaryInput& input)
{
    std::vector<LayerRowTexts> rows(11 + input.layers.size());
    // Takes row numbers counted from 1 and fills the first cell, whereas the direct accesses to
    // rows below count from 0.
    auto line = [&rows](int row, const QString& text) { rows[row - 1][0] = text; };
    const bool second = input.side == 2;
    line(1, (second ? "Design - Second Side: " : "Design: ") + input.designName);
    line(3, input.frequencyAxis ? "Design Frequency = " + input.frequencyText + " [THz]"
                                : "Design Wavelength = " + input.wavelengthText + " [nm]");
    line(4, "Design Angle of Incidence = " + input.angleText + " [deg]");
    // The second side lies between substrate and output medium, the first between input medium and
    // substrate, so the two lines name the media that enclose the side.
    line(5, second ? "Substrate: " + input.substrate : "Input Medium: " + input.inputMedium);
    line(6, second ? "Output Medium: " + input.outputMedium : "Substrate: " + input.substrate);
    // An unknown creation time leaves the label without a value, unlike the report table, which
    // puts a text there.
    line(8, "Date/Time Created: " + (input.created ? *input.created : QString()));
    // Index 9 is row 10, the column headings; their order must match the cells of the layer rows
    // copied below.
    rows[9] = {"Layer",
               "Material",
               "Refractive Index",
               "Extinction Coefficient",
               "Phase Thickness [deg]",
               "Physical Thickness [nm]",
               "FW Optical Thickness",
               "Optim. Layer"};
    for (std::size_t i = 0; i < input.layers.size(); ++i)
        rows[11 + i] = input.layers[i];
    return rows;
}
