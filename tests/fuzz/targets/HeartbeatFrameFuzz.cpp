#include "FuzzTarget.h"

#include "link/HeartbeatFrame.h"

#include <cstdlib>

// The bytes as the serial line delivers them, in pieces of varying length; every counter read
// must come back from its own frame.
SV_FUZZ_TARGET(HeartbeatFrame)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HeartbeatFrameParser parser;
    std::size_t at = 0;
    std::size_t piece = 1;
    while (at < bytes.size()) {
        const std::string_view part = bytes.substr(at, piece);
        at += part.size();
        piece = piece % 7 + 1;
        if (const auto counter = parser.feed(part)) {
            HeartbeatFrameParser again;
            if (again.feed(heartbeatFrame(*counter)) != counter)
                std::abort();
        }
    }
    (void)parser.framesParsed();
    (void)parser.bytesSkipped();
    return 0;
}
