/*
 * Serves forms and painted controls with colour shading, scope guards for GDI drawing, and
 * trimming and copying of text. ShiftColourHls unpacks a colour with RgbToHlsBytes, moves two of
 * its bytes with Shift and converts back with HlsBytesToRgb, so a shade passes through whole bytes
 * and can lose a little precision. The pen and brush guards select their object in the constructor
 * and put the old one back in the destructor, so they must end before the DC they were given.
 */
#include "trading/shell/controls/FormHelpers.h"

#include "trading/link/WtRequestParts.h"

#include <QWidget>

#include <cstring>

bool CreateFormChild(QWidget* view, QWidget* splitter)
{
    if (!view || !splitter) return false;
    view->setParent(splitter);
    view->setWindowTitle(QString());
    view->setObjectName(QStringLiteral("0"));
    view->setGeometry(0, 0, 0, 0);
    // setParent hides a widget, so showing it has to come afterwards.
    view->setVisible(true);
    return true;
}

uint32_t RgbToHlsBytes(COLORREF colour)
{
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    const int mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const double d = mx - mn;
    const double l = (mx + mn) / 510.0;
    double h = 0, s = 0;
    // Greys skip this: d is 0 for them, and for white 510 - mx - mn is 0 too.
    if (mx != mn) {
        s = l <= 0.5 ? d / (mx + mn) : d / (510.0 - mx - mn);
        const double rc = (mx - r) / d, gc = (mx - g) / d, bc = (mx - b) / d;
        // The strongest channel picks the sector: pure red gives (6 + 1 - 1) * 60 = 360, packed as
        // 255.
        if (b == mx) h = (4 + gc - rc) * 60;
        else if (g == mx) h = (2 + rc - bc) * 60;
        else h = (6 + bc - gc) * 60;
        if (h > 360) h -= 360;
    }
    const uint32_t hb = uint32_t(h * 255 / 360) & 0xFF;
    const uint32_t sb = uint32_t(s * 255) & 0xFF;
    const uint32_t lb = uint32_t(l * 255) & 0xFF;
    return hb | (lb << 8) | (sb << 16);
}

namespace {
double Channel(double m1, double m2, double x)
{
    // One turn is enough, as HlsBytesToRgb passes -120 to 480 degrees.
    if (x > 360) x -= 360;
    if (x < 0) x += 360;
    if (x < 60) return m1 + (m2 - m1) * x / 60;
    if (x < 180) return m2;
    if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
}
BYTE ToByte(double v)
{
    const double t = v * 255;
    if (t <= 0) return 0;
    if (t >= 255) return 255;
    return BYTE(t);
}
} // namespace

COLORREF HlsBytesToRgb(uint32_t hls)
{
    const int hb = hls & 0xFF, lb = (hls >> 8) & 0xFF, sb = (hls >> 16) & 0xFF;
    if (sb == 0) return RGB(lb, lb, lb);
    const double s = sb / 255.0, l = lb / 255.0;
    const double m2 = l > 0.5 ? l + s - l * s : l * (1 + s);
    const double m1 = 2 * l - m2;
    const double h = hb * 360.0 / 255;
    return RGB(ToByte(Channel(m1, m2, h + 120)), ToByte(Channel(m1, m2, h)), ToByte(Channel(m1, m2, h - 120)));
}

namespace {
int Shift(int v, int percent)
{
    // The clamp keeps the result within 0..255, so ShiftColourHls can pack it without spilling
    // into the next byte.
    if (percent > 100) percent = 100;
    if (percent < -100) percent = -100;
    // 200 moved by 50 gives 200 + 55 * 50 / 100 = 227; moved by -50 it gives 100.
    if (percent > 0) return v + (255 - v) * percent / 100;
    if (percent < 0) return v * (100 + percent) / 100;
    return v;
}
} // namespace

COLORREF ShiftColourHls(COLORREF colour, int lightnessPercent, int saturationPercent)
{
    const uint32_t hls = RgbToHlsBytes(colour);
    const int l = Shift((hls >> 8) & 0xFF, lightnessPercent);
    const int s = Shift((hls >> 16) & 0xFF, saturationPercent);
    return HlsBytesToRgb((hls & 0xFF) | (uint32_t(l) << 8) | (uint32_t(s) << 16));
}

CMemoryDC::CMemoryDC(CDC* target, const RECT* rect) : m_target(target)
{
    if (rect && !CRect(*rect).IsRectEmpty()) {
        m_rect = *rect;
    } else if (target) {
        target->GetClipBox(&m_rect);
    }
    // The DC stays uncreated here; the destructor then finds no bitmap handle and copies nothing.
    if (!target || m_rect.right <= 0 || m_rect.bottom <= 0) return;
    CreateCompatibleDC(target);
    // Sized from the origin to right and bottom, not by width and height, so drawing code keeps
    // the target's coordinates: (10, 20, 110, 70) takes a 110 x 70 bitmap.
    m_bitmap.CreateCompatibleBitmap(target, m_rect.right, m_rect.bottom);
    m_oldBitmap = SelectObject(&m_bitmap);
    if (m_rect.top > 0) ExcludeClipRect(0, 0, m_rect.right, m_rect.top);
    if (m_rect.left > 0) ExcludeClipRect(0, 0, m_rect.left, m_rect.bottom);
}

CMemoryDC::~CMemoryDC()
{
    if (m_target && m_bitmap.GetSafeHandle()) {
        m_target->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top,
                         SRCCOPY);
        // The bitmap must be out of the DC before it is deleted.
        SelectObject(m_oldBitmap);
        m_bitmap.DeleteObject();
        DeleteDC();
    }
}

CPenSelector::CPenSelector(CDC* dc, COLORREF colour) : m_dc(dc)
{
    m_pen.CreatePen(PS_SOLID, 1, colour);
    if (m_dc) m_old = m_dc->SelectObject(&m_pen);
}

CPenSelector::~CPenSelector()
{
    if (m_dc) m_dc->SelectObject(m_old);
    m_pen.DeleteObject();
}

CBrushSelector::CBrushSelector(CDC* dc, COLORREF colour) : m_dc(dc)
{
    if (colour == 0xFFFFFFFF) {
        m_stock = true;
        if (m_dc) m_old = static_cast<CBrush*>(m_dc->SelectStockObject(NULL_BRUSH));
        return;
    }
    m_brush.CreateSolidBrush(colour);
    if (m_dc) m_old = m_dc->SelectObject(&m_brush);
}

CBrushSelector::~CBrushSelector()
{
    if (m_dc) m_dc->SelectObject(m_old);
    if (!m_stock) m_brush.DeleteObject();
}

void TrimBlanks(char* text)
{
    if (!text) return;
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    // The ranges overlap, hence memmove; the 1 carries the terminator along.
    if (lead) std::memmove(text, text + lead, std::strlen(text + lead) + 1);
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

void TrimString(std::string& text)
{
    const char* ws = " \t\r\n\v\f";
    const size_t b = text.find_first_not_of(ws);
    if (b == std::string::npos) {
        text.clear();
        return;
    }
    // Cutting the tail first leaves b valid for the front.
    text.erase(text.find_last_not_of(ws) + 1);
    text.erase(0, b);
}

void CopyTextField(char* out, size_t size, const std::string& text)
{
    if (!out || size == 0)
        return;
    // size - 1 keeps the last byte for the terminator, so a field of one byte holds an empty text.
    wtreq::CopyFixed(reinterpret_cast<uint8_t*>(out), int(size - 1), text.c_str());
    out[size - 1] = '\0';
}
