/*
 * Connects the manual entry controls to a ManualTargetEntry, which holds the state and makes the
 * decisions. Most handlers pass the operator's action to the entry and then call refresh, which
 * copies the entry's state back into the controls. Actions that affect the target go through
 * targetChanged, so the owner's callback runs as well. The panel keeps only a reference, so the
 * entry has to outlive it.
 */
#include "monitor/process/ManualEntryPanel.h"

#include "monitor/model/manual/ManualTargetEntry.h"
#include "ui/CheckedSpinBox.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace {

constexpr const char* kEnableCaption =
    "         Enable             Manual Entry           for Target          Thickness [kA]";

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

ManualEntryPanel::ManualEntryPanel(ManualTargetEntry& entry, QWidget* parent) : QFrame(parent), m_entry(entry)
{
    setObjectName(QStringLiteral("ManualEntryPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    Enable_ME = button(this, "Enable_ME", shownOnLines(kEnableCaption));
    SetTT = new CheckedDoubleSpinBox(this);
    SetTT->setObjectName(QStringLiteral("SetTT"));
    SetTT->setDecimals(3);
    SetTT->setRange(0.0, ManualTargetEntry::kMaximumKA);
    SetTT->setSingleStep(0.1);
    SetTT->setAlignment(Qt::AlignCenter);
    SetTT->setMinimumWidth(90);
    // Numbers read the program's way whatever the user's locale.
    SetTT->setLocale(QLocale::c());
    Confirm = button(this, "Confirm", QStringLiteral("Confirm"));
    PrS_CXtal = button(this, "PrS_CXtal", {});
    PrS_COMC = button(this, "PrS_COMC", {});
    Res_Alarm = button(this, "Res_Alarm", QStringLiteral("Reset\nAlarm"));
    Res_Alarm->setToolTip(QStringLiteral("Reset Alarm"));

    layout->addWidget(Enable_ME);
    layout->addWidget(new QLabel(QStringLiteral("Target [kA]"), this));
    layout->addWidget(SetTT);
    layout->addWidget(Confirm);
    layout->addSpacing(16);
    layout->addWidget(PrS_CXtal);
    layout->addWidget(PrS_COMC);
    layout->addSpacing(16);
    layout->addWidget(Res_Alarm);
    layout->addStretch(1);

    connect(Enable_ME, &QPushButton::clicked, this, &ManualEntryPanel::Enable_MEClick);
    connect(SetTT, &QDoubleSpinBox::valueChanged, this, &ManualEntryPanel::SetTTChange);
    // The phase check belongs to the button alone; a direct call to ConfirmClick does not pass
    // through it.
    connect(Confirm, &QPushButton::clicked, this, [this] {
        if (!confirmAllowed || confirmAllowed())
            ConfirmClick();
    });
    connect(PrS_CXtal, &QPushButton::clicked, this, &ManualEntryPanel::PrS_CXtalClick);
    connect(PrS_COMC, &QPushButton::clicked, this, &ManualEntryPanel::PrS_COMCClick);
    connect(Res_Alarm, &QPushButton::clicked, this, &ManualEntryPanel::Res_AlarmClick);
    refresh();
}

// Trims the ends and turns each longer run of blanks into a line break, leaving single blanks
// alone. kEnableCaption becomes four lines: "Enable", "Manual Entry", "for Target" and "Thickness
// [kA]".
QString ManualEntryPanel::shownOnLines(const std::string& caption)
{
    return QString::fromStdString(caption).trimmed().replace(QRegularExpression(QStringLiteral(" {2,}")),
                                                             QStringLiteral("\n"));
}

void ManualEntryPanel::Enable_MEClick()
{
    m_entry.Enable_MEClick();
    refresh();
    SetTT->setFocus();
}

// Runs on each value change from the box. The entry takes the value first, because
// confirmAvailable is asked about the new state.
void ManualEntryPanel::SetTTChange(double valueKA)
{
    m_entry.SetTTChange(valueKA);
    // Confirm is offered as soon as the open box holds a target.
    m_entry.setConfirmEnabled(m_entry.confirmAvailable());
    targetChanged();
}

void ManualEntryPanel::ConfirmClick()
{
    m_entry.ConfirmClick();
    refresh();
}

// Confirm is switched off before targetChanged, so the refresh inside it already shows the button
// disabled.
void ManualEntryPanel::StartLayerChange()
{
    m_entry.StartLayerChange();
    m_entry.setConfirmEnabled(false);
    targetChanged();
}

void ManualEntryPanel::PrS_CXtalClick()
{
    m_entry.PrS_CXtalClick();
    refresh();
}

void ManualEntryPanel::PrS_COMCClick()
{
    m_entry.PrS_COMCClick();
    refresh();
}

// Without a stopEnabled callback, STOP counts as enabled.
void ManualEntryPanel::Res_AlarmClick()
{
    m_entry.Res_AlarmClick(stopEnabled ? stopEnabled() : true);
}

// Confirm can only stay enabled or go off here: it must have been enabled before and still be
// available once the target is cleared.
void ManualEntryPanel::clearTarget()
{
    m_entry.clearTarget();
    m_entry.setConfirmEnabled(m_entry.ConfirmEnabled() && m_entry.confirmAvailable());
    targetChanged();
}

void ManualEntryPanel::startPressed()
{
    m_entry.startPressed();
    targetChanged();
}

// The controls are refreshed first, so the callback finds them in step with the entry.
void ManualEntryPanel::targetChanged()
{
    refresh();
    if (onTargetChanged)
        onTargetChanged();
}

void ManualEntryPanel::refresh()
{
    // Only a value the entry changed is written back, so typing is not disturbed.
    if (SetTT->value() != m_entry.SetTT()) {
        // Without the blocker, setValue would emit valueChanged and send the entry's own value
        // back through SetTTChange, as if the operator had entered it.
        const QSignalBlocker block(SetTT);
        SetTT->setValue(m_entry.SetTT());
    }
    SetTT->setEnabled(m_entry.SetTTEnabled());
    Confirm->setEnabled(m_entry.ConfirmEnabled());
    PrS_CXtal->setText(shownOnLines(m_entry.crystalCaption()));
    PrS_COMC->setText(shownOnLines(m_entry.chipCaption()));
}
