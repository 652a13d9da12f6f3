#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The serial heartbeat frame: "$001&", the controller's heartbeat counter in decimal (a "-" for a
// negative value, no leading zeros), "$", carriage return and line feed.
std::string heartbeatFrame(std::int64_t counter);

// Collects bytes from the serial line and yields the counter of each complete frame. Bytes that
// do not form a frame are skipped up to the next "$001&"; a line longer than any frame is dropped.
class HeartbeatFrameParser
{
public:
    // Feeds bytes; returns the counter of the last frame completed by them, if any.
    std::optional<std::int64_t> feed(std::string_view bytes);
    std::uint64_t framesParsed() const { return m_frames; }
    std::uint64_t bytesSkipped() const { return m_skipped; }

private:
    std::string m_line;
    std::uint64_t m_frames = 0;
    std::uint64_t m_skipped = 0;
};
