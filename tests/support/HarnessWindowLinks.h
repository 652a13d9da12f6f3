#pragma once

// The links a monitor window takes from the program's runtime, here the deterministic harness's:
// the window over the harness's session, on the harness's clock.
#include "support/DeterministicRun.h"

#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/runtime/MonitorWindowLinks.h"

#include <filesystem>
#include <string>

// A window reads the program's settings from its data folders: the program folder's settings file
// there, with `machine` as the monitor's default machine.
inline void giveWindowTheProgramSettings(const DataFolders& folders, const std::string& machine)
{
    setDataFolders(folders);
    const std::filesystem::path settings = std::filesystem::path(folders.SettingsFolder) / "Stvuinf.svx";
    std::filesystem::copy_file(std::filesystem::path(deriveDataFolders(SV_PROGRAM_DIR).SettingsFolder) /
                                   "Stvuinf.svx",
                               settings, std::filesystem::copy_options::overwrite_existing);
    changeSettingsFile(settings,
                       [&](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, machine); });
}

class HarnessWindowLinks : public MonitorWindowLinks
{
public:
    explicit HarnessWindowLinks(DeterministicRun& run) : m_run(run) {}
    MonitorSession& session() override { return m_run.session; }
    OpcClient& controller() override { return m_run.controllerClient; }
    ProcessCheck& processes() override { return m_run.processCheck(); }
    SerialPort& serialPort() override { return m_run.port; }
    HostCheck& watchdogCheck() override { return m_run.networkCheck(); }
    // The harness drives the session and owns the links: nothing to stop.
    void stop() override {}

private:
    DeterministicRun& m_run;
};
