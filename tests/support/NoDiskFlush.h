#pragma once

// The flush that tests and benchmarks give the logs and the simulator's state file: the data stays
// with the operating system, which a test never needs past its end, so a run's time is the code's
// and not the disk's.
inline int noDiskFlush(int /*fd*/)
{
    return 0;
}
