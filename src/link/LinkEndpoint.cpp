/*
 * Decides which host names mean the local socket and which socket name belongs to a server.
 */
#include "link/LinkEndpoint.h"

#include "link/OpcCatalogue.h"

#include <algorithm>
#include <cctype>

namespace svlink {

bool isLocalHost(const std::string& host)
{
    std::string lower = host;
    // std::tolower is undefined for negative char values, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.empty() || lower == "localhost";
}

std::string localSocketNameFor(const std::string& serverName)
{
    return serverName == kControllerServerName ? kControllerSocketName : kCompanionSocketName;
}

} // namespace svlink
