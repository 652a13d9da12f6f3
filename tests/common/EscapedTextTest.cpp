#include "common/EscapedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapedText, ControlCharactersAndInvalidUtf8AreEscaped)
{
    using namespace std::string_literals;
    const struct
    {
        std::string in;
        std::string shown;
    } cases[] = {
        {"Deposit", "Deposit"},
        {"12,5 \xC3\x85/s \xE2\x82\xAC \xF0\x9F\x94\xA5", "12,5 \xC3\x85/s \xE2\x82\xAC \xF0\x9F\x94\xA5"}, // Å, €, 4 bytes
        {"1.5\0junk"s, "1.5\\x00junk"},
        {"a\tb\r\nc\x1B[2J\x7F", "a\\x09b\\x0D\\x0Ac\\x1B[2J\\x7F"},
        {"\xC2\x85next", "\\u0085next"},                     // C1 next line
        {"C:\\runs", "C:\\\\runs"},                          // a backslash cannot pass for an escape
        {"\xFF\xFE" "abc", "\\xFF\\xFEabc"},                 // not UTF-8 at all
        {"Caf\xE9", "Caf\\xE9"},                             // Windows-1252, not UTF-8
        {"\xC3", "\\xC3"},                                   // a sequence cut at the end
        {"\xC0\xAF", "\\xC0\\xAF"},                          // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                 // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},        // past U+10FFFF
        {"\x80x", "\\x80x"},                                 // a stray continuation byte
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escapedText(c.in), c.shown) << c.shown;
}

} // namespace
