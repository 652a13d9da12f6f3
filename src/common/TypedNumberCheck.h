#pragma once

#include <string>
#include <string_view>

// The verdict on a number typed into a bounded numeric field: a decimal point only (a comma is
// never read as one, nor dropped), and the value within the field's range. The field keeps its old
// value and says why whenever the verdict is not Number.
enum class TypedNumberVerdict
{
    Number,
    Comma,      // "5,5": a comma where the field expects a decimal point
    OutOfRange, // a number outside [minimum, maximum]
    NotANumber
};

struct TypedNumber
{
    TypedNumberVerdict verdict = TypedNumberVerdict::NotANumber;
    double value = 0.0;
};

TypedNumber checkTypedNumber(std::string_view text, double minimum, double maximum);

// Whether a partly typed text can still grow into a number: blanks, a leading sign, digits, one
// decimal point, an exponent; a comma too, so that the field can say it is not a decimal point
// instead of dropping the key.
bool typedNumberInProgress(std::string_view text);

// The message for a number typed into a field or a cell that does not take it, naming the field
// (for a cell its column and row) and what it takes; empty when the text is a number it takes.
// `whole` asks for a whole number.
//   "Lambda [nm], row 3: "abc" is not a number. It takes a number from 1 to 100000."
std::string typedNumberRefusal(std::string_view field, std::string_view text, double minimum, double maximum,
                               bool whole = false);
