#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Record bytes put together by hand from the logs' offset tables, independent of the program's
// record descriptions.
static_assert(std::endian::native == std::endian::little);

struct GoldenBytes
{
    std::vector<std::uint8_t> bytes;

    explicit GoldenBytes(std::size_t size) : bytes(size, 0) {}
    GoldenBytes& f64(std::size_t offset, double v)
    {
        std::memcpy(bytes.data() + offset, &v, 8);
        return *this;
    }
    GoldenBytes& i32(std::size_t offset, std::int32_t v)
    {
        std::memcpy(bytes.data() + offset, &v, 4);
        return *this;
    }
    // A short string: the length byte, then the Windows-1252 characters.
    GoldenBytes& text(std::size_t offset, const std::string& cp1252)
    {
        bytes[offset] = static_cast<std::uint8_t>(cp1252.size());
        std::memcpy(bytes.data() + offset + 1, cp1252.data(), cp1252.size());
        return *this;
    }
};

// 7 March 2009 14:05:09 as the logs store it.
inline constexpr double kGoldenStamp = 39879.0 + 50709.0 / 86400.0;

// A data record of the Part's table: every field a distinct value.
inline std::vector<std::uint8_t> goldenDataRecord()
{
    GoldenBytes g(152);
    g.f64(0, kGoldenStamp).i32(8, 5'999'123).i32(12, 0).i32(16, 5'100'000).i32(20, 3'200'001);
    g.f64(24, 2.5e-6).f64(32, 12.5).f64(40, 7.25).f64(48, 3.5).f64(56, 1.234).f64(64, 87.5);
    g.f64(72, 3.5).f64(80, 0.5).f64(88, 0.25).f64(96, 41.0).f64(104, 12.0).f64(112, 0.0);
    g.i32(120, 1).i32(124, 7).i32(128, 1);
    g.text(132, "R\xC4"
                "2009-03-07-01"); // 15 characters, one of them A-umlaut
    return g.bytes;
}

inline std::vector<std::uint8_t> goldenEventRecord(const std::string& stateTime = "01:02:06")
{
    GoldenBytes g(112);
    g.text(0, "Deposit")
        .text(37, "R\xC4"
                  "2009-03-07-01")
        .i32(76, 7)
        .f64(80, kGoldenStamp);
    g.text(88, stateTime).text(97, "100:00:0");
    return g.bytes;
}
