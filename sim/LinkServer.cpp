/*
 * Turns bytes from local and TCP sockets into item-store calls, and store changes into outgoing
 * frames. A connection gets a session keyed by its device; arriving bytes pass through the
 * session's frame reader and decoder to one dispatcher, whose false result closes the connection.
 * A periodic tick runs beside this: it compares active groups with the values last sent and
 * enforces the time-outs. Both paths share the session map, so closing goes through one function
 * that tolerates a device already gone. Ticks, and with them periodic changes and time-outs, begin
 * only once listening has succeeded.
 */
#include "LinkServer.h"

#include <QDateTime>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>

using svlink::Message;
using svlink::MessageType;

namespace {

// Going over either limit in an AddGroup message closes the connection; the group is not
// truncated.
constexpr std::size_t kMaxGroupsPerConnection = 64;
constexpr std::size_t kMaxItemsPerGroup = 4096;
// A client that leaves this much unread is not keeping up; it is dropped instead of buffered.
constexpr qint64 kMaxUnsentBytes = 16 * 1024 * 1024;
// Real milliseconds. It is also the shortest interval between two periodic sendings of a group,
// whatever rate the client asks for.
constexpr int kTickMs = 50;
// Places on the local socket beyond its limit for connections that only ask a control command.
constexpr int kLocalControlReserve = 4;

// Session times and time-outs are taken from this real-time clock, not from the controller's, so
// their differences can be compared directly with the limits in the options.
qint64 clockMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Keys compared without an early exit, so a reply's timing tells nothing about the key.
bool sameKey(const std::string& a, const std::string& b)
{
    // The length difference has to be recorded here because the shorter key is padded with zeros
    // below: "ab" against "ab" plus a zero byte would otherwise give no differing byte and count
    // as equal.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

} // namespace

LinkServer::LinkServer(ItemStore& store, Options options, QObject* parent)
    : QObject(parent), m_store(store), m_options(std::move(options))
{
}

LinkServer::~LinkServer()
{
    // Must run while the session map still exists: the QObject base deletes the child sockets only
    // after this class's members are gone, and their disconnected signals would then reach a
    // handler that uses the map.
    close();
}

// Sockets taken from a Qt server are its children and die with it, so a previous round must have
// been ended by close(), which empties the session map, before the old servers are deleted here.
bool LinkServer::listen()
{
    // Listening again after close() starts from fresh servers.
    delete m_local;
    delete m_tcp;
    delete m_timer;
    // TCP may not be configured this time, and a failure below returns before the timer is made;
    // tcpPort() and close() rely on null meaning absent.
    m_tcp = nullptr;
    m_timer = nullptr;
    m_local = new QLocalServer(this);
    // Has to be set before listening to take effect. The greeting relies on it when it lets local
    // clients write without a key.
    m_local->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(m_options.localName);
    // On Unix a socket file left behind by a process that crashed would make listen() fail with
    // the name in use.
    QLocalServer::removeServer(name);
    if (!m_local->listen(name)) {
        m_error = "cannot listen on " + m_options.localName + ": " + m_local->errorString().toStdString();
        return false;
    }
    connect(m_local, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied until it
        // gives null.
        while (QLocalSocket* s = m_local->nextPendingConnection())
            accept(s, false);
    });
    if (m_options.tcpAddress) {
        m_tcp = new QTcpServer(this);
        if (!m_tcp->listen(*m_options.tcpAddress, m_options.tcpPort)) {
            m_error = "cannot listen on TCP " + m_options.tcpAddress->toString().toStdString() + ": " +
                      m_tcp->errorString().toStdString();
            return false;
        }
        connect(m_tcp, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_tcp->nextPendingConnection())
                accept(s, true);
        });
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &LinkServer::onTick);
    m_timer->start();
    return true;
}

quint16 LinkServer::tcpPort() const
{
    // The port really bound, which matters when the options ask for port 0; 0 here means there is
    // no TCP server.
    return m_tcp ? m_tcp->serverPort() : 0;
}

int LinkServer::tcpConnectionCount() const
{
    return static_cast<int>(
        std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s.second->tcp; }));
}

// The first pass applies the limit per address, the second the limit in all. With limits 8 and 64,
// a ninth connection from one address replaces a keyless one from that same address, which also
// frees a place in the total, so the second pass passes. If the address holds 3 but 64 are open,
// the second pass may close a keyless client from any address.
bool LinkServer::makeTcpRoom(const QHostAddress& peer)
{
    for (const bool sameAddress : {true, false}) {
        int inUse = 0;
        Session* victim = nullptr;
        for (auto& [device, session] : m_sessions) {
            if (!session->tcp || (sameAddress && session->peer != peer))
                continue;
            ++inUse;
            if (!session->keyed && (!victim || makesRoomBefore(*session, *victim)))
                victim = session.get();
        }
        const int limit = sameAddress ? m_options.maxTcpPerAddress : m_options.maxTcpConnections;
        if (inUse < limit)
            continue;
        if (!victim)
            return false;
        ++m_evicted;
        // This destroys the session victim points to, so nothing may use victim afterwards; the
        // next pass counts and chooses afresh.
        drop(victim->device);
    }
    return true;
}

// A client that greeted without the key had its say and goes first, the least recently heard of
// them; one still within its time to greet may be about to present the key, so it goes only when no
// greeted one is left, the longest waiting first.
bool LinkServer::makesRoomBefore(const Session& a, const Session& b)
{
    // For example, of two greeted clients last heard at 1000 and 2000 the first goes, and one that
    // has not greeted, though opened at 500, outlasts both.
    if (a.greeted != b.greeted)
        return a.greeted;
    return a.greeted ? a.lastHeardAt < b.lastHeardAt : a.openedAt < b.openedAt;
}

void LinkServer::accept(QIODevice* device, bool tcp)
{
    // Stays a null address for a device that is not a TCP socket; such devices served as TCP
    // therefore share one per-address limit.
    QHostAddress peer;
    if (auto* s = qobject_cast<QTcpSocket*>(device))
        peer = s->peerAddress();
    bool controlOnly = false;
    // Room is made before the newcomer is in the map, so it is neither counted nor chosen to give
    // way.
    const bool room = tcp ? makeTcpRoom(peer) : makeLocalRoom(controlOnly);
    if (!room) {
        ++m_refused;
        device->close();
        device->deleteLater();
        return;
    }
    auto session = std::make_unique<Session>();
    session->device = device;
    session->tcp = tcp;
    session->peer = peer;
    session->controlOnly = controlOnly;
    session->openedAt = clockMs();
    session->lastHeardAt = session->openedAt;
    m_sessions.emplace(device, std::move(session));
    // The handlers capture the device, not the session, and look it up again, so a signal that
    // comes after the session was dropped finds nothing and does no harm.
    connect(device, &QIODevice::readyRead, this, [this, device] { readFrom(device); });
    if (auto* s = qobject_cast<QLocalSocket*>(device))
        connect(s, &QLocalSocket::disconnected, this, [this, device] { drop(device); });
    if (auto* s = qobject_cast<QTcpSocket*>(device))
        connect(s, &QTcpSocket::disconnected, this, [this, device] { drop(device); });
    // Bytes that came before readyRead was connected raise no new signal, so a greeting already
    // received would wait until more data came.
    if (device->bytesAvailable() > 0)
        readFrom(device);
}

// Control-only sessions are counted apart and never use up an ordinary place. With a limit of 64
// and 64 clients holding groups, the next four newcomers are let in as control-only, and a fifth
// closes the oldest of those four. The result is true in each case; controlOnly tells the caller
// which kind of place was given.
bool LinkServer::makeLocalRoom(bool& controlOnly)
{
    controlOnly = false;
    int inUse = 0;
    int reserved = 0;
    Session* idle = nullptr;
    Session* oldestReserved = nullptr;
    for (auto& [device, session] : m_sessions) {
        if (session->tcp)
            continue;
        if (session->controlOnly) {
            ++reserved;
            if (!oldestReserved || session->openedAt < oldestReserved->openedAt)
                oldestReserved = session.get();
            continue;
        }
        ++inUse;
        if (session->groups.empty() && (!idle || session->lastHeardAt < idle->lastHeardAt))
            idle = session.get();
    }
    if (inUse < m_options.maxLocalConnections)
        return true;
    // A client that holds no group makes room, the least recently heard first.
    if (idle) {
        ++m_evicted;
        drop(idle->device);
        return true;
    }
    // Every place is held by a client with groups: the newcomer may still ask a control command,
    // in a few places of their own, the oldest of which gives way.
    controlOnly = true;
    if (reserved >= kLocalControlReserve && oldestReserved) {
        ++m_evicted;
        drop(oldestReserved->device);
    }
    return true;
}

// Handles as many whole frames as the bytes complete; a rest stays in the session's reader for the
// next call.
void LinkServer::readFrom(QIODevice* device)
{
    const auto it = m_sessions.find(device);
    if (it == m_sessions.end())
        return;
    Session& session = *it->second;
    const QByteArray bytes = device->readAll();
    if (!bytes.isEmpty())
        session.lastHeardAt = clockMs();
    session.reader.append(bytes.toStdString());
    while (auto payload = session.reader.next()) {
        const auto message = svlink::decodePayload(*payload);
        if (!message || !handle(session, *message)) {
            ++m_dropped;
            drop(device);
            return;
        }
        // A session dropped during handling is destroyed with its reader, so this check must come
        // before the loop touches the reader again.
        if (m_sessions.find(device) == m_sessions.end())
            return;
    }
    // Looked at after the loop, so frames the reader still yields are handled before its failure
    // closes the connection.
    if (session.reader.failed()) {
        ++m_dropped;
        drop(device);
        return;
    }
    // The time is set once and cleared only when nothing is pending, so a client sending a frame
    // byte by byte gains no time: begun at 1000 and still unfinished at 6001, it is over a limit
    // of 5000.
    if (session.reader.pendingBytes() == 0)
        session.partialSince = 0;
    else if (session.partialSince == 0)
        session.partialSince = clockMs();
}

// False means a breach of protocol, and readFrom() closes the connection. Naming an unknown group
// is no breach: it is ignored, or answered where a reply is due.
bool LinkServer::handle(Session& session, const Message& m)
{
    if (!session.greeted && m.type != MessageType::Hello)
        return false;
    if (session.controlOnly && m.type != MessageType::Hello && m.type != MessageType::Control)
        return false;
    switch (m.type) {
    case MessageType::Hello: {
        // The greeting carries the protocol version in its group field; a second greeting on the
        // same connection is refused like a wrong version.
        if (session.greeted || m.group != svlink::kProtocolVersion)
            return false;
        session.greeted = true;
        // Clients on this computer reach the local socket only as the same user; over TCP the
        // shared key is needed before any write, and writes stay refused while a refusal is set.
        // A key that opens no writes (the shipped one) counts as none: such a client is closed when
        // silent and makes room like a client without a key.
        session.keyed = session.tcp && !m_options.accessKey.empty() && m_options.tcpWriteRefusal.empty() &&
                        sameKey(m.text2, m_options.accessKey);
        session.writesAllowed = !session.tcp || session.keyed;
        Message w;
        w.type = MessageType::Welcome;
        w.text = m_store.serverName();
        w.flag = session.writesAllowed;
        send(session, w);
        return true;
    }
    case MessageType::AddGroup: {
        // A number already in use may be added again at the limit, since it replaces its group:
        // with 64 groups, redefining one passes while a new number closes the connection.
        if ((session.groups.size() >= kMaxGroupsPerConnection && !session.groups.count(m.group)) ||
            m.itemIds.size() > kMaxItemsPerGroup)
            return false;
        Group g;
        // Capped while still unsigned: 4294967295 becomes 3600000, where a direct cast to int
        // would turn it negative.
        g.rateMs = static_cast<int>(std::min<std::uint32_t>(m.number, 3600000));
        g.active = m.flag;
        g.ids = m.itemIds;
        // Runs parallel to ids, as sendItems() uses one index for both; an empty entry means the
        // item was never sent.
        g.lastSent.resize(g.ids.size());
        Group& stored = session.groups[m.group] = std::move(g);
        if (stored.active)
            sendItems(session, m.group, stored, true);
        return true;
    }
    case MessageType::RemoveGroup:
        session.groups.erase(m.group);
        return true;
    case MessageType::SetActive: {
        const auto it = session.groups.find(m.group);
        if (it == session.groups.end())
            return true;
        // The old flag is read before it is overwritten, so repeating an activation causes no
        // second full refresh.
        const bool wasActive = it->second.active;
        it->second.active = m.flag;
        if (m.flag && !wasActive)
            sendItems(session, m.group, it->second, true);
        return true;
    }
    case MessageType::SetRate: {
        const auto it = session.groups.find(m.group);
        if (it != session.groups.end())
            it->second.rateMs = static_cast<int>(std::min<std::uint32_t>(m.number, 3600000));
        return true;
    }
    // Answers for an inactive group too, and restarts the group's update interval because
    // sendItems() notes the time.
    case MessageType::Refresh: {
        const auto it = session.groups.find(m.group);
        if (it != session.groups.end())
            sendItems(session, m.group, it->second, true);
        return true;
    }
    // A reply with the client's request number goes out even when the write is not allowed or the
    // group or index is unknown, so the client can match it to its request. The store is called
    // only when all three checks pass.
    case MessageType::Write: {
        Message done;
        done.type = MessageType::WriteDone;
        done.request = m.request;
        const auto it = session.groups.find(m.group);
        if (session.writesAllowed && it != session.groups.end() && m.number < it->second.ids.size())
            done.flag = m_store.write(it->second.ids[m.number], m.text);
        send(session, done);
        return true;
    }
    case MessageType::Read: {
        Message reply;
        reply.type = MessageType::ReadReply;
        reply.request = m.request;
        // Bad quality stands unless the group and index are found, so an unknown item still gets a
        // reply. Reading needs no write permission.
        reply.quality = svlink::Quality::Bad;
        const auto it = session.groups.find(m.group);
        if (it != session.groups.end() && m.number < it->second.ids.size()) {
            const StoredItem item = m_store.item(it->second.ids[m.number]);
            reply.text = item.value;
            reply.quality = item.quality;
            reply.timeStampMs = item.timeStampMs;
        }
        send(session, reply);
        return true;
    }
    case MessageType::Control: {
        if (session.tcp) // commands that stop or drive the server are for this computer only
            return false;
        Message reply;
        reply.type = MessageType::ControlReply;
        const LinkControlReply answer =
            m_control ? m_control(m.text, m.text2, m.text3) : LinkControlReply{"unknown command", false};
        reply.text = answer.text;
        reply.flag = answer.succeeded;
        send(session, reply);
        return true;
    }
    default:
        return false; // a server-to-client message from a client
    }
}

// Only marks a client that does not keep up; the next tick closes it. Dropping it here would
// destroy a session that callers still refer to, and change the map while onTick() or
// requestShutdown() walks it. The limit is checked before writing, so the buffer can pass it by
// one frame.
void LinkServer::send(Session& session, const Message& message)
{
    if (session.device->bytesToWrite() > kMaxUnsentBytes) {
        session.stalled = true;
        return;
    }
    session.device->write(QByteArray::fromStdString(svlink::encodeFrame(message)));
}

// Only value and quality decide whether an item changed, not its time stamp. A value that goes
// from 1 to 2 and back to 1 between two sendings is not sent.
void LinkServer::sendItems(Session& session, std::uint32_t number, Group& group, bool everything)
{
    Message m;
    m.type = MessageType::DataChange;
    m.group = number;
    for (std::size_t i = 0; i < group.ids.size(); ++i) {
        StoredItem item = m_store.item(group.ids[i]);
        auto& last = group.lastSent[i];
        if (!everything && last && last->value == item.value && last->quality == item.quality)
            continue;
        m.items.push_back(
            svlink::ItemState{static_cast<std::uint32_t>(i), item.value, item.quality, item.timeStampMs});
        // The item is moved from here, so it must already have been copied into the message.
        last = std::move(item);
    }
    // Set even when nothing changed, so the next comparison also waits a full interval.
    group.lastSentAt = clockMs();
    if (!m.items.empty())
        send(session, m);
}

// Devices to close are gathered first and dropped after the loop, because drop() erases from the
// map being walked. The two lists differ only in the counter they raise.
void LinkServer::onTick()
{
    const qint64 now = clockMs();
    std::vector<QIODevice*> stale;
    std::vector<QIODevice*> idle;
    for (auto& [device, session] : m_sessions) {
        // A TCP client without the key silent too long, and a local one let in for a control
        // command that has had its time.
        const bool silent = session->tcp && !session->keyed && now - session->lastHeardAt > m_options.idleTimeoutMs;
        if (silent || (session->controlOnly && now - session->openedAt > m_options.frameTimeoutMs)) {
            idle.push_back(device);
            continue;
        }
        const bool greetingLate = !session->greeted && now - session->openedAt > m_options.frameTimeoutMs;
        const bool frameLate =
            session->partialSince != 0 && now - session->partialSince > m_options.frameTimeoutMs;
        if (greetingLate || frameLate || session->stalled) {
            stale.push_back(device);
            continue;
        }
        // Converts simulated to real milliseconds: a group rate of 1000 at clock rate 10 is due
        // after 100 ms, while at rate 100 the 10 ms result is raised to the 50 ms tick. A clock
        // slower than real time counts as 1, so it does not stretch the interval.
        const double rate = m_options.clockRate ? std::max(m_options.clockRate(), 1.0) : 1.0;
        for (auto& [number, group] : session->groups)
            if (group.active && now - group.lastSentAt >= std::max<qint64>(std::llround(group.rateMs / rate), kTickMs))
                sendItems(*session, number, group, false);
    }
    for (QIODevice* device : stale) {
        ++m_dropped;
        drop(device);
    }
    for (QIODevice* device : idle) {
        ++m_idleDropped;
        drop(device);
    }
}

void LinkServer::requestShutdown(const std::string& reason)
{
    Message m;
    m.type = MessageType::ShutdownRequest;
    m.text = reason;
    for (auto& [device, session] : m_sessions)
        if (session->greeted)
            send(*session, m);
}

// Safe to repeat for the same device. The session is erased and the signals disconnected before
// abort(), which would otherwise call back into this function. Deletion is deferred because the
// call may come from within one of the device's own signals.
void LinkServer::drop(QIODevice* device)
{
    const auto it = m_sessions.find(device);
    if (it == m_sessions.end())
        return;
    m_sessions.erase(it);
    device->disconnect(this);
    if (auto* s = qobject_cast<QLocalSocket*>(device))
        s->abort();
    if (auto* s = qobject_cast<QTcpSocket*>(device))
        s->abort();
    device->deleteLater();
}

void LinkServer::close()
{
    // A copy of the keys, since drop() erases from the map.
    std::vector<QIODevice*> devices;
    for (auto& [device, session] : m_sessions)
        devices.push_back(device);
    // Flushing hands waiting output, such as a shutdown request, to the system as far as it will
    // take it at once; the abort in drop() discards what remains.
    for (QIODevice* device : devices) {
        if (auto* s = qobject_cast<QLocalSocket*>(device))
            s->flush();
        if (auto* s = qobject_cast<QTcpSocket*>(device))
            s->flush();
        drop(device);
    }
    if (m_local)
        m_local->close();
    if (m_tcp)
        m_tcp->close();
    if (m_timer)
        m_timer->stop();
}
