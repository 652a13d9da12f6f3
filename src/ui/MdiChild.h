#pragma once

#include <QWidget>

class QCloseEvent;
class QMdiSubWindow;

// The eight kinds of child window the main window hosts.
enum class ChildKind
{
    Design,
    Plot,
    Optimization,
    DepositionMonitor,
    RunSheet,
    MaterialManager,
    Report,
    MachineManager
};

inline constexpr int ChildKindCount = 8;

inline constexpr int kindIndex(ChildKind kind)
{
    return static_cast<int>(kind);
}

// The material manager, the machine manager and the deposition monitor exist at most once.
inline constexpr bool isSingleInstance(ChildKind kind)
{
    return kind == ChildKind::DepositionMonitor || kind == ChildKind::MaterialManager ||
           kind == ChildKind::MachineManager;
}

// The window's name as messages show it ("Plot", "Run Sheet", ...).
QString childKindName(ChildKind kind);

// Base of every child form of the main window. It keeps the form's side of the contract with the
// child registry, so a form only overrides the handlers it needs:
//
//   activation      the registry renumbers (ActiveForm), then FormActivate() runs
//   deactivation    FormDeactivate() runs when another child comes on top
//   close           ClosingChildIndex := Edit1; FormCloseQuery() may refuse; FormClose() runs;
//                   then the registry renumbers (CloseForm or CloseFormMinimized) and decrements
//                   the kind's counter
//
// Forms are created only through the registry (ChildRegistry::createMdiChild and the operations
// built on it), which shows them in a QMdiSubWindow that deletes itself on close (inside a
// ChildScrollView, except the monitor; childInFrame() finds the child of a frame). Close a child
// with closeWindow() (or its sub-window's close button), not with QWidget::close().
// Without an installed registry (a form tested alone) the handlers still run, nothing is renumbered.
class MdiChild : public QWidget
{
    Q_OBJECT
public:
    explicit MdiChild(ChildKind kind, QWidget* parent = nullptr);

    ChildKind kind() const { return m_kind; }

    // Own position among the main window's children, 0 for the topmost (the hidden Edit1 of every
    // child form). The registry writes it; forms read it.
    int Edit1 = 0;

    // The frame that shows this child in the main window's MDI area; nullptr while unhosted.
    QMdiSubWindow* subWindow() const;
    // Closes the child through its frame, which runs the close handlers.
    void closeWindow();
    // True once the close handlers have run; the registry no longer lists the child.
    bool isClosed() const { return m_closed; }

    // Activation handler (after the registry's renumbering). The main window's menu timer calls
    // FormDeactivate for the child that comes on top after another one closed.
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}

protected:
    // Close query: return false to keep the window open.
    virtual bool FormCloseQuery() { return true; }
    // Close handler, run before the registry forgets the child.
    virtual void FormClose() {}

    void closeEvent(QCloseEvent* event) final;

private:
    friend class ChildRegistry;
    void runActivation();

    ChildKind m_kind;
    bool m_closed = false;
};
