#pragma once

// Message boxes shown as the program shows them: a real modal box that takes the focus from the
// window under it (which is what makes an editor lose its focus while its entry is refused). Each
// box is answered at the keyboard once it is the active window: with a queued answer's button, or
// with Return (its default button). Installed while it lives; records every text.
//
// After `most` boxes the further ones are only recorded, not shown, so that a message that keeps
// coming back fails the test instead of holding it.
#include "support/DesktopKeys.h"
#include "ui/MessageHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class RealMessageBoxes
{
public:
    explicit RealMessageBoxes(std::size_t most = 4) : m_most(most)
    {
        m_previous = setMessageResponder([this](const MessageRequest& request) { return show(request); });
    }
    ~RealMessageBoxes() { setMessageResponder(m_previous); }
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

    void queueAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
    // Called while each box is up and active, before it is answered.
    std::function<void()> whileShown;
    const std::vector<QString>& texts() const { return m_texts; }

private:
    MessageAnswer show(const MessageRequest& request)
    {
        m_texts.push_back(request.text);
        MessageAnswer answer = request.defaultAnswer;
        if (!m_answers.empty()) {
            answer = m_answers.front();
            m_answers.pop_front();
        }
        if (m_texts.size() > m_most)
            return answer;
        QWidget* under = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Warning, request.caption, request.text, buttons(request.buttons), under);
        box.setDefaultButton(button(answer));
        if (box.defaultButton() == nullptr)
            box.setDefaultButton(qobject_cast<QPushButton*>(box.buttons().front()));
        QTimer::singleShot(0, &box, [this, &box] {
            // The default button is the answer: Return presses it where the box has the focus.
            if (QTest::qWaitForWindowActive(&box) && box.isVisible()) {
                if (whileShown)
                    whileShown();
                // Through the X server to the window with the X focus; elsewhere to the box.
                if (desktop::onXServer())
                    desktop::enter();
                else
                    QTest::keyClick(box.focusWidget() != nullptr ? box.focusWidget() : &box, Qt::Key_Return);
            }
            if (box.isVisible())
                box.defaultButton()->click();
        });
        box.exec();
        // The window under the box is active again, as a window manager makes it (a platform
        // without one may leave no window active).
        if (under != nullptr && under->isVisible() && QApplication::activeWindow() != under) {
            QApplication::setActiveWindow(under);
            (void)QTest::qWaitForWindowActive(under); // best effort, as the comment says
        }
        return answer;
    }
    static QMessageBox::StandardButtons buttons(MessageButtons b)
    {
        switch (b) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        }
        return QMessageBox::Ok;
    }
    static QMessageBox::StandardButton button(MessageAnswer a)
    {
        switch (a) {
        case MessageAnswer::Ok:
            return QMessageBox::Ok;
        case MessageAnswer::Cancel:
            return QMessageBox::Cancel;
        case MessageAnswer::Yes:
            return QMessageBox::Yes;
        case MessageAnswer::No:
            return QMessageBox::No;
        }
        return QMessageBox::Ok;
    }

    std::size_t m_most;
    std::vector<QString> m_texts;
    std::deque<MessageAnswer> m_answers;
    MessageResponder m_previous;
};
