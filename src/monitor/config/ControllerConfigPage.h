#pragma once

#include <QWidget>

// The controller configuration page of the "Connections" pages: the container the controller
// configuration transfer fills (upload buttons, stamps and the configuration tables).
class ControllerConfigPage : public QWidget
{
    Q_OBJECT
public:
    explicit ControllerConfigPage(QWidget* parent = nullptr);
};
