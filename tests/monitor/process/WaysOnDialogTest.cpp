// The question after the controller came back without the run's layer, answered by clicks.
#include "monitor/process/WaysOnDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(WaysOnDialog, ShowsTheFindingAndTakesTheClickedWayOn)
{
    WaysOnDialog dialog;
    std::vector<WayOn> chosen;
    dialog.onChoice = [&](WayOn way) { chosen.push_back(way); };
    const std::string finding = "The controller does not hold layer 3 any more (it was restarted).";
    dialog.offerWaysOn(finding, {WayOn::ResumeLayer, WayOn::EndLayer},
                       {"Resume layer 3 from 0.726 kA", "End layer 3 at 0.726 kA and go on with layer 4"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Stratavue - The controller came back");
    EXPECT_EQ(dialog.finding()->text().toStdString(), finding);
    ASSERT_EQ(dialog.buttons().size(), 2u);
    EXPECT_EQ(dialog.buttons()[0]->text(), "Resume layer 3 from 0.726 kA");
    QPushButton* end = dialog.buttons()[1];
    EXPECT_EQ(end->text(), "End layer 3 at 0.726 kA and go on with layer 4");
    // Each caption fits its button.
    for (QPushButton* b : dialog.buttons())
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();

    // Neither Escape nor the window's close box puts the question away: the run needs an answer.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QCloseEvent close;
    QApplication::sendEvent(&dialog, &close);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(chosen.empty());

    QTest::mouseClick(end, Qt::LeftButton, {}, end->rect().center());
    EXPECT_EQ(chosen, std::vector<WayOn>{WayOn::EndLayer});
    dialog.withdrawWaysOn();
    EXPECT_FALSE(dialog.isVisible());

    // Asked again with one way: the old buttons are gone.
    dialog.offerWaysOn("The controller ended layer 3 while the link was down.", {WayOn::NextLayer},
                       {"Go on with layer 4"});
    ASSERT_EQ(dialog.buttons().size(), 1u);
    QTest::mouseClick(dialog.buttons()[0], Qt::LeftButton, {}, dialog.buttons()[0]->rect().center());
    EXPECT_EQ(chosen, (std::vector<WayOn>{WayOn::EndLayer, WayOn::NextLayer}));

    // Asked again while up, with a finding of three lines: the dialog grows, and the finding and
    // the buttons are shown whole.
    dialog.offerWaysOn("The controller came back without layer 3 (it was restarted from an older state). The "
                       "controller reports \"End of Layer\" at 1.839 kA, layer 3 loaded, layer 2 ended last; the "
                       "run was in layer 3 at 0.171 kA. The controller came back without layer 3.",
                       {WayOn::ResumeLayer, WayOn::EndLayer},
                       {"Resume layer 3 from 0.171 kA", "End layer 3 at 0.171 kA and go on with layer 4"});
    QTest::qWait(50);
    QLabel* text = dialog.finding();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    for (QPushButton* b : dialog.buttons())
        EXPECT_GE(b->height(), b->sizeHint().height()) << b->text().toStdString();
}

} // namespace
