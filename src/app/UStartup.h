#pragma once

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class HandOverFrameReader;
class QLocalServer;
class QLocalSocket;
class QLockFile;

// Single instance: the first start listens on a local socket under a fixed name; a later start
// connects, hands its command line over and ends. A message on the socket is a frame
//   message number (uint32) | tag (uint32) | deadline (int64, ms since the epoch) | length (uint32) | bytes
// answered by one int32 result (the frame's format: common/HandOverFrame.h). A frame read after its
// sender's deadline is dropped unanswered, and a peer announcing a frame longer than a hand-over
// carries is dropped at once. Message 74
// carries the command line (tag CopyDataTag, the bytes a hand-over block), message 1025 asks the running
// instance to restore and come to the front.

// Name of the local socket in the user's private folder.
inline constexpr const char* MainWindowClassName = "Stratavue.MainWindow";
inline constexpr quint32 CopyDataTag = 0x53565550;
inline constexpr quint32 CopyDataMessage = 74;
inline constexpr quint32 RestoreInstanceMessage = 1025;
// How long a later start waits for the running instance before it starts on its own.
inline constexpr int HandOverTimeoutMs = 5000;
// The most peers the running instance holds at a time; a newer one makes room by dropping the
// one connected longest. A later start hands over within a moment, so a few suffice.
inline constexpr int MaxInstancePeers = 16;
// A peer that has not finished its frame this long after it connected, or after its last answer,
// is dropped: the later start behind it has given up and started on its own.
inline constexpr int InstancePeerTimeoutMs = HandOverTimeoutMs + 1000;

// The user's private runtime folder (mode 0700, owned by the user), or a private folder in the
// user's home when there is none; empty when neither can be had.
QString privateInstanceFolder();
// The socket's full path for this user, in the private folder, so that another local user can
// neither claim the name nor receive the file paths; the lock file lies beside it.
QString instanceServerName();

// The command-line arguments made absolute against the folder the start was made in, so that a
// hand-over or a file kept for later means the same file in the running instance.
QStringList absoluteArguments(const QStringList& arguments, const QDir& currentFolder);

// Every argument in the system's 8-bit encoding (UTF-8, so that any path survives) followed by
// a NUL, then one final NUL.
QByteArray buildHandOverBlock(const QStringList& arguments);
// The first NUL-terminated string of a block (the first argument).
QString firstHandOverString(const QByteArray& block);

// The running instance's side: holds the instance lock and the listening socket. Frames that
// arrive before a receiver is set wait for it.
class InstanceServer : public QObject
{
    Q_OBJECT
public:
    // Receives the command line: returns the answer (1 = taken).
    using CopyDataReceiver = std::function<int(quint32 tag, const QByteArray& block)>;
    using RestoreReceiver = std::function<void()>;

    ~InstanceServer() override;

    // Takes the instance lock (a stale lock of a crashed run is taken over), removes a stale
    // socket and listens. nullptr when another start holds the lock or listening fails.
    static std::unique_ptr<InstanceServer> tryListen(const QString& name);

    void setReceivers(CopyDataReceiver copyData, RestoreReceiver restore);

    // The peers held now.
    int peerCount() const { return static_cast<int>(m_peers.size()); }
    // The clock of the peers' time limits, in ms (the system clock unless a test sets one).
    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    // Drops every peer past its time limit; the server's sweep timer calls it every second.
    void dropOverduePeers();

private:
    InstanceServer(const QString& name, std::unique_ptr<QLockFile> lock);
    void acceptConnections();
    void readFrames(QLocalSocket* socket);
    void processAllPending();
    void drop(QLocalSocket* socket);
    void dropLongestConnectedPeer();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server;
    struct Peer
    {
        std::unique_ptr<HandOverFrameReader> reader;
        qint64 connectedMs = 0; // order of arrival, for making room
        qint64 deadlineMs = 0;  // dropped when still here then
    };
    std::map<QLocalSocket*, Peer> m_peers;
    std::function<qint64()> m_nowMs;
    CopyDataReceiver m_copyData;
    RestoreReceiver m_restore;
};

// The later start's side. Blocking calls with a time-out; they need no event loop.

// Connects to the running instance; nullptr when none listens.
std::unique_ptr<QLocalSocket> FindFirstInstance(const QString& name);
// Sends the command line (when there is one) and then the restore request; true when the running
// instance took over. An instance that does not answer within timeoutMs counts as a refusal.
bool HandOverToFirstInstance(QLocalSocket& instance, const QStringList& arguments, int timeoutMs);
// Sends the hand-over block; true exactly when the answer is 1.
bool SendCommandLine(QLocalSocket& instance, const QStringList& arguments, int timeoutMs);

struct InstanceDecision
{
    bool runAsProgram = true;               // false: the running instance took over; end at once
    std::unique_ptr<InstanceServer> server; // set when this start became the running instance
};

// Decides whether this start runs the program. Two starts at the same moment: one takes the lock
// and listens, the other waits for it and hands over. When no running instance answers within
// timeoutMs, this start runs on its own (without a server).
InstanceDecision IsFirstInstance(const QStringList& arguments, const QString& name,
                                 int timeoutMs = HandOverTimeoutMs);
