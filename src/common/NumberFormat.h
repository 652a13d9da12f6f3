#pragma once

#include <string>
#include <string_view>

// Formats a number with a spreadsheet pattern as the windows show them: "0", "0.00", "0.00000",
// "#,##0.00" (thousands separators), "0.00E+00" (scientific), "0.0%" (percent) or "General"/""
// (up to 15 significant digits, no trailing zeros).
std::string formatNumber(double value, std::string_view pattern);

// A number with a fixed count of decimals, ties rounded away from zero; the sign stays as printf
// gives it ("-0.00" for a small negative value).
std::string formatFixed(double value, int decimals);

// Parses a whole text as a number (leading and trailing blanks allowed, "." as decimal point,
// thousands separators "," allowed); returns false and leaves value unchanged when it is not one.
bool parseNumber(std::string_view text, double& value);
