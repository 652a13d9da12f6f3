/*
 * Runs the optical prediction of a run sheet as a test inside a progress dialog, and opens the
 * analysis window for a result column. Each run builds its own prediction and puts a forwarding
 * sink between it and the viewers: samples go to the dialog, curve events to the chart. The
 * dialog's three-way result, not the prediction's own outcome, decides what the caller gets back.
 */
#include "monitor/process/MonitorRunSheetTest.h"

#include "common/Progress.h"
#include "plant/model/PreSaveTest.h"
#include "plant/model/RunSheetBuilder.h"
#include "ui/ModalDialog.h"
#include "ui/SignalVariationExtremes.h"
#include "ui/TFrmTSV.h"
#include "ui/TFrmTestRS.h"

namespace {

// Hands the test's samples to the dialog's read-outs and the rest to the chart.
class TestDialogSink final : public MonitorPredictionSink
{
public:
    TestDialogSink(TFrmTestRS& dialog, MonitorPredictionSink* chart) : m_dialog(dialog), m_chart(chart) {}
    void predictionRunning(bool running) override
    {
        // The chart is optional, so this and the other forwarding methods drop the call when it is
        // null.
        if (m_chart)
            m_chart->predictionRunning(running);
    }
    void chartRange(double xMin, double xMax) override
    {
        if (m_chart)
            m_chart->chartRange(xMin, xMax);
    }
    void clearLayer(int row) override
    {
        if (m_chart)
            m_chart->clearLayer(row);
    }
    void hideLayer(int row) override
    {
        if (m_chart)
            m_chart->hideLayer(row);
    }
    void curvePoint(int row, Point p, unsigned colour) override
    {
        if (m_chart)
            m_chart->curvePoint(row, p, colour);
    }
    void turningPoints(int row, const std::vector<Point>& points) override
    {
        if (m_chart)
            m_chart->turningPoints(row, points);
    }
    void placeLabels(int first, int last) override
    {
        if (m_chart)
            m_chart->placeLabels(first, last);
    }
    void sample(const PredictionSample& s) override
    {
        // Samples stop at the dialog; the chart gets its curve through curvePoint instead.
        m_dialog.showSample(s.row, s.quarterWaves, s.signal, s.turningPoints);
    }

private:
    TFrmTestRS& m_dialog;
    MonitorPredictionSink* m_chart;
};

} // namespace

// Keeps folders by reference, so the object passed in must outlive this one.
MonitorRunSheetTest::MonitorRunSheetTest(const DataFolders& folders, std::function<double()> minQuarterWaves,
                                         MonitorState* monitor, QWidget* parent)
    : m_folders(folders), m_minQuarterWaves(std::move(minQuarterWaves)), m_monitor(monitor), m_parent(parent)
{
}

RunSheetTestOutcome MonitorRunSheetTest::runRunSheetTest(MonitorProcessModel& model)
{
    // Asked anew for each run, so a changed limit counts from the next test; without a callback
    // the limit is 0.5.
    const double minimum = m_minQuarterWaves ? m_minQuarterWaves() : 0.5;
    FolderMaterials materials(m_folders);
    MonitorPrediction prediction(model, materials, m_monitor);
    TFrmTestRS& dialog = TFrmTestRS::instance();
    // Takes chart as it stands now, so it must be set before the run.
    TestDialogSink sink(dialog, chart);
    prediction.sink = &sink;
    const auto test = [&](Progress& run) {
        const RunSheetTestOutcome o = prediction.runRunSheetTest(minimum, &run);
        // Cancelled is checked first, so a stopped run never counts as passed or failed.
        return o.cancelled ? RunSheetTestResult::Cancelled
                           : o.passed ? RunSheetTestResult::Passed : RunSheetTestResult::Failed;
    };
    const RunSheetTestResult result =
        dialog.runTest(QStringLiteral("Test the Run Sheet Before Opening the File"), test, m_parent);

    // Built afresh from the three-way result: passed and cancelled both false means the test
    // failed.
    RunSheetTestOutcome outcome;
    outcome.minLayerQuarterWaves = minimum;
    outcome.passed = result == RunSheetTestResult::Passed;
    outcome.cancelled = result == RunSheetTestResult::Cancelled;
    if (result == RunSheetTestResult::Failed) {
        dialog.showRefusal(QString::fromStdString(runSheetTestRefusalText(minimum)));
        outcome.reported = true;
    }
    return outcome;
}

bool showTerminationAnalysis(const MonitorProcessModel& model, int column,
                             const std::array<std::string, 3>& windowTexts)
{
    if (column < SignalCol::FirstResult || column > SignalCol::LastResult)
        return false;
    const GridSheet& analysis = model.runSheet.F1Book4;
    bool any = false;
    // Stops at the first filled cell: with three layers and only row 2 filled, it reads rows 1 and
    // 2. With no layers, nothing is read and no window opens.
    for (int row = 1; row <= model.RunLayerCount && !any; ++row)
        any = !analysis.text(row, column).empty();
    if (!any)
        return false;
    TFrmTSV& window = TFrmTSV::instance();
    window.ShowSignalVariationExtremes(signalVariationExtremes(analysis, model.RunLayerCount, column, windowTexts));
    runModalCentred(window);
    return true;
}
