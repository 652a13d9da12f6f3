#pragma once

#include "link/LinkProtocol.h"

#include <cstdint>
#include <string>

// What a link server serves: items by ID, shared by every connected client.
struct StoredItem
{
    std::string value;
    svlink::Quality quality = svlink::Quality::Good;
    std::int64_t timeStampMs = 0;
};

class ItemStore
{
public:
    virtual ~ItemStore() = default;
    virtual std::string serverName() const = 0;
    // The item's value; an unknown ID gives an empty value of bad quality.
    virtual StoredItem item(const std::string& id) const = 0;
    // Writes a value; false when the ID is unknown or the value does not suit the item.
    virtual bool write(const std::string& id, const std::string& value) = 0;
    // Status lines "name=value" for the control command.
    virtual std::string status() const = 0;
};

class Clock;

// Milliseconds since the epoch, UTC.
std::int64_t nowMs();
// An item's time stamp: the clock's calendar time when one is given, else nowMs().
std::int64_t stampMs(const Clock* clock);
