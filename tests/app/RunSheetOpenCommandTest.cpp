/*
 * Checks how run sheets are opened and saved, using real files on disk. The opening test builds a
 * complete main form on a copied program folder, writes a machine, a design and a run sheet that
 * refers to both by name, then opens that sheet by two routes. The saving tests use a lighter
 * fixture, in which a registry creates the window and the save commands act on it, and they judge
 * the outcome by the bytes of the saved file. Data folders, main globals and the quarter-wave
 * dialog are process-wide state, so set-up has to precede the windows that use them.
 */
#include "app/MainGlobals.h"
#include "app/SaveCommands.h"
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/DesignRecord.h"
#include "common/MachineConfigFile.h"
#include "common/RunSheetFile.h"
#include "design/DesignFile.h"
#include "plant/TFrmRUNSH.h"
#include "plant/TFrmScFac.h"
#include "ui/TFrmTestRS.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"

#include "common/FileIo.h"
#include "support/RunSheetFixture.h"
#include "support/ProgramFolderCopy.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// The main window hands a run sheet to its reader from the recent-files list and from the command
// line alike: the scaling dialog, then a window named after the file.
TEST(RunSheetOpenCommand, OpensFromTheRecentListAndTheCommandLineAlike)
{
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    environment.programFolder = folder.root();
    TMainForm form(environment);
    form.Timer1->setEnabled(false);
    const DataFolders& folders = dataFolders();

    MachineConfigData machine;
    machine.opticalMonitor = "No";
    machine.medium = "AIR";
    machine.polarization = "Ave";
    machine.monochromatorMin = 400.0;
    machine.monochromatorMax = 900.0;
    machine.sources.push_back({"Gun 1", "RSOPEN_H", 0x0000FF, 1.2, 1.0});
    writeMachineConfigRecords(folders.MC_FilesFolder + "RSOPEN_M", assembleMachineConfigRecords(machine));
    DesignRecords design(25);
    // This number matches the count of layer rows filled by the loop below, so change the two
    // together.
    design[6].designInt = 2;
    for (int i = 0; i < 2; ++i) {
        design[static_cast<std::size_t>(i)].layerFS.material = "RSOPEN_H";
        design[static_cast<std::size_t>(i)].layerFS.physical = 100.0;
    }
    // The tallies are set after the layer rows are filled and before the file is written, so that
    // the file carries them.
    setDesignRecordTallies(design);
    const fs::path designPath = fs::path(folders.AppFilesFolder) / "RSOPEN_D.svu";
    writeDesignFile(designPath, design);
    RunSheetData data;
    // Both names must match the files written above, without the design's extension, because the
    // run sheet holds only names.
    data.designName = "RSOPEN_D";
    data.machineName = "RSOPEN_M";
    data.runSheetName = "RSOPEN_R";
    data.offsetPercentText = "10";
    for (int i = 0; i < 2; ++i) {
        RunSheetLayer layer;
        layer.cutoff = "Crystal";
        layer.omGain = 1.0;
        layer.xtalChange = "No";
        layer.crucible = layer.sweep = layer.iadPower = 1;
        data.layers.push_back(layer);
    }
    const fs::path path = fs::path(folders.AppFilesFolder) / "RSOPEN_R.rst";
    writeRunSheetFile(path, data);

    int dialogs = 0;
    // Stands in for the modal loop and presses the dialog's button directly. The reference cast
    // throws if any other dialog appears, so a wrong dialog can't pass unnoticed.
    ModalRunnerScope runner([&dialogs](QDialog& d) {
        ++dialogs;
        auto& factors = dynamic_cast<TFrmScFac&>(d);
        factors.show();
        factors.BitBtn1Click();
        factors.hide();
        return d.result();
    });
    // Shared by both routes. It closes the window and expects no children left, so the second
    // check can't find the window from the first. A failed ASSERT leaves only this lambda, and the
    // test carries on.
    const auto expectOpened = [&](const char* how) {
        SCOPED_TRACE(how);
        auto* runSheet = dynamic_cast<TFrmRUNSH*>(form.registry().topChild());
        ASSERT_NE(runSheet, nullptr);
        EXPECT_EQ(runSheet->windowTitle(), "RSOPEN_R");
        EXPECT_EQ(runSheet->JvGHP1->text(), "10.0");
        // The expected value equals the source's 1.2 reduced by the 10 percent offset: 1.2 × 0.9 =
        // 1.08.
        EXPECT_NEAR(runSheet->m.F1Book1.number(1, BasicCol::SourceCrystalTooling), 1.08, 1e-12);
        EXPECT_EQ(runSheet->Panel8Caption(), "Crystal Sensor Setup");
        runSheet->closeWindow();
        EXPECT_EQ(form.registry().childCount(), 0);
    };
    form.adpMRUClick(QString::fromStdString(path.string()));
    expectOpened("recent files");
    // The open call takes no argument, so the path has to be in the globals first.
    mainGlobals().PendingCommandLineFile = QString::fromStdString(path.string());
    form.OPEN_FILE_EXTERNAL();
    expectOpened("command line");
    EXPECT_EQ(dialogs, 2);
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    fs::remove(path);
    fs::remove(designPath);
    fs::remove(folders.MC_FilesFolder + "RSOPEN_M");
}

namespace {

// A run sheet window on top of a registry with the main window's Save commands; design "Four" has
// rows A (10 nm), B, C, A on M1.
class RunSheetSaveTest : public RunSheetFixture
{
protected:
    RunSheetSaveTest()
    {
        setDataFolders(m_folders);
        mainGlobals().MinLayerQuarterWaves = 0.40;
        m_area = new QMdiArea(&m_owner);
        m_registry = new ChildRegistry(m_area, &m_owner);
        // The registry keeps this factory for later window creation, and it captures the fixture,
        // which must therefore outlive its use.
        registerRunSheetWindow(*m_registry, [this] {
            RunSheetWindowHost host;
            host.materials = [this] { return std::make_unique<FolderMaterials>(m_folders); };
            host.minimumQuarterWaves = [] { return 0.40; };
            return host;
        });
        m_commands = new SaveCommands(m_owner, &m_save, &m_saveAs, &m_export);
        // The list runs opposite to the rows: its last entry, A at 10 nm, is row 1.
        writeDesign("Four", {{"A", 40.0}, {"C", 30.0}, {"B", 20.0}, {"A", 10.0}});
    }
    // Puts default folders back so that later tests don't inherit this fixture's.
    ~RunSheetSaveTest() override { setDataFolders(DataFolders{}); }

    TFrmRUNSH& newRunSheet(const std::string& machine)
    {
        m_registry->NewRunSheetFlag = 1;
        auto* window = dynamic_cast<TFrmRUNSH*>(m_registry->CreateMDI_RunSheet("Four"));
        EXPECT_NE(window, nullptr);
        window->showBuiltRunSheet(built("Four", machine));
        return *window;
    }
    fs::path saved() const { return fs::path(m_folders.AppFilesFolder) / "Four.rst"; }
    // A missing file gives an empty vector, so a non-empty result proves that a save took place.
    std::vector<std::uint8_t> savedBytes() const
    {
        return fs::exists(saved()) ? readFileBytes(saved()) : std::vector<std::uint8_t>{};
    }

    QWidget m_owner;
    QAction m_save{"Save"};
    QAction m_saveAs{"Save As..."};
    QAction m_export{"Export"};
    QMdiArea* m_area = nullptr;
    ChildRegistry* m_registry = nullptr;
    SaveCommands* m_commands = nullptr;
    RecordingMessageResponder m_messages;
};

} // namespace

TEST_F(RunSheetSaveTest, SaveRunsTheQuarterWaveTestFirst)
{
    TFrmRUNSH& w = newRunSheet("M1");
    ASSERT_TRUE(w.view(1)->model()->enterText(1, BasicCol::MonitorChip, "W1"));
    ASSERT_TRUE(w.view(1)->model()->enterText(1, BasicCol::MonitorWavelength, "550"));
    // Row 1 on "Crystal" gives the baseline file that the later cases are compared with.
    w.m.F1Book3.setText(1, TermCol::Cutoff, "Crystal");
    m_commands->SaveClick();
    const std::vector<std::uint8_t> before = savedBytes();
    ASSERT_FALSE(before.empty());

    // A thin "Auto" layer: the warning in the test dialog, shown modally; the file stays.
    w.m.F1Book3.setText(1, TermCol::Cutoff, "Auto");
    // At 550 nm, row 1 has 4 × n × 10 / 550, about 0.073 × n quarter waves, so its index would
    // have to be about 5.5 to reach 0.4.
    QString warning;
    int modal = 0;
    {
        ModalRunnerScope runner([&](QDialog& d) {
            ++modal;
            warning = TFrmTestRS::instance().Memo1->toPlainText();
            d.reject();
            return 0;
        });
        m_commands->SaveClick();
    }
    EXPECT_EQ(modal, 1);
    EXPECT_EQ(warning.toStdString(),
              "The total layer optical thickness, or the layer optical thickness before the first turning "
              "point, cannot be smaller than 0.4 quarter waves in order for the optical monitoring algorithm "
              "to be applied. Operation Canceled.");
    // The cutoff is part of the saved records, so a save with "Auto" would have changed these
    // bytes.
    EXPECT_EQ(savedBytes(), before);

    // Cancel while the test runs: nothing written, nothing shown.
    TFrmTestRS& dialog = TFrmTestRS::instance();
    // The click must be queued before SaveClick, since it is delivered only once events are
    // processed during the test run.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.CancelButton->click(); });
    w.m.F1Book3.setText(1, TermCol::Cutoff, "Manual");
    m_commands->SaveClick();
    EXPECT_EQ(savedBytes(), before);
    EXPECT_TRUE(m_messages.texts().empty());

    // "T&P" saves.
    w.m.F1Book3.setText(1, TermCol::Cutoff, "T&P");
    m_commands->SaveClick();
    EXPECT_NE(savedBytes(), before);
    // Saved records count from 0 while the book's rows count from 1, so record 0 is row 1.
    EXPECT_EQ(readRunSheetRecords(saved())[0].Cutoff, "T&P");
    w.closeWindow();
}

TEST_F(RunSheetSaveTest, CrystalOnlyRunSheetSavesWithoutTheTest)
{
    TFrmRUNSH& w = newRunSheet("M2");
    int modal = 0;
    ModalRunnerScope runner([&modal](QDialog&) {
        ++modal;
        return 0;
    });
    // Replaces the limit callback on the open window, so that merely asking for the limit fails
    // the test. It still returns a usable number, which lets the save finish.
    w.host.minimumQuarterWaves = [] {
        ADD_FAILURE() << "the test ran";
        return 0.4;
    };
    m_commands->SaveClick();
    EXPECT_EQ(modal, 0);
    EXPECT_TRUE(fs::exists(saved()));
    EXPECT_EQ(readRunSheetRecords(saved())[0].ScalingFactor, "0.0");
    EXPECT_TRUE(m_messages.texts().empty());
    w.closeWindow();
}
