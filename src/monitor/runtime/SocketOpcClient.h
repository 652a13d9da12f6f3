#pragma once

#include "link/OpcClient.h"

#include "link/LinkProtocol.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>

class QIODevice;
class QLocalSocket;
class QTcpSocket;
class QTimer;

// An OpcClient that talks to the controller simulator or a companion server over the item link:
// a local socket for a server on this computer, TCP for a companion server on another host.
class SocketOpcClient : public QObject, public OpcClient
{
    Q_OBJECT

public:
    explicit SocketOpcClient(OpcClientKind kind, QObject* parent = nullptr);
    ~SocketOpcClient() override;

    const OpcClientDefinition& definition() const override { return m_definition; }
    std::string serverName() const override { return m_serverName; }
    void setServerName(const std::string& name) override { m_serverName = name; }
    std::string host() const override { return m_host; }
    void setHost(const std::string& host) override { m_host = host; }

    // The local socket name to use on this computer (default: the one the server name implies)
    // and the TCP port for another host.
    void setLocalSocketName(const std::string& name) { m_localSocketName = name; }
    void setTcpPort(std::uint16_t port) { m_tcpPort = port; }
    // The shared key presented to a companion server; without it that server refuses writes.
    void setAccessKey(const std::string& key) { m_accessKey = key; }
    // How long a synchronous read waits for its answer.
    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }
    // How long the server may take to answer the connection with its welcome, and an active
    // group's set-up or refresh with the group's values (5 s unless set); a server that does not
    // answer in time loses the connection.
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

    // The causes a failed or lost connection is reported with.
    static constexpr const char* kRefused = linkfailure::kRefused;
    static constexpr const char* kClosed = linkfailure::kClosed;
    static constexpr const char* kGarbled = linkfailure::kGarbled;
    static std::string noAnswerText(int ms);
    // A frame whose bytes stopped coming: how many came of how many announced, within the time.
    static std::string stalledFrameText(std::size_t received, std::size_t announced, int ms);

    void connectToServer() override;
    void connectWithoutGroups() override;
    void disconnectFromServer() override;
    bool isActive() const override { return m_active; }
    bool isConnected() const override { return m_connected; }

    int groupCount() const override { return static_cast<int>(m_groups.size()); }
    OpcGroup& group(int number) override;

    // Whether the server allows this client's writes (false on a companion server over TCP
    // without the key), and the number of writes it refused.
    bool writesAllowed() const override { return m_writesAllowed; }
    int refusedWrites() const { return m_refusedWrites; }
    // The text of the last connection failure.
    const std::string& lastError() const { return m_lastError; }

    // Over TCP, while connected, every keep-alive interval (30 s unless set): a message that
    // changes nothing, so that a companion server does not take a client that only listens for idle.
    void sendKeepAlive();
    void setKeepAliveMs(int ms);
    static constexpr std::uint32_t kKeepAliveGroup = 0xffffffffu;

private:
    class Group;
    friend class Group;

    void open(bool setUpGroups);
    void onSocketConnected();
    void onReadyRead();
    void onSocketClosed();
    void readAvailable();
    void handle(const svlink::Message& message);
    void processDeferred();
    void send(const svlink::Message& message);
    void closeConnection(bool notify);
    // Ends the connection for the cause: reported through onFailure, then as a disconnection.
    void fail(const std::string& cause);
    // An answer is due: the time-out runs unless it already does.
    void expectAnswer();
    // After bytes were taken in: a whole frame is the awaited answer; a frame in progress must be
    // whole within the answer time from its first bytes.
    void watchFrames(bool frameCompleted);
    // The answer time passed: the cause names the frame in progress, if any.
    void answerTimedOut();
    std::optional<ItemReading> readNow(int group, int index);
    void requestRead(int group, int index);
    void notePendingWrite(std::uint32_t request, int group, int index);

    OpcClientDefinition m_definition;
    std::string m_serverName;
    std::string m_host;
    std::string m_localSocketName;
    std::uint16_t m_tcpPort;
    std::string m_accessKey;
    int m_readTimeoutMs = 2000;

    std::vector<std::unique_ptr<Group>> m_groups;
    QLocalSocket* m_local = nullptr;
    QTcpSocket* m_tcp = nullptr;
    QIODevice* m_device = nullptr;
    svlink::FrameReader m_reader;
    std::deque<svlink::Message> m_deferred;
    bool m_setUpGroups = false;
    bool m_inSyncRead = false;
    bool m_active = false;
    bool m_connected = false;
    bool m_writesAllowed = false;
    int m_refusedWrites = 0;
    std::uint32_t m_nextRequest = 1;
    // Reads asked without waiting, by request number: the group (its position) and the index.
    std::map<std::uint32_t, std::pair<std::size_t, int>> m_pendingReads;
    static constexpr std::size_t kMaxPendingReads = 4096;
    // Writes not yet answered, by request number: the group number and the index, so that a
    // refusal names its item.
    std::map<std::uint32_t, std::pair<int, int>> m_pendingWrites;
    std::string m_lastError;
    QTimer* m_keepAlive = nullptr;
    QTimer* m_answerTimer = nullptr;
    QTimer* m_frameTimer = nullptr;
    int m_answerTimeoutMs = 5000;
};
