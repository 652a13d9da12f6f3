#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading comma-separated text files for the imports: spectra (x, y), optical constants
// (wavelength, n, k) and design layer lists (material, physical thickness).

// The number syntax of an imported field: optional leading blanks, an optional sign, digits with an
// optional "." and an optional exponent (E or e, optional sign). Nothing else may follow, not even a
// blank; an empty field fails. The decimal point is always "."; a value out of range fails.
bool parseCsvNumber(std::string_view field, double& value);

// The lines of a file's text: lines end in CR, LF or CR LF; a last line without an end counts.
std::vector<std::string> splitCsvLines(std::string_view text);

// The fields of one line: every double quote removed, then split at each comma.
std::vector<std::string> splitCsvFields(std::string_view line);

// One data line of a spectrum or n,k import: the values of the fields the import uses, as many as
// the line has (a short line gives fewer).
using CsvDataRow = std::vector<double>;

struct CsvDataLines
{
    std::vector<CsvDataRow> rows; // contiguous, in file order
    int headerLines = 0;          // lines skipped because a field did not convert
};

// Spectrum and n,k line rule: a line counts as data only when every one of its fields converts
// (also fields beyond `usedFields`); any other line is skipped. A data line keeps the values of
// its first `usedFields` fields.
CsvDataLines parseCsvDataLines(const std::vector<std::string>& lines, std::size_t usedFields);

// The n,k hand-over text for the material manager's text import: "wavelength n k" a line, each
// in general format (up to 15 significant digits, "." as decimal point). A short row gives 0 for
// its missing values.
std::string nkHandoverText(const std::vector<CsvDataRow>& rows);

struct CsvDesignLayer
{
    std::string material; // at most 12 characters
    double physicalNm = 0.0;
};

// Most first-side layers a design holds.
inline constexpr std::size_t kCsvMaxDesignLayers = 1000;

struct CsvDesignList
{
    std::vector<CsvDesignLayer> layers;
    // 1-based position of the first line that failed; 0 when every line passed.
    std::size_t failedLine = 0;
    bool tooManyLines = false; // more lines than the design's first side holds; nothing parsed
};

// How the design line rule checks a material name: true when `name` is exactly (case and blanks
// count) an item of the design's material list and the material covers the design wavelength and
// the X-axis range.
using CsvMaterialCheck = std::function<bool(const std::string& name)>;

// Design line rule for every line in turn (no line is skipped): field 0 must be an accepted
// material and field 1 a number; further fields are ignored. Parsing stops at the first line that
// fails.
CsvDesignList parseCsvDesignLines(const std::vector<std::string>& lines, const CsvMaterialCheck& materialOk);

// The message for a design line that failed (line is 1-based).
std::string csvDesignLineMessage(std::size_t line);
// The message for a design list longer than the first side holds.
std::string csvDesignTooLongMessage(std::size_t lines);

// The measured transmittance curve of a CSV file as its two-column grid holds it: wavelength with
// 2 decimals and transmittance with 3, both with thousands separators. Rows without a
// transmittance are left out. Empty when the file has no data line ("no data").
struct CsvCurveRow
{
    std::string wavelength;
    std::string transmittance;
};
std::vector<CsvCurveRow> measuredCurveGridRows(const CsvDataLines& data);
