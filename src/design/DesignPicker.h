#pragma once

#include <string>
#include <vector>

struct DataFolders;

// The designs (*.svu of the design folder) whose layer materials on both sides all belong to the
// machine configuration `machineName`, named without extension and sorted. Every design file read
// is left read-only. A design file that cannot be read is left out. An empty machine name or a
// machine file that cannot be read lists nothing.
std::vector<std::string> designsForMachine(const DataFolders& folders, const std::string& machineName);
