/*
 * Maps a priority choice to a nice value and applies it to this process, unless its priority is
 * already that high or higher.
 */
#include "monitor/runtime/ProcessPriority.h"

#include <cerrno>
#include <sys/resource.h>

int niceValueForPriority(int choice)
{
    switch (choice) {
    case 0:
        return -20;
    case 1:
        return -10;
    default:
        return 0;
    }
}

bool raiseProcessPriority(int choice)
{
    const int target = niceValueForPriority(choice);
    // A return of -1 is also a valid nice value, so only errno tells a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && current <= target)
        return true;
    return setpriority(PRIO_PROCESS, 0, target) == 0;
}
