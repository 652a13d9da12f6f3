#pragma once

#include <string>

class GridSheet;
class DesignDataSheet;

// The comparison of Check_File_Changes: true when the design differs from its saved state in
// rows 1-12 (numbers, exactly), rows 14-18, the layer counts and the number of coated sides
// (integers; the design file keeps the sides), the formulas, their symbol rows and the media
// (texts), or in a layer of either side (material and flag as text; n, k and the three
// thicknesses rounded to 5 decimal places). Row 13, the overlay rows, the targets and the
// electric-field rows are not compared.
bool designDiffersFromSaved(const DesignDataSheet& data, const GridSheet& firstSide,
                            const GridSheet& secondSide, const GridSheet& savedState);

// The save question shown when the design differs: "Do you want to save the changes you made to the
// Design ' <caption> ' ?"
std::string saveChangesQuestion(const std::string& caption);
