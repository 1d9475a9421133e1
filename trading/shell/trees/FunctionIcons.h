#pragma once
// The 26 function icons of the trees and the quick-function list, by image
// index in their fixed order (icon resources 1570, 1568, 1764, ...), drawn
// in code at 16 x 16. A registered image replaces a drawn one.

#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <initializer_list>

namespace trees {

constexpr int kFunctionIconCount = 26;
// The icon of an image index; an index outside 0-25 takes icon 7.
QIcon FunctionIcon(int index);
QImage FunctionIconImage(int index);
void SetFunctionIconImage(int index, const QImage& image);
// The outline of a drawn icon through points, back to the first when closed.
QPainterPath PathThrough(std::initializer_list<QPointF> points, bool closed);

} // namespace trees
