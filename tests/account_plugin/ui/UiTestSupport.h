#pragma once
// What the plug-in's window tests share: the gallery of faces and a pixel
// reader in COLORREF terms.

#include "platform/base/WinTypes.h"

#include <QDir>
#include <QImage>

#include <cstdlib>

namespace moxtest {

inline bool SaveGallery(const QImage& image, const char* name)
{
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    if (!root.mkpath(QStringLiteral("gallery")))
        return false;
    return !image.isNull() && image.save(root.filePath(QStringLiteral("gallery/moxavel_") + QString::fromLatin1(name) +
                                                       QStringLiteral(".png")),
                                         "PNG");
}

inline COLORREF PixelAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGB(BYTE(qRed(p)), BYTE(qGreen(p)), BYTE(qBlue(p)));
}

// How many pixels of a rectangle have the colour.
inline int CountColour(const QImage& image, COLORREF colour, int left = 0, int top = 0, int right = -1, int bottom = -1)
{
    if (right < 0) right = image.width();
    if (bottom < 0) bottom = image.height();
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (PixelAt(image, x, y) == colour)
                ++n;
    return n;
}

} // namespace moxtest
