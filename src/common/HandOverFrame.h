#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A frame of the single-instance socket, big-endian:
//   message number (uint32) | tag (uint32) | deadline (int64, ms since the epoch) | length (uint32) | bytes
// The bytes of a command-line hand-over are a list of paths, so a frame announcing more than
// kMaxHandOverBytes is refused: its sender is not a later start of this program.
struct HandOverFrame
{
    std::uint32_t message = 0;
    std::uint32_t tag = 0;
    std::int64_t deadlineMs = 0;
    std::string bytes;
};

inline constexpr std::size_t kHandOverHeaderBytes = 20;
inline constexpr std::uint32_t kMaxHandOverBytes = 1u << 20;

std::string encodeHandOverFrame(const HandOverFrame& frame);

// Collects a peer's bytes and yields its whole frames in order. A header announcing more than
// kMaxHandOverBytes makes the reader fail for good; it then holds no more bytes.
class HandOverFrameReader
{
public:
    void append(std::string_view bytes);
    std::optional<HandOverFrame> next();
    bool failed() const { return m_failed; }
    std::size_t pendingBytes() const { return m_buffer.size(); }

private:
    // Fails the reader when the frame at the front announces too much.
    void checkFront();

    std::string m_buffer;
    bool m_failed = false;
};
