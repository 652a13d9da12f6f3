#pragma once

#include <utility>

// Runs a clean-up when the scope ends, whether it ends normally or by an exception.
template <typename F> class ScopeExit
{
public:
    explicit ScopeExit(F cleanUp) : m_cleanUp(std::move(cleanUp)) {}
    ~ScopeExit() { m_cleanUp(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_cleanUp;
};
