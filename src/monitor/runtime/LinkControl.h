#pragma once

#include <optional>
#include <string>
#include <vector>

// Sends one control command to a simulator or companion server on this computer (through its
// local socket) and waits for the answer: "status", "quit", "get ID", "set ID VALUE",
// "shutdown REASON". Empty when nothing listens there or no answer comes in time.
std::optional<std::string> sendLinkControl(const std::string& socketName,
                                           const std::vector<std::string>& words, int timeoutMs = 5000);
