/*
 * Serial link errors appear as a modal box over the monitor window.
 */
#include "monitor/process/SerialLinkMessages.h"

#include "ui/MessageHelper.h"

#include <QString>

void SerialLinkMessages::showSerialError(const std::string& text)
{
    showError(QString::fromStdString(text), m_window);
}
