/*
 * Keeps a consistent numbering of the MDI child windows and of the links from design windows to
 * their plots, run sheets and other helpers. Opening a window goes through construct(), which
 * builds and shows it while CreatingChild is set; the kind's counter is then raised, and
 * CreateDesign() or CreateChildren() moves the stored positions to the new z-order. Activation and
 * closing have renumbering passes of their own, and each pass reads the old Edit1 values to find
 * out where a link now leads. That works only if exactly one pass follows each change of the
 * stack, because a skipped or doubled pass leaves links on the wrong window.
 */
#include "ui/ChildRegistry.h"

#include "common/Errors.h"
#include "ui/ChildScrollView.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MdiFrames.h"
#include "ui/MessageHelper.h"
#include "ui/SaveTargets.h"

#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <climits>
#include <optional>
#include <stdexcept>

namespace {

// Non-owning; the registry constructed last wins, and its destructor sets this back to null.
ChildRegistry* g_current = nullptr;

// Old-position tables start with a value no link or position can hold.
constexpr int NoPosition = INT_MIN;

// Gives null for a null child, for another kind and for a design that lacks the interface, so the
// renumbering loops use it both as a test and as a cast.
DesignWindowInterface* asDesign(MdiChild* child)
{
    if (child == nullptr || child->kind() != ChildKind::Design)
        return nullptr;
    return dynamic_cast<DesignWindowInterface*>(child);
}

// Clears a flag when the scope ends, also when construction throws.
class FlagScope
{
public:
    // The flag is set to false at the end, not put back to its earlier value, so two nested scopes
    // on one flag would clear it when the inner one ends.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// The file name of a path without its folder.
QString fileNameOf(const QString& path)
{
    // Only a forward slash counts as a separator; a path without one comes back unchanged.
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The file name without folder and without a dot-and-three-letter extension.
QString fileNameWithoutExtension(const QString& path)
{
    const QString name = fileNameOf(path);
    // The size test keeps a name that is nothing but an extension. "film.rtf" has 8 characters
    // with the dot at index 4 and gives "film", while ".rtf" and "film.html" stay whole.
    if (name.size() > 4 && name.at(name.size() - 4) == QLatin1Char('.'))
        return name.left(name.size() - 4);
    return name;
}

// Tells each design whose plot link the registry sets to -1 while this lives (its plot window
// closed), once the links are settled.
class PlotLinkWatch
{
public:
    // Only designs that have a plot link at this moment are noted, so a design that was never
    // linked is not told of a loss. The object has to be created before the links are changed.
    explicit PlotLinkWatch(const std::vector<MdiChild*>& list)
    {
        for (MdiChild* child : list)
            if (DesignWindowInterface* design = asDesign(child); design != nullptr && design->Edit2 != -1)
                m_linked.push_back(design);
    }
    ~PlotLinkWatch()
    {
        // Runs when the renumbering function returns, so Edit2Change() sees positions and links
        // that are final for all windows. The pointers are raw: the designs must outlive the
        // scope.
        for (DesignWindowInterface* design : m_linked)
            if (design->Edit2 == -1)
                design->Edit2Change();
    }
    PlotLinkWatch(const PlotLinkWatch&) = delete;
    PlotLinkWatch& operator=(const PlotLinkWatch&) = delete;

private:
    // Designs with a plot link at construction; not owned.
    std::vector<DesignWindowInterface*> m_linked;
};

} // namespace

QString childKindName(ChildKind kind)
{
    // There is no default branch; a value outside the enumeration falls through to the empty text.
    switch (kind) {
    case ChildKind::Design:
        return QStringLiteral("Design");
    case ChildKind::Plot:
        return QStringLiteral("Plot");
    case ChildKind::Optimization:
        return QStringLiteral("Optimization");
    case ChildKind::DepositionMonitor:
        return QStringLiteral("Deposition Monitor");
    case ChildKind::RunSheet:
        return QStringLiteral("Run Sheet");
    case ChildKind::MaterialManager:
        return QStringLiteral("Material & Substrate Manager");
    case ChildKind::Report:
        return QStringLiteral("Report");
    case ChildKind::MachineManager:
        return QStringLiteral("Coating Machine Manager");
    }
    return {};
}

ChildRegistry::ChildRegistry(QMdiArea* area, QObject* parent) : QObject(parent), m_area(area)
{
    // Must agree with children(), which reads the same order: the window the area activates after
    // a close is then the one the numbering expects at position 0.
    m_area->setActivationOrder(QMdiArea::StackingOrder);
    connect(m_area, &QMdiArea::subWindowActivated, this, &ChildRegistry::onSubWindowActivated);
    // The area hears of its window's activation before the window restores its focus widget.
    m_area->installEventFilter(this);
    g_current = this;
}

ChildRegistry::~ChildRegistry()
{
    // A registry created later may have taken the place already; clearing it unconditionally would
    // cut the child windows off from that one.
    if (g_current == this)
        g_current = nullptr;
}

bool ChildRegistry::saveRunSheetAs(RunSheetSaveSource& runSheet) const
{
    // Without a saver the result is false, which callers must treat as "not written".
    return m_runSheetSaver != nullptr && m_runSheetSaver->saveRunSheetAs(runSheet);
}

ChildRegistry* ChildRegistry::current()
{
    return g_current;
}

void ChildRegistry::setFactory(ChildKind kind, ChildFactory factory)
{
    // A second call for the same kind replaces the earlier factory.
    m_factories[kindIndex(kind)] = std::move(factory);
}

bool ChildRegistry::hasFactory(ChildKind kind) const
{
    return bool(m_factories[kindIndex(kind)]);
}

// The list is rebuilt from the area at each call, so it shows the stack as it is now, while Edit1
// holds the position of the last renumbering. The renumbering passes live on that difference.
std::vector<MdiChild*> ChildRegistry::children() const
{
    std::vector<MdiChild*> result;
    // Qt lists the stack from bottom to top, so it is walked backwards to give the topmost child
    // index 0.
    const auto stack = m_area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        MdiChild* child = childInFrame(*it);
        // Closed children are left out although their frame may still be in the area; otherwise
        // they would take up a position and shift all windows below them.
        if (child != nullptr && !child->isClosed())
            result.push_back(child);
    }
    return result;
}

MdiChild* ChildRegistry::MDIChildren(int position) const
{
    const auto list = children();
    // Negative positions are refused too, so a link of -1 can be passed in and gives null.
    return position >= 0 && position < int(list.size()) ? list[position] : nullptr;
}

int ChildRegistry::childCount() const
{
    return int(children().size());
}

MdiChild* ChildRegistry::findKind(ChildKind kind) const
{
    for (MdiChild* child : children())
        if (child->kind() == kind)
            return child;
    return nullptr;
}

// Returns a reference so that callers can raise or lower the counter in place; count() reads
// through it as well. A value outside the enumeration throws, as there is no counter to refer to.
int& ChildRegistry::counter(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Design:
        return DesignCount;
    case ChildKind::Plot:
        return PlotCount;
    case ChildKind::Optimization:
        return OptCount;
    case ChildKind::DepositionMonitor:
        return DepMoCount;
    case ChildKind::RunSheet:
        return RunShCount;
    case ChildKind::MaterialManager:
        return MaSuCount;
    case ChildKind::Report:
        return ReportCount;
    case ChildKind::MachineManager:
        return MacCount;
    }
    throw std::invalid_argument("unknown child kind");
}

void ChildRegistry::ChildrenCount()
{
    ChildrenTotal =
        DesignCount + PlotCount + OptCount + DepMoCount + RunShCount + MaSuCount + ReportCount + MacCount;
}

// --- renumbering ---------------------------------------------------------------------------------

void ChildRegistry::CreateDesign()
{
    // The new design is at position 0 of the list, but all other children still carry the Edit1
    // and link values from before it came. If the top child is not a design, nothing is
    // renumbered.
    ChildrenCount();
    const auto list = children();
    const int n = int(list.size());
    DesignWindowInterface* fresh = n > 0 ? asDesign(list[0]) : nullptr;
    if (fresh == nullptr)
        return;
    list[0]->Edit1 = 0;
    for (ChildKind kind : DesignWindowInterface::LinkedKinds)
        fresh->link(kind) = -1;

    // The single-instance windows are linked from every design, the new one included.
    auto findSingle = [&](ChildKind kind) {
        // The search starts below the new design. It also stores the window's new position in its
        // Edit1, and the -1 for "not open" is the same value that marks an empty link.
        for (int p = 1; p < n; ++p) {
            if (list[p]->kind() == kind) {
                list[p]->Edit1 = p;
                return p;
            }
        }
        return -1;
    };
    const int materialManager = findSingle(ChildKind::MaterialManager);
    fresh->Edit6 = materialManager;
    const int machineManager = findSingle(ChildKind::MachineManager);
    fresh->Edit8 = machineManager;
    const int monitor = findSingle(ChildKind::DepositionMonitor);
    fresh->Edit4 = monitor;

    // Every other child moved down one place; remember old positions per kind to follow the links.
    std::vector<std::array<int, ChildKindCount>> oldOwn(n);
    std::vector<std::array<int, 4>> oldLinks(n);
    for (auto& row : oldOwn)
        row.fill(NoPosition);
    // Old values are saved before Edit1 is overwritten, for all children, because the matching
    // below needs the complete old picture. Links to single-instance windows need no matching:
    // they are the same for each design.
    for (int p = 1; p < n; ++p) {
        MdiChild* child = list[p];
        if (auto* design = asDesign(child)) {
            oldLinks[p] = {design->Edit2, design->Edit3, design->Edit5, design->Edit7};
            design->Edit4 = monitor;
            design->Edit6 = materialManager;
            design->Edit8 = machineManager;
            child->Edit1 = p;
        } else if (child->kind() == ChildKind::Plot || child->kind() == ChildKind::Optimization ||
                   child->kind() == ChildKind::RunSheet || child->kind() == ChildKind::Report) {
            oldOwn[p][kindIndex(child->kind())] = child->Edit1;
            child->Edit1 = p;
        }
    }
    // The order must stay that of the Edit2, Edit3, Edit5, Edit7 row saved above, since index i
    // pairs a saved link with its kind.
    static constexpr std::array<ChildKind, 4> perDesignKinds = {ChildKind::Plot, ChildKind::Optimization,
                                                                ChildKind::RunSheet, ChildKind::Report};
    // A link follows the window whose old position it held. Example: a design was at 0 with its
    // plot at 1, so Edit2 was 1; with the new design on top they stand at 1 and 2, the plot's
    // saved position 1 equals the saved link, and Edit2 becomes 2. An empty link of -1 equals
    // neither a position nor NoPosition and stays.
    for (int p = 1; p < n; ++p) {
        auto* design = asDesign(list[p]);
        if (design == nullptr)
            continue;
        for (int k = 1; k < n; ++k) {
            for (std::size_t i = 0; i < perDesignKinds.size(); ++i) {
                const ChildKind kind = perDesignKinds[i];
                if (oldLinks[p][i] == oldOwn[k][kindIndex(kind)])
                    design->link(kind) = k;
            }
        }
    }
}

void ChildRegistry::CreateChildren()
{
    ChildrenCount();
    // The kind is not passed in but read from the creating flags; should several be set, the
    // highest index counts. Without a flag, or without children, nothing is changed.
    int kindSlot = -1;
    for (int i = 0; i < ChildKindCount; ++i)
        if (CreatingFlag[i])
            kindSlot = i;
    const auto list = children();
    const int n = int(list.size());
    if (kindSlot < 0 || n == 0)
        return;
    const auto kind = static_cast<ChildKind>(kindSlot);
    const bool single = isSingleInstance(kind);
    list[0]->Edit1 = 0;

    // For a design that was not the opener: a new single-instance window belongs to all designs
    // and is at position 0, while the other windows moved down by one. A link of -1 must not be
    // raised, or it would become 0 and point at the new window.
    auto shiftLinks = [&](DesignWindowInterface& design) {
        for (ChildKind linked : DesignWindowInterface::LinkedKinds) {
            int& field = design.link(linked);
            if (linked == kind && single)
                field = 0;
            else if (field != -1)
                field += 1;
        }
    };

    // A window from the main menu belongs to no particular design, so a plain shift by one is
    // enough and no matching is needed. This relies on Edit1 having been right before. An
    // optimization window takes the other branch even then and is linked to the design below it.
    if (FromMainMenuFlag[kindSlot] && kind != ChildKind::Optimization) {
        for (int p = 1; p < n; ++p) {
            list[p]->Edit1 += 1;
            if (auto* design = asDesign(list[p]))
                shiftLinks(*design);
        }
        return;
    }

    // Opened by the design window now at position 1.
    if (n > 1) {
        // The opener was on top before, so its other links also just move down by one; only the
        // link of the new kind is set to position 0. If the child at position 1 is no design, no
        // link to the new window is made here.
        if (auto* opener = asDesign(list[1])) {
            list[1]->Edit1 = 1;
            for (ChildKind linked : DesignWindowInterface::LinkedKinds) {
                int& field = opener->link(linked);
                if (linked == kind)
                    field = 0;
                else if (field != -1)
                    field += 1;
            }
        }
    }
    std::vector<std::array<int, ChildKindCount>> oldOwn(n);
    std::vector<std::array<int, 7>> oldLinks(n);
    for (auto& row : oldOwn)
        row.fill(NoPosition);
    // Saves the old positions and links of the children below the opener, then gives each its new
    // position. The link to a new single-instance window is set before the row is saved, so the
    // saved row already holds its 0.
    for (int p = 2; p < n; ++p) {
        MdiChild* child = list[p];
        if (auto* design = asDesign(child)) {
            if (single)
                design->link(kind) = 0;
            for (std::size_t i = 0; i < DesignWindowInterface::LinkedKinds.size(); ++i)
                oldLinks[p][i] = design->link(DesignWindowInterface::LinkedKinds[i]);
            child->Edit1 = p;
        } else {
            oldOwn[p][kindIndex(child->kind())] = child->Edit1;
            child->Edit1 = p;
        }
    }
    // Example: design A at 0, design B at 1 and B's plot at 2; A opens its optimization. The stack
    // is now optimization, A, B, plot. B's saved link 2 equals the plot's saved position 2, and
    // the plot is found at q = 3, so B's link becomes 3.
    for (int p = 2; p < n; ++p) {
        auto* design = asDesign(list[p]);
        if (design == nullptr)
            continue;
        for (std::size_t i = 0; i < DesignWindowInterface::LinkedKinds.size(); ++i) {
            const ChildKind linked = DesignWindowInterface::LinkedKinds[i];
            for (int q = 2; q < n; ++q) {
                if (list[q]->kind() == linked && oldOwn[q][kindIndex(linked)] == oldLinks[p][i]) {
                    design->link(linked) = q;
                    break;
                }
            }
        }
    }
}

void ChildRegistry::ActiveForm()
{
    // While a child is being built it is already in the stack but not yet registered; renumbering
    // now would overwrite the old positions that CreateDesign() or CreateChildren() need
    // afterwards.
    if (CreatingChild)
        return;
    ChildrenCount();
    // A closing child leaves the list once its close handler has run, so every listed child is
    // counted and position 0 is the activated one.
    const auto list = children();
    const int n = int(list.size());
    // All old positions are copied first, because the loop below overwrites Edit1 while links of
    // later designs still have to be matched.
    std::vector<int> old(n);
    for (int p = 0; p < n; ++p)
        old[p] = list[p]->Edit1;
    for (int p = 0; p < n; ++p) {
        list[p]->Edit1 = p;
        auto* design = asDesign(list[p]);
        if (design == nullptr)
            continue;
        for (ChildKind linked : DesignWindowInterface::LinkedKinds) {
            int& field = design->link(linked);
            for (int q = 0; q < n; ++q) {
                if (old[q] == field) {
                    field = q;
                    // Without the break a link could be moved twice. Example: a design at 0 links
                    // to its plot at 1, and the plot is activated, so old is {1, 0}. The link 1
                    // matches at q = 0 and becomes 0; going on, it would match old[1] = 0 and end
                    // up at 1, the design itself.
                    break;
                }
            }
        }
    }
}

void ChildRegistry::CloseForm()
{
    ChildrenCount();
    const auto list = children();
    // Must be created before the loop changes the links; its destructor tells the designs after
    // the loop.
    const PlotLinkWatch plotLinks(list);
    // The closing child is at position 0 and is left alone; the others move up by one. Lowering
    // the links does two jobs: a link of 3 becomes 2, and a link of 0, the closing window, becomes
    // -1, which means none.
    for (int p = 1; p < int(list.size()); ++p) {
        list[p]->Edit1 = p - 1;
        if (auto* design = asDesign(list[p]))
            for (ChildKind linked : DesignWindowInterface::LinkedKinds)
                if (int& field = design->link(linked); field != -1)
                    field -= 1;
    }
}

void ChildRegistry::CloseFormMinimized()
{
    ChildrenCount();
    const auto list = children();
    const PlotLinkWatch plotLinks(list);
    // Children above the closing one keep their position and those below move up by one. With
    // closing = 2, the child at 3 gets 2 and the child at 1 stays.
    const int closing = ClosingChildIndex;
    for (int p = 0; p < int(list.size()); ++p) {
        if (p < closing)
            list[p]->Edit1 = p;
        else if (p > closing)
            list[p]->Edit1 = p - 1;
    }
    for (MdiChild* child : list) {
        auto* design = asDesign(child);
        if (design == nullptr)
            continue;
        // A link to the closing window has to be cut explicitly here, since subtracting one from a
        // position above 0 would make it point at another window.
        for (ChildKind linked : DesignWindowInterface::LinkedKinds) {
            int& field = design->link(linked);
            if (field == closing)
                field = -1;
            else if (field > closing)
                field -= 1;
        }
    }
}

// --- activation and close --------------------------------------------------------------------

void ChildRegistry::onSubWindowActivated(QMdiSubWindow* subWindow)
{
    MdiChild* child = childInFrame(subWindow);
    // A null activation (the area lost focus, or the active child closed) is not a change of child.
    if (child == nullptr || child->isClosed())
        return;
    // Done before the test for an unchanged child, so that the front frame is also noted when the
    // same child is activated again.
    setFrontFrame(subWindow);
    // The area maximizes a child that comes in front of a maximized one; a window of fixed size
    // would only float in the larger frame.
    if (subWindow->isMaximized() && child->minimumSize() == child->maximumSize())
        subWindow->showNormal();
    if (child == m_activeChild)
        return;
    // The new child is recorded before any handler runs, so a further activation caused by
    // FormDeactivate() compares against the right child. The guarded pointer turns null if the
    // previous child has been deleted.
    QPointer<MdiChild> previous = m_activeChild;
    m_activeChild = child;
    if (previous != nullptr && !previous->isClosed())
        previous->FormDeactivate();
    child->runActivation();
}

bool ChildRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::WindowActivate)
        keepFocusInFrontFrame();
    // The event is only observed and passed on, so the area still handles its own activation.
    return QObject::eventFilter(watched, event);
}

void ChildRegistry::keepFocusInFrontFrame()
{
    QMdiSubWindow* front = m_frontFrame;
    // A frame that is hidden, minimized or no longer in the area must not receive the focus; the
    // window's own focus handling then applies.
    if (front == nullptr || !front->isVisible() || front->isMinimized() ||
        !m_area->subWindowList().contains(front))
        return;
    const QWidget* focus = m_area->window()->focusWidget();
    // Focus that is already inside the front frame is left where it is, so the user's field does
    // not change.
    if (focus != nullptr && (focus == front || front->isAncestorOf(focus)))
        return;
    // Prefers the widget that last had the focus within the child. If it is hidden or disabled,
    // the frame itself takes the focus, which still keeps it from going to a window behind.
    QWidget* last = front->widget() != nullptr ? front->widget()->focusWidget() : nullptr;
    if (last != nullptr && last->isVisible() && last->isEnabled())
        last->setFocus(Qt::ActiveWindowFocusReason);
    else
        front->setFocus(Qt::ActiveWindowFocusReason);
}

void ChildRegistry::childClosing(MdiChild& child)
{
    // ClosingChildIndex must be set before this call, as it selects the pass. Renumbering comes
    // before the counter is lowered, while the closing child still counts as open.
    if (ClosingChildIndex == 0)
        CloseForm();
    else
        CloseFormMinimized();
    int& count = counter(child.kind());
    // The test keeps the counter from going negative if a child closes that was never counted.
    if (count > 0)
        --count;
    // Once the frame is gone, the windows left behind are brought into view: a large window that
    // made the area scroll must not leave the others where only scrolling reaches them.
    QTimer::singleShot(0, m_area, [area = m_area] { bringFramesIntoView(*area); });
}

// --- commands --------------------------------------------------------------------------------

void ChildRegistry::Button1Click()
{
    // The child is looked up before anything is activated: activation changes the stack, and Edit2
    // would then name another window.
    MdiChild* target = MDIChildren(Edit2);
    if (target == nullptr || target->subWindow() == nullptr)
        return;
    QMdiSubWindow* frame = target->subWindow();
    frame->show();
    m_area->setActiveSubWindow(frame);
    setFrontFrame(frame);
    if (auto* design = asDesign(topChild()); design != nullptr && design->isShowingSummary())
        design->ToolButton26Click();
    if (QMdiSubWindow* active = m_area->activeSubWindow(); active != nullptr && active->isMinimized())
        active->showNormal();
}

void ChildRegistry::bringToFront(int position)
{
    Edit2 = position;
    Button1Click();
}

namespace {

// The wait cursor over the main window while a child is built and activated: a window's first
// contents (the first plot of a session) can take seconds, and the click that asked for it must be
// seen to have been taken. Message boxes are windows of their own and keep their cursor.
class BusyCursorScope
{
public:
    explicit BusyCursorScope(QWidget* window) : m_window(window)
    {
        if (m_window == nullptr)
            return;
        // Remembers whether the window had a cursor of its own. If not, unsetCursor() at the end
        // lets it inherit again, whereas setting the old shape would pin it.
        m_hadCursor = m_window->testAttribute(Qt::WA_SetCursor);
        m_previous = m_window->cursor();
        m_window->setCursor(Qt::WaitCursor);
    }
    ~BusyCursorScope()
    {
        if (m_window == nullptr)
            return;
        if (m_hadCursor)
            m_window->setCursor(m_previous);
        else
            m_window->unsetCursor();
    }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

private:
    // Guarded, so the destructor does nothing if the window is deleted while the child is being
    // built.
    QPointer<QWidget> m_window;
    bool m_hadCursor = false;
    QCursor m_previous;
};

} // namespace

MdiChild* ChildRegistry::construct(ChildKind kind, const std::function<void(MdiChild&)>& prepare)
{
    ChildrenCount();
    // Takes the larger of the counters' sum and the listed windows, so the limit holds even if the
    // two differ. With 101 open, the next one is refused.
    if (std::max(ChildrenTotal, childCount()) >= MaxChildren) {
        showWarning(QStringLiteral("No more windows can be opened: at most %1 windows can be open at a time. "
                                   "Close a window and try again.")
                        .arg(MaxChildren));
        return nullptr;
    }
    const ChildFactory& factory = m_factories[kindIndex(kind)];
    if (!factory) {
        showInformation(QStringLiteral("The %1 window is not available in this version of Stratavue.")
                            .arg(childKindName(kind)));
        return nullptr;
    }
    // Stays set until this function returns, so the activations caused by show() and
    // setActiveSubWindow() do not renumber. The caller has to run its renumbering right after a
    // successful return.
    FlagScope creating(CreatingChild);
    // Held in an optional so that the error branch can end the wait cursor before its message box
    // opens.
    std::optional<BusyCursorScope> busy(std::in_place, m_area->window());
    MdiChild* child = nullptr;
    try {
        child = factory();
    } catch (const StratavueError& e) {
        // A window that cannot be built says why; no half-made child is registered.
        busy.reset();
        showError(QString::fromStdString(e.what()));
        return nullptr;
    }
    if (child == nullptr)
        return nullptr;
    // Read from the child before it is wrapped in a scroll view, as the wrapper has size limits of
    // its own.
    const bool fixedSize = child->minimumSize() == child->maximumSize();
    // The monitor fills the area and scrolls its own pages; every other window scrolls in a frame
    // made smaller than its minimum size (by Window > Tile).
    QWidget* shown = child;
    if (kind != ChildKind::DepositionMonitor)
        shown = new ChildScrollView(*child);
    // A window of fixed size has nothing to show in a larger frame: it offers no maximize.
    QMdiSubWindow* frame = m_area->addSubWindow(
        shown, fixedSize ? Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                         : Qt::WindowFlags());
    // Closing the frame deletes it together with its contents, so pointers to a child must not be
    // kept beyond its close without a guard.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // A window of fixed size gets a frame that fits it; the area's default size would leave it
    // floating in a larger frame with an empty band above it.
    if (fixedSize)
        frame->resize(frame->minimumSizeHint());
    frame->show();
    fitFrameInArea(*m_area, *frame);
    m_area->setActiveSubWindow(frame);
    setFrontFrame(frame);
    // Runs last, when the child is shown and on top but CreatingChild is still set, so windows it
    // touches cause no renumbering.
    if (prepare)
        prepare(*child);
    return child;
}

MdiChild* ChildRegistry::createAndRegister(ChildKind kind, bool fromMainMenu,
                                           const std::function<void(MdiChild&)>& prepare)
{
    MdiChild* child = construct(kind, prepare);
    if (child == nullptr)
        return nullptr;
    // The counter is raised only after a successful construct(), and before CreateChildren(),
    // which adds the counters up first. A refused window therefore leaves counters and links
    // untouched.
    ++counter(kind);
    const int slot = kindIndex(kind);
    FromMainMenuFlag[slot] = fromMainMenu;
    FlagScope creatingKind(CreatingFlag[slot]);
    CreateChildren();
    return child;
}

MdiChild* ChildRegistry::raiseExisting(ChildKind kind)
{
    MdiChild* existing = findKind(kind);
    if (existing == nullptr)
        return nullptr;
    // Uses the stored position, which must be up to date: bringToFront() looks the window up by
    // position, not by pointer.
    LinkedIndex[kindIndex(kind)] = existing->Edit1;
    bringToFront(existing->Edit1);
    return existing;
}

MdiChild* ChildRegistry::CreateMDI_Design(const QString& caption)
{
    // Set before construct(), because the window's constructor reads it.
    PendingChildCaption = caption;
    MdiChild* design = construct(ChildKind::Design);
    if (design == nullptr)
        return nullptr;
    design->setWindowTitle(caption);
    // A caption that is the path of an existing file is also shown in the status bar; a plain name
    // such as "Design1" normally is not.
    if (auto* services = asDesign(design); services != nullptr && QFileInfo::exists(caption))
        services->setStatusBarText(caption);
    ++DesignCount;
    CreateDesign();
    return design;
}

MdiChild* ChildRegistry::NewDesignClick()
{
    // The number is used up even if the window is refused, so a name is not given out twice: after
    // a refused "Design3" the next one is "Design4".
    ++NewDesignCounter;
    MdiChild* design = CreateMDI_Design(QStringLiteral("Design%1").arg(NewDesignCounter));
    // The new design is on top, hence position 0.
    TargetDesignIndex = QStringLiteral("0");
    return design;
}

MdiChild* ChildRegistry::NewReportClick()
{
    // Must be set before the call, which decides by it whether the text is a caption or a path; it
    // is not cleared here.
    NewReportFlag = 1;
    ++NewReportCounter;
    return CreateMDI_Report(QStringLiteral("Report%1").arg(NewReportCounter));
}

MdiChild* reportWindowShowing(const ChildRegistry& registry, const QString& path)
{
    // Paths are compared as files rather than as text, so two spellings of one path can match. An
    // empty path or a file that does not exist matches nothing.
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return nullptr;
    for (MdiChild* child : registry.children()) {
        auto* report = dynamic_cast<ReportSaveTarget*>(child);
        if (child->kind() == ChildKind::Report && report != nullptr && !report->reportFile().isEmpty() &&
            QFileInfo(report->reportFile()) == file)
            return child;
    }
    return nullptr;
}

MdiChild* ChildRegistry::CreateMDI_Report(const QString& nameOrPath)
{
    // A file that a report window already shows is brought to the front, not opened twice.
    if (NewReportFlag != 1)
        if (MdiChild* open = reportWindowShowing(*this, nameOrPath)) {
            bringToFront(open->Edit1);
            return open;
        }
    // Holds the full path while the window is being built and is replaced by the short caption
    // afterwards, so the constructor can still find the file.
    PendingReportCaption = nameOrPath;
    const QString caption = NewReportFlag == 1 ? nameOrPath : fileNameWithoutExtension(nameOrPath);
    return createAndRegister(ChildKind::Report, true, [&](MdiChild& report) {
        report.setWindowTitle(caption);
        if (NewReportFlag != 1)
            PendingReportCaption = caption;
    });
}

bool ChildRegistry::refuseSecondRunSheet(const QString& fileName)
{
    // Both the counter and the list must show a run sheet before the request is refused; the open
    // window is also needed for its title in the message.
    MdiChild* open = RunShCount != 0 ? findKind(ChildKind::RunSheet) : nullptr;
    if (open == nullptr)
        return false;
    const QString head = QStringLiteral("\r\nOnly one Run Sheet file can be open at a time.  \r\n\r\n"
                                        "You need to close the Run Sheet file ' ") +
                         open->windowTitle() + QStringLiteral(" ' ");
    const QString tail =
        fileName.isEmpty()
            ? QStringLiteral("before the New Run Sheet file can be created.  ")
            : QStringLiteral("before the file ' ") + fileName + QStringLiteral(" ' can be opened.  ");
    showWarning(head + tail + QStringLiteral("\r\n\r\nOperation Canceled."));
    return true;
}

MdiChild* ChildRegistry::CreateMDI_RunSheet(const QString& nameOrPath)
{
    const bool isNew = NewRunSheetFlag == 1;
    // An opened run sheet is named after its file without ".rst", so that saving it again
    // writes the same file.
    QString caption = isNew ? nameOrPath : fileNameOf(nameOrPath);
    // Only this extension is cut, in upper or lower case: "Lot7.RST" becomes "Lot7", while
    // "Lot7.txt" keeps its ending.
    if (!isNew && caption.endsWith(QStringLiteral(".rst"), Qt::CaseInsensitive))
        caption.chop(4);
    if (refuseSecondRunSheet(isNew ? QString() : fileNameOf(nameOrPath)))
        return nullptr;
    PendingChildCaption = caption;
    return createAndRegister(ChildKind::RunSheet, true,
                             [&](MdiChild& runSheet) { runSheet.setWindowTitle(caption); });
}

MdiChild* ChildRegistry::openLinkedWindow(MdiChild& design, ChildKind kind)
{
    auto* links = asDesign(&design);
    if (links == nullptr || kind == ChildKind::Design)
        return nullptr;
    // Single-instance windows are found by kind, since all designs share them; other windows are
    // found by this design's own link, so each design can have its own plot.
    if (isSingleInstance(kind)) {
        if (count(kind) != 0)
            return raiseExisting(kind);
    } else if (const int position = links->link(kind); position != -1) {
        LinkedIndex[kindIndex(kind)] = position;
        bringToFront(position);
        // After being raised, the linked window is at position 0, and its old position no longer
        // names it.
        return MDIChildren(0);
    }
    if (kind == ChildKind::RunSheet && refuseSecondRunSheet({}))
        return nullptr;
    // The new window is linked to the design right below it: a design that another window covers
    // (its command run from outside, or its frame not activated by the click) comes up first.
    if (topChild() != &design)
        bringToFront(design.Edit1);
    // The two managers are not tied to a design and so do not take over its title.
    if (kind != ChildKind::MaterialManager && kind != ChildKind::MachineManager)
        PendingChildCaption = design.windowTitle();
    return createAndRegister(kind, false);
}

MdiChild* ChildRegistry::openSingleInstance(ChildKind kind)
{
    if (!isSingleInstance(kind))
        return nullptr;
    if (count(kind) != 0)
        return raiseExisting(kind);
    return createAndRegister(kind, true);
}

MdiChild* ChildRegistry::openDepositionMonitor()
{
    if (childCount() > 0)
        return nullptr;
    if (DepMoCount != 0)
        return raiseExisting(ChildKind::DepositionMonitor);
    // Tested before the toggle, so a monitor without a factory does not switch the screen back and
    // forth.
    if (!hasFactory(ChildKind::DepositionMonitor)) {
        construct(ChildKind::DepositionMonitor); // says the window is not available
        return nullptr;
    }
    if (m_fullScreenToggle)
        m_fullScreenToggle();
    MdiChild* monitor = createAndRegister(ChildKind::DepositionMonitor, true, [this](MdiChild& monitor) {
        if (topChild() != &monitor)
            return;
        if (auto* services = dynamic_cast<DepositionMonitorInterface*>(&monitor))
            prepareMonitor(*services);
    });
    // A monitor that could not be created (its message was shown) leaves full-screen mode again.
    if (monitor == nullptr && m_fullScreenToggle)
        m_fullScreenToggle();
    return monitor;
}

void ChildRegistry::prepareMonitor(DepositionMonitorInterface& monitor)
{
    monitor.hideStartupTabs();
    const QStringList machines = monitor.machineList();
    const QString defaultMachine = monitor.defaultMachine();
    // The search stops at the first equal entry or at the last entry.
    int index = int(machines.size()) - 1;
    for (int i = 0; i < int(machines.size()); ++i) {
        if (machines[i] == defaultMachine) {
            index = i;
            break;
        }
    }
    if (index >= 0 && machines[index] == defaultMachine) {
        if (monitor.loadMachine(index) == QStringLiteral("No"))
            monitor.showCrystalSensorSetupOnly();
        // A negative result means that no material is ticked; the machine selection is then
        // cleared.
        if (const int material = monitor.firstTickedMaterial(); material >= 0)
            monitor.openMaterial(material);
        else
            monitor.clearMachineSelection();
    }
    monitor.focusSetupGrid();
}

void ChildRegistry::setOthersEnabled(bool enabled)
{
    const auto list = children();
    // Starts at 1 to leave out the topmost child. The child is chosen by position at each call, so
    // disabling and enabling must happen with the same child on top, or one stays disabled.
    for (std::size_t p = 1; p < list.size(); ++p)
        if (list[p]->kind() != ChildKind::DepositionMonitor)
            list[p]->setEnabled(enabled);
}

void ChildRegistry::Disable_ALL_MDIChildren()
{
    setOthersEnabled(false);
}

void ChildRegistry::Enable_ALL_MDIChildren()
{
    setOthersEnabled(true);
}

void ChildRegistry::Machine_Config_F1Book2_F1Book3()
{
    MdiChild* top = topChild();
    // Only the topmost child is looked at; a machine manager further down keeps its cell editor
    // open.
    if (top == nullptr || top->kind() != ChildKind::MachineManager)
        return;
    if (auto* manager = dynamic_cast<MachineManagerInterface*>(top))
        manager->endGridEditing();
}
