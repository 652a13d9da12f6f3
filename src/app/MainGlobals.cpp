/*
 * Holds the one MainGlobals instance, built on the first call.
 */
#include "app/MainGlobals.h"

MainGlobals& mainGlobals()
{
    static MainGlobals globals;
    return globals;
}
