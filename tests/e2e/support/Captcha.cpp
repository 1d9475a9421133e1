#include "tests/e2e/support/Captcha.h"

#include "trading/link/login/LoginSupport.h"

#include <QPainter>

#include <array>

namespace e2e {

namespace {

constexpr int kCellWidth = 15;
constexpr int kCellHeight = 18;

class ImagePen : public CaptchaPen {
public:
    explicit ImagePen(QPainter& painter) : m_painter(painter) {}
    void MoveTo(int x, int y) override { m_at = QPoint(x, y); }
    void LineTo(int x, int y) override
    {
        m_painter.drawLine(m_at, QPoint(x, y));
        m_at = QPoint(x, y);
    }

private:
    QPainter& m_painter;
    QPoint m_at;
};

const std::array<QImage, 10>& DigitCells()
{
    static const std::array<QImage, 10> cells = [] {
        std::array<QImage, 10> out;
        for (unsigned d = 0; d < 10; ++d) {
            QImage cell(kCellWidth, kCellHeight, QImage::Format_RGB32);
            cell.fill(Qt::white);
            QPainter p(&cell);
            p.setPen(QPen(Qt::black, 1));
            ImagePen pen(p);
            DrawCaptchaDigit(pen, 0, 0, kCellWidth, kCellHeight, d);
            p.end();
            out[d] = cell;
        }
        return out;
    }();
    return cells;
}

bool Dark(QRgb p) { return qGray(p) < 128; }
bool White(QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240; }

int CellDigit(const QImage& screen, int left, int top)
{
    const auto& cells = DigitCells();
    for (int d = 0; d < 10; ++d) {
        bool same = true;
        for (int y = 0; y < kCellHeight && same; ++y)
            for (int x = 0; x < kCellWidth && same; ++x)
                same = Dark(screen.pixel(left + x, top + y)) == Dark(cells[size_t(d)].pixel(x, y));
        if (same)
            return d;
    }
    return -1;
}

} // namespace

QString ReadCaptcha(const QImage& screen, const QRect& area, int digits)
{
    const int width = kCellWidth * digits;
    const QRect r = area.intersected(screen.rect().adjusted(1, 1, -width, -kCellHeight));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // The box's top left corner: white, with no white left of it or above.
            if (!White(screen.pixel(x, y)) || White(screen.pixel(x - 1, y)) || White(screen.pixel(x, y - 1)))
                continue;
            bool topWhite = true;
            for (int i = 0; i < width && topWhite; ++i)
                topWhite = White(screen.pixel(x + i, y));
            if (!topWhite)
                continue;
            QString code;
            for (int i = 0; i < digits; ++i) {
                const int d = CellDigit(screen, x + i * kCellWidth, y);
                if (d < 0)
                    break;
                code += QChar(u'0' + d);
            }
            if (code.size() == digits)
                return code;
        }
    }
    return {};
}

} // namespace e2e
