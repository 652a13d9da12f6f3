#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

// A private copy of the built program folder (data folders and files, no executable) in a
// temporary folder, so that tests may break it; and QSettings kept in the same temporary folder.
class ProgramFolderCopy
{
public:
    ProgramFolderCopy()
    {
        const QDir source(QStringLiteral(SV_PROGRAM_DIR));
        QDirIterator it(source.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString relative = source.relativeFilePath(info.filePath());
            if (info.isDir())
                QDir().mkpath(path(relative));
            else if (!info.isExecutable() || relative.contains(QLatin1Char('/')))
                QFile::copy(info.filePath(), path(relative));
        }
        const QString settingsDir = m_dir.filePath(QStringLiteral("settings"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir + "/user");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, settingsDir + "/system");
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir + "/user");
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settingsDir + "/system");
    }

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    bool removeFolder(const QString& relative) const { return QDir(path(relative)).removeRecursively(); }
    // A local-socket name no other test or program uses.
    static QString uniqueInstanceName()
    {
        return QStringLiteral("sv-test-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }

private:
    QTemporaryDir m_dir;
};
