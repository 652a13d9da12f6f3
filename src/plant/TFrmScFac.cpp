/*
 * Asks for the three scaling factors and hands them back through the dialog's own fields. The
 * caller sets ScalingFactor1 to ScalingFactor3 and the cancelled flag, then shows the dialog;
 * showEvent copies the factors into an old and a new column. OK writes the new column back and
 * clears the flag, while Cancel and Esc set it and leave the factors as they were. One instance is
 * reused, so values from the last use remain until the caller sets them again.
 */
#include "plant/TFrmScFac.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the dialog is destroyed, for instance together with its parent
// window, so instance() then makes a new one and no dangling pointer is left.
QPointer<TFrmScFac> s_instance;

// Without focus the text is skipped by the Tab key, which goes straight to the fields.
QPlainTextEdit* readOnlyText(const QString& text, QWidget* parent)
{
    auto* memo = new QPlainTextEdit(text, parent);
    memo->setReadOnly(true);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return memo;
}

// Values are held to -50.0 to 50.0 and rounded to one decimal: a factor of 1.26 appears as 1.3 and
// 60 as 50.0. The disabled form serves as the old value column; the green one can be edited.
QDoubleSpinBox* factorEdit(QWidget* parent, bool enabled)
{
    auto* edit = new QDoubleSpinBox(parent);
    edit->setRange(-50.0, 50.0);
    edit->setDecimals(1);
    edit->setSingleStep(0.1);
    edit->setAlignment(Qt::AlignCenter);
    edit->setEnabled(enabled);
    if (enabled)
        edit->setStyleSheet(QStringLiteral("QDoubleSpinBox { background: #00FF00; }"));
    return edit;
}

} // namespace

TFrmScFac::TFrmScFac(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmScFac"));
    setWindowTitle(QStringLiteral("Set the Run Sheet Scaling Factors"));
    // CustomizeWindowHint without a close button hint leaves a title bar that has no close button,
    // so the user leaves by OK, Cancel or Esc.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    Memo1 = new QTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setPlainText(
        QStringLiteral("IMPORTANT\n"
                       "  The scaling factors, when combined together, determine the percentage\n"
                       "  of the spectral shift applied to the coating design in order to meet the\n"
                       "  target value at the product location in the coating chamber.\n"
                       "\n"
                       "  At the time when the Run Sheet is open, the user can set the value of\n"
                       "  each scaling factor. Once the Run Sheet is open, values of the scaling\n"
                       "  factors cannot be changed, and can be saved when saving the Run Sheet."));
    Memo1->setStyleSheet(QStringLiteral("QTextEdit { background: #00FF00; }"));
    // The first line is centred, the explanation below it flush left.
    if (QTextDocument* doc = Memo1->document()) {
        // The cursor has no selection, so the format applies to the first paragraph alone.
        QTextCursor cursor(doc->firstBlock());
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        cursor.mergeBlockFormat(centred);
    }
    Memo1->setFixedHeight(150);
    layout->addWidget(Memo1);

    auto* grid = new QGridLayout;
    // Holds the addresses of the member pointers, so the loop below can create the spin boxes and
    // store them in JvEdit1 to JvEdit6. Odd numbers are old values, even ones new.
    struct Row
    {
        QString explanation;
        QDoubleSpinBox** oldEdit;
        QDoubleSpinBox** newEdit;
    };
    const Row rows[] = {
        {QStringLiteral("Offset [%] = \n100 * (Product[CWL] - Witness[CWL]) /\nProduct[CWL]"), &JvEdit1,
         &JvEdit2},
        {QStringLiteral("Shift [%] = \n100 * (MeasWtn[CWL] - Witness[CWL]) /\nMeasWtn[CWL]"), &JvEdit3,
         &JvEdit4},
        {QStringLiteral("P-Shift [%] = \nPreferred Shift of Witness[CWL]\ndue to Process Uncertainty"),
         &JvEdit5, &JvEdit6},
    };
    grid->addWidget(new QLabel(QStringLiteral(" Old Value"), this), 0, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral(" New Value"), this), 0, 2, Qt::AlignHCenter);
    // Row 0 holds the column headings, so the factors start at row 1.
    int at = 1;
    for (const Row& row : rows) {
        auto* memo = readOnlyText(row.explanation, this);
        memo->setFixedHeight(64);
        grid->addWidget(memo, at, 0);
        *row.oldEdit = factorEdit(this, false);
        *row.newEdit = factorEdit(this, true);
        grid->addWidget(*row.oldEdit, at, 1, Qt::AlignVCenter);
        grid->addWidget(*row.newEdit, at, 2, Qt::AlignVCenter);
        ++at;
    }
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter confirms the values.
    BitBtn1->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);
    setFixedSize(529, 481);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

// The parent is whichever window is active at the first call, possibly none, and stays the same
// for later calls.
TFrmScFac& TFrmScFac::instance()
{
    if (s_instance == nullptr)
        s_instance = new TFrmScFac(QApplication::activeWindow());
    return *s_instance;
}

void TFrmScFac::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Both columns start with the same values, so OK without an edit returns the factors as the fields
// show them, rounded to one decimal.
void TFrmScFac::FormActivate()
{
    JvEdit1->setValue(ScalingFactor1);
    JvEdit2->setValue(ScalingFactor1);
    JvEdit3->setValue(ScalingFactor2);
    JvEdit4->setValue(ScalingFactor2);
    JvEdit5->setValue(ScalingFactor3);
    JvEdit6->setValue(ScalingFactor3);
}

void TFrmScFac::BitBtn1Click()
{
    // Takes in text that has been typed but not yet committed, so that value() below returns what
    // the user sees.
    for (QDoubleSpinBox* edit : {JvEdit2, JvEdit4, JvEdit6})
        edit->interpretText();
    ScalingFactor1 = JvEdit2->value();
    ScalingFactor2 = JvEdit4->value();
    ScalingFactor3 = JvEdit6->value();
    // Cleared before accept() closes the dialog, because the caller tests this flag and not the
    // dialog's result code.
    ScalingDialogCancelled = false;
    accept();
}

void TFrmScFac::BitBtn2Click()
{
    ScalingDialogCancelled = true;
    // The base class is named on purpose: a plain reject() would call the override below, which
    // calls this method again without end.
    QDialog::reject();
}

// QDialog sends Esc here, so that key cancels just as the button does.
void TFrmScFac::reject()
{
    BitBtn2Click();
}
