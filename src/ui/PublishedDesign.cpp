/*
 * Creates the shared design state on the heap at first call.
 */
#include "ui/PublishedDesign.h"

#include <memory>

DesignState& designState()
{
    static const std::unique_ptr<DesignState> state = std::make_unique<DesignState>();
    return *state;
}
