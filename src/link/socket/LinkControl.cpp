/*
 * Makes one blocking command exchange over a local socket: it connects, greets as a control
 * client, sends the command and decodes incoming frames until a control reply turns up. Any
 * failure on the way gives an empty result.
 */
#include "link/socket/LinkControl.h"

#include "link/LinkProtocol.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

std::optional<LinkControlReply> sendLinkControl(const std::string& socketName,
                                                const std::vector<std::string>& words, int timeoutMs)
{
    if (words.empty())
        return std::nullopt;
    // Connecting and reading share this one deadline, so each wait gets only the time still left.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketName));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    socket.write(QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("control", {}))));
    // Missing words go out as empty strings, and words after the third are not sent.
    socket.write(QByteArray::fromStdString(svlink::encodeFrame(svlink::controlMessage(
        words[0], words.size() > 1 ? words[1] : std::string(), words.size() > 2 ? words[2] : std::string()))));
    socket.flush();
    svlink::FrameReader reader;
    while (!deadline.hasExpired()) {
        // Waits only when nothing is buffered, because waitForReadyRead reports new data, not
        // bytes already there.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        reader.append(socket.readAll().toStdString());
        while (auto payload = reader.next()) {
            const auto m = svlink::decodePayload(*payload);
            if (m && m->type == svlink::MessageType::ControlReply)
                return LinkControlReply{m->text, m->flag};
        }
        if (reader.failed())
            break;
    }
    return std::nullopt;
}
