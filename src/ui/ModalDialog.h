#pragma once

#include <functional>

class QDialog;
class QWidget;

// Shows a dialog modally and returns its result. Tests install a runner that plays the user's part
// instead of entering an event loop:
//
//   ModalRunnerScope scope([](QDialog& d) { d.show(); /* fill, click */ d.accept(); return d.result(); });
using ModalRunner = std::function<int(QDialog&)>;

// Runs the dialog modally (QDialog::exec() unless a runner is installed).
int runModal(QDialog& dialog);
// Centres the window on the desktop of its screen, then runs it modally.
int runModalCentred(QDialog& dialog);
// Moves the window to the centre of the screen's available area.
void centreOnDesktop(QWidget& window);

// Installs a runner while it lives; the previous one comes back on destruction.
class ModalRunnerScope
{
public:
    explicit ModalRunnerScope(ModalRunner runner);
    ~ModalRunnerScope();
    ModalRunnerScope(const ModalRunnerScope&) = delete;
    ModalRunnerScope& operator=(const ModalRunnerScope&) = delete;

private:
    ModalRunner m_previous;
};
