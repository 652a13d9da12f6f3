/*
 * Turns frames into bytes and rebuilds them from a stream that may split or join them anywhere.
 * append buffers what arrives, and next takes one whole frame off the front or returns nullopt
 * until more comes. Both check the front header's length, and once m_failed is set the reader
 * yields nothing more.
 */
#include "common/HandOverFrame.h"

namespace {

// The caller makes sure that at + count bytes exist. The unsigned char cast stops bytes from 0x80
// up from being sign-extended; 00 00 01 02 gives 258.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putBigEndian(std::string& out, std::uint64_t value, std::size_t count)
{
    for (std::size_t i = count; i-- > 0;)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

std::string encodeHandOverFrame(const HandOverFrame& frame)
{
    std::string out;
    out.reserve(kHandOverHeaderBytes + frame.bytes.size());
    // The fields take 4 + 4 + 8 + 4 = 20 bytes, which is kHandOverHeaderBytes; next reads them at
    // offsets 0, 4, 8 and 16, so both sides must change together.
    putBigEndian(out, frame.message, 4);
    putBigEndian(out, frame.tag, 4);
    putBigEndian(out, static_cast<std::uint64_t>(frame.deadlineMs), 8);
    putBigEndian(out, frame.bytes.size(), 4);
    out += frame.bytes;
    return out;
}

void HandOverFrameReader::checkFront()
{
    if (m_failed || m_buffer.size() < kHandOverHeaderBytes)
        return;
    if (bigEndian(m_buffer, 16, 4) > kMaxHandOverBytes) {
        m_failed = true;
        m_buffer.clear();
        m_buffer.shrink_to_fit();
    }
}

void HandOverFrameReader::append(std::string_view bytes)
{
    if (m_failed)
        return;
    // Only the frame at the front is checked as bytes arrive; the ones behind it wait their turn,
    // so a peer may hold at most two frames' worth unread.
    if (m_buffer.size() + bytes.size() > 2 * (kHandOverHeaderBytes + kMaxHandOverBytes)) {
        m_failed = true;
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        return;
    }
    m_buffer.append(bytes);
    checkFront();
}

std::optional<HandOverFrame> HandOverFrameReader::next()
{
    checkFront();
    if (m_failed || m_buffer.size() < kHandOverHeaderBytes)
        return std::nullopt;
    const std::size_t length = bigEndian(m_buffer, 16, 4);
    // An incomplete frame stays in the buffer untouched until append brings the rest.
    if (m_buffer.size() < kHandOverHeaderBytes + length)
        return std::nullopt;
    HandOverFrame frame;
    frame.message = static_cast<std::uint32_t>(bigEndian(m_buffer, 0, 4));
    frame.tag = static_cast<std::uint32_t>(bigEndian(m_buffer, 4, 4));
    frame.deadlineMs = static_cast<std::int64_t>(bigEndian(m_buffer, 8, 8));
    frame.bytes = m_buffer.substr(kHandOverHeaderBytes, length);
    m_buffer.erase(0, kHandOverHeaderBytes + length);
    // The erase brings the next header to the front, so its length is checked at once; the frame
    // already taken is still returned if that check fails.
    checkFront();
    return frame;
}
