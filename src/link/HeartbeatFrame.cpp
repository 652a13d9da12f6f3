/*
 * Builds heartbeat frames and recovers their counters from a byte stream. An unfinished frame
 * stays in m_line between calls of feed, so its bytes may arrive in several pieces.
 */
#include "link/HeartbeatFrame.h"

#include "common/NumberFormat.h"

namespace {
constexpr std::string_view kHead = "$001&";
// "$001&" + 20 characters of a 64-bit counter + "$" CR LF.
constexpr std::size_t kLongestFrame = 5 + 20 + 3;
} // namespace

std::string heartbeatFrame(std::int64_t counter)
{
    return std::string(kHead) + std::to_string(counter) + "$\r\n";
}

std::optional<std::int64_t> HeartbeatFrameParser::feed(std::string_view bytes)
{
    std::optional<std::int64_t> last;
    for (char c : bytes) {
        m_line.push_back(c);
        // Keep the buffer aligned on a frame head: drop what cannot start one.
        while (!m_line.empty() &&
               kHead.substr(0, std::min(m_line.size(), kHead.size())) !=
                   std::string_view(m_line).substr(0, std::min(m_line.size(), kHead.size()))) {
            // Dropping one byte at a time keeps a head that starts inside the rejected bytes:
            // "$$001&" loses only its first "$".
            m_line.erase(0, 1);
            ++m_skipped;
        }
        if (m_line.size() > kLongestFrame) {
            m_skipped += m_line.size();
            m_line.clear();
            continue;
        }
        // Nine bytes are the least a frame can have: the head, one digit and the three closing
        // bytes. Counter 42 makes ten.
        if (m_line.size() < kHead.size() + 4 || m_line.compare(m_line.size() - 3, 3, "$\r\n") != 0)
            continue;
        const std::string digits = m_line.substr(kHead.size(), m_line.size() - kHead.size() - 3);
        long long value = 0;
        if (parseWholeNumber(digits, value)) {
            last = static_cast<std::int64_t>(value);
            ++m_frames;
        } else {
            m_skipped += m_line.size();
        }
        m_line.clear();
    }
    return last;
}
