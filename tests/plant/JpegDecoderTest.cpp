// The decoder through libjpeg: an error in the middle of the data returns with everything the
// decoder allocated released, and a picture's declared size is bounded before its data is read.
#include "common/pictures/JpegDecoder.h"

#include "common/Progress.h"

#include "support/ManyScanJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Allocations through operator new on this thread while a test watches: how many are still held,
// and a limit on one request above which it fails as on a machine without that much memory.
struct AllocationWatch
{
    static inline thread_local bool watching = false;
    static inline thread_local long held = 0;
    static inline thread_local std::size_t limit = SIZE_MAX;

    AllocationWatch(std::size_t largest = SIZE_MAX)
    {
        held = 0;
        limit = largest;
        watching = true;
    }
    ~AllocationWatch() { watching = false; }
};

std::vector<std::uint8_t> jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return {bytes.begin(), bytes.end()};
}

// A picture of noise, so that its data is long and a cut falls in the middle of the rows.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() & 0xffffffu);
    return image;
}

// The same stream with the frame header's declared height and width replaced.
std::vector<std::uint8_t> declaring(std::vector<std::uint8_t> jpeg, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

} // namespace

void* operator new(std::size_t size)
{
    if (AllocationWatch::watching) {
        if (size > AllocationWatch::limit)
            throw std::bad_alloc();
        ++AllocationWatch::held;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    if (p != nullptr && AllocationWatch::watching)
        --AllocationWatch::held;
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

TEST(JpegDecoder, AnErrorInTheRowsReleasesEverythingTheDecoderHeld)
{
    const std::vector<std::uint8_t> whole = jpegOf(noise(64, 64));
    for (const double kept : {0.3, 0.6, 0.9}) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + long(double(whole.size()) * kept));
        std::vector<std::uint8_t> corrupt = whole;
        for (std::size_t i = std::size_t(double(whole.size()) * kept); i < whole.size() - 2; i += 7)
            corrupt[i] = 0xFF;
        const std::vector<std::uint8_t>* const inputs[] = {&cut, &corrupt};
        for (const auto* broken : inputs) {
            long held = 0;
            {
                AllocationWatch watch;
                {
                    const JpegDecodeResult result = decodeJpeg(*broken);
                    EXPECT_FALSE(result.ok) << kept;
                    EXPECT_FALSE(result.error.empty());
                    EXPECT_TRUE(result.image.rgb.empty());
                }
                held = AllocationWatch::held;
            }
            EXPECT_EQ(held, 0) << "left allocated after a picture cut at " << kept;
        }
    }
    // The whole picture still decodes and holds only its pixels.
    const JpegDecodeResult good = decodeJpeg(whole);
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.image.rgb.size(), 64u * 64u * 3u);
}

TEST(JpegDecoder, APictureDeclaringMoreThanCanBeShownIsRefusedBeforeDecoding)
{
    const std::vector<std::uint8_t> small = jpegOf(noise(16, 16));
    struct Case
    {
        std::uint16_t width, height;
        bool ok;
    };
    // 286 bytes that declare 65000 x 65000 pixels would claim 12 GB; the bound is well below
    // that and well above any picture a frame shows.
    const Case cases[] = {{65000, 65000, false}, {20000, 20000, false}, {65000, 1000, false}, {4000, 3000, true}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = declaring(small, c.width, c.height);
        AllocationWatch watch(256u << 20); // no single request of more than 256 MB
        JpegDecodeResult result;
        EXPECT_NO_THROW(result = decodeJpeg(bytes)) << c.width << " x " << c.height;
        EXPECT_FALSE(result.ok);
        if (!c.ok)
            EXPECT_NE(result.error.find(std::to_string(c.width) + " x " + std::to_string(c.height)),
                      std::string::npos)
                << result.error;
        else
            EXPECT_EQ(result.error.find(" x "), std::string::npos) << result.error; // only the data is short
    }
}

// A picture of several scans keeps all its coefficients while it decodes: two bytes per sample on
// top of its pixels. Declared at 8000 x 8000 pixels (within the pixel bound), such a picture needs
// 550 MB and is refused by the memory bound before anything is decoded; a baseline picture of the
// same size needs only its 183 MB of pixels.
TEST(JpegDecoder, APictureNeedingMoreMemoryThanTheBoundIsRefusedByItsMemory)
{
    const JpegDecodeResult progressive = decodeJpeg(declaring(manyScanJpeg(16, 16), 8000, 8000));
    EXPECT_FALSE(progressive.ok);
    EXPECT_EQ(progressive.error,
              "Picture of 8000 x 8000 pixels needs 550 MB to decode, more than the 512 MB a picture may take");
    const JpegDecodeResult baseline = decodeJpeg(declaring(jpegOf(noise(16, 16)), 8000, 8000));
    EXPECT_FALSE(baseline.ok);
    EXPECT_EQ(baseline.error.find("Picture of"), std::string::npos) << baseline.error; // only the data is short
}

TEST(JpegDecoder, APictureOfManyScansIsRefusedByItsWorkAndReportsItsProgress)
{
    // 2090 scans of 1000 x 1000 pixels pass the work bound at scan 1025; the same scans of a
    // small picture stay within it and decode.
    const std::vector<std::uint8_t> large = manyScanJpeg(1000, 1000);
    ASSERT_EQ(jpegScanCount(large), 2090);
    std::vector<int> reports;
    Progress progress([&reports](const Progress::Value& v) { reports.push_back(v.step); });
    const JpegDecodeResult refused = decodeJpeg(large, &progress);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Picture of 1000 x 1000 pixels in 1025 or more scans is more work to decode than "
                             "the 1024 million pixels times scans that can be shown");
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_LT(reports.back(), 900); // still reading scans when refused

    reports.clear();
    const JpegDecodeResult small = decodeJpeg(manyScanJpeg(64, 48), &progress);
    ASSERT_TRUE(small.ok) << small.error;
    EXPECT_EQ(small.image.width, 64);
    EXPECT_EQ(small.image.rgb.size(), 64u * 48u * 3u);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1000);
}

TEST(JpegDecoder, ACancelStopsTheDecodeAtItsNextRow)
{
    const std::vector<std::uint8_t> jpeg = manyScanJpeg(256, 256);
    int reportsAfterCancel = 0;
    Progress progress;
    progress.setListener([&](const Progress::Value& v) {
        if (progress.cancelRequested())
            ++reportsAfterCancel;
        if (v.step >= 300)
            progress.requestCancel();
    });
    const JpegDecodeResult result = decodeJpeg(jpeg, &progress);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "Canceled");
    EXPECT_TRUE(result.image.rgb.empty());
    EXPECT_EQ(reportsAfterCancel, 0);
}
