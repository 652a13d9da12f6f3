#include "ui/ProgressAdapter.h"

#include "common/Progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

// A window with a status line, a bar and Cancel; the run clicks Cancel through a timer that only
// the adapter's event pass can fire, as a user's click arrives while a run is going.
TEST(ProgressAdapter, ShowsTheRunAndCancelClickStopsItWithinOneStep)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(&window);
    auto* bar = new QProgressBar(&window);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Progress run;
    int done = 0;
    {
        ProgressAdapter shown(run);
        shown.showTextIn(label);
        shown.showStepsIn(bar);
        shown.cancelWith(cancel);
        for (int step = 1; step <= 50 && !run.cancelRequested(); ++step) {
            ++done;
            if (step == 3)
                QTimer::singleShot(0, cancel, [cancel] {
                    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
                });
            run.report(step, 50, "step " + std::to_string(step));
        }
        EXPECT_EQ(label->text(), QStringLiteral("step 3"));
        EXPECT_EQ(bar->maximum(), 50);
        EXPECT_EQ(bar->value(), 3);
    }
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(run.cancelRequested());

    // Once the adapter is gone, the button and the run are apart again.
    run.reset();
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    EXPECT_FALSE(run.cancelRequested());
    run.report(1, 2, "later");
    EXPECT_EQ(label->text(), QStringLiteral("step 3"));
}
