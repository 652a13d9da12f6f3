#pragma once

#include "common/Errors.h"

// Input an engine cannot compute with (a grid of fewer than two points, a profile without
// sampling, counts beyond the arrays); the text says what to change.
class EngineInputError : public StratavueError
{
public:
    using StratavueError::StratavueError;
};

// num / den; a zero denominator throws MathError("Division by zero").
inline double quotient(double num, double den)
{
    if (den == 0.0)
        throw MathError("Division by zero");
    return num / den;
}
