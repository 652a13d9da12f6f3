#pragma once

#include "ui/SaveTargets.h"

#include <QDialog>

#include <functional>

class Progress;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

// The run-sheet test dialog ("Test the Run Sheet Before Saving the File" in the run-sheet window,
// "... Before Opening the File" in the deposition monitor): shows the layer, quarter-wave
// thickness, signal and turning-point count of the sample the test is computing, takes its
// Cancel, and shows why a run sheet was refused. The test itself is the caller's. Created on
// first use and kept.
class TFrmTestRS : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTestRS(QWidget* parent = nullptr);

    static TFrmTestRS& instance();

    // The test: runs with the Progress the dialog shows and cancels, and gives its verdict.
    using TestJob = std::function<RunSheetTestResult(Progress& run)>;

    // Runs the test while the dialog shows its progress under `caption` (non-modal, on top);
    // "Cancel" stops it and gives Cancelled. A test that fails with a message shows it and gives
    // Cancelled.
    RunSheetTestResult runTest(const QString& caption, const TestJob& test, QWidget* parent);
    // The read-outs of the sample being computed.
    void showSample(int row, double quarterWaves, double signal, int turningPoints);
    // The refusal: the text in the memo, the warning panel instead of the working panel, shown
    // modally until "Close".
    void showRefusal(const QString& text);

    // Progress panel.
    QLabel *JvGHP1 = nullptr, *JvGHP2 = nullptr, *JvGHP3 = nullptr, *JvGHP4 = nullptr;
    QLabel *JvGHP5 = nullptr, *JvGHP6 = nullptr, *JvGHP7 = nullptr, *JvGHP8 = nullptr;
    // Working panel with the star field, and the warning panel in its place.
    QWidget* Panel3 = nullptr;
    QWidget* JvStarfield1 = nullptr;
    QPushButton* CancelButton = nullptr;
    QWidget* Panel2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* JvXPB1 = nullptr; // "Close"

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setStarsRunning(bool running);
};
