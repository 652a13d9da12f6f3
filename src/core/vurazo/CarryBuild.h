#pragma once

// The builds of the carried loops: with AVX-512 (8 points a step on a lossless stack, else 4), with
// AVX2 (4), on any processor (4). They differ only in rounding: the AVX builds may fuse a product
// and a sum into one multiply-add. Each caller names its build in its kernel workspace.
enum class CarryBuild
{
    Automatic, // the one SV_CARRY_BUILD names (avx512, avx2, baseline) where it runs, else the widest
    Avx512,
    Avx2,
    Baseline
};

// Whether this processor runs build b.
bool carryBuildRuns(CarryBuild b);

// The build a request runs: Automatic and builds this processor cannot run become the automatic
// choice, which is made once (from SV_CARRY_BUILD and the processor) and never changes.
CarryBuild effectiveCarryBuild(CarryBuild requested);
