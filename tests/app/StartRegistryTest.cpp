/*
 * Checks what the program records in its settings key at each start: a run counter, the first
 * access time and the data folders. One test runs the start twice through the per-user key, the
 * other passes in an ini file with a damaged counter. Both work in a temporary directory.
 */
#include "app/StartRegistry.h"

#include "support/ProgramFolderCopy.h"

#include <gtest/gtest.h>

namespace {

QSettings userKey()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ulmar Vurazo", "Stratavue");
}

} // namespace

TEST(StartRegistry, CountsExecutionsAndKeepsTheFirstAccessTime)
{
    QTemporaryDir dir;
    // The paths are redirected before any QSettings object exists, because setPath does not affect
    // objects already created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("user"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir.filePath("system"));
    const DataFolders folders = deriveDataFolders("/opt/stratavue");

    writeStartRegistryValues(folders);
    QString firstAccess;
    {
        // The inner scope destroys this object before the second start, which writes the changed
        // time out first.
        QSettings key = userKey();
        key.beginGroup("Stratavue V2.5");
        EXPECT_EQ(key.value("AppNumberOfExecutions").toString(), "1");
        firstAccess = key.value("AppFirstAccessTime").toString();
        EXPECT_FALSE(firstAccess.isEmpty());
        EXPECT_EQ(key.value("AppFolder").toString(), "/opt/stratavue/");
        EXPECT_EQ(key.value("DMMC_FilesFolder").toString(), "/opt/stratavue/DATA/DEMOMA/demoms/");
        // A marker replaces the real time. Two starts within the same second could give equal
        // times, but "earlier" survives only if the value is not rewritten.
        key.setValue("AppFirstAccessTime", "earlier");
    }
    writeStartRegistryValues(folders);
    QSettings key = userKey();
    key.beginGroup("Stratavue V2.5");
    EXPECT_EQ(key.value("AppNumberOfExecutions").toString(), "2");
    EXPECT_EQ(key.value("AppFirstAccessTime").toString(), "earlier");
}

// "many" cannot be counted up, so writing stops there. The first access time comes before the
// counter and is present; the values after it are missing, and the counter keeps its text.
TEST(StartRegistry, CountThatIsNotANumberEndsTheKeySilently)
{
    QTemporaryDir dir;
    QSettings key(dir.filePath("key.ini"), QSettings::IniFormat);
    key.setValue("AppNumberOfExecutions", "many");
    writeStartRegistryValues(key, deriveDataFolders("/opt/stratavue"));
    EXPECT_EQ(key.value("AppNumberOfExecutions").toString(), "many");
    EXPECT_TRUE(key.contains("AppFirstAccessTime"));
    EXPECT_FALSE(key.contains("AppnLastAccessTime"));
    EXPECT_FALSE(key.contains("AppFolder"));
}
