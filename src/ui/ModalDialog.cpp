/*
 * Runs dialogs through one shared runner slot, falling back to QDialog::exec() while it is empty;
 * ModalRunnerScope swaps the slot and restores it, so scopes must nest.
 */
#include "ui/ModalDialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace {

ModalRunner& installedRunner()
{
    static ModalRunner runner;
    return runner;
}

} // namespace

int runModal(QDialog& dialog)
{
    if (const ModalRunner& runner = installedRunner())
        return runner(dialog);
    return dialog.exec();
}

void centreOnDesktop(QWidget& window)
{
    QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    // Uses the window's current size, so a later resize leaves it off centre. Without a screen the
    // window stays put.
    if (screen != nullptr)
        window.move(screen->availableGeometry().center() - window.rect().center());
}

int runModalCentred(QDialog& dialog)
{
    centreOnDesktop(dialog);
    return runModal(dialog);
}

ModalRunnerScope::ModalRunnerScope(ModalRunner runner) : m_previous(std::move(installedRunner()))
{
    installedRunner() = std::move(runner);
}

ModalRunnerScope::~ModalRunnerScope()
{
    installedRunner() = std::move(m_previous);
}
