#include "InProcessOpcClient.h"

#include "InProcessLink.h"

#include "common/Clock.h"
#include "link/DefinedOpcGroup.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

ItemQuality toQuality(svlink::Quality q)
{
    return static_cast<ItemQuality>(static_cast<std::uint8_t>(q));
}

} // namespace

// One group, as the client and the server both keep it: the server's last sent values let a tick
// send only what changed.
class InProcessOpcClient::Group : public DefinedOpcGroup
{
public:
    Group(InProcessOpcClient& client, const OpcGroupDefinition& definition)
        : DefinedOpcGroup(definition), m_client(client)
    {
    }

    // Re-activated, the group gets a full refresh from the server.
    void setActive(bool active) override
    {
        const bool wasActive = m_active;
        m_active = active;
        if (m_connected && m_client.m_session && active && !wasActive)
            send(true);
    }
    void connectToServer() override
    {
        if (m_connected || !m_client.m_connected)
            return;
        m_connected = true;
        m_lastSent.assign(m_definition.itemIds.size(), std::nullopt);
        m_lastSentAt = std::chrono::milliseconds(0);
        if (m_active && m_client.m_session)
            send(true);
    }
    void refresh() override
    {
        if (m_connected && m_client.m_session)
            send(true);
    }
    void writeItem(int index, const std::string& value) override
    {
        if (!m_connected || !m_client.m_session || index < 0 || index >= itemCount())
            return;
        if (!m_client.m_link.store().write(m_definition.itemIds[static_cast<std::size_t>(index)], value))
            ++m_client.m_refusedWrites;
        else if (m_client.m_link.onWrite)
            m_client.m_link.onWrite(number(), index, value);
    }
    std::optional<ItemReading> readItem(int index) override
    {
        if (!m_connected || !m_client.m_session || index < 0 || index >= itemCount())
            return std::nullopt;
        const StoredItem item = m_client.m_link.store().item(m_definition.itemIds[static_cast<std::size_t>(index)]);
        return ItemReading{item.value, toQuality(item.quality), m_client.m_link.clock().dateTime()};
    }

    void lost() { m_connected = false; }
    // On the server's tick: the changes since the last sending, once the update rate has passed.
    // As the simulator's server counts it, the rate is in the controller clock's ms, so that a client
    // gets as many updates per simulated second at any time scale; the server's tick (real ms at
    // the clock's rate) is the shortest.
    void tick(std::chrono::milliseconds now)
    {
        if (!m_connected || !m_active)
            return;
        const Clock& clock = m_client.m_link.clock();
        const double rate = clock.rate() > 0.0 ? clock.rate() : 1.0;
        const double periodMs = std::max<double>(m_rateMs, InProcessLink::kTickMs * rate);
        if (static_cast<double>((now - m_lastSentAt).count()) >= std::floor(periodMs))
            send(false);
    }

private:
    // The server sends the group's items (every one, or the changed ones); the client gets them
    // at the link's next run.
    void send(bool everything)
    {
        ItemStore& store = m_client.m_link.store();
        std::vector<std::pair<int, StoredItem>> items;
        for (std::size_t i = 0; i < m_definition.itemIds.size(); ++i) {
            StoredItem item = store.item(m_definition.itemIds[i]);
            auto& last = m_lastSent[i];
            if (!everything && last && last->value == item.value && last->quality == item.quality)
                continue;
            items.emplace_back(static_cast<int>(i), item);
            last = std::move(item);
        }
        m_lastSentAt = m_client.m_link.clock().now();
        if (items.empty())
            return;
        m_client.post([this, items = std::move(items)] { deliver(items); });
    }
    void deliver(const std::vector<std::pair<int, StoredItem>>& items)
    {
        if (!m_connected || !m_active || !onDataChange)
            return;
        // The handler may change the group (deactivate, disconnect): copy it first.
        const DataChangeHandler handler = onDataChange;
        for (const auto& [index, item] : items)
            handler(index, item.value, toQuality(item.quality),
                    ItemClock::time_point(std::chrono::milliseconds(item.timeStampMs)));
    }

    InProcessOpcClient& m_client;
    std::vector<std::optional<StoredItem>> m_lastSent;
    std::chrono::milliseconds m_lastSentAt{0};
};

InProcessOpcClient::InProcessOpcClient(OpcClientKind kind, InProcessLink& link)
    : m_link(link), m_definition(opcClientDefinition(kind)), m_serverName(m_definition.serverName)
{
    for (const auto& g : m_definition.groups)
        m_groups.push_back(std::make_unique<Group>(*this, g));
    m_link.attach(this);
}

InProcessOpcClient::~InProcessOpcClient()
{
    onConnect = nullptr;
    onDisconnect = nullptr;
    onServerShutdown = nullptr;
    onFailure = nullptr;
    m_link.detach(this);
}

OpcGroup& InProcessOpcClient::group(int number)
{
    if (number < 0 || number >= groupCount())
        throw std::out_of_range("no item group " + std::to_string(number));
    return *m_groups[static_cast<std::size_t>(number)];
}

void InProcessOpcClient::connectToServer()
{
    open(true);
}

void InProcessOpcClient::connectWithoutGroups()
{
    open(false);
}

void InProcessOpcClient::open(bool setUpGroups)
{
    if (m_active)
        return;
    m_active = true;
    ++m_connection;
    m_lastError.clear();
    post([this, setUpGroups] {
        if (!m_link.serverUp()) {
            // Refused: the client gives up this attempt without a disconnect event.
            m_lastError = "the server refused the connection";
            m_active = false;
            ++m_connection;
            if (onFailure)
                onFailure(m_lastError);
            return;
        }
        m_session = true;
        m_connected = true;
        if (setUpGroups)
            for (auto& g : m_groups)
                g->connectToServer();
        if (onConnect)
            onConnect();
    });
}

void InProcessOpcClient::post(std::function<void()> action)
{
    m_link.post(this, std::move(action));
}

void InProcessOpcClient::disconnectFromServer()
{
    closeConnection(true);
}

void InProcessOpcClient::closeConnection(bool notify)
{
    const bool wasConnected = m_connected;
    m_active = false;
    m_connected = false;
    m_session = false;
    ++m_connection;
    for (auto& g : m_groups)
        g->lost();
    if (notify && wasConnected && onDisconnect)
        onDisconnect();
}

void InProcessOpcClient::sessionLost()
{
    // The server closed the connection: nothing more reaches it; the client hears of it later.
    m_session = false;
    post([this] {
        m_lastError = "the server closed the connection";
        if (onFailure)
            onFailure(m_lastError);
        closeConnection(true);
    });
}

void InProcessOpcClient::serverTick(std::chrono::milliseconds now)
{
    if (!m_session)
        return;
    for (auto& g : m_groups)
        g->tick(now);
}
