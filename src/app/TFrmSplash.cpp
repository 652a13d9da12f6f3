/*
 * Builds a frameless splash window and advances its status label: StepProgress raises the step
 * count and turns it into a longer dot trail at each call.
 */
#include "app/TFrmSplash.h"

#include "app/ProgramArt.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>

#include <chrono>
#include <thread>

TFrmSplash::TFrmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setFixedSize(618, 486);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 618, 486);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setAutoFillBackground(true);

    auto* picture = new QLabel(Panel1);
    picture->setGeometry(4, 4, 605, 452);
    picture->setPixmap(splashPicture(605, 452));

    lLoading = new QLabel(QStringLiteral("Loading"), Panel1);
    lLoading->setGeometry(14, 460, 560, 16);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(11);
    lLoading->setFont(font);
    QPalette labelPalette = lLoading->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    lLoading->setPalette(labelPalette);

    // On a 1920 x 1080 screen at the origin the screen centre is (959, 539) and the widget's own
    // is (308, 242), so the window moves to (651, 297).
    if (const QScreen* screen = this->screen())
        move(screen->geometry().center() - rect().center());
}

void TFrmSplash::setPanelColor(const QColor& color)
{
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, color);
    Panel1->setPalette(pal);
}

// Each pass after the first chops the blank and "»" before adding eight dots, so they stand only
// at the end: k = 1 gives 16 dots, a blank and "»". A negative k gives an empty string.
QString TFrmSplash::dotTrail(int k)
{
    QString trail;
    for (int i = 0; i < k + 1; ++i) {
        if (!trail.isEmpty())
            trail.chop(2);
        trail += QStringLiteral(".");
        trail += QStringLiteral("....... ");
        trail += QChar(0x00BB);
    }
    return trail;
}

void TFrmSplash::StepProgress(const QString& text)
{
    ++m_stepCount;
    lLoading->setText(text + QStringLiteral(" Stratavue application ") + dotTrail(m_stepCount));
    // An update() would wait for the event loop, which does not run during SplashPause.
    lLoading->repaint();
}

void SplashPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
