/*
 * Asks whether to overwrite a configuration that run sheets use, and leaves the answer in one
 * shared state object instead of returning it. A showing runs from warnRunSheets through
 * FormActivate, which sets the answer to -1, to a button handler that writes 1 or 0 and closes the
 * dialog. The caller reads machineDialogState() once warnRunSheets has returned. Closing the
 * dialog without a button leaves the -1 in place.
 */
#include "plant/TFrmMsg2.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

MachineDialogState& machineDialogState()
{
    static MachineDialogState state;
    return state;
}

TFrmMsg2& TFrmMsg2::instance()
{
    // Kept for the run; never parented, so no window's closing takes it along.
    static TFrmMsg2* dialog = new TFrmMsg2;
    return *dialog;
}

TFrmMsg2::TFrmMsg2(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Warning"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* memo1 = new QPlainTextEdit(this);
    memo1->setReadOnly(true);
    memo1->setPlainText(QStringLiteral("The following Run Sheet file(s) use the Machine\n"
                                       "Configuration file you want to save. Keep in mind that Machine\n"
                                       "Configuration changes will often affect the Run Sheet \n"
                                       "performance and will require to recreate the Run Sheet file(s)."));
    // Four line heights fit the four lines of the text above, so the line count here has to follow
    // any change to that text.
    memo1->setFixedHeight(memo1->fontMetrics().lineSpacing() * 4 + 14);
    layout->addWidget(memo1);
    ListBox1 = new QListWidget(this);
    ListBox1->setSortingEnabled(true);
    QFont listFont(QStringLiteral("Arial"), 10);
    listFont.setBold(true);
    ListBox1->setFont(listFont);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(
        new QLabel(QStringLiteral("Do you want to save the Machine Configuration file?"), this));
    auto* buttons = new QHBoxLayout;
    JvXPButton1 = new QPushButton(QStringLiteral("YES"), this);
    JvXPButton2 = new QPushButton(QStringLiteral("NO"), this);
    buttons->addStretch();
    buttons->addWidget(JvXPButton1);
    buttons->addWidget(JvXPButton2);
    layout->addLayout(buttons);
    setFixedSize(440, 330);
    connect(JvXPButton1, &QPushButton::clicked, this, [this] { JvXPButton1Click(); });
    connect(JvXPButton2, &QPushButton::clicked, this, [this] { JvXPButton2Click(); });
}

void TFrmMsg2::warnRunSheets(const QString& name, const QStringList& runSheets)
{
    setWindowTitle(QStringLiteral("Warning - ") + name);
    if (runSheets.isEmpty())
        return;
    ListBox1->clear();
    ListBox1->addItems(runSheets);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The hook path does not go through exec(), so FormActivate is called by hand to reset the
    // answer. The modal path gets the same reset from showEvent.
    if (modalHook) {
        FormActivate();
        modalHook(*this);
        return;
    }
    exec();
}

void TFrmMsg2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmMsg2::FormActivate()
{
    machineDialogState().MachineSaveAnswer = -1;
    // With the focus on NO, a key pressed by habit declines the save.
    JvXPButton2->setFocus();
}

void TFrmMsg2::JvXPButton1Click()
{
    // Written before accept(), which ends the modal loop and lets the caller read the answer.
    machineDialogState().MachineSaveAnswer = 1;
    accept();
}

void TFrmMsg2::JvXPButton2Click()
{
    machineDialogState().MachineSaveAnswer = 0;
    reject();
}
