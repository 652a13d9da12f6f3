#include "monitor/process/MonitorRunSheetTest.h"

#include "monitor/model/MonitorState.h"
#include "ui/GridSheetModel.h"
#include "ui/GridSheetView.h"
#include "ui/ModalDialog.h"
#include "ui/TFrmTSV.h"
#include "ui/TFrmTestRS.h"

#include "support/RunSheetFixture.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

namespace {

RunSheetLayer watched(const std::string& chip, double nm, const std::string& cutoff)
{
    RunSheetLayer l;
    l.cutoff = cutoff;
    l.omGain = 1.0;
    l.xtalChange = "No";
    l.crucible = l.sweep = l.iadPower = 1;
    l.opticalChip = chip;
    l.monitorWavelengthNm = nm;
    return l;
}

void click(QPushButton* button)
{
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Saves the window's picture into the folder named by SV_MONITOR_SCREENSHOTS, when set.
void screenshot(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("SV_MONITOR_SCREENSHOTS"))
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// Design T: row 1 B 10 nm x 1.1 (0.12 quarter waves at 550 nm), row 2 A 100 nm x 0.9.
class MonitorRunSheetTestTest : public RunSheetFixture
{
protected:
    MonitorRunSheetTestTest() { writeDesign("T", {{"A", 100}, {"B", 10}}); }

    MonitorLoadResult load(const std::string& firstCutoff)
    {
        writeRunSheet("RS", "T", {watched("W1", 550.0, firstCutoff), watched(" ", 550.0, "Auto")});
        FolderMaterials materials(m_folders);
        return loadRunSheetIntoMonitor(rst("RS"), m_folders, materials, &m_test);
    }

    MonitorState m_monitor;
    MonitorRunSheetTest m_test{m_folders, [] { return 0.5; }, &m_monitor};
};

} // namespace

// The load's test dialog shows its progress while the prediction runs; the Layer Termination grid
// then holds the levels, and a click on the TSV heading of the OM Signal Analysis grid opens the
// extremes window (a heading without values opens nothing).
TEST_F(MonitorRunSheetTestTest, TestDialogThenTerminationAnalysisOnTheHeadingClick)
{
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
        EXPECT_TRUE(m_monitor.PredictionRunning);
        screenshot(dialog, "test-dialog");
    });
    dialog.JvGHP5->setText(QStringLiteral(" "));
    watch.start();
    MonitorLoadResult result = load("Crystal");
    ASSERT_EQ(result.outcome, MonitorLoadOutcome::Loaded) << result.message;
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.JvGHP5->text(), "2"); // the last layer predicted
    EXPECT_FALSE(m_monitor.PredictionRunning);

    MonitorProcessModel& model = result.model;
    GridSheetView termination(model.runSheet.F1Book3);
    termination.refresh();
    const QModelIndex cycles = termination.model()->index(1, TermCol::FirstResult - 1); // row 2
    EXPECT_FALSE(cycles.data().toString().isEmpty());
    EXPECT_TRUE(termination.model()->index(1, 4).data().toString().startsWith("R="));

    GridSheetView analysis(model.runSheet.F1Book4);
    analysis.resize(900, 300);
    analysis.show();
    analysis.refresh();
    const std::array<std::string, 3> windows{"5", "10", "15"};
    int shownFor = 0;
    QObject::connect(analysis.horizontalHeader(), &QHeaderView::sectionClicked, &analysis,
                     [&](int section) { shownFor += showTerminationAnalysis(model, section + 1, windows) ? 1 : 0; });
    QString caption, firstLayer;
    ModalRunnerScope runner([&](QDialog& d) {
        d.show();
        caption = d.windowTitle();
        firstLayer = TFrmTSV::instance().JvGHP[2]->text();
        screenshot(d, "termination-analysis");
        d.hide();
        return 0;
    });
    const auto clickHeading = [&](int col) {
        QHeaderView* header = analysis.horizontalHeader();
        const int x = header->sectionViewportPosition(col - 1) + header->sectionSize(col - 1) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    for (int r = 1; r <= model.RunLayerCount; ++r)
        model.runSheet.F1Book4.clearCell(r, SignalCol::LastResult);
    analysis.refresh();
    clickHeading(SignalCol::LastResult);
    EXPECT_EQ(shownFor, 0);
    clickHeading(SignalCol::FirstResult);
    EXPECT_EQ(shownFor, 1);
    EXPECT_EQ(caption, "Total Signal Variation (%)");
    EXPECT_FALSE(firstLayer.trimmed().isEmpty());
}

// A thin optically cut-off layer: the warning in the dialog, shown modally until "Close"; the
// load ends without a second message. Cancel during the test closes the run sheet.
TEST_F(MonitorRunSheetTestTest, RefusalInTheDialogAndCancel)
{
    TFrmTestRS& dialog = TFrmTestRS::instance();
    QString memo;
    int shown = 0;
    {
        ModalRunnerScope runner([&](QDialog& d) {
            ++shown;
            d.show();
            memo = dialog.Memo1->toPlainText();
            EXPECT_TRUE(dialog.Panel2->isVisible());
            screenshot(d, "test-refusal");
            click(dialog.JvXPB1);
            return 0;
        });
        const MonitorLoadResult result = load("Auto");
        EXPECT_EQ(result.outcome, MonitorLoadOutcome::Closed);
        EXPECT_TRUE(result.message.empty());
        EXPECT_FALSE(result.model.loaded);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(memo.toStdString(),
              "The total layer optical thickness, or the layer optical thickness before the first turning point, "
              "cannot be smaller than 0.5 quarter waves in order for the optical monitoring algorithm to be applied. "
              "Operation Canceled.");
    EXPECT_FALSE(dialog.isVisible());

    QTimer::singleShot(0, &dialog, [&dialog] { click(dialog.CancelButton); });
    const MonitorLoadResult cancelled = load("Crystal");
    EXPECT_EQ(cancelled.outcome, MonitorLoadOutcome::Closed);
    EXPECT_TRUE(cancelled.message.empty());
    EXPECT_FALSE(cancelled.model.loaded);
    EXPECT_FALSE(m_monitor.PredictionRunning);
}
