#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text import of an n,k table: one line per wavelength, "lambda n k" separated by single blanks,
// numbers with "." as decimal point whatever the locale.

inline constexpr int kMaxNKRows = 500;
// Longest file the import reads: 500 lines of three numbers fit many times over.
inline constexpr std::uintmax_t kMaxNKTextBytes = std::uintmax_t{1} << 20;

// Result codes of ParseNKTextFile.
enum NKImportResult : int
{
    kNKImportOk = 0,
    kNKImportNotANumber = 252,   // a line without exactly two blanks, or a token that is no number
    kNKImportTooManyLines = 253, // more than 500 lines
    kNKImportDuplicate = 254,    // a wavelength repeats (lines in duplicateLineA, duplicateLineB)
    kNKImportOutOfRange = 255,   // a value outside 1..100000 nm, 0..100, 0..100
    kNKImportCannotOpen = 1,     // the file cannot be opened or read, or is no regular file
    kNKImportEmpty = 2,          // the file holds no line
    kNKImportTooLarge = 3,       // the file is longer than kMaxNKTextBytes
};

struct NKImportData
{
    std::vector<double> lambdaNm; // in file order
    std::vector<double> n;
    std::vector<double> k;
    int duplicateLineA = 0; // lines of a repeated wavelength (1-based, A < B)
    int duplicateLineB = 0;
};

// Reads and checks the file; on kNKImportOk `data` holds its rows, otherwise it is left empty.
int ParseNKTextFile(const std::string& path, NKImportData& data);

// The message box text for a result other than kNKImportOk; `name` is the imported file's name.
std::string nkImportMessage(int result, const std::string& name, const NKImportData& data);
