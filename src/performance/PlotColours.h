#pragma once

#include "performance/PlotState.h"

#include <string>
#include <vector>

// Colour names as the plot layout stores them: the standard names ("clRed", "clNavy", ...) and
// otherwise "$00BBGGRR" in hexadecimal. Colours are 0x00BBGGRR values.

// The name of a colour: its standard name, else "$" and eight hexadecimal digits.
std::string colourName(ColorRef colour);
// The colour of a name: a standard name, or "$" / "0x" hexadecimal, or a decimal number. Returns
// false and leaves colour unchanged for any other text.
bool colourFromName(const std::string& name, ColorRef& colour);
// The standard colour names in their usual order.
std::vector<std::string> standardColourNames();
