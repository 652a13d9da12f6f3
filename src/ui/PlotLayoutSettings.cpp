/*
 * Keeps the plot layout values in memory and moves them to and from numbered records of the
 * settings file. The constructor ties each layout item to its default and current record, and that
 * mapping drives both loading and the selector. Loading fills a copy and replaces the store only
 * at the end, while the savers each rewrite just their own group of records. Edits must therefore
 * be in the store before a saver is called.
 */
#include "ui/PlotLayoutSettings.h"

#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/Errors.h"
#include "ui/MessageHelper.h"

#include <stdexcept>

namespace {

struct Range
{
    int minimum, maximum, formDefault;
};

// Edit ranges and form defaults by context: widths, heights, then the four one-value kinds.
constexpr Range kWidth[5] = {
    {100, 700, 540}, {100, 700, 540}, {100, 1000, 540}, {100, 700, 540}, {100, 700, 540}};
constexpr Range kHeight[5] = {{70, 500, 330}, {70, 600, 330}, {70, 800, 330}, {70, 500, 330}, {70, 500, 330}};
// Rows follow LayoutValue and columns LayoutContext, so the order must match both enums.
constexpr Range kValues[4][5] = {
    {{1, 5, 3}, {1, 3, 1}, {1, 3, 1}, {1, 4, 2}, {1, 3, 1}}, // left margin
    {{0, 4, 1}, {4, 8, 6}, {2, 5, 3}, {3, 7, 5}, {4, 8, 6}}, // right margin
    {{1, 5, 3}, {1, 3, 2}, {1, 4, 3}, {1, 7, 5}, {0, 2, 1}}, // left axis format
    {{0, 3, 2}, {0, 2, 1}, {0, 3, 2}, {0, 3, 1}, {0, 2, 0}}, // bottom axis format
};

// Assumes the current record directly follows the default one, which holds for the one-value
// items; the constructor corrects it for picture sizes. All shown values start at the form default
// until a file is loaded.
LayoutItem makeItem(int defaultRecord, const Range& r)
{
    LayoutItem item;
    item.defaultRecord = defaultRecord;
    item.currentRecord = defaultRecord + 1;
    item.minimum = r.minimum;
    item.maximum = r.maximum;
    item.formDefault = r.formDefault;
    item.editValue = r.formDefault;
    item.panelValue = r.formDefault;
    return item;
}

// The bevel boxes list Lowered, None, Raised, Space; the bevel values are None, Lowered, Raised, Space.
bool bevelFromBoxIndex(int index, int& bevel)
{
    static constexpr int kBevel[4] = {1, 0, 2, 3};
    // An index outside the list leaves `bevel` as it was, so a bad record keeps the earlier value.
    if (index < 0 || index > 3)
        return false;
    bevel = kBevel[index];
    return true;
}

void loadChartLook(ChartLook& look, const SettingsFile& file, bool isCurrent)
{
    // Default and current looks interleave: even records from 60 hold the defaults and the odd
    // ones after them the current look. The panel colour is thus record 60 or 61.
    const std::size_t o = isCurrent ? 1 : 0;
    look.gradientVisible =
        file.flag(isCurrent ? SettingsSlot::ChartGradient : SettingsSlot::DefaultChartGradient);
    look.color = static_cast<ColorRef>(file.integer(60 + o));
    look.backColor = static_cast<ColorRef>(file.integer(62 + o));
    look.gradientStartColor = static_cast<ColorRef>(file.integer(64 + o));
    look.gradientEndColor = static_cast<ColorRef>(file.integer(66 + o));
    look.bevelWidth = file.integer(68 + o);
    // A direction outside 0 to 6 is skipped and the look keeps the one it had.
    if (const int direction = file.integer(70 + o); direction >= 0 && direction <= 6)
        look.gradientDirection = direction;
    bevelFromBoxIndex(file.integer(72 + o), look.bevelInner);
    bevelFromBoxIndex(file.integer(74 + o), look.bevelOuter);
}

// The inverse of bevelFromBoxIndex. Both tables are alike because only 0 and 1 swap places; an
// unknown bevel is written as box index 1, None.
int bevelBoxIndex(int bevel)
{
    static constexpr int kIndex[4] = {1, 0, 2, 3};
    return bevel >= 0 && bevel <= 3 ? kIndex[bevel] : 1;
}

void showCurrent(LayoutItem& item, const SettingsFile& file)
{
    // Taken as stored, without a range check; the store's reading methods clamp it when a chart
    // asks.
    item.editValue = file.integer(item.currentRecord);
    item.panelValue = item.editValue;
}

} // namespace

PlotLayoutSettings::PlotLayoutSettings()
{
    for (int c = 0; c < 5; ++c) {
        pictureSize[c].width = makeItem(4 * c, kWidth[c]);
        // Each context has four size records in the order default width, default height, current
        // width, current height, so the current one lies two after its default. Context 2 uses 8
        // and 10 for width, 9 and 11 for height.
        pictureSize[c].width.currentRecord = 4 * c + 2;
        pictureSize[c].height = makeItem(4 * c + 1, kHeight[c]);
        pictureSize[c].height.currentRecord = 4 * c + 3;
        // One-value items follow the sizes from record 20, ten records a kind and two a context.
        // The last one (v = 3, c = 4) has default 58 and current 59, right before the chart look
        // at 60.
        for (int v = 0; v < 4; ++v)
            value[v][c] = makeItem(20 + 10 * v + 2 * c, kValues[v][c]);
    }
}

PlotLayoutSettings& plotLayoutSettings()
{
    static PlotLayoutSettings store;
    return store;
}

void ensurePlotLayoutLoaded()
{
    static bool attempted = false;
    // A store already filled by a direct LoadLayoutSettings call counts as loaded too.
    if (attempted || plotLayoutSettings().loaded)
        return;
    // Set before the attempt, so a failing load is not tried again and its message does not return
    // with each window opened.
    attempted = true;
    try {
        LoadLayoutSettings(plotLayoutSettings(), settingsFilePath());
    } catch (const StratavueError& e) {
        showError(QString::fromStdString(e.what()));
    }
}

void LoadLayoutSettings(PlotLayoutSettings& store, const std::filesystem::path& settingsPath)
{
    const SettingsFile file = readCheckedSettingsFile(settingsPath);
    // Working on a copy keeps the store whole if a read throws midway. It also supplies the
    // earlier values wherever an out-of-range record is skipped below.
    PlotLayoutSettings next = store;
    for (LayoutSizeItem& size : next.pictureSize) {
        showCurrent(size.width, file);
        showCurrent(size.height, file);
    }
    for (auto& kind : next.value)
        for (LayoutItem& item : kind)
            showCurrent(item, file);
    loadChartLook(next.defaults, file, false);
    loadChartLook(next.current, file, true);
    next.TitleFontSpec = file.text(SettingsSlot::TitleFont);
    // An exact text comparison: a different spelling of the same font counts as not default.
    next.TitleFontDefault = next.TitleFontSpec == next.DefaultTitleFont;
    for (std::size_t f = 0; f < SettingsSlot::TraceCount; ++f) {
        next.PlotDefaultLegendTitle[f] = file.text(SettingsSlot::FirstLegendText + f);
        next.PlotDefaultShowLegend[f] = file.flag(SettingsSlot::FirstLegendShown + f);
        next.PlotDefaultTraceColor[f] = file.text(SettingsSlot::FirstTraceColour + f);
        // An unknown style keeps the family's earlier one.
        if (const int style = file.integer(SettingsSlot::FirstTraceStyle + f); style >= 0 && style <= 2)
            next.PlotDefaultTraceStyle[f] = style;
        next.PlotDefaultTraceWidth[f] = file.integer(SettingsSlot::FirstTraceWidth + f);
    }
    next.loaded = true;
    store = std::move(next);
}

void ApplyLayoutSelector(PlotLayoutSettings& store, int selector, const std::filesystem::path& settingsPath)
{
    if (selector < 1 || selector > 50)
        throw std::out_of_range("layout selector out of range");
    // Two selectors share an item: 1 and 2 give item 1, 49 and 50 give item 25.
    const int k = (selector + 1) / 2; // item 1..25
    const bool restore = selector % 2 == 1;
    changeSettingsFile(settingsPath, [&](SettingsFile& file) {
        auto apply = [&](LayoutItem& item) {
            if (restore) {
                // Restoring copies the default record over the current one and into the edit; the
                // default record itself is not changed.
                const int v = file.integer(item.defaultRecord);
                file.setInteger(item.currentRecord, v);
                item.editValue = v;
            } else {
                file.setInteger(item.currentRecord, item.editValue);
            }
            // In both cases the panel ends up showing what was written to the current record.
            item.panelValue = item.editValue;
        };
        // Items 1 to 5 are the picture sizes, where one selector handles width and height
        // together.
        if (k <= 5) {
            apply(store.pictureSize[k - 1].width);
            apply(store.pictureSize[k - 1].height);
        } else {
            // Items 6 to 25 run through the contexts of one kind before the next kind. Selector 25
            // gives item 13, so v = 1 and c = 2: it restores the right margin of RunSheetWide from
            // record 34 into 35.
            const int v = (k - 6) / 5;
            const int c = (k - 6) % 5;
            apply(store.value[v][c]);
        }
    });
}

void saveCurrentChartLook(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath)
{
    const ChartLook& look = store.current;
    // Writes only the current look's odd records, so the defaults beside them stay available.
    changeSettingsFile(settingsPath, [&](SettingsFile& file) {
        file.setFlag(SettingsSlot::ChartGradient, look.gradientVisible);
        file.setInteger(61, static_cast<std::int32_t>(look.color));
        file.setInteger(63, static_cast<std::int32_t>(look.backColor));
        file.setInteger(65, static_cast<std::int32_t>(look.gradientStartColor));
        file.setInteger(67, static_cast<std::int32_t>(look.gradientEndColor));
        file.setInteger(69, look.bevelWidth);
        file.setInteger(71, look.gradientDirection);
        // The file holds box indexes, not bevel values: lowered (1) is stored as 0 and none (0) as
        // 1, which loadChartLook turns back.
        file.setInteger(73, bevelBoxIndex(look.bevelInner));
        file.setInteger(75, bevelBoxIndex(look.bevelOuter));
    });
}

void saveTitleFont(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath)
{
    changeSettingsFile(settingsPath, [&](SettingsFile& file) {
        // Only the text is stored; whether it is the default font is worked out again on loading.
        file.setText(SettingsSlot::TitleFont, store.TitleFontSpec);
    });
}

void saveLegendDefaults(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath)
{
    changeSettingsFile(settingsPath, [&](SettingsFile& file) {
        // Family f uses the slot f places after the first of each group, the same layout the
        // loading loop reads. The trace slots are left to saveTraceDefaults.
        for (std::size_t f = 0; f < SettingsSlot::TraceCount; ++f) {
            file.setText(SettingsSlot::FirstLegendText + f, store.PlotDefaultLegendTitle[f]);
            file.setFlag(SettingsSlot::FirstLegendShown + f, store.PlotDefaultShowLegend[f]);
        }
    });
}

void saveTraceDefaults(const PlotLayoutSettings& store, const std::filesystem::path& settingsPath)
{
    changeSettingsFile(settingsPath, [&](SettingsFile& file) {
        // Colours are texts while styles and widths are integers, so each family touches three
        // separate groups of slots.
        for (std::size_t f = 0; f < SettingsSlot::TraceCount; ++f) {
            file.setText(SettingsSlot::FirstTraceColour + f, store.PlotDefaultTraceColor[f]);
            file.setInteger(SettingsSlot::FirstTraceStyle + f, store.PlotDefaultTraceStyle[f]);
            file.setInteger(SettingsSlot::FirstTraceWidth + f, store.PlotDefaultTraceWidth[f]);
        }
    });
}
