/*
 * Keeps text items that clients share in one hash map, filled by the first accepted write of an
 * ID. Reading and writing both begin with the test of the ID's form. A write to the window item
 * also changes the request count or the link flag that status() reports. Nothing is saved, so the
 * items last as long as the object.
 */
#include "CompanionStore.h"

#include "link/OpcCatalogue.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace {
constexpr const char* kWindowItem = "Boolean.srvVCX20win";
// Far more than the clients' groups list; a client inventing IDs cannot grow the store for ever.
constexpr std::size_t kMaxItems = 10000;
} // namespace

std::string CompanionStore::serverName() const
{
    return kCompanionServerName;
}

bool CompanionStore::isCompanionId(const std::string& id)
{
    static constexpr std::array<std::string_view, 9> types = {"String", "Float",  "Number", "Flag",   "Counter",
                                                              "Timer",  "Output", "Input",  "Boolean"};
    const auto dot = id.find('.');
    // "Flag." has its dot at 4 and a size of 5, so 4 + 1 >= 5 refuses the empty name.
    if (dot == std::string::npos || dot + 1 >= id.size())
        return false;
    const std::string_view type(id.data(), dot);
    for (const auto& t : types)
        if (t == type)
            return true;
    return false;
}

StoredItem CompanionStore::item(const std::string& id) const
{
    if (!isCompanionId(id))
        return StoredItem{{}, svlink::Quality::Bad, stampMs(m_clock)};
    const auto it = m_items.find(id);
    // A well-formed ID nobody has written yet reads as an empty text of good quality with time 0;
    // reading does not create it.
    if (it == m_items.end())
        return StoredItem{{}, svlink::Quality::Good, 0};
    return StoredItem{it->second.value, svlink::Quality::Good, it->second.timeStampMs};
}

bool CompanionStore::write(const std::string& id, const std::string& value)
{
    // At the limit new IDs are refused while held items can still change.
    if (!isCompanionId(id) || (m_items.size() >= kMaxItems && m_items.find(id) == m_items.end()))
        return false;
    Entry& e = m_items[id];
    // Time 0 marks an entry just made, so a first write of an empty text is stamped too, although
    // it equals the default value.
    if (e.value != value || e.timeStampMs == 0) {
        e.value = value;
        e.timeStampMs = stampMs(m_clock);
    }
    if (id == kWindowItem) {
        if (value == "1") {
            ++m_windowRequests;
            std::printf("companion: %zu items\n", m_items.size());
            std::fflush(stdout);
        } else if (value == "2") {
            m_controllerLinkDown = true;
        }
    } else if (!value.empty()) {
        // The driving monitor writes its mirror only while its controller link is up.
        m_controllerLinkDown = false;
    }
    return true;
}

std::string CompanionStore::status() const
{
    return "mode=companion\nitems=" + std::to_string(m_items.size()) +
           "\nwindow-requests=" + std::to_string(m_windowRequests) +
           "\ncontroller-link-down=" + (m_controllerLinkDown ? "1" : "0") + "\n";
}
