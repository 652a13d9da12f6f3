/*
 * Turns messages into length-prefixed binary frames and back. encodeFrame writes a type byte and
 * the fields of that type behind a four-byte length; FrameReader cuts payloads out of its buffer,
 * and decodePayload reads one through Cursor into a Message. The two switches must stay in step:
 * fields carry no tags, so a field added or moved on one side alone shifts everything after it.
 * Integers are big-endian, and each text is preceded by its own length.
 */
#include "link/LinkProtocol.h"

#include <cstddef>

namespace svlink {
namespace {

void putU8(std::string& out, std::uint8_t v)
{
    out.push_back(static_cast<char>(v));
}

// Most significant byte first: 258 goes out as 00 00 01 02.
void putU32(std::string& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

void putI64(std::string& out, std::int64_t v)
{
    // The unsigned form keeps the bit pattern, so -1 becomes eight FF bytes and Cursor::i64 casts
    // them back to -1.
    const auto u = static_cast<std::uint64_t>(v);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((u >> shift) & 0xFFu));
}

// Big-endian unsigned value of n bytes starting at p.
std::uint64_t bigEndianAt(const char* p, int n)
{
    std::uint64_t v = 0;
    // Without the unsigned char cast a byte of 0x80 or more could be sign-extended and overwrite
    // the higher bits.
    for (int i = 0; i < n; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

void putText(std::string& out, const std::string& s)
{
    // The length counts bytes, not characters, and no terminator follows, so a text may itself
    // contain zero bytes.
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// Reads fields from a payload; any read past the end or over a limit sets ok to false, after
// which every read returns a zero value.
class Cursor
{
public:
    // Only a view is held: the payload must outlive the cursor.
    explicit Cursor(std::string_view bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }
    std::uint32_t u32()
    {
        if (!need(4))
            return 0;
        const auto v = static_cast<std::uint32_t>(bigEndianAt(m_bytes.data() + m_pos, 4));
        m_pos += 4;
        return v;
    }
    std::int64_t i64()
    {
        if (!need(8))
            return 0;
        const auto v = static_cast<std::int64_t>(bigEndianAt(m_bytes.data() + m_pos, 8));
        m_pos += 8;
        return v;
    }
    std::string text(std::uint32_t limit)
    {
        const std::uint32_t size = u32();
        // The limit is tested before the text is copied. If the length itself could not be read,
        // size is 0 and need refuses because m_ok is already false.
        if (size > limit) {
            m_ok = false;
            return {};
        }
        if (!need(size))
            return {};
        std::string s(m_bytes.substr(m_pos, size));
        m_pos += size;
        return s;
    }
    // A count of entries that each take at least minBytes: refused when the payload cannot hold them.
    std::uint32_t count(std::uint32_t minBytes)
    {
        const std::uint32_t n = u32();
        // Widened to 64 bits because the product can wrap: 0x40000000 entries of 4 bytes would
        // come out as 0 in 32 bits and pass.
        if (static_cast<std::uint64_t>(n) * minBytes > static_cast<std::uint64_t>(m_bytes.size() - m_pos)) {
            m_ok = false;
            return 0;
        }
        return n;
    }

private:
    bool need(std::size_t n)
    {
        // m_pos never moves past the end, so the subtraction cannot wrap, whereas m_pos + n might
        // for a large n.
        if (!m_ok || m_bytes.size() - m_pos < n) {
            m_ok = false;
            return false;
        }
        return true;
    }
    std::string_view m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

constexpr std::uint32_t kMaxNameBytes = 1024;

} // namespace

std::string encodeFrame(const Message& m)
{
    std::string p;
    putU8(p, static_cast<std::uint8_t>(m.type));
    switch (m.type) {
    case MessageType::Hello:
        // For Hello the group field carries the protocol version, as helloMessage sets it.
        putU32(p, m.group);
        putText(p, m.text);
        putText(p, m.text2);
        break;
    case MessageType::AddGroup:
        putU32(p, m.group);
        putU32(p, m.number);
        putU8(p, m.flag ? 1 : 0);
        putU32(p, static_cast<std::uint32_t>(m.itemIds.size()));
        for (const auto& id : m.itemIds)
            putText(p, id);
        break;
    case MessageType::RemoveGroup:
    case MessageType::Refresh:
        putU32(p, m.group);
        break;
    case MessageType::SetActive:
        putU32(p, m.group);
        putU8(p, m.flag ? 1 : 0);
        break;
    case MessageType::SetRate:
        putU32(p, m.group);
        putU32(p, m.number);
        break;
    case MessageType::Write:
        putU32(p, m.group);
        putU32(p, m.number);
        putText(p, m.text);
        putU32(p, m.request);
        break;
    case MessageType::Read:
        putU32(p, m.group);
        putU32(p, m.number);
        putU32(p, m.request);
        break;
    case MessageType::Control:
        putText(p, m.text);
        putText(p, m.text2);
        putText(p, m.text3);
        break;
    case MessageType::Welcome:
        putText(p, m.text);
        putU8(p, m.flag ? 1 : 0);
        break;
    case MessageType::DataChange:
        putU32(p, m.group);
        putU32(p, static_cast<std::uint32_t>(m.items.size()));
        for (const auto& item : m.items) {
            putU32(p, item.index);
            putText(p, item.value);
            putU8(p, static_cast<std::uint8_t>(item.quality));
            putI64(p, item.timeStampMs);
        }
        break;
    case MessageType::WriteDone:
        putU32(p, m.request);
        putU8(p, m.flag ? 1 : 0);
        break;
    case MessageType::ReadReply:
        putU32(p, m.request);
        putText(p, m.text);
        putU8(p, static_cast<std::uint8_t>(m.quality));
        putI64(p, m.timeStampMs);
        break;
    case MessageType::ShutdownRequest:
        putText(p, m.text);
        break;
    case MessageType::ControlReply:
        putText(p, m.text);
        // Inverted against the other flags: 1 marks a failure, so that decodePayload can take an
        // absent byte as success.
        putU8(p, m.flag ? 0 : 1);
        break;
    }
    // The payload is complete before the frame is begun, since its size has to come first. The
    // size does not include the four prefix bytes.
    std::string frame;
    putU32(frame, static_cast<std::uint32_t>(p.size()));
    frame.append(p);
    return frame;
}

std::optional<Message> decodePayload(std::string_view payload)
{
    Cursor in(payload);
    Message m;
    // An empty payload reads as type 0 and clears ok, so the result is nullopt whichever case that
    // selects.
    const std::uint8_t type = in.u8();
    m.type = static_cast<MessageType>(type);
    auto quality = [&in]() {
        return static_cast<Quality>(in.u8());
    };
    switch (m.type) {
    case MessageType::Hello:
        m.group = in.u32();
        m.text = in.text(kMaxNameBytes);
        m.text2 = in.text(kMaxNameBytes);
        break;
    case MessageType::AddGroup: {
        m.group = in.u32();
        m.number = in.u32();
        m.flag = in.u8() != 0;
        // An item ID takes at least the four bytes of its length, even when it is empty.
        const std::uint32_t n = in.count(4);
        for (std::uint32_t i = 0; i < n && in.ok(); ++i)
            m.itemIds.push_back(in.text(kMaxNameBytes));
        break;
    }
    case MessageType::RemoveGroup:
    case MessageType::Refresh:
        m.group = in.u32();
        break;
    case MessageType::SetActive:
        m.group = in.u32();
        m.flag = in.u8() != 0;
        break;
    case MessageType::SetRate:
        m.group = in.u32();
        m.number = in.u32();
        break;
    case MessageType::Write:
        m.group = in.u32();
        m.number = in.u32();
        m.text = in.text(kMaxValueBytes);
        m.request = in.u32();
        break;
    case MessageType::Read:
        m.group = in.u32();
        m.number = in.u32();
        m.request = in.u32();
        break;
    case MessageType::Control:
        m.text = in.text(kMaxNameBytes);
        m.text2 = in.text(kMaxValueBytes);
        m.text3 = in.text(kMaxValueBytes);
        break;
    case MessageType::Welcome:
        m.text = in.text(kMaxNameBytes);
        m.flag = in.u8() != 0;
        break;
    case MessageType::DataChange: {
        m.group = in.u32();
        // The smallest item is 17 bytes: index 4, text length 4, quality 1 and time stamp 8.
        const std::uint32_t n = in.count(17);
        for (std::uint32_t i = 0; i < n && in.ok(); ++i) {
            ItemState item;
            item.index = in.u32();
            item.value = in.text(kMaxValueBytes);
            item.quality = quality();
            item.timeStampMs = in.i64();
            m.items.push_back(std::move(item));
        }
        break;
    }
    case MessageType::WriteDone:
        m.request = in.u32();
        m.flag = in.u8() != 0;
        break;
    case MessageType::ReadReply:
        m.request = in.u32();
        m.text = in.text(kMaxValueBytes);
        m.quality = quality();
        m.timeStampMs = in.i64();
        break;
    case MessageType::ShutdownRequest:
        m.text = in.text(kMaxNameBytes);
        break;
    case MessageType::ControlReply:
        m.text = in.text(kMaxFrameBytes);
        // The failure byte came later; a reply without it is a success.
        m.flag = in.atEnd() || in.u8() == 0;
        break;
    default:
        return std::nullopt;
    }
    // Bytes left over refuse the payload just as missing ones do, so a field appended to a type
    // needs a matching read here.
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return m;
}

// Hands out one payload per call, without its length prefix; several buffered frames take several
// calls. A nullopt means either that more bytes are needed or that the stream has failed, which
// m_failed tells apart.
std::optional<std::string> FrameReader::next()
{
    if (m_failed || m_buffer.size() < 4)
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(bigEndianAt(m_buffer.data(), 4));
    // A payload has at least its type byte, so 0 is no valid length. After a bad length nothing in
    // the stream marks where the next frame starts, so the buffer is discarded and reading stops.
    if (length == 0 || length > kMaxFrameBytes) {
        m_failed = true;
        m_buffer.clear();
        return std::nullopt;
    }
    // Nothing has been removed yet, so the same prefix is read again on the next call. A length of
    // 5 waits for nine buffered bytes.
    if (m_buffer.size() - 4 < length)
        return std::nullopt;
    std::string payload = m_buffer.substr(4, length);
    m_buffer.erase(0, 4 + static_cast<std::size_t>(length));
    return payload;
}

std::size_t FrameReader::announcedBytes() const
{
    if (m_failed || m_buffer.size() < 4)
        return 0;
    // The whole frame with its prefix: a length of 5 gives 9. The length is reported as announced;
    // next applies the limit.
    return 4 + static_cast<std::size_t>(bigEndianAt(m_buffer.data(), 4));
}

Message helloMessage(const std::string& clientName, const std::string& key)
{
    Message m;
    m.type = MessageType::Hello;
    m.group = kProtocolVersion;
    m.text = clientName;
    m.text2 = key;
    return m;
}

// On decoding, the command may take up to kMaxNameBytes and each argument up to kMaxValueBytes; a
// longer one makes decodePayload refuse the whole message.
Message controlMessage(const std::string& command, const std::string& argument1, const std::string& argument2)
{
    Message m;
    m.type = MessageType::Control;
    m.text = command;
    m.text2 = argument1;
    m.text3 = argument2;
    return m;
}

} // namespace svlink
