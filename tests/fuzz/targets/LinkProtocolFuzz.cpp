/*
 * Takes the input once as a bare payload, encoded again if it decodes, and once as a stream of
 * frames whose payloads are decoded in turn.
 */
#include "FuzzTarget.h"

#include "link/LinkProtocol.h"

using namespace svlink;

SV_FUZZ_TARGET(LinkProtocol)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto message = decodePayload(bytes))
        (void)encodeFrame(*message);
    FrameReader reader;
    reader.append(bytes);
    while (const auto payload = reader.next())
        (void)decodePayload(*payload);
    return 0;
}
