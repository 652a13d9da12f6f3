/*
 * Collects an angle of incidence scan in a modal dialog and turns the accepted values into a
 * start, a count and a step. Each value sits in an edit and a scroll bar that set each other
 * through their change signals, while the number of plots depends on whether the two angles
 * differ. runFor drives one showing: FormActivate takes the restore copy, the dialog runs, and
 * FormDeactivate acts on the close code.
 */
#include "performance/TFrm_INC.h"

#include "performance/PlotAnalysis.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// None of the close codes is 0, because QDialog uses 0 for a rejected dialog and runFor maps that
// to kCancel.
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kClose = 3;

// Nearest whole degree, halves to the even neighbour.
int wholeDegrees(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

QDoubleSpinBox* angleEdit(QWidget* parent)
{
    auto* edit = new QDoubleSpinBox(parent);
    // The top stays below 90 degrees: a bar at 90 shows 89.999 here, which rounds back to 90 and
    // leaves the bar where it is.
    edit->setRange(0.0, 89.999);
    edit->setDecimals(3);
    // valueChanged then waits until typing ends, so a half-typed number does not move the bar and
    // get overwritten.
    edit->setKeyboardTracking(false);
    return edit;
}

QScrollBar* bar(QWidget* parent, int minimum, int maximum, int page)
{
    auto* b = new QScrollBar(Qt::Horizontal, parent);
    b->setRange(minimum, maximum);
    b->setSingleStep(1);
    b->setPageStep(page);
    b->setMinimumWidth(160);
    return b;
}

} // namespace

TFrm_INC& TFrm_INC::instance()
{
    // The QPointer turns null when the dialog is deleted, so a later call makes a new one instead
    // of using a dead pointer.
    static QPointer<TFrm_INC> dialog;
    if (dialog.isNull()) {
        dialog = new TFrm_INC;
        // Kept for the run; goes with the application.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    return *dialog;
}

TFrm_INC::TFrm_INC(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Design Parameter Analysis"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* incidence = new QWidget(pages);
    pages->addTab(incidence, QStringLiteral("Incidence"));
    layout->addWidget(pages);
    auto* grid = new QGridLayout(incidence);

    JvEdit1 = angleEdit(incidence);
    JvEdit2 = angleEdit(incidence);
    JvScrollBar1 = bar(incidence, 0, 90, 5);
    JvScrollBar2 = bar(incidence, 0, 90, 5);
    JvEdit3 = new QSpinBox(incidence);
    JvEdit3->setRange(1, 10);
    JvEdit3->setValue(1);
    JvEdit3->setKeyboardTracking(false);
    JvScrollBar3 = bar(incidence, 1, 10, 1);
    JvScrollBar3->setValue(1);
    JvEdit4 = angleEdit(incidence);
    JvEdit4->setReadOnly(true);
    JvEdit4->setButtonSymbols(QAbstractSpinBox::NoButtons);
    Panel6 = new QLabel(incidence);
    Panel6->setFrameShape(QFrame::Panel);
    Panel6->setFrameShadow(QFrame::Sunken);
    auto* reset1 = new QPushButton(QStringLiteral("Reset"), incidence);
    auto* reset2 = new QPushButton(QStringLiteral("Reset"), incidence);
    auto* reset3 = new QPushButton(QStringLiteral("Reset"), incidence);

    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Angle of Incidence [deg]"), incidence), row, 0);
    grid->addWidget(JvEdit4, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Thickness Mode"), incidence), row, 0);
    grid->addWidget(Panel6, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Starting Angle of Incidence [deg]"), incidence), row, 0);
    grid->addWidget(JvEdit1, row, 1);
    grid->addWidget(JvScrollBar1, row, 2);
    grid->addWidget(reset1, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Ending Angle of Incidence [deg]"), incidence), row, 0);
    grid->addWidget(JvEdit2, row, 1);
    grid->addWidget(JvScrollBar2, row, 2);
    grid->addWidget(reset2, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Number of Plots (max = 10)"), incidence), row, 0);
    grid->addWidget(JvEdit3, row, 1);
    grid->addWidget(JvScrollBar3, row, 2);
    grid->addWidget(reset3, row++, 3);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn3 = new QPushButton(QStringLiteral("Close"), this);
    BitBtn1->setDefault(true);
    buttons->addStretch(1);
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // The controls of a pair call each other; the loop ends because Qt emits valueChanged only
    // when a value really changes. Connecting after the starting values are set keeps the rules
    // from running during construction.
    connect(JvScrollBar1, &QScrollBar::valueChanged, this, [this](int p) { JvEdit1->setValue(p); });
    connect(JvScrollBar2, &QScrollBar::valueChanged, this, [this](int p) { JvEdit2->setValue(p); });
    connect(JvEdit1, &QDoubleSpinBox::valueChanged, this,
            [this] { angleEditChanged(JvEdit1, JvScrollBar1); });
    connect(JvEdit2, &QDoubleSpinBox::valueChanged, this,
            [this] { angleEditChanged(JvEdit2, JvScrollBar2); });
    connect(JvScrollBar3, &QScrollBar::valueChanged, this, [this](int p) { countBarChanged(p); });
    connect(JvEdit3, &QSpinBox::valueChanged, this, [this](int v) { JvScrollBar3->setValue(v); });
    connect(reset1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(reset2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(reset3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(kCancel); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { done(kClose); });
}

// A fraction survives only while the bar stays put. With the bar at 12, typing 12.4 keeps 12.4;
// with the bar at 0, the bar moves to 12 and its signal sets the edit to 12.0.
void TFrm_INC::angleEditChanged(QDoubleSpinBox* edit, QScrollBar* bar)
{
    // A changed position writes the whole degree back into the edit through the bar's rule.
    bar->setValue(wholeDegrees(edit->value()));
    countRule();
}

// Different angles need at least two plots, equal angles allow just one. The exact comparison
// works because both edits round to three decimals.
void TFrm_INC::countRule()
{
    const bool differ = JvEdit1->value() != JvEdit2->value();
    if (differ && JvEdit3->value() == 1)
        JvEdit3->setValue(2);
    else if (!differ)
        JvEdit3->setValue(1);
}

// With different angles position 1 becomes 2; with equal angles position 5 falls back to 1. The
// nested signals stop once bar and edit agree.
void TFrm_INC::countBarChanged(int position)
{
    if (JvEdit1->value() != JvEdit2->value()) {
        if (position == 1) {
            JvScrollBar3->setValue(2);
            JvEdit3->setValue(2);
        } else {
            JvEdit3->setValue(position);
        }
    } else {
        JvScrollBar3->setValue(1);
        JvEdit3->setValue(1);
    }
}

void TFrm_INC::Button1Click()
{
    JvEdit1->setValue(JvEdit4->value());
    JvScrollBar1->setValue(wholeDegrees(JvEdit4->value()));
}

void TFrm_INC::Button2Click()
{
    JvEdit2->setValue(JvEdit4->value());
    JvScrollBar2->setValue(wholeDegrees(JvEdit4->value()));
}

void TFrm_INC::Button3Click()
{
    JvEdit3->setValue(1);
    JvScrollBar3->setValue(1);
}

void TFrm_INC::FormActivate(int thicknessUnit, double designAoi)
{
    Panel6->setText(QString::fromStdString(thicknessModeText(thicknessUnit)));
    JvEdit4->setValue(designAoi);
    // These are the values the last showing left behind; the design's angle goes only into
    // JvEdit4. The order must match the fields of RestoreCopy.
    m_restore = {JvEdit1->value(),      JvEdit2->value(), JvScrollBar1->value(),
                 JvScrollBar2->value(), JvEdit3->value(), JvScrollBar3->value()};
}

void TFrm_INC::FormDeactivate()
{
    if (result() == kOk) {
        AOIScanStart = JvEdit1->value();
        AOIScanCount = JvEdit3->value();
        // The last plot falls on the end angle: 0 to 60 degrees in 4 plots gives a step of 20. An
        // end below the start gives a negative step, and a single plot skips the division by zero.
        AOIScanStep = AOIScanCount > 1 ? (JvEdit2->value() - AOIScanStart) / (AOIScanCount - 1) : 0.0;
        AOIScanRequested = true;
        return;
    }
    if (result() == kCancel) {
        // Bars first: their rules write whole degrees, the edits then put back any fraction.
        JvScrollBar1->setValue(m_restore.startBar);
        JvScrollBar2->setValue(m_restore.endBar);
        JvEdit1->setValue(m_restore.start);
        JvEdit2->setValue(m_restore.end);
        // The count comes after the angles: if they were still equal, its rule would force a
        // restored 4 back to 1.
        JvEdit3->setValue(m_restore.count);
        JvScrollBar3->setValue(m_restore.countBar);
    }
    // Cancel and Close both end here; the stored start, count and step keep their former values.
    AOIScanRequested = false;
}

void TFrm_INC::runFor(int thicknessUnit, double designAoi)
{
    AOIScanRequested = false;
    FormActivate(thicknessUnit, designAoi);
    setResult(0);
    // Esc is Cancel.
    const int answer = exec();
    // FormDeactivate reads result(), so the mapped code has to be stored before that call.
    setResult(answer == QDialog::Rejected ? kCancel : answer);
    FormDeactivate();
}
