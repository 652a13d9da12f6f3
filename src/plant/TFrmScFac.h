#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;

// "Set the Run Sheet Scaling Factors": Offset, Shift and P-Shift [%] of the run sheet being
// opened, each shown with its old value and typed as its new value (-50 to 50, one decimal).
// The caller puts the file's values into the three factors, shows the dialog modally and then
// reads ScalingDialogCancelled and the factors. Created on first use and kept.
class TFrmScFac : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmScFac(QWidget* parent = nullptr);

    static TFrmScFac& instance();

    double ScalingFactor1 = 0.0; // Offset
    double ScalingFactor2 = 0.0; // Shift
    double ScalingFactor3 = 0.0; // P-Shift
    bool ScalingDialogCancelled = false;

    void FormActivate(); // old and new edits := the current factors
    void BitBtn1Click(); // OK: the factors := the new values
    void BitBtn2Click(); // Cancel: the factors stay

    QTextEdit* Memo1 = nullptr;
    QDoubleSpinBox *JvEdit1 = nullptr, *JvEdit2 = nullptr; // Offset old, new
    QDoubleSpinBox *JvEdit3 = nullptr, *JvEdit4 = nullptr; // Shift old, new
    QDoubleSpinBox *JvEdit5 = nullptr, *JvEdit6 = nullptr; // P-Shift old, new
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
};
