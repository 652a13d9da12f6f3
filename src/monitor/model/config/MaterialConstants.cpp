/*
 * Reads and edits the material constants through the shared table functions, converting between
 * MaterialConstant and the generic records they use. Records are positional, so constantFields,
 * recordOf and readMaterialConstants must keep the same order of four fields. The first field, the
 * formula, is the key for updates and deletions.
 */
#include "monitor/model/config/MaterialConstants.h"

#include "common/Errors.h"
#include "common/TableDatabase.h"

#include <charconv>
#include <variant>

namespace {

std::vector<TableField> constantFields()
{
    return {TableField("Formula", TableFieldType::Text, "VARCHAR(20)", true),
            TableField("Name", TableFieldType::Text, "VARCHAR(40)"),
            TableField("Density", TableFieldType::Real), TableField("Z_Ratio", TableFieldType::Real)};
}

std::string text(const TableValue& value)
{
    const auto* s = std::get_if<std::string>(&value);
    return s ? *s : std::string();
}

// Whole numbers may arrive as integers and are widened; a value of any other type, such as text,
// reads as 0.
double number(const TableValue& value)
{
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<long long>(&value))
        return static_cast<double>(*i);
    return 0.0;
}

TableRecord recordOf(const MaterialConstant& c)
{
    if (c.formula.empty())
        throw StratavueError("A material constant needs a formula.");
    // Longer texts are cut to the column widths declared in constantFields, counted in bytes.
    return {c.formula.substr(0, 20), c.name.substr(0, 40), c.density, c.zRatio};
}

} // namespace

std::vector<MaterialConstant> readMaterialConstants()
{
    std::vector<MaterialConstant> constants;
    for (const TableRecord& record : readRecords(kMaterialTablesAlias, kMaterialConstantsTable)) {
        // A record with fewer than four fields is skipped, since the lines below index up to 3.
        if (record.size() < 4)
            continue;
        constants.push_back({text(record[0]), text(record[1]), number(record[2]), number(record[3])});
    }
    return constants;
}

void addMaterialConstant(const MaterialConstant& constant)
{
    appendRecords(kMaterialTablesAlias, kMaterialConstantsTable, {recordOf(constant)});
}

bool updateMaterialConstant(const std::string& formula, const MaterialConstant& constant)
{
    // The old formula selects the record, while the new record carries its own, which may differ.
    return updateRecord(kMaterialTablesAlias, kMaterialConstantsTable, formula, recordOf(constant));
}

bool deleteMaterialConstant(const std::string& formula)
{
    return deleteRecords(kMaterialTablesAlias, kMaterialConstantsTable, formula) > 0;
}

void recreateMaterialConstantsTable()
{
    createTable(kMaterialTablesAlias, kMaterialConstantsTable, constantFields(), TableKey::FirstField);
}

std::string materialConstantText(double value)
{
    char buffer[64];
    // Fixed format with three decimals, independent of the locale: 2.7 becomes "2.700".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}
