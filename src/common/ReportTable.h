#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

class TableSnapshot;

// Report tables: SQLite tables of a table-database alias (PrintDBDir for reports), dropped and
// re-created per report under their given names. The declared column type keeps the field kind
// and its size, so the merge formats each value by it:
//   string(n) -> VARCHAR(n) (VARCHAR without a size), memo -> TEXT, small integer -> SMALLINT,
//   BCD(p, s) -> DECIMAL(p,s).

enum class ReportFieldKind
{
    String,
    Memo,
    SmallInt,
    Bcd
};

struct ReportField
{
    std::string name;
    ReportFieldKind kind = ReportFieldKind::String;
    int size = 0;  // string length (0: none given) or BCD precision
    int scale = 0; // BCD decimals
    bool required = false;

    static ReportField string(std::string name, int size = 0, bool required = false)
    {
        return {std::move(name), ReportFieldKind::String, size, 0, required};
    }
    static ReportField memo(std::string name, bool required = false)
    {
        return {std::move(name), ReportFieldKind::Memo, 0, 0, required};
    }
    static ReportField smallInt(std::string name, bool required = false)
    {
        return {std::move(name), ReportFieldKind::SmallInt, 0, 0, required};
    }
    static ReportField bcd(std::string name, int precision, int scale, bool required = false)
    {
        return {std::move(name), ReportFieldKind::Bcd, precision, scale, required};
    }
};

// A field value: empty (NULL), text, or number.
using ReportValue = std::variant<std::monostate, std::string, double>;
using ReportRecord = std::vector<ReportValue>;

struct ReportTableData
{
    std::vector<ReportField> fields;
    std::vector<ReportRecord> records; // in the order they were appended
};

// Drops the table when it exists, creates it with the fields and appends the records in order, in
// one transaction. Throws FileIoError when the alias is unknown or the database refuses the
// table, StratavueError for a record that does not match the fields.
void writeReportTable(const std::string& alias, const std::string& table,
                      const std::vector<ReportField>& fields, const std::vector<ReportRecord>& records);

// Reads a whole report table; std::nullopt when the alias's database holds no such table. Throws
// FileIoError when the database cannot be read.
std::optional<ReportTableData> readReportTable(const std::string& alias, const std::string& table);
// The same from a copy of the alias's database taken earlier.
std::optional<ReportTableData> readReportTable(const TableSnapshot& tables, const std::string& table);

// The value of a field formatted by its kind: BCD with exactly its scale of decimals and "." as
// decimal point, small integers as whole numbers, strings and memos as they are, empty values
// as an empty text.
std::string formatReportValue(const ReportField& field, const ReportValue& value);
