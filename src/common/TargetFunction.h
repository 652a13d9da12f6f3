#pragma once

#include <string>

// One Target Function of the target table.
struct TargetFunction
{
    double lambda = 0.0; // nm
    double aoi = 0.0;    // deg
    std::string type;    // "R [%]" or "T [%]"
    std::string polar;   // "Ave", "S" or "P"
    double target = 0.0;
    double toler = 0.0;
    double weight = 0.0;

    friend bool operator==(const TargetFunction&, const TargetFunction&) = default;
};
