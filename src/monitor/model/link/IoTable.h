#pragma once

#include <array>

// The controller's three channel tables: its outputs, inputs and relays.
enum class IoTable
{
    Outputs,
    Inputs,
    Relays,
};

inline constexpr std::array<IoTable, 3> kIoTables = {IoTable::Outputs, IoTable::Inputs, IoTable::Relays};
