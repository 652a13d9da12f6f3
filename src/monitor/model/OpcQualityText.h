#pragma once

#include <cstdint>
#include <string>

// The OPC quality byte as the monitor's item list shows it: "Bad ", "Uncertain " or "Good " with
// the substatus, then the limit ("limit ok", "limit low", "limit high", "limit const"). The full
// text; callers that store it cut it to 15 characters.
std::string OpcQualityText(std::uint8_t quality);
