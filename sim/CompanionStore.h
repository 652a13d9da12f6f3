#pragma once

#include "ItemStore.h"

#include <unordered_map>

// The companion server's items: texts under two-part IDs (type word and name), created on first
// use, shared by every client and kept exactly as written. The window item "Boolean.srvVCX20win"
// takes "1" (show the server's status) and "2" (the driving monitor lost its controller).
class CompanionStore : public ItemStore
{
public:
    // The items' time stamps come from the clock's calendar time when one is given.
    explicit CompanionStore(const Clock* clock = nullptr) : m_clock(clock) {}

    std::string serverName() const override;
    StoredItem item(const std::string& id) const override;
    bool write(const std::string& id, const std::string& value) override;
    std::string status() const override;

    // Whether an ID has the companion's form: a known type word, a dot, a non-empty name.
    static bool isCompanionId(const std::string& id);

    int windowRequests() const { return m_windowRequests; }
    bool controllerLinkDown() const { return m_controllerLinkDown; }

private:
    struct Entry
    {
        std::string value;
        std::int64_t timeStampMs = 0;
    };
    const Clock* m_clock = nullptr;
    std::unordered_map<std::string, Entry> m_items;
    int m_windowRequests = 0;
    bool m_controllerLinkDown = false;
};
