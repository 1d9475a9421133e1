/*
 * Supplies the picture for an image index, either a registered replacement or one painted in code.
 * FunctionIcon wraps FunctionIconImage, which looks in the map of registered images first and then
 * in a cache that Draw fills on demand. kLooks gives Draw the shape and colour, so the position of
 * a row in that table is the image index and rows must not be reordered.
 */
#include "trading/shell/trees/FunctionIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <map>

namespace trees {

namespace {

// The map is built on the first call, so images can be registered from another static initialiser
// too.
std::map<int, QImage>& Registered()
{
    static std::map<int, QImage> images;
    return images;
}

enum class Glyph { Up, Down, Stack, Cross, Page, Clock, Folder, Leaf, Bank, Key, List, Person, Shield, Door, Coin, Star };

// One shape serves several icons through its colour: Stack is red for index 2 and green for index
// 10.
struct IconLook {
    Glyph glyph;
    QRgb colour;
};

// Order of the icon table: buy, sell, batch buy, cancel, password, pending
// orders, group, query item, bank, shareholders, batch sell, ...
constexpr IconLook kLooks[kFunctionIconCount] = {
    {Glyph::Up, 0xFFD02020},     {Glyph::Down, 0xFF208040},  {Glyph::Stack, 0xFFD02020}, {Glyph::Cross, 0xFF3060C0},
    {Glyph::Key, 0xFFB08000},    {Glyph::Clock, 0xFF806000}, {Glyph::Folder, 0xFFD0A030}, {Glyph::Leaf, 0xFFF0C040},
    {Glyph::Bank, 0xFF806040},   {Glyph::Person, 0xFF4060A0}, {Glyph::Stack, 0xFF208040}, {Glyph::Page, 0xFF606060},
    {Glyph::Shield, 0xFF2080A0}, {Glyph::Coin, 0xFFC08000},  {Glyph::Door, 0xFF904040},  {Glyph::Folder, 0xFF60A060},
    {Glyph::List, 0xFF5050A0},   {Glyph::Page, 0xFF3060C0},  {Glyph::Star, 0xFFB06000},  {Glyph::Clock, 0xFF3060C0},
    {Glyph::Up, 0xFFC04000},     {Glyph::Down, 0xFF008080},  {Glyph::Coin, 0xFF3080B0},  {Glyph::Stack, 0xFF806040},
    {Glyph::Folder, 0xFF4080D0}, {Glyph::Page, 0xFFA04080},
};

QImage Draw(int index)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before a glyph that covers only
    // part of it is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The index is used unchecked; FunctionIconImage brings it into range before calling.
    const IconLook& look = kLooks[index];
    const QColor c = QColor::fromRgba(look.colour);
    // The outline is a darker shade of the fill. Cases that set another pen or brush change it for
    // what they draw afterwards.
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(c);
    switch (look.glyph) {
    case Glyph::Up: {
        const QPointF pts[] = {{8, 1.5}, {14.5, 8}, {10.5, 8}, {10.5, 14.5}, {5.5, 14.5}, {5.5, 8}, {1.5, 8}};
        p.drawPolygon(pts, 7);
        break;
    }
    case Glyph::Down: {
        // The Up arrow mirrored about the middle, y becoming 16 - y: the tip moves from 1.5 to
        // 14.5.
        const QPointF pts[] = {{8, 14.5}, {14.5, 8}, {10.5, 8}, {10.5, 1.5}, {5.5, 1.5}, {5.5, 8}, {1.5, 8}};
        p.drawPolygon(pts, 7);
        break;
    }
    case Glyph::Stack:
        // Each sheet lies 2 right and 3 down of the one before and covers part of it. The third
        // spans x 6.5 to 15.5 and y 8.5 to 13.5, still inside the image.
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(2.5 + i * 2, 2.5 + i * 3, 9, 5));
        break;
    case Glyph::Cross:
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case Glyph::Page:
        // The sheet is white with the dark outline; the pen changes after it, so the text lines at
        // y 5, 8 and 11 take the plain colour.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QPen(c, 1));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(5, y), QPointF(11, y));
        break;
    case Glyph::Clock:
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(c, 1.5));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
        break;
    case Glyph::Folder: {
        p.drawPath(PathThrough({{1.5, 4.5}, {6, 4.5}, {7.5, 6}, {14.5, 6}, {14.5, 13.5}, {1.5, 13.5}}, true));
        break;
    }
    case Glyph::Leaf:
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        break;
    case Glyph::Bank: {
        const QPointF roof[] = {{8, 1.5}, {14.5, 5.5}, {1.5, 5.5}};
        p.drawPolygon(roof, 3);
        // Three columns at x 3, 7 and 11, between the roof and the base.
        for (int x = 3; x <= 11; x += 4)
            p.drawRect(QRectF(x, 6.5, 2, 6));
        p.drawRect(QRectF(1.5, 12.5, 13, 2));
        break;
    }
    case Glyph::Key:
        p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        p.drawRect(QRectF(8, 7, 6.5, 2));
        p.drawRect(QRectF(12, 9, 2, 3));
        break;
    case Glyph::List:
        for (int y = 2; y <= 12; y += 5) {
            p.drawRect(QRectF(1.5, y + 0.5, 3, 3));
            p.drawRect(QRectF(6.5, y + 1.5, 8, 1));
        }
        break;
    case Glyph::Person:
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        p.drawRoundedRect(QRectF(2.5, 8.5, 11, 6), 3, 3);
        break;
    case Glyph::Shield: {
        QPainterPath path;
        path.moveTo(8, 1.5);
        path.lineTo(14, 3.5);
        path.quadTo(14, 11, 8, 14.5);
        path.quadTo(2, 11, 2, 3.5);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Door:
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        // Set after the door is painted, so that just the handle turns white.
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9, 7.5, 2, 2));
        break;
    case Glyph::Coin:
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(8, 5), QPointF(8, 11));
        break;
    case Glyph::Star: {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            // Ten corners 36 degrees apart alternate between radius 7 and 3. With y growing
            // downwards, -M_PI / 2 points up, so the first corner is (8, 1.5).
            const double r = i % 2 ? 3 : 7;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    }
    return image;
}

} // namespace

QImage FunctionIconImage(int index)
{
    if (index < 0 || index >= kFunctionIconCount)
        index = 7;
    // Checked ahead of the cache, so an image registered after the drawn one was used still wins
    // at the next request.
    if (auto it = Registered().find(index); it != Registered().end())
        return it->second;
    static QImage drawn[kFunctionIconCount];
    // A null image marks an icon that was not painted yet.
    if (drawn[index].isNull())
        drawn[index] = Draw(index);
    return drawn[index];
}

QIcon FunctionIcon(int index) { return QIcon(QPixmap::fromImage(FunctionIconImage(index))); }

void SetFunctionIconImage(int index, const QImage& image)
{
    // An index out of range is ignored here, not turned into 7, so it cannot replace icon 7. A
    // second image for an index replaces the first.
    if (index >= 0 && index < kFunctionIconCount)
        Registered()[index] = image;
}

QPainterPath PathThrough(std::initializer_list<QPointF> points, bool closed)
{
    QPainterPath path;
    for (const QPointF& point : points) {
        // The first point has to be a moveTo, since a lineTo on an empty path would start at (0,
        // 0). An empty list gives an empty path.
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

} // namespace trees
