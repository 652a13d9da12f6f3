/*
 * Checks the link's wire format at three levels: whole messages through encodeFrame and
 * decodePayload, the byte stream that FrameReader cuts into payloads, and the text frames of the
 * heartbeat. Data takes the path a connection gives it: a message becomes a length prefix and a
 * payload, the reader takes off the prefix, and the decoder gets the payload alone. Bad input is
 * built by hand from raw bytes, because the encoder is not the place to get a damaged frame from.
 */
#include "link/HeartbeatFrame.h"
#include "link/LinkProtocol.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace svlink;

namespace {

QByteArray payloadOf(const Message& m)
{
    // The first 4 bytes are the frame's length, which decodePayload does not expect.
    return QByteArray::fromStdString(encodeFrame(m)).mid(4);
}

// Serves for the frame's length and also for 32-bit fields and text lengths inside hand-made
// payloads.
QByteArray lengthPrefix(std::uint32_t n)
{
    char b[4];
    qToBigEndian(n, b);
    // The size is given because the bytes hold zeros: 1 is 00 00 00 01, and a C string would end
    // at once.
    return QByteArray(b, 4);
}

TEST(LinkProtocol, MessagesSurviveTheRoundTrip)
{
    Message add;
    add.type = MessageType::AddGroup;
    add.group = 6;
    add.number = 2000;
    add.flag = true;
    // The empty ID in the middle must keep its place, or the IDs after it would move to other
    // indices.
    add.itemIds = {"VCX-20.Flag.Process Start", "", "Flag.REM-CL-STOP"};
    Message change;
    change.type = MessageType::DataChange;
    change.group = 0;
    // An empty value and a time stamp of -1 show that neither is dropped nor read as unsigned.
    change.items = {{5, "42", Quality::Good, 1700000000123}, {7, "", Quality::Bad, -1}};
    Message write;
    write.type = MessageType::Write;
    write.group = 1;
    write.number = 64;
    write.text = "12.12.2026 17:00:00 \xc3\x84";
    write.request = 99;
    Message done;
    done.type = MessageType::ControlReply;
    done.text = "ok";
    done.flag = true;
    // Differs from done in text and flag only, so the reply's flag is tried both ways.
    Message failed = done;
    failed.text = "unknown item x";
    failed.flag = false;

    for (const Message& m : {add, change, write, helloMessage("Client2", "key"), controlMessage("set", "a", "b"),
                             done, failed}) {
        const QByteArray frame = QByteArray::fromStdString(encodeFrame(m));
        // The prefix counts the payload without its own 4 bytes.
        EXPECT_EQ(qFromBigEndian<std::uint32_t>(frame.constData()),
                  static_cast<std::uint32_t>(frame.size() - 4));
        const auto back = decodePayload(frame.mid(4).toStdString());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->type, m.type);
        EXPECT_EQ(back->group, m.group);
        EXPECT_EQ(back->number, m.number);
        EXPECT_EQ(back->request, m.request);
        EXPECT_EQ(back->flag, m.flag);
        EXPECT_EQ(back->text, m.text);
        EXPECT_EQ(back->text2, m.text2);
        EXPECT_EQ(back->text3, m.text3);
        EXPECT_EQ(back->itemIds, m.itemIds);
        // ASSERT, because the loop below indexes both lists by the size of one.
        ASSERT_EQ(back->items.size(), m.items.size());
        for (std::size_t i = 0; i < m.items.size(); ++i) {
            EXPECT_EQ(back->items[i].index, m.items[i].index);
            EXPECT_EQ(back->items[i].value, m.items[i].value);
            EXPECT_EQ(back->items[i].quality, m.items[i].quality);
            EXPECT_EQ(back->items[i].timeStampMs, m.items[i].timeStampMs);
        }
    }
}

TEST(LinkProtocol, ControlReplyWithoutItsFailureByteIsASuccess)
{
    // Seven bytes: the type, the length 2 and "ok". Nothing follows the text, and the decoder must
    // then take the flag as true.
    const QByteArray older = QByteArray(1, char(MessageType::ControlReply)) + lengthPrefix(2) + "ok";
    const auto m = decodePayload(older.toStdString());
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text, "ok");
    EXPECT_TRUE(m->flag);
}

TEST(LinkProtocol, MalformedPayloadsAreRefused)
{
    Message write;
    write.type = MessageType::Write;
    write.text = "abc";
    const QByteArray good = payloadOf(write);

    // The text is as long as its prefix says, so it is the limit that refuses it and not a missing
    // byte.
    QByteArray hugeText = QByteArray(1, char(MessageType::Write)) + lengthPrefix(1) + lengthPrefix(2) +
                          lengthPrefix(kMaxValueBytes + 1) + QByteArray(kMaxValueBytes + 1, 'x') +
                          lengthPrefix(0);
    // The payload is 14 bytes long yet announces 2147483647 IDs.
    QByteArray manyItems = QByteArray(1, char(MessageType::AddGroup)) + lengthPrefix(0) + lengthPrefix(0) +
                           QByteArray(1, 1) + lengthPrefix(0x7fffffff);
    const QByteArray cases[] = {
        QByteArray(),               // nothing at all
        QByteArray(1, char(0x33)),  // unknown type
        good.left(good.size() - 1), // a field cut short
        good + QByteArray(1, 'x'),  // bytes after the last field
        hugeText,                   // a value over its limit
        manyItems,                  // a count the payload cannot hold
    };
    // Forty hex digits show the first 20 bytes, which keeps the oversized text out of the failure
    // message.
    for (const auto& payload : cases)
        EXPECT_FALSE(decodePayload(payload.toStdString()).has_value()) << payload.toHex().left(40).toStdString();
    // The control case: the cut and the lengthened payloads differ from this one by a single byte.
    EXPECT_TRUE(decodePayload(good.toStdString()).has_value());
}

TEST(LinkProtocol, FrameReaderCutsTheStreamAndRefusesBadLengths)
{
    Message a = helloMessage("one", "");
    Message b = controlMessage("status");
    const std::string stream = encodeFrame(a) + encodeFrame(b);

    FrameReader reader;
    int frames = 0;
    for (char c : stream) { // one byte at a time
        reader.append(std::string(1, c));
        while (auto p = reader.next()) {
            ++frames;
            EXPECT_TRUE(decodePayload(*p).has_value());
        }
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(reader.pendingBytes(), 0u);

    // Only 16 bytes follow, so for the two large lengths the reader must fail on the prefix itself
    // instead of waiting for the rest.
    for (std::uint32_t length : {0u, kMaxFrameBytes + 1, 0xffffffffu}) {
        FrameReader bad;
        bad.append((lengthPrefix(length) + QByteArray(16, 'x')).toStdString());
        EXPECT_FALSE(bad.next().has_value());
        EXPECT_TRUE(bad.failed()) << length;
    }
    FrameReader waiting; // a frame not yet complete is no failure
    waiting.append((lengthPrefix(100) + QByteArray(10, 'x')).toStdString());
    EXPECT_FALSE(waiting.next().has_value());
    EXPECT_FALSE(waiting.failed());
}

TEST(HeartbeatFrame, HasItsLayout)
{
    EXPECT_EQ(heartbeatFrame(0), std::string("$001&0$\r\n"));
    EXPECT_EQ(heartbeatFrame(0).size(), 9u);
    EXPECT_EQ(heartbeatFrame(1234567), "$001&1234567$\r\n");
    EXPECT_EQ(heartbeatFrame(-5), "$001&-5$\r\n");
}

TEST(HeartbeatFrame, ParserFindsFramesAmidNoise)
{
    HeartbeatFrameParser p;
    // One frame comes in three pieces behind some noise; only the line feed completes it.
    EXPECT_FALSE(p.feed("noise$00").has_value());
    EXPECT_FALSE(p.feed("1&17$\r").has_value());
    EXPECT_EQ(p.feed("\n"), 17);
    // With several frames in one call the last value is returned. The one with x is skipped and
    // not counted, so 17, 0 and 9 make three.
    EXPECT_EQ(p.feed(heartbeatFrame(0) + "$001&x$\r\n" + heartbeatFrame(9)), 9);
    EXPECT_EQ(p.framesParsed(), 3u);
    EXPECT_FALSE(p.feed("$001&" + std::string(100, '7') + "$\r\n").has_value()); // longer than any frame
    EXPECT_EQ(p.feed(heartbeatFrame(3)), 3);
}

} // namespace
