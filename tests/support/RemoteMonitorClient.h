#pragma once

#include "link/OpcCatalogue.h"
#include "monitor/runtime/SocketOpcClient.h"
#include "support/SimulatorProcess.h"

#include <memory>
#include <string>

// A scripted remote monitor: connects to a companion server over TCP as a remote monitor's
// Client3 does (both groups active, the access key presented), reads the mirrored items and sets
// the remote command flags.
class RemoteMonitorClient
{
public:
    RemoteMonitorClient(std::uint16_t port, const std::string& key)
        : m_client(std::make_unique<SocketOpcClient>(OpcClientKind::Remote))
    {
        m_client->setHost("127.0.0.1"); // an address: reached over TCP
        m_client->setTcpPort(port);
        m_client->setAccessKey(key);
        for (int g = 0; g < m_client->groupCount(); ++g)
            m_client->group(g).setActive(true);
        m_client->onConnect = [this] { m_connected = true; };
        m_client->connectToServer();
    }

    bool waitConnected(int timeoutMs = kHangMs)
    {
        return waitUntil([this] { return m_connected; }, timeoutMs);
    }
    // An item of the mirror (group 0) or a command flag (group 1) as the server holds it.
    std::string read(int group, int index)
    {
        const auto r = m_client->group(group).readItem(index);
        return r ? r->value : std::string("<no answer>");
    }
    // Sets a command flag: 0 START, 1 RESET, 2 STOP.
    void setFlag(int index, const std::string& value = "1") { m_client->group(1).writeItem(index, value); }
    SocketOpcClient& client() { return *m_client; }

private:
    std::unique_ptr<SocketOpcClient> m_client;
    bool m_connected = false;
};
