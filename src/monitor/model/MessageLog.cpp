/*
 * Notes and changes of subscriber all end in fileWaiting(), the one loop that stamps and files the
 * waiting lines in order.
 */
#include "monitor/model/MessageLog.h"

#include <algorithm>

void MessageLog::note(std::string line)
{
    m_lines.push_back(std::move(line));
    fileWaiting();
}

void MessageLog::subscribe(Filer& filer)
{
    m_filers.push_back(&filer);
    fileWaiting();
}

void MessageLog::unsubscribe(const Filer& filer)
{
    std::erase(m_filers, &filer);
    fileWaiting();
}

void MessageLog::fileWaiting()
{
    if (m_filers.empty() || m_filing)
        return;
    // A note written from inside file() returns at the test above and is filed by this same loop.
    m_filing = true;
    while (m_filed < m_lines.size()) {
        Filer& filer = *m_filers.back();
        std::string stamped = filer.stamp() + "  " + m_lines[m_filed++];
        m_recent.push_back(stamped);
        while (m_recent.size() > kKept)
            m_recent.pop_front();
        filer.file(stamped);
    }
    m_filing = false;
    // At 2001 lines the oldest 1001 go; the rest are filed, so m_filed becomes 1000.
    if (m_lines.size() > 2 * kKept) {
        m_lines.erase(m_lines.begin(), m_lines.end() - std::ptrdiff_t(kKept));
        m_filed = m_lines.size();
    }
}
