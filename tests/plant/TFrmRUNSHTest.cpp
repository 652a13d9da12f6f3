/*
 * Checks the run sheet window against a small four-layer design: paging, typed values, held steps,
 * the cutoff cycle, the close question and the saved state. Most tests act through the window's
 * handlers or its grid models and then read the result from the books under w.m, which are also
 * written directly to set up a state. Messages land in a recorder that also supplies queued
 * answers, so an answer has to be queued before the call that asks. The desktop tests at the end
 * send mouse and keyboard input to a shown window instead, which needs event processing between an
 * action and its check.
 */
#include "plant/TFrmRUNSH.h"

#include "plant/model/RunSheetRules.h"
#include "ui/ChildRegistry.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"

#include "RunSheetWindowFixture.h"
#include "support/DesktopClicks.h"
#include "support/DesktopKeys.h"
#include "support/RefusedCellEntry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// The main window's Save As as the run sheet reaches it, answered by the test.
class TestRunSheetSaver : public RunSheetSaver
{
public:
    // Calls whatever function the test has put into answer. An empty std::function throws when
    // called, so answer must be set before a close can reach this saver.
    bool saveRunSheetAs(RunSheetSaveSource& runSheet) override { return answer(runSheet); }
    std::function<bool(RunSheetSaveSource&)> answer;
};

// Four layers A, C, B, A (rows 1 to 4 read A, B, C, A) on M1 (monochromator 400 to 900 nm).
class TFrmRUNSHTest : public RunSheetWindowFixture
{
protected:
    // The list runs opposite to the grid rows: its third entry, B, is row 2 and its second, C, is
    // row 3. Tests that address a material by row depend on this.
    TFrmRUNSHTest() { writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}}); }
    ~TFrmRUNSHTest() override
    {
        // m_saver is still alive while this body runs and is destroyed right after it, so the
        // registry has to let go of the pointer here.
        if (m_registry != nullptr)
            m_registry->setRunSheetSaver(nullptr);
    }

    TFrmRUNSH& open(const std::string& design = "Four", const std::string& machine = "M1")
    {
        return openRunSheet(design, machine);
    }
    // Enters text through the grid's model, so the entry checks run, and returns false when the
    // text is refused. Row and column count from 1 as in the books, unlike the zero-based model
    // indexes used elsewhere in these tests.
    static bool type(TFrmRUNSH& w, int grid, int row, int col, const QString& text)
    {
        return w.view(grid)->model()->enterText(row, col, text);
    }
    // An empty result means that nothing was recorded, so comparing with QString() checks that no
    // message appeared.
    QString lastMessage() const
    {
        return m_messages.messages().empty() ? QString() : m_messages.messages().back().text;
    }

    RecordingMessageResponder m_messages;
    TestRunSheetSaver m_saver;
};

} // namespace

TEST_F(TFrmRUNSHTest, OpensOnItsFirstPageAndPagesFollowTheButtonTable)
{
    TFrmRUNSH& w = open();
    EXPECT_EQ(w.windowTitle(), "Four");
    EXPECT_EQ(w.Panel8Caption(), "Basic Setup");
    EXPECT_EQ(w.view(1)->model()->data(w.view(1)->model()->index(0, 0)).toString(), "A");
    EXPECT_FALSE(w.JvSB2->isEnabled());
    EXPECT_TRUE(w.JvSB3->isEnabled());
    const QStringList expected{"Layer Termination", "OM Signal Analysis", "Crystal Sensor Setup",
                               "Source Setup"};
    for (const QString& page : expected) {
        w.JvSB3Click();
        EXPECT_EQ(w.Panel8Caption(), page);
        EXPECT_TRUE(w.JvSB2->isEnabled()) << page.toStdString();
    }
    // No second material: "next" is off on Source Setup and does nothing.
    EXPECT_FALSE(w.JvSB3->isEnabled());
    // The handler is called directly, which a disabled button would not prevent, so this shows
    // that the handler itself stops at the last page.
    w.JvSB3Click();
    EXPECT_EQ(w.Panel8Caption(), "Source Setup");
    // The material list of OM Setup: distinct materials in order of first appearance.
    ASSERT_EQ(w.ComboBox1->count(), 3);
    // The rows read A, B, C, A; the second A adds no entry, which leaves three items with B at
    // index 1.
    EXPECT_EQ(w.ComboBox1->itemText(1), "B");

    // A picture of the window for looking at it (xvfb-run with the xcb platform).
    if (const char* shot = std::getenv("SV_RUNSHEET_WINDOW_SCREENSHOT")) {
        w.showPage("Basic Setup");
        type(w, 1, 2, BasicCol::MonitorWavelength, "550");
        w.PageControl1->setCurrentWidget(w.TabSheet3);
        m_window.show();
        // qWait keeps the event loop running, so layout and pending updates are dealt with before
        // the window is grabbed.
        QTest::qWait(300);
        m_window.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(TFrmRUNSHTest, CrystalOnlyRunSheetOpensOnCrystalSensorSetupWithSummaryOnly)
{
    TFrmRUNSH& w = open("Four", "M2");
    EXPECT_EQ(w.Panel8Caption(), "Crystal Sensor Setup");
    EXPECT_EQ(w.pageList(), QStringList({"Crystal Sensor Setup", "Source Setup"}));
    EXPECT_FALSE(w.previousEnabled());
    // Hidden tabs still count in count(), so visibility has to be asked tab by tab.
    int visibleTabs = 0;
    for (int i = 0; i < w.PageControl1->count(); ++i)
        visibleTabs += w.PageControl1->isTabVisible(i) ? 1 : 0;
    EXPECT_EQ(visibleTabs, 1);
    EXPECT_EQ(w.PageControl1->currentWidget(), w.TabSheet6);
    EXPECT_EQ(w.PageControl1->tabText(w.PageControl1->currentIndex()), "Summary");
}

TEST_F(TFrmRUNSHTest, TypedWavelengthsGoThroughTheRules)
{
    TFrmRUNSH& w = open();
    ASSERT_TRUE(type(w, 1, 1, BasicCol::MonitorWavelength, "550"));
    EXPECT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), 550.0);
    EXPECT_EQ(w.m.F1Book1.text(1, BasicCol::StepUp), ">");

    // 900.1 is just past the 900 nm maximum. The refusal must leave 550 both in the book and in
    // the text the grid shows.
    EXPECT_FALSE(type(w, 1, 1, BasicCol::MonitorWavelength, "900.1"));
    EXPECT_EQ(lastMessage(), "The selected wavelength of 900.1 nm is not within the range of the optical "
                             "monochromator. It will be replaced with the original wavelength of 550 nm. "
                             "Operation Canceled.");
    EXPECT_EQ(m_messages.messages().back().icon, MessageIcon::Information);
    EXPECT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), 550.0);
    // Model indexes start at 0 and book cells at 1, so index(0, column - 1) is the cell of row 1
    // that was just refused.
    EXPECT_EQ(
        w.view(1)->model()->data(w.view(1)->model()->index(0, BasicCol::MonitorWavelength - 1)).toString(),
        "550");

    // Zero is accepted but stored as an empty cell, and it reaches another page: the layer's
    // cutoff becomes "Crystal".
    ASSERT_TRUE(type(w, 1, 1, BasicCol::MonitorWavelength, "0"));
    EXPECT_TRUE(w.m.F1Book1.isEmpty(1, BasicCol::MonitorWavelength));
    EXPECT_EQ(w.m.F1Book3.text(1, TermCol::Cutoff), "Crystal");
}

TEST_F(TFrmRUNSHTest, HeldStepRunsUntilReleasedAndStopsAtALimit)
{
    TFrmRUNSH& w = open();
    ASSERT_TRUE(type(w, 1, 1, BasicCol::MonitorWavelength, "500"));
    w.startHeldStep(1, 1);
    EXPECT_TRUE(w.heldStepRunning());
    QTest::qWait(400);
    w.stopHeldStep();
    const double held = w.m.F1Book1.number(1, BasicCol::MonitorWavelength);
    // With 1 nm steps from 500, 502 stands for two steps. Only a lower bound is checked, because
    // the number of timer ticks in 400 ms can vary.
    EXPECT_GE(held, 502.0);
    QTest::qWait(300);
    // An exact match after a further wait shows that no step arrives once the hold has been
    // stopped.
    EXPECT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), held);

    // Near the monochromator maximum the 1 nm steps end at 900; the wavelength stays there.
    ASSERT_TRUE(type(w, 1, 1, BasicCol::MonitorWavelength, "898"));
    w.startHeldStep(1, 1);
    // Polls for up to about 2 seconds, since the hold has to end by itself: from 898 the steps
    // give 899 and 900, and stopHeldStep is not called.
    for (int i = 0; i < 20 && w.heldStepRunning(); ++i)
        QTest::qWait(100);
    EXPECT_FALSE(w.heldStepRunning());
    EXPECT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), 900.0);
    EXPECT_FALSE(w.m.F1Book1.isEmpty(1, BasicCol::QuarterWaveThickness));
}

TEST_F(TFrmRUNSHTest, CutoffCycleAndGainChecks)
{
    TFrmRUNSH& w = open();
    ASSERT_TRUE(type(w, 1, 2, BasicCol::MonitorWavelength, "550"));
    // Without a chip at or above the row the cycle does nothing.
    w.m.F1Book3.setText(2, TermCol::Cutoff, "Auto");
    w.F1Book3DblClick(2, TermCol::Cutoff);
    EXPECT_EQ(w.m.F1Book3.text(2, TermCol::Cutoff), "Auto");

    // The chip on row 1 also serves the rows below it, so row 2 can now cycle without a chip of
    // its own.
    w.m.F1Book1.setText(1, BasicCol::MonitorChip, "W1");
    // Starting from "Auto", four double-clicks pass through the other three values and come back
    // to "Auto".
    const char* cycle[] = {"Manual", "Crystal", "T&P", "Auto"};
    for (const char* next : cycle) {
        w.F1Book3DblClick(2, TermCol::Cutoff);
        EXPECT_EQ(w.m.F1Book3.text(2, TermCol::Cutoff), next);
    }
    // A layer without a wavelength, and an empty cell, stay as they are.
    w.m.F1Book3.setText(3, TermCol::Cutoff, "Auto");
    // Row 3 has the chip of row 1 above it, so the missing wavelength is what holds the cycle back
    // here.
    w.F1Book3DblClick(3, TermCol::Cutoff);
    EXPECT_EQ(w.m.F1Book3.text(3, TermCol::Cutoff), "Auto");

    // Gives the refused entries a known value to fall back to.
    w.m.F1Book4.setNumber(1, SignalCol::Gain, 1.5);
    struct Case
    {
        QString typed;
        bool accepted;
        double gain;
    };
    // "1/2" is not accepted as a number, and 0 and -2 are numbers but not positive; each leaves
    // 1.5 in place. The accepted 25 comes last because it replaces the value the other cases
    // compare with.
    for (const Case& c :
         {Case{"1/2", false, 1.5}, Case{"0", false, 1.5}, Case{"-2", false, 1.5}, Case{"25", true, 25.0}}) {
        // Without this, the accepted case would still find the message of the refusal before it.
        m_messages.clear();
        EXPECT_EQ(type(w, 4, 1, SignalCol::Gain, c.typed), c.accepted) << c.typed.toStdString();
        EXPECT_EQ(w.m.F1Book4.number(1, SignalCol::Gain), c.gain) << c.typed.toStdString();
        EXPECT_EQ(lastMessage(), c.accepted ? QString() : kInvalidNumericEntry) << c.typed.toStdString();
    }
    // A gain typed below the last layer disappears.
    type(w, 4, 6, SignalCol::Gain, "2");
    // The design has four layers, so row 6 belongs to none. Whether the entry counts as accepted
    // is left open; the cell just has to end up empty.
    EXPECT_TRUE(w.m.F1Book4.isEmpty(6, SignalCol::Gain));
}

TEST_F(TFrmRUNSHTest, OmSetupControls)
{
    TFrmRUNSH& w = open();
    // Puts a result into the column whose time the slider sets. Moving the slider must both rename
    // the heading and clear this result, which belonged to the earlier time.
    w.m.F1Book4.setNumber(1, SignalCol::FirstResult + 1, 3.0);
    w.JvxSlider2->setValue(0);
    EXPECT_EQ(w.m.F1Book4.colHeading(SignalCol::FirstResult + 1), "TSC [%]\r\n0 sec");
    EXPECT_TRUE(w.m.F1Book4.isEmpty(1, SignalCol::FirstResult + 1));

    // The points fit three ranges: 0.10 per position from 1 to 10, then 1.00 per position up to 19
    // (15 gives 1.00 + 5 = 6.00), and a jump to 25.00 at 20. Position 0 gives 0.05 rather than
    // zero.
    const std::pair<int, QString> increments[] = {{0, "0.05"},  {1, "0.10"},   {5, "0.50"},  {10, "1.00"},
                                                  {15, "6.00"}, {19, "10.00"}, {20, "25.00"}};
    for (const auto& [position, text] : increments) {
        w.JvxSlider1->setValue(position);
        EXPECT_EQ(w.JvEdit4->text(), text) << position;
    }

    // All layers: C (300 to 850 nm) cannot take 870 nm and ends on "Crystal" without a wavelength.
    w.m.F1Book3.setText(2, TermCol::Cutoff, "Auto");
    w.m.F1Book3.setText(3, TermCol::Cutoff, "Auto");
    // 870 nm is within the monochromator's 400 to 900 nm but above C's 850 nm, so the material's
    // own range decides. Row 2 is B and takes the value; row 3 is C and loses its wavelength.
    w.JvEdit3->setValue(870.0);
    w.JvXPButton1Click();
    EXPECT_EQ(w.m.F1Book1.number(2, BasicCol::MonitorWavelength), 870.0);
    EXPECT_TRUE(w.m.F1Book1.isEmpty(3, BasicCol::MonitorWavelength));
    EXPECT_EQ(w.m.F1Book3.text(3, TermCol::Cutoff), "Crystal");
    EXPECT_EQ(w.m.F1Book3.text(2, TermCol::Cutoff), "Auto");

    // Clears every layer, including row 2, whose cutoff was still "Auto" and must now follow its
    // wavelength to "Crystal".
    w.JvXPButton2Click();
    for (int r = 1; r <= 4; ++r) {
        EXPECT_TRUE(w.m.F1Book1.isEmpty(r, BasicCol::MonitorWavelength));
        EXPECT_EQ(w.m.F1Book3.text(r, TermCol::Cutoff), "Crystal");
    }
}

TEST_F(TFrmRUNSHTest, ClosingAsksOnlyAfterAChange)
{
    {
        // The block keeps this reference from being used after the close; the part below opens a
        // window again.
        TFrmRUNSH& w = open();
        // A chip changed from " " to empty is no change.
        w.m.F1Book1.setText(1, BasicCol::SavedChip, " ");
        w.m.F1Book1.clearCell(1, BasicCol::MonitorChip);
        w.closeWindow();
        EXPECT_TRUE(m_messages.messages().empty());
        EXPECT_EQ(m_registry->RunShCount, 0);
    }
    TFrmRUNSH& w = open();
    ASSERT_TRUE(type(w, 1, 1, BasicCol::MonitorWavelength, "550"));
    // Drops earlier messages so that the count of one below covers the close question alone.
    m_messages.clear();
    m_messages.queueAnswer(MessageAnswer::Cancel);
    w.closeWindow();
    ASSERT_EQ(m_messages.messages().size(), 1u);
    EXPECT_EQ(lastMessage(), "Do you want to save the changes you made to the Run Sheet ' Four ' ?");
    EXPECT_EQ(m_registry->RunShCount, 1);
    EXPECT_EQ(w.m.F1Book1.number(1, BasicCol::MonitorWavelength), 550.0);

    // Yes runs Save As; a refused Save As keeps the window, a written one closes it.
    int saves = 0;
    bool written = false;
    m_registry->setRunSheetSaver(&m_saver);
    // The lambda captures by reference, so setting written further down changes the answer of the
    // saver already registered.
    m_saver.answer = [&](RunSheetSaveSource& source) {
        ++saves;
        // A successful save also hands the sheet its current data as the saved state, so the edit
        // no longer counts as a change.
        if (written)
            source.keepSavedValues(source.runSheetData());
        return written;
    };
    m_messages.queueAnswer(MessageAnswer::Yes);
    w.closeWindow();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(m_registry->RunShCount, 1);
    written = true;
    m_messages.queueAnswer(MessageAnswer::Yes);
    QPointer<TFrmRUNSH> guard(&w);
    w.closeWindow();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(m_registry->RunShCount, 0);

    TFrmRUNSH& again = open();
    // After No, one closeWindow takes the count to 0, where Cancel left it at 1.
    again.m.F1Book5.setText(1, CrystalCol::XtalChange, "Yes");
    m_messages.queueAnswer(MessageAnswer::No);
    again.closeWindow();
    EXPECT_EQ(m_registry->RunShCount, 0);
}

TEST_F(TFrmRUNSHTest, SavedValuesHoldTheChangeCheck)
{
    TFrmRUNSH& w = open("Four", "M2");
    EXPECT_TRUE(w.usesOpticalMonitor() == false);
    EXPECT_EQ(w.runPreSaveTest(), RunSheetTestResult::Passed);
    w.m.F1Book6.setNumber(1, SourceCol::Pocket, 2);
    // Taken after the pocket edit, so the data carries it: book row 1 is layers[0], with crucible
    // 2. Keeping this data makes the edited state the one that later changes are compared with.
    const RunSheetData data = w.runSheetData();
    ASSERT_EQ(data.layers.size(), 4u);
    EXPECT_EQ(data.layers[0].crucible, 2);
    EXPECT_EQ(data.tsc2Seconds, "10");
    w.keepSavedValues(data);
    EXPECT_FALSE(w.FrmRUNSH_Check_File_Changes());
}

namespace {

class RunSheetChipListOnDesktop : public RunSheetWindowFixture
{
protected:
    RunSheetChipListOnDesktop() { writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}}); }
    RecordingMessageResponder m_messages;
};

} // namespace

// One click on a layer's Monitor Chip cell shows the machine's chips, the empty entry (no chip of
// its own) last; a click on a chip puts it into the cell.
TEST_F(RunSheetChipListOnDesktop, OneClickShowsTheChipsAndAClickOnOneChoosesIt)
{
    // The window must be on screen before cells are clicked, because the click positions come from
    // the real layout.
    ASSERT_TRUE(desktop::showActive(m_window));
    TFrmRUNSH& w = openRunSheet("Four");
    QApplication::processEvents();
    GridSheetView* grid = w.view(1);
    const QModelIndex cell = grid->model()->index(1, BasicCol::MonitorChip - 1); // layer 2
    // A cell scrolled out of view has a rectangle outside the viewport, and a click there would
    // miss it.
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());

    auto* box = qobject_cast<QComboBox*>(grid->indexWidget(cell));
    ASSERT_NE(box, nullptr);
    // The list may open only after further event processing, so the test waits for it instead of
    // checking once.
    ASSERT_TRUE(QTest::qWaitFor([box] { return box->view()->isVisible(); }, 2000));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    EXPECT_EQ(items, (QStringList{"W1", "W2", ""}));
    EXPECT_EQ(box->currentText(), "W1");

    QAbstractItemView* list = box->view();
    // Row 1 of the list, counted from 0, is "W2". The click goes to the list's viewport because
    // the item rectangles are in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }, 2000));
    QApplication::processEvents();
    EXPECT_EQ(w.m.F1Book1.text(2, BasicCol::MonitorChip), "W2");
    // The combo box must be gone from the cell after the choice, leaving the plain cell with the
    // new text.
    EXPECT_EQ(grid->indexWidget(cell), nullptr);
}

namespace {

// Adds nothing to the fixture; a class of its own gives the desktop tests a separate suite name,
// which a test filter can select.
class RunSheetPagesOnDesktop : public TFrmRUNSHTest
{
};

} // namespace

// A typo in a layer's cell on the pages that check typed numbers: one message naming what the cell
// takes, then a correction and a cancel; the window then closes after its save question alone.
TEST_F(RunSheetPagesOnDesktop, ATypoInAPageIsOneMessageThenCorrectedOrCancelled)
{
    // Typed keys need a window with focus, so a platform that gives none skips the test rather
    // than failing it.
    if (!desktop::showActive(m_window))
        GTEST_SKIP() << "the platform gives the window no focus";
    TFrmRUNSH& w = open();
    QApplication::processEvents();
    RealMessageBoxes boxes(8);
    struct Case
    {
        const char* page;
        int grid;
        int col;
        RefusedCellEntry entry;
    };
    // The cases follow the page order because the loop below only moves forward. From Basic Setup
    // two clicks reach OM Signal Analysis, two more reach Source Setup, and the last case is
    // already there.
    const Case cases[] = {
        {"OM Signal Analysis", 4, SignalCol::Gain, {"1.5", "abc", kInvalidNumericEntry, "2", "2.000"}},
        {"Source Setup", 6, SourceCol::Pocket, {"2", "abc", kInvalidNumericEntry, "3", "3"}},
        {"Source Setup", 6, SourceCol::Sweep, {"2", "abc", kSweepPatternMessage, "1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Next until the page shows.
        for (int i = 0; i < 8 && w.Panel8Caption() != c.page; ++i)
            desktop::click(w.JvSB3);
        ASSERT_EQ(w.Panel8Caption(), c.page);
        GridSheetView* view = w.view(c.grid);
        typeRefusedThenCorrectedThenCancelled(*view, view->model()->index(0, c.col - 1), c.entry, boxes);
    }

    // Remembers how many boxes the refusals produced, so that the close can be shown to add
    // exactly one.
    const std::size_t refusals = boxes.texts().size();
    boxes.queueAnswer(MessageAnswer::No);
    w.closeWindow();
    QApplication::processEvents();
    EXPECT_EQ(m_registry->RunShCount, 0);
    ASSERT_EQ(boxes.texts().size(), refusals + 1);
    EXPECT_EQ(boxes.texts().back(), "Do you want to save the changes you made to the Run Sheet ' Four ' ?");
}
