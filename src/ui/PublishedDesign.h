#pragma once

#include "core/vurazo/DesignState.h"

// The program's one published design: what the design windows publish, and the plot request they
// make, for the plot windows and the main window to read. Computations never read it: they take
// a copy into their own engine state. Tests put it back with resetDesignState(designState()).
DesignState& designState();
