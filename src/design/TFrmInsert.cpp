/*
 * Asks for a row count in one kept modal dialog. ask() sets the limits and the message, and the
 * show event then puts 1 into the edit before the user can type. During typing clampTyped() holds
 * a parsed number to the limits. OK closes only on a whole number, while Cancel, Esc and the title
 * bar's close button go through reject(), which writes 0. The edit's text is thus what carries the
 * answer, and value() reads it back after exec().
 */
#include "design/TFrmInsert.h"

#include "common/NumberFormat.h"
#include "ui/MessageHelper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A QPointer turns null when the parent window deletes the dialog, so instance() then builds a new
// one instead of returning a dangling reference.
QPointer<TFrmInsert> s_instance;
}

TFrmInsert::TFrmInsert(QWidget* parent) : QDialog(parent)
{
    setObjectName("TFrmInsert");
    setWindowTitle("Stratavue - Insert Rows");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    Panel1 = new QLabel(this);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setWordWrap(true);
    Panel1->setMinimumHeight(40);
    layout->addWidget(Panel1);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(new QLabel("Rows to insert", this));
    JvEdit1 = new QLineEdit("1", this);
    JvEdit1->setAlignment(Qt::AlignCenter);
    JvEdit1->setMaximumWidth(90);
    editRow->addWidget(JvEdit1);
    editRow->addStretch();
    layout->addLayout(editRow);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton("OK", this);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn1->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    setFixedSize(360, 150);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    // textEdited fires for user input only, so the setText() calls in clampTyped() and showEvent()
    // do not lead back here.
    connect(JvEdit1, &QLineEdit::textEdited, this, [this](const QString& text) { clampTyped(text); });
}

TFrmInsert& TFrmInsert::instance()
{
    if (s_instance == nullptr)
        s_instance = new TFrmInsert(QApplication::activeWindow());
    return *s_instance;
}

TFrmInsert* TFrmInsert::existing()
{
    return s_instance.data();
}

void TFrmInsert::setLimits(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

int TFrmInsert::value() const
{
    long long v = 0;
    // Clamps again because the preset 1 never passes clampTyped(): with a maximum of 0, OK on the
    // untouched edit gives 0. std::clamp needs m_maximum to be 0 or more.
    return parseWholeNumber(JvEdit1->text().toStdString(), v) ? int(std::clamp<long long>(v, 0, m_maximum))
                                                              : 0;
}

void TFrmInsert::clampTyped(const QString& text)
{
    long long v = 0;
    if (text.isEmpty() || !parseWholeNumber(text.toStdString(), v))
        return; // still typing (or "-"): judged when read
    // With limits of 0 and 20, a typed 25 turns into 20 at once.
    if (v < m_minimum)
        JvEdit1->setText("0");
    else if (v > m_maximum)
        JvEdit1->setText(QString::number(m_maximum));
}

int TFrmInsert::ask(int maximum)
{
    setLimits(0, maximum);
    Panel1->setText(QString("The Maximum number of Rows that can be inserted is %1.").arg(maximum));
    // The constructor's fixed size makes rect() valid here, before the dialog is first shown.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
    return value();
}

void TFrmInsert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The kept dialog still holds the last answer, or the 0 from reject(). Selecting the new text
    // lets the first key replace it.
    JvEdit1->setText("1");
    JvEdit1->selectAll();
    JvEdit1->setFocus();
}

void TFrmInsert::BitBtn1Click()
{
    // A text that is no whole number inserts nothing silently: it is refused and the dialog stays.
    long long typed = 0;
    if (!parseWholeNumber(JvEdit1->text().trimmed().toStdString(), typed)) {
        showWarning(kInvalidNumericEntry, this);
        JvEdit1->selectAll();
        JvEdit1->setFocus();
        return;
    }
    accept();
}

void TFrmInsert::BitBtn2Click()
{
    reject();
}

void TFrmInsert::reject()
{
    JvEdit1->setText("0");
    QDialog::reject();
}
