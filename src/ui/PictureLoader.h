#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
};

// A picture as read: the whole picture, the same scaled to the size it is shown at and the file's
// bytes; or why not.
struct LoadedPicture
{
    bool ok = false;
    // The file's bytes are no picture (rather than a file that cannot be read).
    bool undecodable = false;
    std::string message; // why not, when not ok
    QImage image;
    QImage shown; // `image` at the request's shown size (the image itself without one)
    QByteArray bytes; // the file as read
};

// Reads, bounds, decodes and scales the picture at `path`; the whole work of a load, on the
// caller's thread. Every kind is bounded by kMaxPicturePixels, kMaxPictureScanPixels (JPEG) and
// kMaxPictureBytes; a refusal names the bound passed. A JPEG picture's message is "The picture
// ' <name> ' cannot be read: <reason>. Operation canceled.", any other "Cannot read the picture
// <path>: <reason>." `progress` (optional) sees the work in per mille and may cancel it.
LoadedPicture readPicture(const QString& path, const PictureRequest& request, Progress* progress = nullptr);

// Loads one picture at a time off the window's thread (read, decoded and scaled to the size it is
// shown at there) and hands it back on the window's thread, where only the cheap step of making a
// pixmap of the shown size is left. A later load replaces an earlier one, whose picture never
// comes; while a picture is read a progress bar (when the loader has one) shows over the place the
// page gives.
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
    struct Job;
    struct Running
    {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    // Cancels the current load without waiting: its thread stops at its next check and delivers
    // nothing, so the window never waits for a replaced picture.
    void dropCurrent();
    void joinFinished();

    QProgressBar* m_bar = nullptr;
    int m_request = 0;      // the latest load asked for
    int m_shownRequest = 0; // the latest load finished
    std::vector<Running> m_running; // loads not yet joined; the current one last
};
