// The program's entry: one running instance per user; a later start hands its files over.
#include "app/EntrySequence.h"
#include "app/ProgramArt.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ulmar Vurazo"));
    QApplication::setApplicationName(QStringLiteral("Stratavue"));
    QApplication::setWindowIcon(programIcon());

    EntryOptions options;
    options.arguments = absoluteArguments(QApplication::arguments().mid(1), QDir::current());
    options.programFolder = QApplication::applicationDirPath();
    return runProgram(options);
}
