/*
 * Draws the tool button icons in code and hands each back as a QIcon. richTextIcon matches the key
 * against a chain of names and passes the drawing for that name to painted, which runs it once per
 * pixmap scale. The drawings work in a square of 24 by 24 units and are put together from shared
 * pieces such as sheets, text lines, letters and arrows. These pieces leave their pen and brush
 * set on the painter, so a drawing sets its own again before the next shape, and later shapes
 * cover earlier ones.
 */
#include "ui/RichTextIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstring>
#include <functional>

namespace {

constexpr int kSize = 24;
const QColor kInk(50, 50, 60);
const QColor kPaper(255, 255, 255);
const QColor kAccent(40, 100, 200);

// Runs draw twice, on a 24 pixel and a 48 pixel pixmap, so the icon has a sharp picture for normal
// and for double-density screens. The callback must therefore draw the same thing each time it is
// called.
QIcon painted(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // With this scale the callback keeps to 24 units at either size: a point at (12, 12) lands
        // on pixel (24, 24) of the larger pixmap.
        painter.scale(scale, scale);
        draw(painter);
        painter.end();
        // The ratio is set after painting. A painter opened on a pixmap of ratio 2 already counts
        // in logical units, and the scale above would then double the drawing a second time.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The width is in drawing units, so it grows with the painter's scale. Round caps and joins add
// half the width beyond the end of a line.
QPen pen(const QColor& colour, double width = 1.5)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Horizontal text lines from x0 to x1 starting at y, every 4 units.
void lines(QPainter& p, const std::initializer_list<std::pair<double, double>>& spans, double y = 5.0)
{
    p.setPen(pen(kInk, 2.0));
    for (const auto& [x0, x1] : spans) {
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
        // Rows step down by 4.5 units, so four spans from the default start sit at 5, 9.5, 14 and
        // 18.5. Drawings that put marks beside the rows repeat this step.
        y += 4.5;
    }
}

void page(QPainter& p, const QRectF& r)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRect(r);
}

void printer(QPainter& p)
{
    // Paper going in at the top, the body, and the printed sheet coming out at the front.
    page(p, QRectF(7, 2.5, 10, 7));
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(150, 155, 165));
    // The body starts at 8.5 while the paper above reaches down to 9.5, so the body hides the
    // paper's lower edge and the paper seems to go in.
    p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
    p.setBrush(QColor(110, 200, 110));
    p.drawEllipse(QPointF(18.5, 11.5), 1.1, 1.1);
    page(p, QRectF(6.5, 14.5, 11, 7));
    p.setPen(pen(kInk, 1.0));
    p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
    p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
}

void magnifier(QPainter& p, const QPointF& centre, double radius)
{
    p.setPen(pen(kAccent, 2.0));
    // The glass is slightly transparent, which lets the page of the preview icon show through it.
    p.setBrush(QColor(220, 235, 255, 200));
    p.drawEllipse(centre, radius, radius);
    p.setPen(pen(kInk, 3.0));
    // A point on the rim at 45 degrees is about 0.707 of the radius away on each axis, so 0.72
    // starts the handle just outside it. For radius 6 it runs from 4.32 to 9.32 units right of and
    // below the centre.
    const double d = radius * 0.72;
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + 5, d + 5));
}

void letter(QPainter& p, const QString& text, int weight, bool italic, bool underline, const QRectF& box)
{
    QFont font(QStringLiteral("Serif"));
    // A pixel size is scaled by the painter like the shapes, while a point size would also depend
    // on the resolution of the screen.
    font.setPixelSize(17);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    font.setUnderline(underline);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(box, Qt::AlignCenter, text);
}

void colourBar(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(3, 19, 18, 4));
}

void arrow(QPainter& p, bool right, double y)
{
    p.setPen(pen(kAccent, 2.0));
    // The arrow stays between x 2 and x 8, the space the indented rows of its icon leave free at
    // the left.
    const double tip = right ? 8.0 : 2.0;
    const double tail = right ? 2.0 : 8.0;
    p.drawLine(QPointF(tail, y), QPointF(tip, y));
    const double back = right ? tip - 3 : tip + 3;
    p.drawLine(QPointF(tip, y), QPointF(back, y - 3));
    p.drawLine(QPointF(tip, y), QPointF(back, y + 3));
}

void curvedArrow(QPainter& p, bool redo)
{
    p.save();
    if (redo) {
        // Mirrors x into 24 - x, so the arrow head's tip at (3, 5) moves to (21, 5). The shift
        // must come before the flip, or the drawing would land left of the pixmap.
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    p.setPen(pen(kAccent, 2.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(6, 9);
    path.cubicTo(12, 3, 21, 6, 20, 13);
    path.cubicTo(19.5, 17, 16, 19, 12, 19);
    p.drawPath(path);
    p.setBrush(kAccent);
    p.setPen(pen(kAccent, 1.0));
    p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(10, 5.5), QPointF(5, 12)}));
    p.restore();
}

} // namespace

// The key must be a null-terminated string, since strcmp reads it without a check. Each call
// paints anew, so a caller that needs an icon often should keep it.
QIcon richTextIcon(const char* key)
{
    const auto is = [key](const char* name) { return std::strcmp(key, name) == 0; };
    if (is("print"))
        return painted(printer);
    if (is("preview"))
        return painted([](QPainter& p) {
            page(p, QRectF(3, 2.5, 13, 17));
            lines(p, {{5.5, 13.5}, {5.5, 12}, {5.5, 13.5}}, 6.0);
            magnifier(p, QPointF(14, 13), 4.5);
        });
    if (is("cut"))
        return painted([](QPainter& p) {
            p.setPen(pen(kInk, 1.8));
            p.drawLine(QPointF(8, 3), QPointF(15, 15));
            p.drawLine(QPointF(16, 3), QPointF(9, 15));
            p.setBrush(Qt::NoBrush);
            p.setPen(pen(kAccent, 2.0));
            p.drawEllipse(QPointF(7, 18), 3.2, 3.2);
            p.drawEllipse(QPointF(17, 18), 3.2, 3.2);
        });
    if (is("copy"))
        return painted([](QPainter& p) {
            page(p, QRectF(3, 3, 11, 13));
            // Drawn second, so its white fill covers the corner of the first sheet and puts this
            // one in front.
            page(p, QRectF(9, 8, 11, 13));
            lines(p, {{11.5, 17.5}, {11.5, 16}, {11.5, 17.5}}, 12.0);
        });
    if (is("paste"))
        return painted([](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(QColor(200, 160, 100));
            p.drawRoundedRect(QRectF(3, 4, 13, 17), 1.5, 1.5);
            p.setBrush(QColor(160, 160, 170));
            p.drawRect(QRectF(6.5, 2.5, 6, 3.5));
            page(p, QRectF(10, 9, 11, 13));
            lines(p, {{12.5, 18.5}, {12.5, 17}}, 13.0);
        });
    // The lambda keeps only the pointer to the key, which is enough because painted calls it
    // before richTextIcon returns.
    if (is("undo") || is("redo"))
        return painted([key](QPainter& p) { curvedArrow(p, std::strcmp(key, "redo") == 0); });
    if (is("find"))
        return painted([](QPainter& p) { magnifier(p, QPointF(10, 10), 6); });
    if (is("bold"))
        return painted([](QPainter& p) {
            letter(p, QStringLiteral("B"), QFont::Black, false, false, {0, 0, 24, 24});
        });
    if (is("italic"))
        return painted([](QPainter& p) {
            letter(p, QStringLiteral("I"), QFont::Bold, true, false, {0, 0, 24, 24});
        });
    if (is("underline"))
        return painted([](QPainter& p) {
            letter(p, QStringLiteral("U"), QFont::Bold, false, true, {0, -1, 24, 24});
        });
    if (is("textcolour"))
        return painted([](QPainter& p) {
            // The box is centred at y 8 instead of 12, which lifts the letter clear of the colour
            // bar that starts at y 19.
            letter(p, QStringLiteral("A"), QFont::Bold, false, false, {0, -3, 24, 22});
            colourBar(p, QColor(220, 30, 30));
        });
    if (is("backcolour"))
        return painted([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 235, 60));
            p.drawRect(QRectF(2, 4, 20, 13));
            letter(p, QStringLiteral("ab"), QFont::Bold, false, false, {0, -2, 24, 22});
        });
    if (is("paracolour"))
        return painted([](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(160, 210, 255));
            p.drawRect(QRectF(2, 2, 20, 15));
            lines(p, {{4, 20}, {4, 20}, {4, 14}}, 5.5);
            colourBar(p, QColor(160, 210, 255));
        });
    if (is("left"))
        return painted([](QPainter& p) { lines(p, {{3, 21}, {3, 15}, {3, 21}, {3, 13}}); });
    // The spans lie evenly around x 12, such as 6 to 18 and 7 to 17, and this alone makes the rows
    // look centred.
    if (is("centre"))
        return painted([](QPainter& p) { lines(p, {{3, 21}, {6, 18}, {3, 21}, {7, 17}}); });
    if (is("right"))
        return painted([](QPainter& p) { lines(p, {{3, 21}, {9, 21}, {3, 21}, {11, 21}}); });
    if (is("justify"))
        return painted([](QPainter& p) { lines(p, {{3, 21}, {3, 21}, {3, 21}, {3, 21}}); });
    if (is("bullets"))
        return painted([](QPainter& p) {
            lines(p, {{9, 21}, {9, 21}, {9, 21}}, 6.0);
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            // These heights are the rows that lines draws from 6.0 in steps of 4.5, and they must
            // change along with that step.
            for (const double y : {6.0, 10.5, 15.0})
                p.drawEllipse(QPointF(4.5, y), 1.8, 1.8);
        });
    if (is("numbering"))
        return painted([](QPainter& p) {
            lines(p, {{10, 21}, {10, 21}, {10, 21}}, 6.0);
            QFont font(QStringLiteral("Sans"));
            font.setPixelSize(6);
            font.setBold(true);
            p.setFont(font);
            p.setPen(kInk);
            // Each box is 6 units high and starts at 3 + i * 4.5, so its middle falls at 6, 10.5
            // and 15, level with the rows.
            for (int i = 0; i < 3; ++i)
                p.drawText(QRectF(1, 3 + i * 4.5, 7, 6), Qt::AlignCenter, QString::number(i + 1));
        });
    if (is("indent") || is("outdent"))
        return painted([key](QPainter& p) {
            lines(p, {{3, 21}, {11, 21}, {11, 21}, {3, 21}});
            arrow(p, std::strcmp(key, "indent") == 0, 11.5);
        });
    if (is("table"))
        return painted([](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(kPaper);
            p.drawRect(QRectF(2.5, 4.5, 19, 15));
            // The header fill ends at 5 + 4.5 = 9.5, where the first row line is then drawn over
            // its edge.
            p.fillRect(QRectF(3, 5, 18, 4.5), QColor(160, 190, 230));
            for (const double x : {8.8, 15.2})
                p.drawLine(QPointF(x, 4.5), QPointF(x, 19.5));
            for (const double y : {9.5, 14.5})
                p.drawLine(QPointF(2.5, y), QPointF(21.5, y));
        });
    if (is("picture"))
        return painted([](QPainter& p) {
            p.setPen(pen(kInk, 1.2));
            p.setBrush(QColor(200, 230, 255));
            p.drawRect(QRectF(2.5, 4.5, 19, 15));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(240, 190, 40));
            p.drawEllipse(QPointF(16.5, 9), 2.2, 2.2);
            p.setBrush(QColor(70, 150, 70));
            p.drawPolygon(QPolygonF(
                {QPointF(3, 19), QPointF(9, 11), QPointF(13, 16), QPointF(15.5, 13.5), QPointF(21, 19)}));
        });
    if (is("link"))
        return painted([](QPainter& p) {
            p.setBrush(Qt::NoBrush);
            p.setPen(pen(kAccent, 2.2));
            p.save();
            p.translate(12, 12);
            p.rotate(-45);
            // The two loops span -9.5 to 0.5 and -0.5 to 9.5, so they overlap by one unit at the
            // centre and look joined once turned.
            p.drawRoundedRect(QRectF(-9.5, -3.2, 10, 6.4), 3.2, 3.2);
            p.drawRoundedRect(QRectF(-0.5, -3.2, 10, 6.4), 3.2, 3.2);
            p.restore();
        });
    if (is("symbol"))
        return painted([](QPainter& p) {
            letter(p, QString(QChar(0x03A9)), QFont::Bold, false, false, {0, 0, 24, 24});
        });
    return {};
}
