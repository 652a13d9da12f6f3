#pragma once

#include <string>

// What became of a start of the controller's server program: still starting, running (it said it
// is ready), or ended, with the program's own reason (its exit status and what it wrote on
// standard error).
struct ServerLaunchOutcome
{
    enum class Phase
    {
        Starting,
        Running,
        Failed,
    };
    Phase phase = Phase::Running;
    std::string reason;
};
