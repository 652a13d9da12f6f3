/*
 * Turns message requests into Qt message boxes and the clicked button back into a MessageAnswer.
 * The convenience functions fill in icon, buttons and default, then pass through showMessage to
 * showCaptionedMessage, where the request is built. There one shared responder decides the path:
 * if it is set it answers, otherwise runDialog opens a real box. RecordingMessageResponder puts
 * itself into that shared slot and gives the earlier responder back when it is destroyed.
 */
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QMessageBox>

const char* const AppCaption = "Stratavue";

namespace {

// The static lives inside the function, so it is built on first use and does not depend on
// initialisation order between source files. It is returned by reference because
// setMessageResponder replaces it in place; while it is empty, real dialogs are shown.
MessageResponder& currentResponder()
{
    static MessageResponder responder;
    return responder;
}

QMessageBox::StandardButtons standardButtons(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumeration; the box then still has a button to close it
    // with.
    return QMessageBox::Ok;
}

QMessageBox::StandardButton standardButton(MessageAnswer answer)
{
    switch (answer) {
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

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Picks the least committing answer the box offers: Cancel where there is one, No for YesNo, Ok
// for a box with nothing else.
MessageAnswer escapeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return MessageAnswer::Ok;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    }
    return MessageAnswer::Cancel;
}

MessageAnswer runDialog(const MessageRequest& request, QWidget* parent)
{
    // The active window stands in for a missing parent; it can be null too, which is why the flag
    // test below checks again.
    if (parent == nullptr)
        parent = QApplication::activeWindow();
    QMessageBox box(boxIcon(request.icon), request.caption, request.text, standardButtons(request.buttons),
                    parent);
    // QMessageBox ignores a default button it does not contain, so an Ok default on a YesNo box
    // has no effect.
    box.setDefaultButton(standardButton(request.defaultAnswer));
    // A message about a window that stays on top opens above it, not behind it.
    if (parent != nullptr && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    // A result that is none of the four buttons counts as dismissal, so a YesNo box yields No.
    default:
        return escapeAnswer(request.buttons);
    }
}

} // namespace

MessageAnswer showMessage(const QString& text, MessageIcon icon, MessageButtons buttons,
                          MessageAnswer defaultAnswer, QWidget* parent)
{
    return showCaptionedMessage(QString::fromLatin1(AppCaption), text, icon, buttons, defaultAnswer, parent);
}

MessageAnswer showCaptionedMessage(const QString& caption, const QString& text, MessageIcon icon,
                                   MessageButtons buttons, MessageAnswer defaultAnswer, QWidget* parent)
{
    const MessageRequest request{caption, text, icon, buttons, defaultAnswer};
    // With a responder installed no widget is created and the parent goes unused.
    if (currentResponder())
        return currentResponder()(request);
    return runDialog(request, parent);
}

void showError(const QString& text, QWidget* parent)
{
    showMessage(text, MessageIcon::Error, MessageButtons::Ok, MessageAnswer::Ok, parent);
}

void showWarning(const QString& text, QWidget* parent)
{
    showMessage(text, MessageIcon::Warning, MessageButtons::Ok, MessageAnswer::Ok, parent);
}

void showInformation(const QString& text, QWidget* parent)
{
    showMessage(text, MessageIcon::Information, MessageButtons::Ok, MessageAnswer::Ok, parent);
}

MessageAnswer askQuestion(const QString& text, MessageButtons buttons, QWidget* parent)
{
    // The default must be a button the set contains: OkCancel gives Ok, YesNoCancel gives Yes.
    const MessageAnswer first = (buttons == MessageButtons::Ok || buttons == MessageButtons::OkCancel)
                                    ? MessageAnswer::Ok
                                    : MessageAnswer::Yes;
    return showMessage(text, MessageIcon::Question, buttons, first, parent);
}

MessageResponder setMessageResponder(MessageResponder responder)
{
    // A moved-from std::function has an unspecified state, so the slot is assigned anew straight
    // away. The caller must keep the returned responder if it wants to restore it.
    MessageResponder previous = std::move(currentResponder());
    currentResponder() = std::move(responder);
    return previous;
}

RecordingMessageResponder::RecordingMessageResponder()
{
    // The lambda holds this object's address, so the object must stay where it is while installed;
    // the deleted copy operations ensure that.
    m_previous = setMessageResponder([this](const MessageRequest& request) { return respond(request); });
}

// Puts back what the constructor found, so nested recorders must end in the reverse order of their
// creation.
RecordingMessageResponder::~RecordingMessageResponder()
{
    setMessageResponder(std::move(m_previous));
}

std::vector<QString> RecordingMessageResponder::texts() const
{
    std::vector<QString> result;
    for (const MessageRequest& m : m_messages)
        result.push_back(m.text);
    return result;
}

MessageAnswer RecordingMessageResponder::respond(const MessageRequest& request)
{
    // The request is recorded before an answer is chosen. Answers leave from the front: with No
    // and Yes queued, the first request gets No, the second Yes and the third its own default. A
    // queued answer is not checked against the request's buttons.
    m_messages.push_back(request);
    if (m_answers.empty())
        return request.defaultAnswer;
    const MessageAnswer answer = m_answers.front();
    m_answers.erase(m_answers.begin());
    return answer;
}
