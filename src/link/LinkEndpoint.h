#pragma once

#include <cstdint>
#include <string>

// Where the item servers listen. On this computer a client reaches a server through a local
// socket; a companion server on another computer is reached over TCP.
namespace svlink {

// The local socket names the controller simulator and the companion server use unless given
// another on their command line.
inline constexpr const char* kControllerSocketName = "stratavue-controller";
inline constexpr const char* kCompanionSocketName = "stratavue-companion";

// The companion server's TCP port and the port on which the controller simulator answers the
// network check.
inline constexpr std::uint16_t kCompanionTcpPort = 47107;
inline constexpr std::uint16_t kControllerProbePort = 47104;

// The simulator program's file name (built beside the stratavue executable) and the process name
// it takes in companion mode, so that a process list tells the two apart.
inline constexpr const char* kSimulatorProgramName = "stratavue-sim";
inline constexpr const char* kCompanionProcessName = "sv-companion";

// The address the network check probes when none is configured.
inline constexpr const char* kDefaultControllerAddress = "127.0.0.1";

// True for the host names that mean "this computer, through the local socket": "" and "localhost"
// in any case. An address such as "127.0.0.1" is reached over TCP.
bool isLocalHost(const std::string& host);

// The server's local socket name for a server name (the controller's or the companion's program
// identifier); the companion's for any other.
std::string localSocketNameFor(const std::string& serverName);

} // namespace svlink
