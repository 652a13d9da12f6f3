#pragma once

#include <chrono>
#include <string>

// Whether a host answers on the network (the controller's echo). The runtime's network checks
// implement it; tests use fakes.
class HostCheck
{
public:
    virtual ~HostCheck() = default;
    // True when the host answers within the time-out.
    virtual bool answers(const std::string& host, std::chrono::milliseconds timeout) = 0;
};
