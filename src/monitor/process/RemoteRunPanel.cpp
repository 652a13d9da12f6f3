/*
 * Shows the state of a run driven elsewhere, in a grid of ten columns. The constructor creates the
 * displays once, and showStatus then copies a status record into them, touching texts that differ.
 * The three buttons are passed in, not created here, and must not be null; they stay disabled
 * until showStatus first sets them. Because headings and note wrap, minimumSizeHint and
 * resizeEvent together keep the panel's least height in step with its width.
 */
#include "monitor/process/RemoteRunPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Ten columns of at least 72 pixels need 720, which leaves room for spacing and margins on a
// narrow screen.
QLabel* valuePanel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(QStringLiteral(" "), parent);
    label->setObjectName(name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(72);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A column heading that may take two lines, so that the panel fits a 1024-pixel screen.
QLabel* heading(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Read-only rather than disabled, so the text can still be selected and copied.
QLineEdit* readOnlyEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(QStringLiteral(" "), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

RemoteRunPanel::RemoteRunPanel(const std::array<QPushButton*, 3>& remoteButtons, QWidget* parent)
    : QFrame(parent), JvXPB5Rem(remoteButtons[0]), JvXPB6Rem(remoteButtons[1]), JvXPB7Rem(remoteButtons[2])
{
    setObjectName(QStringLiteral("RemoteRunStatus"));
    setFrameShape(QFrame::StyledPanel);
    // Three rows, so that the Process page keeps its height: the run's names and time, then the
    // run panels with the pressure and gas flows under their headings; the note on the remote
    // commands below them only while there is one.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("Run Sheet"), this), 0, 0);
    JvEd26 = readOnlyEdit(this, QStringLiteral("JvEd26"));
    grid->addWidget(JvEd26, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Run #"), this), 0, 3, Qt::AlignRight);
    RunNo2 = readOnlyEdit(this, QStringLiteral("RunNo2"));
    grid->addWidget(RunNo2, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Coating Plant"), this), 0, 5, Qt::AlignRight);
    JvEd28 = readOnlyEdit(this, QStringLiteral("JvEd28"));
    grid->addWidget(JvEd28, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("  Remote VCX-20 Time"), this), 0, 7, 1, 2, Qt::AlignRight);
    RemTime = valuePanel(this, QStringLiteral("RemTime"));
    grid->addWidget(RemTime, 0, 9);

    const char* const headings[] = {"Process Time", "Layer Number", "Source", "Layer Material",
                                    "State",        "State Time",   "Layer Time"};
    // Names, headings and Panels share one index, and showStatus fills Panels from the status by
    // that same index. The numbers in the names do not follow it: JvGHP6Rem stands at index 2,
    // under "Source". Reordering one list means reordering all of them.
    const char* const names[] = {"JvGHP1Rem", "JvGHP2Rem", "JvGHP6Rem", "JvGHP7Rem",
                                 "JvGHP3Rem", "JvGHP4Rem", "JvGHP5Rem"};
    for (int k = 0; k < 7; ++k) {
        grid->addWidget(heading(headings[k], this), 1, k);
        Panels[std::size_t(k)] = valuePanel(this, QString::fromLatin1(names[k]));
        grid->addWidget(Panels[std::size_t(k)], 2, k);
    }
    grid->addWidget(heading("Pressure [Torr]", this), 1, 7);
    PressureRem = valuePanel(this, QStringLiteral("PressureRem"));
    grid->addWidget(PressureRem, 2, 7);
    grid->addWidget(heading("Gas Flow 1 [sccm]", this), 1, 8);
    Gas1FRem = valuePanel(this, QStringLiteral("Gas1FRem"));
    grid->addWidget(Gas1FRem, 2, 8);
    grid->addWidget(heading("Gas Flow 2 [sccm]", this), 1, 9);
    Gas2FRem = valuePanel(this, QStringLiteral("Gas2FRem"));
    grid->addWidget(Gas2FRem, 2, 9);
    RemoteCmdNote = new QLabel(this);
    RemoteCmdNote->setObjectName(QStringLiteral("RemoteCmdNote"));
    RemoteCmdNote->setWordWrap(true);
    RemoteCmdNote->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    RemoteCmdNote->hide();
    grid->addWidget(RemoteCmdNote, 3, 0, 1, 10);
    // The buttons wait for the driving monitor's first word.
    for (QPushButton* b : {JvXPB5Rem, JvXPB6Rem, JvXPB7Rem})
        b->setEnabled(false);
}

QSize RemoteRunPanel::minimumSizeHint() const
{
    // The headings and the note wrap: the least height is that of all their lines at this width.
    QSize least = QFrame::minimumSizeHint();
    // heightForWidth returns -1 when the layout's height does not depend on its width, and the
    // maximum then keeps the base height. With a base of 60 and wrapped lines needing 84, the
    // result is 84.
    if (width() > 0)
        least.setHeight(std::max(least.height(), heightForWidth(width())));
    return least;
}

void RemoteRunPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A new width can change the number of wrapped lines, so the parent layout has to ask for the
    // least height again. Height changes are left out, since the layout's own answer could
    // otherwise set off another round.
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void RemoteRunPanel::showStatus(const RemoteRunStatus& s)
{
    const auto set = [](QLabel* label, const std::string& text) {
        const QString t = QString::fromStdString(text);
        if (label->text() != t)
            label->setText(t);
    };
    // Setting a line edit's text drops the selection and moves the cursor, so unchanged text is
    // left alone and the operator can finish copying it.
    const auto setEdit = [](QLineEdit* edit, const std::string& text) {
        const QString t = QString::fromStdString(text);
        if (edit->text() != t)
            edit->setText(t);
    };
    setEdit(JvEd26, s.runSheet);
    setEdit(RunNo2, s.runNumber);
    setEdit(JvEd28, s.plantName);
    // An empty time leaves the last one standing, unlike the other fields, which are blanked by an
    // empty text.
    if (!s.remoteTime.empty())
        set(RemTime, s.remoteTime);
    for (int k = 0; k < 7; ++k)
        set(Panels[std::size_t(k)], s.panels[std::size_t(k)]);
    set(PressureRem, s.pressure);
    set(Gas1FRem, s.gas1);
    set(Gas2FRem, s.gas2);
    JvXPB5Rem->setText(QString::fromStdString(s.startCaption));
    JvXPB5Rem->setEnabled(s.buttonsEnabled[0]);
    JvXPB6Rem->setEnabled(s.buttonsEnabled[1]);
    JvXPB7Rem->setEnabled(s.buttonsEnabled[2]);
    // The label starts out empty and hidden, so a first status without a note changes nothing.
    // When a note ends, the empty text differs from the label's, and the same branch clears it,
    // hides it and empties the three tooltips.
    const QString note = QString::fromStdString(s.commandBlock);
    if (RemoteCmdNote->text() != note) {
        RemoteCmdNote->setText(note);
        RemoteCmdNote->setVisible(!note.isEmpty());
        for (QPushButton* b : {JvXPB5Rem, JvXPB6Rem, JvXPB7Rem})
            b->setToolTip(note);
    }
}
