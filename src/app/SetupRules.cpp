/*
 * Pure calculations behind the Setup window's choices, plus the one system call that applies the
 * chosen process priority.
 */
#include "app/SetupRules.h"

#include <sys/resource.h>

int roundHalfEven(int numerator, int denominator)
{
    int quotient = numerator / denominator;
    int remainder = numerator % denominator;
    // Division truncates toward zero, so a negative remainder is shifted into 0..denominator-1.
    // For -7 / 2, -3 rest -1 becomes -4 rest 1, and the tie stays at the even -4.
    if (remainder < 0) {
        remainder += denominator;
        --quotient;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

SegmentRange pdpSegmentRange(int sliderValue)
{
    // Slider 30 gives 13.5 and 19.5, which round to the even 14 and 20.
    return {roundHalfEven(sliderValue * 45, 100), roundHalfEven(sliderValue * 65, 100)};
}

QString minThicknessText(int sliderValue)
{
    // The value is appended without padding, so it must have two digits to read as hundredths.
    return QStringLiteral("0.") + QString::number(sliderValue) + QStringLiteral(" QWOT.");
}

std::optional<int> firstBlankName(const std::array<QString, 6>& names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].trimmed().isEmpty())
            return static_cast<int>(i);
    }
    return std::nullopt;
}

int niceForPriority(int priorityIndex)
{
    switch (priorityIndex) {
    case 0:
        return -15; // Realtime
    case 1:
        return -5; // High
    default:
        return 0; // Normal
    }
}

bool applyProcessPriority(int priorityIndex)
{
    return ::setpriority(PRIO_PROCESS, 0, niceForPriority(priorityIndex)) == 0;
}
