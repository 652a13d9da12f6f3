/*
 * Drives the monitor's warning windows with real mouse, key and close events and checks the number
 * each question returns. A question blocks until it is answered, so the reaction is queued on a
 * zero-delay timer first and runs inside the blocking call. The windows are shared instances, so
 * items, captions and the question mode outlive a test, and each test sets the state it relies on.
 * The last test reaches two of the same windows through MaterialDialogQuestions, which fills in
 * the texts before asking. The log-save window asks nothing: it is shown, and its timer polls a
 * flag.
 */
#include "monitor/process/MonitorWarningDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `act` once the modal dialog is shown, then returns the dialog's answer.
int answerWith(WarningListDialog& dialog, const std::function<void()>& act)
{
    // Queued before ask(), which returns only once the dialog is answered, so `act` has to end the
    // dialog or the test hangs here.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        EXPECT_TRUE(dialog.isVisible());
        act();
    });
    return dialog.ask();
}

void click(QPushButton* button)
{
    // A fatal assertion needs a void function and leaves only this helper; the caller's code goes
    // on after it.
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void closeBox(QWidget* window)
{
    // Mimics the title bar's close box: the dialog's own close handler sees the event first, and
    // the window is hidden only if that handler leaves it accepted.
    QCloseEvent event;
    QApplication::sendEvent(window, &event);
    if (event.isAccepted())
        window->hide();
}

TEST(MonitorWarningDialogs, AnswersOfTheRunSheetDialogs)
{
    // The casts give both dialogs one element type, so the same checks run on each: 1 for the
    // first button, 0 for the second, -1 for the close box.
    for (WarningListDialog* dialog : {static_cast<WarningListDialog*>(&TFrmMsg3::instance()),
                                      static_cast<WarningListDialog*>(&TFrmMsg6::instance())}) {
        EXPECT_EQ(dialog->size(), QSize(468, 298));
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        dialog->setItems({"Zeta", "Alpha"});
        // The items went in as Zeta, Alpha, so Alpha in row 0 shows that the list is sorted.
        EXPECT_EQ(dialog->ListBox1->item(0)->text(), "Alpha");
        EXPECT_EQ(answerWith(*dialog, [&] { click(dialog->JvXPButton1); }), 1);
        EXPECT_EQ(answerWith(*dialog,
                             [&] {
                                 // NO has the focus, so Space answers it.
                                 EXPECT_EQ(dialog->focusWidget(), dialog->JvXPButton2);
                                 QTest::keyClick(dialog->JvXPButton2, Qt::Key_Space);
                             }),
                  0);
        EXPECT_EQ(answerWith(*dialog, [&] { closeBox(dialog); }), -1);
    }
    EXPECT_EQ(&TFrmMsg3::instance(), &TFrmMsg3::instance());
    EXPECT_NE(TFrmMsg6::instance().Memo2->toPlainText().indexOf("delete"), -1);
}

TEST(MonitorWarningDialogs, CoDepositionDialogModes)
{
    TFrmMsg5& dialog = TFrmMsg5::instance();
    // Set explicitly because the shared instance may still carry another test's mode; the notice
    // form has one button, which answers 1.
    dialog.setQuestionMode(false);
    EXPECT_EQ(dialog.height(), 320);
    EXPECT_EQ(answerWith(dialog,
                         [&] {
                             EXPECT_FALSE(dialog.JvXPButton1->isVisible());
                             EXPECT_FALSE(dialog.Memo2->isVisible());
                             EXPECT_EQ(dialog.focusWidget(), dialog.JvXPButton3);
                             click(dialog.JvXPButton3);
                         }),
              1);
    EXPECT_EQ(answerWith(dialog, [&] { closeBox(&dialog); }), -1);

    dialog.setQuestionMode(true);
    EXPECT_EQ(dialog.height(), 380);
    EXPECT_EQ(answerWith(dialog,
                         [&] {
                             EXPECT_FALSE(dialog.JvXPButton3->isVisible());
                             click(dialog.JvXPButton1);
                         }),
              1);
    EXPECT_EQ(answerWith(dialog, [&] { click(dialog.JvXPButton2); }), 0);
}

TEST(MonitorWarningDialogs, LogSaveWindowClosesOnTheFirstTickAfterTheFlag)
{
    TFrmSavePLF& window = TFrmSavePLF::instance();
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window.Timer->isActive());
    window.show();
    window.Timer->start();
    EXPECT_TRUE(window.starsRunning());
    QTest::qWait(250);
    EXPECT_TRUE(window.isVisible()); // not done: the ticks change nothing

    // The flag is handed out by reference. The next tick consumes it: the window hides, the flag
    // drops back to false, and the timer and stars stop.
    window.doneFlag() = true;
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 1000);
    EXPECT_FALSE(window.doneFlag());
    EXPECT_FALSE(window.Timer->isActive());
    EXPECT_FALSE(window.starsRunning());
}

} // namespace

#include "monitor/process/MaterialDialogQuestions.h"

namespace {

TEST(MaterialDialogQuestions, FillTheDialogsForTheCaseAtHand)
{
    MaterialDialogQuestions questions;
    TFrmMsg5& coDep = TFrmMsg5::instance();
    QString shownText;
    // The texts are copied while the dialog is up, because it returns to its notice form once the
    // question is answered.
    QTimer::singleShot(0, &coDep, [&] {
        shownText = coDep.Memo1->toPlainText() + "|" + coDep.Memo2->toPlainText();
        EXPECT_EQ(coDep.ListBox1->count(), 2);
        click(coDep.JvXPButton2);
    });
    EXPECT_EQ(questions.confirmDependentReset(false, "SiO2", {"MixB", "MixA"}), 0);
    EXPECT_EQ(coDep.windowTitle(), "Warning - SiO2");
    EXPECT_NE(shownText.indexOf("changed. You can save this"), -1);
    EXPECT_NE(shownText.indexOf("Do you want to reset the above"), -1);
    // Afterwards the dialog is back in its notice form.
    EXPECT_FALSE(coDep.questionMode());

    QTimer::singleShot(0, &coDep, [&] {
        shownText = coDep.Memo1->toPlainText();
        click(coDep.JvXPButton3);
    });
    questions.noticeDependents("SiO2", {"MixA"});
    EXPECT_NE(shownText.indexOf("whose source allocation you want"), -1);

    TFrmMsg6& sheets = TFrmMsg6::instance();
    QTimer::singleShot(0, &sheets, [&] { click(sheets.JvXPButton1); });
    EXPECT_EQ(questions.confirmRunSheets(true, "TiO2", {"Run1"}), 1);
    EXPECT_EQ(sheets.windowTitle(), "Warning - TiO2");
}

} // namespace
