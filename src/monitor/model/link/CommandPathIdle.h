#pragma once

#include <functional>

// The one path by which command blocks and uploads reach the controller, as a sequence that takes
// its turn on it sees it: the action runs once no block runs or waits before it and SequencerBusy
// is clear; the action sets SequencerBusy itself while its own stepping runs.
class CommandPathIdle
{
public:
    virtual ~CommandPathIdle() = default;
    virtual void whenIdle(std::function<void()> action) = 0;
};
