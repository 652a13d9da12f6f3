/*
 * Answers questions about processes from the text files and links under a proc folder, which the
 * caller can replace by another one. The two searches by name take a fresh list each time, while
 * the functions given a pid read that process's own entries directly. A process may end between
 * any two reads, so an entry that cannot be read is treated as an ended process or an unknown
 * value, not as an error.
 */
#include "monitor/runtime/ProcessList.h"

#include "common/DataFolders.h"
#include "link/LinkEndpoint.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// The characters pass as unsigned char because toupper is undefined for negative values.
std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

bool isPidName(const std::string& s)
{
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::vector<ProcessEntry> runningProcesses(const std::filesystem::path& procRoot)
{
    std::vector<ProcessEntry> list;
    std::error_code ec;
    std::filesystem::directory_iterator it(procRoot, ec);
    if (ec)
        return list;
    for (const auto& entry : it) {
        // Other entries of the folder, such as "self", are not processes. At most nine digits are
        // accepted, so the largest number, 999999999, still fits an int and stoi cannot overflow.
        const std::string pidText = entry.path().filename().string();
        if (!isPidName(pidText) || pidText.size() > 9)
            continue;
        ProcessEntry p;
        p.pid = std::stoi(pidText);
        std::ifstream comm(entry.path() / "comm");
        if (!comm || !std::getline(comm, p.name))
            continue; // the process ended while the list was taken
        // An executable link that cannot be read, as is common for other users' processes, leaves
        // the field empty; the process stays in the list under its name.
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (!linkError) {
            p.executable = exe.filename().string();
            // A replaced executable reads "name (deleted)".
            const std::string deleted = " (deleted)";
            if (p.executable.size() > deleted.size() &&
                p.executable.compare(p.executable.size() - deleted.size(), deleted.size(), deleted) == 0)
                p.executable.resize(p.executable.size() - deleted.size());
        }
        list.push_back(std::move(p));
    }
    return list;
}

bool isProcessRunning(const std::string& text, const std::filesystem::path& procRoot)
{
    const std::string wanted = upper(text);
    for (const auto& p : runningProcesses(procRoot))
        if (upper(p.name).find(wanted) != std::string::npos ||
            upper(p.executable).find(wanted) != std::string::npos)
            return true;
    return false;
}

// The kernel cuts a program's comm name to 15 characters, so a longer name can match only through
// the executable's file name.
bool isProcessNamed(const std::string& name, const std::filesystem::path& procRoot)
{
    for (const auto& p : runningProcesses(procRoot))
        if (p.name == name || p.executable == name)
            return true;
    return false;
}

bool isProcessAlive(long long pid, const std::filesystem::path& procRoot)
{
    if (pid <= 0)
        return false;
    // The state follows the name in parentheses, which may itself hold blanks and parentheses.
    std::ifstream stat(procRoot / std::to_string(pid) / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return false;
    // The search runs from the end: in "42 (a) b) S 1" the last parenthesis is the one after b,
    // and two places further stands the state S.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    // Z is a zombie, X and x are dead; every other state, also stopped or sleeping, counts as
    // alive.
    return state != 'Z' && state != 'X' && state != 'x';
}

std::optional<ProcessCommandLine> processCommandLine(long long pid, const std::filesystem::path& procRoot)
{
    if (pid <= 0)
        return std::nullopt;
    const std::filesystem::path entry = procRoot / std::to_string(pid);
    std::ifstream file(entry / "cmdline", std::ios::binary);
    if (!file)
        return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::error_code ec;
    ProcessCommandLine line;
    // A link that cannot be read sets the error code, which is checked below together with an
    // empty command line, as a zombie has.
    line.workingFolder = std::filesystem::read_symlink(entry / "cwd", ec);
    if (bytes.empty() || ec)
        return std::nullopt;
    // The arguments end each with a NUL; the first is the program's own name.
    std::vector<std::string> words;
    // The NUL after the last argument ends the loop without adding an empty word, while an empty
    // argument in between is kept: "sim", NUL, NUL, "x", NUL gives "sim", "" and "x".
    std::size_t from = 0;
    while (from < bytes.size()) {
        const auto end = bytes.find('\0', from);
        words.push_back(bytes.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    // There is at least one word here, as empty contents have returned above.
    line.arguments.assign(words.begin() + 1, words.end());
    return line;
}

// The configured program folder comes first, then the folder of the running executable, which Qt
// knows only once an application object exists. With neither, the bare program name is returned,
// relative to the working folder.
std::filesystem::path simulatorProgramPath()
{
    std::filesystem::path folder = dataFolders().AppFolder;
    if (folder.empty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath().toStdString();
    return folder / svlink::kSimulatorProgramName;
}
