#pragma once

#include "common/MonitorMaterialFile.h"

#include <array>
#include <string>
#include <vector>

struct DataFolders;

// The references to a monitor material that a change of it may break: run sheets whose design
// deposits it and other materials whose co-deposition roles name it.

// Run sheets (*.rst of the run-sheet folder, names without ".rst", sorted) made for `machine`
// (header of record 2) whose design (header of record 1) has `material` on one of its first-side
// layers. Each design file looked at is left read-only. Throws FileIoError when a run sheet or a
// design cannot be read.
std::vector<std::string> runSheetsUsingMaterial(const DataFolders& folders, const std::string& machine,
                                                const std::string& material);

// The materials among `checkedMaterials` (in order, `material` itself skipped) one of whose four
// sensor roles equals `material`. Files are read without the tally check.
std::vector<std::string> coDepositionDependents(const DataFolders& folders,
                                                const std::vector<std::string>& checkedMaterials,
                                                const std::string& material);

// Turns each material into a single-material deposition: empty sensor roles, toolings "100.0";
// every other byte of meaning, the tallies included, is written back as read.
void resetToSingleMaterial(const DataFolders& folders, const std::vector<std::string>& materials);

// The four sensor roles of a material's records (records 1 to 4); empty when absent.
std::array<std::string, 4> sensorRoles(const std::vector<TDMMaterialRecord>& records);
bool rolesDefineCoDeposition(const std::array<std::string, 4>& roles);
