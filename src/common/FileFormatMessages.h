#pragma once

// The message readers of the typed record files show for a file of the wrong layout.
inline constexpr const char* kIncompatibleFileMessage =
    "The File that the Stratavue program attempts to open is not compatible with required format. "
    "Operation Canceled.";
