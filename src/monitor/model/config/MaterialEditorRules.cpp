/*
 * Holds the input rules of the material editor apart from any widgets: field limits, the order of
 * focus, time entry, and the checks and panels for sensors. Each click handler changes plain state
 * arrays, indexed 0 to 3 by sensor. In CoDepositionRows the source labels link the steps:
 * sensorButton and choose set them, buildList reads them to leave out sources in use, and
 * definesCoDeposition counts them.
 */
#include "monitor/model/config/MaterialEditorRules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <set>

MaterialFieldLimits materialFieldLimits(MaterialField field)
{
    // The enum value is the index, so the rows must stand in the order of MaterialField.
    static const std::array<MaterialFieldLimits, kMaterialFieldCount> limits{{
        {0.1, 999, 1, 29},   // Deposition Rate
        {0.1, 99.999, 3, 1}, // Density
        {0.1, 9.999, 3, 2},  // Z - Ratio
        {1, 6, 0, 3},        // Source
        {0, 1, 0, 4},        // Control
        {0, 99.999, 3, 5},   // Proportional Gain
        {0, 99.99, 2, 6},    // Integral / Reset Time
        {0, 99.99, 2, 7},    // Derivative Time
        {10, 400, 1, 8},     // Master Tooling
        {0, 9, 0, 9},        // Crystal Quality
        {0, 9, 0, 10},       // Crystal Stability
        {1, 99.9, 1, 11},    // Maximum Power
        {0, 99.9, 1, 12},    // Soak Power 1
        {0, 0, 0, 1, true},  // Rise Time 1
        {0, 0, 0, 2, true},  // Soak Time 1
        {0, 99.9, 1, 13},    // Soak Power 2
        {0, 0, 0, 3, true},  // Rise Time 2
        {0, 0, 0, 4, true},  // Soak Time 2
        {0, 99.9, 1, 14},    // Soak Power 3
        {0, 0, 0, 5, true},  // Rise Time 3
        {0, 0, 0, 6, true},  // Soak Time 3
        {0, 99.9, 1, 15},    // Idle Power
        {0, 0, 0, 7, true},  // Idle Ramp Time
        {1, 2, 0, 16},       // Last Xtal Fail
    }};
    return limits[static_cast<int>(field)];
}

std::optional<MaterialField> nextMaterialField(MaterialField from,
                                               const std::array<bool, kMaterialFieldCount>& enabled)
{
    int i = static_cast<int>(from);
    // Past the end the walk restarts at Density; Deposition Rate is reached only from Last Xtal Fail.
    for (int step = 0; step < 2 * kMaterialFieldCount; ++step) {
        // Step 0 can meet the last field only when the walk started there, and only then does it
        // go to index 0. Any later wrap goes to index 1. If Deposition Rate alone is enabled, a
        // walk from any field but the last finds nothing.
        if (i == kMaterialFieldCount - 1)
            i = step == 0 ? 0 : 1;
        else
            ++i;
        if (enabled[i])
            return static_cast<MaterialField>(i);
    }
    return std::nullopt;
}

// Works on a seven-character mask with minutes at positions 2 and 3, the colon at 4 and seconds at
// 5 and 6. Empty input becomes "  00:00", and "  75: 5" becomes "  59:05".
std::string normalizeMmSs(const std::string& input)
{
    std::string text = input;
    if (text.size() < 7)
        text.resize(7, ' ');
    if (text[4] == ' ')
        text[4] = ':'; // the mask's literal colon
    const std::array<std::size_t, 4> digits{2, 3, 5, 6};
    for (;;) {
        auto blank =
            std::find_if(digits.rbegin(), digits.rend(), [&](std::size_t p) { return text[p] == ' '; });
        if (blank == digits.rend())
            break;
        text[*blank] = '0';
    }
    auto clamp = [&](std::size_t p) {
        // Both characters must be digits before the pair is capped at 59; other characters are
        // left as typed.
        const bool numeric = std::isdigit(static_cast<unsigned char>(text[p])) &&
                             std::isdigit(static_cast<unsigned char>(text[p + 1]));
        if (numeric && (text[p] - '0') * 10 + (text[p + 1] - '0') > 59) {
            text[p] = '5';
            text[p + 1] = '9';
        }
    };
    clamp(2);
    clamp(5);
    return text;
}

// Keeps at least one thickness sensor checked. Unchecking the last one checks it again and makes
// it the sole rate sensor as well.
void SensorChecks::thicknessClicked(int k, bool checked)
{
    thickness[k] = checked;
    if (checked) {
        rateEnabled[k] = true;
        return;
    }
    auto otherThickness = [&]() {
        for (int j = 0; j < 4; ++j)
            if (j != k && thickness[j])
                return j;
        return -1;
    };
    const int other = otherThickness();
    if (other < 0) {
        thickness[k] = true;
        for (int j = 0; j < 4; ++j) {
            rate[j] = j == k;
            rateEnabled[j] = j == k;
        }
        return;
    }
    bool otherRate = false;
    for (int j = 0; j < 4; ++j)
        otherRate = otherRate || (j != k && rate[j]);
    // Sensor k is about to lose its rate check, so if no other sensor has one, the rate passes to
    // the lowest-numbered remaining thickness sensor. With thickness on 0 and 2 and rate on 0
    // alone, unchecking 0 moves the rate to 2.
    if (!otherRate) {
        rate[other] = true;
        rateEnabled[other] = true;
    }
    rate[k] = false;
    rateEnabled[k] = false;
}

void SensorChecks::rateClicked(int k, bool checked)
{
    rate[k] = checked;
    if (checked)
        return;
    for (int j = 0; j < 4; ++j)
        if (j != k && rate[j])
            return;
    // No other rate sensor is checked, so the click is taken back and one always remains.
    rate[k] = true;
}

GasFieldSetup gas1FieldForUnit(bool mbar, double mfc1FullScale)
{
    if (mbar)
        return {0.0, kMbarGasMaximum, kMbarGasDefault, true};
    return {0.0, mfc1FullScale, 0.0, false};
}

// Leaves sensorsTabVisible and sourceEnabled as they are; only sensorButton and choose change
// those here.
void CoDepositionRows::reset()
{
    buttonsEnabled = true;
    for (int k = 0; k < 4; ++k) {
        panel[k] = RolePanel::Hidden;
        listEnabled[k] = false;
        listOwnRateColour[k] = false;
        list[k].clear();
        choice[k].clear();
        label[k].clear();
        tooling[k] = "100.0";
    }
}

int CoDepositionRows::shownPanels() const
{
    return static_cast<int>(
        std::count_if(panel.begin(), panel.end(), [](RolePanel p) { return p != RolePanel::Hidden; }));
}

bool CoDepositionRows::definesCoDeposition() const
{
    return std::count_if(label.begin(), label.end(), [](const std::string& l) { return !l.empty(); }) >= 2;
}

// The first panel opened becomes the thickness panel and the second an own-rate panel, which
// unlocks the lists of the other rows. With two already shown, a further button only clears its
// row's choice and label. Pressing the button of a shown own-rate panel closes that panel alone if
// others are open; otherwise all close.
void CoDepositionRows::sensorButton(int k, const std::string& sourceText)
{
    const int shown = shownPanels();
    if (panel[k] == RolePanel::Hidden) {
        if (shown == 0) {
            panel[k] = RolePanel::Thickness;
            listEnabled.fill(false);
            sensorsTabVisible = false;
            sourceEnabled = false;
        } else if (shown == 1) {
            panel[k] = RolePanel::OwnRate;
            listOwnRateColour[k] = true;
            for (int j = 0; j < 4; ++j)
                listEnabled[j] = j != k;
            label[k] = sourceText;
        } else {
            choice[k].clear();
            label[k].clear();
        }
        return;
    }
    if (shown > 1) {
        if (panel[k] == RolePanel::OwnRate) {
            panel[k] = RolePanel::Hidden;
            listOwnRateColour[k] = false;
        } else {
            panel.fill(RolePanel::Hidden);
            listOwnRateColour.fill(false);
            sensorsTabVisible = true;
            sourceEnabled = true;
        }
    } else {
        panel.fill(RolePanel::Hidden);
        listOwnRateColour.fill(false);
        sensorsTabVisible = true;
        sourceEnabled = true;
    }
    // Reached only after a panel was closed. Even when the thickness panel stays, all choices and
    // labels go, as they belonged to the pairing just ended.
    for (int j = 0; j < 4; ++j) {
        choice[j].clear();
        listEnabled[j] = false;
        label[j].clear();
    }
}

void CoDepositionRows::buildList(int k, const std::vector<std::string>& materials,
                                 const std::function<int(const std::string&)>& sourceOf,
                                 const std::function<std::array<std::string, 4>(const std::string&)>& rolesOf)
{
    const std::string keptChoice = choice[k];
    const std::string keptLabel = label[k];
    list[k].clear();
    choice[k].clear();
    // The row's own label is cleared before the taken sources are gathered, or its current
    // material would be shut out by its own source.
    label[k].clear();
    std::set<int> taken;
    for (const std::string& l : label) {
        // An empty label does not parse and leaves n at 0, so source 0 counts as taken whenever a
        // label is empty. A label "3" excludes materials of source 3.
        double n = 0.0;
        std::from_chars(l.data(), l.data() + l.size(), n);
        taken.insert(static_cast<int>(std::lround(n)));
    }
    for (const std::string& name : materials) {
        const auto roles = rolesOf(name);
        if (taken.count(sourceOf(name)) ||
            std::find(roles.begin(), roles.end(), kThicknessRole) != roles.end())
            continue;
        list[k].push_back(name);
    }
    if (std::find(list[k].begin(), list[k].end(), keptChoice) != list[k].end())
        choice[k] = keptChoice;
    // The label returns even when the former choice is no longer in the list.
    label[k] = keptLabel;
    if (list[k].empty())
        listEnabled[k] = false;
}

void CoDepositionRows::choose(int k, const std::string& material, double source)
{
    choice[k] = material;
    // Whole sources come out without decimals, so 2.0 gives "2", which buildList can parse back.
    label[k] = shortestNumberText(source);
    sensorsTabVisible = false;
}

std::string shortestNumberText(double value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
