#pragma once

#include <optional>
#include <string>
#include <vector>

// A control command's answer: its text and whether the command succeeded (an unknown command or
// item, a refused value is a failure).
struct LinkControlReply
{
    std::string text;
    bool succeeded = true;
};

// Sends one control command to a simulator or companion server on this computer (through its
// local socket) and waits for the answer: "status", "quit", "get ID", "set ID VALUE",
// "shutdown REASON". Empty when nothing listens there or no answer comes in time.
std::optional<LinkControlReply> sendLinkControl(const std::string& socketName,
                                                const std::vector<std::string>& words, int timeoutMs = 5000);
