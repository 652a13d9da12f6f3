#pragma once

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

// Writes "1" to the command's flag when the remote client's group 1 is connected and marks the
// request sent (its tick count restarts). False, with nothing changed, when the group is not
// connected; the caller then leaves its buttons as they are.
bool sendRemoteCommand(MonitorState& state, OpcClient& remote, RemoteCommand command);
