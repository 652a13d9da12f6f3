#pragma once

#include <string>
#include <string_view>

// Conversion between the Windows-1252 bytes of the files and UTF-8 text in memory.
std::string cp1252ToUtf8(std::string_view bytes);
// Characters that Windows-1252 cannot hold become '?'.
std::string utf8ToCp1252(std::string_view text);
// Appends the UTF-8 bytes of one code point.
void appendUtf8CodePoint(std::string& out, char32_t c);
