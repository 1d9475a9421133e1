// The helpers of FileHelpers.h that need Qt Gui: the screen and images.

#include "shared/files/FileHelpers.h"

#include "platform/base/ByteOrder.h"

#include "platform/fs/File.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cstdint>
#include <cstring>
#include <vector>

// Compares bottom edges only: with a screen bottom of 1079 and an available bottom of 1039 the gap
// of 40 gives 1. A bar at the top or side leaves the bottoms equal and gives 0.
int IsTaskbarShown()
{
    // The cast also fails for a null instance or a plain QCoreApplication, where there is no
    // screen to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 0;
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    return full.bottom() - available.bottom() > 5 ? 1 : 0;
}

namespace {
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) { plat::PutLe16(&out[at], v); }
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) { plat::PutLe32(&out[at], v); }
} // namespace

// Builds the whole file in memory (14-byte file header, 40-byte info header, colour table, rows)
// and writes it in one call. Returns 1 when written, 0 for a null image, an empty path, or a
// failed conversion, size check or write.
int SaveBitmapToBmpFile(const QImage& source, const char* path)
{
    if (source.isNull() || path == nullptr || *path == '\0')
        return 0;
    QImage image;
    int bits = 0;
    switch (source.format()) {
    case QImage::Format_Mono:
        image = source;
        bits = 1;
        break;
    case QImage::Format_MonoLSB:
        // BMP keeps the leftmost pixel in the highest bit, as Format_Mono does; MonoLSB has the
        // bits reversed.
        image = source.convertToFormat(QImage::Format_Mono);
        bits = 1;
        break;
    case QImage::Format_Indexed8:
        image = source;
        bits = 8;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        image = source;
        bits = 32;
        break;
    case QImage::Format_ARGB32_Premultiplied:
        // Premultiplied colours are already scaled by alpha and would come out too dark if copied
        // as they are.
        image = source.convertToFormat(QImage::Format_ARGB32);
        bits = 32;
        break;
    default:
        image = source.convertToFormat(QImage::Format_RGB888);
        bits = 24;
        break;
    }
    if (image.isNull())
        return 0;
    const int64_t width = image.width();
    const int64_t height = image.height();
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4
    // = 16 bytes, one of them padding.
    const int64_t stride = (bits * width + 31) / 32 * 4;
    const int64_t imageSize = height * stride;
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    const uint32_t offset = 14 + 40 + colours * 4;
    // Worked out in 64 bits, so a huge image is refused here before the 32-bit size fields could
    // wrap.
    if (imageSize > 0x7FFFFFFF - offset)
        return 0;

    std::vector<uint8_t> out(offset + static_cast<size_t>(imageSize), 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, static_cast<uint32_t>(out.size()));
    PutU32(out, 10, offset);
    PutU32(out, 14, 40);
    PutU32(out, 18, static_cast<uint32_t>(width));
    // A positive height tells readers that the bottom row comes first, which the row loop below
    // must match.
    PutU32(out, 22, static_cast<uint32_t>(height));
    PutU16(out, 26, 1);
    PutU16(out, 28, static_cast<uint16_t>(bits));
    PutU32(out, 30, 0);
    PutU32(out, 34, static_cast<uint32_t>(imageSize));
    PutU32(out, 38, 1000);
    PutU32(out, 42, 1000);
    PutU32(out, 46, colours);
    PutU32(out, 50, 0);
    const QList<QRgb> table = image.colorTable();
    // Entries missing from a short table stay zero, that is black, because the vector starts
    // zeroed.
    for (uint32_t i = 0; i < colours && i < static_cast<uint32_t>(table.size()); ++i) {
        const QRgb c = table[static_cast<qsizetype>(i)];
        const size_t at = 54 + i * 4;
        out[at] = static_cast<uint8_t>(qBlue(c));
        out[at + 1] = static_cast<uint8_t>(qGreen(c));
        out[at + 2] = static_cast<uint8_t>(qRed(c));
    }
    // Rows bottom-up, each padded to four bytes.
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = image.constScanLine(static_cast<int>(y));
        uint8_t* dst = out.data() + offset + static_cast<size_t>((height - 1 - y) * stride);
        if (bits == 24) {
            for (int64_t x = 0; x < width; ++x) {
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        } else {
            // Only the bytes holding pixels are copied; the padding keeps its zeros.
            std::memcpy(dst, row, static_cast<size_t>((bits * width + 7) / 8));
        }
    }
    return plat::WriteFileAtomic(path, out.data(), out.size()) ? 1 : 0;
}
