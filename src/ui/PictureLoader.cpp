#include "ui/PictureLoader.h"

#include "ui/PictureFolder.h"

#include <QProgressBar>
#include <QWidget>

#include <utility>

PictureLoader::PictureLoader(QObject* parent, QWidget* barParent) : QObject(parent)
{
    if (barParent == nullptr)
        return;
    m_bar = new QProgressBar(barParent);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->hide();
}

void PictureLoader::load(const QString& path, const QRect& barPlace, Done done)
{
    const int request = ++m_request;
    if (m_bar != nullptr) {
        m_bar->setGeometry(barPlace);
        m_bar->setValue(0);
        m_bar->show();
        m_bar->raise();
    }
    m_reader.read(
        path.toStdString(),
        [this, request](int perMille) {
            QMetaObject::invokeMethod(
                this,
                [this, request, perMille] {
                    if (request == m_request && m_bar != nullptr)
                        m_bar->setValue(perMille);
                },
                Qt::QueuedConnection);
        },
        [this, request, done = std::move(done)](MachinePictureFile file) {
            QMetaObject::invokeMethod(
                this,
                [this, request, done, file = std::move(file)] {
                    if (request != m_request)
                        return; // a later load replaced this one
                    m_shownRequest = request;
                    if (m_bar != nullptr)
                        m_bar->hide();
                    Picture picture;
                    picture.ok = file.ok;
                    picture.undecodable = file.undecodable;
                    picture.message = file.message;
                    if (file.ok) {
                        picture.image = rgbPicture(file.image.width, file.image.height, file.image.rgb);
                        picture.bytes = pictureBytes(file.bytes);
                    }
                    if (done)
                        done(picture);
                },
                Qt::QueuedConnection);
        });
}

void PictureLoader::cancel()
{
    m_reader.cancel();
    m_shownRequest = m_request;
    if (m_bar != nullptr)
        m_bar->hide();
}
