#pragma once

#include <string>
#include <vector>

// The three item clients of the deposition monitor with their numbered groups and ordered item
// lists. An item is named by client, group and index (its position in the group's list); item IDs
// are matched exactly, case and blanks included. The simulator, the clients and the item list
// views all read these definitions.

enum class OpcClientKind
{
    Controller, // "Client": the controller's item server on this computer
    Companion,  // "Client2": the companion server on this computer
    Remote,     // "Client3": a companion server on another computer
};

struct OpcGroupDefinition
{
    int number = 0;
    int updateRateMs = 0;
    bool activeAtDesign = false;
    std::string dataChangeHandler; // empty when the group has none
    std::vector<std::string> itemIds;
};

struct OpcClientDefinition
{
    OpcClientKind kind = OpcClientKind::Controller;
    std::string name;       // "Client", "Client2", "Client3"
    std::string serverName; // the server's program identifier
    std::vector<OpcGroupDefinition> groups;
};

// The controller's item server and the companion server, as the clients name them.
inline constexpr const char* kControllerServerName = "EntivityStudioCE.OPCDA.1";
inline constexpr const char* kCompanionServerName = "srvVCX20.TVCX20.1";

// The definition of one client; built once, kept for the program's life.
const OpcClientDefinition& opcClientDefinition(OpcClientKind kind);

// The item IDs of one group; throws std::out_of_range for a group the client does not have.
const std::vector<std::string>& opcGroupItems(OpcClientKind kind, int group);

// The index of an item ID in a group's list, or -1 when the group does not hold it.
int opcItemIndex(OpcClientKind kind, int group, const std::string& itemId);
