#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <memory>
#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <unistd.h>

// A wait's bound when it waits for an event of the program or another process: long enough only
// to catch one that never comes, so a busy machine, however slow, never fails the wait.
inline constexpr int kHangMs = 180000;

// Runs the event loop until the condition holds or the time is up; true when it held.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kHangMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A socket name no other test or test run uses.
inline QString uniqueSocketName(const char* label)
{
    static std::atomic<int> counter{0};
    return QString("sv-test-%1-%2-%3").arg(label).arg(::getpid()).arg(++counter);
}

// The simulator program started by a test: waits for its "ready" line, reads the ports it
// reports, stops it at the end of the test.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(QStringList arguments) : m_arguments(std::move(arguments)) {}
    ~SimulatorProcess() { stop(); }

    // Starts the program; false when it ends or does not report ready within the time.
    bool start(int timeoutMs = kHangMs)
    {
        m_output.clear();
        m_process.setProgram(SV_SIMULATOR);
        m_process.setArguments(m_arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(timeoutMs))
            return false;
        return waitUntil(
                   [this] {
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains("ready\n") || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               m_output.contains("ready\n");
    }
    // A "name=value" number the program printed at start, or -1.
    int reported(const QString& name) const
    {
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith(name.toUtf8() + "="))
                return line.mid(name.size() + 1).toInt();
        return -1;
    }
    // What one run of the control command line printed and its exit status (-1: it hung).
    struct ControlRun
    {
        QString output;
        QString errors;
        int exitCode = -1;
    };
    // Starts the program's control command line against this server, without waiting for it.
    static std::unique_ptr<QProcess> startControl(const QStringList& words, const QString& socketName)
    {
        auto ctl = std::make_unique<QProcess>();
        QStringList args{"--socket", socketName, "--ctl"};
        args += words;
        ctl->start(SV_SIMULATOR, args);
        return ctl;
    }
    // Runs the program's control command line against this server.
    static ControlRun controlRun(const QStringList& words, const QString& socketName)
    {
        const std::unique_ptr<QProcess> ctl = startControl(words, socketName);
        if (!ctl->waitForFinished(kHangMs)) {
            ctl->kill();
            ctl->waitForFinished(1000);
            return {};
        }
        return {QString::fromUtf8(ctl->readAllStandardOutput()), QString::fromUtf8(ctl->readAllStandardError()),
                ctl->exitStatus() == QProcess::NormalExit ? ctl->exitCode() : -1};
    }
    // The control command line's standard output.
    QString control(const QStringList& words, const QString& socketName) const
    {
        return controlRun(words, socketName).output;
    }
    // What the program printed on standard error so far.
    QByteArray errors() { return m_errors += m_process.readAllStandardError(); }
    bool waitForExit(int timeoutMs = kHangMs)
    {
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

private:
    QStringList m_arguments;
    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};
