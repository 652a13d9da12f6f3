#pragma once

#include <string>
#include <string_view>

// Number texts never depend on the user's locale: "." is the decimal point and "," the thousands
// separator, whatever the C library or Qt were told.

// Formats a number with a spreadsheet pattern as the windows show them: "0", "0.00", "0.00000",
// "#,##0.00" (thousands separators), "0.00E+00" (scientific), "0.0%" (percent) or "General"/""
// (up to 15 significant digits, no trailing zeros). A value that rounds to zero has no sign.
// Scientific patterns write at least as many exponent digits as there are "0" after "E+"/"E-";
// "E+" always shows the exponent's sign, "E-" only a minus ("0.00E+0": 5.00E-4, 1.23E+3).
std::string formatNumber(double value, std::string_view pattern);

// A number with a fixed count of decimals, ties rounded away from zero; the sign stays as printf
// gives it ("-0.00" for a small negative value).
std::string formatFixed(double value, int decimals);

// Parses a whole text as a finite number: leading and trailing blanks allowed, an optional sign,
// digits with "." as decimal point and an optional exponent. Thousands separators are accepted only
// in their places ("1,234.5", never "1,5"); "nan", "inf", hexadecimal and out-of-range values are
// refused. Returns false and leaves value unchanged when the text is not such a number.
bool parseNumber(std::string_view text, double& value);

// Parses a whole text as a whole number written with digits only and an optional leading "-": no
// blanks, separators, decimal point or exponent. Returns false and leaves value unchanged otherwise.
bool parseWholeNumber(std::string_view text, long long& value);
