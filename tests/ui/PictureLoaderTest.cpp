#include "ui/PictureLoader.h"

#include "support/ManyScanJpeg.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// The headers of a 24-bit BMP file declaring width x height pixels, without the pixels.
QByteArray bmpDeclaring(qint32 width, qint32 height)
{
    QByteArray bytes(54, '\0');
    const auto put32 = [&bytes](int at, quint32 value) { qToLittleEndian(value, bytes.data() + at); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    put32(10, 54);  // pixel data offset
    put32(14, 40);  // info header size
    put32(18, quint32(width));
    put32(22, quint32(height));
    qToLittleEndian(quint16(1), bytes.data() + 26);  // planes
    qToLittleEndian(quint16(24), bytes.data() + 28); // bits per pixel
    return bytes;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

QSize fitIn420x280(QSize natural)
{
    return natural.scaled(420, 280, Qt::KeepAspectRatio);
}

} // namespace

// What a report and a machine page get for pictures at and past the bounds: a refusal names the
// bound passed before anything is decoded; a large picture within them comes whole and scaled.
TEST(PictureLoader, ReadPictureRefusesByTheBoundPassedAndScalesWhatItShows)
{
    const QTemporaryDir dir;
    const QString huge = write(dir, "huge.bmp", bmpDeclaring(9000, 9000));
    LoadedPicture picture = readPicture(huge, {});
    EXPECT_FALSE(picture.ok);
    EXPECT_EQ(picture.message, "Cannot read the picture " + huge.toStdString() +
                                   ": Picture of 9000 x 9000 pixels is larger than the 64 million pixels that "
                                   "can be shown.");

    const QString text = write(dir, "notes.png", "no picture at all");
    picture = readPicture(text, {});
    EXPECT_FALSE(picture.ok);
    EXPECT_TRUE(picture.undecodable);
    EXPECT_EQ(picture.message.rfind("Cannot read the picture " + text.toStdString() + ": ", 0), 0u)
        << picture.message;

    // Machine pages take JPEG files only.
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const QString png = write(dir, "small.png", encoded(small, "PNG"));
    picture = readPicture(png, {PictureRequest::Kinds::Jpeg, fitIn420x280});
    EXPECT_FALSE(picture.ok);
    EXPECT_EQ(picture.message.rfind("The picture ' small.png ' cannot be read: ", 0), 0u) << picture.message;
    // Any picture for a report, at its own size without a shown size.
    picture = readPicture(png, {});
    ASSERT_TRUE(picture.ok) << picture.message;
    EXPECT_EQ(picture.shown.size(), QSize(30, 20));
    EXPECT_EQ(picture.shown.pixelColor(0, 0), QColor(Qt::blue));

    // 6000 x 6000 pixels take 137 MB as an image: more than Qt's own reader limit, within ours.
    QImage large(6000, 6000, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    const QString largePath = write(dir, "large.png", encoded(large, "PNG"));
    large = QImage();
    picture = readPicture(largePath, {PictureRequest::Kinds::Any, fitIn420x280});
    ASSERT_TRUE(picture.ok) << picture.message;
    EXPECT_EQ(picture.image.size(), QSize(6000, 6000));
    EXPECT_EQ(picture.shown.size(), QSize(280, 280));
    EXPECT_EQ(picture.shown.format(), QImage::Format_RGB32); // a pixmap is made of it without conversion
    EXPECT_EQ(picture.shown.pixelColor(140, 140), QColor(Qt::darkGreen));
}

// A page that keeps its picture only as large as it shows asks for it reduced: an 8000 x 8000
// picture, baseline or progressive, comes decoded at the smallest of the decoder's scales that is
// still the shown size (an eighth here), with its own size beside it; from a file or from memory.
TEST(PictureLoader, AReducedRequestKeepsThePictureNoLargerThanTheDecodersNearestScale)
{
    const QTemporaryDir dir;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::vector<std::uint8_t> jpeg = gradientJpeg(8000, 8000, progressive);
        const QByteArray bytes(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
        const QString path = write(dir, "hall.jpg", bytes);
        for (const PictureRequest::Kinds kinds : {PictureRequest::Kinds::Jpeg, PictureRequest::Kinds::Any}) {
            const LoadedPicture picture = readPicture(path, {kinds, fitIn420x280, true});
            ASSERT_TRUE(picture.ok) << picture.message;
            EXPECT_EQ(picture.natural, QSize(8000, 8000));
            EXPECT_EQ(picture.image.size(), QSize(1000, 1000));
            EXPECT_EQ(picture.shown.size(), QSize(280, 280));
            EXPECT_EQ(picture.bytes, bytes);
        }
        // Wanted larger than an eighth: a quarter.
        const LoadedPicture inMemory = decodePictureBytes(bytes, {PictureRequest::Kinds::Any, [](QSize) {
                                                                      return QSize(1500, 1200);
                                                                  }, true});
        ASSERT_TRUE(inMemory.ok) << inMemory.message;
        EXPECT_EQ(inMemory.image.size(), QSize(2000, 2000));
        EXPECT_EQ(inMemory.shown.size(), QSize(1500, 1200));
        // Not reduced: the whole picture.
        EXPECT_EQ(decodePictureBytes(bytes, {PictureRequest::Kinds::Any, fitIn420x280}).image.size(),
                  QSize(8000, 8000));
    }
}
