/*
 * Assembles an RTF document in memory. Callers append to one body string while fontIndex and
 * colorIndex hand out table numbers to use in it; finish then writes the header from the collected
 * tables and puts the body after it. The tables only grow, so a number already written into the
 * body stays valid until the header is made.
 */
#include "common/rtf/RtfOutput.h"

#include "common/Cp1252.h"

namespace {

const char kHex[] = "0123456789abcdef";

void appendNumber(std::string& out, long long value)
{
    out += std::to_string(value);
}

} // namespace

int RtfOutput::fontIndex(const std::string& familyUtf8)
{
    const auto it = m_fontIndex.find(familyUtf8);
    if (it != m_fontIndex.end())
        return it->second;
    // Taken before the push, so the first font gets 0, the number \deff0 in the header names as
    // the default.
    const int index = static_cast<int>(m_fonts.size());
    m_fonts.push_back(familyUtf8);
    m_fontIndex.emplace(familyUtf8, index);
    return index;
}

int RtfOutput::colorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::uint32_t key = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    const auto it = m_colorIndex.find(key);
    if (it != m_colorIndex.end())
        return it->second;
    m_colors.push_back(key);
    // Taken after the push, so the first colour gets 1; finish writes an empty entry for 0.
    const int index = static_cast<int>(m_colors.size());
    m_colorIndex.emplace(key, index);
    return index;
}

// No delimiter is added: word("b") followed by the text "old" would read as \bold, so the caller
// appends a space where letters or digits follow.
void RtfOutput::word(std::string_view name)
{
    m_body += '\\';
    m_body += name;
}

void RtfOutput::word(std::string_view name, long long param)
{
    m_body += '\\';
    m_body += name;
    appendNumber(m_body, param);
}

void RtfOutput::hex(const std::uint8_t* data, std::size_t size)
{
    m_body.reserve(m_body.size() + size * 2 + size / 64 + 2);
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 64 == 0)
            m_body += '\n';
        m_body += kHex[data[i] >> 4];
        m_body += kHex[data[i] & 15];
    }
    m_body += '\n';
}

void RtfOutput::appendEscaped(std::string& out, std::string_view utf8)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        if (b < 0x80) {
            if (b == '\\' || b == '{' || b == '}') {
                out += '\\';
                out += static_cast<char>(b);
            } else if (b == '\t') {
                out += "\\tab ";
            } else if (b >= 0x20) {
                // Other control characters, line feeds included, are dropped, so a paragraph break
                // has to be written as a control word.
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        // The lead byte gives the sequence length; a stray continuation byte gets 1 and is treated
        // as U+FFFD below.
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        if (i + len > utf8.size())
            len = utf8.size() - i;
        const std::string_view one = utf8.substr(i, len);
        // The mask keeps the lead byte's payload bits: for C3 A9 it is 0x1F, giving 3, and the
        // loop makes that 0xE9.
        char32_t c = len == 1 ? 0xFFFD : (b & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k)
            c = (c << 6) | (static_cast<std::uint8_t>(one[k]) & 0x3F);
        i += len;
        const std::string ansi = c == 0xFFFD ? std::string("?") : utf8ToCp1252(one);
        if (ansi.size() == 1 && ansi[0] != '?') {
            const auto a = static_cast<std::uint8_t>(ansi[0]);
            out += "\\'";
            out += kHex[a >> 4];
            out += kHex[a & 15];
            continue;
        }
        auto unicode = [&out](int unit) {
            out += "\\u";
            appendNumber(out, unit > 32767 ? unit - 65536 : unit);
            out += '?';
        };
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            unicode(static_cast<int>(0xD800 + (v >> 10)));
            unicode(static_cast<int>(0xDC00 + (v & 0x3FF)));
        } else {
            unicode(static_cast<int>(c));
        }
    }
}

std::string RtfOutput::finish() const
{
    std::string out;
    out.reserve(m_body.size() + 512);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f";
        appendNumber(out, static_cast<long long>(i));
        out += "\\fnil\\fcharset0 ";
        appendEscaped(out, m_fonts[i]);
        out += ";}";
    }
    out += "}\n{\\colortbl;";
    for (const std::uint32_t c : m_colors) {
        out += "\\red";
        appendNumber(out, (c >> 16) & 0xFF);
        out += "\\green";
        appendNumber(out, (c >> 8) & 0xFF);
        out += "\\blue";
        appendNumber(out, c & 0xFF);
        out += ';';
    }
    out += "}\n";
    // A4 with 2 cm margins, the page the report windows print on.
    out += "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\\viewkind4\n";
    out += m_body;
    // Closes the group opened at the start of the header, so the body must have balanced braces of
    // its own.
    out += "}\n";
    return out;
}
