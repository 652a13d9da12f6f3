/*
 * Sizes the row-by-row n and k tables and returns design and engine states to their initial
 * values. assign, reshape and resize clamp negative sizes to 0 and differ in what the entries hold
 * afterwards.
 */
#include "core/vurazo/DesignState.h"

#include <algorithm>
#include <memory>

void NkTable::assign(int rows, int cols)
{
    m_rows = std::max(rows, 0);
    m_cols = std::max(cols, 0);
    m_values.assign(static_cast<std::size_t>(m_rows) * m_cols, 0.0);
}

void NkTable::reshape(int rows, int cols)
{
    m_rows = std::max(rows, 0);
    m_cols = std::max(cols, 0);
    m_values.resize(static_cast<std::size_t>(m_rows) * m_cols);
}

void NkTable::resize(int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    // A second buffer is needed because a new column count shifts every row's offset: with 3
    // columns row 1 starts at 3, with 5 at 5.
    std::vector<double> values(static_cast<std::size_t>(rows) * cols, 0.0);
    const int keepRows = std::min(rows, m_rows);
    const int keepCols = std::min(cols, m_cols);
    for (int r = 0; r < keepRows; ++r)
        std::copy_n(m_values.begin() + static_cast<std::ptrdiff_t>(r) * m_cols, keepCols,
                    values.begin() + static_cast<std::ptrdiff_t>(r) * cols);
    m_values = std::move(values);
    m_rows = rows;
    m_cols = cols;
}

void NkTable::clear()
{
    m_values.clear();
    // clear() alone keeps the capacity.
    m_values.shrink_to_fit();
    m_rows = 0;
    m_cols = 0;
}

void resetDesignState(DesignState& state)
{
    // Built on the heap: the state is too large for a temporary on the stack.
    state = *std::make_unique<DesignState>();
}

void resetEngineState(EngineState& state)
{
    state = std::move(*std::make_unique<EngineState>());
}
