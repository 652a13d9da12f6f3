#pragma once

#include "ui/SaveTargets.h"

#include <QDialog>

struct RunSheetModel;
class MaterialLookup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

// "Test the Run Sheet Before Saving the File": runs the quarter-wave test of every optically
// terminated layer with the layer, quarter-wave thickness, signal and turning-point count of the
// sample being computed shown, and shows why a run sheet was refused. Created on first use and
// kept.
class TFrmTestRS : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTestRS(QWidget* parent = nullptr);

    static TFrmTestRS& instance();

    // Runs the test with the minimum layer thickness in quarter waves over the model's layers
    // while the dialog shows its progress (non-modal, on top); "Cancel" stops it and gives
    // Cancelled. A computation that fails with a message shows it and gives Cancelled, so
    // nothing is written.
    RunSheetTestResult runTest(RunSheetModel& model, MaterialLookup& materials, double minimumQuarterWaves,
                               QWidget* parent);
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
