#pragma once

#include "common/BackgroundJob.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class Progress;
class QProgressBar;
class QWidget;

// How a picture is read: the kinds of file taken and the size it is shown at.
struct PictureRequest
{
    enum class Kinds
    {
        Jpeg, // machine pictures: JPEG files only, messages naming the file
        Any   // report pictures: any picture Qt reads (PNG, JPEG, BMP, GIF, ...)
    };
    Kinds kinds = Kinds::Any;
    // The size the picture is shown at, from its own size; called on the reading thread, so it must
    // depend on nothing the window changes. Without it the picture is not scaled.
    std::function<QSize(QSize natural)> shownSize;
    // Whether the picture is kept only as large as it is shown: a JPEG picture is then decoded at
    // a reduced scale that is still at least the shown size, and `image` is that reduced picture.
    bool reduced = false;
};

// A picture as read: the whole picture, the same scaled to the size it is shown at and the file's
// bytes; or why not.
struct LoadedPicture
{
    bool ok = false;
    // The file's bytes are no picture (rather than a file that cannot be read).
    bool undecodable = false;
    std::string message; // why not, when not ok
    QSize natural; // the picture's own size
    QImage image;  // the whole picture, or with a reduced request at most a few times the shown size
    QImage shown; // `image` at the request's shown size (the image itself without one)
    QByteArray bytes; // the file as read
};

// Reads, bounds, decodes and scales the picture at `path`; the whole work of a load, on the
// caller's thread. Every kind is bounded by kMaxPicturePixels, kMaxPictureScanPixels (JPEG) and
// kMaxPictureBytes; a refusal names the bound passed. A JPEG picture's message is "The picture
// ' <name> ' cannot be read: <reason>. Operation canceled.", any other "Cannot read the picture
// <path>: <reason>." `progress` (optional) sees the work in per mille and may cancel it.
LoadedPicture readPicture(const QString& path, const PictureRequest& request, Progress* progress = nullptr);
// The size a picture's header declares, read without decoding it; invalid when there is none.
QSize pictureHeaderSize(const QByteArray& bytes);

// Bounds and decodes a picture held in memory (one inside a document) and scales it as readPicture
// does; `message` is the bare reason when it does not decode. The bytes are kept when they do.
LoadedPicture decodePictureBytes(const QByteArray& bytes, const PictureRequest& request,
                                 Progress* progress = nullptr);

// Loads one picture at a time off the window's thread (read, decoded and scaled to the size it is
// shown at there) and hands it back on the window's thread, where only the cheap step of making a
// pixmap of the shown size is left. A later load replaces an earlier one, whose picture never
// comes and which the window never waits for; while a picture is read a progress bar (when the
// loader has one) shows over the place the page gives.
class PictureLoader : public QObject
{
public:
    using Picture = LoadedPicture;
    using Done = std::function<void(const Picture&)>;

    // With `barParent` the loader shows its progress bar on it; without, no progress shows.
    explicit PictureLoader(QObject* parent, QWidget* barParent = nullptr);
    // Cancels the loads still running and waits for their threads, which stop within one row of a
    // JPEG picture (a picture being scaled finishes that step first).
    ~PictureLoader() override;

    // Starts reading `path`; the bar shows at `barPlace` until `done` gets the outcome.
    void load(const QString& path, const QRect& barPlace, PictureRequest request, Done done);
    // Drops the running load: nothing of it arrives and the bar hides.
    void cancel();
    bool loading() const { return m_request != m_shownRequest; }
    QProgressBar* progressBar() const { return m_bar; }

private:
    // Hands work from the reading thread to the window's, until the loader is gone.
    struct Mailbox;

    QProgressBar* m_bar = nullptr;
    int m_request = 0;      // the latest load asked for
    int m_shownRequest = 0; // the latest load finished
    std::shared_ptr<Mailbox> m_mailbox;
    BackgroundJob m_job{BackgroundJob::Replacing::LeavesTheOldToEnd};
};
