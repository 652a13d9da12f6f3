#pragma once

#include <QTextEdit>

#include <functional>

class SerialPort;

// The terminal edit of the monitor's Summary page: each character typed goes out on the serial
// port at once as one byte (no line buffering). A key pressed while the port is closed first runs
// Connect to Server once; when the port is still closed the key is discarded.
class OutgoingRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    OutgoingRichEdit(SerialPort& port, std::function<void()> connectToServer, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SerialPort& m_port;
    std::function<void()> m_connectToServer;
};
