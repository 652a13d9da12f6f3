/*
 * Prepares a program folder and a main window for tests of the monitor window that need no
 * controller process. The constructor builds the main window first, then writes the machine,
 * material and sensor files and the default machine setting, and last registers how the monitor's
 * host is made. A test then calls openMonitor() and works on the window it returns, setting the
 * link and status values by hand. Messages raised on the way are kept in the responder for the
 * test to read.
 */
#pragma once

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/MachineConfigFile.h"
#include "common/MonitorMaterialFile.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "common/SourceSensorFile.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/FakeSerialPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/SimulatorProcess.h"
#include "support/WindowClicks.h"
#include "support/MonitorTestHost.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

// The main window over a program folder whose default monitor machine M1 (optical monitoring) has
// the source material SiO2 with a monitor material; openMonitor() opens the monitor window.
class LayerWindowFixture : public ::testing::Test
{
protected:
    LayerWindowFixture()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        // With the timer off, no tick of the main window comes between a test's own steps.
        form->Timer1->setEnabled(false);
        form->show();
        const DataFolders& f = dataFolders();
        MachineConfigData machine;
        machine.opticalMonitor = "Yes";
        // The material's name must match the file written below in the material folder, just as M1
        // must match in the configuration, the sensor file and the setting.
        machine.sources.push_back({"Gun 1", "SiO2", 0x0000FF, 1.0, 1.0});
        writeMachineConfigRecords(f.MC_FilesFolder + "M1", assembleMachineConfigRecords(machine));
        writeMonitorMaterial(f.DM_MaterialFilesFolder + "SiO2", newMonitorMaterialRecords());
        std::filesystem::create_directories(f.DMMC_FilesFolder);
        writeSourceSensorFile(f.DMMC_FilesFolder + "M1.ssf", std::vector<TSourceSensorRecord>(32));
        changeSettingsFile(settingsFilePath(),
                           [](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, "M1"); });
        registerDepositionMonitor(form->registry(), [this] {
            return monitorTestHost(*form, wallClock, uniqueSocketName("nolink"),
                                   uniqueSocketName("nocompanion"));
        });
    }

    // Returns null when the top child is not a monitor window, so tests assert on the result
    // before using it.
    TFrmDEPMO* openMonitor()
    {
        form->DepositionMonitor1Click();
        return dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    }

    // Declared before the form, so the folder is destroyed after it and still exists while the
    // window closes.
    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock wallClock;
};
