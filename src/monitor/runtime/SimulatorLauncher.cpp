/*
 * Starts the companion server as a detached process and asks a link server to quit over its
 * control socket, keeping no process object between the two.
 */
#include "monitor/runtime/SimulatorLauncher.h"

#include "link/socket/LinkControl.h"
#include "monitor/runtime/ProcessList.h"

#include <QProcess>
#include <QStringList>

namespace {

std::int64_t startDetached(const QStringList& arguments)
{
    qint64 pid = 0;
    const QString program = QString::fromStdString(simulatorProgramPath().string());
    // A failed start is reported as 0 instead of a process id.
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return 0;
    return pid;
}

} // namespace

std::int64_t startCompanionServer(const std::filesystem::path& settingsFile, const std::string& socketName)
{
    return startDetached({"--companion", "--socket", QString::fromStdString(socketName), "--settings",
                          QString::fromStdString(settingsFile.string())});
}

bool quitLinkServer(const std::string& socketName)
{
    const auto reply = sendLinkControl(socketName, {"quit"});
    // A reply alone is not enough: it must have succeeded and read exactly "ok".
    return reply && reply->succeeded && reply->text == "ok";
}
