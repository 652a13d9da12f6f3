/*
 * Asks whether a host answers, either by opening a TCP connection or by an ICMP echo exchange.
 * Both ways block the calling thread for up to the timeout and leave no socket open afterwards.
 * The echo way resolves the host to an IPv4 address, sends one hand-built request and then sifts
 * the incoming packets until its own reply turns up or the time is over.
 */
#include "monitor/runtime/NetworkCheck.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>

TcpProbeCheck::TcpProbeCheck(std::uint16_t port) : m_port(port) {}

bool TcpProbeCheck::answers(const std::string& host, std::chrono::milliseconds timeout)
{
    QTcpSocket socket;
    socket.connectToHost(QString::fromStdString(host), m_port);
    const bool connected = socket.waitForConnected(static_cast<int>(timeout.count()));
    socket.abort();
    return connected;
}

namespace {

// Adds the bytes as big-endian 16-bit words, folds the carries back into the low half and inverts
// the result. For a request with the words 0800, 0000, 1234 and 0001 the sum is 1A35 and the
// checksum E5CA. An odd last byte counts as the high half of a word.
std::uint16_t icmpChecksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Closes its descriptor on every way out of the check. It cannot be copied, as two holders would
// close the same descriptor twice; a negative value means there is nothing to close.
class SocketHandle
{
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

bool IcmpEchoCheck::answers(const std::string& host, std::chrono::milliseconds timeout)
{
    addrinfo hints{};
    // Only IPv4 is asked for, because the first result is copied into a sockaddr_in and the
    // sockets are IPv4 as well.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    sockaddr_in target{};
    std::memcpy(&target, found->ai_addr, sizeof target);
    ::freeaddrinfo(found);

    bool raw = false;
    SocketHandle datagram(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    SocketHandle rawSocket(datagram.get() < 0 ? ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)
                                              : -1);
    int fd = datagram.get();
    if (fd < 0) {
        fd = rawSocket.get();
        raw = true;
    }
    m_socketAvailable = fd >= 0;
    if (fd < 0)
        return false;

    // Each request gets a new number, so a late reply to the previous check is not taken for an
    // answer to this one.
    const std::uint16_t sequence = ++m_sequence;
    const std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    std::array<std::uint8_t, 8> request{};
    request[0] = ICMP_ECHO;
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    // The sum must be taken while the checksum bytes 2 and 3 are still zero.
    const std::uint16_t sum = icmpChecksum(request.data(), request.size());
    request[2] = static_cast<std::uint8_t>(sum >> 8);
    request[3] = static_cast<std::uint8_t>(sum);
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                 sizeof target) < 0)
        return false;

    const QDeadlineTimer deadline(static_cast<qint64>(timeout.count()));
    std::array<std::uint8_t, 1500> reply{};
    // One deadline covers all packets: foreign or stray ones are skipped without lengthening the
    // wait. The lower bound of 0 matters because poll takes a negative time as waiting without
    // end.
    while (!deadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))) <= 0)
            return false;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (n <= 0)
            continue;
        std::size_t offset = 0;
        // The low four bits of the first byte give the header length in 4-byte words: 0x45 means 5
        // words, so the ICMP part starts at byte 20.
        if (raw) // a raw socket hands over the IP header as well
            offset = static_cast<std::size_t>(reply[0] & 0x0f) * 4;
        if (static_cast<std::size_t>(n) < offset + 8 || from.sin_addr.s_addr != target.sin_addr.s_addr)
            continue;
        const std::uint8_t* icmp = reply.data() + offset;
        if (icmp[0] != ICMP_ECHOREPLY)
            continue;
        const std::uint16_t gotSequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        const std::uint16_t gotIdentifier = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
        // A ping socket's identifier is set by the kernel; a raw socket sees every reply.
        if (gotSequence == sequence && (!raw || gotIdentifier == identifier))
            return true;
    }
    return false;
}
