#pragma once

#include <string>

// Whether a server program runs on this computer. The runtime implements it over the process list
// and, for the controller simulator, its control socket; tests use fakes.
class ProcessCheck
{
public:
    virtual ~ProcessCheck() = default;
    // True when a program whose file name contains the name (case ignored) runs.
    virtual bool IsProcessRunning(const std::string& name) = 0;
};
