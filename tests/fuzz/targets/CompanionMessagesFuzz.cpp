#include "FuzzTarget.h"

#include "CompanionStore.h"
#include "LinkServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIODevice>

namespace {

// A remote client's connection as the server sees it: the input arrives all at once, the
// server's replies go nowhere.
class FuzzConnection : public QIODevice
{
public:
    explicit FuzzConnection(QByteArray input) : m_input(std::move(input)) { open(QIODevice::ReadWrite); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_input.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_input.size() - m_at);
        std::copy_n(m_input.constData() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64 length) override { return length; }

private:
    QByteArray m_input;
    qint64 m_at = 0;
};

} // namespace

// Messages from clients of the companion server, past the framing: over TCP with and without the
// shared key ("fuzz-key") and over the local socket, to one store.
SV_FUZZ_TARGET(CompanionMessages)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CompanionStore store;
    LinkServer::Options options;
    options.accessKey = "fuzz-key";
    {
        LinkServer server(store, options);
        server.serve(new FuzzConnection(input), true);
        server.serve(new FuzzConnection(input), false);
        server.close();
        // The connections the server closed are deleted here, as its event loop would.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    (void)store.status();
    return 0;
}
