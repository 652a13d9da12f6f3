/*
 * Builds a fixed-size warning around a list of names and turns the way it is closed into yes or
 * no. ask() keeps the dialog on the stack for a single exec() and afterwards reads Msg1Result,
 * which the two button handlers set.
 */
#include "design/TFrmMsg1.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmMsg1::TFrmMsg1(const QString& designName, const QStringList& runSheets, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Warning - " + designName);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setReadOnly(true);
    text->setPlainText("The following Run Sheet file(s) reference the Design\n"
                       "file you want to save. Keep in mind that Design\n"
                       "changes will often affect the Run Sheet performance\n"
                       "and will require to recreate the Run Sheet file(s).");
    // Tied to the four lines of the text above: at a line spacing of 15 pixels this gives 4 * 15 +
    // 12 = 72.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 12);
    layout->addWidget(text);
    ListBox1 = new QListWidget(this);
    QFont listFont("Arial", 10);
    listFont.setBold(true);
    ListBox1->setFont(listFont);
    ListBox1->addItems(runSheets);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(new QLabel("Do you still want to save the Design file?", this));
    auto* buttons = new QHBoxLayout;
    JvXPButton1 = new QPushButton("YES", this);
    JvXPButton2 = new QPushButton("NO", this);
    buttons->addStretch();
    buttons->addWidget(JvXPButton1);
    buttons->addWidget(JvXPButton2);
    layout->addLayout(buttons);
    setFixedSize(380, 320);
    connect(JvXPButton1, &QPushButton::clicked, this, [this] { JvXPButton1Click(); });
    connect(JvXPButton2, &QPushButton::clicked, this, [this] { JvXPButton2Click(); });
}

void TFrmMsg1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Drops an earlier answer if the same object is shown again.
    Msg1Result = -1;
    // With the focus on NO, a hasty Enter or space does not confirm the save.
    JvXPButton2->setFocus();
}

void TFrmMsg1::JvXPButton1Click()
{
    Msg1Result = 1;
    accept();
}

void TFrmMsg1::JvXPButton2Click()
{
    Msg1Result = 0;
    reject();
}

int TFrmMsg1::ask(const QString& designName, const QStringList& runSheets, QWidget* parent)
{
    TFrmMsg1 dialog(designName, runSheets, parent);
    dialog.exec();
    // Esc or the title bar's close button runs neither handler, so the -1 from showEvent() remains
    // and counts as 0.
    return dialog.Msg1Result == 1 ? 1 : 0;
}
