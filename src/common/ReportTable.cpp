/*
 * Stores report tables in a table database and reads them back without losing each field's kind.
 * Writing puts the kind, size and scale into the column's declared type text and converts the
 * values; reading parses that text back into a field and reverses the value conversion. Both
 * readers share one template and differ only in where columns and records come from. Formatting
 * then relies on the kind and scale recovered this way, so the type writer and the type parser
 * must change together.
 */
#include "common/ReportTable.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TableDatabase.h"

#include <cmath>

namespace {

// A BCD field of precision 10 and scale 2 becomes DECIMAL(10,2), which fieldFromType parses back
// to the same two numbers.
std::string declaredType(const ReportField& f)
{
    switch (f.kind) {
    case ReportFieldKind::String:
        return f.size > 0 ? "VARCHAR(" + std::to_string(f.size) + ")" : "VARCHAR";
    case ReportFieldKind::Memo:
        return "TEXT";
    case ReportFieldKind::SmallInt:
        return "SMALLINT";
    case ReportFieldKind::Bcd:
        return "DECIMAL(" + std::to_string(f.size) + "," + std::to_string(f.scale) + ")";
    }
    return "TEXT";
}

// The field a declared column type stands for; unknown types read as strings.
ReportField fieldFromType(const std::string& name, std::string type)
{
    // Folds ASCII letters only, in the function's own copy, so the comparisons below ignore case.
    for (char& c : type)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    ReportField f{name, ReportFieldKind::String, 0, 0, false};
    // Collects the numbers after the first parenthesis: DECIMAL(10,2) gives 10 and 2, and a type
    // without a parenthesis gives none.
    auto numbers = [&type]() {
        std::vector<int> values;
        const std::size_t open = type.find('(');
        if (open == std::string::npos)
            return values;
        long long v = 0;
        bool any = false;
        for (std::size_t i = open + 1; i < type.size(); ++i) {
            const char c = type[i];
            if (c >= '0' && c <= '9') {
                // Capping after every digit keeps a long digit run from overflowing: 4000 goes 4,
                // 40, 400, 1000.
                v = std::min<long long>(v * 10 + (c - '0'), 1000);
                any = true;
            } else if (c == ',' || c == ')') {
                if (any)
                    values.push_back(static_cast<int>(v));
                v = 0;
                any = false;
            }
        }
        return values;
    };
    // These types are matched by prefix because their precision and scale may follow; the integer
    // and text types below must match whole.
    if (type.rfind("DECIMAL", 0) == 0 || type.rfind("NUMERIC", 0) == 0 || type.rfind("BCD", 0) == 0) {
        const std::vector<int> ps = numbers();
        f.kind = ReportFieldKind::Bcd;
        // Without numbers the precision is 18 and the scale 0; the cap of 30 bounds the decimals
        // formatted later.
        f.size = ps.size() > 0 ? ps[0] : 18;
        f.scale = ps.size() > 1 ? std::min(ps[1], 30) : 0;
    } else if (type == "SMALLINT" || type == "INTEGER" || type == "INT") {
        f.kind = ReportFieldKind::SmallInt;
    } else if (type == "TEXT" || type == "MEMO") {
        f.kind = ReportFieldKind::Memo;
    } else {
        const std::vector<int> n = numbers();
        f.size = n.empty() ? 0 : n[0];
    }
    return f;
}

// Numbers in small integer fields are rounded to whole ones, halves away from zero (2.5 becomes 3,
// -2.5 becomes -3). Text stays text whatever the field's kind.
TableValue tableValue(const ReportField& field, const ReportValue& v)
{
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    if (const auto* number = std::get_if<double>(&v)) {
        if (field.kind == ReportFieldKind::SmallInt)
            return static_cast<long long>(std::llround(*number));
        return *number;
    }
    return std::monostate{};
}

ReportValue reportValue(const TableValue& v)
{
    if (const auto* text = std::get_if<std::string>(&v))
        return *text;
    if (const auto* whole = std::get_if<long long>(&v))
        return static_cast<double>(*whole);
    if (const auto* number = std::get_if<double>(&v))
        return *number;
    return std::monostate{};
}

} // namespace

// Every record is checked and converted before replaceTable runs, so a mismatched record throws
// while the existing table is still untouched.
void writeReportTable(const std::string& alias, const std::string& table,
                      const std::vector<ReportField>& fields, const std::vector<ReportRecord>& records)
{
    if (fields.empty())
        throw StratavueError("The report table '" + table + "' has no fields.");
    std::vector<TableField> columns;
    columns.reserve(fields.size());
    // All columns get the same TableFieldType; the field's kind travels only in the declared type.
    for (const ReportField& f : fields)
        columns.push_back({f.name, TableFieldType::Text, declaredType(f), f.required});
    std::vector<TableRecord> rows;
    rows.reserve(records.size());
    for (const ReportRecord& record : records) {
        if (record.size() != fields.size())
            throw StratavueError("A record of the report table '" + table + "' does not match its fields.");
        TableRecord row;
        row.reserve(record.size());
        for (std::size_t i = 0; i < record.size(); ++i)
            row.push_back(tableValue(fields[i], record[i]));
        rows.push_back(std::move(row));
    }
    replaceTable(alias, table, columns, rows, TableKey::None);
}

namespace {

// A report table from its columns and, when it has any, the records `rows` reads.
template <typename Rows>
std::optional<ReportTableData> reportTable(const std::vector<TableField>& columns, Rows&& rows)
{
    ReportTableData data;
    for (const TableField& column : columns) {
        ReportField f = fieldFromType(column.name, column.declaredType);
        f.required = column.required;
        data.fields.push_back(std::move(f));
    }
    // No columns means no such table, so this returns before rows() is called; a table with
    // columns but no records still yields a result.
    if (data.fields.empty())
        return std::nullopt;
    for (const TableRecord& row : rows()) {
        ReportRecord record;
        record.reserve(row.size());
        for (const TableValue& v : row)
            record.push_back(reportValue(v));
        data.records.push_back(std::move(record));
    }
    return data;
}

} // namespace

std::optional<ReportTableData> readReportTable(const std::string& alias, const std::string& table)
{
    return reportTable(tableFields(alias, table), [&] { return readRecords(alias, table); });
}

std::optional<ReportTableData> readReportTable(const TableSnapshot& tables, const std::string& table)
{
    return reportTable(tables.fields(table), [&] { return tables.records(table); });
}

// Text in a numeric field is parsed and passed once more through this function as a double; text
// that does not parse is returned unchanged.
std::string formatReportValue(const ReportField& field, const ReportValue& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return {};
    if (const auto* text = std::get_if<std::string>(&value)) {
        if (field.kind != ReportFieldKind::Bcd && field.kind != ReportFieldKind::SmallInt)
            return *text;
        double number = 0;
        if (!parseNumber(*text, number))
            return *text;
        return formatReportValue(field, number);
    }
    const double number = std::get<double>(value);
    switch (field.kind) {
    case ReportFieldKind::Bcd:
        return formatFixed(number, field.scale);
    case ReportFieldKind::SmallInt:
        return formatFixed(number, 0);
    default:
        return formatNumber(number, "General");
    }
}
