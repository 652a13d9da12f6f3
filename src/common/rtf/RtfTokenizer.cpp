/*
 * Turns RTF bytes into tokens on demand, moving one read position forward through the input. next
 * handles group braces and plain runs itself and passes what follows a backslash to readControl,
 * which may consume binary data or a Unicode fallback as well. A stack with one entry per open
 * group holds the fallback count and doubles as the nesting depth; when it empties, the document
 * is finished. Words and binary data in tokens are views into the input, so the input buffer must
 * outlive them.
 */
#include "common/rtf/RtfTokenizer.h"

#include "common/Cp1252.h"

namespace {

bool isLetter(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Returns -1 for a byte that is no hexadecimal digit, which lets the caller drop a malformed \'hh.
int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The length follows from the value, with six payload bits in each continuation byte: U+20AC
// becomes E2 82 AC. Surrogates are not filtered here; appendCodePoint deals with them first.
void appendUtf8CodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

RtfTokenizer::RtfTokenizer(std::span<const std::uint8_t> input, RtfLimits limits)
    : m_in(input), m_limits(limits)
{
}

void RtfTokenizer::fail(const std::string& message) const
{
    throw RtfFormatError("The rich-text file cannot be read: " + message + ".", {}, m_pos);
}

void RtfTokenizer::appendCodePoint(std::string& out, char32_t c)
{
    if (c >= 0xD800 && c <= 0xDBFF) {
        m_highSurrogate = c;
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
        if (m_highSurrogate == 0)
            return;
        c = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (c - 0xDC00);
    }
    m_highSurrogate = 0;
    appendUtf8CodePoint(out, c);
}

// Skips the fallback of a \uN: count characters, a \'hh or a control word each counting one;
// a group boundary ends the fallback early.
void RtfTokenizer::skipFallback(int count)
{
    while (count > 0 && m_pos < m_in.size()) {
        const std::uint8_t c = m_in[m_pos];
        if (c == '{' || c == '}')
            return;
        // Line ends are not part of the text, so they are passed over without using up the count.
        if (c == '\r' || c == '\n') {
            ++m_pos;
            continue;
        }
        if (c == '\\') {
            if (m_pos + 1 >= m_in.size())
                return;
            const std::uint8_t n = m_in[m_pos + 1];
            if (n == '\'') {
                // Steps over the backslash, the quote and two digits, stopping at the end of the
                // input if it is cut short.
                m_pos = std::min(m_pos + 4, m_in.size());
            } else if (isLetter(n)) {
                m_pos += 1;
                while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
                    ++m_pos;
                if (m_pos < m_in.size() && m_in[m_pos] == '-')
                    ++m_pos;
                while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9')
                    ++m_pos;
                // The single space that ends a control word belongs to it and is not counted as a
                // fallback character of its own.
                if (m_pos < m_in.size() && m_in[m_pos] == ' ')
                    ++m_pos;
            } else {
                m_pos += 2;
            }
        } else {
            ++m_pos;
        }
        --count;
    }
}

// Reads a control word or symbol after its backslash; true when it gave a token.
bool RtfTokenizer::readControl(RtfToken& token)
{
    if (m_pos >= m_in.size())
        fail("the file ends inside a control word");
    const std::uint8_t c = m_in[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        token.type = RtfTokenType::Text;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            token.text.assign(1, static_cast<char>(c));
            return true;
        case '~':
            token.text = "\xC2\xA0";
            return true;
        case '_':
            token.text = "-";
            return true;
        case '*':
            token.type = RtfTokenType::ControlWord;
            token.word = "*";
            return true;
        case '\r':
        case '\n':
            // A backslash before a line end is a paragraph mark.
            token.type = RtfTokenType::ControlWord;
            token.word = "par";
            return true;
        case '\'': {
            if (m_pos + 2 > m_in.size())
                fail("the file ends inside a hexadecimal character");
            const int hi = hexValue(m_in[m_pos]);
            const int lo = hexValue(m_in[m_pos + 1]);
            m_pos += 2;
            // Both digit positions are already consumed, so a malformed pair vanishes and does not
            // turn up as text.
            if (hi < 0 || lo < 0)
                return false;
            const char byte = static_cast<char>(hi * 16 + lo);
            token.text = cp1252ToUtf8(std::string_view(&byte, 1));
            return true;
        }
        default:
            return false; // \- \| \: and other symbols carry nothing for us
        }
    }
    const std::size_t start = m_pos;
    // A name stops after 32 letters; any further letters are read as plain text by the following
    // call.
    while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && m_pos - start < 32)
        ++m_pos;
    token.word = std::string_view(reinterpret_cast<const char*>(m_in.data()) + start, m_pos - start);
    bool negative = false;
    if (m_pos < m_in.size() && m_in[m_pos] == '-') {
        negative = true;
        ++m_pos;
    }
    long long value = 0;
    int digits = 0;
    while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
        // Digits past the tenth are consumed but not added, which keeps the value within long
        // long; the clamp below then brings it into int range.
        if (digits < 10)
            value = value * 10 + (m_in[m_pos] - '0');
        ++digits;
        ++m_pos;
    }
    // One space after the word or number is a delimiter; a second one would be text.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos;
    token.type = RtfTokenType::ControlWord;
    token.hasParam = digits > 0;
    if (value > 2147483647LL)
        value = 2147483647LL;
    token.param = static_cast<int>(negative ? -value : value);

    if (token.word == "bin") {
        const std::size_t length = token.param > 0 ? static_cast<std::size_t>(token.param) : 0;
        // Comparing with what is left, instead of adding length to the position, cannot overflow.
        if (length > m_limits.maxBinaryBytes || length > m_in.size() - m_pos)
            fail("a binary block is longer than the file allows");
        token.type = RtfTokenType::Binary;
        token.data = m_in.subspan(m_pos, length);
        // The raw bytes are jumped over unread, since braces or backslashes among them must not
        // count as RTF syntax.
        m_pos += length;
        return true;
    }
    if (token.word == "uc") {
        // Changes the innermost group only; closing that group brings the outer count back. The
        // word is still returned to the caller.
        if (!m_ucStack.empty())
            m_ucStack.back() = std::max(0, std::min(token.param, 16));
        return true;
    }
    if (token.word == "u" && token.hasParam) {
        int code = token.param;
        if (code < 0)
            code += 65536;
        token.type = RtfTokenType::Text;
        token.text.clear();
        // After a high surrogate the token's text is empty, so callers must accept empty Text
        // tokens.
        appendCodePoint(token.text, static_cast<char32_t>(std::max(0, std::min(code, 0xFFFF))));
        skipFallback(m_ucStack.empty() ? 1 : m_ucStack.back());
        return true;
    }
    return true;
}

RtfToken RtfTokenizer::next()
{
    RtfToken token;
    if (m_finished)
        return token;
    while (true) {
        // Reaching the end here is an error in either case, because a closed outermost group has
        // already returned through m_finished.
        if (m_pos >= m_in.size()) {
            if (!m_started)
                fail("the file holds no rich text");
            fail("the file ends inside a group");
        }
        const std::uint8_t c = m_in[m_pos];
        if (!m_started) {
            // Leading blanks are tolerated; anything else before the first group is not RTF.
            if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
                ++m_pos;
                continue;
            }
            if (c != '{')
                fail("the file does not begin with a group");
            m_started = true;
        }
        if (c == '{') {
            ++m_pos;
            if (static_cast<int>(m_ucStack.size()) >= m_limits.maxDepth)
                fail("groups are nested too deeply");
            // A new group inherits the fallback count of the one around it; the outermost starts
            // with 1.
            m_ucStack.push_back(m_ucStack.empty() ? 1 : m_ucStack.back());
            token.type = RtfTokenType::GroupStart;
            return token;
        }
        if (c == '}') {
            ++m_pos;
            // The stack cannot be empty here: the first token has to be an opening brace, and
            // closing the last group ends tokenizing.
            m_ucStack.pop_back();
            if (m_ucStack.empty())
                m_finished = true;
            token.type = RtfTokenType::GroupEnd;
            return token;
        }
        if (c == '\\') {
            ++m_pos;
            if (readControl(token))
                return token;
            // readControl may have set the type before finding nothing to report, so the token is
            // reset before the loop goes on.
            token = RtfToken{};
            continue;
        }
        if (c == '\r' || c == '\n' || c == 0) {
            ++m_pos;
            continue;
        }
        // A run of plain bytes up to the next special character.
        const std::size_t start = m_pos;
        while (m_pos < m_in.size()) {
            const std::uint8_t b = m_in[m_pos];
            if (b == '{' || b == '}' || b == '\\' || b == '\r' || b == '\n' || b == 0)
                break;
            ++m_pos;
        }
        token.type = RtfTokenType::Text;
        token.text =
            cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(m_in.data()) + start, m_pos - start));
        return token;
    }
}
