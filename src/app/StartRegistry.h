#pragma once

#include "common/DataFolders.h"

class QSettings;

// The per-start registry values: first access time (kept), number of executions (counted up), last
// access time and the main folder paths. They are written under the machine-wide key first and
// then under the user's key ("Ulmar Vurazo" / "Stratavue" / group "Stratavue V2.5"). Nothing in
// the program reads them back; a key that cannot be written is skipped silently.
void writeStartRegistryValues(const DataFolders& folders);

// Writes the values into one open key (its current group). A stored execution count that is not a
// number ends the writing of that key's remaining values.
void writeStartRegistryValues(QSettings& key, const DataFolders& folders);
