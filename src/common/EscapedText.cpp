#include "common/EscapedText.h"

#include <cstdint>
#include <cstdio>

namespace {

void appendHex(std::string& out, const char* format, unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

// The length of the valid UTF-8 sequence that starts at `at` and its code point; 0 when the bytes
// there are no valid sequence (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate or a code point past U+10FFFF).
std::size_t utf8Sequence(std::string_view s, std::size_t at, char32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > s.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string escapedText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(bytes, at, code);
        if (length == 0) {
            appendHex(out, "\\x%02X", static_cast<std::uint8_t>(bytes[at]));
            ++at;
            continue;
        }
        if (code < 0x20 || code == 0x7F)
            appendHex(out, "\\x%02X", static_cast<unsigned>(code));
        else if (code >= 0x80 && code <= 0x9F)
            appendHex(out, "\\u%04X", static_cast<unsigned>(code));
        else if (code == U'\\')
            out += "\\\\";
        else
            out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}
