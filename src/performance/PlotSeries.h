#pragma once

#include "performance/PlotState.h"

#include <array>
#include <string>

class GridSheet;
struct PlotLayoutSettings;

// The plot chart's curves: nine trace families (S, P, mean of the first side, the back side and
// both sides, f = 0..8) times ten overlay slots; family f in slot s is series 10 f + s - 1.
inline constexpr int kTraceFamilies = 9;
inline constexpr int kOverlaySlots = 10;
inline constexpr int kTraceSeries = kTraceFamilies * kOverlaySlots;

inline constexpr int traceSeriesIndex(int family, int slot)
{
    return 10 * family + slot - 1;
}

// Rows of the style sheet F1B4 (values in column 1; family f adds f to a first row).
struct StyleRows
{
    enum : int
    {
        DefaultChartTitle = 1,
        DefaultChartTitleStr = 2,
        ChartTitle = 3,
        DefaultTitleFont = 4,
        TitleFontStr = 5,
        FirstLegend = 7,
        FirstShowLegend = 16,
        FirstColor = 25,
        FirstStyle = 34,
        FirstWidth = 43,
        FirstShow = 52,
    };
    static constexpr int kLastRow = 60;
};

using FamilyFlags = std::array<bool, kTraceFamilies>;
using SeriesFlags = std::array<bool, kTraceSeries>;

// A new window's style sheet: headings, the title rows for the caption, and the legend titles,
// legend flags, colour names, line styles and widths from the plot defaults.
void fillStyleSheet(GridSheet& sheet, const std::string& caption, const PlotLayoutSettings& layout);

// Rows 52..60: "Yes" for the families a new plot of this polarization text and side count shows
// (the first side of a one-sided design, both sides of a two-sided one), "No" for the others.
void SHOW_SERIES_INITIALIZE(GridSheet& sheet, const std::string& polarizationText, int sideCount);

// Line style of a family: solid, dash, dot, or keep the style the series has.
enum class TraceLineStyle
{
    Keep = -1,
    Solid = 0,
    Dash = 1,
    Dot = 2,
};

struct TraceStyle
{
    std::string title;   // legend title (of the slot-1 series)
    ColorRef colour = 0; // TraceColor of the family
    TraceLineStyle line = TraceLineStyle::Keep;
    int width = 1;
};

// The styles SHOW_SERIES applies, from rows 7..15 and 25..51. A colour name that does not convert
// keeps the colour given in previous.
std::array<TraceStyle, kTraceFamilies> traceStyles(const GridSheet& sheet,
                                                   const std::array<ColorRef, kTraceFamilies>& previous);

// The polarizations of a polarization text (0 S, 1 P, 2 mean).
std::array<bool, 3> plottedPolarizations(const std::string& polarizationText);

// The families SERIES_MANIPULATION shows: one side, the first-side families of the plotted
// polarizations; two sides, for each plotted polarization p the first-side family when row 52 + p
// is "Yes", the back-side family when row 55 + p is "Yes", and the both-sides family always.
FamilyFlags shownFamilies(const GridSheet& sheet, const std::string& polarizationText, int sideCount);

// Active series: slots 1..slot of each shown family.
SeriesFlags activeSeries(const FamilyFlags& shown, int slot);

// The families whose series in the target slot are emptied before a computation.
FamilyFlags familiesToEmpty(const std::string& polarizationText, int sideCount);

// Legend entries (one per family, its slot-1 series): row 16 + f is "Yes" and the series is active.
FamilyFlags legendEntries(const GridSheet& sheet, const SeriesFlags& active);

// A font as a FontDescription describes it: "[Arial], 10, [Bold|Italic], [clBlack]".
struct FontSpec
{
    std::string name;
    int size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    ColorRef colour = 0;
};

// Parses a FontDescription; parts that do not parse keep the values of fallback.
FontSpec parseFontDescription(const std::string& description, const FontSpec& fallback = {});
// The FontDescription of a font: styles always in the order Bold, Italic, Underline, Strikeout.
std::string fontToDescription(const FontSpec& font);
// The styles part of a FontDescription ("Bold|Italic"), empty when the font has none.
std::string fontStyleText(const FontSpec& font);

// The chart title of a style sheet: 17 blanks and row 2 when row 1 is "Yes", else row 3.
std::string chartTitleText(const GridSheet& sheet);
// The title font description: defaultTitleFont when row 4 is "Yes", else row 5.
std::string chartTitleFont(const GridSheet& sheet, const std::string& defaultTitleFont);

// The left axis title for a quantity and y unit, or previous for other combinations.
std::string leftAxisTitle(int plotQuantity, int yAxisMode, const std::string& previous);

// Axis value formats: "0.00" (phases and the field) or "#,##0." and decimals zeros on the left
// axis; "0.0" (field) or "#,##0." and decimals zeros on the bottom axis.
std::string leftAxisFormat(int plotQuantity, int decimals);
std::string bottomAxisFormat(int plotQuantity, int decimals);
// "#,##0.000" -> "%'.3f", "0.00" -> "%.2f": a printf format for an axis value format.
std::string printfAxisFormat(const std::string& valueFormat);

// An axis range set from the design state before a computation.
struct AxisSetting
{
    double minimum = 0.0;
    double maximum = 0.0;
    bool inverted = false;
    std::string title; // empty: keep the title
};

// Bottom axis by XAxisMode (0 wavelength, 1 frequency); the distance axis is distanceAxis().
AxisSetting bottomAxisSetting(const DesignState& state);
// Left axis by YAxisMode.
AxisSetting leftAxisSetting(const DesignState& state);

// The distance axis of the field profile from the snapshot's layer thicknesses (column 5) and
// the field rows of the state. Sets IncidenceAngleRad and DesignAORRad on the state.
AxisSetting distanceAxis(DesignState& state, const GridSheet& snapshot);
