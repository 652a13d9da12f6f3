#pragma once

#include "monitor/model/link/ServerLaunchOutcome.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QProcess;

// The controller simulator as the monitor starts, stops and restarts it. A start runs the program
// as a child whose "ready" line, exit status and standard error are collected through the process's
// signals, so that nothing waits on the window's thread: the caller looks at the outcome on its own
// ticks. A quit first notes how the running program was started (also when another program started
// it), so that the next start runs it with the same options and working folder; the socket name and
// probe port are always the monitor's own.
class ServerProgramProcess
{
public:
    ServerProgramProcess(std::filesystem::path program, std::filesystem::path stateFolder, std::string socketName,
                         std::uint16_t probePort);
    ~ServerProgramProcess();

    // Starts the program; empty when it was started, else why not (the outcome then says more).
    std::string launch();
    ServerLaunchOutcome outcome() const;
    // Notes how the running program was started and asks it to quit.
    void quit();
    // True once the program asked to quit has ended (or none was known to run).
    bool hasExited() const;
    // The arguments the next start passes.
    std::vector<std::string> launchArguments() const;

private:
    void collectOutput();
    void stopProcess();
    void collectErrors();

    std::filesystem::path m_program;
    std::filesystem::path m_stateFolder;
    std::string m_socketName;
    std::uint16_t m_probePort;
    // How the program last ran, when known: its options and working folder.
    std::vector<std::string> m_arguments;
    std::filesystem::path m_workingFolder;
    bool m_argumentsKnown = false;
    long long m_quitPid = 0;

    std::unique_ptr<QProcess> m_process;
    std::string m_output;
    std::string m_errors;
    bool m_ready = false;
    std::string m_failure;
};

// Why the program cannot be started, in the system's words ("permission denied", "no such file or
// directory"); empty when it can.
std::string programStartProblem(const std::filesystem::path& program);

// The arguments with the socket name and probe port set to the given ones.
std::vector<std::string> withLinkArguments(std::vector<std::string> arguments, const std::string& socketName,
                                           std::uint16_t probePort);
