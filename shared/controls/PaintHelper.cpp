/*
 * Paints onto a caller's device context and computes the colours, sizes, regions and skin numbers
 * that go with it. Calls taking a resource id load the image into a temporary bitmap and pass it
 * to the overload that takes a bitmap, so the real work sits in the latter. GetBitmapSize is the
 * common gate there: a 0 x 0 answer stops drawing and leaves a region empty. Channel arithmetic
 * goes through MulDiv for rounding and Clamp8 for range. The one state kept between calls is the
 * gradient flag, which decides how GradientFill paints.
 */
#include "shared/controls/PaintHelper.h"

#include "platform/sys/LastError.h"
#include "platform/sys/SystemInfo.h"
#include "shared/ui/AppMessageBox.h"
#include "shared/controls/ControlResources.h"
#include "platform/gdi/SysColor.h"

#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int MulDiv(int a, int b, int c)
{
    // The same -1 also reports a result too large for int, so a caller cannot tell it from a true
    // quotient of -1.
    if (c == 0)
        return -1;
    // The product of two ints can exceed 32 bits, so it is formed in 64 bits before dividing.
    const long long p = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    // Integer division drops the fraction, so half the divisor is added to the magnitude first and
    // the sign is put back afterwards. For 5 * 1 / 2 that is (5 + 1) / 2 = 3, and for -5 * 1 / 2
    // it is -3.
    long long q = ((p < 0) != (c < 0)) ? -((std::llabs(p) + half) / std::llabs(static_cast<long long>(c)))
                                        : (std::llabs(p) + half) / std::llabs(static_cast<long long>(c));
    if (q > 0x7FFFFFFF || q < -0x7FFFFFFFLL - 1)
        return -1;
    return static_cast<int>(q);
}

namespace {

// Shared by the whole process: a change affects later GradientFill calls on whatever device
// context.
bool g_systemGradient = true;

BYTE Clamp8(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A bitmap object holding a resource image.
bool LoadResourceBitmap(UINT id, CBitmap& bitmap)
{
    // The image is loaded anew on each call and nothing is cached. False means the bitmap must not
    // be used.
    const QImage img = controls::LoadBitmapResource(id);
    return !img.isNull() && bitmap.FromImage(img);
}

} // namespace

void CPaintHelper::SetSystemGradient(bool present) { g_systemGradient = present; }
bool CPaintHelper::SystemGradient() { return g_systemGradient; }

void CPaintHelper::GradientFill(CDC* dc, const RECT& rc, COLORREF a, COLORREF b, BOOL horizontal)
{
    if (!dc)
        return;
    if (g_systemGradient) {
        // Vertex channels are 16 bits wide, so the 8-bit value goes into the high byte: 255
        // becomes 0xFF00.
        TRIVERTEX v[2] = {
            {rc.left, rc.top, static_cast<COLOR16>(GetRValue(a) << 8), static_cast<COLOR16>(GetGValue(a) << 8),
             static_cast<COLOR16>(GetBValue(a) << 8), 0},
            {rc.right, rc.bottom, static_cast<COLOR16>(GetRValue(b) << 8), static_cast<COLOR16>(GetGValue(b) << 8),
             static_cast<COLOR16>(GetBValue(b) << 8), 0},
        };
        // The rectangle is named by its vertex indexes: 0 is the top left corner, 1 the bottom
        // right.
        GRADIENT_RECT mesh{0, 1};
        dc->GradientFill(v, 2, &mesh, 1, horizontal ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
        return;
    }
    // The end colour goes down first because the bands may not reach the far edge; what they leave
    // over already has the right colour.
    dc->FillSolidRect(&rc, b);
    const int extent = horizontal ? rc.right - rc.left : rc.bottom - rc.top;
    // The last offset at which a full 4-pixel band still fits. An extent of 10 gives 6, so bands
    // start at 0 and 4 and the last 2 pixels keep the end colour. Below 4 pixels no band is drawn.
    const int d = extent - 4;
    if (d < 0)
        return;
    for (int n = 0; n <= d; n += 4) {
        // With an extent of exactly 4 the divisor would be 0 and MulDiv would answer -1, shifting
        // the channels, so the single band takes the start colour directly.
        const COLORREF c = d == 0 ? a
                                  : RGB(Clamp8(GetRValue(a) + MulDiv(GetRValue(b) - GetRValue(a), n, d)),
                                        Clamp8(GetGValue(a) + MulDiv(GetGValue(b) - GetGValue(a), n, d)),
                                        Clamp8(GetBValue(a) + MulDiv(GetBValue(b) - GetBValue(a), n, d)));
        const CRect band = horizontal ? CRect(rc.left + n, rc.top, rc.left + n + 4, rc.bottom)
                                      : CRect(rc.left, rc.top + n, rc.right, rc.top + n + 4);
        dc->FillSolidRect(&band, c);
    }
}

COLORREF CPaintHelper::LightenColor(int amount, COLORREF c)
{
    // Moves a channel towards 255 by amount/255 of the remaining distance: 100 with amount 51
    // becomes 100 + 31 = 131. Amount 0 changes nothing and 255 gives white.
    auto up = [amount](int v) { return Clamp8(v + MulDiv(255 - v, amount, 255)); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF CPaintHelper::DarkenColor(int amount, COLORREF c)
{
    // Scales a channel towards 0: 100 with amount 51 becomes 100 * 204 / 255 = 80. Amount 255
    // gives black.
    auto down = [amount](int v) { return Clamp8(MulDiv(v, 255 - amount, 255)); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

COLORREF CPaintHelper::GrayColor(COLORREF c)
{
    // A plain average without brightness weights, rounded down: pure red gives 85.
    const BYTE g = static_cast<BYTE>((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
    return RGB(g, g, g);
}

COLORREF CPaintHelper::MixColors(COLORREF a, int percent, COLORREF b)
{
    // The percentage is the share of the first colour. The two parts are rounded separately, so
    // 255 with 255 at 50 percent gives 128 + 128 = 256, which the clamp brings back to 255.
    auto mix = [percent](int x, int y) { return Clamp8(MulDiv(percent, x, 100) + MulDiv(100 - percent, y, 100)); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

CSize CPaintHelper::GetBitmapSize(CBitmap* bitmap)
{
    if (!bitmap || !bitmap->GetSafeHandle())
        return CSize(0, 0);
    BITMAP bm{};
    if (!bitmap->GetBitmap(&bm))
        return CSize(0, 0);
    return CSize(bm.bmWidth, bm.bmHeight);
}

CSize CPaintHelper::GetBitmapSize(UINT resourceId)
{
    CBitmap bitmap;
    if (!LoadResourceBitmap(resourceId, bitmap))
        return CSize(0, 0);
    return GetBitmapSize(&bitmap);
}

CSize CPaintHelper::DrawBitmap(CDC* dc, CBitmap* bitmap, int x, int y, int cx, int cy)
{
    // Also covers a null bitmap, so nothing below needs to test the pointer again.
    const CSize size = GetBitmapSize(bitmap);
    if (!dc || size.cx <= 0 || size.cy <= 0)
        return CSize(0, 0);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(bitmap);
    // A zero extent means the bitmap's own size on that axis alone; proportions are not kept. A 16
    // x 16 bitmap with cx 32 and cy 0 is drawn 32 x 16.
    const int w = cx ? cx : size.cx;
    const int h = cy ? cy : size.cy;
    if (cx || cy)
        dc->StretchBlt(x, y, w, h, &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    else
        dc->BitBlt(x, y, size.cx, size.cy, &mem, 0, 0, SRCCOPY);
    // The bitmap belongs to the caller and must be out of the memory context before that context
    // is destroyed.
    if (old)
        mem.SelectObject(old);
    return CSize(w, h);
}

CSize CPaintHelper::DrawBitmap(CDC* dc, UINT resourceId, int x, int y, int cx, int cy)
{
    CBitmap bitmap;
    if (!LoadResourceBitmap(resourceId, bitmap))
        return CSize(0, 0);
    return DrawBitmap(dc, &bitmap, x, y, cx, cy);
}

void CPaintHelper::DrawTransparentBitmap(CDC* dc, int x, int y, int cx, int cy, int maskWidth, int maskHeight,
                                         COLORREF transparent, CBitmap* bitmap)
{
    const CSize size = GetBitmapSize(bitmap);
    if (!dc || size.cx <= 0 || size.cy <= 0 || cx <= 0 || cy <= 0)
        return;
    // Only the pixels the mask covers can show.
    const int w = maskWidth > 0 ? std::min<int>(maskWidth, size.cx) : size.cx;
    // The mask extents only limit how much of the source is read, while the target stays cx by cy.
    // A 30 x 20 mask on a 40 x 20 bitmap with a 60 x 40 target doubles the left 30 columns. Zero
    // or less means no limit.
    const int h = maskHeight > 0 ? std::min<int>(maskHeight, size.cy) : size.cy;
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(bitmap);
    dc->TransparentBlt(x, y, cx, cy, &mem, 0, 0, w, h, transparent);
    if (old)
        mem.SelectObject(old);
}

void CPaintHelper::DrawTransparentBitmap(CDC* dc, int x, int y, int cx, int cy, int maskWidth, int maskHeight,
                                         COLORREF transparent, UINT resourceId)
{
    CBitmap bitmap;
    if (!LoadResourceBitmap(resourceId, bitmap))
        return;
    DrawTransparentBitmap(dc, x, y, cx, cy, maskWidth, maskHeight, transparent, &bitmap);
}

void CPaintHelper::DrawTransparentFromDC(CDC* dest, int x, int y, int width, int height, CDC* src, int srcWidth,
                                         int srcHeight, COLORREF transparent)
{
    if (!dest || !src || width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // The source's pixels are copied once, so a source that is also the
    // destination reads what it held before.
    CBitmap copy;
    if (!copy.CreateBitmap(srcWidth, srcHeight))
        return;
    CDC mem;
    mem.CreateCompatibleDC(src);
    CBitmap* old = mem.SelectObject(&copy);
    mem.BitBlt(0, 0, srcWidth, srcHeight, src, 0, 0, SRCCOPY);
    // A target smaller than the source crops it, a larger one stretches it: width 40 from 60
    // source columns takes the first 40, width 100 spreads the 60 over 100.
    dest->TransparentBlt(x, y, width, height, &mem, 0, 0, std::min(width, srcWidth), std::min(height, srcHeight),
                         transparent);
    if (old)
        mem.SelectObject(old);
}

CSize CPaintHelper::BitmapToRegion(CRgn* region, CBitmap* bitmap, COLORREF transparent)
{
    if (!region)
        return CSize(0, 0);
    // The old shape is released before a new one is made; the failure path below still leaves the
    // caller an empty region to use.
    region->DeleteObject();
    const CSize size = GetBitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0 || !bitmap->image()) {
        region->CreateRectRgn(0, 0, 0, 0);
        return CSize(0, 0);
    }
    // One 32-bit value per pixel lets the scan lines be read as QRgb.
    const QImage img = bitmap->image()->convertToFormat(QImage::Format_RGB32);
    // COLORREF and QRgb order their channels differently, so the key is rebuilt. The top byte is
    // masked off here and in the comparisons, as it holds no colour.
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent)) & 0xFFFFFF;
    QRegion shape;
    for (int row = 0; row < img.height(); ++row) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(row));
        int x = 0;
        while (x < img.width()) {
            // Skips see-through pixels, then measures the opaque run after them. In a row of 6
            // with the key at 0, 1 and 4, the runs are 2 to 3 and 5 alone, each added as a
            // rectangle one pixel high.
            while (x < img.width() && (line[x] & 0xFFFFFF) == key)
                ++x;
            const int x0 = x;
            while (x < img.width() && (line[x] & 0xFFFFFF) != key)
                ++x;
            // A row ending in see-through pixels leaves an empty run here, which is not added.
            if (x > x0)
                shape += QRect(x0, row, x - x0, 1);
        }
    }
    region->setRegion(shape);
    // The full bitmap size, not the bounds of the shape.
    return size;
}

CSize CPaintHelper::BitmapToRegion(CRgn* region, UINT resourceId, COLORREF transparent)
{
    CBitmap bitmap;
    if (!LoadResourceBitmap(resourceId, bitmap)) {
        if (region) {
            region->DeleteObject();
            region->CreateRectRgn(0, 0, 0, 0);
        }
        return CSize(0, 0);
    }
    return BitmapToRegion(region, &bitmap, transparent);
}

void CPaintHelper::DrawLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle, int penWidth)
{
    if (!dc)
        return;
    CPen pen(penStyle, penWidth, colour);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    // The pen is a local object, so it has to be deselected before it is destroyed at return.
    if (old)
        dc->SelectObject(old);
}

namespace {

void MakeCaptionFont(CFont& font, int height)
{
    // This platform counts as the NT family: normal weight.
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

} // namespace

void CPaintHelper::DrawCaptionMenuItem(CDC* dc, const RECT& rect, const char* text, int state, COLORREF textColour)
{
    if (!dc)
        return;
    CFont font;
    MakeCaptionFont(font, 15);
    CBrush brush(state == 1 ? 0x005EC7F4 : GetSysColor(COLOR_BTNFACE));
    CPen pen(PS_SOLID, 1, 0x002D2D00);
    CFont* oldFont = dc->SelectObject(&font);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    // Fills with the selected brush and outlines with the selected pen, so both must be selected
    // by now.
    dc->RoundRect(rect.left, rect.top, rect.right, rect.bottom, 4, 4);
    // Keeps the text from painting its own background over the fill.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(textColour);
    CRect r(rect);
    if (text)
        dc->DrawText(text, -1, &r, DT_CENTER);
    // Colour, mode and objects go back before the local font, brush and pen are destroyed.
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    if (oldPen)
        dc->SelectObject(oldPen);
}

void CPaintHelper::DrawCaptionText(CDC* dc, const RECT& rect, const char* text, COLORREF fill, COLORREF textColour)
{
    if (!dc)
        return;
    dc->FillSolidRect(&rect, fill);
    CFont font;
    MakeCaptionFont(font, 14);
    CFont* oldFont = dc->SelectObject(&font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(textColour);
    CRect r(rect);
    // Vertical centring takes effect only together with DT_SINGLELINE, so line breaks do not start
    // a new line here.
    if (text)
        dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

int CPaintHelper::SkinValueFromText(const std::string& table, const char* key, int index)
{
    if (!key || !*key)
        return 0;
    // Text after an embedded NUL is ignored, and the added line break ends a last line that has
    // none.
    std::string text = table.substr(0, table.find('\0'));
    text += "\r\n";
    std::string search = key;
    // Index 0 is a real suffix: key Gap gives Gap_0, while a negative index searches for plain
    // Gap.
    if (index >= 0)
        search += "_" + std::to_string(index);
    const size_t at = text.find(search);
    if (at == std::string::npos)
        return 0;
    // Steps over one character after the key, whatever it is. In Gap=12 the key ends at 3, so the
    // value starts at 4.
    const size_t start = at + search.size() + 1;
    if (start >= text.size())
        return 0;
    const size_t end = text.find('\n', start);
    std::string value = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const char* ws = " \t\r\n\v\f";
    // Trimming also removes the carriage return left before the line feed. A blank value counts as
    // 0.
    const size_t first = value.find_first_not_of(ws);
    if (first == std::string::npos)
        return 0;
    value = value.substr(first, value.find_last_not_of(ws) - first + 1);
    // The value buffer holds 255 characters; a longer value is read from its start.
    if (value.size() > 255)
        value.resize(255);
    unsigned int hex = 0;
    int dec = 0;
    // Only a lower-case 0x selects hexadecimal: 0x1F gives 31. Otherwise the leading decimal
    // digits count, so 12px gives 12, and text without a leading number gives 0.
    if (value.compare(0, 2, "0x") == 0)
        return std::sscanf(value.c_str(), "%x", &hex) == 1 ? static_cast<int>(hex) : 0;
    return std::sscanf(value.c_str(), "%d", &dec) == 1 ? dec : 0;
}

int CPaintHelper::GetSkinValue(HMODULE module, const char* resourceName, const char* key, int index)
{
    std::string table;
    if (!resourceName || !controls::LoadTextResource(module, resourceName, &table))
        return 0;
    return SkinValueFromText(table, key, index);
}

void CPaintHelper::ShowLastError()
{
    // Read before anything else here, since later calls could replace the stored code.
    const DWORD code = GetLastError();
    if (code == 0)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Error message 0x%lx not found", static_cast<unsigned long>(code));
    AppMessageBox(nullptr, text, MB_ICONINFORMATION);
}

int CPaintHelper::WinVersionCode(bool nineFamily, int major, int minor)
{
    if (nineFamily) {
        if (major < 4)
            return 0;
        if (major == 4 && minor == 10)
            return 3;
        if (major == 4 && minor == 90)
            return 4;
        // Catches the remaining versions of this family from 4 up, not just 4.0.
        return 2;
    }
    if (major == 4)
        return 5;
    if (major == 5 && minor == 0)
        return 6;
    if (major == 5 && minor == 1)
        return 7;
    return 1;
}

int CPaintHelper::GetWinVersion()
{
    OSVERSIONINFOA info{};
    // GetVersionExA uses this field to recognise the structure, so it must be set before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        ShowLastError();
        return 1;
    }
    const int code = WinVersionCode(false, static_cast<int>(info.dwMajorVersion), static_cast<int>(info.dwMinorVersion));
    // Systems after the newest one the painters know take its look.
    const bool newer = info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 1);
    // WinVersionCode gives 1 for versions past 5.1, so they are raised to 7 here: 6.1 and 5.2 both
    // answer 7, while 5.0 keeps its 6.
    return newer ? 7 : code;
}
