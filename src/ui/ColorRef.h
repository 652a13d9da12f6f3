#pragma once

#include <cstdint>

// A colour as a 0x00BBGGRR value: 255 is red, 0xFF0000 blue.
using ColorRef = std::uint32_t;
