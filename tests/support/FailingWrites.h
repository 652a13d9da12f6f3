#pragma once

#include <csignal>
#include <sys/resource.h>

// While it lives, no write of this process may grow a file (the file-size limit is 0 and its signal
// ignored, so write() fails with EFBIG): a save then fails at its first byte, for every user, root
// included.
class FailingWrites
{
public:
    FailingWrites()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FailingWrites()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    rlimit m_limit{};
    void (*m_oldHandler)(int) = nullptr;
};
