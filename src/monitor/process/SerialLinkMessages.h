#pragma once

#include "monitor/model/link/SerialLink.h"

class QWidget;

// The serial link's messages as the monitor window shows them: a modal error box captioned
// "Stratavue" over the window.
class SerialLinkMessages : public SerialLinkDisplay
{
public:
    explicit SerialLinkMessages(QWidget* window) : m_window(window) {}
    void showSerialError(const std::string& text) override;

private:
    QWidget* m_window;
};
