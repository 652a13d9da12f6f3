/*
 * Expands the input as a formula, with its length choosing the second argument: 7 bytes give 1.
 */
#include "FuzzTarget.h"

#include "design/DesignFormula.h"

SV_FUZZ_TARGET(Formula)
{
    (void)expandFormula(fuzzText(data, size), static_cast<int>(size % 3));
    return 0;
}
