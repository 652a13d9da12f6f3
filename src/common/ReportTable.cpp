#include "common/ReportTable.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TableDatabase.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>

namespace {

struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Database open(const std::string& alias, int flags)
{
    const std::string path = tableDatabasePath(alias);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        throw FileIoError("The table database '" + path + "' cannot be opened.", path);
    sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw FileIoError(what + ": " + sqlite3_errmsg(db), sqlite3_db_filename(db, "main"));
}

void exec(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "The report table cannot be written");
}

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
    for (char& c : type)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    ReportField f{name, ReportFieldKind::String, 0, 0, false};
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
    if (type.rfind("DECIMAL", 0) == 0 || type.rfind("NUMERIC", 0) == 0 || type.rfind("BCD", 0) == 0) {
        const std::vector<int> ps = numbers();
        f.kind = ReportFieldKind::Bcd;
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

} // namespace

void writeReportTable(const std::string& alias, const std::string& table,
                      const std::vector<ReportField>& fields, const std::vector<ReportRecord>& records)
{
    if (fields.empty())
        throw StratavueError("The report table '" + table + "' has no fields.");
    Database db = open(alias, SQLITE_OPEN_READWRITE);
    exec(db.get(), "BEGIN");
    try {
        exec(db.get(), "DROP TABLE IF EXISTS " + quoted(table));
        std::string create = "CREATE TABLE " + quoted(table) + " (";
        std::string insert = "INSERT INTO " + quoted(table) + " VALUES (";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            create += (i ? ", " : "") + quoted(fields[i].name) + " " + declaredType(fields[i]) +
                      (fields[i].required ? " NOT NULL" : "");
            insert += i ? ", ?" : "?";
        }
        exec(db.get(), create + ")");
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
            fail(db.get(), "The report table cannot be written");
        Statement stmt(raw);
        for (const ReportRecord& record : records) {
            if (record.size() != fields.size())
                throw StratavueError("A record of the report table '" + table +
                                     "' does not match its fields.");
            sqlite3_reset(stmt.get());
            for (std::size_t i = 0; i < record.size(); ++i) {
                const int column = static_cast<int>(i) + 1;
                const ReportValue& v = record[i];
                if (const auto* text = std::get_if<std::string>(&v))
                    sqlite3_bind_text(stmt.get(), column, text->data(), static_cast<int>(text->size()),
                                      SQLITE_TRANSIENT);
                else if (const auto* number = std::get_if<double>(&v))
                    fields[i].kind == ReportFieldKind::SmallInt
                        ? sqlite3_bind_int64(stmt.get(), column, std::llround(*number))
                        : sqlite3_bind_double(stmt.get(), column, *number);
                else
                    sqlite3_bind_null(stmt.get(), column);
            }
            if (sqlite3_step(stmt.get()) != SQLITE_DONE)
                fail(db.get(), "A record cannot be added to the report table '" + table + "'");
        }
        stmt.reset();
        exec(db.get(), "COMMIT");
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<ReportTableData> readReportTable(const std::string& alias, const std::string& table)
{
    Database db = open(alias, SQLITE_OPEN_READONLY);
    ReportTableData data;
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db.get(), ("PRAGMA table_info(" + quoted(table) + ")").c_str(), -1, &raw,
                               nullptr) != SQLITE_OK)
            fail(db.get(), "The report table '" + table + "' cannot be read");
        Statement info(raw);
        while (sqlite3_step(info.get()) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 2));
            ReportField f = fieldFromType(name ? name : "", type ? type : "");
            f.required = sqlite3_column_int(info.get(), 3) != 0;
            data.fields.push_back(std::move(f));
        }
    }
    if (data.fields.empty())
        return std::nullopt;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), ("SELECT * FROM " + quoted(table) + " ORDER BY rowid").c_str(), -1, &raw,
                           nullptr) != SQLITE_OK)
        fail(db.get(), "The report table '" + table + "' cannot be read");
    Statement stmt(raw);
    int rc = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        ReportRecord record;
        record.reserve(data.fields.size());
        for (int i = 0; i < static_cast<int>(data.fields.size()); ++i) {
            switch (sqlite3_column_type(stmt.get(), i)) {
            case SQLITE_NULL:
                record.emplace_back(std::monostate{});
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                record.emplace_back(sqlite3_column_double(stmt.get(), i));
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                record.emplace_back(std::string(
                    text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), i))));
            }
            }
        }
        data.records.push_back(std::move(record));
    }
    if (rc != SQLITE_DONE)
        fail(db.get(), "The report table '" + table + "' cannot be read");
    return data;
}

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
