#pragma once

#include "app/TMainForm.h"
#include "common/DataFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsSlots.h"
#include "monitor/model/Clock.h"
#include "monitor/model/MonitorState.h"
#include "monitor/process/TFrmDEPMO.h"
#include "ui/ChildRegistry.h"
#include "ui/FormTimer.h"
#include "ui/MessageHelper.h"

#include "support/FakeSerialPort.h"
#include "support/FreeTcpPort.h"
#include "support/ProgramFolderCopy.h"
#include "support/RunSheetFixture.h"
#include "support/SimulatorProcess.h"
#include "support/MonitorTestHost.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// The run-sheet fixture's files in the data folders of a program folder copy and the main window
// over them, with the monitor window registered on a controller socket and probe port of the test's
// own; designs and run sheets written after construction go to the program's folders.
class MonitorOverFixture : public RunSheetFixture
{
protected:
    MonitorOverFixture()
    {
        environment.programFolder = folder.root();
        form = std::make_unique<TMainForm>(environment);
        form->Timer1->setEnabled(false);
        form->show();
        moveInto(dataFolders());
        registerDepositionMonitor(form->registry(), [this] {
            MonitorWindowHost host =
                monitorTestHost(*form, clock, socket, uniqueSocketName("companion"), probePort);
            if (adjustHost)
                adjustHost(host);
            return host;
        });
    }

    void setDefaultMonitorMachine(const std::string& name)
    {
        changeSettingsFile(settingsFilePath(),
                           [&](SettingsFile& s) { s.setText(SettingsSlot::DepMonDefaultMachine, name); });
    }

    // Tools > Deposition Monitor; the monitor window or null when it did not open.
    TFrmDEPMO* openMonitorWindow()
    {
        form->DepositionMonitor1Click();
        return dynamic_cast<TFrmDEPMO*>(form->registry().topChild());
    }

    // Runs the event loop until `done` holds while RESET and the command blocks step on: it fails
    // only when neither has made a step for `stallMs` of wall time (the sequence's longest wait, for
    // the server program, is 10 s of the monitor's clock), so a busy machine makes it slower, never
    // wrong.
    static bool untilResetEnds(TFrmDEPMO& monitor, const std::function<bool()>& done, int stallMs = 30000)
    {
        const MonitorState& state = monitor.state();
        const auto step = [&state] { return std::pair(state.ResetStep, state.CommandStep); };
        for (auto last = step();; last = step()) {
            if (!waitUntil([&] { return done() || step() != last; }, stallMs))
                return false;
            if (done())
                return true;
        }
    }
    static bool untilResetEnds(TFrmDEPMO& monitor)
    {
        return untilResetEnds(monitor, [&monitor] { return !monitor.state().ResetInProgress; });
    }

    ProgramFolderCopy folder;
    RecordingMessageResponder messages;
    MainFormEnvironment environment;
    std::unique_ptr<TMainForm> form;
    WallClock clock;
    QString socket = uniqueSocketName("monitor");
    std::uint16_t probePort = freeTcpPort();
    // Changes to the monitor window's host, made when the window opens.
    std::function<void(MonitorWindowHost&)> adjustHost;
};
