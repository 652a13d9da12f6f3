#pragma once

#include "monitor/model/link/ProcessCheck.h"

#include <filesystem>
#include <string>

// Whether a server program runs: the controller simulator (asked by its program name) counts as running when
// its control socket (the one the link set-up holds) answers "status", since a process list would also show
// the simulators other sessions started; any other program by the process list.
class ServerProcessCheck : public ProcessCheck
{
public:
    explicit ServerProcessCheck(std::string simulatorSocketName, std::filesystem::path procRoot = "/proc");
    bool IsProcessRunning(const std::string& name) override;

private:
    std::string m_socketName;
    std::filesystem::path m_procRoot;
};
