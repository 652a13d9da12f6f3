#pragma once

#include "link/OpcClient.h"

// A group as a client keeps it from the catalogue's definition: its number and item IDs, the update
// rate and the active flag (the definition's until changed) and whether it exists on the server.
// The clients add how the group reaches their server.
class DefinedOpcGroup : public OpcGroup
{
public:
    explicit DefinedOpcGroup(const OpcGroupDefinition& definition)
        : m_definition(definition), m_rateMs(definition.updateRateMs), m_active(definition.activeAtDesign)
    {
    }

    int number() const override { return m_definition.number; }
    const std::vector<std::string>& itemIds() const override { return m_definition.itemIds; }
    int updateRateMs() const override { return m_rateMs; }
    void setUpdateRateMs(int rateMs) override { m_rateMs = rateMs; }
    bool isActive() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }
    bool isConnected() const override { return m_connected; }
    void disconnectFromServer() override { m_connected = false; }

protected:
    const OpcGroupDefinition& m_definition;
    int m_rateMs;
    bool m_active;
    bool m_connected = false;
};
