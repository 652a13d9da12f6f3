#include "ui/PictureLoader.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/Progress.h"
#include "common/pictures/JpegDecoder.h"
#include "common/pictures/MachinePictureFile.h"
#include "common/pictures/PictureBounds.h"
#include "ui/PictureFolder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QProgressBar>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

// The decoded rows as an image that owns them, without a copy of the picture.
QImage imageOwning(DecodedJpeg&& decoded)
{
    auto* rows = new std::vector<std::uint8_t>(std::move(decoded.rgb));
    return QImage(
        rows->data(), decoded.width, decoded.height, qsizetype(decoded.width) * 3, QImage::Format_RGB888,
        [](void* info) { delete static_cast<std::vector<std::uint8_t>*>(info); }, rows);
}

bool isJpeg(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The size a reduced request may decode a JPEG picture at: its shown size.
WantedPictureSize wantedSize(const PictureRequest& request)
{
    if (!request.reduced || !request.shownSize)
        return {};
    return [shownSize = request.shownSize](PictureSize natural) {
        const QSize size = shownSize(QSize(natural.width, natural.height));
        return PictureSize{size.width(), size.height()};
    };
}

// The size the request shows a picture of `natural` size at; the picture's own size without one.
QSize shownSizeFor(const PictureRequest& request, QSize natural)
{
    const QSize size = request.shownSize ? request.shownSize(natural) : natural;
    return size.isEmpty() ? natural : size;
}

// A picture Qt reads, bounded by its declared size and pixel format before anything is decoded
// (and for a reduced request read at its shown size where the format can); the reason in `reason`
// when it gives none.
QImage readOtherPicture(const QByteArray& bytes, const PictureRequest& request, QSize& natural, std::string& reason)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(static_cast<int>(kMaxPictureBytes / kMegabyte));
    const QSize size = reader.size();
    if (size.isValid()) {
        const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
        const std::uint64_t bytesPerPixel = bits > 0 ? std::uint64_t(bits + 7) / 8 : 4;
        const std::uint64_t width = std::uint64_t(size.width());
        const std::uint64_t height = std::uint64_t(size.height());
        reason = pictureSizeRefusal(width, height, width * height * bytesPerPixel);
        if (!reason.empty())
            return {};
        if (request.reduced) {
            const QSize shown = shownSizeFor(request, size);
            if (shown.width() < size.width() && shown.height() < size.height())
                reader.setScaledSize(shown);
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        reason = reader.errorString().toStdString();
        return {};
    }
    natural = size.isValid() ? size : image.size();
    return image;
}

// A JPEG picture through the bounded decoder; any other kind through Qt's readers.
QImage decodePicture(const std::vector<std::uint8_t>& bytes, const QByteArray& copy, const PictureRequest& request,
                     Progress* progress, QSize& natural, std::string& reason)
{
    if (isJpeg(bytes)) {
        JpegDecodeResult decoded = decodeJpeg(bytes, progress, wantedSize(request));
        if (!decoded.ok) {
            reason = decoded.error;
            return {};
        }
        natural = QSize(decoded.natural.width, decoded.natural.height);
        return imageOwning(std::move(decoded.image));
    }
    return readOtherPicture(copy, request, natural, reason);
}

// The picture at the size it is shown at, in the format a pixmap is made of without conversion.
QImage shownPicture(const QImage& image, QSize natural, const PictureRequest& request)
{
    const QSize size = shownSizeFor(request, natural);
    QImage shown = size == image.size() ? image
                                        : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shown.convertToFormat(shown.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

LoadedPicture readMachinePictureFile(const QString& path, const PictureRequest& request, Progress* progress)
{
    LoadedPicture picture;
    MachinePictureFile file = readMachinePicture(path.toStdString(), progress, wantedSize(request));
    picture.ok = file.ok;
    picture.undecodable = file.undecodable;
    picture.message = std::move(file.message);
    if (file.ok) {
        picture.bytes = pictureBytes(file.bytes);
        picture.natural = QSize(file.natural.width, file.natural.height);
        picture.image = imageOwning(std::move(file.image));
    }
    return picture;
}

// Decodes `bytes` (kept in the picture when they decode); the reason in the message when not.
LoadedPicture decodeAnyPicture(const std::vector<std::uint8_t>& bytes, const PictureRequest& request,
                               Progress* progress)
{
    LoadedPicture picture;
    picture.bytes = pictureBytes(bytes);
    std::string reason;
    QImage image = decodePicture(bytes, picture.bytes, request, progress, picture.natural, reason);
    if (image.isNull()) {
        picture.undecodable = true;
        picture.bytes.clear();
        picture.message = reason.empty() ? std::string("Unknown picture format") : reason;
        return picture;
    }
    picture.ok = true;
    picture.image = std::move(image);
    return picture;
}

LoadedPicture readAnyPicture(const QString& path, const PictureRequest& request, Progress* progress)
{
    LoadedPicture picture;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(path.toStdString());
        picture = decodeAnyPicture(bytes, request, progress);
    } catch (const StratavueError& error) {
        picture.message = error.what();
    }
    if (!picture.ok)
        picture.message = QStringLiteral("Cannot read the picture %1: %2.")
                              .arg(path, QString::fromStdString(picture.message))
                              .toStdString();
    return picture;
}

// The shown picture of a decoded one, unless the work was cancelled.
LoadedPicture withShownPicture(LoadedPicture picture, const PictureRequest& request, Progress* progress)
{
    if (!picture.ok || (progress != nullptr && progress->cancelRequested()))
        return picture;
    picture.shown = shownPicture(picture.image, picture.natural, request);
    if (progress != nullptr)
        progress->report(1000, 1000);
    return picture;
}

} // namespace

LoadedPicture readPicture(const QString& path, const PictureRequest& request, Progress* progress)
{
    return withShownPicture(request.kinds == PictureRequest::Kinds::Jpeg
                                ? readMachinePictureFile(path, request, progress)
                                : readAnyPicture(path, request, progress),
                            request, progress);
}

QSize pictureHeaderSize(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

LoadedPicture decodePictureBytes(const QByteArray& bytes, const PictureRequest& request, Progress* progress)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return withShownPicture(decodeAnyPicture(std::vector<std::uint8_t>(data, data + bytes.size()), request, progress),
                            request, progress);
}

struct PictureLoader::Mailbox
{
    std::mutex mutex;
    PictureLoader* owner = nullptr; // null once the loader is gone; guarded by mutex

    // Hands `work` to the loader's thread unless the loader is gone.
    template <typename Work> void post(Work work)
    {
        const std::lock_guard lock(mutex);
        if (owner != nullptr)
            QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
    }
    void close()
    {
        const std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

PictureLoader::PictureLoader(QObject* parent, QWidget* barParent)
    : QObject(parent), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
    if (barParent == nullptr)
        return;
    m_bar = new QProgressBar(barParent);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->hide();
}

PictureLoader::~PictureLoader()
{
    m_mailbox->close();
    // m_job's destructor cancels the loads and waits for their threads.
}

void PictureLoader::load(const QString& path, const QRect& barPlace, PictureRequest request, Done done)
{
    const int id = ++m_request;
    if (m_bar != nullptr) {
        m_bar->setGeometry(barPlace);
        m_bar->setValue(0);
        m_bar->show();
        m_bar->raise();
    }
    const std::shared_ptr<Mailbox> mailbox = m_mailbox;
    m_job.startCounting(
        [path, request = std::move(request)](Progress& progress) { return readPicture(path, request, &progress); },
        [this, mailbox, id, done = std::move(done)](LoadedPicture picture) {
            mailbox->post([this, id, done, picture = std::move(picture)] {
                if (id != m_request)
                    return; // a later load replaced this one
                m_shownRequest = id;
                if (m_bar != nullptr)
                    m_bar->hide();
                if (done)
                    done(picture);
            });
        },
        [this, mailbox, id](int perMille, int) {
            mailbox->post([this, id, perMille] {
                if (id == m_request && m_bar != nullptr)
                    m_bar->setValue(perMille);
            });
        });
}

void PictureLoader::cancel()
{
    m_job.cancel();
    m_shownRequest = m_request;
    if (m_bar != nullptr)
        m_bar->hide();
}
