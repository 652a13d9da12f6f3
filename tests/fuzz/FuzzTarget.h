#pragma once

// One reader's fuzz entry point. Built for libFuzzer (SV_FUZZ_LIBFUZZER, clang only) the body is
// LLVMFuzzerTestOneInput; built into the ordinary test program it is registered under its name,
// so the suite can read every kept finding back through the same code.
//
//   SV_FUZZ_TARGET(Formula) { expandFormula(fuzzText(data, size), 0); return 0; }

#include "common/Errors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTargetEntry
{
    const char* name;
    FuzzEntry entry;
};

// Every target linked into this program, in no particular order.
std::vector<FuzzTargetEntry>& fuzzTargets();
bool registerFuzzTarget(const char* name, FuzzEntry entry);

#ifdef SV_FUZZ_LIBFUZZER
#define SV_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define SV_FUZZ_TARGET(name)                                                                           \
    static int fuzz##name(const std::uint8_t* data, std::size_t size);                                 \
    [[maybe_unused]] static const bool fuzz##name##Registered = registerFuzzTarget(#name, fuzz##name); \
    static int fuzz##name(const std::uint8_t* data, std::size_t size)
#endif

inline std::span<const std::uint8_t> fuzzBytes(const std::uint8_t* data, std::size_t size)
{
    return {data, size};
}

inline std::string fuzzText(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The input written to a file of this process (one per target and process, rewritten each run),
// for the readers that take a path: they are fuzzed through their real file reading.
std::filesystem::path fuzzFile(const char* target, const std::uint8_t* data, std::size_t size);
// A folder of this process for the target (created on first use, kept for the next input), for
// readers that look at a folder or write beside their file.
std::filesystem::path fuzzFolder(const char* target);
