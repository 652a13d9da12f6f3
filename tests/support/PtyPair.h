/*
 * Runs socat as a child process for the object's lifetime and takes the paths of its two linked
 * terminals from its log, so start() must succeed before first() and second() are used.
 */
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

// A socat pseudo-terminal pair; the two device paths once socat has made them.
class PtyPair
{
public:
    bool start()
    {
        const QString socat = QStandardPaths::findExecutable("socat");
        if (socat.isEmpty())
            return false;
        m_socat.setProgram(socat);
        // The doubled -d makes socat log its notices, among them the "PTY is" lines parsed below.
        m_socat.setArguments({"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
        m_socat.start();
        if (!m_socat.waitForStarted(5000))
            return false;
        QByteArray log;
        const QRegularExpression device("PTY is (\\S+)");
        const QDeadlineTimer deadline(5000);
        while (m_devices.size() < 2 && !deadline.hasExpired()) {
            m_socat.waitForReadyRead(50);
            log += m_socat.readAllStandardError();
            // Each pass matches the whole log again; without clearing, one path seen twice would
            // end the wait.
            m_devices.clear();
            auto it = device.globalMatch(QString::fromUtf8(log));
            while (it.hasNext())
                m_devices << it.next().captured(1);
        }
        return m_devices.size() >= 2;
    }
    ~PtyPair()
    {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000))
            m_socat.kill();
        // Reaps a killed socat before m_socat is destroyed.
        m_socat.waitForFinished(1000);
    }
    // Empty, not an error, while the path is unknown.
    QString first() const { return m_devices.value(0); }
    QString second() const { return m_devices.value(1); }

private:
    QProcess m_socat;
    QStringList m_devices;
};

inline bool hasSocat()
{
    return !QStandardPaths::findExecutable("socat").isEmpty();
}
