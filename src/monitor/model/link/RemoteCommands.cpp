/*
 * Sends a remote monitor's run requests by setting flags on the companion server, after one check
 * that yields either a reason for the user or an empty string.
 */
#include "monitor/model/link/RemoteCommands.h"

#include "link/OpcClient.h"
#include "monitor/model/MonitorState.h"

namespace {

constexpr int kCommandGroup = 1;

} // namespace

const char* remoteCommandName(RemoteCommand command)
{
    switch (command) {
    case RemoteCommand::Start:
        return "START";
    case RemoteCommand::Reset:
        return "RESET";
    case RemoteCommand::Stop:
        return "STOP";
    }
    // Reached only by a value outside the enumeration, such as a cast integer.
    return "";
}

std::string remoteCommandBlock(OpcClient& client)
{
    if (!client.isConnected())
        return "Remote commands: not connected to the companion server.";
    // The count is tested first, so group 1 is not asked for when only group 0 exists.
    if (client.groupCount() <= kCommandGroup || !client.group(kCommandGroup).isConnected())
        return "Remote commands: the companion server's command group is not connected.";
    if (!client.writesAllowed())
        return "Remote commands are off: the companion server lets this computer only read. Both computers "
               "need the same access key, not the shipped one: close the monitor and set it in Tools > Setup, "
               "page \"Passwords\", \"Companion Access Key\".";
    return {};
}

std::string remoteCommandRefusedText(RemoteCommand command)
{
    return std::string("The companion server refused the remote ") + remoteCommandName(command) +
           ": the driving monitor did not get it. This computer may only read the run.";
}

std::string sendRemoteCommand(MonitorState& state, OpcClient& remote, RemoteCommand command)
{
    std::string block = remoteCommandBlock(remote);
    if (!block.empty())
        return block;
    // Marked before the write, so whatever the write sets off already finds the request pending.
    state.RemoteCmdTick = 0;
    state.RemoteCmdSent = true;
    // The enumeration value is the item index: Reset writes item 1.
    remote.group(kCommandGroup).writeItem(static_cast<int>(command), "1");
    return {};
}
