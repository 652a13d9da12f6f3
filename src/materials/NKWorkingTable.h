#pragma once

#include <optional>
#include <string>
#include <vector>

// One row of the n,k working table: wavelength [nm], refractive index, extinction coefficient.
struct NKRow
{
    double lambdaNm = 0.0;
    double n = 1.0;
    double k = 0.0;
    bool operator==(const NKRow&) const = default;
};

// The n,k working table MaSuData and the sampled-model table MaSuPlot, two tables of the
// material tables' database (alias MaSuPADir). MaSuData keeps its rows ascending by wavelength
// (the primary key) and refuses what is out of range, a repeated and an empty wavelength; it
// holds at most 500 rows. The class keeps a copy of the rows in memory, so reading costs nothing;
// every change is written through at once.
class NKWorkingTable
{
public:
    static constexpr int MaxRows = 500;
    static constexpr const char* DataTable = "MaSuData";
    static constexpr const char* PlotTable = "MaSuPlot";

    // Opens the alias's database; throws FileIoError when it cannot be opened.
    explicit NKWorkingTable(const std::string& alias);
    NKWorkingTable(const NKWorkingTable&) = delete;
    NKWorkingTable& operator=(const NKWorkingTable&) = delete;

    // Creates MaSuData empty when the database lacks it; false when the database cannot be
    // opened or written (the table probe of the main window's command).
    static bool ensureDataTable(const std::string& alias);

    // Drops and creates MaSuData empty.
    void recreate();
    // Re-creates MaSuData holding `rows` (any order, already checked), in one transaction.
    void replaceAll(const std::vector<NKRow>& rows);

    const std::vector<NKRow>& rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

    // Posts a new row or changes row `index` (0-based, ascending order). An empty n becomes 1.0,
    // an empty k 0.0. Returns the refusal text, empty when the row was stored; on refusal nothing
    // changes. Ranges: wavelength 1..100000, n and k 0..100; wavelengths are unique; at most 500 rows.
    std::string insertRow(std::optional<double> lambdaNm, std::optional<double> n, std::optional<double> k);
    std::string updateRow(int index, std::optional<double> lambdaNm, std::optional<double> n,
                          std::optional<double> k);
    // What insertRow (index -1) or updateRow (index) would refuse, without changing anything; empty
    // when the row would be stored.
    std::string rowRefusal(int index, std::optional<double> lambdaNm, std::optional<double> n,
                           std::optional<double> k) const;
    void deleteRow(int index);
    // Index of the row with this exact wavelength, -1 when none.
    int indexOf(double lambdaNm) const;

    // Drops and creates MaSuPlot holding `rows` (sampled models, no key), in one transaction.
    void rebuildPlot(const std::vector<NKRow>& rows);
    // The rows MaSuPlot holds, read from the database.
    std::vector<NKRow> readPlot() const;
    // The rows MaSuData holds, read from the database.
    std::vector<NKRow> readData() const;

private:
    std::string checkRow(const NKRow& row, int ignoreIndex) const;
    std::vector<NKRow> readTable(const char* table) const;
    void reload();

    std::string m_alias;
    std::vector<NKRow> m_rows;
};

// "%g is not a valid value for field '%s'. The allowed range is %g to %g"
std::string fieldRangeMessage(double value, const std::string& field, double minimum, double maximum);
