/*
 * Judges numbers typed as text, without keeping any state. A loose character check accepts text
 * that may still grow into a number, a strict check parses the finished text and compares it with
 * its limits, and the refusal message is built from the strict check's verdict.
 */
#include "common/TypedNumberCheck.h"

#include "common/NumberFormat.h"

#include <cmath>

TypedNumber checkTypedNumber(std::string_view text, double minimum, double maximum)
{
    TypedNumber typed;
    // Looked for before parsing, so any text with a comma gets this verdict, even one that is no
    // number otherwise.
    if (text.find(',') != std::string_view::npos) {
        typed.verdict = TypedNumberVerdict::Comma;
        return typed;
    }
    double value = 0.0;
    // The verdict a new TypedNumber starts with stands for text that does not parse.
    if (!parseNumber(text, value))
        return typed;
    typed.value = value;
    // Both limits are allowed values. The parsed value is kept even when it is out of range.
    typed.verdict = value < minimum || value > maximum ? TypedNumberVerdict::OutOfRange : TypedNumberVerdict::Number;
    return typed;
}

// Unfinished text such as "", "-" or "1e" passes, while "1.2.3" and "1e2.5" fail. Commas pass too,
// leaving it to checkTypedNumber to name them.
bool typedNumberInProgress(std::string_view text)
{
    bool point = false, exponent = false;
    // Starting with a space lets a sign open the text; otherwise one may follow only a space or an
    // exponent letter, so "1e-5" passes and "1-5" does not.
    char previous = ' ';
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (digit || c == ' ' || c == ',') {
        } else if (c == '+' || c == '-') {
            if (previous != ' ' && previous != 'e' && previous != 'E')
                return false;
        } else if (c == '.') {
            if (point || exponent)
                return false;
            point = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent)
                return false;
            exponent = true;
        } else {
            return false;
        }
        previous = c;
    }
    return true;
}

// Returns an empty string when the entry is acceptable.
std::string typedNumberRefusal(std::string_view field, std::string_view text, double minimum, double maximum,
                               bool whole)
{
    const TypedNumber typed = checkTypedNumber(text, minimum, maximum);
    // A number is whole when it equals its own floor: -3 does, 2.5 does not.
    const bool notWhole = whole && typed.verdict == TypedNumberVerdict::Number && typed.value != std::floor(typed.value);
    if (typed.verdict == TypedNumberVerdict::Number && !notWhole)
        return {};
    std::string trimmed(text);
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    // For text of spaces only, the search finds nothing and npos + 1 wraps to 0, which is still a
    // valid position in the emptied string.
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    std::string fault;
    if (trimmed.empty())
        fault = "the entry is empty";
    else if (typed.verdict == TypedNumberVerdict::Comma)
        fault = "\"" + trimmed + "\" has a comma where a decimal point (.) belongs";
    else if (typed.verdict == TypedNumberVerdict::NotANumber)
        fault = "\"" + trimmed + "\" is not a number";
    else if (typed.verdict == TypedNumberVerdict::OutOfRange)
        fault = trimmed + " is outside the allowed range";
    else
        fault = trimmed + " is not a whole number";
    const std::string kind = whole ? "a whole number" : "a number";
    return std::string(field) + ": " + fault + ". It takes " + kind + " from " + formatNumber(minimum, "General") +
           " to " + formatNumber(maximum, "General") + ".";
}
