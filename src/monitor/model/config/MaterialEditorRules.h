#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The rules that keep the monitor material editor consistent while the user types: field limits,
// the ENTER walk, power limits, time texts, the sensor check boxes, the gas units and the
// co-deposition rows. The page holds the widgets and mirrors this state into them.

// One numeric field of the editor, in the order of the ENTER walk.
enum class MaterialField
{
    DepositionRate,
    Density,
    ZRatio,
    Source,
    Control,
    ProportionalGain,
    IntegralTime,
    DerivativeTime,
    MasterTooling,
    CrystalQuality,
    CrystalStability,
    MaximumPower,
    SoakPower1,
    RiseTime1,
    SoakTime1,
    SoakPower2,
    RiseTime2,
    SoakTime2,
    SoakPower3,
    RiseTime3,
    SoakTime3,
    IdlePower,
    IdleRampTime,
    LastXtalFail
};
inline constexpr int kMaterialFieldCount = 24;

struct MaterialFieldLimits
{
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    int record = 0;    // 1-based record of the material file
    bool time = false; // a mm:ss text field, no limits
};
MaterialFieldLimits materialFieldLimits(MaterialField field);

// The field the focus moves to when ENTER is released in `from`; disabled fields are passed over
// and a walk that runs past the end continues from Density. None when every field is disabled.
std::optional<MaterialField> nextMaterialField(MaterialField from,
                                               const std::array<bool, kMaterialFieldCount>& enabled);

// A value typed into Soak Power 1 to 3 (or Idle Power when a field is left) lowered to the maximum.
inline double limitToMaximumPower(double value, double maximumPower)
{
    return value > maximumPower ? maximumPower : value;
}

// The three PID fields are enabled while Control is not 0.
inline bool pidFieldsEnabled(double control)
{
    return control != 0.0;
}

// "  mm:ss" normalised: blanks among the four digits become "0" from the right, minutes and
// seconds above 59 become 59. A text shorter than seven characters is padded with blanks first.
std::string normalizeMmSs(const std::string& text);

// The thickness and rate check boxes of sensors 1 to 4.
struct SensorChecks
{
    std::array<bool, 4> thickness{true, false, false, false};
    std::array<bool, 4> rate{true, false, false, false};
    std::array<bool, 4> rateEnabled{true, false, false, false};

    // The user ticked or cleared a box (k 0-based); `checked` is the box's new state. The rules
    // correct the boxes (at least one thickness and one rate sensor always stay).
    void thicknessClicked(int k, bool checked);
    void rateClicked(int k, bool checked);
};

// The Gas 1 field as a unit choice sets it.
struct GasFieldSetup
{
    double minimum = 0.0;
    double maximum = 0.0;
    double value = 0.0;
    bool scientific = false; // one decimal, scientific notation; else one decimal fixed
};
GasFieldSetup gas1FieldForUnit(bool mbar, double mfc1FullScale);
inline constexpr double kMbarGasDefault = 0.0002;
inline constexpr double kMbarGasMaximum = 0.001;

// The co-deposition rows: the role panel, list state and source label of sensors 1 to 4.
enum class RolePanel
{
    Hidden,
    Thickness, // "Thickness Ctrl", lime
    OwnRate    // the material's own name
};
inline constexpr const char* kThicknessRole = "Th Xtal";

struct CoDepositionRows
{
    std::array<RolePanel, 4> panel{};
    std::array<bool, 4> listEnabled{};
    std::array<bool, 4> listOwnRateColour{}; // the list takes the own-rate panel's colour
    std::array<std::vector<std::string>, 4> list;
    std::array<std::string, 4> choice; // empty: no selection
    std::array<std::string, 4> label;  // the source number of the row's material
    std::array<std::string, 4> tooling{"100.0", "100.0", "100.0", "100.0"};
    bool sensorsTabVisible = true;
    bool sourceEnabled = true;
    bool buttonsEnabled = true;

    // Empties the tab (no panel, empty disabled lists, toolings 100).
    void reset();
    // Sensor button of row k (0-based); `sourceText` is the Source field's text.
    void sensorButton(int k, const std::string& sourceText);
    // The candidates of row k's list as built when it receives the focus. `materials` are the
    // checked materials in list order; `sourceOf` and `rolesOf` read a material's file
    // (source number, rounded; its four roles). The remembered choice is kept when still offered;
    // an empty list is disabled.
    void buildList(int k, const std::vector<std::string>& materials,
                   const std::function<int(const std::string&)>& sourceOf,
                   const std::function<std::array<std::string, 4>(const std::string&)>& rolesOf);
    // The user chose `material` in row k, whose file holds `source`.
    void choose(int k, const std::string& material, double source);
    // True while at least two source labels are filled.
    bool definesCoDeposition() const;
    int shownPanels() const;
};

// The source number as a label shows it: the shortest decimal form.
std::string shortestNumberText(double value);
