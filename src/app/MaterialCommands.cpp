/*
 * Connects the material manager to the main window's values without the manager having to know
 * MainGlobals or the plot layout store. hostValues gathers sizes, fonts and folders as plain
 * values and adds callbacks for whatever may change while a window is open. The registered factory
 * builds each manager from such a set, and the measured-curve reader fills a manager obtained
 * through its callback. Both routes point the page's save callback at the same File > Save action.
 */
#include "app/MaterialCommands.h"

#include "app/MainGlobals.h"
#include "app/OpenDispatch.h"
#include "common/MeasuredCurveFile.h"
#include "common/DataFolders.h"
#include "core/numerics/NumericState.h"
#include "materials/TFrmMASU.h"
#include "performance/PlotSeries.h"
#include "performance/TFrmPLOT.h"
#include "ui/ChildRegistry.h"
#include "ui/PlotLayoutSettings.h"

#include <QAction>
#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace {

// Limits the stored value to the item's own range, so 12 in a range of 0 to 10 comes out as 10.
// std::clamp requires that minimum is not above maximum.
int layoutValue(const PlotLayoutSettings& store, LayoutValue kind)
{
    const LayoutItem& item = store.item(kind, LayoutContext::MaterialsSubstrates);
    return std::clamp(item.editValue, item.minimum, item.maximum);
}

// A size of zero or less becomes 10 points. The colour is taken apart from the low byte upwards:
// 0x00FF8000 gives red 0, green 128 and blue 255.
TitleFont toTitleFont(const FontSpec& spec)
{
    TitleFont font;
    font.family = QString::fromStdString(spec.name);
    font.pointSize = spec.size > 0 ? spec.size : 10;
    font.bold = spec.bold;
    font.italic = spec.italic;
    font.underline = spec.underline;
    font.strikeout = spec.strikeout;
    // ColorRef is 0x00BBGGRR.
    font.colour = QColor(static_cast<int>(spec.colour & 0xFF), static_cast<int>((spec.colour >> 8) & 0xFF),
                         static_cast<int>((spec.colour >> 16) & 0xFF));
    return font;
}

MaterialManagerHost hostValues()
{
    // Has to run before the layout settings are read below, so that the font values copied from
    // them are the loaded ones.
    ensurePlotLayoutLoaded();
    const MainGlobals& g = mainGlobals();
    const PlotLayoutSettings& layout = plotLayoutSettings();
    MaterialManagerHost host;
    host.windowWidth = g.MaSuWindowWidth;
    host.windowHeight = g.MaSuWindowHeight;
    host.defaultTitleFont = layout.DefaultTitleFont;
    host.titleFontSpec = layout.TitleFontSpec.empty() ? layout.DefaultTitleFont : layout.TitleFontSpec;
    host.templateFolder = dataFolders().TemplateFolder;
    // Reads the store at each call, so an open manager picks up layout changes, unlike the window
    // size and fonts above, which are copied once.
    host.chartLayout = [] {
        const PlotLayoutSettings& store = plotLayoutSettings();
        MaterialChartLayout values;
        values.leftMargin = layoutValue(store, LayoutValue::LeftMargin);
        values.rightMargin = layoutValue(store, LayoutValue::RightMargin);
        values.leftAxisDecimals = layoutValue(store, LayoutValue::LeftAxisFormat);
        values.bottomAxisDecimals = layoutValue(store, LayoutValue::BottomAxisFormat);
        return values;
    };
    host.chartLook = [] {
        const ChartLook& look = plotLayoutSettings().current;
        const auto colour = [](ColorRef c) {
            // ColorRef is 0x00BBGGRR.
            return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF));
        };
        MaterialChartLook values;
        values.gradientVisible = look.gradientVisible;
        values.color = colour(look.color);
        values.backColor = colour(look.backColor);
        values.gradientStartColor = colour(look.gradientStartColor);
        values.gradientEndColor = colour(look.gradientEndColor);
        values.gradientDirection = look.gradientDirection;
        return values;
    };
    // The fallback font is packed into a FontSpec and handed to the parser as its starting point.
    // Its colour goes back to blue-green-red order here, the reverse of the unpacking in
    // toTitleFont.
    host.parseFont = [](const std::string& description, const TitleFont& fallback) {
        FontSpec spec;
        spec.name = fallback.family.toStdString();
        spec.size = fallback.pointSize;
        spec.bold = fallback.bold;
        spec.italic = fallback.italic;
        spec.underline = fallback.underline;
        spec.strikeout = fallback.strikeout;
        spec.colour = static_cast<ColorRef>(fallback.colour.red()) |
                      (static_cast<ColorRef>(fallback.colour.green()) << 8) |
                      (static_cast<ColorRef>(fallback.colour.blue()) << 16);
        return toTitleFont(parseFontDescription(description, spec));
    };
    // The optional keeps "no import pending" apart from a pending import whose file name is empty.
    // endCsvImport clears the flag alone; the name stays until it is overwritten.
    host.pendingCsvImport = []() -> std::optional<QString> {
        const MainGlobals& globals = mainGlobals();
        if (!globals.MasuCsvImportPending)
            return std::nullopt;
        return globals.MasuCsvFileName;
    };
    host.endCsvImport = [] { mainGlobals().MasuCsvImportPending = false; };
    host.pictureSize = [] {
        const LayoutSizeItem& item =
            plotLayoutSettings().pictureSize[static_cast<int>(LayoutContext::MaterialsSubstrates)];
        // Width and height fall back separately: a stored 0 x 400 gives 540 x 400.
        return QSize(item.width.editValue > 0 ? item.width.editValue : 540,
                     item.height.editValue > 0 ? item.height.editValue : 330);
    };
    return host;
}

} // namespace

void registerMaterialManagerWindow(ChildRegistry& registry, QAction* save)
{
    NumericState& fitting = fittingNumerics();
    // Installed only when no progress hook exists, so calling this again does not replace one that
    // is already there.
    if (!fitting.hooks.progress)
        fitting.hooks.progress = [](int iteration, double) { materialFitProgress() = iteration; };
    if (!save) {
        registerMaterialManager(registry, hostValues);
        return;
    }
    // hostValues runs for each new window, so a manager opened later gets the sizes and fonts of
    // that moment. The QPointer turns null if the action is destroyed, which makes the page's save
    // do nothing.
    registry.setFactory(ChildKind::MaterialManager, [save = QPointer<QAction>(save)] {
        auto* window = new TFrmMASU(hostValues());
        window->saveMeasuredCurvePage = [save] {
            if (save)
                save->trigger();
        };
        return window;
    });
}

void registerMeasuredCurveReader(OpenDispatch& dispatch, std::function<TFrmMASU*()> openManager,
                                 QAction* save)
{
    dispatch.registerReader(DocumentKind::MeasuredCurve, [openManager, save](const QString& path) {
        // The file is read and checked before the manager is touched; a refusal reaches the
        // dispatch, which shows it.
        const MeasuredCurve curve = readMeasuredCurveFile(std::filesystem::path(path.toStdString()));
        // Without a manager the reader returns false and the curve just read is dropped.
        TFrmMASU* manager = openManager();
        if (!manager)
            return false;
        // Set before the curve is shown, and needed here too because a manager registered without
        // a save action has no such callback.
        manager->saveMeasuredCurvePage = [save] {
            if (save)
                save->trigger();
        };
        manager->openMeasuredCurve(curve);
        return true;
    });
}
