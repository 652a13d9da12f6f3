#include "monitor/model/link/RemoteCommands.h"

#include "link/OpcClient.h"
#include "monitor/model/MonitorState.h"

namespace {

constexpr int kCommandGroup = 1;

} // namespace

bool sendRemoteCommand(MonitorState& state, OpcClient& remote, RemoteCommand command)
{
    if (remote.groupCount() <= kCommandGroup)
        return false;
    OpcGroup& group = remote.group(kCommandGroup);
    if (!group.isConnected())
        return false;
    state.RemoteCmdTick = 0;
    state.RemoteCmdSent = true;
    group.writeItem(static_cast<int>(command), "1");
    return true;
}
