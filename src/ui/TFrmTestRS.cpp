/*
 * Runs a caller's run-sheet test behind a progress dialog and shows the reason when a sheet is
 * refused. Two panels share the lower part of the window: the working panel with star field and
 * Cancel, and the red warning panel with the memo; runTest and showRefusal each show one and hide
 * the other. During runTest the caller's job reports through a Progress object and can push its
 * current sample into the read-outs with showSample. The star field is started and stopped by the
 * dialog's show, close and hide events, not by the test.
 */
#include "ui/TFrmTestRS.h"

#include "common/Errors.h"
#include "common/NumberFormat.h"
#include "common/Progress.h"
#include "ui/MessageHelper.h"
#include "ui/ProgressAdapter.h"
#include "ui/ModalDialog.h"
#include "ui/StarField.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Becomes null when the parent window deletes the dialog, which makes instance() create a fresh
// one under the window active at that time.
QPointer<TFrmTestRS> s_instance;

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
    return label;
}

QLabel* readOut(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setMinimumWidth(110);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel { background: black; color: #00FF00; font-weight: bold; }"));
    return label;
}

} // namespace

TFrmTestRS::TFrmTestRS(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmTestRS"));
    setWindowTitle(QStringLiteral("Test the Run Sheet Before Saving the File"));
    // CustomizeWindowHint without a close-button hint leaves the title bar with no close box, so
    // the user leaves through the Cancel or Close button of the visible panel.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    auto* progress = new QGridLayout;
    JvGHP1 = caption(QStringLiteral("Analysing the Layer ... Please wait"), this);
    JvGHP2 = caption(QStringLiteral("Quarter Wave Optical Thickness (QWOT)"), this);
    JvGHP3 = caption(QStringLiteral("Optical Monitor Signal [%]"), this);
    JvGHP4 = caption(QStringLiteral("Number of Cycles (Turning Points)"), this);
    JvGHP5 = readOut(this);
    JvGHP6 = readOut(this);
    JvGHP7 = readOut(this);
    JvGHP8 = readOut(this);
    const QLabel* captions[] = {JvGHP1, JvGHP2, JvGHP3, JvGHP4};
    QLabel* values[] = {JvGHP5, JvGHP6, JvGHP7, JvGHP8};
    // Row i pairs a caption with the read-out four numbers higher: i = 2 puts JvGHP3 beside
    // JvGHP7, the signal.
    for (int i = 0; i < 4; ++i) {
        progress->addWidget(const_cast<QLabel*>(captions[i]), i, 0);
        progress->addWidget(values[i], i, 1);
    }
    layout->addLayout(progress);

    Panel3 = new QWidget(this);
    {
        auto* l = new QVBoxLayout(Panel3);
        l->setContentsMargins(0, 0, 0, 0);
        auto* starField = new StarField(300, 100, Panel3);
        JvStarfield1 = starField;
        l->addWidget(JvStarfield1, 1);
        auto* working =
            new QLabel(QStringLiteral("Testing the PDP Quarter Wave Segments ... Please wait"), Panel3);
        working->setAlignment(Qt::AlignCenter);
        working->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
        l->addWidget(working);
        CancelButton = new QPushButton(QStringLiteral("Cancel"), Panel3);
        // A running test's adapter takes the click as its cancel request.
        l->addWidget(CancelButton, 0, Qt::AlignHCenter);
    }
    layout->addWidget(Panel3, 1);

    Panel2 = new QWidget(this);
    {
        Panel2->setAutoFillBackground(true);
        QPalette palette = Panel2->palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0x00, 0x00));
        Panel2->setPalette(palette);
        auto* l = new QVBoxLayout(Panel2);
        auto* warning = new QLabel(QStringLiteral("WARNING"), Panel2);
        warning->setAlignment(Qt::AlignCenter);
        warning->setStyleSheet(
            QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 14pt; }"));
        l->addWidget(warning);
        Memo1 = new QPlainTextEdit(Panel2);
        Memo1->setReadOnly(true);
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->addWidget(Memo1, 1);
        JvXPB1 = new QPushButton(QStringLiteral("Close"), Panel2);
        l->addWidget(JvXPB1, 0, Qt::AlignHCenter);
        connect(JvXPB1, &QPushButton::clicked, this, [this] { close(); });
    }
    layout->addWidget(Panel2, 1);
    // The dialog starts in its working state. Both panels have stretch 1, so whichever is visible
    // takes the space under the read-outs.
    Panel2->hide();
    setFixedSize(488, 380);
}

TFrmTestRS& TFrmTestRS::instance()
{
    if (s_instance == nullptr)
        s_instance = new TFrmTestRS(QApplication::activeWindow());
    return *s_instance;
}

// The cast relies on the constructor having stored a StarField in JvStarfield1, which is declared
// as a plain QWidget. Assigning another kind of widget to that public field would make this
// undefined behaviour.
void TFrmTestRS::setStarsRunning(bool running)
{
    static_cast<StarField*>(JvStarfield1)->setRunning(running);
}

void TFrmTestRS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setStarsRunning(true);
}

void TFrmTestRS::closeEvent(QCloseEvent* event)
{
    setStarsRunning(false);
    QDialog::closeEvent(event);
}

// runTest ends with hide(), which sends no close event, so the stars must be stopped here as well.
// After a close both handlers run, and the second stop merely repeats the first.
void TFrmTestRS::hideEvent(QHideEvent* event)
{
    setStarsRunning(false);
    QDialog::hideEvent(event);
}

// Blocks the caller until the job returns, although the dialog itself is not modal. The job runs
// on the calling thread, so a long stretch without a report or poll leaves the dialog
// unresponsive. `parent` is used only for the error message, not for the dialog.
RunSheetTestResult TFrmTestRS::runTest(const QString& caption, const TestJob& test, QWidget* parent)
{
    setWindowTitle(caption);
    // The dialog is reused, so a warning panel left by an earlier showRefusal has to give way to
    // the working panel.
    Panel2->hide();
    Panel3->show();
    // Blank the read-outs before showing, or the last sample of the previous test would stay
    // visible until the new one calls showSample.
    for (QLabel* value : {JvGHP5, JvGHP6, JvGHP7, JvGHP8})
        value->setText(QStringLiteral(" "));
    centreOnDesktop(*this);
    show();
    raise();

    // The dialog repaints and takes "Cancel" whenever the test reports or polls.
    Progress run;
    ProgressAdapter shown(run);
    // The adapter is local to this call, so Cancel is tied to this run's Progress and a later test
    // starts with a new, uncancelled one.
    shown.cancelWith(CancelButton);
    RunSheetTestResult result = RunSheetTestResult::Cancelled;
    try {
        result = test(run);
    } catch (const StratavueError& e) {
        // Hide first: this dialog stays on top of other windows and could otherwise cover the
        // message.
        hide();
        showError(QString::fromStdString(e.what()), parent);
        return RunSheetTestResult::Cancelled;
    }
    hide();
    // A click after the last check still cancels.
    if (run.cancelRequested())
        result = RunSheetTestResult::Cancelled;
    return result;
}

// Setting a label only schedules its repaint. While a test is running, the new figures appear when
// the test next reports or polls and events are handled.
void TFrmTestRS::showSample(int row, double quarterWaves, double signal, int turningPoints)
{
    JvGHP5->setText(QString::number(row));
    JvGHP6->setText(QString::fromStdString(formatFixed(quarterWaves, 5)));
    JvGHP7->setText(QString::fromStdString(formatFixed(signal, 3)));
    JvGHP8->setText(QString::number(turningPoints));
}

// Call this after runTest has returned; it reopens the same dialog, now modal, and returns when
// the user closes it. The read-outs are left alone, so they still show the last sample that was
// computed.
void TFrmTestRS::showRefusal(const QString& text)
{
    Memo1->clear();
    Memo1->setPlainText(text);
    Panel3->hide();
    Panel2->show();
    runModalCentred(*this);
}
