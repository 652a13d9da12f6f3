/*
 * Keeps the scalar settings of a design and its list of targets in one grid, driven by a static
 * table that gives a row its heading, value type and creation default. The constructor takes the
 * headings from that table, the creation step its defaults, and the integer setter the type that
 * decides between text and number storage. Targets share the same rows but use columns of their
 * own, one target per row from row 1. Replacing the list also rewrites the stored target count.
 */
#include "design/DesignDataSheet.h"

#include "common/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

using T = DesignRowType;

std::vector<DesignRowInfo> buildRowTable()
{
    std::vector<DesignRowInfo> rows = {
        {DesignRows::AOI, "AOI", T::Number, "0"},
        {DesignRows::AOR, "AOR", T::Number, "0"},
        {DesignRows::DWL, "DWL", T::Number, "520"},
        {DesignRows::FreqDes, "FreqDes", T::Number, "576.5239576923077"},
        {DesignRows::LambMax, "LambMax", T::Number, "700"},
        {DesignRows::LambMin, "LambMin", T::Number, "400"},
        {DesignRows::FreqMax, "FreqMax", T::Number, "749.481145"},
        {DesignRows::FreqMin, "FreqMin", T::Number, "428.27494"},
        {DesignRows::MagnMAX, "MagnMAX", T::Number, "100"},
        {DesignRows::MagnMIN, "MagnMIN", T::Number, "0"},
        {DesignRows::AttenMIN, "AttenMIN", T::Number, "0"},
        {DesignRows::AttenMAX, "AttenMAX", T::Number, "80"},
        {DesignRows::CalcTblStep, "CalcTblStep", T::Number, "20"},
        {DesignRows::TH, "TH", T::Integer, "0"},
        {DesignRows::RTA, "RTA", T::Integer, "0"},
        {DesignRows::WF, "WF", T::Integer, "0"},
        {DesignRows::IA, "IA", T::Integer, "0"},
        {DesignRows::Plott, "Plott", T::Integer, "0"},
        {DesignRows::PlotOver, "PlotOver", T::Integer, "0"},
        {DesignRows::POC, "POC", T::Integer, "0"},
        {DesignRows::F1Book1_Ma1, "F1Book1_Ma1", T::Text, ""},
        {DesignRows::F1Book2_Ma1, "F1Book2_Ma1", T::Text, ""},
        {DesignRows::Formula_FS, "Formula_FS", T::Text, ""},
    };
    static const char* const materialHeadings[] = {"Ma[1]", "Ma[2]", "Ma[3]", "Ma[4]", "Ma[5]", "Ma[6]"};
    static const char* const charHeadings[] = {"Char[1]", "Char[2]", "Char[3]",
                                               "Char[4]", "Char[5]", "Char[6]"};
    // Appends a block of material rows followed by a block of character rows, both indexed from 0.
    // The heading arrays have six entries, so kFormulaSymbols must not exceed 6.
    const auto addFormulaSymbols = [&](int materialRow, int charRow) {
        for (int i = 0; i < DesignRows::kFormulaSymbols; ++i)
            rows.push_back({materialRow + i, materialHeadings[i], T::Text, ""});
        for (int i = 0; i < DesignRows::kFormulaSymbols; ++i)
            rows.push_back({charRow + i, charHeadings[i], T::Text, ""});
    };
    addFormulaSymbols(DesignRows::FormulaFsMaterial1, DesignRows::FormulaFsChar1);
    rows.push_back({DesignRows::Formula_SS, "Formula_SS", T::Text, ""});
    addFormulaSymbols(DesignRows::FormulaSsMaterial1, DesignRows::FormulaSsChar1);
    // A null default differs from an empty one: null makes applyCreationDefaults skip the row,
    // while "" is written as text.
    const std::vector<DesignRowInfo> rest = {
        {DesignRows::DesignName, "Design Name", T::Text, nullptr}, // the design name, set at creation
        {DesignRows::F1Book1_acR, "F1Book1_acR", T::Integer, "1"},
        {DesignRows::F1Book1_acC, "F1Book1_acC", T::Integer, "1"},
        {DesignRows::F1Book2_acR, "F1Book2_acR", T::Integer, "1"},
        {DesignRows::F1Book2_acC, "F1Book2_acC", T::Integer, "1"},
        {DesignRows::F1Book_A_P, "F1Book_A_P", T::Text, "Reset"},
        {DesignRows::LastSheet, "LastSheet", T::Integer, "1"},
        {DesignRows::RIIDWLS1, "RIIDWLS1", T::Number, nullptr}, // set by the media lookups
        {DesignRows::RISDWL, "RISDWL", T::Number, nullptr},
        {DesignRows::RIIMS, "RIIMS Str", T::Text, "AIR"},
        {DesignRows::RISS, "RISS Str", T::Text, "Glass"},
        {DesignRows::RIOMS, "RIOMS Str", T::Text, "AIR"},
        {DesignRows::NSU, "NSU", T::Integer, "1"},
        {DesignRows::F1Book1Row, "F1Book1Row", T::Integer, "1"},
        {DesignRows::F1Book2Row, "F1Book2Row", T::Integer, "1"},
        {DesignRows::F1Book1_Ma2, "F1Book1_Ma2", T::Text, ""},
        {DesignRows::F1Book2_Ma2, "F1Book2_Ma2", T::Text, ""},
        {DesignRows::Counter1, "Counter[1]", T::Integer, "0"},
        {DesignRows::Counter2, "Counter[2]", T::Integer, "0"},
        {DesignRows::Edit_Report, "Edit_Report", T::Integer, "0"},
        {DesignRows::DERTF0xx, "DERTF0xx", T::Text, ""},
        {DesignRows::Response, "Response", T::Integer, "100"},
        {DesignRows::NoOfOP, "NoOfOP", T::IntegerText, "0"},
        // The electric-field rows are written by the window's field settings at creation.
        {DesignRows::JvSEFL, "JvSEFL", T::Integer, nullptr},
        {DesignRows::JvSELL, "JvSELL", T::Integer, nullptr},
        {DesignRows::CB1, "CB1", T::Integer, nullptr},
        {DesignRows::CB2, "CB2", T::Integer, nullptr},
        {DesignRows::JvEdit18, "JvEdit18", T::Number, nullptr},
        {DesignRows::JvEdit19, "JvEdit19", T::Number, nullptr},
        {DesignRows::RG1, "RG1", T::Integer, nullptr},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    // The blocks are appended in groups, so sorting is what guarantees ascending row order to code
    // that walks the table.
    std::sort(rows.begin(), rows.end(),
              [](const DesignRowInfo& a, const DesignRowInfo& b) { return a.row < b.row; });
    return rows;
}

} // namespace

// Accepts leading spaces, one optional sign and then digits up to the end of the text. " -12"
// gives -12, whereas "", "+", "12 " and "1.0" throw DesignValueError.
int strictInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t digitsStart = i;
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping here keeps the accumulator from overflowing on long digit strings. The break
        // leaves i on an unread digit, so the end-of-text check below rejects the value. One more
        // than INT_MAX is let through because it is the magnitude of INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (i == digitsStart || i != text.size())
        throw DesignValueError("'" + text + "' is not a valid integer value");
    value = negative ? -value : value;
    // Needed for 2147483648, which passes the loop: with a minus sign it fits an int, without one
    // it must be refused.
    if (value < INT_MIN || value > INT_MAX)
        throw DesignValueError("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

DesignDataSheet::DesignDataSheet() : GridSheet(DesignRows::kLastRow, TargetColumns::kLastColumn)
{
    for (const DesignRowInfo& info : rowTable())
        setRowHeading(info.row, info.heading);
    static const char* const columnHeadings[] = {"Used 1", "Used 2",  "Used 3",   "Lambda 4", "AOI 5",
                                                 "Type 6", "Polar 7", "Target 8", "Toler 9",  "Weight 10"};
    // Columns count from 1 and the array from 0; a larger kLastColumn needs more headings in the
    // array.
    for (int c = 1; c <= TargetColumns::kLastColumn; ++c)
        setColHeading(c, columnHeadings[c - 1]);
}

// The table is built on the first call and then lives until the program ends, so references to it
// and the pointers rowInfo returns stay valid.
const std::vector<DesignRowInfo>& DesignDataSheet::rowTable()
{
    static const std::vector<DesignRowInfo> table = buildRowTable();
    return table;
}

// Returns null for a row the table doesn't describe, so callers must test the result before using
// it.
const DesignRowInfo* DesignDataSheet::rowInfo(int row)
{
    for (const DesignRowInfo& info : rowTable())
        if (info.row == row)
            return &info;
    return nullptr;
}

// Rows without a default keep whatever they hold, so this doesn't reset a sheet that is already
// filled. The design name is such a row and is written separately at the end.
void DesignDataSheet::applyCreationDefaults(const std::string& designName)
{
    for (const DesignRowInfo& info : rowTable()) {
        if (info.defaultValue == nullptr)
            continue;
        switch (info.type) {
        case DesignRowType::Number:
        case DesignRowType::Integer: {
            // Numeric defaults are kept as text in the table and parsed here, so the cell receives
            // a number; an IntegerText default such as "0" stays text.
            double v = 0.0;
            parseNumber(info.defaultValue, v);
            setValue(info.row, v);
            break;
        }
        case DesignRowType::IntegerText:
        case DesignRowType::Text:
            setTextValue(info.row, info.defaultValue);
            break;
        }
    }
    setTextValue(DesignRows::DesignName, designName);
}

// Goes through the cell's text and the strict parser, so a text such as "12.5" throws instead of
// being rounded.
int DesignDataSheet::integer(int row) const
{
    return strictInteger(textValue(row));
}

void DesignDataSheet::setInteger(int row, int v)
{
    const DesignRowInfo* info = rowInfo(row);
    // A row missing from the table is stored as a number, like the ordinary integer rows.
    if (info != nullptr && info->type == DesignRowType::IntegerText)
        setTextValue(row, std::to_string(v));
    else
        setValue(row, v);
}

TargetFunction DesignDataSheet::target(int i) const
{
    TargetFunction t;
    t.lambda = number(i, TargetColumns::Lambda);
    t.aoi = number(i, TargetColumns::AOI);
    t.type = text(i, TargetColumns::Type);
    t.polar = text(i, TargetColumns::Polar);
    t.target = number(i, TargetColumns::Target);
    t.toler = number(i, TargetColumns::Toler);
    t.weight = number(i, TargetColumns::Weight);
    return t;
}

// Writes the same columns that target() reads, but leaves the stored count alone; setTargets
// updates it.
void DesignDataSheet::setTarget(int i, const TargetFunction& t)
{
    setNumber(i, TargetColumns::Lambda, t.lambda);
    setNumber(i, TargetColumns::AOI, t.aoi);
    setText(i, TargetColumns::Type, t.type);
    setText(i, TargetColumns::Polar, t.polar);
    setNumber(i, TargetColumns::Target, t.target);
    setNumber(i, TargetColumns::Toler, t.toler);
    setNumber(i, TargetColumns::Weight, t.weight);
}

std::vector<TargetFunction> DesignDataSheet::targets() const
{
    std::vector<TargetFunction> list;
    const int count = targetCount();
    // A negative count would turn into a huge size in reserve; clamped to 0 it yields an empty
    // list, since the loop doesn't run either.
    list.reserve(std::max(count, 0));
    for (int i = 1; i <= count; ++i)
        list.push_back(target(i));
    return list;
}

void DesignDataSheet::setTargets(const std::vector<TargetFunction>& list)
{
    // Covers the longer of the old and new lists so that no old target survives below the new
    // ones: with five old rows and two new targets, rows 1 to 5 are cleared and rows 1 and 2
    // written. With both empty there is no range to clear.
    const int used = std::max(lastUsedRow(TargetColumns::Lambda), static_cast<int>(list.size()));
    if (used > 0)
        clearRange({1, TargetColumns::Lambda, used, TargetColumns::Weight});
    for (std::size_t i = 0; i < list.size(); ++i)
        setTarget(static_cast<int>(i) + 1, list[i]);
    // Written for an empty list too, so the count drops to 0 along with the cleared rows.
    setInteger(DesignRows::NoOfOP, static_cast<int>(list.size()));
}
