#include "ui/PictureLoader.h"

#include "common/Errors.h"
#include "common/FileIo.h"
#include "common/Progress.h"
#include "plant/model/JpegDecoder.h"
#include "plant/model/MachinePictureFile.h"
#include "plant/model/PictureBounds.h"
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

// A picture Qt reads, bounded by its declared size and pixel format before anything is decoded;
// the reason in `reason` when it gives none.
QImage readOtherPicture(const QByteArray& bytes, std::string& reason)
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
    }
    QImage image;
    if (!reader.read(&image))
        reason = reader.errorString().toStdString();
    return image;
}

// A JPEG picture through the bounded decoder; any other kind through Qt's readers.
QImage decodePicture(const std::vector<std::uint8_t>& bytes, const QByteArray& copy, Progress* progress,
                     std::string& reason)
{
    if (isJpeg(bytes)) {
        JpegDecodeResult decoded = decodeJpeg(bytes, progress);
        if (!decoded.ok) {
            reason = decoded.error;
            return {};
        }
        return imageOwning(std::move(decoded.image));
    }
    return readOtherPicture(copy, reason);
}

// The picture at the size it is shown at, in the format a pixmap is made of without conversion.
QImage shownPicture(const QImage& image, const PictureRequest& request)
{
    QSize size = request.shownSize ? request.shownSize(image.size()) : image.size();
    if (size.isEmpty())
        size = image.size();
    QImage shown = size == image.size() ? image
                                        : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shown.convertToFormat(shown.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

LoadedPicture readMachinePictureFile(const QString& path, Progress* progress)
{
    LoadedPicture picture;
    MachinePictureFile file = readMachinePicture(path.toStdString(), progress);
    picture.ok = file.ok;
    picture.undecodable = file.undecodable;
    picture.message = std::move(file.message);
    if (file.ok) {
        picture.bytes = pictureBytes(file.bytes);
        picture.image = imageOwning(std::move(file.image));
    }
    return picture;
}

LoadedPicture readAnyPicture(const QString& path, Progress* progress)
{
    LoadedPicture picture;
    const auto fail = [&](const std::string& reason) {
        picture.message = QStringLiteral("Cannot read the picture %1: %2.")
                              .arg(path, QString::fromStdString(reason))
                              .toStdString();
        return picture;
    };
    std::vector<std::uint8_t> bytes;
    try {
        bytes = readFileBytes(path.toStdString());
    } catch (const StratavueError& error) {
        return fail(error.what());
    }
    picture.bytes = pictureBytes(bytes);
    std::string reason;
    QImage image = decodePicture(bytes, picture.bytes, progress, reason);
    if (image.isNull()) {
        picture.undecodable = true;
        picture.bytes.clear();
        return fail(reason.empty() ? std::string("Unknown picture format") : reason);
    }
    picture.ok = true;
    picture.image = std::move(image);
    return picture;
}

} // namespace

LoadedPicture readPicture(const QString& path, const PictureRequest& request, Progress* progress)
{
    LoadedPicture picture = request.kinds == PictureRequest::Kinds::Jpeg ? readMachinePictureFile(path, progress)
                                                                         : readAnyPicture(path, progress);
    if (!picture.ok || (progress != nullptr && progress->cancelRequested()))
        return picture;
    picture.shown = shownPicture(picture.image, request);
    if (progress != nullptr)
        progress->report(1000, 1000);
    return picture;
}

struct PictureLoader::Job
{
    Progress progress;
    std::atomic<bool> finished{false};
    std::mutex mutex;
    PictureLoader* owner = nullptr; // null once the loader dropped the job; guarded by mutex

    // Hands `work` to the loader's thread unless the loader dropped the job.
    template <typename Work>
    void post(Work work)
    {
        const std::lock_guard lock(mutex);
        if (owner != nullptr)
            QMetaObject::invokeMethod(owner, std::move(work), Qt::QueuedConnection);
    }
    void drop()
    {
        progress.requestCancel();
        const std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

PictureLoader::PictureLoader(QObject* parent, QWidget* barParent) : QObject(parent)
{
    if (barParent == nullptr)
        return;
    m_bar = new QProgressBar(barParent);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->hide();
}

PictureLoader::~PictureLoader()
{
    for (Running& running : m_running) {
        running.job->drop();
        running.thread.join();
    }
}

void PictureLoader::load(const QString& path, const QRect& barPlace, PictureRequest request, Done done)
{
    dropCurrent();
    joinFinished();
    const int id = ++m_request;
    if (m_bar != nullptr) {
        m_bar->setGeometry(barPlace);
        m_bar->setValue(0);
        m_bar->show();
        m_bar->raise();
    }
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->progress.setListener([this, job = job.get(), id](const Progress::Value& value) {
        const int perMille = value.step;
        job->post([this, id, perMille] {
            if (id == m_request && m_bar != nullptr)
                m_bar->setValue(perMille);
        });
    });
    std::thread thread([this, job, path, request = std::move(request), id, done = std::move(done)] {
        LoadedPicture picture = readPicture(path, request, &job->progress);
        if (!job->progress.cancelRequested())
            job->post([this, id, done, picture = std::move(picture)] {
                if (id != m_request)
                    return; // a later load replaced this one
                m_shownRequest = id;
                if (m_bar != nullptr)
                    m_bar->hide();
                if (done)
                    done(picture);
            });
        job->finished = true;
    });
    m_running.push_back({std::move(job), std::move(thread)});
}

void PictureLoader::cancel()
{
    dropCurrent();
    joinFinished();
    m_shownRequest = m_request;
    if (m_bar != nullptr)
        m_bar->hide();
}

void PictureLoader::dropCurrent()
{
    if (!m_running.empty())
        m_running.back().job->drop();
}

void PictureLoader::joinFinished()
{
    std::erase_if(m_running, [](Running& running) {
        if (!running.job->finished)
            return false;
        running.thread.join();
        return true;
    });
}
