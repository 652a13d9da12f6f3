#pragma once

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// RTF input that cannot be read: unbalanced or truncated groups, nesting past the limit, a \bin
// longer than the file or the limit.
class RtfFormatError : public FileFormatError
{
public:
    using FileFormatError::FileFormatError;
};

struct RtfLimits
{
    // Deepest group nesting accepted; word processors stay far below it.
    int maxDepth = 512;
    // Longest \bin block accepted (never more than what is left of the input).
    std::size_t maxBinaryBytes = std::size_t{32} << 20;
};

enum class RtfTokenType
{
    GroupStart,
    GroupEnd,
    ControlWord, // \word or \wordN; \* is reported as a control word named "*"
    Text,        // UTF-8: plain bytes and \'hh read as Windows-1252, \uN as the code point
    Binary,      // the bytes of a \binN block
    End
};

struct RtfToken
{
    RtfTokenType type = RtfTokenType::End;
    std::string_view word; // control word name
    bool hasParam = false;
    int param = 0;
    std::string text;                   // Text
    std::span<const std::uint8_t> data; // Binary
};

// Splits RTF bytes into tokens. Control symbols \\ \{ \} \~ \- \_ \| \: come as Text (the
// literal, a no-break space, nothing, a hyphen) except \* which comes as the control word "*".
// \ucN is followed per group: after \uN the tokenizer skips the N fallback characters itself.
// Line ends are dropped. Throws RtfFormatError on broken input; never reads past the buffer.
class RtfTokenizer
{
public:
    explicit RtfTokenizer(std::span<const std::uint8_t> input, RtfLimits limits = {});

    // The next token; End once the outermost group has closed (trailing bytes are ignored).
    RtfToken next();
    int depth() const { return static_cast<int>(m_ucStack.size()); }
    std::size_t offset() const { return m_pos; }

private:
    [[noreturn]] void fail(const std::string& message) const;
    bool readControl(RtfToken& token);
    void skipFallback(int count);
    void appendCodePoint(std::string& out, char32_t c);

    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    RtfLimits m_limits;
    std::vector<int> m_ucStack; // fallback count of each open group
    bool m_started = false;
    bool m_finished = false;
    char32_t m_highSurrogate = 0;
};

// UTF-8 text of one code point.
void appendUtf8CodePoint(std::string& out, char32_t c);
