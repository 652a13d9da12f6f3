#pragma once

#include "link/LinkEndpoint.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Starting and stopping the controller simulator and the companion server as the monitor starts
// and stops the plant's server programs: detached, from the program folder, stopped by the quit
// control message.

// Starts the controller simulator with its state kept in stateFolder (the data folder set's
// controller server folder when the monitor starts it), answering the network check on probePort.
// Returns the process id, or 0 when the program could not be started.
std::int64_t startControllerSimulator(const std::filesystem::path& stateFolder,
                                      const std::string& socketName = svlink::kControllerSocketName,
                                      std::uint16_t probePort = svlink::kControllerProbePort);

// Starts the companion server, reading its access key and listen address from the settings file.
std::int64_t startCompanionServer(const std::filesystem::path& settingsFile,
                                  const std::string& socketName = svlink::kCompanionSocketName);

// Sends the quit control message; true when the server acknowledged it.
bool quitLinkServer(const std::string& socketName);
