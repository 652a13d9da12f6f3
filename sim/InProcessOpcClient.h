#pragma once

#include "ItemStore.h"

#include "link/OpcClient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InProcessLink;

// An OpcClient that reaches an item store in the same process through an in-process link, with
// the socket client's behaviour: connecting takes effect at the link's next run (or fails there
// when the server is down), the groups are set up on the server with their rates and active flags,
// data changes and the loss of the connection arrive from the link, writes and reads go to the
// store at once. The link must outlive the client.
class InProcessOpcClient : public OpcClient
{
public:
    InProcessOpcClient(OpcClientKind kind, InProcessLink& link);
    ~InProcessOpcClient() override;
    InProcessOpcClient(const InProcessOpcClient&) = delete;
    InProcessOpcClient& operator=(const InProcessOpcClient&) = delete;

    const OpcClientDefinition& definition() const override { return m_definition; }
    std::string serverName() const override { return m_serverName; }
    void setServerName(const std::string& name) override { m_serverName = name; }
    std::string host() const override { return m_host; }
    void setHost(const std::string& host) override { m_host = host; }

    void connectToServer() override;
    void connectWithoutGroups() override;
    void disconnectFromServer() override;
    bool isActive() const override { return m_active; }
    bool isConnected() const override { return m_connected; }

    int groupCount() const override { return static_cast<int>(m_groups.size()); }
    OpcGroup& group(int number) override;

    // Writes the store refused, and the text of the last connection failure.
    int refusedWrites() const { return m_refusedWrites; }
    const std::string& lastError() const { return m_lastError; }

private:
    friend class InProcessLink;
    class Group;
    friend class Group;

    void open(bool setUpGroups);
    // Queues a hand-over from the server to this client on the link.
    void post(std::function<void()> action);
    void closeConnection(bool notify);
    // The server's side: its session with this client ends (a link drop or restart), and its tick.
    void sessionLost();
    void serverTick(std::chrono::milliseconds now);
    bool hasSession() const { return m_session; }
    std::uint64_t connection() const { return m_connection; }

    InProcessLink& m_link;
    OpcClientDefinition m_definition;
    std::string m_serverName;
    std::string m_host;
    std::vector<std::unique_ptr<Group>> m_groups;
    bool m_active = false;
    bool m_connected = false;
    bool m_session = false; // the server holds this client's connection
    std::uint64_t m_connection = 0;
    int m_refusedWrites = 0;
    std::string m_lastError;
};
