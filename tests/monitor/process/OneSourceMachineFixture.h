#pragma once

// A program folder with a default monitor machine "M1" of one source (material MAT1, no optical
// monitor) and its source/sensor assignment, and the main window over it; the monitor it opens
// talks to the simulator on a socket of the test's own. `get` and `set` reach that simulator's items.
#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/SourceSensorFile.h"
#include "monitor/model/Clock.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/MonitorTestHost.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OneSourceMachineFixture : public ::testing::Test
{
protected:
    // `assignment` is the machine's source/sensor file (32 records); `beforeStart` may change the
    // program folder's settings file before the main window reads it.
    explicit OneSourceMachineFixture(
        const char* socketPrefix,
        std::vector<TSourceSensorRecord> assignment = std::vector<TSourceSensorRecord>(32),
        const std::function<void(SettingsFile&)>& beforeStart = {})
        : socket(uniqueSocketName(socketPrefix))
    {
        environment.programFolder = folder.root();
        if (beforeStart)
            changeSettingsFile(std::filesystem::path(folder.root().toStdString()) / "zavi" / "Stvuinf" /
                                   "Stvuinf.svx",
                               beforeStart);
        form = std::make_unique<TMainForm>(environment);
        // The menu timer's configuration check needs the configuration upload; the tests stand in.
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "No";
        machine.sources.push_back({"Gun 1", "MAT1", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
        writeMonitorMaterial(f.DM_MaterialFilesFolder + "MAT1", newMonitorMaterialRecords());
        std::filesystem::create_directories(f.DMMC_FilesFolder);
        // The machine's assignment on the monitor's side: Connect loads it from this file.
        writeSourceSensorFile(f.DMMC_FilesFolder + "M1.ssf", assignment);
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, clock, socket, uniqueSocketName("companion"), probePort);
        });
    }

    std::string get(const std::string& id) const
    {
        return SimulatorProcess::controlRun({"get", QString::fromStdString(id)}, socket)
            .output.trimmed()
            .toStdString();
    }
    void set(const std::string& id, const std::string& value) const
    {
        SimulatorProcess::controlRun({"set", QString::fromStdString(id), QString::fromStdString(value)},
                                     socket);
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock clock;
    QString socket;
    std::uint16_t probePort = 0;
};
