#pragma once

// The monitor's time source is the common clock (the simulator runs on the same one in-process).
#include "common/Clock.h"
