/*
 * Checks that the shared help viewer shows a topic's own page when the help folder has one and
 * index.html otherwise, using temporary data folders that replace the configured ones for the
 * test.
 */
#include "ui/HelpViewer.h"

#include "common/DataFolders.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(HelpViewer, TopicPageOrTheContentsWhenATopicHasNone)
{
    QTemporaryDir dir;
    const DataFolders previous = dataFolders();
    setDataFolders(deriveDataFolders(dir.path().toStdString()));
    QDir().mkpath(QString::fromStdString(dataFolders().HelpFolder));
    // Only topic 400 gets a page here, so 702 has to fall back.
    for (const char* page : {"index.html", "400.html"}) {
        QFile file(QString::fromStdString(dataFolders().HelpFolder) + page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body>page</body></html>");
    }

    HelpViewer& viewer = HelpViewer::instance();
    viewer.showTopic(400);
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_TRUE(viewer.currentPage().endsWith("/help/400.html"));
    viewer.showTopic(702);
    EXPECT_TRUE(viewer.currentPage().endsWith("/help/index.html"));
    viewer.close();
    setDataFolders(previous);
}
