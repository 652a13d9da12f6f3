#pragma once

#include "monitor/model/link/HostCheck.h"

#include <chrono>
#include <cstdint>
#include <string>

// Whether the controller answers on the network. The controller simulator answers a TCP probe; a
// real plant's controller answers an ICMP echo.
class NetworkCheck : public HostCheck
{
};

// Connects to a TCP port of the host; an accepted connection is an answer.
class TcpProbeCheck : public NetworkCheck
{
public:
    explicit TcpProbeCheck(std::uint16_t port);
    bool answers(const std::string& host, std::chrono::milliseconds timeout) override;

private:
    std::uint16_t m_port;
};

// Sends one ICMP echo request without data over a datagram ping socket, or over a raw socket where
// ping sockets are disabled, and waits for the reply with the same sequence number. False when
// the host cannot be resolved, no socket can be opened or no reply comes in time.
class IcmpEchoCheck : public NetworkCheck
{
public:
    bool answers(const std::string& host, std::chrono::milliseconds timeout) override;
    // Whether the last check could open a socket at all (for callers that report why).
    bool socketAvailable() const { return m_socketAvailable; }

private:
    std::uint16_t m_sequence = 0;
    bool m_socketAvailable = true;
};
