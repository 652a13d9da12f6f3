/*
 * Reads lines of wavelength, n and k into three columns and puts the result codes into words. The
 * checks run as passes over the whole text, first format, then ranges, then repeated wavelengths,
 * so a malformed last line is reported before an out-of-range first one. The columns are handed
 * over only on success. After a repeat, data holds the two line numbers instead, and
 * nkImportMessage needs that same data to name them.
 */
#include "materials/NKTextImport.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Splits one line at exactly two single blanks; false for any other shape.
bool splitLine(const std::string& line, std::string tokens[3])
{
    const auto first = line.find(' ');
    if (first == std::string::npos)
        return false;
    const auto second = line.find(' ', first + 1);
    // A third blank makes the line invalid. Adjacent or outer blanks still pass as empty tokens,
    // which the caller refuses: "500  1" splits into "500", "" and "1".
    if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos)
        return false;
    tokens[0] = line.substr(0, first);
    tokens[1] = line.substr(first + 1, second - first - 1);
    tokens[2] = line.substr(second + 1);
    return true;
}

} // namespace

int ParseNKTextFile(const std::string& path, NKImportData& data)
{
    // Clearing first means that a failed import leaves nothing of an earlier one behind.
    data = NKImportData{};
    // Bounded and non-blocking: a pipe, a device or a huge file is refused before it is read.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(path, kMaxNKTextBytes);
    } catch (const FileFormatError&) {
        return kNKImportTooLarge;
    } catch (const FileIoError&) {
        return kNKImportCannotOpen;
    }
    // The view points into bytes without copying, so bytes must stay unchanged while the lines are
    // read.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    // Pass 1, format (and the values, which pass 2 checks in file order). Lines end at "\n"; a
    // last line without one still counts, an empty tail after the last "\n" does not.
    std::vector<double> lambda, n, k;
    int lineCount = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Without a further line end, find returns npos, which min turns into the text size. For
        // "a\nb" the ends are 1 and 3, and start then becomes 4 and stops the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line(text.substr(start, end - start));
        start = end + 1;
        // One trailing carriage return is dropped, so files with Windows line ends are read as
        // well.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The count is tested before the line is parsed, so the first line over the limit gives
        // this result whatever it holds. Blank lines count too, and are then refused by splitLine.
        if (++lineCount > kMaxNKRows)
            return kNKImportTooManyLines;
        std::string tokens[3];
        double values[3] = {0, 0, 0};
        if (!splitLine(line, tokens))
            return kNKImportNotANumber;
        for (int t = 0; t < 3; ++t) {
            // parseNumber accepts surrounding blanks and tabs; a token here must have none.
            if (tokens[t].empty() || tokens[t].find_first_of("\t\v\f") != std::string::npos ||
                !parseNumber(tokens[t], values[t]))
                return kNKImportNotANumber;
        }
        lambda.push_back(values[0]);
        n.push_back(values[1]);
        k.push_back(values[2]);
    }
    // Only an empty file gets here with no lines; a file with just a line end has one blank line
    // and has already been refused.
    if (lineCount == 0)
        return kNKImportEmpty;

    // Pass 2, values.
    for (int i = 0; i < lineCount; ++i) {
        // Both ends of each range are allowed. The negated form also refuses not-a-number, for
        // which each comparison is false.
        if (!(lambda[i] >= 1.0 && lambda[i] <= 100000.0) || !(n[i] >= 0.0 && n[i] <= 100.0) ||
            !(k[i] >= 0.0 && k[i] <= 100.0))
            return kNKImportOutOfRange;
    }

    // Pass 3, repeats: the smallest line with a later twin, and its first twin.
    std::unordered_map<double, int> firstLine;
    int bestA = 0, bestB = 0;
    for (int i = 0; i < lineCount; ++i) {
        // emplace leaves an existing entry alone, so for a repeat the iterator still gives the
        // line where the wavelength first occurred. Parsed numbers are compared, so 500 and 500.0
        // are the same.
        const auto [it, fresh] = firstLine.emplace(lambda[i], i + 1);
        if (!fresh && (bestA == 0 || it->second < bestA || (it->second == bestA && i + 1 < bestB))) {
            bestA = it->second;
            bestB = i + 1;
        }
    }
    if (bestA != 0) {
        data.duplicateLineA = bestA;
        data.duplicateLineB = bestB;
        return kNKImportDuplicate;
    }

    // The three columns have equal length and keep the order of the file; nothing is sorted here.
    data.lambdaNm = std::move(lambda);
    data.n = std::move(n);
    data.k = std::move(k);
    return kNKImportOk;
}

std::string nkImportMessage(int result, const std::string& name, const NKImportData& data)
{
    switch (result) {
    case kNKImportNotANumber:
        return "Error reading file " + name +
               ". Certain values from the file can not be converted to real numbers. Please check the "
               "data. Operation Canceled.";
    // The 500 is written out in the text while the parser tests kMaxNKRows, so the two have to be
    // changed together.
    case kNKImportTooManyLines:
        return "The number of input data points in the file " + name +
               " for regression function exceeds the maximum number of 500 points. Operation Canceled.";
    case kNKImportDuplicate:
        return "It is not possible to have two or more identical values of the wavelength as an input for "
               "regression function. There are two identical inputs on lines " +
               std::to_string(data.duplicateLineA) + " and " + std::to_string(data.duplicateLineB) +
               " in the file " + name +
               " that could result in the Primary Key violation (wavelength column). Please check the "
               "data. Operation Canceled.";
    case kNKImportOutOfRange:
        return "Error reading file " + name +
               ". Numerical values for certain data from the file are out of range. Please check the "
               "data. Operation Canceled.";
    case kNKImportCannotOpen:
        return "The file " + name + " cannot be opened for reading. Operation Canceled.";
    case kNKImportEmpty:
        return "The file " + name + " holds no data lines. Operation Canceled.";
    case kNKImportTooLarge:
        return "The file " + name + " is longer than any n,k table (" + std::to_string(kMaxNKTextBytes) +
               " bytes at most). Operation Canceled.";
    // Success and unknown codes give an empty text, so an empty result means that there is nothing
    // to show.
    default:
        return {};
    }
}
