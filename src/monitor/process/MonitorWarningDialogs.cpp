/*
 * Builds the monitor's warning dialogs, which list affected items and ask a yes-or-no question,
 * and the wait window shown while a log is saved. Each dialog class has one kept instance, so
 * whatever depends on the current use is set again by the caller or on show. The warnings share a
 * base that lays out text, list, question and buttons and turns a click into a number. The wait
 * window instead closes itself once a polled flag turns true.
 */
#include "monitor/process/MonitorWarningDialogs.h"

#include "ui/StarField.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each entry becomes one text block, and the fixed height is counted from the entries: four lines
// at a spacing of 16 pixels give 4 * 16 + 10 = 74. With the vertical scroll bar off, an entry long
// enough to wrap would push the last text out of sight.
QTextEdit* centredMemo(const QStringList& lines, QWidget* parent)
{
    auto* memo = new QTextEdit(parent);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setPlainText(lines.join(QLatin1Char('\n')));
    // Alignment belongs to the blocks, so the whole document is selected to centre every line;
    // this has to follow setPlainText, which creates the blocks.
    QTextCursor cursor(memo->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.mergeBlockFormat(centred);
    memo->setFixedHeight(memo->fontMetrics().lineSpacing() * static_cast<int>(lines.size()) + 10);
    return memo;
}

void centreOnDesktop(QWidget* window)
{
    // The available geometry leaves out the taskbar. For an area of 1920 x 1040 at the origin the
    // centre is (959, 519), so a 468 x 298 window moves to (725, 370). Without a primary screen
    // the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() -
                     QPoint(window->width() / 2, window->height() / 2));
}

// Creates the dialog on first use, without a parent. QPointer turns null when the dialog is
// destroyed, so the next call builds a new one instead of returning a dangling reference.
template <class Dialog> Dialog& keptInstance(QPointer<Dialog>& slot)
{
    if (!slot)
        slot = new Dialog();
    return *slot;
}

// The line breaks of these texts are fixed here, one entry per displayed line, to suit the width
// of the dialog that uses them.
const QStringList kRunSheetSaveText{QStringLiteral("The following Run Sheet file(s) use the Deposition"),
                                    QStringLiteral("Monitor material you want to save. Keep in mind that"),
                                    QStringLiteral("Deposition Monitor material changes will often"),
                                    QStringLiteral("affect the Run Sheet performance.")};
const QStringList kRunSheetDeleteText{
    QStringLiteral("The following Run Sheet files use the Deposition"),
    QStringLiteral("Monitor material you want to delete. Keep in mind that if"),
    QStringLiteral("you delete this material, you will not be able to open these"),
    QStringLiteral("files until the same material is defined again.")};
const QStringList kCoDepositionText{QStringLiteral("The following Deposition Monitor"),
                                    QStringLiteral("materials with the co-deposition"),
                                    QStringLiteral("defined use the material"),
                                    QStringLiteral("whose source allocation you want"),
                                    QStringLiteral("to change. If you decide to save"),
                                    QStringLiteral("this material, those materials will "),
                                    QStringLiteral("be reset from the co-deposition "),
                                    QStringLiteral("to the single material deposition.")};

} // namespace

// The close button in the title bar is a third way out beside YES and NO; it leaves the answer at
// -1.
WarningListDialog::WarningListDialog(int width, int height, const QStringList& text,
                                     const QStringList& question, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Warning"));
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    Memo1 = centredMemo(text, this);
    ListBox1 = new QListWidget(this);
    ListBox1->setSortingEnabled(true);
    Memo2 = centredMemo(question, this);
    JvXPButton1 = new QPushButton(QStringLiteral("YES"), this);
    JvXPButton2 = new QPushButton(QStringLiteral("NO"), this);
    layout->addWidget(Memo1);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(Memo2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(JvXPButton1);
    buttons->addWidget(JvXPButton2);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(JvXPButton1, &QPushButton::clicked, this, [this] { finishWith(1); });
    connect(JvXPButton2, &QPushButton::clicked, this, [this] { finishWith(0); });
}

void WarningListDialog::setItems(const QStringList& items)
{
    // The instance is reused, so the items of the previous question must go first. The list sorts
    // itself, whatever order the items arrive in.
    ListBox1->clear();
    ListBox1->addItems(items);
}

// Returns 1 for YES, 0 for NO and -1 when the dialog was closed without a button. The result of
// exec cannot tell these apart, because finishWith accepts the dialog for NO as well.
int WarningListDialog::ask()
{
    centreOnDesktop(this);
    exec();
    return m_answer;
}

void WarningListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Clears the answer of the previous use; without this, closing the kept dialog would return
    // the old choice.
    m_answer = -1;
    if (QWidget* focus = initialFocus())
        focus->setFocus();
}

QWidget* WarningListDialog::initialFocus()
{
    // With NO focused, pressing the space bar straight after the dialog opens declines instead of
    // confirming.
    return JvXPButton2;
}

void WarningListDialog::finishWith(int answer)
{
    // Stored before accept, which ends the exec that ask is waiting in.
    m_answer = answer;
    accept();
}

TFrmMsg3::TFrmMsg3(QWidget* parent)
    : WarningListDialog(468, 298, kRunSheetSaveText,
                        {QStringLiteral("Do you want to save the Deposition Monitor material?")}, parent)
{
    QFont bold(QStringLiteral("Arial"), 10, QFont::Bold);
    ListBox1->setFont(bold);
}

TFrmMsg3& TFrmMsg3::instance()
{
    static QPointer<TFrmMsg3> slot;
    return keptInstance(slot);
}

TFrmMsg6::TFrmMsg6(QWidget* parent)
    : WarningListDialog(468, 298, kRunSheetDeleteText,
                        {QStringLiteral("Do you want to delete the Deposition Monitor Material?")}, parent)
{
    QFont bold(QStringLiteral("Arial"), 10, QFont::Bold);
    ListBox1->setFont(bold);
}

TFrmMsg6& TFrmMsg6::instance()
{
    static QPointer<TFrmMsg6> slot;
    return keptInstance(slot);
}

TFrmMsg5::TFrmMsg5(QWidget* parent)
    : WarningListDialog(
          308, 380, kCoDepositionText,
          {QStringLiteral("Do you want to reset the above"), QStringLiteral("Deposition Monitor materials?")},
          parent)
{
    JvXPButton3 = new QPushButton(QStringLiteral("Close"), this);
    // Relies on the base constructor adding the button row last. That row holds stretch, YES, NO,
    // stretch, so index 3 puts the new button after NO and before the closing stretch.
    static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout())
        ->insertWidget(3, JvXPButton3);
    // Gives the same answer as YES, so a caller in notice mode gets 1 from this button.
    connect(JvXPButton3, &QPushButton::clicked, this, [this] { finishWith(1); });
    // Must come after JvXPButton3 is created, since it sets that button's visibility.
    setQuestionMode(true);
}

TFrmMsg5& TFrmMsg5::instance()
{
    static QPointer<TFrmMsg5> slot;
    return keptInstance(slot);
}

// Switches between a question with YES and NO and a plain notice with one button. Call it before
// the dialog is shown, because initialFocus reads the mode at that moment. The mode stays on the
// kept instance until the next call.
void TFrmMsg5::setQuestionMode(bool question)
{
    m_question = question;
    JvXPButton1->setVisible(question);
    JvXPButton2->setVisible(question);
    Memo2->setVisible(question);
    JvXPButton3->setVisible(!question);
    setFixedHeight(question ? 380 : 320);
}

QWidget* TFrmMsg5::initialFocus()
{
    // Follows the mode, since a hidden button cannot take the focus.
    return m_question ? JvXPButton2 : JvXPButton3;
}

// Leaves out the close button hint, so the title bar offers no way to close the window during the
// save.
TFrmSavePLF::TFrmSavePLF(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Saving Production Data Log File ...... Please wait"));
    setFixedSize(472, 168);
    auto* layout = new QVBoxLayout(this);
    JvGHP = new QLabel(QStringLiteral("Saving Data Log File ... Please wait"), this);
    JvGHP->setAlignment(Qt::AlignCenter);
    JvGHP->setFrameShape(QFrame::Panel);
    JvGHP->setFrameShadow(QFrame::Raised);
    QFont heading = JvGHP->font();
    heading.setBold(true);
    JvGHP->setFont(heading);
    layout->addWidget(JvGHP);

    auto* row = new QHBoxLayout;
    m_stars = new StarField(250, 20, this);
    m_stars->setMinimumSize(150, 80);
    // The icon is a child of the star field and has a translucent background, so the stars stay
    // visible around it.
    auto* icon = new QLabel(m_stars);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    icon->setAttribute(Qt::WA_TranslucentBackground);
    auto* starLayout = new QVBoxLayout(m_stars);
    starLayout->addWidget(icon, 0, Qt::AlignCenter);
    row->addWidget(m_stars);
    Memo = new QPlainTextEdit(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    row->addWidget(Memo, 1);
    layout->addLayout(row, 1);

    Timer = new QTimer(this);
    // Only the interval is set here; polling begins when the timer is started.
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, [this] { tick(); });
}

TFrmSavePLF& TFrmSavePLF::instance()
{
    static QPointer<TFrmSavePLF> slot;
    return keptInstance(slot);
}

bool TFrmSavePLF::starsRunning() const
{
    return m_stars->running();
}

void TFrmSavePLF::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnDesktop(this);
    // The animation runs only while the window is visible; hideEvent stops it again.
    m_stars->setRunning(true);
}

void TFrmSavePLF::hideEvent(QHideEvent* event)
{
    m_stars->setRunning(false);
    QDialog::hideEvent(event);
}

// Polls the flag every 100 ms, so a flag set 30 ms after one tick is noticed about 70 ms later.
// Once it is true, the flag is reset and the timer stopped, leaving both ready for the next save.
void TFrmSavePLF::tick()
{
    if (!*m_done)
        return;
    *m_done = false;
    Timer->stop();
    close();
}
