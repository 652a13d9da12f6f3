// Every input kept under tests/fuzz (the seeds and the findings of earlier runs) read back
// through its target: none may crash, hang or throw anything but the readers' own errors.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> contentOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, EveryKeptInputReadsBackThroughItsTarget)
{
    const fs::path root = SV_FUZZ_DIR;
    std::set<std::string> names;
    for (const FuzzTargetEntry& target : fuzzTargets())
        names.insert(target.name);
    // Every folder of kept inputs belongs to a target, so none is silently left unread.
    for (const char* kind : {"seeds", "regressions"}) {
        std::error_code ec;
        for (const auto& folder : fs::directory_iterator(root / kind, ec))
            if (folder.is_directory())
                EXPECT_EQ(names.count(folder.path().filename().string()), 1u) << folder.path();
    }
    int inputs = 0;
    for (const FuzzTargetEntry& target : fuzzTargets()) {
        for (const char* kind : {"seeds", "regressions"}) {
            std::error_code ec;
            for (const auto& file : fs::directory_iterator(root / kind / target.name, ec)) {
                const std::vector<std::uint8_t> bytes = contentOf(file.path());
                SCOPED_TRACE(file.path().string());
                EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0);
                ++inputs;
            }
        }
        // The empty input and a few bytes of every value, which every reader must refuse calmly.
        std::vector<std::uint8_t> all(256);
        EXPECT_EQ(target.entry(all.data(), 0), 0) << target.name;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<std::uint8_t>(i);
        EXPECT_EQ(target.entry(all.data(), all.size()), 0) << target.name;
    }
    EXPECT_EQ(names.size(), 24u);
    EXPECT_GT(inputs, 0);

    // The files the path readers were handed.
    const std::string ownSuffix = "_" + std::to_string(::getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sv_fuzz_", 0) == 0 && name.size() > ownSuffix.size() &&
            name.compare(name.size() - ownSuffix.size(), ownSuffix.size(), ownSuffix) == 0)
            fs::remove_all(entry.path(), ec);
    }
}

} // namespace
