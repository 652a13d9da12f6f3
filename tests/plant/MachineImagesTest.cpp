/*
 * Checks how a machine picture is placed and how its JPEG data is decoded. Frames are worked out
 * from width and height alone, while the decoder gets a JPEG made in memory, then damaged forms of
 * it.
 */
#include "common/pictures/JpegDecoder.h"
#include "plant/MachineImageFrame.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

TEST(MachineImageFrame, FramesFollowTheAspectRatioUpToThreeToTwo)
{
    struct Case
    {
        int width, height;
        MachineImageFrame frame;
    };
    // Frames read left, top, width, height within 420 x 280 at (8, 10). For 500 x 1000 the height
    // 280 gives width 140, centred at 8 + (420 - 140) / 2 = 148.
    const Case cases[] = {
        {1000, 500, {8, 10, 420, 280}},   // wider than 3:2 is squeezed
        {600, 400, {8, 10, 420, 280}},    // exactly 3:2
        {500, 1000, {148, 10, 140, 280}}, // portrait
        {300, 300, {78, 10, 280, 280}},   // square
        {561, 560, {78, 10, 280, 280}},   // 280.5 rounds to the even 280
        {0, 10, {8, 10, 420, 280}},       // no picture: the empty frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutMachineImageFrame(c.width, c.height), c.frame) << c.width << "x" << c.height;
}

TEST(JpegDecoder, DecodesPicturesAndRefusesBrokenOnes)
{
    QImage image(40, 20, QImage::Format_RGB888);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG", 95));
    const std::vector<std::uint8_t> jpeg(bytes.begin(), bytes.end());

    const JpegDecodeResult good = decodeJpeg(jpeg);
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.image.width, 40);
    EXPECT_EQ(good.image.height, 20);
    ASSERT_EQ(good.image.rgb.size(), 40u * 20u * 3u);
    // JPEG is lossy, so colours are compared within 6 steps.
    EXPECT_NEAR(good.image.rgb[0], 200, 6);
    EXPECT_NEAR(good.image.rgb[1], 30, 6);

    const std::vector<std::uint8_t> truncated(jpeg.begin(),
                                              jpeg.begin() + static_cast<long>(jpeg.size() / 2));
    const std::vector<std::uint8_t> headerOnly(jpeg.begin(), jpeg.begin() + 20);
    const std::vector<std::uint8_t> notJpeg = {'P', 'N', 'G', 0, 1, 2, 3};
    // A refusal must bring an error text and no pixels, even where the header was readable.
    for (const auto* broken : {&truncated, &headerOnly, &notJpeg}) {
        const JpegDecodeResult result = decodeJpeg(*broken);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_TRUE(result.image.rgb.empty());
    }
    EXPECT_FALSE(decodeJpeg({}).ok);
}
