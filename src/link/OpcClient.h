#pragma once

#include "link/OpcCatalogue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The causes a client's failures are reported with (OpcClient::onFailure) where the caller acts on
// the kind: a server that sends what the client cannot take (a garbled frame, a frame that stops
// half way) is tried again only after a growing pause, unlike one that is absent or went away.
namespace linkfailure {
inline constexpr const char* kRefused = "the server refused the connection";
inline constexpr const char* kClosed = "the server closed the connection";
inline constexpr const char* kGarbled = "the server sent a garbled frame";
inline constexpr const char* kStalledFrame = "the server stopped in the middle of a frame";

inline bool isFaultyServer(const std::string& cause)
{
    return cause == kGarbled || cause.starts_with(kStalledFrame);
}
} // namespace linkfailure

// The monitor's view of an item server: a client with numbered groups of items, as the three
// clients of the catalogue define them. Everything runs on the user-interface thread; the events
// are plain callbacks the owner sets.

// An item's OPC quality byte (quality in bits 7-6, substatus in bits 5-2, limit in bits 1-0), as
// the server delivered it; the two named values are the ones the servers here send.
enum class ItemQuality : std::uint8_t
{
    Good = 192, // good, limit ok
    Bad = 24,   // bad, comm failure: the server does not know the item, or it could not be read
};

inline std::uint8_t qualityByte(ItemQuality quality)
{
    return static_cast<std::uint8_t>(quality);
}

using ItemClock = std::chrono::system_clock;

struct ItemReading
{
    std::string value;
    ItemQuality quality = ItemQuality::Good;
    ItemClock::time_point readTime;
};

// index, value text, quality, time stamp
using DataChangeHandler = std::function<void(int index, const std::string& value, ItemQuality quality,
                                             ItemClock::time_point stamp)>;

class OpcGroup
{
public:
    virtual ~OpcGroup() = default;

    virtual int number() const = 0;
    virtual const std::vector<std::string>& itemIds() const = 0;
    int itemCount() const { return static_cast<int>(itemIds().size()); }

    virtual int updateRateMs() const = 0;
    virtual void setUpdateRateMs(int rateMs) = 0;
    // An active group receives data changes; re-activating it brings a full refresh.
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
    // Whether the group exists on the server ("connected"); writes and reads need it.
    virtual bool isConnected() const = 0;
    virtual void connectToServer() = 0;
    virtual void disconnectFromServer() = 0;
    // Asks the server to send every item of the group again.
    virtual void refresh() = 0;

    // Writes one item's text asynchronously; skipped silently while the group is not connected
    // or the index is outside the group.
    virtual void writeItem(int index, const std::string& value) = 0;
    // Reads one item from the server and waits for the answer; empty while the group is not
    // connected, for an index outside the group or when the server does not answer in time.
    virtual std::optional<ItemReading> readItem(int index) = 0;
    // Asks the server for one item without waiting: the answer comes through onReadReply (at once,
    // for a server in this process). False, and no answer, while the group is not connected or for
    // an index outside the group; a server that does not answer gives no answer at all.
    virtual bool requestRead(int index)
    {
        if (!isConnected() || index < 0 || index >= itemCount())
            return false;
        if (const std::optional<ItemReading> reading = readItem(index); reading && onReadReply)
            onReadReply(index, *reading);
        return true;
    }

    // Called for each item of a data change while the group is active; may be empty.
    DataChangeHandler onDataChange;
    // Called with the answer to each requestRead; may be empty.
    std::function<void(int index, const ItemReading& reading)> onReadReply;
};

class OpcClient
{
public:
    virtual ~OpcClient() = default;

    virtual const OpcClientDefinition& definition() const = 0;

    virtual std::string serverName() const = 0;
    virtual void setServerName(const std::string& name) = 0;
    // The computer the server runs on; empty or "localhost" for this one.
    virtual std::string host() const = 0;
    virtual void setHost(const std::string& host) = 0;

    // Connects and sets up every group on the server with its update rate and active flag.
    virtual void connectToServer() = 0;
    // Connects without setting up groups; each group is then connected on its own.
    virtual void connectWithoutGroups() = 0;
    virtual void disconnectFromServer() = 0;
    // Active: a connection was asked for and not given up; connected: the server answered.
    virtual bool isActive() const = 0;
    virtual bool isConnected() const = 0;

    virtual int groupCount() const = 0;
    // The group by its number; throws std::out_of_range for a number the client does not have.
    virtual OpcGroup& group(int number) = 0;
    // Whether the server takes this client's writes (a companion server reached over TCP without
    // its access key lets a client only read); false while not connected.
    virtual bool writesAllowed() const { return isConnected(); }

    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void(const std::string& reason)> onServerShutdown;
    // A connection attempt that failed, or a connection lost other than by disconnectFromServer,
    // with its cause ("the server refused the connection", "the server closed the connection", ...);
    // called before onDisconnect.
    std::function<void(const std::string& cause)> onFailure;
    // The server refused a write of the item (group number, index); may be empty.
    std::function<void(int group, int index)> onWriteRefused;
};
