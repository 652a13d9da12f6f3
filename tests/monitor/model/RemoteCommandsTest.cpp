// A remote monitor's START, RESET and STOP requests on the companion server's command flags.
#include "monitor/model/link/RemoteCommands.h"

#include "link/RecordingOpcClient.h"
#include "monitor/model/MonitorState.h"

#include <gtest/gtest.h>

TEST(RemoteCommands, EachRequestWritesOneToItsOwnFlagOnly)
{
    // A fresh state and client for each command keep the write count at one; writes from an
    // earlier pass would add to it.
    for (RemoteCommand command : {RemoteCommand::Start, RemoteCommand::Reset, RemoteCommand::Stop}) {
        MonitorState state;
        // Starts away from 0, so the last check shows that sending sets the tick back.
        state.RemoteCmdTick = 5;
        RecordingOpcClient remote(OpcClientKind::Remote);
        remote.connectToServer();
        ASSERT_EQ(sendRemoteCommand(state, remote, command), "");
        // The enumerator's number is also the item's index in group 1, so it has to stay within 0
        // to 2 and match the order of the flag names below.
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

TEST(RemoteCommands, ACommandThatCannotBeSentSaysWhyAndWritesNothing)
{
    struct Case
    {
        const char* what;
        bool connected;
        bool groupConnected;
        bool readOnly;
        const char* reason;
    };
    // The last two cases share the same settings: one message has to contain both the reason and
    // the place where the key is set, and each case looks for one part.
    const Case cases[] = {
        {"not connected", false, false, false, "not connected to the companion server"},
        {"command group gone", true, false, false, "command group is not connected"},
        {"read-only server", true, true, true, "lets this computer only read"},
        {"read-only server, where the key is set", true, true, true, "Tools > Setup, page \"Passwords\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorState state;
        RecordingOpcClient remote(OpcClientKind::Remote);
        remote.setReadOnly(c.readOnly);
        if (c.connected)
            remote.connectToServer();
        // Only a connected client has its group taken away. In the first case the client never
        // connects, so the reason has to be the missing server connection and not the group.
        if (!c.groupConnected && c.connected)
            remote.group(1).disconnectFromServer();
        EXPECT_NE(remoteCommandBlock(remote).find(c.reason), std::string::npos) << remoteCommandBlock(remote);
        // The send hands back the block text unchanged, so a caller can show the reason without
        // asking a second time. An empty string means that the command was sent.
        EXPECT_EQ(sendRemoteCommand(state, remote, RemoteCommand::Stop), remoteCommandBlock(remote));
        EXPECT_TRUE(remote.writes().empty());
        EXPECT_FALSE(state.RemoteCmdSent);
    }
}

TEST(RemoteCommands, ARefusalNamesTheCommand)
{
    EXPECT_NE(remoteCommandRefusedText(RemoteCommand::Stop).find("refused the remote STOP"), std::string::npos);
    EXPECT_NE(remoteCommandRefusedText(RemoteCommand::Start).find("remote START"), std::string::npos);
}
