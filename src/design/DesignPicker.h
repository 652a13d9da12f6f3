#pragma once

#include <string>
#include <vector>

struct DataFolders;

// The designs (*.svu of the design folder) whose layer materials on both sides all belong to the
// machine configuration `machineName`, named without extension and sorted. Every design file read
// is left read-only. A design file that cannot be read is left out. An empty machine name or a
// machine file that cannot be read lists nothing.
std::vector<std::string> designsForMachine(const DataFolders& folders, const std::string& machineName);

// The designs whose layer materials all are among `materials` (a design without layers always is),
// as designsForMachine lists them.
std::vector<std::string> designsUsingOnly(const DataFolders& folders,
                                          const std::vector<std::string>& materials);

// The source materials of the machine configuration `machineName` of the machine folder, sorted
// without regard to case (duplicates stay). The file's read-only attribute is cleared first and
// left so. Throws FileIoError, whose text names the machine, when the name is not a bare file name
// or the file is missing or cannot be read.
std::vector<std::string> pickerMachineMaterials(const DataFolders& folders, const std::string& machineName);

// The entries of `materials` that name a file of the deposition monitor's material folder (exact
// comparison), in their order.
std::vector<std::string> monitorMaterialsAmong(const DataFolders& folders,
                                               const std::vector<std::string>& materials);
