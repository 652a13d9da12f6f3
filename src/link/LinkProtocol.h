#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The item link's wire format. A frame is a 4-byte big-endian payload length followed by the
// payload; the payload is a message type byte followed by the message's fields. Integers are
// big-endian, texts are a 4-byte length and UTF-8 bytes. Every length is checked against what the
// frame holds, so a short, oversized or garbled frame is refused rather than read past its end.
namespace svlink {

inline constexpr std::uint32_t kProtocolVersion = 1;
// No frame may be longer than this; a peer announcing more is dropped.
inline constexpr std::uint32_t kMaxFrameBytes = 1u << 20;
// The longest item value text a peer may send.
inline constexpr std::uint32_t kMaxValueBytes = 4096;

enum class MessageType : std::uint8_t
{
    // client to server
    Hello = 1,       // version, client name, access key
    AddGroup = 2,    // group, update rate, active, item IDs
    RemoveGroup = 3, // group
    SetActive = 4,   // group, active
    Write = 5,       // group, index, value, request
    Read = 6,        // group, index, request
    Refresh = 7,     // group
    SetRate = 8,     // group, update rate
    Control = 9,     // command, argument 1, argument 2 (local socket only)
                 // server to client
    Welcome = 64,         // server name, writes allowed
    DataChange = 65,      // group, items (index, value, quality, time stamp)
    WriteDone = 66,       // request, accepted
    ReadReply = 67,       // request, value, quality, time stamp
    ShutdownRequest = 68, // reason
    ControlReply = 69,    // text, failed (flag: the command succeeded)
};

// An item's OPC quality byte as the server sends it: quality in bits 7-6, substatus in bits 5-2,
// limit in bits 1-0. Any byte travels unchanged; the servers here send one of the two named ones.
enum class Quality : std::uint8_t
{
    Good = 192, // good, limit ok
    Bad = 24,   // bad, comm failure: the server does not know the item
};

struct ItemState
{
    std::uint32_t index = 0;
    std::string value;
    Quality quality = Quality::Good;
    std::int64_t timeStampMs = 0; // milliseconds since the epoch, UTC
};

// One decoded message; which fields are used depends on the type.
struct Message
{
    MessageType type = MessageType::Hello;
    std::uint32_t group = 0;   // group number, or the protocol version of Hello
    std::uint32_t number = 0;  // index, update rate or request number
    std::uint32_t request = 0; // request number of Write, Read and their replies
    bool flag = false;         // active, accepted, writes allowed, command succeeded
    std::string text;          // value, reason, name, command
    std::string text2;         // access key, control argument 1
    std::string text3;         // control argument 2
    std::vector<std::string> itemIds;
    std::vector<ItemState> items;
    Quality quality = Quality::Good;
    std::int64_t timeStampMs = 0;
};

// Encodes a message into one frame (length prefix included); the bytes are held in a string.
std::string encodeFrame(const Message& message);

// Decodes one payload (without the length prefix); empty when the payload is malformed: an
// unknown type, a field running past the end, a text over its limit, bytes left over.
std::optional<Message> decodePayload(std::string_view payload);

// Collects a stream's bytes and cuts them into payloads.
class FrameReader
{
public:
    void append(std::string_view bytes) { m_buffer.append(bytes); }
    // The next complete payload, or empty when more bytes are needed. Sets failed() when the
    // announced length is zero or exceeds kMaxFrameBytes; the stream is then unusable.
    std::optional<std::string> next();
    bool failed() const { return m_failed; }
    std::size_t pendingBytes() const { return m_buffer.size(); }
    // The whole size of the frame in progress, its length field included, once that field is
    // in; 0 before.
    std::size_t announcedBytes() const;

private:
    std::string m_buffer;
    bool m_failed = false;
};

// Builders for the messages both sides send.
Message helloMessage(const std::string& clientName, const std::string& key);
Message controlMessage(const std::string& command, const std::string& argument1 = {},
                       const std::string& argument2 = {});

} // namespace svlink
