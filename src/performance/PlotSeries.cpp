/*
 * Turns a plot window's settings into what its chart needs: a style sheet of titles, legends,
 * colours and widths, the set of visible series, and the axis ranges, titles and number formats.
 * The style sheet is the shared state. fillStyleSheet and SHOW_SERIES_INITIALIZE write its cells
 * as text, and traceStyles, shownFamilies, legendEntries and the chart title functions read them
 * back, so both sides must agree on the row numbers and on the exact words "Yes" and "No". The
 * result of shownFamilies feeds activeSeries, whose result feeds legendEntries. The axis functions
 * work from the design state instead, and distanceAxis also needs a filled snapshot sheet.
 */
#include "performance/PlotSeries.h"

#include "performance/PlotColours.h"

#include "common/GridSheet.h"
#include "core/numerics/ElementaryFunctions.h"
#include "ui/PlotLayoutSettings.h"

#include <cmath>
#include <cstdlib>

namespace {

// One-based number of each family's slot-1 series, used in the row headings. Family 2 starts at
// series index 20 and is therefore headed "21".
constexpr const char* kFamilySuffix[kTraceFamilies] = {"1", "11", "21", "31", "41", "51", "61", "71", "81"};

// The match is exact, so an empty cell, "yes" or "Yes " counts as off.
bool isYes(const GridSheet& sheet, int row)
{
    return sheet.text(row, 1) == "Yes";
}

const char* yesNo(bool on)
{
    return on ? "Yes" : "No";
}

// Accepts the text only if nothing but the number remains after trimming: " 12 " gives 12, while
// "12px" and an empty text fail. On failure value is left untouched, so callers can preset a
// default.
bool parseInt(const std::string& text, int& value)
{
    const std::string t = TrimSpaces(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == nullptr || *end != '\0')
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

void fillStyleSheet(GridSheet& sheet, const std::string& caption, const PlotLayoutSettings& layout)
{
    sheet.clear();
    sheet.setRowHeading(StyleRows::DefaultChartTitle, "Default Chart Title");
    sheet.setRowHeading(StyleRows::DefaultChartTitleStr, "Default Chart Title Str");
    sheet.setRowHeading(StyleRows::ChartTitle, "Chart Title");
    sheet.setRowHeading(StyleRows::DefaultTitleFont, "Default Title Font");
    sheet.setRowHeading(StyleRows::TitleFontStr, "Title Font Str");
    for (int f = 0; f < kTraceFamilies; ++f) {
        const std::string s = kFamilySuffix[f];
        sheet.setRowHeading(StyleRows::FirstLegend + f, "Legend Ser-" + s);
        sheet.setRowHeading(StyleRows::FirstShowLegend + f, "Show Legend Ser-" + s);
        sheet.setRowHeading(StyleRows::FirstColor + f, "Ser-" + s + " Color");
        sheet.setRowHeading(StyleRows::FirstStyle + f, "Ser-" + s + " Style");
        sheet.setRowHeading(StyleRows::FirstWidth + f, "Ser-" + s + " Width");
        sheet.setRowHeading(StyleRows::FirstShow + f, "Show Ser-" + s);
    }
    sheet.setText(StyleRows::DefaultChartTitle, 1, "Yes");
    sheet.setText(StyleRows::DefaultChartTitleStr, 1, caption);
    // The caption goes into both title rows, so changing row 1 to "No" leaves the title words as
    // they are until row 3 is edited.
    sheet.setText(StyleRows::ChartTitle, 1, caption);
    // Row 4 records whether the layout's font equals the default. While it says "Yes",
    // chartTitleFont ignores row 5 and returns the default passed to it.
    sheet.setText(StyleRows::DefaultTitleFont, 1, yesNo(layout.TitleFontSpec == layout.DefaultTitleFont));
    sheet.setText(StyleRows::TitleFontStr, 1, layout.TitleFontSpec);
    for (int f = 0; f < kTraceFamilies; ++f) {
        sheet.setText(StyleRows::FirstLegend + f, 1, layout.PlotDefaultLegendTitle[f]);
        sheet.setText(StyleRows::FirstShowLegend + f, 1, yesNo(layout.PlotDefaultShowLegend[f]));
        ColorRef colour = 0;
        const std::string& name = layout.PlotDefaultTraceColor[f];
        // A name that converts is stored in the spelling colourName gives; one that does not is
        // stored unchanged.
        sheet.setText(StyleRows::FirstColor + f, 1, colourFromName(name, colour) ? colourName(colour) : name);
        // A style outside 0..2 writes no cell. The sheet was cleared above, and traceStyles maps a
        // cell other than "0", "1" or "2" to Keep.
        if (const int style = layout.PlotDefaultTraceStyle[f]; style >= 0 && style <= 2)
            sheet.setText(StyleRows::FirstStyle + f, 1, std::to_string(style));
        sheet.setText(StyleRows::FirstWidth + f, 1, std::to_string(layout.PlotDefaultTraceWidth[f]));
    }
}

// Only these five spellings are known. Another order or case, such as "PS" or "sp", yields no
// polarization, and the functions built on this then select no family.
std::array<bool, 3> plottedPolarizations(const std::string& text)
{
    if (text == "S")
        return {true, false, false};
    if (text == "P")
        return {false, true, false};
    if (text == "A")
        return {false, false, true};
    if (text == "SP")
        return {true, true, false};
    if (text == "SPA")
        return {true, true, true};
    return {false, false, false};
}

void SHOW_SERIES_INITIALIZE(GridSheet& sheet, const std::string& polarizationText, int sideCount)
{
    const auto pols = plottedPolarizations(polarizationText);
    // Row of the S family to switch on: 58 is the first both-sides family, 52 the first first-side
    // family. For "SP" with two sides, rows 58 and 59 become "Yes", while 52..57 and 60 become
    // "No".
    const int base = sideCount == 2 ? 58 : 52;
    for (int row = StyleRows::FirstShow; row <= StyleRows::kLastRow; ++row) {
        const int p = row - base;
        sheet.setText(row, 1, yesNo(p >= 0 && p < 3 && pols[p]));
    }
}

std::array<TraceStyle, kTraceFamilies> traceStyles(const GridSheet& sheet,
                                                   const std::array<ColorRef, kTraceFamilies>& previous)
{
    std::array<TraceStyle, kTraceFamilies> styles{};
    for (int f = 0; f < kTraceFamilies; ++f) {
        TraceStyle& s = styles[f];
        s.title = sheet.text(StyleRows::FirstLegend + f, 1);
        s.colour = previous[f];
        colourFromName(sheet.text(StyleRows::FirstColor + f, 1), s.colour);
        const std::string style = sheet.text(StyleRows::FirstStyle + f, 1);
        s.line = style == "0"   ? TraceLineStyle::Solid
                 : style == "1" ? TraceLineStyle::Dash
                 : style == "2" ? TraceLineStyle::Dot
                                : TraceLineStyle::Keep;
        int width = 1;
        if (parseInt(sheet.text(StyleRows::FirstWidth + f, 1), width))
            s.width = width;
    }
    return styles;
}

// Right after SHOW_SERIES_INITIALIZE for "SP" with two sides, rows 52..57 say "No", so only
// families 6 and 7 are shown. The single-side curves appear once their rows are set to "Yes".
FamilyFlags shownFamilies(const GridSheet& sheet, const std::string& polarizationText, int sideCount)
{
    const auto pols = plottedPolarizations(polarizationText);
    FamilyFlags shown{};
    for (int p = 0; p < 3; ++p) {
        if (!pols[p])
            continue;
        // With one side the Show rows are not read, so a "No" there does not hide the curve.
        if (sideCount != 2) {
            shown[p] = true;
            continue;
        }
        shown[p] = isYes(sheet, StyleRows::FirstShow + p);
        shown[3 + p] = isYes(sheet, StyleRows::FirstShow + 3 + p);
        shown[6 + p] = true;
    }
    return shown;
}

// For a shown family 1 and slot 3, series 10, 11 and 12 are active and 13..19 are not. A slot
// below 1 activates nothing, and a slot above 10 acts like 10.
SeriesFlags activeSeries(const FamilyFlags& shown, int slot)
{
    SeriesFlags active{};
    for (int f = 0; f < kTraceFamilies; ++f)
        for (int s = 1; s <= kOverlaySlots; ++s)
            active[traceSeriesIndex(f, s)] = shown[f] && s <= slot;
    return active;
}

// Unlike shownFamilies, this ignores the Show rows. Hidden families are included too, so they hold
// no points of an earlier computation when their rows are switched on later.
FamilyFlags familiesToEmpty(const std::string& polarizationText, int sideCount)
{
    const auto pols = plottedPolarizations(polarizationText);
    FamilyFlags families{};
    for (int p = 0; p < 3; ++p) {
        if (!pols[p])
            continue;
        families[p] = true;
        if (sideCount == 2)
            families[3 + p] = families[6 + p] = true;
    }
    return families;
}

FamilyFlags legendEntries(const GridSheet& sheet, const SeriesFlags& active)
{
    FamilyFlags entries{};
    for (int f = 0; f < kTraceFamilies; ++f)
        entries[f] = isYes(sheet, StyleRows::FirstShowLegend + f) && active[traceSeriesIndex(f, 1)];
    return entries;
}

FontSpec parseFontDescription(const std::string& description, const FontSpec& fallback)
{
    FontSpec font = fallback;
    const auto firstComma = description.find(',');
    // The name is cut by dropping one character at each end, so at least two must precede the
    // comma; otherwise firstComma - 2 would wrap round. In "[Arial], 10" the comma is at 7, and
    // five characters from position 1 give "Arial".
    if (firstComma == std::string::npos || firstComma < 2)
        return font;
    font.name = description.substr(1, firstComma - 2);
    const auto sizeEnd = description.find(',', firstComma + 1);
    int size = 0;
    if (sizeEnd != std::string::npos &&
        parseInt(description.substr(firstComma + 1, sizeEnd - firstComma - 1), size))
        font.size = size;
    if (sizeEnd == std::string::npos)
        return font;
    const auto stylesOpen = description.find('[', sizeEnd);
    const auto stylesClose = description.find(']', stylesOpen == std::string::npos ? sizeEnd : stylesOpen);
    if (stylesOpen != std::string::npos && stylesClose != std::string::npos) {
        const std::string styles = description.substr(stylesOpen + 1, stylesClose - stylesOpen - 1);
        // Once a bracket pair is found, it decides all four flags. An empty "[]" therefore clears
        // a bold or italic taken from fallback.
        font.bold = font.italic = font.underline = font.strikeout = false;
        std::size_t start = 0;
        // The condition includes start == size so that an empty list, or one ending in a bar,
        // takes one pass with an empty word, which matches no style. Unknown words are skipped in
        // the same way.
        while (start <= styles.size()) {
            const auto bar = styles.find('|', start);
            const std::string word =
                TrimSpaces(styles.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            font.bold |= word == "Bold";
            font.italic |= word == "Italic";
            font.underline |= word == "Underline";
            font.strikeout |= word == "Strikeout";
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    const auto colourOpen = description.rfind('[');
    const auto colourClose = description.rfind(']');
    // The last pair counts as the colour only when it opens after the styles pair has closed. In
    // "[Arial], 10, [clBlack]" the single pair is read as styles, so the colour stays that of
    // fallback.
    if (colourOpen != std::string::npos && colourClose != std::string::npos && colourClose > colourOpen &&
        colourOpen > sizeEnd && (stylesClose == std::string::npos || colourOpen > stylesClose))
        colourFromName(description.substr(colourOpen + 1, colourClose - colourOpen - 1), font.colour);
    return font;
}

std::string fontStyleText(const FontSpec& font)
{
    std::string styles;
    const std::pair<bool, const char*> parts[] = {{font.bold, "Bold"},
                                                  {font.italic, "Italic"},
                                                  {font.underline, "Underline"},
                                                  {font.strikeout, "Strikeout"}};
    for (const auto& [on, word] : parts) {
        if (!on)
            continue;
        if (!styles.empty())
            styles += '|';
        styles += word;
    }
    return styles;
}

// Keeps the part order and brackets that parseFontDescription expects. A font without styles still
// writes "[]", which holds the place of the styles pair before the colour.
std::string fontToDescription(const FontSpec& font)
{
    return "[" + font.name + "], " + std::to_string(font.size) + ", [" + fontStyleText(font) + "], [" +
           colourName(font.colour) + "]";
}

std::string chartTitleText(const GridSheet& sheet)
{
    const int row =
        isYes(sheet, StyleRows::DefaultChartTitle) ? StyleRows::DefaultChartTitleStr : StyleRows::ChartTitle;
    return std::string(17, ' ') + sheet.text(row, 1);
}

std::string chartTitleFont(const GridSheet& sheet, const std::string& defaultTitleFont)
{
    return isYes(sheet, StyleRows::DefaultTitleFont) ? defaultTitleFont
                                                     : sheet.text(StyleRows::TitleFontStr, 1);
}

// A title exists only for matching pairs: quantities 0..2 with mode 0 or 1, 3 and 4 with mode 2,
// and 5 with mode 3. Quantity 3 with mode 0, for instance, returns previous.
std::string leftAxisTitle(int plotQuantity, int yAxisMode, const std::string& previous)
{
    static const char* names[3] = {"Reflectance", "Transmittance", "Absorptance"};
    if (plotQuantity >= 0 && plotQuantity <= 2 && yAxisMode == 0)
        return std::string(names[plotQuantity]) + " [%]";
    if (plotQuantity >= 0 && plotQuantity <= 2 && yAxisMode == 1)
        return std::string(names[plotQuantity]) + " [- dB]";
    if (plotQuantity == 3 && yAxisMode == 2)
        return "Reflectance Phase [deg]";
    if (plotQuantity == 4 && yAxisMode == 2)
        return "Transmittance Phase [deg]";
    if (plotQuantity == 5 && yAxisMode == 3)
        return "Electric Field [V/m]";
    return previous;
}

std::string leftAxisFormat(int plotQuantity, int decimals)
{
    if (plotQuantity >= 3 && plotQuantity <= 5)
        return "0.00";
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // length. Zero decimals give "#,##0." with the point kept.
    return "#,##0." + std::string(static_cast<std::size_t>(std::max(decimals, 0)), '0');
}

std::string bottomAxisFormat(int plotQuantity, int decimals)
{
    if (plotQuantity == 5)
        return "0.0";
    return "#,##0." + std::string(static_cast<std::size_t>(std::max(decimals, 0)), '0');
}

std::string printfAxisFormat(const std::string& valueFormat)
{
    const bool grouped = valueFormat.find(',') != std::string::npos;
    const auto point = valueFormat.find('.');
    // Counts the characters after the point: "#,##0.000" has 9 characters with the point at 5, so
    // 3 remain. "#,##0." gives 0.
    const std::size_t decimals = point == std::string::npos ? 0 : valueFormat.size() - point - 1;
    // The apostrophe flag, which groups thousands, is a POSIX extension to printf and not standard
    // C++.
    return std::string("%") + (grouped ? "'" : "") + "." + std::to_string(decimals) + "f";
}

AxisSetting bottomAxisSetting(const DesignState& state)
{
    if (state.XAxisMode == 1)
        return {state.FrequencyMin, state.FrequencyMax, false, "Frequency [THz]"};
    return {state.LambdaMin, state.LambdaMax, false, "Wavelength [nm]"};
}

AxisSetting leftAxisSetting(const DesignState& state)
{
    AxisSetting axis;
    switch (state.YAxisMode) {
    case 1:
        axis = {state.AttenuationMin, state.AttenuationMax, true, {}};
        break;
    case 3:
        axis = {state.EFieldYMin, state.EFieldYMax, false, {}};
        break;
    // Mode 2, the phase unit, has no case of its own and takes the magnitude limits, as mode 0
    // does.
    default:
        axis = {state.MagnitudeMin, state.MagnitudeMax, false, {}};
        break;
    }
    // Passing an empty previous title makes an unmatched pair return an empty one, which
    // AxisSetting defines as keeping the present title.
    axis.title = leftAxisTitle(state.PlotQuantity, state.YAxisMode, {});
    return axis;
}

// Position 0 is the start of layer 1, and positions grow towards the substrate. With neither
// medium shown, layers 3..5 and every layer 100 nm thick, the axis runs from 200 to 500.
AxisSetting distanceAxis(DesignState& state, const GridSheet& snapshot)
{
    constexpr double pi = 3.1415926535897932385;
    state.IncidenceAngleRad = state.DesignAOI * pi / 180.0;
    state.DesignAORRad = state.DesignAOR * pi / 180.0;
    const double angle = state.IncidenceAngleRad + state.DesignAORRad;
    const int first = state.EFieldFirstLayer;
    const int last = state.EFieldLastLayer;
    double shown = 0.0;
    // A first layer below 1 means no layers are summed, and a last layer before the first also
    // leaves the sum at 0.
    if (first >= 1)
        for (int i = first; i <= last; ++i)
            shown += snapshot.number(i, 5);
    double start = 0.0;
    double end = 0.0;
    if (state.EFieldInputMedium == 1) {
        // The incident medium lies at negative positions. At 500 nm, index 1 and angle 0 the axis
        // starts at -250, half a wavelength in the medium.
        start = -state.DesignWavelength / (2.0 * state.IncidentIndexAtDWL * std::cos(angle));
        end = shown;
    } else {
        for (int i = 1; i < first; ++i)
            start += snapshot.number(i, 5);
        end = start + shown;
    }
    if (state.EFieldSubstrate == 1) {
        const double ni = state.IncidentIndexAtDWL;
        const double ns = state.SubstrateIndexAtDWL;
        // Snell's law gives the sine in the substrate, and sqrt(1 - s * s) below is the matching
        // cosine. At angle 0, 500 nm and index 1.5, about 166.7 nm are added.
        const double s = std::sin(angle) * ni / ns;
        end += state.DesignWavelength / (2.0 * ns * std::sqrt(1.0 - s * s));
    }
    return {start, end, false, "Distance from Input Medium [nm]"};
}
