#include "FuzzTarget.h"

#include "common/HandOverFrame.h"

#include <cstdlib>

// A peer's bytes on the single-instance socket, arriving in pieces: the whole frames in order,
// none longer than a hand-over carries, and nothing held once the reader has refused the peer.
SV_FUZZ_TARGET(HandOverFrame)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HandOverFrameReader reader;
    std::size_t at = 0;
    std::size_t piece = 3;
    while (at < bytes.size() && !reader.failed()) {
        const std::string_view part = bytes.substr(at, piece);
        at += part.size();
        piece = piece * 5 % 97 + 1;
        reader.append(part);
        while (const auto frame = reader.next()) {
            if (frame->bytes.size() > kMaxHandOverBytes)
                std::abort();
            HandOverFrameReader again;
            again.append(encodeHandOverFrame(*frame));
            const auto same = again.next();
            if (!same || same->bytes != frame->bytes || same->deadlineMs != frame->deadlineMs)
                std::abort();
        }
    }
    if (reader.failed() && reader.pendingBytes() != 0)
        std::abort();
    return 0;
}
