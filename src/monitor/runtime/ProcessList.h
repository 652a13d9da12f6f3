#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Running processes as /proc lists them: the process name the kernel keeps (which a program may
// change for itself) and the file name of its executable where it can be read.
struct ProcessEntry
{
    int pid = 0;
    std::string name;       // /proc/<pid>/comm
    std::string executable; // file name of /proc/<pid>/exe; empty when it cannot be read
};

// Every process under procRoot; empty when the folder cannot be listed.
std::vector<ProcessEntry> runningProcesses(const std::filesystem::path& procRoot = "/proc");

// True when the upper-cased text occurs within the upper-cased name or executable file name of
// some process; false otherwise or when no list can be taken.
bool isProcessRunning(const std::string& text, const std::filesystem::path& procRoot = "/proc");

// True when some process's name or executable file name is exactly the text.
bool isProcessNamed(const std::string& name, const std::filesystem::path& procRoot = "/proc");

// True while the process runs (not ended, not a zombie waiting to be reaped).
bool isProcessAlive(long long pid, const std::filesystem::path& procRoot = "/proc");

// How a running process was started: its working folder and its arguments after the program's
// own name. Empty when the process has ended or its entries cannot be read.
struct ProcessCommandLine
{
    std::filesystem::path workingFolder;
    std::vector<std::string> arguments;
};
std::optional<ProcessCommandLine> processCommandLine(long long pid, const std::filesystem::path& procRoot = "/proc");

// The controller simulator program beside the stratavue executable (in the program folder).
std::filesystem::path simulatorProgramPath();
