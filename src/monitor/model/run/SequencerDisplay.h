#pragma once

#include <string>

// The monitor window's side of the command sequencer: the few captions its blocks send to the
// controller and the displays it writes. The window implements it; tests record the calls.
class SequencerDisplay
{
public:
    virtual ~SequencerDisplay() = default;

    // The run's state panel (the optical-monitor test's layer end).
    virtual void showRunState(const std::string& text) = 0;
    // A command to the controller lost writes; the message names the command and the group.
    virtual void showCommandFailure(const std::string& message) = 0;
};
