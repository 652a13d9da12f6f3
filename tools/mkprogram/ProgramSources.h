#pragma once

#include "common/SettingsFile.h"
#include "core/vurazo/MaterialFile.h"

#include <filesystem>
#include <string>

// Readers of the readable sources of the program folder's binary files.

// The settings source: lines "records <count>" and "<slot> <field> <value>", field one of text
// (a value in double quotes), int, real or flag; "#" starts a comment. "${AppFolder}" in a text
// stands for the program folder (with a trailing "/"). Tallies are the record positions, the
// last record's the sum of the others. Throws StratavueError naming the line on a bad line.
SettingsFile settingsFromSource(const std::filesystem::path& source, const std::string& appFolder);

// A library entry source: the entry's dispersion formula, sampled into its n,k table over a
// wavelength grid, with the linear model for n and k. Keys, one per line:
//   formula <kind> <coefficients...>   (kinds below, wavelength in micrometres)
//     sellmeier A B1 C1 B2 C2 ...            n^2 = A + sum Bi l^2 / (l^2 - Ci)      Ci in um^2
//     sellmeier-resonance A B1 L1 B2 L2 ...  n^2 = A + sum Bi l^2 / (l^2 - Li^2)    Li in um
//     inverse-pole A B C                     n^2 = A + B / (l^2 - C)
//     cauchy A B C                           n = A + B / l^2 + C / l^4
//     constant n
//   k <value>                          constant extinction coefficient
//   grid <first nm> <last nm> <step nm>
//   range <min nm> <max nm>            validity range stored in the file
//   date <text>, time <text>           the save stamp
MaterialEntry materialFromSource(const std::filesystem::path& source);

// The refractive index of a source's formula at wavelengthUm (used for the table and in tests).
double formulaIndex(const std::string& kind, const std::vector<double>& coefficients, double wavelengthUm);
