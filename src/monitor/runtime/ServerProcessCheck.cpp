/*
 * Answers whether a named program runs by one of two routes: the simulator's name leads to a
 * status request on its socket, any other name to a search under m_procRoot.
 */
#include "monitor/runtime/ServerProcessCheck.h"

#include "link/LinkEndpoint.h"
#include "link/socket/LinkControl.h"
#include "monitor/runtime/ProcessList.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

constexpr int kStatusTimeoutMs = 1000;

std::string upper(std::string s)
{
    // The lambda takes an unsigned char because std::toupper is undefined for negative values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

} // namespace

ServerProcessCheck::ServerProcessCheck(std::string simulatorSocketName, std::filesystem::path procRoot)
    : m_socketName(std::move(simulatorSocketName)), m_procRoot(std::move(procRoot))
{
}

bool ServerProcessCheck::IsProcessRunning(const std::string& name)
{
    // Both names are upper-cased, so the letter case does not decide the route.
    if (upper(name) == upper(svlink::kSimulatorProgramName)) {
        const auto reply = sendLinkControl(m_socketName, {"status"}, kStatusTimeoutMs);
        // No reply and a refused request both count as not running.
        return reply && reply->succeeded;
    }
    return isProcessRunning(name, m_procRoot);
}
