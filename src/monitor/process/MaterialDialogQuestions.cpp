/*
 * Puts the material library's questions to the operator and returns the answers as the library's
 * own values. Plain questions and messages go to the program's message boxes. Run-sheet and
 * co-deposition warnings go to shared dialog instances, whose caption, list and texts are set
 * again before each showing. Both co-deposition calls pass through one helper, which picks the
 * wording from two flags and returns the dialog's answer as it is.
 */
#include "monitor/process/MaterialDialogQuestions.h"

#include "monitor/process/MonitorWarningDialogs.h"
#include "ui/MessageHelper.h"

#include <QTextEdit>
#include <QStringList>
#include <QTextCursor>

namespace {

QStringList toList(const std::vector<std::string>& items)
{
    QStringList list;
    for (const std::string& item : items)
        list << QString::fromStdString(item);
    return list;
}

// The text is set before the format because setPlainText replaces the document's content. Each
// line becomes a block of its own, so the whole document is selected to centre all of them, and
// merging changes only the alignment.
void setCentredLines(QTextEdit* memo, const QStringList& lines)
{
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
}

// The opening lines shared by the three wordings; each case appends the rest of the sentence.
const QStringList kDependentsHead{QStringLiteral("The following Deposition Monitor"),
                                  QStringLiteral("Materials with the co-deposition"),
                                  QStringLiteral("defined, use the material")};

// Fills the co-deposition dialog for a notice, a save or a delete and shows it.
int showDependents(const std::string& material, const std::vector<std::string>& dependents, bool question,
                   bool deleting)
{
    // The instance is shared between calls, so what one showing sets is still there at the next.
    TFrmMsg5& dialog = TFrmMsg5::instance();
    dialog.setWindowTitle(QStringLiteral("Warning - ") + QString::fromStdString(material));
    dialog.setQuestionMode(question);
    dialog.setItems(toList(dependents));
    QStringList text = kDependentsHead;
    // A notice asks nothing, so it leaves Memo2 alone and `deleting` has no effect on it.
    if (!question) {
        text << QStringLiteral("whose source allocation you want")
             << QStringLiteral("to change. If you decide to save")
             << QStringLiteral("this material, those Materials will")
             << QStringLiteral("be reset from the co-deposition")
             << QStringLiteral("to the single material deposition.");
    } else if (!deleting) {
        text << QStringLiteral("whose source allocation you") << QStringLiteral("changed. You can save this")
             << QStringLiteral("material with its original source")
             << QStringLiteral("allocation in which case other")
             << QStringLiteral("Materials will not be reset.");
        setCentredLines(dialog.Memo2, {QStringLiteral("Do you want to reset the above"),
                                       QStringLiteral("Deposition Monitor Materials?")});
    } else {
        text << QStringLiteral("you want to delete. If this material")
             << QStringLiteral("is deleted, other Materials will be")
             << QStringLiteral("reset and converted from")
             << QStringLiteral("the co-deposition to the single") << QStringLiteral("material deposition.");
        setCentredLines(dialog.Memo2, {QStringLiteral("Do you want to delete the material"),
                                       QStringLiteral("and reset Materials above?")});
    }
    setCentredLines(dialog.Memo1, text);
    const int answer = dialog.ask();
    // Leaves the shared dialog in notice mode, whichever case was shown.
    dialog.setQuestionMode(false);
    return answer;
}

} // namespace

LibraryAnswer MaterialDialogQuestions::ask(const std::string& text)
{
    switch (showMessage(QString::fromStdString(text), MessageIcon::Warning, MessageButtons::YesNoCancel,
                        MessageAnswer::Yes, m_parent)) {
    case MessageAnswer::Yes:
        return LibraryAnswer::Yes;
    case MessageAnswer::No:
        return LibraryAnswer::No;
    // Any answer other than Yes or No counts as Cancel, so nothing is taken as consent unless it
    // was given.
    default:
        return LibraryAnswer::Cancel;
    }
}

void MaterialDialogQuestions::tell(LibraryMessage kind, const std::string& text)
{
    // A kind that is neither Error nor Warning is shown as information.
    const QString message = QString::fromStdString(text);
    if (kind == LibraryMessage::Error)
        showError(message, m_parent);
    else if (kind == LibraryMessage::Warning)
        showWarning(message, m_parent);
    else
        showInformation(message, m_parent);
}

int MaterialDialogQuestions::confirmRunSheets(bool deleting, const std::string& material,
                                              const std::vector<std::string>& runSheets)
{
    // The two dialogs are different classes, so both are cast to their common base to give the
    // conditional one type; the calls below then serve either.
    WarningListDialog& dialog = deleting ? static_cast<WarningListDialog&>(TFrmMsg6::instance())
                                         : static_cast<WarningListDialog&>(TFrmMsg3::instance());
    dialog.setWindowTitle(QStringLiteral("Warning - ") + QString::fromStdString(material));
    dialog.setItems(toList(runSheets));
    return dialog.ask();
}

int MaterialDialogQuestions::confirmDependentReset(bool deleting, const std::string& material,
                                                   const std::vector<std::string>& dependents)
{
    return showDependents(material, dependents, true, deleting);
}

void MaterialDialogQuestions::noticeDependents(const std::string& material,
                                               const std::vector<std::string>& dependents)
{
    // There is nothing to decide here, so the dialog's answer is dropped.
    showDependents(material, dependents, false, false);
}
