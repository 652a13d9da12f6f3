/*
 * Checks the rules of Save, Save As and Export without any window. SaveDispatch asks its host what
 * is on top, takes the data from that object, writes the file and hands the new name or the saved
 * values back to it. FakeHost supplies these objects together with prepared answers and notes each
 * question, so a test can check the files and also what was asked. The dispatch works on the
 * fixture's host itself, so objects and answers changed between two calls take effect on the next
 * one. Several tests keep one SaveDispatch for all their calls, because its public fields carry
 * state from one save to the next.
 */
#include "app/SaveDispatch.h"

#include "common/Errors.h"
#include "common/FileIo.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

// Design window that notes the order of the calls made on it. shown stays empty unless the saved
// records are handed back, which is how the tests detect the read-back.
struct FakeDesign : DesignSaveTarget
{
    std::string title = "Coat1";
    bool closing = false;
    std::vector<std::string> calls;
    std::string designName;
    DesignRecords shown;

    std::string caption() const override { return title; }
    void setCaption(const std::string& name) override { title = name; }
    void refresh() override { calls.push_back("refresh"); }
    void organizeData() override { calls.push_back("organize"); }
    void setDesignName(const std::string& name) override { designName = name; }
    DesignRecords designRecords() override
    {
        DesignRecords records(25);
        // The record carries the name set last, so the file shows whether setDesignName was called
        // before the records were collected.
        records[0].designText = designName;
        records[6].designInt = 3;
        // Comes after the other values, so that the tallies are made for the records as they will
        // be written.
        setDesignRecordTallies(records);
        return records;
    }
    bool isBeingClosed() const override { return closing; }
    bool isUntitled() const override { return false; }
    void showSavedRecords(const DesignRecords& records) override { shown = records; }
};

// Measured curve page whose curve has no file name set; the name found in a saved file therefore
// comes from the save.
struct FakeCurvePage : MeasuredCurveSaveSource
{
    std::string caption = "film.csv";
    std::string pageCaption() const override { return caption; }
    void setPageCaption(const std::string& c) override { caption = c; }
    MeasuredCurve measuredCurve() const override
    {
        MeasuredCurve c;
        c.curve = {{400.0, 80.0}, {410.0, 85.0}, {420.0, 82.0}};
        // The middle point is the highest of the three, 85 against 80 and 82, and so it is the one
        // turning point.
        c.turningPoints = {{410.0, 85.0}};
        c.quantity = MeasuredQuantity::Transmittance;
        c.substrateName = "BK7";
        c.angleText = "0"; // as the page's angle edit shows it
        return c;
    }
};

// Run sheet whose test result is chosen by the test. testsRun, refusals and kept show whether the
// test ran, whether it was refused aloud and whether the save got as far as handing back its
// values.
struct FakeRunSheet : RunSheetSaveSource
{
    std::string title = "Coat1";
    bool opticalMonitor = false;
    RunSheetTestResult result = RunSheetTestResult::Passed;
    int testsRun = 0;
    std::vector<std::string> refusals;
    std::optional<RunSheetData> kept;

    std::string caption() const override { return title; }
    void setCaption(const std::string& name) override { title = name; }
    bool usesOpticalMonitor() const override { return opticalMonitor; }
    RunSheetTestResult runPreSaveTest() override
    {
        ++testsRun;
        return result;
    }
    void showTestRefusal(const std::string& message) override { refusals.push_back(message); }
    RunSheetData runSheetData() const override
    {
        // Name, date and time are not filled in, so those found in the file were added by the
        // save.
        RunSheetData d;
        d.designName = "Coat1";
        d.machineName = "BOX";
        d.layers.resize(4);
        for (auto& l : d.layers)
            l.xtalChange = "No";
        return d;
    }
    void keepSavedValues(const RunSheetData& saved) override { kept = saved; }
};

struct FakeReport : ReportSaveTarget
{
    int saves = 0;
    int exports = 0;
    void saveReport() override { ++saves; }
    void exportReport() override { ++exports; }
};

// Plot window that notes its calls in order; an export is kept as "title|folder|file name", with
// only the last part of the folder's path.
struct FakePlot : PlotExportTarget
{
    bool chart = true;
    std::vector<std::string> calls;
    std::string caption() const override { return "Plot - Coat1"; }
    bool showsChart() const override { return chart; }
    void insertPlotIntoSummary() override { calls.push_back("insert"); }
    void exportSummary(const std::string& title, const fs::path& folder, const std::string& fileName) override
    {
        calls.push_back(title + "|" + folder.filename().string() + "|" + fileName);
    }
    void refresh() override { calls.push_back("refresh"); }
};

struct FakeHost : SaveHost
{
    std::map<int, DesignSaveTarget*> designs;
    ReportSaveTarget* report = nullptr;
    MeasuredCurveSaveSource* page = nullptr;
    RunSheetSaveSource* runSheet = nullptr;
    PlotExportTarget* plot = nullptr;
    std::optional<fs::path> chosen;
    std::vector<std::string> proposals;
    std::vector<int> answers; // warning answers, in order
    std::vector<std::vector<std::string>> warnings;

    // A position without a design gives null, so an outdated index finds nothing instead of
    // another window.
    DesignSaveTarget* designWindowAt(int position) override
    {
        const auto it = designs.find(position);
        return it == designs.end() ? nullptr : it->second;
    }
    ReportSaveTarget* reportOnTop() override { return report; }
    MeasuredCurveSaveSource* materialManagerOnTop() override { return page; }
    RunSheetSaveSource* runSheetOnTop() override { return runSheet; }
    PlotExportTarget* plotOnTop() override { return plot; }
    std::optional<fs::path> askSaveFileName(SaveDialogKind kind, const fs::path&,
                                            const std::string& proposedName) override
    {
        proposals.push_back(std::string(saveDialogSpec(kind).title) + ":" + proposedName);
        return chosen;
    }
    int askSaveDesignUsedByRunSheets(const std::string& designName,
                                     const std::vector<std::string>& names) override
    {
        // The design's name comes first and the run sheets after it, so one comparison covers
        // both.
        std::vector<std::string> shown{designName};
        shown.insert(shown.end(), names.begin(), names.end());
        warnings.push_back(shown);
        // Answers are used up one by one; when none is left the answer is 1, which is Yes, while 0
        // is No.
        const int answer = answers.empty() ? 1 : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    ReplaceAnswer askReplaceRunSheet(const std::string& name) override
    {
        replaceQuestions.push_back(name);
        return replaceAnswer;
    }
    // Fixed texts, so that the date and time in a file can be compared exactly.
    std::string dateText() const override { return "12/12/2026"; }
    std::string timeText() const override { return "11:05:00"; }

    std::vector<std::string> replaceQuestions;
    // Unlike the warning answers this one is not used up; it holds until a test changes it.
    ReplaceAnswer replaceAnswer = ReplaceAnswer::Replace;
};

class SaveDispatchTest : public testing::Test
{
protected:
    void SetUp() override { fs::create_directories(m_dir / "EXPORT"); }
    void addRunSheet(const std::string& name, const std::string& designName)
    {
        RunSheetData data;
        data.designName = designName;
        writeRunSheetFile(m_dir / (name + ".rst"), data);
    }
    SaveDispatch dispatch() { return SaveDispatch(m_host, m_dir.path(), m_dir / "EXPORT"); }

    TempFolder m_dir{"save"};
    FakeHost m_host;
};

} // namespace

TEST_F(SaveDispatchTest, DesignSaveAsWarnsAboutRunSheetsOfTheReplacedDesign)
{
    addRunSheet("RS-A", "Coat2");
    addRunSheet("RS-B", "Coat2");
    addRunSheet("RS-C", "Coat1");
    // A read-only run sheet must still be found and listed in the warning.
    setReadOnly(m_dir / "RS-B.rst", true);
    const std::vector<std::uint8_t> old{1, 2, 3};
    writeFileAtomically(m_dir / "Coat2.svu", old);

    FakeDesign design;
    m_host.designs[0] = &design;
    m_host.chosen = m_dir / "Coat2.svu";
    // The first Save As is answered No, the second Yes.
    m_host.answers = {0, 1};
    SaveDispatch save = dispatch();

    EXPECT_FALSE(save.SaveAsClick()); // NO: nothing written
    ASSERT_EQ(m_host.warnings.size(), 1u);
    EXPECT_EQ(m_host.warnings[0], (std::vector<std::string>{"Coat2", "RS-A", "RS-B"}));
    EXPECT_EQ(readFileBytes(m_dir / "Coat2.svu"), old);
    EXPECT_EQ(design.title, "Coat1");
    // The answer was 0, yet the field is back at 1 afterwards, so a refusal does not carry over
    // into the next save.
    EXPECT_EQ(save.Msg1Result, 1);
    // The read-only mark is gone although the save was refused, so it is cleared while the run
    // sheets are looked through and not by the writing.
    EXPECT_FALSE(isReadOnly(m_dir / "RS-B.rst"));

    EXPECT_TRUE(save.SaveAsClick()); // YES
    EXPECT_EQ(m_host.proposals.back(), "Save Design As:Coat1");
    EXPECT_EQ(design.title, "Coat2");
    EXPECT_EQ(design.designName, "Coat2");
    EXPECT_EQ(save.Msg1Result, 1);
    const DesignRecords written = decodeDesignRecords(readFileBytes(m_dir / "Coat2.svu"));
    ASSERT_EQ(written.size(), 25u);
    EXPECT_EQ(written[0].designText, "Coat2");
    EXPECT_TRUE(designRecordTalliesMatch(written));
    // What the window gets is compared with the records decoded from the file, not with those it
    // supplied.
    EXPECT_EQ(design.shown, written); // read back into the window
    EXPECT_EQ(design.calls.front(), "organize");
}

TEST_F(SaveDispatchTest, DesignSaveWritesTheCaptionFileAndClearsReadOnly)
{
    FakeDesign design;
    m_host.designs[0] = &design;
    writeFileAtomically(m_dir / "Coat1.svu", std::vector<std::uint8_t>{9});
    setReadOnly(m_dir / "Coat1.svu", true);
    SaveDispatch save = dispatch();
    // There is no design at position 3. Save has to go back to the window on top, position 0, or
    // it would find nothing to write.
    save.TargetDesignIndex = "3";
    save.SaveClick();
    EXPECT_TRUE(m_host.warnings.empty());
    EXPECT_EQ(save.TargetDesignIndex, "0");
    // The single old byte is replaced by 25 whole records, in spite of the read-only mark.
    EXPECT_EQ(fs::file_size(m_dir / "Coat1.svu"), 25 * TDesignRecord::kSize);
    EXPECT_FALSE(isReadOnly(m_dir / "Coat1.svu"));
    EXPECT_EQ(design.shown.size(), 25u);
}

TEST_F(SaveDispatchTest, ClosingDesignIsSavedWithoutReadBackAndAlone)
{
    FakeDesign design;
    design.closing = true;
    FakeCurvePage page; // on top, must not be saved by the closing design's Save As
    // The closing design is not on top but at position 2, and the curve page is what an ordinary
    // Save As would find.
    m_host.designs[2] = &design;
    m_host.page = &page;
    m_host.chosen = m_dir / "Closing.svu";
    SaveDispatch save = dispatch();
    save.TargetDesignIndex = "2";
    // This flag makes Save As take the design named by TargetDesignIndex. It holds for one save
    // and is cleared by it, while the index stays at "2".
    save.SaveFromDesignClose = true;
    EXPECT_TRUE(save.SaveAsClick());
    EXPECT_FALSE(save.SaveFromDesignClose);
    EXPECT_EQ(save.TargetDesignIndex, "2");
    EXPECT_TRUE(fs::exists(m_dir / "Closing.svu"));
    // A window that is closing gets no records back, since nobody will look at them.
    EXPECT_TRUE(design.shown.empty());
    EXPECT_EQ(m_host.proposals.size(), 1u);
    EXPECT_EQ(page.caption, "film.csv");
}

TEST_F(SaveDispatchTest, MeasuredCurveSaveAndSaveAs)
{
    FakeCurvePage page;
    m_host.page = &page;
    SaveDispatch save = dispatch();
    save.SaveClick();
    // The page was loaded as film.csv; saving changes the extension to .msd, so the imported file
    // is not the one written.
    EXPECT_EQ(page.caption, "film.msd");
    const MeasuredCurve saved = readMeasuredCurveFile(m_dir / "film.msd");
    EXPECT_EQ(saved.fileName, "film.msd");
    EXPECT_EQ(saved.curve.size(), 3u);
    EXPECT_EQ(saved.turningPoints.size(), 1u);

    m_host.chosen = m_dir / "sub" / "renamed film.msd";
    fs::create_directories(m_dir / "sub");
    EXPECT_TRUE(save.SaveAsClick());
    EXPECT_EQ(m_host.proposals.back(), "Save Material Spectral Data As:film");
    EXPECT_EQ(page.caption, "renamed film.msd");
    // Only the file's own name is stored, without the "sub" folder it was saved in.
    EXPECT_EQ(readMeasuredCurveFile(*m_host.chosen).fileName, "renamed film.msd");

    m_host.chosen.reset();
    page.caption = "other.CSV";
    EXPECT_FALSE(save.SaveAsClick());
    EXPECT_EQ(m_host.proposals.back(), "Save Material Spectral Data As:");

    struct Case
    {
        const char* caption;
        const char* proposed;
    };
    // The extension is matched with its case: "a.csv" and "a.msd" both propose "a", but "a.CSV"
    // proposes nothing, and neither does a caption without a known extension.
    for (const Case c : {Case{"a.csv", "a"}, Case{"a.msd", "a"}, Case{"a.CSV", ""}, Case{"T (%)", ""}})
        EXPECT_EQ(proposedMeasuredCurveName(c.caption), c.proposed) << c.caption;
}

TEST_F(SaveDispatchTest, RunSheetIsTestedOnlyWithTheOpticalMonitorAndRefusedWhenTheTestFails)
{
    FakeRunSheet runSheet;
    m_host.runSheet = &runSheet;
    SaveDispatch save = dispatch();
    // Appears as 0.4 in the refusal text below, so the message shortens the limit.
    save.MinLayerQuarterWaves = 0.404;

    save.SaveClick(); // "Optical Mon" No: written without the test
    EXPECT_EQ(runSheet.testsRun, 0);
    const std::vector<TRunSheetRecord> records = readRunSheetRecords(m_dir / "Coat1.rst");
    ASSERT_EQ(records.size(), 9u);
    EXPECT_EQ(records[3].HeaderText, "12/12/2026");
    EXPECT_EQ(records[4].HeaderText, "11:05:00");
    EXPECT_EQ(records[5].HeaderText, "Coat1");
    ASSERT_TRUE(runSheet.kept.has_value());
    // Removed so that a file found after the refused save could only come from that save.
    fs::remove(m_dir / "Coat1.rst");

    runSheet.opticalMonitor = true;
    runSheet.result = RunSheetTestResult::Failed;
    runSheet.kept.reset();
    save.SaveClick();
    EXPECT_EQ(runSheet.testsRun, 1);
    ASSERT_EQ(runSheet.refusals.size(), 1u);
    EXPECT_EQ(
        runSheet.refusals[0],
        "The total layer optical thickness, or the layer optical thickness before the first turning point, "
        "cannot be smaller than 0.4 quarter waves in order for the optical monitoring algorithm to be "
        "applied. Operation Canceled.");
    EXPECT_FALSE(fs::exists(m_dir / "Coat1.rst"));
    EXPECT_FALSE(runSheet.kept.has_value());

    runSheet.result = RunSheetTestResult::Cancelled;
    m_host.chosen = m_dir / "Night run.rst";
    EXPECT_FALSE(save.SaveAsClick());
    EXPECT_TRUE(m_host.proposals.empty()); // the dialog comes only after a passed test
    // A cancelled test ends the save silently; the count of one is still the refusal of the failed
    // test before.
    EXPECT_EQ(runSheet.refusals.size(), 1u);

    runSheet.result = RunSheetTestResult::Passed;
    EXPECT_TRUE(save.SaveAsClick());
    EXPECT_EQ(m_host.proposals.back(), "Save Run Sheet As:Coat1");
    EXPECT_EQ(runSheet.title, "Night run");
    // The header carries the newly chosen name, although the source was still titled "Coat1" when
    // the dialog was opened.
    EXPECT_EQ(readRunSheetRecords(m_dir / "Night run.rst")[5].HeaderText, "Night run");

    // Saved on the monitor's behalf before it loads a run sheet: no test, even one that would fail.
    runSheet.result = RunSheetTestResult::Failed;
    runSheet.PreSaveTestWaived = true;
    // The result is set to Failed, so a test that ran in spite of the waiver would stop the save
    // as well as raise this count.
    const int tests = runSheet.testsRun;
    m_host.chosen = m_dir / "Waived.rst";
    EXPECT_TRUE(save.saveRunSheetAs(runSheet));
    EXPECT_EQ(runSheet.testsRun, tests);
    EXPECT_TRUE(fs::exists(m_dir / "Waived.rst"));
}

TEST_F(SaveDispatchTest, ANewRunSheetAsksBeforeItReplacesAFileOfTheSameName)
{
    // Stored with another design name than the fake run sheet supplies, so the first header tells
    // whose data the file holds.
    addRunSheet("Coat1", "First design");
    const auto storedDesign = [&](const std::string& name) {
        return readRunSheetRecords(m_dir / (name + ".rst"))[0].HeaderText;
    };
    const std::string before = storedDesign("Coat1");
    FakeRunSheet runSheet; // a new run sheet named "Coat1", with an optical monitor
    // With the monitor on a save would normally run the test, so zero tests after Cancel shows
    // that the question comes first.
    runSheet.opticalMonitor = true;
    m_host.runSheet = &runSheet;
    SaveDispatch save = dispatch();

    // Cancel: nothing tested, nothing written.
    m_host.replaceAnswer = ReplaceAnswer::Cancel;
    save.SaveClick();
    EXPECT_EQ(m_host.replaceQuestions, std::vector<std::string>{"Coat1"});
    EXPECT_EQ(runSheet.testsRun, 0);
    EXPECT_EQ(storedDesign("Coat1"), before);
    EXPECT_FALSE(runSheet.kept.has_value());

    // No: another name through Save As; the old file stays.
    m_host.replaceAnswer = ReplaceAnswer::ChooseOtherName;
    m_host.chosen = m_dir / "Coat1 second.rst";
    // The answer leads on to Save As with the old name as proposal; the test passes by default, so
    // the run sheet is written under the chosen name.
    save.SaveClick();
    EXPECT_EQ(m_host.proposals, std::vector<std::string>{"Save Run Sheet As:Coat1"});
    EXPECT_EQ(runSheet.title, "Coat1 second");
    EXPECT_EQ(storedDesign("Coat1"), before);
    EXPECT_TRUE(fs::exists(m_dir / "Coat1 second.rst"));

    // The window's own file is saved again without a question.
    save.SaveClick();
    // Cancel and No have each asked once; a third question here would mean that the window did not
    // take over the file it had just saved.
    EXPECT_EQ(m_host.replaceQuestions.size(), 2u);

    // Yes: replaced, and from then on the file is the window's own.
    FakeRunSheet second;
    // A fresh run sheet again titled "Coat1" and without a file of its own, so it meets the same
    // conflict as the first.
    m_host.runSheet = &second;
    m_host.replaceAnswer = ReplaceAnswer::Replace;
    save.SaveClick();
    EXPECT_EQ(m_host.replaceQuestions.size(), 3u);
    // The header changes from "First design" to "Coat1", the design name of the run sheet that
    // replaced it.
    EXPECT_NE(storedDesign("Coat1"), before);
    EXPECT_TRUE(second.HasOwnFile);
    save.SaveClick();
    EXPECT_EQ(m_host.replaceQuestions.size(), 3u);
}

TEST_F(SaveDispatchTest, ReadOnlyRunSheetIsNotOverwritten)
{
    FakeRunSheet runSheet;
    m_host.runSheet = &runSheet;
    writeFileAtomically(m_dir / "Coat1.rst", std::vector<std::uint8_t>{7, 7});
    setReadOnly(m_dir / "Coat1.rst", true);
    SaveDispatch save = dispatch();
    // The host's answer is Replace by default, so it is the read-only mark that stops the write. A
    // design file in the same state is overwritten, a run sheet is not.
    EXPECT_THROW(save.SaveClick(), FileIoError);
    EXPECT_EQ(readFileBytes(m_dir / "Coat1.rst"), (std::vector<std::uint8_t>{7, 7}));
    // The saved values are handed back only after a successful write, so a failure leaves the
    // window as it was.
    EXPECT_FALSE(runSheet.kept.has_value());
}

TEST_F(SaveDispatchTest, ReportsAndPlotsAreSavedAndExportedByTheirWindows)
{
    FakeReport report;
    m_host.report = &report;
    SaveDispatch save = dispatch();
    save.SaveClick();
    save.Export1Click();
    EXPECT_EQ(report.saves, 1);
    EXPECT_EQ(report.exports, 1);
    EXPECT_FALSE(save.SaveAsClick()); // reports have no Save As branch
    EXPECT_EQ(report.saves, 1);

    // Taken away so that the plot is the one thing the host reports on top.
    m_host.report = nullptr;
    FakePlot plot;
    m_host.plot = &plot;
    save.Export1Click();
    // The plot has to be in the summary before the summary is exported, and the window is
    // refreshed after both.
    EXPECT_EQ(plot.calls,
              (std::vector<std::string>{"insert", "Export Plot As|EXPORT|Plot - Coat1", "refresh"}));
    plot.calls.clear();
    plot.chart = false;
    save.Export1Click();
    // Without a chart there is nothing to insert, so the export is the first call.
    EXPECT_EQ(plot.calls.front(), "Export Plot As|EXPORT|Plot - Coat1");
}
