#pragma once

#include <functional>
#include <ostream>
#include <utility>

struct MonitorState;
struct RunFlags;

// One of the run's flags as MonitorState keeps it: read anywhere as a plain value, written only by
// the phase machine's writer (and a test fixture's setter), so every change of it is checked
// against the run's transition table. Copying a whole state copies it.
template <class T>
class RunFlag
{
public:
    RunFlag() = default;
    RunFlag(const RunFlag&) = default;

    operator const T&() const { return m_value; }
    const T& value() const { return m_value; }

    friend bool operator==(const RunFlag& a, const RunFlag& b) { return a.m_value == b.m_value; }
    friend bool operator==(const RunFlag& a, const T& b) { return a.m_value == b; }
    friend std::ostream& operator<<(std::ostream& os, const RunFlag& f) { return os << f.m_value; }

private:
    explicit RunFlag(T value) : m_value(std::move(value)) {}
    RunFlag& operator=(const RunFlag&) = default;
    RunFlag& operator=(T value)
    {
        m_value = std::move(value);
        return *this;
    }

    // The state's own initial values and its copy assignment.
    friend struct MonitorState;
    // The phase machine's one writer of the flags.
    friend void storeRunFlags(MonitorState& state, RunFlags flags);
    // A test fixture's setter, which begins a test's run in any phase.
    friend void setRunFlags(MonitorState& state, const std::function<void(RunFlags&)>& edit);

    T m_value{};
};
