/*
 * Paints the splash picture and the icon with QPainter, both around the same layer-stack drawing.
 * Positions are fractions of the requested size, so the pictures scale with it. Pixmaps need a
 * running QGuiApplication, so call these functions only after it has been created.
 */
#include "app/ProgramArt.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// Alternating high- and low-index layers on a substrate, as a coating engineer draws a stack.
void drawLayerStack(QPainter& p, const QRectF& area, int layers)
{
    // The layers share the upper 60 percent of the area and the substrate takes the rest: nine
    // layers in a height of 420 are 28 each, above 168 of substrate. The count must be at least 1
    // because it divides the height.
    const double layerHeight = area.height() * 0.6 / layers;
    for (int i = 0; i < layers; ++i) {
        const QColor color = (i % 2 == 0) ? QColor(40, 90, 170) : QColor(150, 200, 235);
        p.fillRect(QRectF(area.left(), area.top() + i * layerHeight, area.width(), layerHeight), color);
    }
    p.fillRect(QRectF(area.left(), area.top() + layers * layerHeight, area.width(), area.height() * 0.4),
               QColor(200, 205, 210));
}

} // namespace

QPixmap splashPicture(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0.0, QColor(12, 24, 60));
    sky.setColorAt(1.0, QColor(30, 70, 130));
    p.fillRect(pixmap.rect(), sky);

    drawLayerStack(p, QRectF(width * 0.08, height * 0.45, width * 0.84, height * 0.42), 9);

    // A light ray reflected by the stack.
    p.setPen(QPen(QColor(255, 220, 80), 4));
    // Both lines meet at 0.45 of the height, the top edge of the stack; move them together with
    // it.
    p.drawLine(QPointF(width * 0.30, height * 0.30), QPointF(width * 0.45, height * 0.45));
    p.drawLine(QPointF(width * 0.45, height * 0.45), QPointF(width * 0.60, height * 0.30));

    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Sans"));
    // Integer division: a height of 360 gives a 40-pixel title and a 12-pixel subtitle. Heights
    // below 28 would make the subtitle size zero, which Qt does not accept.
    title.setPixelSize(height / 9);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(0, height * 0.04, width, height * 0.16), Qt::AlignCenter, QStringLiteral("Stratavue"));
    QFont subtitle(QStringLiteral("DejaVu Sans"));
    subtitle.setPixelSize(height / 28);
    p.setFont(subtitle);
    p.drawText(QRectF(0, height * 0.19, width, height * 0.07), Qt::AlignCenter,
               QStringLiteral("Optical thin-film coating design"));
    return pixmap;
}

QPixmap programIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, and the corners outside the rounded clip are never
    // painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    p.setClipPath(clip);
    drawLayerStack(p, QRectF(0, 0, size, size), 5);
    // The minimum of 2 keeps the ray visible at size 16, where the division gives 1.
    p.setPen(QPen(QColor(255, 200, 40), std::max(2, size / 16)));
    p.drawLine(QPointF(size * 0.15, 0), QPointF(size * 0.5, size * 0.55));
    p.drawLine(QPointF(size * 0.5, size * 0.55), QPointF(size * 0.85, 0));
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(programIconPixmap(size));
    return icon;
}
