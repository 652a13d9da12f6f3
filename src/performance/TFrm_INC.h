#pragma once

#include <QDialog>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSpinBox;

// The Design Parameter Analysis dialog: start and end angle of incidence and the number of plots
// of an angle scan, each an edit coupled to a scroll bar. Created on first use and kept for the
// program's run, so the last accepted values stay for the next opening.
class TFrm_INC : public QDialog
{
    Q_OBJECT
public:
    // The program's dialog, created on first use.
    static TFrm_INC& instance();

    explicit TFrm_INC(QWidget* parent = nullptr);

    // Activation: the design's thickness unit (0 phase, 1 physical, 2 optical) and angle of
    // incidence shown, and the restore copy taken.
    void FormActivate(int thicknessUnit, double designAoi);
    // Shows the dialog modally for a design and stores the result (see the scan fields below).
    void runFor(int thicknessUnit, double designAoi);

    void Button1Click(); // start := the design's angle
    void Button2Click(); // end := the design's angle
    void Button3Click(); // count := 1

    // What OK stored: the start angle [deg], the number of plots 1..10 and the step between
    // plots [deg] (exactly 0 for one plot); AOIScanRequested after OK only.
    double AOIScanStart = 0.0;
    int AOIScanCount = 1;
    double AOIScanStep = 0.0;
    bool AOIScanRequested = false;

    QDoubleSpinBox* JvEdit1 = nullptr; // start angle
    QDoubleSpinBox* JvEdit2 = nullptr; // end angle
    QSpinBox* JvEdit3 = nullptr;       // number of plots
    QDoubleSpinBox* JvEdit4 = nullptr; // the design's angle (read-only)
    QScrollBar* JvScrollBar1 = nullptr;
    QScrollBar* JvScrollBar2 = nullptr;
    QScrollBar* JvScrollBar3 = nullptr;
    QLabel* Panel6 = nullptr;       // thickness mode
    QPushButton* BitBtn1 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel: restores the values shown at activation
    QPushButton* BitBtn3 = nullptr; // Close: keeps the edited values

private:
    void angleEditChanged(QDoubleSpinBox* edit, QScrollBar* bar);
    void countRule();
    void countBarChanged(int position);
    void FormDeactivate();

    struct RestoreCopy
    {
        double start = 0.0, end = 0.0;
        int startBar = 0, endBar = 0, count = 1, countBar = 1;
    } m_restore;
};
