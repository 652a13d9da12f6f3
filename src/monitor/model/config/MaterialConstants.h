#pragma once

#include <string>
#include <vector>

// The library of material constants (table DepMoCon of the material tables): formula, name,
// density and Z-ratio, keyed by formula. The monitor's grid and navigator read and edit it;
// nothing copies the values into a material.

struct MaterialConstant
{
    std::string formula; // at most 20 characters, required, unique
    std::string name;    // at most 40 characters
    double density = 0.0;
    double zRatio = 0.0;
};

inline constexpr const char* kMaterialConstantsTable = "DepMoCon";

// In formula order. Throws FileIoError when the table cannot be read.
std::vector<MaterialConstant> readMaterialConstants();
// Adds a record; throws StratavueError for an empty formula, FileIoError when the formula exists.
void addMaterialConstant(const MaterialConstant& constant);
// Replaces the record of `formula`; false when there is none.
bool updateMaterialConstant(const std::string& formula, const MaterialConstant& constant);
bool deleteMaterialConstant(const std::string& formula);
// Drops the table and creates it empty with its four fields.
void recreateMaterialConstantsTable();
// A density or Z-ratio as the grid shows it ("0.000").
std::string materialConstantText(double value);
