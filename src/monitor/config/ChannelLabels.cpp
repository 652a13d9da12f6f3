/*
 * Creates the labels of the options and updates the channel labels from the allocation's state;
 * each new label belongs to the parent passed in.
 */
#include "monitor/config/ChannelLabels.h"

#include <QLabel>

QLabel* addChannelLabel(QWidget* parent, const QString& objectName)
{
    auto* label = new QLabel(QStringLiteral("X"), parent);
    label->setObjectName(objectName);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(24);
    // Matches the "X" text until showChannelLabel sets both from a state.
    label->setEnabled(false);
    return label;
}

QLabel* addCaption(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

void showChannelLabel(QLabel* label, const SourceSensorAllocation::Label& state)
{
    label->setText(QString::fromStdString(state.text));
    label->setEnabled(state.enabled);
}
