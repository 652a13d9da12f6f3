/*
 * Runs a child form's handlers in step with the current registry, if one is installed, and sends a
 * close through the frame to closeEvent(), where the form can refuse it.
 */
#include "ui/MdiChild.h"

#include "ui/ChildRegistry.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

MdiChild::MdiChild(ChildKind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {}

QMdiSubWindow* MdiChild::subWindow() const
{
    // The frame holds the child directly or in its scroll view (viewport, then the view).
    for (QWidget* up = parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(up))
            return frame;
    }
    return nullptr;
}

void MdiChild::closeWindow()
{
    if (QMdiSubWindow* frame = subWindow())
        frame->close();
    else
        close();
}

void MdiChild::runActivation()
{
    // Renumbering comes first so that FormActivate() reads an up-to-date Edit1.
    if (ChildRegistry* registry = ChildRegistry::current())
        registry->ActiveForm();
    FormActivate();
}

void MdiChild::closeEvent(QCloseEvent* event)
{
    // A repeated close event must not run FormClose() or have the registry count the child out a
    // second time.
    if (m_closed) {
        event->accept();
        return;
    }
    ChildRegistry* registry = ChildRegistry::current();
    if (registry != nullptr)
        registry->ClosingChildIndex = Edit1;
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    if (registry != nullptr)
        registry->childClosing(*this);
    m_closed = true;
    event->accept();
}
