/*
 * Keeps an n,k table both in memory and in a database table. Changes go to the database first and
 * reach m_rows after that call has returned, so an exception leaves the memory copy as it was.
 * Typed rows pass rowRefusal, and through it checkRow, before they are stored, while replaceAll
 * takes rows that were checked elsewhere. m_rows stays ascending by wavelength, because row
 * indexes and the first and last wavelength are read from it directly. The plot table is written
 * and read whole and has no copy here.
 */
#include "materials/NKWorkingTable.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/TableDatabase.h"

#include <algorithm>

namespace {

// MaSuData is keyed by wavelength; MaSuPlot has the same fields without a key.
const std::vector<TableField>& nkFields()
{
    static const std::vector<TableField> fields = {{"Lambda_nm", TableFieldType::Real, "", true},
                                                   {"Refr_Index", TableFieldType::Real},
                                                   {"Exti_Coef", TableFieldType::Real}};
    return fields;
}

TableRecord nkRecord(const NKRow& row)
{
    return {row.lambdaNm, row.n, row.k};
}

// A stored number may come back as a floating-point or an integer value, and both are accepted.
// Any other kind of value counts as 0.0.
double realOf(const TableValue& v)
{
    if (const double* d = std::get_if<double>(&v))
        return *d;
    if (const long long* i = std::get_if<long long>(&v))
        return static_cast<double>(*i);
    return 0.0;
}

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
        if (!tableExists(alias, DataTable))
            createTable(alias, DataTable, nkFields());
        return true;
    } catch (const StratavueError&) {
        return false;
    }
}

NKWorkingTable::NKWorkingTable(const std::string& alias) : m_alias(alias)
{
    // Opening the database here refuses a folder that cannot hold it. The table may hold rows
    // from an earlier window; the window re-creates it before use.
    if (tableExists(alias, DataTable))
        reload();
}

std::vector<NKRow> NKWorkingTable::readTable(const char* table) const
{
    std::vector<NKRow> rows;
    try {
        for (const TableRecord& r : readRecords(m_alias, table))
            if (r.size() >= 3)
                rows.push_back({realOf(r[0]), realOf(r[1]), realOf(r[2])});
    } catch (const FileIoError&) {
        // A missing table reads as empty.
    }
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
    // The caller's rows may come in any order, so a copy is sorted. m_rows takes over that copy
    // after the table has been written.
    std::vector<NKRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(),
              [](const NKRow& a, const NKRow& b) { return a.lambdaNm < b.lambdaNm; });
    std::vector<TableRecord> records;
    records.reserve(sorted.size());
    for (const NKRow& row : sorted)
        records.push_back(nkRecord(row));
    replaceTable(m_alias, DataTable, nkFields(), records);
    m_rows = std::move(sorted);
}

std::string NKWorkingTable::checkRow(const NKRow& row, int ignoreIndex) const
{
    // The test is a negated "inside the range", so NaN, for which both comparisons are false, is
    // refused as well.
    if (!(row.lambdaNm >= 1.0 && row.lambdaNm <= 100000.0))
        return fieldRangeMessage(row.lambdaNm, "Lambda_nm", 1, 100000);
    if (!(row.n >= 0.0 && row.n <= 100.0))
        return fieldRangeMessage(row.n, "Refr_Index", 0, 100);
    if (!(row.k >= 0.0 && row.k <= 100.0))
        return fieldRangeMessage(row.k, "Exti_Coef", 0, 100);
    // An update that keeps its wavelength finds its own row, which ignoreIndex lets pass. An
    // insert passes -1, so any hit is a repeat. The comparison is exact: 500 and 500.01 are two
    // wavelengths.
    const int other = indexOf(row.lambdaNm);
    if (other >= 0 && other != ignoreIndex)
        return "The table already holds a row with the wavelength " + general(row.lambdaNm) +
               " nm. Each wavelength may appear only once.";
    return {};
}

std::string NKWorkingTable::rowRefusal(int index, std::optional<double> lambdaNm, std::optional<double> n,
                                       std::optional<double> k) const
{
    if (!lambdaNm)
        return "The row has no wavelength. Enter a wavelength (Lambda_nm) for every row.";
    // The limit applies to new rows; with 500 rows in the table an existing one can still be
    // changed.
    if (index < 0 && rowCount() >= MaxRows)
        return "The table already holds the maximum of 500 rows. No row can be added.";
    return checkRow({*lambdaNm, n.value_or(1.0), k.value_or(0.0)}, index);
}

std::string NKWorkingTable::insertRow(std::optional<double> lambdaNm, std::optional<double> n,
                                      std::optional<double> k)
{
    if (std::string refusal = rowRefusal(-1, lambdaNm, n, k); !refusal.empty())
        return refusal;
    // These defaults must equal those in rowRefusal, so that the row stored is the row that was
    // checked.
    const NKRow row{*lambdaNm, n.value_or(1.0), k.value_or(0.0)};
    appendRecords(m_alias, DataTable, {nkRecord(row)});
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
    if (std::string refusal = rowRefusal(index, lambdaNm, n, k); !refusal.empty())
        return refusal;
    // The old wavelength is the key under which the database finds the record, so it is copied
    // before the row is erased below.
    const NKRow old = m_rows[static_cast<std::size_t>(index)];
    const NKRow row{*lambdaNm, n.value_or(1.0), k.value_or(0.0)};
    updateRecord(m_alias, DataTable, old.lambdaNm, nkRecord(row));
    // A new wavelength can move the row, so it is taken out and inserted again at its sorted
    // place. With 400, 500 and 600, changing the first to 550 gives 500, 550, 600: the row goes
    // from index 0 to 1, and the caller has to look it up again.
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
    deleteRecords(m_alias, DataTable, m_rows[static_cast<std::size_t>(index)].lambdaNm);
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
    std::vector<TableRecord> records;
    records.reserve(rows.size());
    for (const NKRow& row : rows)
        records.push_back(nkRecord(row));
    replaceTable(m_alias, PlotTable, nkFields(), records, TableKey::None);
}

std::vector<NKRow> NKWorkingTable::readPlot() const
{
    return readTable(PlotTable);
}

std::vector<NKRow> NKWorkingTable::readData() const
{
    return readTable(DataTable);
}
