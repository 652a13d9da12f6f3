#pragma once

// Access codes fixed in the program.
namespace AccessCodes {

// Typed with Enter after "Restore" on the accounts page, it resets the ADMIN name or password to
// the factory pair of the settings file.
inline constexpr const char* AdminRestoreCode = "7352";

} // namespace AccessCodes
