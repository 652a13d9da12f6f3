/*
 * Splits CSV text into lines and fields and turns them into numeric rows or design layers, which
 * further helpers format as text. Lines as splitCsvLines yields them go to parseCsvDataLines or
 * parseCsvDesignLines, which share the field splitter and the strict number parser. The two treat
 * bad input differently: data parsing skips and counts a line that does not convert, while design
 * parsing gives up the whole list at the first one.
 */
#include "common/CsvImport.h"

#include "common/NumberFormat.h"

#include <charconv>
#include <cmath>

namespace {

// Compares characters directly, so neither the locale nor a negative char value matters.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Leading spaces are skipped but a trailing one fails the field, and value is written only on
// success. For example, " -1.5e3" gives -1500, while "12 nm" and an empty field are refused.
bool parseCsvNumber(std::string_view field, double& value)
{
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    std::string_view text = field.substr(i);
    // Check the whole syntax first: from_chars alone would accept "inf", "nan" and hexadecimal
    // forms and stop quietly before trailing characters.
    std::size_t p = 0;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    const std::size_t mantissaStart = p;
    // Counts digits on both sides of the point together, so "5." and ".5" pass but a lone "." does
    // not.
    std::size_t digits = 0;
    while (p < text.size() && isDigit(text[p])) {
        ++p;
        ++digits;
    }
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && isDigit(text[p])) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            ++p;
        std::size_t expDigits = 0;
        while (p < text.size() && isDigit(text[p])) {
            ++p;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (p != text.size())
        return false;

    // from_chars takes no "+" and, for the exponent, needs a digit before or after the point.
    std::string plain(text.substr(mantissaStart));
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // A number too large for a double, such as 1e999, comes back as a range error and is refused.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(parsed))
        return false;
    // The converted text began after the sign, so the sign is put back here.
    value = negative ? -parsed : parsed;
    return true;
}

std::vector<std::string> splitCsvLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // CR followed by LF counts as one line end. Blank lines are kept, so that positions
            // still match the file: "a\r\n\r\nb" gives "a", "" and "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Adds a last line that has no line end; text that ends with one gets no extra empty line.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

// Quotes are removed before splitting, so a comma between quotes still separates fields. An empty
// line yields one empty field, and a trailing comma adds an empty one at the end.
std::vector<std::string> splitCsvFields(std::string_view line)
{
    std::string unquoted;
    unquoted.reserve(line.size());
    for (char c : line)
        if (c != '"')
            unquoted.push_back(c);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = unquoted.find(',', start);
        if (comma == std::string::npos) {
            fields.push_back(unquoted.substr(start));
            return fields;
        }
        fields.push_back(unquoted.substr(start, comma - start));
        start = comma + 1;
    }
}

// Every field must convert, even those beyond usedFields: with usedFields 2, "1,2,x" is skipped
// whole and "1,2,3" gives the row 1, 2. headerLines counts each skipped line wherever it stands,
// blank ones included.
CsvDataLines parseCsvDataLines(const std::vector<std::string>& lines, std::size_t usedFields)
{
    CsvDataLines result;
    for (const std::string& line : lines) {
        // A line's values are kept only when the whole line converts, so a skipped line leaves
        // nothing behind for the next data line.
        CsvDataRow row;
        bool ok = true;
        for (const std::string& field : splitCsvFields(line)) {
            double value = 0.0;
            if (!parseCsvNumber(field, value)) {
                ok = false;
                break;
            }
            if (row.size() < usedFields)
                row.push_back(value);
        }
        if (ok)
            result.rows.push_back(std::move(row));
        else
            ++result.headerLines;
    }
    return result;
}

std::string nkHandoverText(const std::vector<CsvDataRow>& rows)
{
    std::string text;
    for (const CsvDataRow& row : rows) {
        // Each line carries exactly three values: missing columns are written as 0 and further
        // ones are left out.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0)
                text += ' ';
            text += formatNumber(i < row.size() ? row[i] : 0.0, "General");
        }
        text += "\r\n";
    }
    return text;
}

CsvDesignList parseCsvDesignLines(const std::vector<std::string>& lines, const CsvMaterialCheck& materialOk)
{
    CsvDesignList result;
    // Checked before any parsing, so an overlong list returns with no layers and no failed line.
    if (lines.size() > kCsvMaxDesignLayers) {
        result.tooManyLines = true;
        return result;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> fields = splitCsvFields(lines[i]);
        CsvDesignLayer layer;
        double thickness = 0.0;
        // The order matters: the field count guards both index accesses, and an empty materialOk
        // is caught before it is called, which would throw.
        if (fields.size() < 2 || !materialOk || !materialOk(fields[0]) ||
            !parseCsvNumber(fields[1], thickness)) {
            // Drops the layers already read, so that a caller never gets part of a design;
            // failedLine counts from 1.
            result.layers.clear();
            result.failedLine = i + 1;
            return result;
        }
        // The check above saw the full name; only the stored one is cut to 12 bytes.
        layer.material = fields[0].substr(0, 12);
        layer.physicalNm = thickness;
        result.layers.push_back(std::move(layer));
    }
    return result;
}

std::string csvDesignLineMessage(std::size_t line)
{
    return "The imported design data for the layer '" + std::to_string(line) +
           "' is not defined within the wavelength or frequency range specified in the design. "
           "Operation Canceled.";
}

std::string csvDesignTooLongMessage(std::size_t lines)
{
    return "The imported design has " + std::to_string(lines) + " layers; a design side holds at most " +
           std::to_string(kCsvMaxDesignLayers) + " layers. Operation Canceled.";
}

std::vector<CsvCurveRow> measuredCurveGridRows(const CsvDataLines& data)
{
    std::vector<CsvCurveRow> rows;
    // Rows with fewer than two values have no complete point and are left out, so the result can
    // be shorter than the data.
    for (const CsvDataRow& row : data.rows)
        if (row.size() >= 2)
            rows.push_back({formatNumber(row[0], "#,##0.00"), formatNumber(row[1], "#,##0.000")});
    return rows;
}
