#include "common/TypedNumberCheck.h"

#include "common/NumberFormat.h"

TypedNumber checkTypedNumber(std::string_view text, double minimum, double maximum)
{
    TypedNumber typed;
    if (text.find(',') != std::string_view::npos) {
        typed.verdict = TypedNumberVerdict::Comma;
        return typed;
    }
    double value = 0.0;
    if (!parseNumber(text, value))
        return typed;
    typed.value = value;
    typed.verdict = value < minimum || value > maximum ? TypedNumberVerdict::OutOfRange : TypedNumberVerdict::Number;
    return typed;
}

bool typedNumberInProgress(std::string_view text)
{
    bool point = false, exponent = false;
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
