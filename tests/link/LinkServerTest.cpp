// The item link's server in this process, where a test sees the order in which it reads its
// connections.
#include "LinkServer.h"

#include "link/LinkProtocol.h"
#include "support/SimulatorProcess.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct NoItems : ItemStore
{
    std::string serverName() const override { return "test"; }
    StoredItem item(const std::string&) const override { return {"", svlink::Quality::Bad, 0}; }
    bool write(const std::string&, const std::string&) override { return false; }
    std::string status() const override { return {}; }
};

// The first message the server sent on `socket`, once it came.
std::optional<svlink::Message> firstReply(QTcpSocket& socket)
{
    svlink::FrameReader reader;
    std::optional<std::string> payload;
    waitUntil([&] {
        reader.append(socket.readAll().toStdString());
        payload = reader.next();
        return payload.has_value() || socket.state() != QAbstractSocket::ConnectedState;
    });
    return payload ? svlink::decodePayload(*payload) : std::nullopt;
}

// A flood of clients without the key fills the address's places while a client with the key has
// connected but not yet greeted: the room for the newcomers is made from the clients that greeted
// without the key, so the keyed client's greeting is read and it may write.
TEST(LinkServer, AClientWithTheKeyIsNotClosedForTheFloodBeforeItsGreetingIsRead)
{
    NoItems store;
    LinkServer::Options options;
    options.localName = uniqueSocketName("flood").toStdString();
    options.tcpAddress = QHostAddress(QHostAddress::LocalHost);
    options.accessKey = "the-key-7f1";
    options.maxTcpPerAddress = 4;
    LinkServer server(store, options);
    ASSERT_TRUE(server.listen()) << server.errorText();

    QTcpSocket keyed;
    keyed.connectToHost(QHostAddress::LocalHost, server.tcpPort());
    ASSERT_TRUE(keyed.waitForConnected(3000));
    ASSERT_TRUE(waitUntil([&] { return server.tcpConnectionCount() == 1; }));
    // The flood's clients are heard after the keyed client connected.
    waitUntil([] { return false; }, 20);

    const QByteArray noKey = QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("flood", "")));
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 12; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, server.tcpPort());
        ASSERT_TRUE(s->waitForConnected(3000)) << i;
        s->write(noKey);
        s->flush();
        // Its welcome read, or closed to make room: the server has taken it in either way.
        ASSERT_TRUE(waitUntil([&] { return s->bytesAvailable() > 0 || s->state() != QAbstractSocket::ConnectedState; }))
            << i;
        flood.push_back(std::move(s));
    }
    EXPECT_GT(server.evictedConnections(), 0);
    ASSERT_EQ(keyed.state(), QAbstractSocket::ConnectedState);

    keyed.write(QByteArray::fromStdString(svlink::encodeFrame(svlink::helloMessage("keyed", options.accessKey))));
    keyed.flush();
    const std::optional<svlink::Message> welcome = firstReply(keyed);
    ASSERT_TRUE(welcome.has_value()) << "closed before its greeting was read";
    EXPECT_EQ(welcome->type, svlink::MessageType::Welcome);
    EXPECT_TRUE(welcome->flag); // writes allowed
    EXPECT_EQ(keyed.state(), QAbstractSocket::ConnectedState);
}

} // namespace
