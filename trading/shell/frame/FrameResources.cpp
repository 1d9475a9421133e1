/*
 * Supplies small pictures as QImage values, painted with QPainter on transparent canvases.
 * ToolbarIcon first looks in a map of registered images, which SetFrameBitmap fills and empties,
 * and paints the icon anew on each call when the id is not there. The painting is one switch over
 * the command id, in the coordinates of a 16 x 16 canvas. AnimationFrames does not use the map: it
 * computes its whole set of pictures from the frame and bar numbers.
 */
#include "trading/shell/frame/FrameResources.h"

#include "trading/shell/trees/FunctionIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <map>
#include <tuple>

namespace frame {

namespace {

// The map is built at the first call, so a registration made during another file's static
// initialisation also finds it constructed.
std::map<UINT, QImage>& RegisteredFrameIcons()
{
    static std::map<UINT, QImage> images;
    return images;
}

QImage Blank()
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without the fill the unpainted parts of an icon would
    // show garbage.
    img.fill(Qt::transparent);
    return img;
}

// An arrow across the icon's middle from x to the head at toX.
void DrawArrowRight(QPainter& p, const QColor& colour, qreal x, qreal toX)
{
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(x, 8), QPointF(toX, 8));
    p.drawLine(QPointF(toX - 3, 5), QPointF(toX, 8));
    p.drawLine(QPointF(toX - 3, 11), QPointF(toX, 8));
}

// A white letter in a filled circle.
void DrawCircledLetter(QPainter& p, const QColor& fill, const QString& letter)
{
    const QRectF circle(1, 1, 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("Sans"), 9, QFont::Bold));
    p.drawText(circle, Qt::AlignCenter, letter);
}

void DrawFrameIcon(UINT id, QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor blue(30, 80, 170), red(200, 40, 40), green(30, 140, 60), dark(60, 60, 60), gold(210, 160, 30);
    switch (id) {
    case 32791: // relogin: a circular arrow
        p.setPen(QPen(blue, 2));
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 60 degrees, where the arrow head sits, and runs 280, which leaves a gap of
        // 80.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 60 * 16, 280 * 16);
        p.setBrush(blue);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(10, 0.5), QPointF(14.5, 3.5), QPointF(9.5, 6)}));
        break;
    case 32785: // personal settings: a palette
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(240, 220, 180));
        p.drawEllipse(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        for (auto [c, x, y] : {std::tuple {red, 4.0, 5.0}, {blue, 8.0, 4.5}, {green, 11.0, 7.0}}) {
            p.setBrush(c);
            p.drawEllipse(QPointF(x, y), 1.6, 1.6);
        }
        break;
    case 32818: // trade settings: a gear
        p.setPen(QPen(dark, 2.2));
        // Eight teeth, 45 degrees apart: each turn moves the origin to the centre, rotates and
        // draws the same stroke from radius 4 to 7. save and restore keep the turns from adding
        // up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, 4), QPointF(0, 7));
            p.restore();
        }
        p.setBrush(QColor(170, 170, 170));
        p.setPen(QPen(dark, 1));
        // Painted after the teeth, so the disc of radius 4.2 hides their inner ends at radius 4.
        p.drawEllipse(QPointF(8, 8), 4.2, 4.2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
        break;
    case 32778: // branch notice: a note with lines
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(255, 250, 200));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
        break;
    case 32793: // output: a sheet with an arrow
        p.setPen(QPen(dark, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 13));
        DrawArrowRight(p, green, 7, 14);
        break;
    case 32786: // refresh: two arrows
        p.setPen(QPen(green, 2));
        // Two arcs of 150 degrees, from 30 and from 210, leave gaps of 30 degrees at the right and
        // the left.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 150 * 16);
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 210 * 16, 150 * 16);
        break;
    case 32821: // condition summary: a sigma
    case 32847: { // summary by security
        // Both summaries share the sigma; the colour alone tells them apart.
        p.setPen(QPen(id == 32821 ? blue : red, 2));
        p.drawPath(trees::PathThrough({{12, 3}, {4, 3}, {9, 8}, {4, 13}, {12, 13}}, false));
        break;
    }
    case 32788: // lock: a padlock
        p.setPen(QPen(dark, 1.6));
        // The upper half of an ellipse centred on (8, 5.5); its ends meet the tops of the two
        // vertical strokes.
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7));
        p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7));
        p.setBrush(gold);
        p.setPen(QPen(dark, 1));
        p.drawRect(QRectF(2.5, 7.5, 11, 7));
        break;
    case 32813: // always on top: a pin
        p.setPen(QPen(dark, 1));
        p.setBrush(red);
        p.drawEllipse(QPointF(9, 5), 3.5, 3.5);
        p.setPen(QPen(dark, 1.6));
        p.drawLine(QPointF(7, 8), QPointF(2, 14));
        break;
    case 32815: // full screen: four corners
        p.setPen(QPen(blue, 2));
        // Each tuple is a corner and the direction into the picture: {14, 2, -1, 1} draws from
        // (14, 2) to (10, 2) and to (14, 6).
        for (auto [x, y, dx, dy] : {std::tuple {2, 2, 1, 1}, {14, 2, -1, 1}, {2, 14, 1, -1}, {14, 14, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 4 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 4 * dy));
        }
        break;
    case 32811: // personal web page: a globe
        p.setPen(QPen(blue, 1.2));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    case 32832: // help: a question mark in a circle
        DrawCircledLetter(p, blue, QStringLiteral("?"));
        break;
    case 32831: // about: an i in a circle
        DrawCircledLetter(p, green, QStringLiteral("i"));
        break;
    case 32789: // exit: a door with an arrow
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(190, 140, 90));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        DrawArrowRight(p, red, 8, 15);
        break;
    case 32830: // code filter: a funnel
        p.setPen(QPen(dark, 1));
        p.setBrush(QColor(120, 170, 230));
        p.drawPolygon(QPolygonF({QPointF(1.5, 2.5), QPointF(14.5, 2.5), QPointF(9.5, 8.5), QPointF(9.5, 14.5),
                                 QPointF(6.5, 12.5), QPointF(6.5, 8.5)}));
        break;
    // An id without a case paints nothing, so ToolbarIcon returns a fully transparent 16 x 16
    // image for it.
    default:
        break;
    }
}

} // namespace

// A null image removes the registration, which brings the drawn icon back. Icons handed out
// earlier are values of their own and do not change.
void SetFrameBitmap(UINT id, const QImage& image)
{
    if (image.isNull())
        RegisteredFrameIcons().erase(id);
    else
        RegisteredFrameIcons()[id] = image;
}

QImage ToolbarIcon(UINT commandId)
{
    if (auto it = RegisteredFrameIcons().find(commandId); it != RegisteredFrameIcons().end())
        return it->second;
    QImage img = Blank();
    QPainter p(&img);
    DrawFrameIcon(commandId, p);
    // The painter ends before the return, so no painter is active on the image the caller gets.
    p.end();
    return img;
}

std::vector<QImage> AnimationFrames()
{
    std::vector<QImage> frames;
    constexpr int kFrames = 12;
    for (int f = 0; f < kFrames; ++f) {
        QImage img(80, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        // A rising line of bars, the newest one lit.
        for (int i = 0; i < 8; ++i) {
            // Heights run from 4 to 16 and the bars stand on y 18. Bar 2 in frame 3 gets 4 + (10 +
            // 9) % 13 = 10.
            const int h = 4 + ((i * 5 + f * 3) % 13);
            // The lit bar moves one place per frame: frames 0 to 7 light bars 0 to 7, frames 8 to
            // 11 light bars 0 to 3, then the loop starts over.
            const bool lit = i == f % 8;
            p.fillRect(QRectF(4 + i * 9, 18 - h, 6, h), lit ? QColor(220, 40, 40) : QColor(40, 90, 170));
        }
        p.end();
        frames.push_back(img);
    }
    return frames;
}

} // namespace frame
