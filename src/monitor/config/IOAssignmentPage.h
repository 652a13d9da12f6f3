#pragma once

#include <QWidget>

class QPushButton;

// The "I/O Assignment" page of the "Connections" pages: the output, input and relay tables' panels
// with their lock buttons. The assignment tables themselves come with the I/O assignment; every
// entry to the "Connections" pages locks the panels again.
class IOAssignmentPage : public QWidget
{
    Q_OBJECT
public:
    explicit IOAssignmentPage(QWidget* parent = nullptr);

    // Disables the three table panels in the button-face colour and captions their buttons
    // "Unlock ... Table".
    void lockTables();

    QWidget* Panel217; // outputs
    QWidget* Panel221; // inputs
    QWidget* Panel222; // relays
    QPushButton* JvXPButton7;
    QPushButton* JvXPButton8;
    QPushButton* JvXPButton9;
};
