#pragma once

#include "app/UStartup.h"

#include <QStringList>

#include <functional>
#include <memory>

class TMainForm;

struct EntryOptions
{
    QStringList arguments; // command-line arguments, without the program
    QString programFolder; // the folder of the program file
    QString instanceName = instanceServerName();
    int handOverTimeoutMs = HandOverTimeoutMs;
    std::function<void()> pause = [] { SplashPauseDefault(); };
    int pixelsPerInch = 0; // 0: the screen's

    static void SplashPauseDefault();
};

// What the start-up leaves for the message loop.
struct StartedProgram
{
    bool runAsProgram = true;               // false: a running instance took the command line
    std::unique_ptr<InstanceServer> server; // this start is the running instance
    std::unique_ptr<TMainForm> mainForm;    // null when start-up failed
    int splashSteps = 0;                    // progress steps the splash showed
};

// The entry sequence up to the message loop: single-instance decision, splash, main window with
// its start-up checks, the dialogs of the run with the splash's pauses, splash gone. The main
// window is created but not yet shown.
StartedProgram startProgram(const EntryOptions& options);

// Routes the material model's refusal of a library file ("not compatible with required format")
// to an error box; startProgram installs it before any window can load a material.
void installMaterialRefusalReporter();

// The whole program: startProgram, show the main window maximized, run the message loop.
int runProgram(const EntryOptions& options);
