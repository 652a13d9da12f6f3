#pragma once

#include "link/OpcClient.h"

#include <map>
#include <memory>
#include <utility>

// An in-process OpcClient for unit tests: it connects at once, records every write in order,
// keeps the written values as the items' values, and lets the test deliver data changes and
// server events. Writes to a group that is not connected are skipped, as on a real server.
class RecordingOpcClient : public OpcClient
{
public:
    struct Write
    {
        int group = 0;
        int index = 0;
        std::string value;
        bool operator==(const Write&) const = default;
    };

    explicit RecordingOpcClient(OpcClientKind kind);
    ~RecordingOpcClient() override;

    const OpcClientDefinition& definition() const override { return m_definition; }
    std::string serverName() const override { return m_serverName; }
    void setServerName(const std::string& name) override { m_serverName = name; }
    std::string host() const override { return m_host; }
    void setHost(const std::string& host) override { m_host = host; }

    void connectToServer() override;
    void connectWithoutGroups() override;
    void disconnectFromServer() override;
    bool isActive() const override { return m_connected; }
    bool isConnected() const override { return m_connected; }
    int groupCount() const override { return static_cast<int>(m_groups.size()); }
    OpcGroup& group(int number) override;

    // What the client wrote, in order, and the value an item holds (written or delivered).
    const std::vector<Write>& writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    std::string value(int group, int index) const;
    void setValue(int group, int index, const std::string& value);

    // Delivers a data change of one item to the group's handler (when the group is connected and
    // active) and keeps the value.
    void deliverDataChange(int group, int index, const std::string& value,
                           ItemQuality quality = ItemQuality::Good);
    // Reads asked without waiting are answered at once with the item's value, unless answering is
    // switched off (a silent server); those asked meanwhile wait for answerPendingReads().
    void setAnswersReads(bool answers) { m_answersReads = answers; }
    std::size_t pendingReads() const { return m_pendingReads.size(); }
    void answerPendingReads();
    // A shutdown request of the server, and the server going away.
    void requestShutdown(const std::string& reason);
    void dropConnection();
    // The connection lost for the cause (onFailure, then onDisconnect), and connection attempts
    // failing for a cause until it is set empty again.
    void failConnection(const std::string& cause);
    void setRefusal(const std::string& cause) { m_refusal = cause; }
    // A server that lets this client only read: every write is recorded and then refused
    // (onWriteRefused), and writesAllowed() says so.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool writesAllowed() const override { return m_connected && !m_readOnly; }

private:
    class Group;
    friend class Group;

    OpcClientDefinition m_definition;
    std::string m_serverName;
    std::string m_host;
    bool m_connected = false;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<Write> m_writes;
    std::map<std::pair<int, int>, std::string> m_values;
    std::vector<std::pair<int, int>> m_pendingReads; // group, index
    bool m_answersReads = true;
    std::string m_refusal;
    bool m_readOnly = false;
};
