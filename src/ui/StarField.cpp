/*
 * Animates points that move towards the viewer on a black ground. A timer drives step(), which
 * lowers each star's depth and asks for a repaint; paintEvent() projects the stars from the centre
 * of the widget. Nothing moves until setRunning(true) starts the timer.
 */
#include "ui/StarField.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

StarField::StarField(int stars, int speed, QWidget* parent) : QWidget(parent), m_speed(speed)
{
    setAutoFillBackground(false);
    m_stars.resize(static_cast<std::size_t>(stars));
    // Depths are spread at the start, so the stars do not all arrive as one sheet.
    for (Star& s : m_stars)
        place(s, true);
    m_timer = new QTimer(this);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] { step(); });
}

void StarField::setRunning(bool running)
{
    if (running)
        m_timer->start();
    else
        m_timer->stop();
}

bool StarField::running() const
{
    return m_timer->isActive();
}

void StarField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (const Star& s : m_stars) {
        // Offsets grow as depth shrinks: x = 400 lies 48 pixels from the centre at depth 1000 and
        // 480 at depth 100.
        const double scale = 120.0 / s.z;
        const QPointF at(centre.x() + s.x * scale, centre.y() + s.y * scale);
        // Nearer is brighter: depth 1000 gives 40, 500 gives 167, and 100 is capped at 255.
        const int shade = std::min(255, static_cast<int>(255.0 * (1.0 - s.z / 1000.0)) + 40);
        p.setPen(QColor(shade, shade, shade));
        p.drawPoint(at);
        if (s.z < 300.0)
            p.drawPoint(at + QPointF(1, 0));
    }
}

// Depth stays at 1 or more here, because paintEvent() divides by it.
void StarField::place(Star& s, bool anyDepth)
{
    QRandomGenerator* random = QRandomGenerator::global();
    s.x = random->bounded(-400, 400);
    s.y = random->bounded(-300, 300);
    s.z = anyDepth ? random->bounded(1, 1000) : 1000;
}

void StarField::step()
{
    for (Star& s : m_stars) {
        // A speed of 10 takes one unit of depth a tick, or about 25 a second.
        s.z -= m_speed / 10.0;
        // A star that has come too near starts again at the far end, before its depth can reach
        // the painter's division as zero.
        if (s.z < 1.0)
            place(s, false);
    }
    update();
}
