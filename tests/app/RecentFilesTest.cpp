/*
 * Checks the recent-files list against the ini file behind it. Each test gets a fresh temporary
 * ini path, and the fixture reads that file back through a QSettings object of its own, so that
 * the list in memory and the stored values can be compared. The tests add, remove, load and limit
 * entries, and choose one from a menu.
 */
#include "app/RecentFiles.h"

#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecentFilesTest : public testing::Test
{
protected:
    QString ini() const { return dir.filePath("recent.ini"); }
    QStringList stored() const
    {
        QSettings settings(ini(), QSettings::IniFormat);
        settings.beginGroup("MRU");
        QStringList values;
        // Keys are numbered from 1 and reading stops at the first missing one, so values behind a
        // gap would not show up here.
        for (int i = 1; settings.contains(QString("MRU%1").arg(i)); ++i)
            values << settings.value(QString("MRU%1").arg(i)).toString();
        return values;
    }

    QTemporaryDir dir;
};

TEST_F(RecentFilesTest, AddingPutsThePathOnTopOnceAndStoresTheList)
{
    RecentFiles recent(ini());
    recent.add("/d/a.svu");
    recent.add("/d/b.rst");
    // The empty path is ignored; the second add of a.svu then turns b, a into a, b.
    recent.add("");
    recent.add("/d/a.svu");
    EXPECT_EQ(recent.entries(), (QStringList{"/d/a.svu", "/d/b.rst"}));
    EXPECT_EQ(stored(), recent.entries());

    RecentFiles reloaded(ini());
    reloaded.load();
    EXPECT_EQ(reloaded.entries(), recent.entries());
    EXPECT_EQ(RecentFiles::displayName("/d/a.svu"), "a.svu");
}

TEST_F(RecentFilesTest, MaximumDropsTheOldestEntries)
{
    RecentFiles recent(ini());
    recent.setMaxItems(100);
    for (int i = 1; i <= 15; ++i)
        recent.add(QString("/d/f%1.svu").arg(i));
    ASSERT_EQ(recent.entries().size(), 15);

    recent.setMaxItems(10);
    EXPECT_EQ(recent.entries().size(), 10);
    EXPECT_EQ(recent.entries().front(), "/d/f15.svu");
    EXPECT_EQ(recent.entries().back(), "/d/f6.svu");
    // Values MRU11 .. MRU15 are gone from the store, not only from memory.
    EXPECT_EQ(stored(), recent.entries());
    QSettings settings(ini(), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("MRU/MRU11"));

    // The settings allow 10 to 100 entries.
    recent.setMaxItems(0);
    EXPECT_EQ(recent.maxItems(), 10);
    recent.setMaxItems(500);
    EXPECT_EQ(recent.maxItems(), 100);
}

TEST_F(RecentFilesTest, LoadReadsUpToTheMaximumInOrder)
{
    {
        // The scope ends the writer, which flushes the ini file before the list loads it.
        QSettings settings(ini(), QSettings::IniFormat);
        for (int i = 1; i <= 12; ++i)
            settings.setValue(QString("MRU/MRU%1").arg(i), QString("/d/f%1.rtf").arg(i));
    }
    RecentFiles recent(ini());
    recent.load();
    EXPECT_EQ(recent.entries().size(), RecentFiles::DefaultMaxItems);
    EXPECT_EQ(recent.entries().front(), "/d/f1.rtf");

    // Entries 11 and 12 survived the shorter load in the store, so a second load finds all 12.
    recent.setMaxItems(20);
    recent.load();
    EXPECT_EQ(recent.entries().size(), 12);
    EXPECT_EQ(recent.entries().back(), "/d/f12.rtf");
}

TEST_F(RecentFilesTest, RemovingAnEntryAndChoosingFromTheMenu)
{
    RecentFiles recent(ini());
    recent.add("/d/c.msd");
    recent.add("/d/b.rst");
    recent.add("/d/a.svu");
    recent.remove(0);
    recent.remove(0);
    // The two removals at index 0 take a and b; index 7 is out of range and changes nothing.
    recent.remove(7);
    EXPECT_EQ(recent.entries(), QStringList{"/d/c.msd"});
    EXPECT_EQ(stored(), QStringList{"/d/c.msd"});

    recent.add("/x/y/Notes.rtf");
    QMenu menu;
    QString chosen;
    recent.fillMenu(&menu, [&](const QString& path) { chosen = path; });
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "Notes.rtf");
    menu.actions()[1]->trigger();
    EXPECT_EQ(chosen, "/d/c.msd");
}

} // namespace
