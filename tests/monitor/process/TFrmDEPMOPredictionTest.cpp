// The run sheet opened in the monitor window with its own run-sheet test: the test dialog's
// progress, the Layer Termination page, the termination signal analysis on a heading click, and
// the refusal of a thin optically cut-off layer.
#include "MonitorOverFixture.h"

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/MessageHelper.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmTSV.h"
#include "ui/TFrmTestRS.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Saves the window's picture into the folder named by SV_MONITOR_SCREENSHOTS, when set.
void screenshot(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS"))
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

QString shown(GridSheetView* view, int row, int col)
{
    return view->model()->index(row - 1, col - 1).data().toString();
}

// The run-sheet fixture's files in the data folders of a program folder copy (shipped settings:
// 0.5 quarter waves at least), the main window over them and a monitor on machine M1.
// Design T: row 1 B 10 nm x 1.1 (0.12 quarter waves at 550 nm), row 2 A 100 nm x 0.9.
class TFrmDEPMOPredictionTest : public MonitorOverFixture
{
protected:
    TFrmDEPMOPredictionTest()
    {
        writeDesign("T", {{"A", 100}, {"B", 10}});
        setDefaultMonitorMachine("M1");
        monitor = openMonitorWindow();
    }

    void writeRun(const std::string& firstCutoff)
    {
        RunSheetLayer first = layer(firstCutoff), second = layer("Auto");
        first.opticalChip = "W1";
        first.monitorWavelengthNm = second.monitorWavelengthNm = 550.0;
        second.opticalChip = " ";
        writeRunSheet("RS", "T", {first, second});
    }
    void open() { monitor->OpenRunSheetInMonitor(QString::fromStdString(rst("RS").string())); }

    TFrmDEPMO* monitor = nullptr;
};

} // namespace

TEST_F(TFrmDEPMOPredictionTest, OpenedRunSheetIsPredictedAndTheTsvHeadingOpensTheAnalysis)
{
    ASSERT_NE(monitor, nullptr);
    writeRun("Crystal");
    TFrmTestRS& dialog = TFrmTestRS::instance();
    // Looks at the dialog at the first event turn after a sample reached its read-outs.
    bool sawDialog = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&] {
        if (dialog.JvGHP5->text().trimmed().isEmpty())
            return;
        watch.stop();
        sawDialog = dialog.isVisible();
        EXPECT_EQ(dialog.windowTitle(), "Test the Run Sheet Before Opening the File");
        EXPECT_TRUE(monitor->state().PredictionRunning);
        screenshot(dialog, "monitor-test-dialog");
    });
    dialog.JvGHP5->setText(QStringLiteral(" "));
    watch.start();
    open();
    ASSERT_TRUE(messages.texts().empty()) << messages.texts().front().toStdString();
    ASSERT_TRUE(monitor->runSheetLoaded());
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(monitor->state().PredictionRunning);

    // The Layer Termination page holds the levels.
    monitor->showSetupPage(1);
    GridSheetView* termination = monitor->SetupViews[1];
    EXPECT_TRUE(shown(termination, 2, 4).startsWith("R="));
    EXPECT_TRUE(shown(termination, 2, 5).startsWith("R="));
    EXPECT_FALSE(shown(termination, 2, TermCol::FirstResult).isEmpty());
    screenshot(*monitor, "monitor-layer-termination");

    // A click on the TSV heading of the OM Signal Analysis page.
    monitor->showSetupPage(2);
    GridSheetView* analysis = monitor->SetupViews[2];
    QString caption;
    int shownCount = 0;
    ModalRunnerScope runner([&](QDialog& d) {
        ++shownCount;
        d.show();
        caption = d.windowTitle();
        screenshot(d, "monitor-termination-analysis");
        d.hide();
        return 0;
    });
    QHeaderView* header = analysis->horizontalHeader();
    const int col = SignalCol::FirstResult - 1;
    const QPoint at(header->sectionViewportPosition(col) + header->sectionSize(col) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(shownCount, 1);
    EXPECT_EQ(caption, "Total Signal Variation (%)");
    EXPECT_EQ(TFrmTSV::instance().JvGHP[2]->text(), "1"); // row 1 varies least
}

TEST_F(TFrmDEPMOPredictionTest, ThinOpticalLayerIsRefusedInTheTestDialog)
{
    ASSERT_NE(monitor, nullptr);
    writeRun("Auto");
    TFrmTestRS& dialog = TFrmTestRS::instance();
    QString memo;
    ModalRunnerScope runner([&](QDialog& d) {
        d.show();
        if (&d == &dialog) {
            memo = dialog.Memo1->toPlainText();
            QTest::mouseClick(dialog.JvXPB1, Qt::LeftButton, {}, dialog.JvXPB1->rect().center());
        }
        return 0;
    });
    open();
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(memo.toStdString(),
              "The total layer optical thickness, or the layer optical thickness before the first turning point, "
              "cannot be smaller than 0.5 quarter waves in order for the optical monitoring algorithm to be applied. "
              "Operation Canceled.");
    EXPECT_FALSE(monitor->runSheetLoaded());
    EXPECT_FALSE(monitor->state().PredictionRunning);
}
