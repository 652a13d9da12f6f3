#pragma once

#include "ItemStore.h"

#include "link/socket/LinkControl.h"
#include "link/LinkProtocol.h"

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QLocalServer;
class QTcpServer;
class QTimer;

// Serves an item store over the item link: a local socket for clients on this computer and,
// optionally, TCP. Each connection keeps its own groups and is sent the changes of its active
// groups at their update rates, with a full refresh when a group is added, re-activated or
// refreshed. A connection that sends a malformed or oversized frame, speaks before its greeting or
// leaves a frame unfinished too long is closed; the others are served on. TCP clients without the
// key are closed when silent too long, and make room when TCP or their address is at its limit, so
// they can neither lock out keyed clients nor the local socket, which has a limit of its own. At
// the local limit a client that holds no group makes room (the least recently heard); when every
// place is held by a client with groups, a newcomer still gets one of a few places kept for a
// control command (it may only greet and ask, for a frame time-out), so the local control
// connection always gets through.
class LinkServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        std::string localName;                  // local socket name
        std::optional<QHostAddress> tcpAddress; // listen on TCP when set
        quint16 tcpPort = 0;                    // 0: any free port
        std::string accessKey;                  // TCP clients must present it to write; empty: no TCP writes
        std::string tcpWriteRefusal;            // set: no TCP writes even with the key, for this reason
        int frameTimeoutMs = 5000;              // an unfinished frame or a missing greeting after this closes
        int idleTimeoutMs = 120000;             // a TCP client without the key silent this long is closed
        int maxTcpConnections = 64;             // TCP connections in all
        int maxTcpPerAddress = 8;               // TCP connections from one remote address
        int maxLocalConnections = 64;           // local socket connections, counted apart from TCP
        // The controller clock's rate against real time: a group's update rate is in its
        // milliseconds, so that a client gets as many updates per simulated second at any time scale.
        std::function<double()> clockRate;
    };
    // Control commands of local clients: the reply, given the command and its arguments.
    using ControlHandler =
        std::function<LinkControlReply(const std::string&, const std::string&, const std::string&)>;

    LinkServer(ItemStore& store, Options options, QObject* parent = nullptr);
    ~LinkServer() override;

    // Serves a device that is already connected as one client, over TCP or the local socket, as if
    // it had been accepted (what it holds is read at once); the server owns it from then on.
    void serve(QIODevice* device, bool tcp) { accept(device, tcp); }

    // Starts listening; false with errorText() set when a socket cannot be opened.
    bool listen();
    const std::string& errorText() const { return m_error; }
    quint16 tcpPort() const;

    void setControlHandler(ControlHandler handler) { m_control = std::move(handler); }
    // Sends a shutdown request with its reason to every greeted client.
    void requestShutdown(const std::string& reason);
    // Closes every connection and stops listening.
    void close();

    int connectionCount() const { return static_cast<int>(m_sessions.size()); }
    int tcpConnectionCount() const;
    int droppedConnections() const { return m_dropped; }
    // TCP clients without the key closed for their silence, clients closed to make room for a
    // newer one, and connections turned away at a full limit.
    int idleDropped() const { return m_idleDropped; }
    int evictedConnections() const { return m_evicted; }
    int refusedConnections() const { return m_refused; }

private:
    struct Group
    {
        int rateMs = 0;
        bool active = false;
        std::vector<std::string> ids;
        std::vector<std::optional<StoredItem>> lastSent;
        qint64 lastSentAt = 0;
    };
    struct Session
    {
        QIODevice* device = nullptr;
        bool tcp = false;
        svlink::FrameReader reader;
        bool greeted = false;
        bool keyed = false; // a TCP client that presented a key that opens writes
        bool writesAllowed = false;
        QHostAddress peer;
        qint64 openedAt = 0;
        qint64 lastHeardAt = 0;
        qint64 partialSince = 0; // when the unfinished frame began; 0 when none
        bool stalled = false;    // the client stopped reading
        bool controlOnly = false; // let in beyond the local limit for one control command
        std::map<std::uint32_t, Group> groups;
    };

    void accept(QIODevice* device, bool tcp);
    // Makes room for one more TCP connection from the address by closing a client without the key
    // (see makesRoomBefore); false when every connection in the way holds the key.
    bool makeTcpRoom(const QHostAddress& peer);
    // Whether TCP client `a` without the key makes room before `b`.
    static bool makesRoomBefore(const Session& a, const Session& b);
    // Makes room for one more local connection: a client without groups gives way, or else the
    // newcomer is let in for a control command only (controlOnly set).
    bool makeLocalRoom(bool& controlOnly);
    void readFrom(QIODevice* device);
    bool handle(Session& session, const svlink::Message& message);
    void send(Session& session, const svlink::Message& message);
    void sendItems(Session& session, std::uint32_t number, Group& group, bool everything);
    void drop(QIODevice* device);
    void onTick();

    ItemStore& m_store;
    Options m_options;
    QLocalServer* m_local = nullptr;
    QTcpServer* m_tcp = nullptr;
    QTimer* m_timer = nullptr;
    std::map<QIODevice*, std::unique_ptr<Session>> m_sessions;
    ControlHandler m_control;
    std::string m_error;
    int m_dropped = 0;
    int m_idleDropped = 0;
    int m_evicted = 0;
    int m_refused = 0;
};
