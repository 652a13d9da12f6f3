#pragma once

#include "ui/ColorRef.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>

class SettingsFile;

// The five chart contexts of the layout items, in the order of their pages.
enum class LayoutContext
{
    Plot = 0,
    RunSheet = 1,
    RunSheetWide = 2,
    MaterialsSubstrates = 3,
    DepositionMonitor = 4,
};

// The four kinds of one-value layout item.
enum class LayoutValue
{
    LeftMargin = 0,
    RightMargin = 1,
    LeftAxisFormat = 2,
    BottomAxisFormat = 3,
};

// One layout value: its default and current settings records, the range and form default of its
// edit, and what the edit and the value panel show now.
struct LayoutItem
{
    int defaultRecord = 0;
    int currentRecord = 0;
    int minimum = 0;
    int maximum = 0;
    int formDefault = 0; // the edit's value before the settings file was loaded
    int editValue = 0;   // the edit: what windows read
    int panelValue = 0;  // the value panel
};

// A picture size item: two records each for width and height.
struct LayoutSizeItem
{
    LayoutItem width;
    LayoutItem height;
};

// The chart look of every chart the plot layout edits (colours as 0x00BBGGRR values).
struct ChartLook
{
    bool gradientVisible = false;
    ColorRef color = 0;
    ColorRef backColor = 0;
    ColorRef gradientStartColor = 0;
    ColorRef gradientEndColor = 0;
    int bevelWidth = 0;
    int gradientDirection = 0;
    int bevelInner = 0; // bevel value: 0 none, 1 lowered, 2 raised, 3 space
    int bevelOuter = 0;
};

// The plot layout's value store: chart look, title font and trace defaults loaded from the
// settings file at start-up, and the fifty layout items whose edits the chart windows read.
// Record numbers are the settings file's records counted from 0.
struct PlotLayoutSettings
{
    PlotLayoutSettings();

    ChartLook defaults; // the "default" records
    ChartLook current;  // the chart look every chart uses

    std::string DefaultTitleFont = "[Arial], 10, [Bold], [clBlack]";
    std::string TitleFontSpec;
    bool TitleFontDefault = false; // TitleFontSpec equals DefaultTitleFont

    // Trace families 1..9 (index 0..8): S, P, mean of the first side, second side, both sides.
    std::array<std::string, 9> PlotDefaultLegendTitle{};
    std::array<bool, 9> PlotDefaultShowLegend{};
    std::array<std::string, 9> PlotDefaultTraceColor{};
    std::array<int, 9> PlotDefaultTraceStyle{}; // 0 solid, 1 dash, 2 dot
    std::array<int, 9> PlotDefaultTraceWidth{};

    std::array<LayoutSizeItem, 5> pictureSize{};      // by LayoutContext
    std::array<std::array<LayoutItem, 5>, 4> value{}; // [LayoutValue][LayoutContext]

    // Whether the last LoadLayoutSettings took its values from the file.
    bool loaded = false;

    LayoutItem& item(LayoutValue kind, LayoutContext context)
    {
        return value[static_cast<int>(kind)][static_cast<int>(context)];
    }
    const LayoutItem& item(LayoutValue kind, LayoutContext context) const
    {
        return value[static_cast<int>(kind)][static_cast<int>(context)];
    }
    // The plot window's four values as its chart reads them from the edits, kept within each
    // edit's range whatever the settings file held.
    int plotLeftMargin() const { return withinRange(item(LayoutValue::LeftMargin, LayoutContext::Plot)); }
    int plotRightMargin() const { return withinRange(item(LayoutValue::RightMargin, LayoutContext::Plot)); }
    int plotLeftAxisDecimals() const
    {
        return withinRange(item(LayoutValue::LeftAxisFormat, LayoutContext::Plot));
    }
    int plotBottomAxisDecimals() const
    {
        return withinRange(item(LayoutValue::BottomAxisFormat, LayoutContext::Plot));
    }

    // Any context's value as its chart reads it, kept within the edit's range likewise.
    int valueWithinRange(LayoutValue kind, LayoutContext context) const
    {
        return withinRange(item(kind, context));
    }

private:
    static int withinRange(const LayoutItem& i) { return std::clamp(i.editValue, i.minimum, i.maximum); }
};

// The program's one plot layout store.
PlotLayoutSettings& plotLayoutSettings();

// Loads the program's store from the settings file unless that was tried already; a refused file
// shows its message once and leaves the store at its defaults.
void ensurePlotLayoutLoaded();

// Loads the store from the settings file (start-up): reads every record with the read-only
// attribute cleared around the reading, checks the tallies, then the fifty items' edits and
// panels, the chart look, title font, legend, trace colours, styles and widths. A failed tally
// check throws SettingsFileError with the program's message and leaves the store untouched; an
// unreadable file throws FileIoError.
void LoadLayoutSettings(PlotLayoutSettings& store, const std::filesystem::path& settingsPath);

// Restores (odd selector) or stores (even selector) one of the fifty layout items, 1..50, and
// rewrites the settings file with the same records. For a store the edit values of the item must
// already hold the new values. Throws std::out_of_range for another selector and FileIoError.
void ApplyLayoutSelector(PlotLayoutSettings& store, int selector, const std::filesystem::path& settingsPath);

// The other writers of the layout: "Save current values" (chart look, records 61..75 odd and
// flag 1), "Save Title Font" (text 22), the legend's Save (texts and flags 23..31) and the
// traces' Save (texts 32..40, integers 90..107). Each rewrites the file with the same records.
void saveCurrentChartLook(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath);
void saveTitleFont(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath);
void saveLegendDefaults(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath);
void saveTraceDefaults(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath);
