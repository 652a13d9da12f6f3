/*
 * Checks the message functions through a recording responder and once through a real message box.
 * While a RecordingMessageResponder is in scope it takes the requests in place of a dialog, keeps
 * them in order and answers from its queue, or with a default once the queue is empty.
 */
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageHelper, ResponderRecordsCaptionIconTextAndAnswersInOrder)
{
    RecordingMessageResponder responder;
    showError("Broken");
    responder.queueAnswer(MessageAnswer::No);
    EXPECT_EQ(askQuestion("Save?", MessageButtons::YesNoCancel), MessageAnswer::No);
    EXPECT_EQ(askQuestion("Again?", MessageButtons::YesNoCancel), MessageAnswer::Yes); // default
    showWarning("Careful");

    ASSERT_EQ(responder.messages().size(), 4u);
    for (const MessageRequest& m : responder.messages())
        EXPECT_EQ(m.caption, "Stratavue");
    EXPECT_EQ(responder.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(responder.messages()[1].icon, MessageIcon::Question);
    EXPECT_EQ(responder.messages()[1].buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(responder.messages()[3].icon, MessageIcon::Warning);
    EXPECT_EQ(responder.texts(), (std::vector<QString>{"Broken", "Save?", "Again?", "Careful"}));
}

TEST(MessageHelper, NestedRespondersRestoreThePreviousOne)
{
    RecordingMessageResponder outer;
    {
        RecordingMessageResponder inner;
        showInformation("inner");
        EXPECT_EQ(inner.texts().size(), 1u);
    }
    showInformation("outer");
    // The inner message is absent here, because a nested responder takes requests without passing
    // them on.
    EXPECT_EQ(outer.texts(), std::vector<QString>{"outer"});
}

TEST(MessageHelper, RealDialogIsCaptionedAndReturnsTheChosenButton)
{
    QString caption;
    // The timer has to be set before askQuestion, which blocks until the box closes; it fires
    // inside the box's event loop.
    QTimer::singleShot(0, [&caption] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                caption = box->windowTitle();
                box->button(QMessageBox::No)->click();
            }
        }
    });
    EXPECT_EQ(askQuestion("Real?", MessageButtons::YesNo), MessageAnswer::No);
    EXPECT_EQ(caption, "Stratavue");
}
