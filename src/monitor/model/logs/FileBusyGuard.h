#pragma once

#include "monitor/model/MonitorState.h"

// Holds the monitor's DMFileBusy while a file is read or written, so that the jobs sharing the file
// wait, and clears it on every way out.
class FileBusyGuard
{
public:
    explicit FileBusyGuard(MonitorState& state) : m_state(state) { m_state.DMFileBusy = true; }
    ~FileBusyGuard() { m_state.DMFileBusy = false; }
    FileBusyGuard(const FileBusyGuard&) = delete;
    FileBusyGuard& operator=(const FileBusyGuard&) = delete;

private:
    MonitorState& m_state;
};
