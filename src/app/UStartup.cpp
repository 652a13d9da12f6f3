#include "app/UStartup.h"

#include "common/HandOverFrame.h"

#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request is carried out only while its sender still has this long to receive the answer.
constexpr qint64 kAnswerMarginMs = 500;

QByteArray frame(quint32 message, quint32 tag, qint64 deadlineMs, const QByteArray& bytes)
{
    return QByteArray::fromStdString(encodeHandOverFrame({message, tag, deadlineMs, bytes.toStdString()}));
}

// Sends one frame and waits for its answer; 0 when no answer came in time.
qint32 sendFrame(QLocalSocket& socket, quint32 message, quint32 tag, const QByteArray& bytes, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    socket.write(frame(message, tag, QDateTime::currentMSecsSinceEpoch() + timeoutMs, bytes));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return 0;
    }
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return 0;
    }
    QDataStream stream(&socket);
    qint32 answer = 0;
    stream >> answer;
    return answer;
}

QString lockFilePath(const QString& name)
{
    return QDir::temp().filePath(name + ".lock");
}

// A folder only this user can enter: it exists, is a real folder, belongs to this user and
// grants nothing to others (a folder another user made cannot be taken over).
bool isPrivateFolder(const QString& path)
{
    struct stat info = {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString makePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(path) ? path : QString();
}

} // namespace

QString privateInstanceFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (isPrivateFolder(runtime))
        return runtime;
    return makePrivateFolder(QDir::home().filePath(QStringLiteral(".stratavue-runtime")));
}

QString instanceServerName()
{
    QString folder = privateInstanceFolder();
    if (folder.isEmpty()) // no private folder at all: the user's own name in the shared one
        folder = QDir::tempPath() + "/" + QString::number(::getuid());
    return folder + "/" + QString::fromLatin1(MainWindowClassName);
}

QStringList absoluteArguments(const QStringList& arguments, const QDir& currentFolder)
{
    QStringList absolute;
    for (const QString& argument : arguments)
        absolute.append(argument.isEmpty() ? argument
                                           : QDir::cleanPath(currentFolder.absoluteFilePath(argument)));
    return absolute;
}

QByteArray buildHandOverBlock(const QStringList& arguments)
{
    QByteArray block;
    for (const QString& argument : arguments) {
        block.append(argument.toUtf8());
        block.append('\0');
    }
    block.append('\0');
    return block;
}

QString firstHandOverString(const QByteArray& block)
{
    const qsizetype end = block.indexOf('\0');
    const QByteArray first = end < 0 ? block : block.left(end);
    return QString::fromUtf8(first);
}

InstanceServer::InstanceServer(const QString& name, std::unique_ptr<QLockFile> lock)
    : m_lock(std::move(lock)), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceServer::acceptConnections);
    m_server->listen(name);
    m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    auto* sweep = new QTimer(this);
    connect(sweep, &QTimer::timeout, this, &InstanceServer::dropOverduePeers);
    sweep->start(1000);
}

InstanceServer::~InstanceServer()
{
    m_server->close();
}

std::unique_ptr<InstanceServer> InstanceServer::tryListen(const QString& name)
{
    auto lock = std::make_unique<QLockFile>(lockFilePath(name));
    // The lock is held for the whole run; only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    std::unique_ptr<InstanceServer> server(new InstanceServer(name, std::move(lock)));
    if (!server->m_server->isListening())
        return nullptr;
    return server;
}

void InstanceServer::setReceivers(CopyDataReceiver copyData, RestoreReceiver restore)
{
    m_copyData = std::move(copyData);
    m_restore = std::move(restore);
    processAllPending();
}

void InstanceServer::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (peerCount() >= MaxInstancePeers)
            dropLongestConnectedPeer();
        const qint64 now = m_nowMs();
        m_peers[socket] = Peer{std::make_unique<HandOverFrameReader>(), now, now + InstancePeerTimeoutMs};
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        readFrames(socket);
    }
}

void InstanceServer::processAllPending()
{
    for (QLocalSocket* socket : findChildren<QLocalSocket*>())
        readFrames(socket);
}

void InstanceServer::dropLongestConnectedPeer()
{
    const auto oldest = std::min_element(m_peers.begin(), m_peers.end(), [](const auto& a, const auto& b) {
        return a.second.connectedMs < b.second.connectedMs;
    });
    if (oldest != m_peers.end())
        drop(oldest->first);
}

void InstanceServer::dropOverduePeers()
{
    const qint64 now = m_nowMs();
    std::vector<QLocalSocket*> overdue;
    for (const auto& [socket, peer] : m_peers)
        if (now >= peer.deadlineMs)
            overdue.push_back(socket);
    for (QLocalSocket* socket : overdue)
        drop(socket);
}

void InstanceServer::drop(QLocalSocket* socket)
{
    if (m_peers.erase(socket) == 0)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void InstanceServer::readFrames(QLocalSocket* socket)
{
    const auto found = m_peers.find(socket);
    if (found == m_peers.end())
        return;
    HandOverFrameReader& reader = *found->second.reader;
    // Bytes are taken off the socket at once, so a peer announcing more than a hand-over carries
    // is dropped before it is buffered.
    reader.append(socket->readAll().toStdString());
    if (reader.failed()) {
        drop(socket);
        return;
    }
    if (!m_copyData || !m_restore)
        return; // kept until the main window can receive them
    while (std::optional<HandOverFrame> frame = reader.next()) {
        // A sender that gave up waiting (this instance was busy) has started on its own: its
        // request is void.
        if (QDateTime::currentMSecsSinceEpoch() + kAnswerMarginMs > frame->deadlineMs)
            continue;
        qint32 answer = 0;
        if (frame->message == CopyDataMessage)
            answer = m_copyData(frame->tag, QByteArray::fromStdString(frame->bytes));
        else if (frame->message == RestoreInstanceMessage)
            answer = 1; // lets a start without files know that this instance is alive
        if (m_peers.find(socket) == m_peers.end())
            return; // the peer went away while the main window took its files
        QByteArray reply;
        QDataStream out(&reply, QIODevice::WriteOnly);
        out << answer;
        socket->write(reply);
        socket->flush();
        if (frame->message == RestoreInstanceMessage)
            m_restore();
        const auto answered = m_peers.find(socket);
        if (answered == m_peers.end())
            return;
        // An answered peer has the time of a hand-over again for its next frame.
        answered->second.deadlineMs = m_nowMs() + InstancePeerTimeoutMs;
    }
    if (reader.failed())
        drop(socket);
}

std::unique_ptr<QLocalSocket> FindFirstInstance(const QString& name)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(name);
    if (!socket->waitForConnected(1000))
        return nullptr;
    return socket;
}

bool SendCommandLine(QLocalSocket& instance, const QStringList& arguments, int timeoutMs)
{
    return sendFrame(instance, CopyDataMessage, CopyDataTag, buildHandOverBlock(arguments), timeoutMs) == 1;
}

bool HandOverToFirstInstance(QLocalSocket& instance, const QStringList& arguments, int timeoutMs)
{
    Q_ASSERT(instance.state() == QLocalSocket::ConnectedState);
    if (!arguments.isEmpty() && !SendCommandLine(instance, arguments, timeoutMs))
        return false;
    const bool restored = sendFrame(instance, RestoreInstanceMessage, 0, {}, timeoutMs) == 1;
    // Files handed over are taken even when the restore goes unanswered; a start without files
    // counts as taken over only when the running instance answers.
    return restored || !arguments.isEmpty();
}

InstanceDecision IsFirstInstance(const QStringList& arguments, const QString& name, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (std::unique_ptr<QLocalSocket> instance = FindFirstInstance(name)) {
            const int remaining = std::max<int>(1, static_cast<int>(deadline.remainingTime()));
            if (HandOverToFirstInstance(*instance, arguments, remaining))
                return {false, nullptr};
            return {true, nullptr};
        }
        if (std::unique_ptr<InstanceServer> server = InstanceServer::tryListen(name))
            return {true, std::move(server)};
        // Another start holds the lock and is about to listen (or hangs): wait for it a while.
        if (deadline.hasExpired())
            return {true, nullptr};
        QThread::msleep(50);
    }
}
