#include "monitor/runtime/ServerProgramProcess.h"

#include "link/socket/LinkControl.h"
#include "monitor/runtime/ProcessList.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr int kControlTimeoutMs = 1000;
constexpr int kTerminateWaitMs = 3000;
// What is kept of the program's standard error: its last characters.
constexpr std::size_t kErrorTail = 600;

// The value after "name=" in a status reply; empty when it has none.
std::string statusValue(const std::string& status, const std::string& name)
{
    const std::string key = name + "=";
    std::size_t at = 0;
    while (at < status.size()) {
        const auto end = status.find('\n', at);
        const std::string line = status.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.starts_with(key))
            return line.substr(key.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

// The system's text for an error number, starting in lower case to continue a sentence
// ("permission denied"). The usual ones are spelled here so that the message reads the same in
// every locale.
std::string systemReason(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "permission denied";
    case ENOENT:
        return "no such file or directory";
    case EISDIR:
        return "is a directory";
    case ENOTDIR:
        return "not a directory";
    default:
        break;
    }
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// Standard error as one line of text: lines joined by "; ", other control characters blanked.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            if (!out.empty() && !out.ends_with("; "))
                out += "; ";
        } else {
            out += std::iscntrl(static_cast<unsigned char>(c)) != 0 ? ' ' : c;
        }
    }
    // Trailing separators and blanks go whole: a "; " cut to its blank would leave a stray ';'.
    while (out.ends_with("; ") || out.ends_with(' '))
        out.erase(out.size() - (out.ends_with("; ") ? 2 : 1));
    return out;
}

} // namespace

std::string programStartProblem(const std::filesystem::path& program)
{
    // The system's own reason, as a start would meet it: missing, a folder, not executable.
    std::error_code error;
    const auto status = std::filesystem::status(program, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return systemReason(ENOENT);
    if (error)
        return systemReason(error.value());
    if (std::filesystem::is_directory(status))
        return systemReason(EISDIR);
    if (::access(program.c_str(), X_OK) != 0)
        return systemReason(errno);
    return {};
}

std::vector<std::string> withLinkArguments(std::vector<std::string> arguments, const std::string& socketName,
                                           std::uint16_t probePort)
{
    const auto set = [&](const std::string& option, const std::string& value) {
        const auto it = std::find(arguments.begin(), arguments.end(), option);
        if (it != arguments.end() && it + 1 != arguments.end()) {
            *(it + 1) = value;
            return;
        }
        arguments.push_back(option);
        arguments.push_back(value);
    };
    set("--socket", socketName);
    set("--probe-port", std::to_string(probePort));
    return arguments;
}

ServerProgramProcess::ServerProgramProcess(std::filesystem::path program, std::filesystem::path stateFolder,
                                           std::string socketName, std::uint16_t probePort)
    : m_program(std::move(program)), m_stateFolder(std::move(stateFolder)), m_socketName(std::move(socketName)),
      m_probePort(probePort)
{
}

ServerProgramProcess::~ServerProgramProcess()
{
    stopProcess();
}

void ServerProgramProcess::stopProcess()
{
    if (!m_process)
        return;
    m_process->disconnect();
    // A program still running is asked to end as on SIGTERM, so that it keeps its state.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(kTerminateWaitMs))
            m_process->kill();
    }
    m_process.reset();
}

std::vector<std::string> ServerProgramProcess::launchArguments() const
{
    if (m_argumentsKnown)
        return withLinkArguments(m_arguments, m_socketName, m_probePort);
    return {"--socket", m_socketName, "--state-dir", m_stateFolder.string(), "--probe-port",
            std::to_string(m_probePort)};
}

std::string ServerProgramProcess::launch()
{
    const QString program = QString::fromStdString(m_program.string());
    if (const std::string why = programStartProblem(m_program); !why.empty())
        return "the program " + m_program.string() + " could not be started: " + why;
    // A program asked to quit that is still there goes now.
    stopProcess();
    m_output.clear();
    m_errors.clear();
    m_failure.clear();
    m_ready = false;

    m_process = std::make_unique<QProcess>();
    QProcess* process = m_process.get();
    QStringList arguments;
    for (const std::string& a : launchArguments())
        arguments << QString::fromStdString(a);
    process->setProgram(program);
    process->setArguments(arguments);
    if (m_argumentsKnown && !m_workingFolder.empty())
        process->setWorkingDirectory(QString::fromStdString(m_workingFolder.string()));
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { collectOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [this] { collectErrors(); });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            m_failure = "the program " + m_program.string() +
                        " could not be started: " + process->errorString().toStdString();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [this](int exitCode, QProcess::ExitStatus status) {
                         collectOutput();
                         collectErrors();
                         std::string text = status == QProcess::CrashExit
                                                ? "the program ended abnormally"
                                                : "the program ended with exit status " + std::to_string(exitCode);
                         const std::string errors = oneLine(m_errors);
                         if (!errors.empty())
                             text += ": " + errors;
                         m_failure = text;
                     });
    process->start();
    return {};
}

void ServerProgramProcess::collectOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput().toStdString();
    if (m_output.starts_with("ready\n") || m_output.find("\nready\n") != std::string::npos)
        m_ready = true;
    // Only the line in progress is needed once the program is known to be ready.
    if (m_ready)
        m_output.clear();
}

void ServerProgramProcess::collectErrors()
{
    if (!m_process)
        return;
    m_errors += m_process->readAllStandardError().toStdString();
    if (m_errors.size() > kErrorTail)
        m_errors.erase(0, m_errors.size() - kErrorTail);
}

ServerLaunchOutcome ServerProgramProcess::outcome() const
{
    if (!m_failure.empty())
        return {ServerLaunchOutcome::Phase::Failed, m_failure};
    if (m_ready)
        return {ServerLaunchOutcome::Phase::Running, {}};
    if (!m_process)
        return {ServerLaunchOutcome::Phase::Failed, "the program was not started"};
    return {ServerLaunchOutcome::Phase::Starting, {}};
}

void ServerProgramProcess::quit()
{
    m_quitPid = 0;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_quitPid = m_process->processId();
    } else if (const auto reply = sendLinkControl(m_socketName, {"status"}, kControlTimeoutMs);
               reply && reply->succeeded) {
        // A program another one started: how it was started is read from the process table.
        try {
            m_quitPid = std::stoll(statusValue(reply->text, "pid"));
        } catch (const std::exception&) {
            m_quitPid = 0;
        }
        if (const auto line = processCommandLine(m_quitPid)) {
            m_arguments = line->arguments;
            m_workingFolder = line->workingFolder;
            m_argumentsKnown = true;
        }
    }
    sendLinkControl(m_socketName, {"quit"}, kControlTimeoutMs);
}

bool ServerProgramProcess::hasExited() const
{
    if (m_quitPid <= 0)
        return true;
    if (m_process && m_process->processId() == m_quitPid)
        return m_process->state() == QProcess::NotRunning;
    return !isProcessAlive(m_quitPid);
}
