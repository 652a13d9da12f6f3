#pragma once

#include "monitor/model/config/SourceSensorAllocation.h"

#include <QString>

class QLabel;
class QWidget;

// The small framed label beside an option that shows its claimed channel number, or "X".
QLabel* addChannelLabel(QWidget* parent, const QString& objectName);
// A caption of an option ("Position Outputs", "Relay"); greyed while the option is off.
QLabel* addCaption(QWidget* parent, const QString& objectName, const QString& text);
// Shows a channel label's text and enabled state.
void showChannelLabel(QLabel* label, const SourceSensorAllocation::Label& state);
