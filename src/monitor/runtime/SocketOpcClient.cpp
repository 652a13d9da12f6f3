/*
 * Talks to an item server over a local socket or TCP and presents its items as OpcGroup objects.
 * open() creates the socket, onSocketConnected() sends the hello, and handling the Welcome marks
 * the client connected and, if asked for, adds the groups. Arriving bytes pass through m_reader
 * into m_deferred and from there through handle() to the groups and callbacks. readNow() is the
 * blocking exception: it waits for its own reply and leaves other messages queued. Timeouts and
 * garbled data end in fail(), which reports the cause and runs closeConnection(), where the state
 * of the connection is cleared.
 */
#include "monitor/runtime/SocketOpcClient.h"

#include "link/LinkEndpoint.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

using svlink::Message;
using svlink::MessageType;

namespace {

ItemClock::time_point fromEpochMs(std::int64_t ms)
{
    return ItemClock::time_point(std::chrono::milliseconds(ms));
}

// Milliseconds as seconds with at most one decimal: "0.3 s", "5 s".
std::string secondsText(int ms)
{
    // Rounds to the nearest tenth: 1250 ms gives (1250 + 50) / 100 = 13 and so "1.3 s", while 5000
    // ms gives 50 and so "5 s".
    const int tenths = (std::max(ms, 0) + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : std::string()) +
           " s";
}

ItemQuality toQuality(svlink::Quality q)
{
    // The cast carries the number over unchanged, so both enumerations must give the same number
    // to the same quality.
    return static_cast<ItemQuality>(static_cast<std::uint8_t>(q));
}

} // namespace

// One item group as the server knows it by number. Its m_connected means that AddGroup was sent on
// the current connection, not that the server confirmed it. Rate and active state are kept while
// disconnected and travel with the next AddGroup. The client and the definition are held by
// reference and must outlive the group.
class SocketOpcClient::Group : public OpcGroup
{
public:
    Group(SocketOpcClient& client, const OpcGroupDefinition& definition)
        : m_client(client), m_definition(definition), m_rateMs(definition.updateRateMs),
          m_active(definition.activeAtDesign)
    {
    }

    int number() const override { return m_definition.number; }
    const std::vector<std::string>& itemIds() const override { return m_definition.itemIds; }
    int updateRateMs() const override { return m_rateMs; }
    void setUpdateRateMs(int rateMs) override
    {
        m_rateMs = rateMs;
        if (m_connected) {
            Message m;
            m.type = MessageType::SetRate;
            m.group = static_cast<std::uint32_t>(number());
            // Clamped at 0 because a negative rate would turn into a huge unsigned number: -1
            // would be sent as 4294967295.
            m.number = static_cast<std::uint32_t>(std::max(rateMs, 0));
            m_client.send(m);
        }
    }
    bool isActive() const override { return m_active; }
    void setActive(bool active) override
    {
        m_active = active;
        if (m_connected) {
            Message m;
            m.type = MessageType::SetActive;
            m.group = static_cast<std::uint32_t>(number());
            m.flag = active;
            m_client.send(m);
        }
    }
    bool isConnected() const override { return m_connected; }
    void connectToServer() override
    {
        // The client counts as connected from the Welcome on, so no group is added before it. A
        // second call changes nothing, which keeps a group from being added twice.
        if (m_connected || !m_client.m_connected)
            return;
        Message m;
        m.type = MessageType::AddGroup;
        m.group = static_cast<std::uint32_t>(number());
        m.number = static_cast<std::uint32_t>(std::max(m_rateMs, 0));
        m.flag = m_active;
        m.itemIds = m_definition.itemIds;
        m_client.send(m);
        m_connected = true;
        // An active group's values come back at once.
        if (m_active)
            m_client.expectAnswer();
    }
    void disconnectFromServer() override
    {
        if (!m_connected)
            return;
        Message m;
        m.type = MessageType::RemoveGroup;
        m.group = static_cast<std::uint32_t>(number());
        m_client.send(m);
        m_connected = false;
    }
    void refresh() override
    {
        if (!m_connected)
            return;
        Message m;
        m.type = MessageType::Refresh;
        m.group = static_cast<std::uint32_t>(number());
        m_client.send(m);
        if (m_active)
            m_client.expectAnswer();
    }
    void writeItem(int index, const std::string& value) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return;
        Message m;
        m.type = MessageType::Write;
        m.group = static_cast<std::uint32_t>(number());
        m.number = static_cast<std::uint32_t>(index);
        m.text = value;
        m.request = m_client.m_nextRequest++;
        // Noted under the request number so that handle() can tell which item a refused WriteDone
        // belongs to; the answer itself is looked up by that number alone.
        m_client.notePendingWrite(m.request, number(), index);
        m_client.send(m);
    }
    std::optional<ItemReading> readItem(int index) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return std::nullopt;
        // Blocks until the reply or the read timeout; requestRead() below returns at once and its
        // reply arrives through onReadReply.
        return m_client.readNow(number(), index);
    }
    bool requestRead(int index) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return false;
        m_client.requestRead(number(), index);
        return true;
    }
    void deliverRead(int index, const ItemReading& reading)
    {
        if (m_connected && onReadReply)
            onReadReply(index, reading);
    }

    // Sends nothing, as the connection is already being closed. Without this reset,
    // connectToServer() would return early after the next Welcome and the group would stay missing
    // on the server.
    void lost() { m_connected = false; }
    void deliver(const Message& m)
    {
        // Changes that were still on their way when the group was removed or deactivated are
        // dropped here.
        if (!m_connected || !m_active || !onDataChange)
            return;
        // The handler may change the group (deactivate, disconnect): copy it first.
        const DataChangeHandler handler = onDataChange;
        for (const auto& item : m.items) {
            // An index outside the group is skipped and the remaining items of the message are
            // still delivered.
            if (item.index >= static_cast<std::uint32_t>(itemCount()))
                continue;
            handler(static_cast<int>(item.index), item.value, toQuality(item.quality),
                    fromEpochMs(item.timeStampMs));
        }
    }

private:
    SocketOpcClient& m_client;
    const OpcGroupDefinition& m_definition;
    int m_rateMs;
    bool m_active;
    bool m_connected = false;
};

SocketOpcClient::SocketOpcClient(OpcClientKind kind, QObject* parent)
    : QObject(parent), m_definition(opcClientDefinition(kind)), m_serverName(m_definition.serverName),
      m_tcpPort(svlink::kCompanionTcpPort)
{
    // Incoming messages and group() use the group number as a position in m_groups, so the
    // definitions must be numbered from 0 in their order.
    for (const auto& g : m_definition.groups)
        m_groups.push_back(std::make_unique<Group>(*this, g));
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(30000);
    connect(m_keepAlive, &QTimer::timeout, this, &SocketOpcClient::sendKeepAlive);
    // Two timers end in answerTimedOut(): this one runs from a request until a complete frame
    // arrives, m_frameTimer while a frame is only partly received.
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    connect(m_answerTimer, &QTimer::timeout, this, &SocketOpcClient::answerTimedOut);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setSingleShot(true);
    connect(m_frameTimer, &QTimer::timeout, this, &SocketOpcClient::answerTimedOut);
}

std::string SocketOpcClient::noAnswerText(int ms)
{
    return "the server did not answer within " + secondsText(ms);
}

std::string SocketOpcClient::stalledFrameText(std::size_t received, std::size_t announced, int ms)
{
    return std::string(linkfailure::kStalledFrame) + ": only " + std::to_string(received) + " of its " +
           std::to_string(announced) + " bytes came within " + secondsText(ms);
}

void SocketOpcClient::answerTimedOut()
{
    // Bytes of an unfinished frame show that the server did begin to send, so the text then gives
    // the received and announced sizes instead of reporting silence.
    if (m_reader.pendingBytes() > 0)
        fail(stalledFrameText(m_reader.pendingBytes(), m_reader.announcedBytes(), m_answerTimeoutMs));
    else
        fail(noAnswerText(m_answerTimeoutMs));
}

void SocketOpcClient::watchFrames(bool frameCompleted)
{
    // Any complete frame counts as a sign of life and ends the wait, whether or not it is the
    // answer to the latest request.
    if (frameCompleted)
        m_answerTimer->stop();
    // With a limit of 5000 ms, a read that completes one frame and leaves 3 bytes of the next
    // starts a new 5000 ms wait; further bytes of that next frame do not extend it.
    if (m_reader.pendingBytes() == 0) {
        m_frameTimer->stop();
        return;
    }
    // The time of a frame counts from its first bytes, not from the last ones: a server that
    // trickles a frame cannot hold the link.
    if (frameCompleted || !m_frameTimer->isActive())
        m_frameTimer->start(std::max(m_answerTimeoutMs, 1));
}

void SocketOpcClient::expectAnswer()
{
    // A running timer is left alone, so repeated requests cannot push the deadline of the first
    // one back.
    if (m_device && !m_answerTimer->isActive())
        m_answerTimer->start(std::max(m_answerTimeoutMs, 1));
}

void SocketOpcClient::fail(const std::string& cause)
{
    // One breakdown can be noticed several times, for example as a socket error and then as a
    // close; once the connection is inactive the later reports are ignored.
    if (!m_active)
        return;
    // Set before the callback so that the handler already finds the cause. onFailure comes before
    // the onDisconnect that closeConnection() may send.
    m_lastError = cause;
    if (onFailure)
        onFailure(cause);
    closeConnection(true);
}

SocketOpcClient::~SocketOpcClient()
{
    // No events from a client being destroyed.
    onConnect = nullptr;
    onDisconnect = nullptr;
    onServerShutdown = nullptr;
    onFailure = nullptr;
    closeConnection(false);
}

OpcGroup& SocketOpcClient::group(int number)
{
    if (number < 0 || number >= groupCount())
        throw std::out_of_range("no item group " + std::to_string(number));
    return *m_groups[static_cast<std::size_t>(number)];
}

void SocketOpcClient::connectToServer()
{
    open(true);
}

void SocketOpcClient::connectWithoutGroups()
{
    open(false);
}

void SocketOpcClient::open(bool setUpGroups)
{
    // Active begins here, before the socket connects, so a second call during the attempt does not
    // create another socket.
    if (m_active)
        return;
    m_active = true;
    m_setUpGroups = setUpGroups;
    // A new reader drops a half-received frame of the previous connection, whose bytes would
    // otherwise be joined to the first frame of this one.
    m_reader = svlink::FrameReader();
    m_deferred.clear();
    m_lastError.clear();
    if (svlink::isLocalHost(m_host)) {
        m_local = new QLocalSocket(this);
        m_device = m_local;
        connect(m_local, &QLocalSocket::connected, this, &SocketOpcClient::onSocketConnected);
        connect(m_local, &QLocalSocket::readyRead, this, &SocketOpcClient::onReadyRead);
        connect(m_local, &QLocalSocket::disconnected, this, &SocketOpcClient::onSocketClosed);
        connect(m_local, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
            // A peer that closed goes through onSocketClosed(), so that its last messages are
            // still handled. Other errors end the attempt before the Welcome; after it they count
            // only if the socket is no longer connected.
            const bool refused = error == QLocalSocket::ServerNotFoundError ||
                                 error == QLocalSocket::ConnectionRefusedError;
            if (refused)
                fail(kRefused);
            else if (error == QLocalSocket::PeerClosedError)
                onSocketClosed();
            else if (!m_connected || (m_local && m_local->state() == QLocalSocket::UnconnectedState))
                fail(m_local ? m_local->errorString().toStdString() : std::string(kClosed));
        });
        const std::string name =
            m_localSocketName.empty() ? svlink::localSocketNameFor(m_serverName) : m_localSocketName;
        m_local->connectToServer(QString::fromStdString(name));
    } else {
        m_tcp = new QTcpSocket(this);
        m_device = m_tcp;
        connect(m_tcp, &QTcpSocket::connected, this, &SocketOpcClient::onSocketConnected);
        connect(m_tcp, &QTcpSocket::readyRead, this, &SocketOpcClient::onReadyRead);
        connect(m_tcp, &QTcpSocket::disconnected, this, &SocketOpcClient::onSocketClosed);
        connect(m_tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::ConnectionRefusedError)
                fail(kRefused);
            else if (error == QAbstractSocket::RemoteHostClosedError)
                onSocketClosed();
            else if (!m_connected || (m_tcp && m_tcp->state() == QAbstractSocket::UnconnectedState))
                fail(m_tcp ? m_tcp->errorString().toStdString() : std::string(kClosed));
        });
        m_tcp->connectToHost(QString::fromStdString(m_host), m_tcpPort);
    }
    // The server's welcome is awaited for a while only.
    expectAnswer();
}

void SocketOpcClient::onSocketConnected()
{
    // The socket is open, but m_connected stays false until the server answers this with its
    // Welcome.
    send(svlink::helloMessage(m_definition.name, m_accessKey));
}

void SocketOpcClient::onReadyRead()
{
    // A synchronous read collects the bytes itself; its waiting emits readyRead as well.
    if (m_inSyncRead)
        return;
    // Messages left over from a synchronous read are older than the bytes now waiting, so they are
    // handled first to keep the server's order.
    processDeferred();
    readAvailable();
    while (m_device && !m_deferred.empty())
        processDeferred();
}

void SocketOpcClient::readAvailable()
{
    // Only decodes and queues; no message is handled here. A frame may arrive in pieces, and
    // m_reader keeps the incomplete rest for the next call.
    if (!m_device)
        return;
    const QByteArray bytes = m_device->readAll();
    m_reader.append(bytes.toStdString());
    bool completed = false;
    while (auto payload = m_reader.next()) {
        completed = true;
        auto message = svlink::decodePayload(*payload);
        // One undecodable payload ends the connection, and the messages queued before it are
        // dropped with the queue.
        if (!message) {
            fail(kGarbled);
            return;
        }
        m_deferred.push_back(std::move(*message));
    }
    if (m_reader.failed()) {
        fail(kGarbled);
        return;
    }
    watchFrames(completed);
}

void SocketOpcClient::processDeferred()
{
    // The message is taken off the queue before it is handled, because a handler may close the
    // connection, which clears the queue and m_device; hence the test of m_device in each round.
    while (!m_deferred.empty() && m_device) {
        Message m = std::move(m_deferred.front());
        m_deferred.pop_front();
        handle(m);
    }
}

void SocketOpcClient::handle(const Message& m)
{
    switch (m.type) {
    case MessageType::Welcome:
        // Must come before the groups are connected, since Group::connectToServer() does nothing
        // while the client is not connected. onConnect follows last, when the AddGroup messages
        // have been handed to the socket.
        m_connected = true;
        m_writesAllowed = m.flag;

        if (m_tcp)
            m_keepAlive->start();
        if (m_setUpGroups)
            for (auto& g : m_groups)
                g->connectToServer();
        if (onConnect)
            onConnect();
        break;
    case MessageType::DataChange:
        if (m.group < m_groups.size())
            m_groups[m.group]->deliver(m);
        break;
    case MessageType::ReadReply: {
        const auto pending = m_pendingReads.find(m.request);
        if (pending == m_pendingReads.end())
            break; // the answer to a synchronous read that came too late
        // Copies the pair, so that group and index stay valid after the entry is erased.
        const auto [group, index] = pending->second;
        m_pendingReads.erase(pending);
        // The reading gets the local time of arrival, whereas data changes carry the server's time
        // stamps.
        if (group < m_groups.size())
            m_groups[group]->deliverRead(index,
                                         ItemReading{m.text, toQuality(m.quality), ItemClock::now()});
        break;
    }
    case MessageType::WriteDone: {
        const auto pending = m_pendingWrites.find(m.request);
        std::optional<std::pair<int, int>> item;
        // The entry may have been dropped by the bound in notePendingWrite(). A refusal is then
        // still counted, but onWriteRefused is not called because the item is unknown.
        if (pending != m_pendingWrites.end()) {
            item = pending->second;
            m_pendingWrites.erase(pending);
        }
        if (!m.flag) {
            ++m_refusedWrites;
            if (item && onWriteRefused)
                onWriteRefused(item->first, item->second);
        }
        break;
    }
    case MessageType::ShutdownRequest:
        if (onServerShutdown)
            onServerShutdown(m.text);
        break;
    default:
        break; // control replies: nothing to do
    }
}

void SocketOpcClient::setKeepAliveMs(int ms)
{
    m_keepAlive->setInterval(std::max(ms, 10));
}

void SocketOpcClient::sendKeepAlive()
{
    // Removing a group number no client uses changes nothing on any server; it only shows that
    // this client is still there, so a companion server does not close it as idle.
    Message m;
    m.type = MessageType::RemoveGroup;
    m.group = kKeepAliveGroup;
    send(m);
}

void SocketOpcClient::send(const Message& message)
{
    if (!m_device)
        return;
    // The write is buffered and normally goes out from the event loop, which is why readNow()
    // flushes after sending.
    m_device->write(QByteArray::fromStdString(svlink::encodeFrame(message)));
}

void SocketOpcClient::notePendingWrite(std::uint32_t request, int group, int index)
{
    // Every write is answered; a bound keeps a server that stops answering from growing the table.
    if (m_pendingWrites.size() >= kMaxPendingReads)
        m_pendingWrites.erase(m_pendingWrites.begin());
    m_pendingWrites[request] = {group, index};
}

void SocketOpcClient::requestRead(int group, int index)
{
    Message m;
    m.type = MessageType::Read;
    m.group = static_cast<std::uint32_t>(group);
    m.number = static_cast<std::uint32_t>(index);
    m.request = m_nextRequest++;
    // Requests the server never answers are forgotten with the connection; a bound keeps a
    // silent server from growing the table meanwhile.
    if (m_pendingReads.size() >= kMaxPendingReads)
        m_pendingReads.erase(m_pendingReads.begin());
    // A reply is matched to its group and item by request number; handle() removes the entry when
    // the reply comes.
    m_pendingReads[m.request] = {static_cast<std::size_t>(group), index};
    send(m);
}

// Sends a read request and waits here for the reply with the same number. A timeout returns
// nothing but leaves the connection open; if the reply comes later, handle() finds no pending
// entry and ignores it.
std::optional<ItemReading> SocketOpcClient::readNow(int group, int index)
{
    Message m;
    m.type = MessageType::Read;
    m.group = static_cast<std::uint32_t>(group);
    m.number = static_cast<std::uint32_t>(index);
    m.request = m_nextRequest++;
    send(m);
    if (m_local)
        m_local->flush();
    if (m_tcp)
        m_tcp->flush();
    const QDeadlineTimer deadline(m_readTimeoutMs);
    // Makes onReadyRead() return at once while this loop reads the socket; Reset clears the flag
    // on every way out, including the early returns.
    m_inSyncRead = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_inSyncRead};
    // Messages read meanwhile wait their turn behind the answer; they are handled afterwards.
    std::optional<ItemReading> result;
    // The wait can itself close the connection through the socket's signals, which sets m_device
    // to null and ends the loop.
    while (m_device && !result) {
        if (m_device->bytesAvailable() > 0) {
            m_reader.append(m_device->readAll().toStdString());
            bool completed = false;
            while (auto payload = m_reader.next()) {
                completed = true;
                auto message = svlink::decodePayload(*payload);
                if (!message) {
                    fail(kGarbled);
                    return std::nullopt;
                }
                // The inner loop goes on after the answer is found, so complete frames that came
                // along with it are queued and not left in the reader.
                if (message->type == MessageType::ReadReply && message->request == m.request)
                    result = ItemReading{message->text, toQuality(message->quality), ItemClock::now()};
                else
                    m_deferred.push_back(std::move(*message));
            }
            if (m_reader.failed()) {
                fail(kGarbled);
                return std::nullopt;
            }
            watchFrames(completed);
            continue;
        }
        // Each wait gets what is left of the limit: with 1000 ms, another message after 300 ms
        // leaves 700 ms for the next wait.
        if (deadline.hasExpired() || !m_device->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    // The readyRead signals were ignored during the wait, so this call picks up the queued
    // messages. It runs from the event loop, after the caller of the read has its result.
    QTimer::singleShot(0, this, [this] { onReadyRead(); });
    return result;
}

void SocketOpcClient::onSocketClosed()
{
    if (!m_device)
        return;
    // What the server sent before it closed (a shutdown request) is handled first.
    if (!m_inSyncRead) {
        // Skipped during a synchronous read, whose loop owns the reading at that time.
        readAvailable();
        processDeferred();
    }
    // Does nothing if a handler above has already closed the connection.
    fail(kClosed);
}

void SocketOpcClient::disconnectFromServer()
{
    closeConnection(true);
}

void SocketOpcClient::closeConnection(bool notify)
{
    // Kept before the reset below, because onDisconnect is sent only for a connection that had
    // reached the Welcome.
    const bool wasConnected = m_connected;
    m_keepAlive->stop();
    m_answerTimer->stop();
    m_frameTimer->stop();
    m_active = false;
    m_connected = false;
    m_writesAllowed = false;
    m_deferred.clear();
    m_pendingReads.clear();
    m_pendingWrites.clear();
    for (auto& g : m_groups)
        g->lost();
    m_device = nullptr;
    if (m_local) {
        // Cut off from this client first, so that flush() and abort() cannot call back into it in
        // the middle of the clean-up. deleteLater() is used because this may run inside a signal
        // of the same socket.
        m_local->disconnect(this);
        m_local->flush();
        m_local->abort();
        m_local->deleteLater();
        m_local = nullptr;
    }
    if (m_tcp) {
        m_tcp->disconnect(this);
        m_tcp->flush();
        m_tcp->abort();
        m_tcp->deleteLater();
        m_tcp = nullptr;
    }
    // Comes last, when the client is inactive and holds no socket, so the handler may connect
    // again at once.
    if (notify && wasConnected && onDisconnect)
        onDisconnect();
}
