#pragma once
// Reads the trading login's verification code off the screen, as a person
// would: the digits are drawn with strokes in white cells, so each cell is
// compared with the strokes of every digit.

#include <QImage>
#include <QRect>
#include <QString>

namespace e2e {

// The digits of the code shown in the area of the screen; empty when no
// code is found there.
QString ReadCaptcha(const QImage& screen, const QRect& area, int digits = 4);

} // namespace e2e
