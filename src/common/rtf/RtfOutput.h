#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Builds an RTF file: the body is appended by the caller, the font and colour tables are collected
// on the way and written in the header by finish(). Text goes in as UTF-8 and comes out as 7-bit
// RTF: Windows-1252 characters as \'hh, the rest as \uN with a "?" fallback.
class RtfOutput
{
public:
    // Index of a font in the font table, adding it on first use.
    int fontIndex(const std::string& familyUtf8);
    // Index of a colour in the colour table (1 and up; 0 is the automatic colour).
    int colorIndex(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    std::string& body() { return m_body; }
    // Appends a control word with an optional parameter.
    void word(std::string_view name);
    void word(std::string_view name, long long param);
    void text(std::string_view utf8) { appendEscaped(m_body, utf8); }
    // Appends bytes as hexadecimal digits in lines of 128.
    void hex(const std::uint8_t* data, std::size_t size);

    // The whole file: header (code page, font and colour tables, page set-up) then the body.
    std::string finish() const;

    // Escapes UTF-8 text: \ { } are quoted, tabs become \tab, characters above 0x7F \'hh or \uN.
    static void appendEscaped(std::string& out, std::string_view utf8);

private:
    std::vector<std::string> m_fonts;
    std::map<std::string, int> m_fontIndex;
    std::vector<std::uint32_t> m_colors;
    std::map<std::uint32_t, int> m_colorIndex;
    std::string m_body;
};
