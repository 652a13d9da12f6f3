#pragma once

#include "plant/model/BackgroundPictureReader.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <string>

class QProgressBar;
class QWidget;

// Loads one picture at a time off the window's thread and hands it back decoded on the window's
// thread. A later load replaces an earlier one, whose picture never comes; while a picture is read
// a progress bar (when the loader has one) shows over the place the page gives.
class PictureLoader : public QObject
{
public:
    struct Picture
    {
        bool ok = false;
        // The file's bytes are no picture (rather than a picture that cannot be shown).
        bool undecodable = false;
        std::string message; // why not, when not ok
        QImage image;
        QByteArray bytes; // the file as read
    };
    using Done = std::function<void(const Picture&)>;

    // With `barParent` the loader shows its progress bar on it; without, no progress shows.
    explicit PictureLoader(QObject* parent, QWidget* barParent = nullptr);

    // Starts reading `path`; the bar shows at `barPlace` until `done` gets the outcome.
    void load(const QString& path, const QRect& barPlace, Done done);
    // Drops the running load: nothing of it arrives and the bar hides.
    void cancel();
    bool loading() const { return m_request != m_shownRequest; }
    QProgressBar* progressBar() const { return m_bar; }

private:
    QProgressBar* m_bar = nullptr;
    int m_request = 0;      // the latest load asked for
    int m_shownRequest = 0; // the latest load finished
    BackgroundPictureReader m_reader; // last: stopped before the members it reports to go
};
