#pragma once

#include "common/Errors.h"

// Input an engine cannot compute with (a grid of fewer than two points, a profile without
// sampling, counts beyond the arrays); the text says what to change.
class EngineInputError : public StratavueError
{
public:
    using StratavueError::StratavueError;
};
