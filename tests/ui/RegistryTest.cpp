/*
 * Drives a ChildRegistry over a real QMdiArea and checks the bookkeeping by which child windows
 * refer to each other through positions. Position 0 is the top child; a child's Edit1 holds its
 * own position, and a design's Edit2 to Edit8 hold the positions of windows linked to it, or -1.
 * Creating, raising or closing a child can therefore renumber all the others. The fixture
 * registers factories for small test windows, and each test acts through the registry or the area,
 * then reads the positions, links, counters and messages left behind. One test compares the
 * registry with a separate model over random steps.
 */
#include "ui/ChildRegistry.h"
#include "common/Errors.h"
#include "ui/ChildWindowInterfaces.h"
#include "ui/MessageHelper.h"

#include "support/QuietMenuInterfaces.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Counts the activation callbacks, and refuses to close while allowClose is false, so a test can
// watch and steer the registry without a real document window.
class TestChild : public MdiChild
{
public:
    using MdiChild::MdiChild;
    void FormActivate() override { ++activations; }
    void FormDeactivate() override { ++deactivations; }
    bool FormCloseQuery() override { return allowClose; }

    int activations = 0;
    int deactivations = 0;
    bool allowClose = true;
};

class TestDesign : public TestChild, public QuietDesignMenus
{
public:
    TestDesign() : TestChild(ChildKind::Design) {}
    bool isShowingSummary() const override { return showingSummary; }
    // Always leaves the summary, never enters it, so a second call would not bring it back. The
    // counter lets a test tell one press from several.
    void ToolButton26Click() override
    {
        showingSummary = false;
        ++summaryToggles;
    }
    QString designName() const override { return windowTitle(); }
    void setStatusBarText(const QString& text) override { statusText = text; }
    // Counts calls rather than lost links. The tests expect one call when the design's own plot
    // closes and none when its link is merely renumbered.
    void Edit2Change() override { ++plotLinkClosures; }

    bool showingSummary = false;
    int plotLinkClosures = 0;
    int summaryToggles = 0;
    QString statusText;
};

// Writes each preparation step into one list, so a test can compare both which steps ran and their
// order with a single expected list.
class TestMonitor : public TestChild, public QuietMonitorMenus
{
public:
    TestMonitor() : TestChild(ChildKind::DepositionMonitor) {}
    void hideStartupTabs() override { calls << "hideTabs"; }
    QStringList machineList() const override { return machines; }
    QString defaultMachine() const override { return defaultName; }
    // The index is a position in machineList(). The answer steers the caller: in the cases below
    // "No" leads to showCrystalSensorSetupOnly() and "Yes" does not.
    QString loadMachine(int index) override
    {
        calls << QString("load %1").arg(index);
        return opticalMonitor;
    }
    void showCrystalSensorSetupOnly() override { calls << "crystalOnly"; }
    int firstTickedMaterial() const override { return ticked; }
    void openMaterial(int index) override { calls << QString("material %1").arg(index); }
    void clearMachineSelection() override { calls << "clear"; }
    void focusSetupGrid() override { calls << "focus"; }
    void openNotesFile(const QString& path) override { calls << "notes " + path; }

    QStringList machines;
    QString defaultName;
    QString opticalMonitor = "Yes";
    // An index into the materials, with -1 for none ticked; the monitor is then expected to get
    // clearMachineSelection() instead of openMaterial().
    int ticked = -1;
    QStringList calls;
};

class RegistryTest : public testing::Test
{
protected:
    RegistryTest()
    {
        area = new QMdiArea;
        // The frame takes ownership of the area, so the plain pointer must not be deleted by the
        // fixture.
        frame.setCentralWidget(area);
        frame.resize(1000, 800);
        frame.show();
        registry = std::make_unique<ChildRegistry>(area);
        registry->setFactory(ChildKind::Design, [] { return new TestDesign; });
        // Covers the plots, reports, run sheets and managers that the tests open. The kind is
        // captured by value because the loop variable is gone by the time a factory runs.
        for (ChildKind kind : DesignWindowInterface::LinkedKinds)
            if (kind != ChildKind::DepositionMonitor)
                registry->setFactory(kind, [kind] { return new TestChild(kind); });
        // Reads the fixture's monitor fields when the window is built, not when the factory is
        // registered, so a test sets them before each opening and can change them between
        // openings.
        registry->setFactory(ChildKind::DepositionMonitor, [this] {
            auto* monitor = new TestMonitor;
            monitor->machines = monitorMachines;
            monitor->defaultName = monitorDefault;
            monitor->opticalMonitor = monitorOptical;
            monitor->ticked = monitorTicked;
            return monitor;
        });
        registry->setFullScreenToggle([this] { ++fullScreenToggles; });
    }

    // The cast holds only while the factory for designs builds a TestDesign; a test that replaces
    // that factory cannot use this helper.
    TestDesign* newDesign() { return static_cast<TestDesign*>(registry->NewDesignClick()); }
    TestChild* open(TestDesign* design, ChildKind kind)
    {
        // A null result stays null through the cast, so callers can compare with nullptr to see
        // that the registry opened nothing.
        return static_cast<TestChild*>(registry->openLinkedWindow(*design, kind));
    }
    // Goes through the area instead of the registry, as a click on a window would, so the registry
    // has to notice the change of order by itself.
    void activate(MdiChild* child) { area->setActiveSubWindow(child->subWindow()); }
    static std::array<int, 7> links(const TestDesign* d)
    {
        return {d->Edit2, d->Edit3, d->Edit4, d->Edit5, d->Edit6, d->Edit7, d->Edit8};
    }
    // Every child's Edit1 equals its position.
    void expectOwnPositions()
    {
        const auto list = registry->children();
        for (int p = 0; p < int(list.size()); ++p)
            EXPECT_EQ(list[p]->Edit1, p) << "child " << list[p]->windowTitle().toStdString();
    }

    RecordingMessageResponder messages;
    QMainWindow frame;
    QMdiArea* area = nullptr;
    // Declared after the frame and so destroyed before it: the area the registry was given still
    // exists while the registry is torn down.
    std::unique_ptr<ChildRegistry> registry;
    int fullScreenToggles = 0;
    QStringList monitorMachines;
    QString monitorDefault;
    QString monitorOptical = "Yes";
    int monitorTicked = -1;
};

TEST_F(RegistryTest, NewDesignsAreNumberedAndStackedNewestFirst)
{
    TestDesign* d1 = newDesign();
    TestDesign* d2 = newDesign();
    EXPECT_EQ(d1->windowTitle(), "Design1");
    EXPECT_EQ(d2->windowTitle(), "Design2");
    EXPECT_EQ(registry->DesignCount, 2);
    // The target is kept as text, hence the comparison with "0": the position of the design just
    // created.
    EXPECT_EQ(registry->TargetDesignIndex, "0");
    EXPECT_EQ(d2->Edit1, 0);
    EXPECT_EQ(d1->Edit1, 1);
    EXPECT_EQ(links(d2), (std::array<int, 7>{-1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(registry->topChild(), d2);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(RegistryTest, PlotOpenedByDesignThenOlderDesignActivated)
{
    TestDesign* d1 = newDesign();
    TestDesign* d2 = newDesign();
    // The order is now plot, d2, d1. Only d2 asked for the plot, so d2's link becomes 0 while d1's
    // stays -1.
    TestChild* plot = open(d2, ChildKind::Plot);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->windowTitle(), "");
    // The plot's own title stays empty; the caption of the design that opened it is handed over in
    // this field instead.
    EXPECT_EQ(registry->PendingChildCaption, "Design2");
    EXPECT_EQ(registry->PlotCount, 1);
    EXPECT_EQ(plot->Edit1, 0);
    EXPECT_EQ(d2->Edit1, 1);
    EXPECT_EQ(d2->Edit2, 0);
    EXPECT_EQ(d1->Edit1, 2);
    EXPECT_EQ(d1->Edit2, -1);

    // Opening the windows may already have activated them, so the counts are taken first and only
    // the difference is checked.
    const int plotActivations = plot->activations;
    const int d1Activations = d1->activations;
    // d1 moves from 2 to 0 and the two above it slide down by one: plot 0 to 1, d2 1 to 2. The
    // link in d2 has to follow the plot to 1.
    activate(d1);
    EXPECT_EQ(d1->Edit1, 0);
    EXPECT_EQ(plot->Edit1, 1);
    EXPECT_EQ(d2->Edit1, 2);
    EXPECT_EQ(d2->Edit2, 1);
    EXPECT_EQ(d1->Edit2, -1);
    EXPECT_EQ(d1->activations, d1Activations + 1);
    EXPECT_EQ(plot->deactivations, 1);
    EXPECT_EQ(plot->activations, plotActivations);

    // The design's Plot button now brings its plot to the front instead of opening another.
    activate(d2);
    // Activating d2 gave d2, d1, plot. Raising the plot gives plot, d2, d1, so the link in d2 ends
    // at 0 and the count stays at 1.
    EXPECT_EQ(open(d2, ChildKind::Plot), plot);
    EXPECT_EQ(registry->PlotCount, 1);
    EXPECT_EQ(registry->topChild(), plot);
    EXPECT_EQ(d2->Edit2, 0);
    expectOwnPositions();
}

TEST_F(RegistryTest, ClosingTheTopChildClearsItsLinkAndMovesOthersUp)
{
    TestDesign* d1 = newDesign();
    TestDesign* d2 = newDesign();
    TestChild* plot = open(d2, ChildKind::Plot);
    plot->closeWindow();
    EXPECT_EQ(registry->PlotCount, 0);
    EXPECT_EQ(registry->childCount(), 2);
    EXPECT_EQ(d2->Edit2, -1);
    EXPECT_EQ(d2->plotLinkClosures, 1); // the design hears of it
    EXPECT_EQ(d1->plotLinkClosures, 0);
    EXPECT_EQ(d2->Edit1, 0);
    EXPECT_EQ(d1->Edit1, 1);
    // The child below the closed one comes on top.
    EXPECT_EQ(registry->topChild(), d2);
    // The registry's order and the area's active window are separate pieces of state and must
    // agree after a close.
    EXPECT_EQ(area->activeSubWindow(), d2->subWindow());
}

TEST_F(RegistryTest, ClosingAChildBelowTheTopRenumbersLinksAroundIt)
{
    TestDesign* d1 = newDesign();
    TestChild* p1 = open(d1, ChildKind::Plot);
    TestDesign* d2 = newDesign();
    TestChild* p2 = open(d2, ChildKind::Plot);
    // Before this the order is p2, d2, p1, d1. Raising d1 gives d1, p2, d2, p1, and raising d2
    // then puts both designs above both plots.
    activate(d1);
    activate(d2); // order: d2, d1, p2, p1
    ASSERT_EQ(registry->children(), (std::vector<MdiChild*>{d2, d1, p2, p1}));
    EXPECT_EQ(d2->Edit2, 2);
    EXPECT_EQ(d1->Edit2, 3);

    p2->closeWindow();
    // Holds the position the closed child had. Positions below 2 stay as they are and those above
    // drop by one, so p1 and the link in d1 both go from 3 to 2, while the link equal to 2 becomes
    // -1.
    EXPECT_EQ(registry->ClosingChildIndex, 2);
    EXPECT_EQ(d2->Edit1, 0);
    EXPECT_EQ(d1->Edit1, 1);
    EXPECT_EQ(p1->Edit1, 2);
    EXPECT_EQ(d2->Edit2, -1);
    EXPECT_EQ(d1->Edit2, 2);
    EXPECT_EQ(d2->plotLinkClosures, 1);
    EXPECT_EQ(d1->plotLinkClosures, 0); // renumbered, still linked
    EXPECT_EQ(registry->topChild(), d2);
    EXPECT_EQ(registry->PlotCount, 1);
}

TEST_F(RegistryTest, RefusedCloseKeepsTheChildAndItsCounter)
{
    TestDesign* d1 = newDesign();
    TestChild* plot = open(d1, ChildKind::Plot);
    // The window can veto its close, so the counter, the list and the link may change only once
    // the close is accepted.
    plot->allowClose = false;
    plot->closeWindow();
    EXPECT_FALSE(plot->isClosed());
    EXPECT_EQ(registry->PlotCount, 1);
    EXPECT_EQ(registry->childCount(), 2);
    EXPECT_EQ(d1->Edit2, 0);
}

TEST_F(RegistryTest, MaterialManagerIsLinkedFromEveryDesignAndOpenedOnce)
{
    TestDesign* d1 = newDesign();
    TestDesign* d2 = newDesign();
    MdiChild* manager = registry->openSingleInstance(ChildKind::MaterialManager);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->Edit1, 0);
    EXPECT_EQ(d1->Edit6, 0);
    EXPECT_EQ(d2->Edit6, 0);
    EXPECT_EQ(d2->Edit1, 1);
    EXPECT_EQ(d1->Edit1, 2);

    // A new design takes position 0 and pushes the manager to 1. It must also pick up the link to
    // a manager that was opened before it existed.
    TestDesign* d3 = newDesign();
    EXPECT_EQ(d3->Edit6, 1);
    EXPECT_EQ(d1->Edit6, 1);
    EXPECT_EQ(d2->Edit6, 1);

    // A second command raises the existing manager, restoring it when minimized.
    manager->subWindow()->showMinimized();
    activate(d3);
    EXPECT_EQ(registry->openSingleInstance(ChildKind::MaterialManager), manager);
    EXPECT_EQ(registry->MaSuCount, 1);
    // Three designs and one manager: the second command added no window.
    EXPECT_EQ(registry->childCount(), 4);
    EXPECT_EQ(registry->topChild(), manager);
    EXPECT_FALSE(manager->subWindow()->isMinimized());
    EXPECT_EQ(d3->Edit6, 0);
    expectOwnPositions();

    // A design's Material Manager button raises it too.
    activate(d1);
    EXPECT_EQ(open(d1, ChildKind::MaterialManager), manager);
    EXPECT_EQ(registry->MaSuCount, 1);
}

TEST_F(RegistryTest, SingleInstanceOpenedByADesignIsLinkedFromAllDesigns)
{
    TestDesign* d1 = newDesign();
    TestChild* plot = open(d1, ChildKind::Plot);
    TestDesign* d2 = newDesign(); // d2, plot, d1
    // The order becomes machines, d2, plot, d1. Both designs link to the manager at 0, though only
    // d2 opened it, while the plot at 2 is linked from d1 alone.
    MdiChild* machines = open(d2, ChildKind::MachineManager);
    ASSERT_NE(machines, nullptr);
    EXPECT_EQ(d2->Edit8, 0);
    EXPECT_EQ(d1->Edit8, 0);
    EXPECT_EQ(d1->Edit2, 2);
    EXPECT_EQ(plot->Edit1, 2);
    EXPECT_EQ(d1->Edit1, 3);
    EXPECT_EQ(registry->MacCount, 1);
}

TEST_F(RegistryTest, ButtonOneClickReturnsADesignFromItsSummary)
{
    TestDesign* d1 = newDesign();
    TestDesign* d2 = newDesign();
    d1->showingSummary = true;
    d1->subWindow()->showMinimized();
    activate(d2);
    ASSERT_EQ(d1->Edit1, 1);
    // This is the registry's own Edit2, an input giving the position of the child to bring back,
    // not a design's plot link. Here 1 picks d1, which lies below d2.
    registry->Edit2 = 1;
    registry->Button1Click();
    EXPECT_EQ(registry->topChild(), d1);
    EXPECT_EQ(d1->summaryToggles, 1);
    EXPECT_FALSE(d1->subWindow()->isMinimized());
    EXPECT_EQ(d1->Edit1, 0);
}

TEST_F(RegistryTest, ReportAndRunSheetCaptionsFromFiles)
{
    // With this flag at 0 the caption comes from the path, without folder and extension:
    // "/home/user/notes/Notes.rtf" gives "Notes".
    registry->NewReportFlag = 0;
    MdiChild* report = registry->CreateMDI_Report("/home/user/notes/Notes.rtf");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "Notes");
    EXPECT_EQ(registry->PendingReportCaption, "Notes");

    registry->NewRunSheetFlag = 0;
    MdiChild* runSheet = registry->CreateMDI_RunSheet("/data/R1.rst");
    ASSERT_NE(runSheet, nullptr);
    EXPECT_EQ(runSheet->windowTitle(), "R1");
    // Run sheets leave their caption in the field that plots also use, while reports have a field
    // of their own.
    EXPECT_EQ(registry->PendingChildCaption, "R1");

    // Only one run sheet at a time: the second is refused and nothing changes.
    EXPECT_EQ(registry->CreateMDI_RunSheet("/data/R2.rst"), nullptr);
    ASSERT_EQ(messages.messages().size(), 1u);
    // The open sheet is named by its caption, "R1", but the refused one by its file name with
    // extension, "R2.rst".
    EXPECT_EQ(messages.messages()[0].text,
              "\r\nOnly one Run Sheet file can be open at a time.  \r\n\r\nYou need to close the Run Sheet "
              "file ' R1 ' before the file ' R2.rst ' can be opened.  \r\n\r\nOperation Canceled.");
    EXPECT_EQ(registry->RunShCount, 1);
    EXPECT_EQ(registry->childCount(), 2);

    registry->NewReportFlag = 1;
    // The number does not count the open reports: "Notes" is already open, yet the caption is
    // Report1 and the total becomes 2.
    EXPECT_EQ(registry->NewReportClick()->windowTitle(), "Report1");
    EXPECT_EQ(registry->ReportCount, 2);
}

TEST_F(RegistryTest, MoreChildrenThanTheListHoldsAreRefused)
{
    // The limit is on children of all kinds together; reports are used because they can be created
    // without a design.
    for (int i = 0; i < ChildRegistry::MaxChildren; ++i)
        ASSERT_NE(registry->NewReportClick(), nullptr);
    EXPECT_EQ(registry->NewReportClick(), nullptr);
    EXPECT_EQ(registry->ReportCount, ChildRegistry::MaxChildren);
    EXPECT_EQ(registry->childCount(), ChildRegistry::MaxChildren);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Warning);
    // The refused path must leave this flag down too, not just the path that ends with a window.
    EXPECT_FALSE(registry->CreatingChild);
}

TEST_F(RegistryTest, KindWithoutWindowSaysSoAndOpensNothing)
{
    // An empty factory marks the kind as having no window and replaces the one the fixture
    // registered.
    registry->setFactory(ChildKind::Optimization, {});
    TestDesign* d1 = newDesign();
    EXPECT_EQ(open(d1, ChildKind::Optimization), nullptr);
    EXPECT_EQ(registry->OptCount, 0);
    EXPECT_EQ(d1->Edit3, -1);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The Optimization window is not available in this version of Stratavue.");
}

TEST_F(RegistryTest, WindowThatFailsToBuildIsReportedAndNotRegistered)
{
    // The return type is spelled out because the body only throws; the lambda would otherwise
    // return void and not fit a factory that yields a child.
    registry->setFactory(ChildKind::Report,
                         []() -> MdiChild* { throw FileFormatError("The template is damaged."); });
    EXPECT_EQ(registry->NewReportClick(), nullptr);
    EXPECT_EQ(registry->ReportCount, 0);
    EXPECT_EQ(registry->childCount(), 0);
    EXPECT_FALSE(registry->CreatingChild);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The template is damaged.");
}

TEST_F(RegistryTest, DepositionMonitorOpensOnlyWithoutOtherChildren)
{
    newDesign();
    EXPECT_EQ(registry->openDepositionMonitor(), nullptr);
    EXPECT_EQ(registry->DepMoCount, 0);
    // The refusal has to come before the switch to full screen, or the main window would change
    // with no monitor to show.
    EXPECT_EQ(fullScreenToggles, 0);
}

TEST_F(RegistryTest, DepositionMonitorIsPreparedForItsDefaultMachine)
{
    // The first four fields are what the monitor offers; calls is the exact sequence expected in
    // return.
    struct Case
    {
        QStringList machines;
        QString defaultName;
        QString optical;
        int ticked;
        QStringList calls;
    };
    // In the first case "M2" is at index 1, giving "load 1", and the ticked index 1 gives
    // "material 1". The second answers "No" and has nothing ticked, giving "crystalOnly" and
    // "clear". With no default name, or one not in the list, no machine is loaded and the ticked
    // material is ignored.
    const std::vector<Case> cases = {
        {{"M1", "M2"}, "M2", "Yes", 1, {"hideTabs", "load 1", "material 1", "focus"}},
        {{"M1", "M2"}, "M1", "No", -1, {"hideTabs", "load 0", "crystalOnly", "clear", "focus"}},
        {{"M1", "M2"}, "", "Yes", 0, {"hideTabs", "focus"}},
        {{}, "M1", "Yes", 0, {"hideTabs", "focus"}},
    };
    for (const Case& c : cases) {
        monitorMachines = c.machines;
        monitorDefault = c.defaultName;
        monitorOptical = c.optical;
        monitorTicked = c.ticked;
        auto* monitor = static_cast<TestMonitor*>(registry->openDepositionMonitor());
        ASSERT_NE(monitor, nullptr);
        EXPECT_EQ(monitor->calls, c.calls) << c.defaultName.toStdString();
        EXPECT_EQ(registry->DepMoCount, 1);
        EXPECT_EQ(monitor->Edit1, 0);
        // Each pass must close its monitor, since the next opening is refused while any child is
        // left.
        monitor->closeWindow();
        EXPECT_EQ(registry->DepMoCount, 0);
    }
    // One toggle per opening and none on closing: four cases give four.
    EXPECT_EQ(fullScreenToggles, int(cases.size()));
}

TEST_F(RegistryTest, LongComputationDisablesOtherDocumentWindows)
{
    TestDesign* d1 = newDesign();
    MdiChild* manager = registry->openSingleInstance(ChildKind::MaterialManager);
    TestDesign* d2 = newDesign();
    // The order is d2, manager, d1. The top child stays usable while those below it are disabled.
    registry->Disable_ALL_MDIChildren();
    EXPECT_TRUE(d2->isEnabled());
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_FALSE(d1->isEnabled());
    registry->Enable_ALL_MDIChildren();
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_TRUE(d1->isEnabled());
}

// A long random sequence of creations, activations and closes: after each step every child's
// Edit1 is its position and every design link names the window that design owns.
TEST_F(RegistryTest, LinksStayCorrectThroughRandomSequences)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distribution's
    // results may differ between libraries.
    std::mt19937 random(20261212);
    // The model kept beside the registry: which windows each design opened. A QPointer turns null
    // when its window is deleted, so entries need no clean-up when a linked window closes.
    std::map<TestDesign*, std::map<ChildKind, QPointer<MdiChild>>> owned;
    // Yields 0 to n - 1, so n must be at least 1; the branches that pick from the list rely on it
    // not being empty.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const std::array<ChildKind, 6> openable = {
        ChildKind::Plot,   ChildKind::Optimization,    ChildKind::RunSheet,
        ChildKind::Report, ChildKind::MaterialManager, ChildKind::MachineManager};

    for (int step = 0; step < 400; ++step) {
        const auto list = registry->children();
        const int action = pick(10);
        // Out of ten, two create a design, three open a linked window, two activate, one opens a
        // manager and two close. An empty list forces a creation because the other branches need a
        // child.
        if (action < 2 || list.empty()) {
            TestDesign* design = newDesign();
            // Adds an empty entry, so the new design's links are checked from this step on, even
            // before it opens anything.
            owned[design];
        } else if (action < 5) {
            // Any design, also one that other windows cover (its command run from outside it).
            auto* design = dynamic_cast<TestDesign*>(list[pick(int(list.size()))]);
            if (design == nullptr)
                continue;
            const ChildKind kind = openable[pick(int(openable.size()))];
            MdiChild* child = registry->openLinkedWindow(*design, kind);
            // Managers are left out because they belong to every design and are looked up in the
            // registry below. A null child means nothing was opened, so the entry stays.
            if (child != nullptr && !isSingleInstance(kind))
                owned[design][kind] = child;
        } else if (action < 7) {
            activate(list[pick(int(list.size()))]);
        } else if (action < 8) {
            registry->openSingleInstance(pick(2) == 0 ? ChildKind::MaterialManager
                                                      : ChildKind::MachineManager);
        } else {
            MdiChild* victim = list[pick(int(list.size()))];
            // The design must leave the model before it closes, as the check below calls link() on
            // every key and would use a deleted window.
            if (auto* design = dynamic_cast<TestDesign*>(victim))
                owned.erase(design);
            victim->closeWindow();
        }
        // Lets queued window events run before the state is compared.
        QCoreApplication::processEvents();

        const auto now = registry->children();
        std::map<MdiChild*, int> position;
        for (int p = 0; p < int(now.size()); ++p) {
            position[now[p]] = p;
            ASSERT_EQ(now[p]->Edit1, p) << "step " << step;
        }
        std::array<int, ChildKindCount> counts{};
        for (MdiChild* child : now)
            ++counts[kindIndex(child->kind())];
        // Recounts the kinds from the list, so a counter that drifts from it is caught at the very
        // step where that happens.
        for (int k = 0; k < ChildKindCount; ++k)
            ASSERT_EQ(registry->count(static_cast<ChildKind>(k)), counts[k]) << "step " << step;
        for (auto& [design, windows] : owned) {
            for (ChildKind kind : DesignWindowInterface::LinkedKinds) {
                int expected = -1;
                // A manager is expected in every design's link, any other window only in that of
                // its owner. The isClosed() test covers a window that has closed but whose object
                // still exists, for which the pointer is not yet null.
                if (isSingleInstance(kind)) {
                    if (MdiChild* single = registry->findKind(kind))
                        expected = position[single];
                } else if (auto it = windows.find(kind);
                           it != windows.end() && it->second != nullptr && !it->second->isClosed()) {
                    expected = position[it->second];
                }
                ASSERT_EQ(design->link(kind), expected)
                    << "step " << step << " kind " << childKindName(kind).toStdString();
            }
        }
    }
}

} // namespace

// While a window is built the main window shows the wait cursor; afterwards its own cursor is back.
TEST_F(RegistryTest, MainWindowShowsTheWaitCursorWhileAWindowIsBuilt)
{
    Qt::CursorShape duringBuild = Qt::ArrowCursor;
    registry->setFactory(ChildKind::Plot, [this, &duringBuild] {
        // The shape has to be read inside the factory, because by the time open() returns the
        // earlier cursor is back.
        duringBuild = frame.cursor().shape();
        return new TestChild(ChildKind::Plot);
    });
    // A cursor set on purpose shows that the registry restores the previous one instead of merely
    // removing its own.
    frame.setCursor(Qt::CrossCursor);
    TestDesign* d1 = newDesign();
    ASSERT_NE(open(d1, ChildKind::Plot), nullptr);
    EXPECT_EQ(duringBuild, Qt::WaitCursor);
    EXPECT_EQ(frame.cursor().shape(), Qt::CrossCursor);
    // Covers the other starting state: with no cursor of its own the frame must report the plain
    // arrow again.
    frame.unsetCursor();
    open(d1, ChildKind::Optimization);
    EXPECT_EQ(frame.cursor().shape(), Qt::ArrowCursor);

    // A window that fails to build leaves no wait cursor behind its message.
    registry->setFactory(ChildKind::Report,
                         []() -> MdiChild* { throw FileFormatError("The template is damaged."); });
    EXPECT_EQ(registry->NewReportClick(), nullptr);
    EXPECT_EQ(frame.cursor().shape(), Qt::ArrowCursor);
}
