/*
 * Paints a round lamp whose setters only store state and schedule a repaint, leaving paintEvent()
 * to work out the colours.
 */
#include "ui/LedIndicator.h"

#include <QPainter>
#include <QRadialGradient>

LedIndicator::LedIndicator(QWidget* parent, QColor onColor) : QWidget(parent), m_onColor(onColor)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LedIndicator::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void LedIndicator::setOnColor(const QColor& color)
{
    m_onColor = color;
    update();
}

void LedIndicator::setOffColor(const QColor& color)
{
    m_offColor = color;
    update();
}

void LedIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 pixels leave room for the outline: an 18 by 18 widget gives side 16 and a lamp from 1
    // to 17.
    const int side = qMin(width(), height()) - 2;
    const QRectF lamp((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const QColor base = m_on ? m_onColor : m_offColor.isValid() ? m_offColor : m_onColor.darker(350);
    // The highlight sits up and to the left of the middle, 3.2 pixels each way for side 16.
    QRadialGradient light(lamp.center() - QPointF(side / 5.0, side / 5.0), side / 1.6);
    light.setColorAt(0.0, m_on ? base.lighter(160) : base.lighter(130));
    light.setColorAt(1.0, base);
    painter.setBrush(light);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.drawEllipse(lamp);
}
