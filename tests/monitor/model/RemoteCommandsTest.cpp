// A remote monitor's START, RESET and STOP requests on the companion server's command flags.
#include "monitor/model/link/RemoteCommands.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/MonitorState.h"

#include <gtest/gtest.h>

TEST(RemoteCommands, EachRequestWritesOneToItsOwnFlagOnly)
{
    for (RemoteCommand command : {RemoteCommand::Start, RemoteCommand::Reset, RemoteCommand::Stop}) {
        MonitorState state;
        state.RemoteCmdTick = 5;
        RecordingOpcClient remote(OpcClientKind::Remote);
        remote.connectToServer();
        ASSERT_TRUE(sendRemoteCommand(state, remote, command));
        const int item = static_cast<int>(command);
        ASSERT_EQ(remote.writes().size(), 1u);
        EXPECT_EQ(remote.writes()[0], (RecordingOpcClient::Write{1, item, "1"}));
        EXPECT_EQ(remote.group(1).itemIds()[std::size_t(item)],
                  (std::array<const char*, 3>{"Flag.REM-CL-START", "Flag.REM-CL-RESET",
                                              "Flag.REM-CL-STOP"}[std::size_t(item)]));
        EXPECT_TRUE(state.RemoteCmdSent);
        EXPECT_EQ(state.RemoteCmdTick, 0);
    }
}

TEST(RemoteCommands, NothingHappensWhileTheCommandGroupIsNotConnected)
{
    MonitorState state;
    RecordingOpcClient remote(OpcClientKind::Remote);
    EXPECT_FALSE(sendRemoteCommand(state, remote, RemoteCommand::Stop));
    remote.connectToServer();
    remote.group(1).disconnectFromServer();
    EXPECT_FALSE(sendRemoteCommand(state, remote, RemoteCommand::Stop));
    EXPECT_TRUE(remote.writes().empty());
    EXPECT_FALSE(state.RemoteCmdSent);
}
