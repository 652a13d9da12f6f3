#pragma once

#include "link/LinkEndpoint.h"

#include <cstdint>
#include <filesystem>
#include <string>

// Starting and stopping the companion server as the monitor starts and stops it: detached, from the
// program folder, stopped by the quit control message (which also stops the controller simulator;
// ServerProgramProcess starts that one).

// Starts the companion server, reading its access key and listen address from the settings file.
std::int64_t startCompanionServer(const std::filesystem::path& settingsFile,
                                  const std::string& socketName = svlink::kCompanionSocketName);

// Sends the quit control message; true when the server acknowledged it.
bool quitLinkServer(const std::string& socketName);
