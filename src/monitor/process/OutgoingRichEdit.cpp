/*
 * Sends typed characters to a serial port and then lets the text edit handle the key as usual, so
 * the typed text also appears locally.
 */
#include "monitor/process/OutgoingRichEdit.h"

#include "common/Cp1252.h"
#include "monitor/model/link/SerialPort.h"

#include <QKeyEvent>

OutgoingRichEdit::OutgoingRichEdit(SerialPort& port, std::function<void()> connectToServer, QWidget* parent)
    : QTextEdit(parent), m_port(port), m_connectToServer(std::move(connectToServer))
{
    setObjectName(QStringLiteral("OutgoingRichEdit"));
}

void OutgoingRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_port.isOpen()) {
        if (m_connectToServer)
            m_connectToServer();
        // The port is asked again because the callback may have opened it. Accepting the event
        // keeps the dropped key from reaching the parent widget.
        if (!m_port.isOpen()) {
            event->accept();
            return;
        }
    }
    const QString text = event->text();
    if (!text.isEmpty()) {
        const std::string byte = utf8ToCp1252(QString(text.at(0)).toStdString());
        if (!byte.empty())
            m_port.writeByte(byte[0]);
    }
    QTextEdit::keyPressEvent(event);
}
