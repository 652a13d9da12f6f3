/*
 * Builds the overwrite prompt and sends it through showMessage, so an installed responder can
 * answer it without a dialog.
 */
#include "ui/OverwriteQuestion.h"

MessageAnswer askOverwrite(const QString& what, const QString& name, QWidget* parent)
{
    return showMessage(QStringLiteral("The ") + what + QStringLiteral(" ' ") + name +
                           QStringLiteral(" ' already exists. Do you want to overwrite it ?"),
                       MessageIcon::Warning, MessageButtons::YesNoCancel, MessageAnswer::Cancel, parent);
}
