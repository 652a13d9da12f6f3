#pragma once

#include <QHostAddress>
#include <QTcpServer>

#include <cstdint>

// A loopback TCP port that nothing listens on right now, for a server a test has a program start
// (so that tests running side by side do not share the default port).
inline std::uint16_t freeTcpPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}
