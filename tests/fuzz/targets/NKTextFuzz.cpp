/*
 * Parses the input from a file and words the message for whichever result code comes back.
 */
#include "FuzzTarget.h"

#include "materials/NKTextImport.h"

SV_FUZZ_TARGET(NKText)
{
    NKImportData imported;
    const int result = ParseNKTextFile(fuzzFile("NKText", data, size).string(), imported);
    (void)nkImportMessage(result, "fuzz.txt", imported);
    return 0;
}
