#include "terminal/charts/kline/FxtPaintKit.h"

#include "shared/TextConvert.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fxtpaint {

StripDC::StripDC(CDC* reference, int width, int height)
{
    if (!reference || !m_dc.CreateCompatibleDC(reference) || !m_bitmap.CreateCompatibleBitmap(reference, width, height))
        return;
    m_oldBitmap = m_dc.SelectObject(&m_bitmap);
    const RECT all{0, 0, width, height};
    m_dc.FillSolidRect(&all, SchemeColour(kSlotBackground));
    CGdiResourceSet& gdi = GdiResources();
    m_oldFont = gdi.SelectFont(&m_dc, 1);
    m_oldPen = gdi.SelectPen(&m_dc, 0);
    m_dc.SetBkMode(TRANSPARENT);
    m_width = width;
    m_height = height;
    m_ok = true;
}

void StripDC::Clear()
{
    if (!m_ok)
        return;
    const RECT all{0, 0, m_width, m_height};
    m_dc.FillSolidRect(&all, SchemeColour(kSlotBackground));
    CGdiResourceSet& gdi = GdiResources();
    gdi.SelectFont(&m_dc, 1);
    gdi.SelectPen(&m_dc, 0);
    m_dc.SetBkMode(TRANSPARENT);
}

StripDC::~StripDC()
{
    if (!m_ok)
        return;
    CGdiResourceSet& gdi = GdiResources();
    gdi.RestorePen(&m_dc, m_oldPen);
    gdi.RestoreFont(&m_dc, m_oldFont);
    m_dc.SelectObject(m_oldBitmap);
}

PlotDC::PlotDC(CDC* target, const RECT& plot) : m_target(target), m_plot(plot)
{
    const int w = plot.right - plot.left, h = plot.bottom - plot.top;
    QPainter* painter = target ? target->painter() : nullptr;
    QImage* image = target ? target->surface() : nullptr;
    if (painter && image && image->format() == QImage::Format_RGB32 && target->GetViewportOrg() == CPoint() &&
        painter->transform().isIdentity()) {
        m_directDC.AttachPainter(painter);
        if (m_directDC.canDraw()) {
            m_direct = true;
            m_directDC.SetViewportOrg(plot.left + 1, plot.top);
            m_directDC.IntersectClipRect(0, 0, w - 1, h);
            m_directDC.FillSolidRect(0, 0, w - 1, h, SchemeColour(kSlotBackground));
            CGdiResourceSet& gdi = GdiResources();
            m_oldFont = gdi.SelectFont(&m_directDC, 1);
            m_oldPen = gdi.SelectPen(&m_directDC, 0);
            m_directDC.SetBkMode(TRANSPARENT);
            return;
        }
    }
    m_strip = std::make_unique<StripDC>(target, w, h);
}

PlotDC::~PlotDC()
{
    if (!m_direct)
        return;
    CGdiResourceSet& gdi = GdiResources();
    gdi.RestorePen(&m_directDC, m_oldPen);
    gdi.RestoreFont(&m_directDC, m_oldFont);
}

void PlotDC::Finish()
{
    if (m_direct || !m_strip || !m_strip->ok())
        return;
    m_target->BitBlt(m_plot.left + 1, m_plot.top, m_plot.right - m_plot.left - 1, m_plot.bottom - m_plot.top,
                     m_strip->dc(), 0, 0, SRCCOPY);
}

void DottedLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int step)
{
    QImage* image = dc ? dc->surface() : nullptr;
    RECT clip{};
    if (!image || image->format() != QImage::Format_RGB32 || step <= 0 || (x1 != x2 && y1 != y2) ||
        dc->GetClipBox(&clip) == RGN_ERROR) {
        GdiResources().DrawDottedLine(dc, x1, y1, x2, y2, colour, step);
        return;
    }
    const CPoint origin = dc->GetViewportOrg();
    const QRgb rgb = plat::ToQColor(colour).rgb();
    const bool vertical = x1 == x2;
    const long long fixed = vertical ? x1 : y1;
    const long long fixedDevice = fixed + (vertical ? origin.x : origin.y);
    const long long fixedLo = vertical ? clip.left : clip.top, fixedHi = vertical ? clip.right : clip.bottom;
    const long long fixedLimit = vertical ? image->width() : image->height();
    if (fixed < fixedLo || fixed >= fixedHi || fixedDevice < 0 || fixedDevice >= fixedLimit)
        return;
    long long from = std::min(vertical ? y1 : x1, vertical ? y2 : x2);
    long long to = std::max(vertical ? y1 : x1, vertical ? y2 : x2);
    const long long offset = vertical ? origin.y : origin.x;
    const long long lo = std::max<long long>(vertical ? clip.top : clip.left, -offset);
    const long long hi = std::min<long long>(vertical ? clip.bottom : clip.right,
                                             (vertical ? image->height() : image->width()) - offset);
    if (from < lo)
        from += (lo - from + step - 1) / step * step;
    to = std::min(to, hi);
    for (long long v = from; v < to; v += step) {
        const int dx = static_cast<int>(vertical ? fixedDevice : v + offset);
        const int dy = static_cast<int>(vertical ? v + offset : fixedDevice);
        reinterpret_cast<QRgb*>(image->scanLine(dy))[dx] = rgb;
    }
}

void Polyline1(CDC* dc, const POINT* points, int count, COLORREF colour)
{
    if (!dc || !points || count < 2)
        return;
    detail::ImageLines lines;
    if (!lines.Begin(dc, colour)) {
        ColourPen pen(dc, colour);
        dc->Polyline(points, count);
        return;
    }
    // Where several points share a pixel column (a long series), the
    // vertical segments between them cover one unbroken run of the column:
    // each segment from its start towards its end, without the end, which
    // the next segment starts on. The run is set once instead of segment by
    // segment over the same pixels. A steep step to the next column sets the
    // first half of its pixels in its own column and the rest in the next
    // (the device context's rounding of the minor axis), so it adds two such
    // runs. All the pixels are of one colour: what counts is which are set.
    long long runX = 0, runLo = 0, runHi = -1;
    auto flush = [&] {
        if (runHi >= runLo)
            lines.Line(runX, runLo, 0, runHi - runLo + 1, runHi - runLo + 1);
        runHi = runLo - 1;
    };
    auto add = [&](long long x, long long lo, long long hi) {
        if (runHi >= runLo && runX == x && lo <= runHi + 1 && hi >= runLo - 1) {
            runLo = std::min(runLo, lo);
            runHi = std::max(runHi, hi);
        } else {
            flush();
            runX = x;
            runLo = lo;
            runHi = hi;
        }
    };
    for (int k = 1; k < count; ++k) {
        const long long x1 = points[k - 1].x, y1 = points[k - 1].y, dx = points[k].x - x1, dy = points[k].y - y1;
        const long long n = std::max(std::llabs(dx), std::llabs(dy));
        if (dx == 0 && n > 0 && n <= 16384) {
            add(x1, dy > 0 ? y1 : y1 + dy + 1, dy > 0 ? y1 + dy - 1 : y1);
            continue;
        }
        if ((dx == 1 || dx == -1) && n >= 2 && n <= 16384) {
            // Steps 0 .. h - 1 in this column, h .. n - 1 in the next.
            const long long h = (n + 2) / 2;
            if (dy > 0) {
                add(x1, y1, y1 + h - 1);
                if (h < n)
                    add(x1 + dx, y1 + h, y1 + n - 1);
            } else {
                add(x1, y1 - h + 1, y1);
                if (h < n)
                    add(x1 + dx, y1 - n + 1, y1 - h);
            }
            continue;
        }
        if (n > 16384) {
            flush();
            // Far beyond any surface: the device context clips it.
            ColourPen pen(dc, colour);
            dc->Polyline(points + k - 1, 2);
            continue;
        }
        lines.Line(x1, y1, dx, dy, n);
    }
    flush();
}

namespace {

// The colour of the selected pen when it is the thin solid one Polyline1
// stands for, on an RGB32 image in the plain mode.
bool ThinPenOnImage(CDC* dc, COLORREF* colour)
{
    QImage* image = dc ? dc->surface() : nullptr;
    const CPen* pen = dc ? dc->GetCurrentPen() : nullptr;
    if (!image || !pen || image->format() != QImage::Format_RGB32 || dc->GetROP2() != R2_COPYPEN)
        return false;
    const QPen& selected = pen->qpen();
    if (selected.style() != Qt::SolidLine)
        return false;
    const QColor c = selected.color();
    *colour = RGB(c.red(), c.green(), c.blue());
    // The pen Polyline1 stands for, made again only when the colour changes.
    static thread_local COLORREF thinColour = 0xFFFFFFFFu;
    static thread_local QPen thin;
    if (thinColour != *colour) {
        const CPen made(PS_SOLID, 1, *colour);
        thin = made.qpen();
        thinColour = *colour;
    }
    return selected == thin;
}

} // namespace

PenRun::PenRun(CDC* dc) : m_dc(dc)
{
    COLORREF colour = 0;
    m_fast = ThinPenOnImage(dc, &colour) && m_lines.Begin(dc, colour);
}

void PenRun::Segment(int x1, int y1, int x2, int y2)
{
    m_moved = false;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    if (!m_fast || n > 16384) {
        fxtpaint::Segment(m_dc, x1, y1, x2, y2);
        return;
    }
    m_lines.Line(x1, y1, dx, dy, n);
    m_lines.Line(x2, y2, -dx, -dy, n);
    m_dc->MoveTo(x1, y1);
}

void PenRun::Span(int x, int y1, int y2)
{
    const long long lo = std::min(y1, y2), hi = std::max(y1, y2);
    if (!m_fast || hi - lo > 16384) {
        Segment(x, y1, x, y2);
        return;
    }
    if (lo == hi) {
        // As Segment: no length, no pixel.
    } else if (m_runHi >= m_runLo && m_runX == x && lo <= m_runHi + 1 && hi >= m_runLo - 1) {
        m_runLo = std::min(m_runLo, lo);
        m_runHi = std::max(m_runHi, hi);
    } else {
        if (m_runHi >= m_runLo)
            m_lines.Line(m_runX, m_runLo, 0, m_runHi - m_runLo + 1, m_runHi - m_runLo + 1);
        m_runX = x;
        m_runLo = lo;
        m_runHi = hi;
    }
    // Where Segment leaves the current position.
    m_moved = true;
    m_moveX = x;
    m_moveY = y1;
}

void PenRun::Flush()
{
    if (m_runHi >= m_runLo)
        m_lines.Line(m_runX, m_runLo, 0, m_runHi - m_runLo + 1, m_runHi - m_runLo + 1);
    m_runHi = m_runLo - 1;
    if (m_moved)
        m_dc->MoveTo(m_moveX, m_moveY);
    m_moved = false;
}

void PenRun::Frame(int left, int top, int right, int bottom)
{
    const POINT pts[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (int k = 1; k < 5 && m_fast; ++k)
        if (std::max(std::llabs(static_cast<long long>(pts[k].x) - pts[k - 1].x),
                     std::llabs(static_cast<long long>(pts[k].y) - pts[k - 1].y)) > 16384)
            m_fast = false;
    if (!m_fast) {
        GdiResources().DrawFrame(m_dc, left, top, right, bottom);
        return;
    }
    for (int k = 1; k < 5; ++k) {
        const long long x1 = pts[k - 1].x, y1 = pts[k - 1].y;
        const long long dx = pts[k].x - x1, dy = pts[k].y - y1;
        m_lines.Line(x1, y1, dx, dy, std::max(std::llabs(dx), std::llabs(dy)));
    }
}

bool SegmentOnImage(CDC* dc, int x1, int y1, int x2, int y2)
{
    COLORREF colour = 0;
    if (!ThinPenOnImage(dc, &colour))
        return false;
    const long long dx = static_cast<long long>(x2) - x1, dy = static_cast<long long>(y2) - y1;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    detail::ImageLines lines;
    if (n > 16384 || !lines.Begin(dc, colour))
        return false;
    lines.Line(x1, y1, dx, dy, n);
    lines.Line(x2, y2, -dx, -dy, n);
    dc->MoveTo(x1, y1);
    return true;
}

int VisibleBars(const CFxtUnit& u, int capacity)
{
    if (!u.visibleX() || u.geo.firstVisible < 0)
        return 0;
    const int first = u.geo.firstVisible;
    return std::max(0, std::min({u.geo.visibleCount, u.data.barCount - first,
                                 static_cast<int>(u.geo.barX.size()) - first, capacity - first}));
}

SIZE DrawText(CDC* dc, int x, int y, COLORREF colour, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return SIZE{0, 0};
    const char* shown = ConvertText(gbk);
    dc->SetTextColor(colour);
    dc->TextOut(x, y, shown);
    const CSize ext = dc->GetTextExtent(shown);
    return SIZE{ext.cx, ext.cy};
}

void PutText(CDC* dc, int x, int y, COLORREF colour, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return;
    dc->SetTextColor(colour);
    dc->TextOut(x, y, ConvertText(gbk));
}

SIZE DrawShown(CDC* dc, int x, int y, COLORREF colour, const char* big5)
{
    if (!dc || !big5 || !*big5)
        return SIZE{0, 0};
    dc->SetTextColor(colour);
    dc->TextOut(x, y, big5);
    const CSize ext = dc->GetTextExtent(big5);
    return SIZE{ext.cx, ext.cy};
}

SIZE MeasureText(CDC* dc, const char* gbk)
{
    if (!dc || !gbk || !*gbk)
        return SIZE{0, 0};
    const CSize ext = dc->GetTextExtent(ConvertText(gbk));
    return SIZE{ext.cx, ext.cy};
}

void FourPixels(CDC* dc, int x, int y, COLORREF colour)
{
    dc->SetPixel(x - 1, y, colour);
    dc->SetPixel(x, y - 1, colour);
    dc->SetPixel(x, y + 1, colour);
    dc->SetPixel(x + 1, y, colour);
}

void Dot(CDC* dc, int x, int y, COLORREF colour)
{
    ColourPen pen(dc, colour);
    GdiResources().DrawCircle(dc, x, y, colour, 3);
}

namespace {

// Up and down triangles, a star, a circle... drawn as small polygons.
void Polygon16(CDC* dc, const POINT* pts, int n, int x, int y, COLORREF fill, COLORREF edge)
{
    POINT moved[8];
    for (int i = 0; i < n && i < 8; ++i)
        moved[i] = POINT{pts[i].x + x, pts[i].y + y};
    CBrush brush(fill);
    CPen pen(PS_SOLID, 1, edge);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->Polygon(moved, n);
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

const POINT kUpArrow[] = {{8, 1}, {14, 8}, {10, 8}, {10, 14}, {6, 14}, {6, 8}, {2, 8}};
const POINT kDownArrow[] = {{8, 14}, {14, 7}, {10, 7}, {10, 1}, {6, 1}, {6, 7}, {2, 7}};
const POINT kDiamond[] = {{8, 1}, {14, 8}, {8, 14}, {1, 8}};
const POINT kFlag[] = {{3, 1}, {13, 4}, {4, 7}, {4, 14}, {3, 14}};
const POINT kTriangle[] = {{8, 2}, {14, 13}, {2, 13}};

void Letter(CDC* dc, int x, int y, COLORREF fill, COLORREF text, const char* letter)
{
    const RECT r{x + 1, y + 1, x + 15, y + 15};
    dc->FillSolidRect(&r, fill);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    const CSize ext = dc->GetTextExtent(letter);
    dc->TextOut(x + 8 - ext.cx / 2, y + 8 - ext.cy / 2, letter);
}

} // namespace

int DrawIcon(CDC* dc, int id, int x, int y)
{
    if (!dc)
        return 0;
    const COLORREF red = RGB(230, 40, 40), green = RGB(0, 170, 60), yellow = RGB(240, 200, 0);
    const COLORREF white = RGB(255, 255, 255), blue = RGB(40, 110, 230), black = RGB(0, 0, 0);
    switch (id) {
    case 701: Polygon16(dc, kUpArrow, 7, x, y, red, red); return 1;
    case 702: Polygon16(dc, kDownArrow, 7, x, y, green, green); return 1;
    case 703: Polygon16(dc, kDiamond, 4, x, y, yellow, yellow); return 1;
    case 704: Polygon16(dc, kFlag, 5, x, y, red, red); return 1;
    case 705: Polygon16(dc, kTriangle, 3, x, y, blue, blue); return 1;
    case 706: {
        ColourPen pen(dc, red);
        GdiResources().DrawCircle(dc, x + 8, y + 8, red, 6);
        return 1;
    }
    case 707: {
        ColourPen pen(dc, green);
        GdiResources().DrawCircle(dc, x + 8, y + 8, green, 6);
        return 1;
    }
    case 708: Letter(dc, x, y, red, white, "B"); return 1;
    case 709: Letter(dc, x, y, green, white, "S"); return 1;
    // Buy and sell of a trade system, normal and highlighted.
    case 720: Polygon16(dc, kUpArrow, 7, x, y, red, red); return 1;
    case 721: Polygon16(dc, kUpArrow, 7, x, y, yellow, red); return 1;
    case 722: Polygon16(dc, kDownArrow, 7, x, y, green, green); return 1;
    case 723: Polygon16(dc, kDownArrow, 7, x, y, yellow, green); return 1;
    // Event marks: capital change, finance, information, thunder (two).
    case 730: Letter(dc, x, y, RGB(0, 128, 128), white, "Q"); return 1;
    case 731: Letter(dc, x, y, RGB(128, 0, 128), white, "C"); return 1;
    case 732: Letter(dc, x, y, RGB(0, 90, 180), white, "i"); return 1;
    case 733: Polygon16(dc, kTriangle, 3, x, y, yellow, black); return 1;
    case 734: Polygon16(dc, kTriangle, 3, x, y, red, black); return 1;
    // The captions of the colour-K formula and the trade system.
    case 740: Letter(dc, x, y, RGB(160, 80, 0), white, "K"); return 1;
    case 741: Letter(dc, x, y, yellow, black, "K"); return 1;
    case 742: Letter(dc, x, y, RGB(0, 100, 160), white, "T"); return 1;
    case 743: Letter(dc, x, y, yellow, black, "T"); return 1;
    default: return 0;
    }
}

COLORREF IndicatorColour(int k)
{
    const int n = ((k % 6) + 6) % 6;
    return SchemeColour(kSlotIndicator1 + n);
}

COLORREF OwnLineColour(const tag_INDEXINFO* info, int line)
{
    if (!info || line < 0 || line >= CALC_MAX_LINES || line >= info->lineCount)
        return CLR_INVALID;
    const uint32_t colour = info->lines[line].colour;
    const uint8_t flag = info->lines[line].colourFlag;
    return flag >= 1 && colour <= 0xFFFFFFu ? static_cast<COLORREF>(colour) : CLR_INVALID;
}

} // namespace fxtpaint
