#pragma once

#include <QString>

#include <array>
#include <optional>

// Rules of the Setup window that need no window.

// numerator / denominator rounded to the nearest integer, halves to the even one (denominator > 0).
int roundHalfEven(int numerator, int denominator);

// The PDP quarter-wave time segment range [%] for a minimum layer thickness slider value (30 to 60
// hundredths of a quarter wave): 45 % to 65 % of it.
struct SegmentRange
{
    int minimum = 0;
    int maximum = 0;
};
SegmentRange pdpSegmentRange(int sliderValue);

// "0.40 QWOT." for slider value 40.
QString minThicknessText(int sliderValue);

// The index of the first user I/O name that is empty or blanks only.
std::optional<int> firstBlankName(const std::array<QString, 6>& names);

// The nice value of a priority choice: 0 Realtime, 1 High, 2 Normal.
int niceForPriority(int priorityIndex);
// Sets the program's process priority; false when the system refuses (lowering the nice value
// needs a privilege), which the caller ignores.
bool applyProcessPriority(int priorityIndex);
