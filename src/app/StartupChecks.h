#pragma once

#include "common/DataFolders.h"

#include <optional>
#include <string>

// The start-up checks of the program folder tree, without any window: each check names its error
// code and the message the start-up shows before the program ends.
struct StartupFailure
{
    std::string code; // "Err0003", ...; empty for the screen-resolution check
    std::string message;
};

// "The ' <word> ' <kind> has either changed the name, ... ERROR CODE = <code>. ..."
std::string missingItemMessage(const std::string& word, const std::string& kind, const std::string& code);

// Checks the folders and the settings file in their fixed order (Err0002 to Err0022); the first
// missing item is reported. The OPC server folder is not checked.
std::optional<StartupFailure> checkDataFolderTree(const DataFolders& folders);

// Checks that the help index page exists (Err0023).
std::optional<StartupFailure> checkHelpFile(const DataFolders& folders);

// The warning shown when the screen does not run at 96 pixels per inch.
std::string screenResolutionMessage();
// The resolution check: a failure with that warning and no code unless dpi is 96.
std::optional<StartupFailure> checkScreenResolution(int pixelsPerInch);

// Deletes the temporary files an earlier run may have left, numbers 1 to 99: the design reports
// "DERTF<n>.RTF" in the template folder and the optimization tables "OPTtbl<n>.DB/.PX/.VAL" in the
// table folder. Files that cannot be deleted are left silently. Every window target table
// "OPTtbl<n>" (any positive n) of the MaSuPADir table database is dropped as well when that alias is
// registered; the shared table OptData stays. The temporary files of saves killed before their
// rename are removed from every data folder.
void deleteTemporaryFiles(const DataFolders& folders);
