/*
 * Turns text and number cells into an .xlsx file through libxlsxwriter, by two routes. Cells
 * gathered in a WorkbookSheet are laid out together by writeWorkbook, while StreamedSheet hands
 * each cell to the library as it comes and finishes in commit, which has to be the last call. Both
 * routes fill a scratch file first and pass its bytes to the atomic save, and both share the
 * format cache, the width rule and the numeric locale guard. Shown texts go through
 * numberFormatOfShownText, which decides whether a cell becomes a number or stays text.
 */
#include "common/Workbook.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/NumberFormat.h"
#include "common/ScopeExit.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <unistd.h>

namespace {

// Both are in characters. The margin is added to each text before the comparison with the minimum,
// so a plain text of 5 characters gives 7 and the column stays at 8.
constexpr double kMinimumWidth = 8;
constexpr double kWidthMargin = 2;

lxw_format_alignments alignmentOf(CellAlign align)
{
    switch (align) {
    case CellAlign::Left:
        return LXW_ALIGN_LEFT;
    case CellAlign::Center:
        return LXW_ALIGN_CENTER;
    case CellAlign::Right:
        return LXW_ALIGN_RIGHT;
    case CellAlign::General:
        break;
    }
    return LXW_ALIGN_NONE;
}

// One format object per distinct style; libxlsxwriter keeps them until the workbook closes.
class FormatCache
{
public:
    // The formats belong to the workbook, so the cache frees nothing and its pointers must not be
    // used once the workbook is closed or freed.
    explicit FormatCache(lxw_workbook* book) : m_book(book) {}

    // Returns the shared format for a style, or null for a style with nothing set, which
    // libxlsxwriter takes as no format. A field added to CellStyle has to join this first test,
    // the key and the setters below; left out of the key, two different styles would share one
    // format.
    lxw_format* formatFor(const CellStyle& style)
    {
        if (!style.bold && style.align == CellAlign::General && style.numberFormat.empty() && !style.verticalCenter)
            return nullptr;
        const auto key =
            std::make_tuple(style.bold, static_cast<int>(style.align), style.numberFormat, style.verticalCenter);
        const auto found = m_formats.find(key);
        if (found != m_formats.end())
            return found->second;
        lxw_format* format = workbook_add_format(m_book);
        if (style.bold)
            format_set_bold(format);
        if (style.align != CellAlign::General)
            format_set_align(format, alignmentOf(style.align));
        if (!style.numberFormat.empty())
            format_set_num_format(format, style.numberFormat.c_str());
        // libxlsxwriter keeps horizontal and vertical alignment apart, so this second call does
        // not undo the one above.
        if (style.verticalCenter)
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<std::tuple<bool, int, std::string, bool>, lxw_format*> m_formats;
};

// A cell's width in characters as a spreadsheet's auto-fit would make it: bold glyphs run a
// little wider.
double cellWidth(std::size_t characters, bool bold)
{
    // A bold text of 10 characters gives 10 * 1.1 + 2 = 13, a plain one 12.
    return static_cast<double>(characters) * (bold ? 1.1 : 1.0) + kWidthMargin;
}

void widen(std::map<int, double>& widths, int column, std::size_t characters, bool bold)
{
    // try_emplace sets the minimum only for a column seen for the first time; later calls get the
    // stored width, which can only grow.
    double& width = widths.try_emplace(column, kMinimumWidth).first->second;
    width = std::max(width, cellWidth(characters, bold));
}

// A scratch file for libxlsxwriter, which writes to a file name of its own; removed on return.
std::string makeScratch(const std::filesystem::path& target);

[[noreturn]] void failWrite(const std::filesystem::path& path, const std::string& reason)
{
    throw FileIoError("Cannot write the workbook " + path.string() + " (" + reason + ").", path.string());
}

// Numbers in the sheets' XML need "." whatever the user's locale: libxlsxwriter prints them with
// printf, so the writing thread uses the C numeric locale while it writes.
class CNumericLocale
{
public:
    // The locale is switched for the calling thread alone, so the guard must be destroyed on the
    // thread that made it. Guards that overlap on one thread have to end in reverse order, or an
    // older locale would be restored too early. If newlocale fails, the thread keeps its locale
    // and the destructor does nothing.
    CNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_c != static_cast<locale_t>(nullptr))
            m_previous = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (m_c == static_cast<locale_t>(nullptr))
            return;
        // The previous locale goes back first, because a locale still in use by the thread must
        // not be freed.
        uselocale(m_previous);
        freelocale(m_c);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

// Lays the workbook out in a fresh file at scratch; returns libxlsxwriter's error text on failure.
std::string writeXlsx(const std::string& scratch, const Workbook& workbook)
{
    const CNumericLocale numbers;
    lxw_workbook* book = workbook_new(scratch.c_str());
    if (!book)
        return "cannot create the workbook";
    FormatCache formats(book);
    for (const WorkbookSheet& sheet : workbook.sheets()) {
        lxw_worksheet* out = workbook_add_worksheet(book, sheet.name().empty() ? nullptr : sheet.name().c_str());
        if (!out) {
            // Closing is also what frees the workbook, so this early return needs it too.
            workbook_close(book);
            return "cannot add the sheet " + sheet.name();
        }
        for (const auto& [column, width] : sheet.autoFitWidths())
            worksheet_set_column(out, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width,
                                 nullptr);
        // The map is ordered by (row, column), so cells go out row by row and from left to right.
        for (const auto& [at, cell] : sheet.cells()) {
            const auto row = static_cast<lxw_row_t>(at.first);
            const auto col = static_cast<lxw_col_t>(at.second);
            lxw_format* format = formats.formatFor(cell.style);
            if (cell.isNumber)
                worksheet_write_number(out, row, col, cell.number, format);
            else
                worksheet_write_string(out, row, col, cell.text.c_str(), format);
        }
    }
    // workbook_close writes the file and frees the workbook whether or not it succeeds; the sheets
    // and cached formats are gone after this line.
    const lxw_error result = workbook_close(book);
    return result == LXW_NO_ERROR ? std::string() : std::string(lxw_strerror(result));
}

} // namespace

void WorkbookSheet::setText(int row, int column, std::string text, CellStyle style)
{
    WorkbookCell& cell = m_cells[{row, column}];
    // An earlier number in the same cell is wiped, so that isNumber does not stay true beside the
    // new text.
    cell = WorkbookCell{};
    cell.text = std::move(text);
    cell.style = std::move(style);
}

void WorkbookSheet::setNumber(int row, int column, double value, std::string shownText, CellStyle style)
{
    WorkbookCell& cell = m_cells[{row, column}];
    cell.isNumber = true;
    cell.number = value;
    cell.text = std::move(shownText);
    cell.style = std::move(style);
}

namespace {

// The number a shown text stands for, with the style that shows it that way; nothing for a text.
std::optional<double> shownNumber(const std::string& text, CellStyle& style)
{
    // The style is changed only when both the format and the value are found; a text that is
    // refused keeps the style it came with.
    std::optional<std::string> format = numberFormatOfShownText(text);
    double value = 0.0;
    if (!format || !parseNumber(text, value))
        return std::nullopt;
    style.numberFormat = std::move(*format);
    return value;
}

} // namespace

// The value is read from the text before the text is moved into the cell, where it remains as the
// shown text that sets the width.
void WorkbookSheet::setShownText(int row, int column, std::string text, CellStyle style)
{
    if (const std::optional<double> value = shownNumber(text, style))
        setNumber(row, column, *value, std::move(text), std::move(style));
    else
        setText(row, column, std::move(text), std::move(style));
}

// Reads the text once from left to right, with i as the position shared by all steps, and builds
// the format along the way. "-12.50" gives "0.00" and "1.5E+03" gives "0.0E+00"; the minus of the
// number itself needs no place in the format.
std::optional<std::string> numberFormatOfShownText(std::string_view text)
{
    std::size_t i = 0;
    // Skips a run of digits and returns its length, which may be 0.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    const std::size_t integerStart = i;
    const std::size_t integerDigits = digits();
    // Refuses an empty text, a lone minus and a leading zero as in "007", which would lose its
    // zeros as a number. "0" and "0.5" pass, since their integer part is a single digit.
    if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
        return std::nullopt;
    std::string format = "0";
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t decimals = digits();
        if (decimals == 0)
            return std::nullopt;
        format += "." + std::string(decimals, '0');
    }
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        std::string sign = "E-"; // shows a minus only
        // "2e-7" and "2e5" both give "0E-0", while a written plus is kept, so "2E+5" gives "0E+0".
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '+')
                sign = "E+";
            ++i;
        }
        const std::size_t exponentDigits = digits();
        if (exponentDigits == 0)
            return std::nullopt;
        format += sign + std::string(exponentDigits, '0');
    }
    // Anything left over makes it a text: "12:30" stops at the colon and "1,5" at the comma.
    if (i != text.size())
        return std::nullopt;
    return format;
}

// Number cells are measured by their shown text, not by the digits of the stored value.
std::map<int, double> WorkbookSheet::autoFitWidths() const
{
    std::map<int, double> widths;
    for (const auto& [at, cell] : m_cells)
        widen(widths, at.second, cell.text.size(), cell.style.bold);
    return widths;
}

WorkbookSheet& Workbook::addSheet(std::string name)
{
    // The sheets sit in a vector, so the returned reference holds only until the next addSheet,
    // which may move them.
    return m_sheets.emplace_back(std::move(name));
}

void writeWorkbook(const std::filesystem::path& path, const Workbook& workbook)
{
    // libxlsxwriter lays the workbook out in a private scratch file and the bytes then go to the
    // target through the atomic save.
    const std::string scratch = makeScratch(path);
    // Set up before anything else can throw, so the scratch file goes on every way out. The error
    // code overload keeps a failed removal from throwing during cleanup.
    const ScopeExit removeScratch([&] {
        std::error_code ignored;
        std::filesystem::remove(scratch, ignored);
    });
    const std::string error = writeXlsx(scratch, workbook);
    if (!error.empty())
        failWrite(path, error);
    writeFileAtomically(path, readFileBytes(scratch));
}

namespace {

std::string makeScratch(const std::filesystem::path& target)
{
    std::error_code tempError;
    std::string scratch = (std::filesystem::temp_directory_path(tempError) / "sv-workbook-XXXXXX.xlsx").string();
    // mkstemps replaces the six X characters in place and creates the file, so the name is already
    // taken when it is returned. The 5 is the length of the ".xlsx" suffix that it must leave
    // alone. The descriptor is closed below because libxlsxwriter opens the file by name.
    const int fd = ::mkstemps(scratch.data(), 5);
    if (fd < 0)
        failWrite(target, std::string("scratch file: ") + std::strerror(errno));
    ::close(fd);
    return scratch;
}

} // namespace

struct StreamedSheet::Impl
{
    std::filesystem::path target;
    std::string scratch;
    // libxlsxwriter prints the numbers as the cells come: the C numeric locale on this thread for
    // the writer's whole life.
    CNumericLocale numbers;
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    std::unique_ptr<FormatCache> formats;
    std::map<int, double> widths;

    // The book is still set only when commit did not get as far as closing it. This body runs
    // before the members are destroyed, so the C locale is still in force here.
    ~Impl()
    {
        if (book != nullptr)
            lxw_workbook_free(book);
        std::error_code ignored;
        std::filesystem::remove(scratch, ignored);
    }
};

StreamedSheet::StreamedSheet(std::filesystem::path target, const std::string& sheetName)
    : m_impl(std::make_unique<Impl>())
{
    // m_impl is complete from here on, so a throw further down still runs ~Impl, which frees the
    // workbook and removes the scratch file.
    Impl& d = *m_impl;
    d.target = std::move(target);
    d.scratch = makeScratch(d.target);
    // Rows go to libxlsxwriter's own temporary file as they come instead of a tree of every cell
    // held in memory until the end.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    d.book = workbook_new_opt(d.scratch.c_str(), &options);
    if (d.book == nullptr)
        failWrite(d.target, "cannot create the workbook");
    d.formats = std::make_unique<FormatCache>(d.book);
    d.sheet = workbook_add_worksheet(d.book, sheetName.empty() ? nullptr : sheetName.c_str());
    if (d.sheet == nullptr)
        failWrite(d.target, "cannot add the sheet " + sheetName);
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
StreamedSheet::~StreamedSheet() = default;

void StreamedSheet::setText(int row, int column, std::string text, CellStyle style)
{
    Impl& d = *m_impl;
    widen(d.widths, column, text.size(), style.bold);
    worksheet_write_string(d.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), text.c_str(),
                           d.formats->formatFor(style));
}

void StreamedSheet::setShownText(int row, int column, std::string text, CellStyle style)
{
    // On success this also puts the number format into style, which formatFor uses below.
    const std::optional<double> value = shownNumber(text, style);
    if (!value) {
        setText(row, column, std::move(text), std::move(style));
        return;
    }
    Impl& d = *m_impl;
    widen(d.widths, column, text.size(), style.bold);
    worksheet_write_number(d.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), *value,
                           d.formats->formatFor(style));
}

void StreamedSheet::commit()
{
    Impl& d = *m_impl;
    if (d.book == nullptr)
        failWrite(d.target, "the workbook was already written");
    // The widths are known only after the last cell, and they must be set before the close, which
    // writes them into the sheet.
    for (const auto& [column, width] : d.widths)
        worksheet_set_column(d.sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width,
                             nullptr);
    // The pointer is cleared before the close because workbook_close frees the workbook even when
    // it fails. ~Impl then does not free it again, and a second commit is refused above.
    const lxw_error result = workbook_close(std::exchange(d.book, nullptr));
    if (result != LXW_NO_ERROR)
        failWrite(d.target, lxw_strerror(result));
    writeFileAtomically(d.target, readFileBytes(d.scratch));
}
