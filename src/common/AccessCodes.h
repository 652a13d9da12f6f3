#pragma once

// Access codes fixed in the program.
namespace AccessCodes {

// Typed with Enter after "Restore" on the accounts page, it resets the ADMIN name or password to
// the factory pair of the settings file.
inline constexpr const char* AdminRestoreCode = "7352";

// The password of every transfer package, the same for writing and reading (27 letters and
// digits).
inline constexpr const char* TransferPackagePassword = "MWBRNI6Un0SdIDNwRNnAjExUy1k";

// With an empty user name in the hardware password dialog, it grants service access: the Read
// buttons of the controller configuration pages.
inline constexpr const char* ServiceMasterPassword = "tuvelmideqa37286045";

} // namespace AccessCodes
