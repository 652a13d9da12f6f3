#pragma once

#include <string>

class OpcClient;
struct MonitorState;

// The requests a remote monitor gives the driving monitor, by their flag in the remote client's
// group 1.
enum class RemoteCommand
{
    Start = 0,
    Reset = 1,
    Stop = 2,
};

// The command's button caption: "START", "RESET" or "STOP".
const char* remoteCommandName(RemoteCommand command);

// Why the remote client cannot send a command now, or empty when it can: not connected to the
// companion server, its command group not connected, or a server that lets this client only read.
std::string remoteCommandBlock(OpcClient& remote);

// What the remote monitor says when the companion server refused the command's flag.
std::string remoteCommandRefusedText(RemoteCommand command);

// Writes "1" to the command's flag when remoteCommandBlock finds nothing in the way and marks the
// request sent (its tick count restarts); returns the block's reason, with nothing changed, when
// the command cannot be sent, and empty when it was sent.
std::string sendRemoteCommand(MonitorState& state, OpcClient& remote, RemoteCommand command);
