#pragma once

// A typo in a grid cell met as a user meets it, with the program's real message boxes: a value
// typed first is taken; a click on the cell, the typo and Tab give its message once and the cell
// shows that value still; a click, the correction and Return take the correction; a click, another
// typo and Escape leave the cell as it is without a message, and the grid keeps the keyboard.
#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/RealMessageBoxes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

struct RefusedCellEntry
{
    QString first;
    QString typo;
    QString message; // the refusal, as the box says it
    QString correction;
    QString shownCorrected; // the cell's text once the correction is taken
};

inline void typeRefusedThenCorrectedThenCancelled(QAbstractItemView& view, const QModelIndex& cell,
                                                  const RefusedCellEntry& entry, RealMessageBoxes& boxes)
{
    const auto shown = [&view, &cell] { return view.model()->data(cell).toString(); };
    const std::size_t earlier = boxes.texts().size();
    desktop::clickCell(view, cell);
    desktop::type(entry.first);
    desktop::enter();
    const QString before = shown();
    ASSERT_FALSE(before.isEmpty()) << "the first value is taken";
    ASSERT_EQ(boxes.texts().size(), earlier);

    // SV_SCREENSHOT_DIR keeps a picture of the screen with the refusal up.
    if (const char* dir = std::getenv("SV_SCREENSHOT_DIR")) {
        const QString test =
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        const QString file =
            QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir), test).arg(earlier);
        boxes.whileShown = [file] {
            QTest::qWait(200); // the box is drawn
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
        };
    }
    desktop::clickCell(view, cell);
    desktop::type(entry.typo);
    desktop::tab();
    boxes.whileShown = nullptr;
    ASSERT_EQ(boxes.texts().size(), earlier + 1) << "the refusal is shown once";
    EXPECT_EQ(boxes.texts().back(), entry.message);
    EXPECT_EQ(shown(), before);

    desktop::clickCell(view, cell);
    desktop::type(entry.correction);
    desktop::enter();
    EXPECT_EQ(shown(), entry.shownCorrected);

    desktop::clickCell(view, cell);
    desktop::type(QStringLiteral("x"));
    desktop::escape();
    EXPECT_EQ(shown(), entry.shownCorrected);
    EXPECT_EQ(boxes.texts().size(), earlier + 1) << "no message came back";
    EXPECT_TRUE(view.hasFocus());
}
