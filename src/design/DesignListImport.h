#pragma once

#include <optional>
#include <string>
#include <vector>

class TFrmDES;

// Fills the first side of the design window from the lines of a design list CSV file (material,
// physical thickness [nm] a line). Every line is checked first: a material of the window's list
// (exact name) that covers the design wavelength and the X-axis range, and a thickness number.
// On the first bad line, or for more lines than the first side holds, returns the message and
// leaves the design unchanged. Otherwise the first side is replaced (an empty list clears it),
// the thickness unit becomes "Physical Thickness [nm]" and each layer gets n, k and all three
// thicknesses at the design wavelength and angle.
std::optional<std::string> importDesignList(TFrmDES& design, const std::vector<std::string>& lines);
