#pragma once

#include <algorithm>
#include <map>
#include <string>

// What the run has shown on the manual source panel and the run panel's selectors, by the
// controls' window names: each read-out's text, each up-down's position and each control's
// enabled state. The parts that show them write here first, and the operator's moves of an
// up-down are recorded here, so that the run decides from this and never reads a widget back.
struct PanelState
{
    std::map<std::string, std::string> texts;
    std::map<std::string, int> positions;
    std::map<std::string, bool> enabled;
    std::map<std::string, int> maxima;

    // An up-down's position stays within its range, as the control keeps it: from 1 (the power
    // up-down UD3 from -1) to its maximum, once one was set.
    void setPosition(const std::string& upDown, int position)
    {
        position = std::max(position, minimum(upDown));
        if (const auto it = maxima.find(upDown); it != maxima.end())
            position = std::min(position, it->second);
        positions[upDown] = position;
    }
    void setMaximum(const std::string& upDown, int maximum)
    {
        maxima[upDown] = maximum;
        if (const auto it = positions.find(upDown); it != positions.end())
            it->second = std::min(it->second, maximum);
    }
    static int minimum(const std::string& upDown) { return upDown == "UD3" ? -1 : 1; }

    std::string text(const std::string& control) const
    {
        const auto it = texts.find(control);
        return it == texts.end() ? std::string() : it->second;
    }
    int position(const std::string& control) const
    {
        const auto it = positions.find(control);
        return it == positions.end() ? 0 : it->second;
    }
    bool isEnabled(const std::string& control) const
    {
        const auto it = enabled.find(control);
        return it != enabled.end() && it->second;
    }
};
