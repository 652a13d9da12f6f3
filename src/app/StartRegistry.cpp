/*
 * Records each program start in the settings store, once machine-wide and once for the user. The
 * public overload opens the two keys in turn and hands each to the other overload, which updates
 * the counters and folder paths in whatever group is current. The two keys are counted separately,
 * so their execution numbers can differ.
 */
#include "app/StartRegistry.h"

#include <QDateTime>
#include <QLocale>
#include <QSettings>

namespace {

QString nowText()
{
    return QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

} // namespace

void writeStartRegistryValues(QSettings& key, const DataFolders& folders)
{
    if (!key.contains("AppFirstAccessTime"))
        key.setValue("AppFirstAccessTime", nowText());
    // A missing count is treated as 0, so the first start stores 1.
    int executions = 0;
    if (key.contains("AppNumberOfExecutions")) {
        bool ok = false;
        executions = key.value("AppNumberOfExecutions").toString().trimmed().toInt(&ok);
        // By now the first access time may already be written, while the count, last access time
        // and folders keep their old values.
        if (!ok)
            return;
    }
    key.setValue("AppNumberOfExecutions", QString::number(executions + 1));
    key.setValue("AppnLastAccessTime", nowText());
    const std::pair<const char*, const std::string*> values[] = {
        {"AppFolder", &folders.AppFolder},
        {"AppFilesFolder", &folders.AppFilesFolder},
        {"MaterialFilesFolder", &folders.MaterialFilesFolder},
        {"SubstrateFilesFolder", &folders.SubstrateFilesFolder},
        {"MC_FilesFolder", &folders.MC_FilesFolder},
        {"DM_MaterialFilesFolder", &folders.DM_MaterialFilesFolder},
        {"DMMC_FilesFolder", &folders.DMMC_FilesFolder},
    };
    for (const auto& [name, path] : values)
        key.setValue(name, QString::fromStdString(*path));
}

void writeStartRegistryValues(const DataFolders& folders)
{
    {
        // The inner block destroys this object, which flushes its changes, before the user's key
        // is opened.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Ulmar Vurazo", "Stratavue V2.5");
        if (machine.isWritable())
            writeStartRegistryValues(machine, folders);
    }
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, "Ulmar Vurazo", "Stratavue");
    user.beginGroup("Stratavue V2.5");
    writeStartRegistryValues(user, folders);
    user.endGroup();
}
