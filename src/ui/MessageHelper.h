#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// The program's message boxes: every message goes through showMessage(), which shows a
// QMessageBox captioned "Stratavue" (AppCaption). Tests install a responder that answers in
// place of the user and records what was shown.
//
//   showError(text) / showWarning(text) / showInformation(text)   OK box with that icon
//   askQuestion(text, MessageButtons::YesNoCancel) -> MessageAnswer::Yes / No / Cancel
//   showMessage(text, icon, buttons, defaultAnswer) -> the answer (the general form)
//
//   RecordingMessageResponder responder;          // in a test: installed while it lives
//   responder.queueAnswer(MessageAnswer::No);     // next question answered No (else the default)
//   responder.messages()  /  responder.texts()    // every message shown, in order

enum class MessageIcon
{
    None,
    Error,
    Warning,
    Information,
    Question
};
enum class MessageButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel
};
// Values are those of the classic dialog results, so stored answers keep their meaning.
enum class MessageAnswer
{
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7
};

extern const char* const AppCaption; // "Stratavue"

struct MessageRequest
{
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
};

using MessageResponder = std::function<MessageAnswer(const MessageRequest&)>;

// Shows a message box and returns the button the user chose (closing the box with Escape counts
// as Cancel, or No when there is no Cancel button, or OK for an OK-only box).
MessageAnswer showMessage(const QString& text, MessageIcon icon = MessageIcon::Information,
                          MessageButtons buttons = MessageButtons::Ok,
                          MessageAnswer defaultAnswer = MessageAnswer::Ok, QWidget* parent = nullptr);
// As showMessage, under another caption than "Stratavue" (a dialog's own "Error" or "Confirm").
MessageAnswer showCaptionedMessage(const QString& caption, const QString& text, MessageIcon icon,
                                   MessageButtons buttons = MessageButtons::Ok,
                                   MessageAnswer defaultAnswer = MessageAnswer::Ok,
                                   QWidget* parent = nullptr);
// The refusal of a grid cell or numeric edit whose text is not a number.
inline const QString kInvalidNumericEntry = QStringLiteral("Invalid numeric entry. Try again.");

void showError(const QString& text, QWidget* parent = nullptr);
void showWarning(const QString& text, QWidget* parent = nullptr);
void showInformation(const QString& text, QWidget* parent = nullptr);
// A question with the question icon; the default button is the first one (Yes or OK).
MessageAnswer askQuestion(const QString& text, MessageButtons buttons = MessageButtons::YesNo,
                          QWidget* parent = nullptr);

// Replaces the responder that answers message boxes; an empty responder restores the real
// dialog. Returns the previous responder.
MessageResponder setMessageResponder(MessageResponder responder);

// Test responder: installed on construction, the previous one restored on destruction. Answers
// queued answers first, then the request's default answer, and records every request.
class RecordingMessageResponder
{
public:
    RecordingMessageResponder();
    ~RecordingMessageResponder();
    RecordingMessageResponder(const RecordingMessageResponder&) = delete;
    RecordingMessageResponder& operator=(const RecordingMessageResponder&) = delete;

    void queueAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
    const std::vector<MessageRequest>& messages() const { return m_messages; }
    std::vector<QString> texts() const;
    void clear() { m_messages.clear(); }

private:
    MessageAnswer respond(const MessageRequest& request);

    std::vector<MessageRequest> m_messages;
    std::vector<MessageAnswer> m_answers;
    MessageResponder m_previous;
};
