#include "FuzzTarget.h"

#include "common/TransferPackage.h"

SV_FUZZ_TARGET(TransferPackage)
{
    try {
        PackageLimits limits;
        limits.maxUnpackedBytes = 1 << 20; // keeps a run short; the limit itself is what is checked
        (void)TransferPackage::decode(std::vector<std::uint8_t>(data, data + size), "fuzz", limits);
    } catch (const StratavueError&) {
    }
    return 0;
}
