#pragma once

#include "performance/PlotSeries.h"
#include "ui/PlotLayoutOpener.h"
#include "ui/PlotLayoutSettings.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ChildRegistry;
class ColourCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFrmPLOT;

// The plot layout dialog: the program-wide chart look, the opener's title, title font, traces
// and legends, and the picture size, margins and axis formats of the five chart contexts. It
// loads the opener's values when activated and hands them back when it closes with OK; its Save
// buttons store values in the settings file at once.
class TFrmPlotCh1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPlotCh1(QWidget* parent = nullptr);

    // The one dialog, created on first use and kept for the program's life.
    static TFrmPlotCh1& instance();

    // Loads the opener's values (activation); the dialog hands back to it when it finishes.
    void activate(PlotLayoutOpener* opener);
    // Centres the dialog on the desktop, activates it for the opener and runs it modally.
    int execFor(PlotLayoutOpener& opener);

    bool PlotLayoutLoaded = false;
    ChartLook SavedChartLook;
    std::string LayoutTitleFontSpec;
    // Chooses a font for the title (the font dialog); empty when the user cancels.
    std::function<std::optional<FontSpec>(const FontSpec&)> chooseFont;

    // --- controls -------------------------------------------------------------------------------
    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
    QPushButton* BitBtn3 = nullptr; // Close
    // Background
    ColourCombo* RVCC1 = nullptr;
    ColourCombo* RVCC2 = nullptr;
    ColourCombo* RVCC3 = nullptr;
    ColourCombo* RVCC4 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* ComboBox3 = nullptr; // direction
    QComboBox* ComboBox1 = nullptr; // inner bevel
    QComboBox* ComboBox2 = nullptr; // outer bevel
    QComboBox* ComboBox4 = nullptr; // bevel width
    QPushButton* DefaultValues = nullptr;
    QPushButton* SaveValues = nullptr;
    // Chart Title
    QCheckBox* DefChartTitle = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* DefTitleFont = nullptr;
    QLineEdit* CTFont = nullptr;
    QLineEdit* CTStyle = nullptr;
    QLineEdit* CTSize = nullptr;
    QLineEdit* CTColor = nullptr;
    QPushButton* ChangeFont = nullptr;
    QPushButton* SaveFont = nullptr;
    // Spectral Trace and Legend Title, by family 0..8
    std::array<ColourCombo*, kTraceFamilies> traceColour{};
    std::array<QComboBox*, kTraceFamilies> traceStyle{};
    std::array<QComboBox*, kTraceFamilies> traceWidth{};
    std::array<QCheckBox*, kTraceFamilies> showTrace{};
    std::array<QLineEdit*, kTraceFamilies> legendTitle{};
    std::array<QCheckBox*, kTraceFamilies> showLegend{};
    std::array<QLabel*, kTraceFamilies> legendLabel{}; // Legend Title page row labels
    std::array<QLabel*, kTraceFamilies> traceLabel{};  // Spectral Trace page row labels
    QPushButton* Restore = nullptr;
    QPushButton* SaveLegend = nullptr;
    QPushButton* SaveSpectralTrace = nullptr;
    // Size pages: item buttons by selector 1..50 (index selector - 1), edits and value panels of
    // the layout items by [LayoutValue][LayoutContext] and the picture sizes by context.
    std::array<QPushButton*, 50> itemButton{};
    std::array<std::array<QSpinBox*, 5>, 4> valueEdit{};
    std::array<std::array<QLabel*, 5>, 4> valuePanel{};
    std::array<QSpinBox*, 5> widthEdit{};
    std::array<QSpinBox*, 5> heightEdit{};
    std::array<QLabel*, 5> widthPanel{};
    std::array<QLabel*, 5> heightPanel{};

    // --- handlers -------------------------------------------------------------------------------
    void FormActivate();
    void handBack(int result);
    void PageControl1Change();
    void CheckBox1Click();
    void DefaultValuesClick();
    void SaveValuesClick();
    void DefTitleFontClick();
    void ChangeFontClick();
    void SaveFontClick();
    void RestoreClick();
    void SaveLegendClick();
    void SaveSpectralTraceClick();
    void layoutItemClick(int selector);
    // Name, styles (or "Regular"), size and colour of a font into the four displays, and its
    // description into LayoutTitleFontSpec.
    void FontToDescription(const FontSpec& font);
    // The font of a description; parts that do not parse come from the default title font.
    FontSpec FontFromDescription(const std::string& description) const;

private:
    QWidget* buildBackgroundPage();
    QWidget* buildOptionsPage();
    QWidget* buildSizePage(LayoutContext context);
    void showChartLook(const ChartLook& look);
    ChartLook chartLookFromControls(const ChartLook& base) const;
    void showLayoutItems();
    void updateLabelColours();
    void updateLegendEditColour(int family);
    // Runs a settings-file writer; shows its error and returns false when it failed.
    bool writeSettings(const std::function<void()>& writer);

    PlotLayoutOpener* m_opener = nullptr;
};

// A plot window as an opener of the dialog (its style sheet F1B4 and snapshot F1Book3).
std::unique_ptr<PlotLayoutOpener> plotWindowOpener(TFrmPLOT& window);
// Opens the plot layout dialog for a plot window (its "Edit Plot").
void editPlotLayout(TFrmPLOT& window);
// Gives the registry the program's plot layout dialog, for the windows outside the plot road.
void installPlotLayoutDialog(ChildRegistry& registry);
