#include "materials/NKWorkingTable.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TableDatabase.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

const char* const kColumns = "(Lambda_nm REAL NOT NULL, Refr_Index REAL, Exti_Coef REAL)";

std::string general(double value)
{
    return formatNumber(value, "General");
}

} // namespace

std::string fieldRangeMessage(double value, const std::string& field, double minimum, double maximum)
{
    return general(value) + " is not a valid value for field '" + field + "'. The allowed range is " +
           general(minimum) + " to " + general(maximum);
}

bool NKWorkingTable::ensureDataTable(const std::string& alias)
{
    try {
        NKWorkingTable table(alias);
        std::string statement = "CREATE TABLE IF NOT EXISTS ";
        statement += DataTable;
        statement += " (Lambda_nm REAL NOT NULL PRIMARY KEY, Refr_Index REAL, Exti_Coef REAL)";
        table.exec(statement);
        return true;
    } catch (const StratavueError&) {
        return false;
    }
}

NKWorkingTable::NKWorkingTable(const std::string& alias) : m_path(tableDatabasePath(alias))
{
    if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw FileIoError("The table database '" + m_path + "' cannot be opened.", m_path);
    }
    sqlite3_busy_timeout(m_db, 2000);
    // The table may hold rows from an earlier window; the window re-creates it before use.
    if (probeTable(alias, DataTable))
        reload();
}

NKWorkingTable::~NKWorkingTable()
{
    sqlite3_close(m_db);
}

void NKWorkingTable::exec(const std::string& sql) const
{
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw FileIoError("The table database '" + m_path + "' cannot be written: " + text, m_path);
    }
}

void NKWorkingTable::writeRows(const char* table, const std::vector<NKRow>& rows) const
{
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES (?1, ?2, ?3)";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
    for (const NKRow& row : rows) {
        sqlite3_bind_double(stmt, 1, row.lambdaNm);
        sqlite3_bind_double(stmt, 2, row.n);
        sqlite3_bind_double(stmt, 3, row.k);
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(stmt);
            throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
        }
    }
    sqlite3_finalize(stmt);
}

std::vector<NKRow> NKWorkingTable::readTable(const char* table) const
{
    std::vector<NKRow> rows;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT Lambda_nm, Refr_Index, Exti_Coef FROM ") + table +
                            (std::string(table) == DataTable ? " ORDER BY Lambda_nm" : " ORDER BY rowid");
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back(
            {sqlite3_column_double(stmt, 0), sqlite3_column_double(stmt, 1), sqlite3_column_double(stmt, 2)});
    sqlite3_finalize(stmt);
    return rows;
}

void NKWorkingTable::reload()
{
    m_rows = readTable(DataTable);
}

void NKWorkingTable::recreate()
{
    replaceAll({});
}

void NKWorkingTable::replaceAll(const std::vector<NKRow>& rows)
{
    std::vector<NKRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const NKRow& a, const NKRow& b) { return a.lambdaNm < b.lambdaNm; });
    exec("BEGIN IMMEDIATE");
    try {
        exec(std::string("DROP TABLE IF EXISTS ") + DataTable);
        exec(std::string("CREATE TABLE ") + DataTable +
             " (Lambda_nm REAL NOT NULL PRIMARY KEY, Refr_Index REAL, Exti_Coef REAL)");
        writeRows(DataTable, sorted);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_rows = std::move(sorted);
}

std::string NKWorkingTable::checkRow(const NKRow& row, int ignoreIndex) const
{
    if (!(row.lambdaNm >= 1.0 && row.lambdaNm <= 100000.0))
        return fieldRangeMessage(row.lambdaNm, "Lambda_nm", 1, 100000);
    if (!(row.n >= 0.0 && row.n <= 100.0))
        return fieldRangeMessage(row.n, "Refr_Index", 0, 100);
    if (!(row.k >= 0.0 && row.k <= 100.0))
        return fieldRangeMessage(row.k, "Exti_Coef", 0, 100);
    const int other = indexOf(row.lambdaNm);
    if (other >= 0 && other != ignoreIndex)
        return "The table already holds a row with the wavelength " + general(row.lambdaNm) +
               " nm. Each wavelength may appear only once.";
    return {};
}

std::string NKWorkingTable::insertRow(std::optional<double> lambdaNm, std::optional<double> n,
                                      std::optional<double> k)
{
    if (!lambdaNm)
        return "The row has no wavelength. Enter a wavelength (Lambda_nm) for every row.";
    if (rowCount() >= MaxRows)
        return "The table already holds the maximum of 500 rows. No row can be added.";
    const NKRow row{*lambdaNm, n.value_or(1.0), k.value_or(0.0)};
    if (std::string refusal = checkRow(row, -1); !refusal.empty())
        return refusal;
    writeRows(DataTable, {row});
    m_rows.insert(std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                   [](const NKRow& a, const NKRow& b) { return a.lambdaNm < b.lambdaNm; }),
                  row);
    return {};
}

std::string NKWorkingTable::updateRow(int index, std::optional<double> lambdaNm, std::optional<double> n,
                                      std::optional<double> k)
{
    if (index < 0 || index >= rowCount())
        return {};
    if (!lambdaNm)
        return "The row has no wavelength. Enter a wavelength (Lambda_nm) for every row.";
    const NKRow old = m_rows[static_cast<std::size_t>(index)];
    const NKRow row{*lambdaNm, n.value_or(1.0), k.value_or(0.0)};
    if (std::string refusal = checkRow(row, index); !refusal.empty())
        return refusal;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("UPDATE ") + DataTable +
                            " SET Lambda_nm = ?1, Refr_Index = ?2, Exti_Coef = ?3 WHERE Lambda_nm = ?4";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
    sqlite3_bind_double(stmt, 1, row.lambdaNm);
    sqlite3_bind_double(stmt, 2, row.n);
    sqlite3_bind_double(stmt, 3, row.k);
    sqlite3_bind_double(stmt, 4, old.lambdaNm);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
    m_rows.erase(m_rows.begin() + index);
    m_rows.insert(std::lower_bound(m_rows.begin(), m_rows.end(), row,
                                   [](const NKRow& a, const NKRow& b) { return a.lambdaNm < b.lambdaNm; }),
                  row);
    return {};
}

void NKWorkingTable::deleteRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("DELETE FROM ") + DataTable + " WHERE Lambda_nm = ?1";
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
    sqlite3_bind_double(stmt, 1, m_rows[static_cast<std::size_t>(index)].lambdaNm);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw FileIoError("The table database '" + m_path + "' cannot be written.", m_path);
    m_rows.erase(m_rows.begin() + index);
}

int NKWorkingTable::indexOf(double lambdaNm) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (m_rows[static_cast<std::size_t>(i)].lambdaNm == lambdaNm)
            return i;
    return -1;
}

void NKWorkingTable::rebuildPlot(const std::vector<NKRow>& rows)
{
    exec("BEGIN IMMEDIATE");
    try {
        exec(std::string("DROP TABLE IF EXISTS ") + PlotTable);
        exec(std::string("CREATE TABLE ") + PlotTable + " " + kColumns);
        writeRows(PlotTable, rows);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<NKRow> NKWorkingTable::readPlot() const
{
    return readTable(PlotTable);
}

std::vector<NKRow> NKWorkingTable::readData() const
{
    return readTable(DataTable);
}
