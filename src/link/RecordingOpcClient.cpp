/*
 * Stands in for an item server inside the process: it keeps item values in a map, records writes
 * and holds read requests until they are answered. Connection state lives in the client and is
 * copied into each group when that group connects. Callers drive the server's side through calls
 * that set values, deliver changes, answer reads or end the connection, and the usual callbacks
 * run within those calls.
 */
#include "link/RecordingOpcClient.h"
#include "link/DefinedOpcGroup.h"

#include <stdexcept>

class RecordingOpcClient::Group : public DefinedOpcGroup
{
public:
    Group(RecordingOpcClient& client, const OpcGroupDefinition& definition)
        : DefinedOpcGroup(definition), m_client(client)
    {
    }

    // Copies the client's state, so connecting a group while the client is disconnected leaves the
    // group disconnected.
    void connectToServer() override { m_connected = m_client.m_connected; }
    void refresh() override
    {
        if (!m_connected)
            return;
        for (int i = 0; i < itemCount(); ++i)
            deliver(i, m_client.value(number(), i), ItemQuality::Good);
    }
    void writeItem(int index, const std::string& value) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return;
        // Recorded before the read-only test, so a refused write appears in the list too, though
        // the stored value stays as it was.
        m_client.m_writes.push_back({number(), index, value});
        if (m_client.m_readOnly) {
            if (m_client.onWriteRefused)
                m_client.onWriteRefused(number(), index);
            return;
        }
        m_client.m_values[{number(), index}] = value;
    }
    std::optional<ItemReading> readItem(int index) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return std::nullopt;
        return ItemReading{m_client.value(number(), index), ItemQuality::Good, ItemClock::now()};
    }

    bool requestRead(int index) override
    {
        if (!m_connected || index < 0 || index >= itemCount())
            return false;
        // Only the position is queued; the value is looked up when the answer is given, so a
        // change made in between is what the reader gets.
        m_client.m_pendingReads.emplace_back(number(), index);
        if (m_client.m_answersReads)
            m_client.answerPendingReads();
        return true;
    }
    void deliverRead(int index, const std::string& value)
    {
        // Connection is tested again because the group may have disconnected since the request;
        // the answer is then dropped.
        if (m_connected && onReadReply)
            onReadReply(index, ItemReading{value, ItemQuality::Good, ItemClock::now()});
    }

    void deliver(int index, const std::string& value, ItemQuality quality)
    {
        if (m_connected && m_active && onDataChange)
            onDataChange(index, value, quality, ItemClock::now());
    }

private:
    RecordingOpcClient& m_client;
};

RecordingOpcClient::RecordingOpcClient(OpcClientKind kind)
    : m_definition(opcClientDefinition(kind)), m_serverName(m_definition.serverName)
{
    for (const auto& g : m_definition.groups)
        m_groups.push_back(std::make_unique<Group>(*this, g));
}

// Defined here, where Group is a complete type, as destroying the owned groups requires.
RecordingOpcClient::~RecordingOpcClient() = default;

void RecordingOpcClient::connectToServer()
{
    connectWithoutGroups();
    if (!m_connected)
        return;
    // Also reached when the client was already connected, so this call can set up groups after
    // connectWithoutGroups. onConnect has run by now, before any group is connected by this loop.
    for (auto& g : m_groups)
        g->connectToServer();
}

void RecordingOpcClient::connectWithoutGroups()
{
    if (m_connected)
        return;
    if (!m_refusal.empty()) {
        if (onFailure)
            onFailure(m_refusal);
        return;
    }
    m_connected = true;
    if (onConnect)
        onConnect();
}

void RecordingOpcClient::disconnectFromServer()
{
    if (!m_connected)
        return;
    // Cleared first, so a nested disconnect from a callback returns at once and onDisconnect runs
    // once.
    m_connected = false;
    for (auto& g : m_groups)
        g->disconnectFromServer();
    if (onDisconnect)
        onDisconnect();
}

OpcGroup& RecordingOpcClient::group(int number)
{
    if (number < 0 || number >= groupCount())
        throw std::out_of_range("no item group " + std::to_string(number));
    return *m_groups[static_cast<std::size_t>(number)];
}

std::string RecordingOpcClient::value(int group, int index) const
{
    const auto it = m_values.find({group, index});
    return it == m_values.end() ? std::string() : it->second;
}

void RecordingOpcClient::setValue(int group, int index, const std::string& value)
{
    m_values[{group, index}] = value;
}

void RecordingOpcClient::deliverDataChange(int group, int index, const std::string& value,
                                           ItemQuality quality)
{
    // The value is kept even if the group is inactive or disconnected and deliver passes nothing
    // on.
    m_values[{group, index}] = value;
    m_groups.at(static_cast<std::size_t>(group))->deliver(index, value, quality);
}

void RecordingOpcClient::requestShutdown(const std::string& reason)
{
    if (m_connected && onServerShutdown)
        onServerShutdown(reason);
}

void RecordingOpcClient::failConnection(const std::string& cause)
{
    if (!m_connected)
        return;
    // Reported while still connected, so onFailure precedes onDisconnect.
    if (onFailure)
        onFailure(cause);
    disconnectFromServer();
}

void RecordingOpcClient::dropConnection()
{
    disconnectFromServer();
}

void RecordingOpcClient::answerPendingReads()
{
    // An answer may ask for the next read: take the list first.
    std::vector<std::pair<int, int>> pending;
    pending.swap(m_pendingReads);
    for (const auto& [group, index] : pending)
        m_groups.at(static_cast<std::size_t>(group))->deliverRead(index, value(group, index));
}
