#pragma once

#include "common/Errors.h"
#include "core/vurazo/MaterialErrors.h"

#include <string>

// A design file the reader refuses. format(): the file does not have the design layout (shown as
// an error box); otherwise a medium or material is missing or no longer covers the design
// (shown as an information box).
class DesignFileRefused : public StratavueError
{
public:
    enum class Reason
    {
        Format,
        MediumMissing,
        MediumOutOfRange,
        MaterialMissing,
        MaterialOutOfRange
    };

    DesignFileRefused(Reason reason, const std::string& message) : StratavueError(message), m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }
    bool format() const { return m_reason == Reason::Format; }

private:
    Reason m_reason;
};

// A medium or a change of the design wavelengths that the range checks refuse; the text is the
// warning to show.
class DesignRangeRefused : public StratavueError
{
public:
    using StratavueError::StratavueError;
};
