#pragma once

#include <string>

// The message for a design file of the wrong layout, naming the design (its file name without
// ".svu").
inline std::string incompatibleDesignFileMessage(const std::string& designName)
{
    return "The Design file ' " + designName +
           " ' that the Stratavue program attempts to open is not compatible with required format. "
           "Operation Canceled.";
}
