/*
 * Builds the fixed warning text and shows it in a message; the text is a function of its own, so
 * it can be had without opening a window or needing a parent.
 */
#include "ui/DatabaseEngineError.h"

#include "ui/MessageHelper.h"

std::string databaseEngineErrorMessage()
{
    return "The database engine is not properly initialized. ERROR CODE = Err0001. The following features of "
           "the "
           "Stratavue application are disabled:\n\n1) Material and Substrate Manager.\n\n2) Design "
           "Optimization."
           "\n\n3) Deposition Monitor.\n\nPlease contact customer support at Ulmar Vurazo.";
}

void showDatabaseEngineError(QWidget* parent)
{
    showWarning(QString::fromStdString(databaseEngineErrorMessage()), parent);
}
