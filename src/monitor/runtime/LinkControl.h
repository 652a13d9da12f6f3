#pragma once

// The control command's client lives with the link's socket side, which the simulator links too.
#include "link/socket/LinkControl.h"
