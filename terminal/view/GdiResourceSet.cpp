/*
 * Creates the numbered pens, brushes and fonts, and paints lines, bars, frames and texts for
 * callers that pass a device context. The constructor makes the fixed palette objects; Build makes
 * the others from the current colour scheme and font settings, so a change in either reaches them
 * only through Rebuild. Painters that make their own pen select the previous one back before it is
 * destroyed. The formatted text painters print into a local buffer first, and the right-aligned
 * ones meet in TextOutRightText. Text painters leave their text colour set in the device context.
 */
#include "terminal/view/GdiResourceSet.h"

#include "platform/text/CodePage.h"
#include "terminal/view/Format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A face longer than 39 bytes is cut and still terminated.
void SetFont(GdiFontSetting& f, const char* face, int height, int weight)
{
    std::snprintf(f.face, sizeof f.face, "%s", face);
    f.height = height;
    f.weight = weight;
}

bool IsSystemFace(const char* face)
{
    // The cast matters because bytes above 127, as in Chinese face names, may be negative as char,
    // which tolower does not accept. A shorter face stops at its own terminator, and the test of
    // face[6] rejects longer names such as "Systems".
    static const char sys[] = "system";
    for (int i = 0; i < 6; ++i) {
        if (!face[i] || std::tolower(static_cast<unsigned char>(face[i])) != sys[i])
            return false;
    }
    return face[6] == 0;
}

// "%%" as printed through a format: one percent sign.
std::string UnescapePercent(const char* s)
{
    // The first sign of a pair is copied and the second skipped: "12.50%%" becomes "12.50%". A
    // single sign is kept.
    std::string out;
    for (; *s; ++s) {
        out += *s;
        if (s[0] == '%' && s[1] == '%')
            ++s;
    }
    return out;
}

} // namespace

GdiFontSettings DefaultGdiFontSettings()
{
    // The font array has no initialiser, so all seven entries must be filled here; the flags take
    // their defaults from the struct.
    GdiFontSettings s;
    SetFont(s.font[0], "System", 16, 400);
    SetFont(s.font[1], "Arial", 15, 400);
    SetFont(s.font[2], "細明體", 14, 400);
    SetFont(s.font[3], "System", 16, 400);
    SetFont(s.font[4], "細明體", 14, 400);
    SetFont(s.font[5], "System", 16, 400);
    // A negative height asks for the character height, a positive one for the cell height, which
    // includes internal leading.
    SetFont(s.font[6], "Tahoma", -16, 700);
    return s;
}

// Callers change the settings in place through this reference; existing fonts keep their old look
// until the next Rebuild.
GdiFontSettings& CurrentGdiFontSettings()
{
    static GdiFontSettings s = DefaultGdiFontSettings();
    return s;
}

// The position is part of the numbering: entry i is pen 24 + i and brush 12 + i. Repeated colours
// must therefore stay, and reordering would recolour whatever selects by number.
const COLORREF CGdiResourceSet::kPalette[17] = {
    RGB(168, 0, 0),    RGB(0, 0, 168),    RGB(0, 168, 168),  RGB(0, 168, 168),  RGB(128, 128, 128), RGB(168, 0, 168),
    RGB(150, 150, 150), RGB(168, 64, 0),  RGB(0, 150, 84),   RGB(0, 192, 192),  RGB(150, 150, 150), RGB(168, 64, 0),
    RGB(252, 84, 84),  RGB(252, 84, 252), RGB(252, 252, 84), RGB(192, 192, 192), RGB(0, 255, 255),
};

CGdiResourceSet::CGdiResourceSet()
{
    for (int i = 0; i < 17; ++i) {
        m_pens[kFirstFixedPen + i].CreatePen(PS_SOLID, 1, kPalette[i]);
        m_brushes[kFirstFixedBrush + i].CreateSolidBrush(kPalette[i]);
    }
}

// Release spares the palette objects, so they are deleted separately here.
CGdiResourceSet::~CGdiResourceSet()
{
    Release();
    for (int i = 0; i < 17; ++i) {
        m_pens[kFirstFixedPen + i].DeleteObject();
        m_brushes[kFirstFixedBrush + i].DeleteObject();
    }
}

// Expects the objects outside the palette to be empty, as after construction or Release. Rebuild
// keeps that order.
void CGdiResourceSet::Build()
{
    const ColorScheme& s = CurrentColorScheme();
    const GdiFontSettings& f = CurrentGdiFontSettings();
    const COLORREF grey = RGB(128, 128, 128);

    // The copy in m_colours records what brushes 0 to 10 were made with, for BrushColour and
    // ColourValue. Entry n belongs to brush n: brush 5 takes scheme slot 10.
    const COLORREF values[kColourValues] = {s.slot[3], s.slot[4], s.slot[3], s.slot[5], s.slot[6], s.slot[10],
                                            s.slot[0], grey, RGB(255, 0, 0), RGB(0, 128, 0), grey};
    std::memcpy(m_colours, values, sizeof values);

    struct PenDef {
        int style, width;
        COLORREF colour;
    };
    // The index is the pen number. Pen 2 is the dotted one that DrawDottedLine uses for slanted
    // lines; its width stays 1 because GDI draws wider PS_DOT pens solid.
    const PenDef pens[kFirstFixedPen] = {
        {PS_SOLID, 1, s.slot[1]}, {PS_SOLID, 2, s.slot[1]}, {PS_DOT, 1, s.slot[1]}, {PS_SOLID, 1, s.slot[2]},
        {PS_SOLID, 1, s.slot[9]}, {PS_SOLID, 1, s.slot[3]}, {PS_SOLID, 1, s.slot[4]}, {PS_SOLID, 1, s.slot[3]},
        {PS_SOLID, 1, s.slot[6]}, {PS_SOLID, 1, s.slot[5]}, {PS_SOLID, 1, s.slot[8]}, {PS_SOLID, 1, s.slot[18]},
        {PS_SOLID, f.boldZstLine ? 2 : 1, s.slot[12]}, {PS_SOLID, 1, s.slot[13]}, {PS_SOLID, 1, s.slot[14]},
        {PS_SOLID, 1, s.slot[15]}, {PS_SOLID, 1, s.slot[16]}, {PS_SOLID, 1, s.slot[17]}, {PS_SOLID, 1, s.slot[3]},
        {PS_SOLID, 1, s.slot[6]}, {PS_SOLID, 1, s.slot[5]}, {PS_SOLID, 1, s.slot[22]}, {PS_SOLID, 1, s.slot[23]},
        {PS_SOLID, 1, grey},
    };
    for (int i = 0; i < kFirstFixedPen; ++i)
        m_pens[i].CreatePen(pens[i].style, pens[i].width, pens[i].colour);

    for (int i = 0; i < kColourValues; ++i)
        m_brushes[i].CreateSolidBrush(m_colours[i]);
    // Brush 11 lies between the recorded colours (0 to 10) and the palette (from 12), so it is
    // made on its own and BrushColour has a separate case for it.
    m_brushes[11].CreateSolidBrush(s.slot[33]);

    struct FontDef {
        const char* face;
        int height, weight;
        bool fromSettings;
    };
    const GdiFontSetting& first = f.bigPrintQuotes ? f.font[6] : f.font[0];
    // Fonts 1 and 2 share one setting, but font 2 fixes the weight at 600. The last three do not
    // depend on the settings.
    const FontDef fonts[kFonts] = {
        {first.face, first.height, first.weight, true},
        {f.font[1].face, f.font[1].height, f.font[1].weight, true},
        {f.font[1].face, f.font[1].height, 600, true},
        {f.font[3].face, f.font[3].height, f.font[3].weight, true},
        {f.font[4].face, f.font[4].height, f.font[4].weight, true},
        {f.font[5].face, f.font[5].height, f.font[5].weight, true},
        {"楷体_GB2312", 22, 700, false},
        {"Arial", 21, 700, false},
        {"Arial", 20, 700, false},
    };
    for (int i = 0; i < kFonts; ++i) {
        // Copy the face so that an unterminated setting cannot run on.
        char face[LF_FACESIZE];
        size_t n = 0;
        // The first bound leaves room for the terminator in face, the second stays inside the
        // setting's 40 bytes. The literal faces end at their own terminator.
        while (n + 1 < sizeof face && n < sizeof(GdiFontSetting::face) && fonts[i].face[n])
            ++n;
        std::memcpy(face, fonts[i].face, n);
        face[n] = 0;
        // With the default settings fonts 0, 3 and 5 are "System" and get ANSI_CHARSET; the others
        // get DEFAULT_CHARSET.
        const BYTE charset = fonts[i].fromSettings && f.ntFamily && IsSystemFace(face) ? ANSI_CHARSET : DEFAULT_CHARSET;
        const BYTE quality = i <= 3 && f.ntFamily ? ANTIALIASED_QUALITY : DEFAULT_QUALITY;
        m_fonts[i].CreateFont(fonts[i].height, 0, 0, 0, fonts[i].weight, 0, 0, 0, charset, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH | FF_DONTCARE, face);
    }
    m_built = true;
}

// Drops only what Build made; palette pens and brushes stay usable. None of the dropped objects
// may still be selected into a device context, as GDI does not properly delete a selected object.
void CGdiResourceSet::Release()
{
    for (int i = 0; i < kFirstFixedPen; ++i)
        m_pens[i].DeleteObject();
    for (int i = 0; i < kFirstFixedBrush; ++i)
        m_brushes[i].DeleteObject();
    for (CFont& f : m_fonts)
        f.DeleteObject();
    m_built = false;
}

// The array elements stay in place, so pointers from Pen, Brush or Font remain valid while the GDI
// objects behind them change.
void CGdiResourceSet::Rebuild()
{
    Release();
    Build();
}

// The ranges follow one another, so each step subtracts the sizes before it: 45 is brush 45 - 41 =
// 4, and 72 is font 72 - 41 - 29 = 2.
CGdiObject* CGdiResourceSet::Object(int number)
{
    if (number < 0 || number >= kObjects)
        return nullptr;
    if (number < kPens)
        return &m_pens[number];
    if (number < kPens + kBrushes)
        return &m_brushes[number - kPens];
    return &m_fonts[number - kPens - kBrushes];
}

// A null result means an unknown number only; before Build a valid number gives a pointer to an
// empty object.
CPen* CGdiResourceSet::Pen(int n) { return n >= 0 && n < kPens ? &m_pens[n] : nullptr; }
CBrush* CGdiResourceSet::Brush(int n) { return n >= 0 && n < kBrushes ? &m_brushes[n] : nullptr; }
CFont* CGdiResourceSet::Font(int n) { return n >= 0 && n < kFonts ? &m_fonts[n] : nullptr; }

COLORREF CGdiResourceSet::BrushColour(int n) const
{
    // These are 0 until the first Build, and afterwards the colours of the last one.
    if (n >= 0 && n < kColourValues)
        return m_colours[n];
    // Read from the scheme at each call, as m_colours ends at 10.
    if (n == 11)
        return SchemeColour(33);
    if (n >= kFirstFixedBrush && n < kBrushes)
        return kPalette[n - kFirstFixedBrush];
    return 0;
}

// The result is meant for RestorePen, which ignores null, so a caller can pass it on without
// testing it. The brush and font pairs work the same way.
CPen* CGdiResourceSet::SelectPen(CDC* dc, int n)
{
    CPen* p = Pen(n);
    return dc && p ? dc->SelectObject(p) : nullptr;
}

void CGdiResourceSet::RestorePen(CDC* dc, CPen* pen)
{
    if (dc && pen)
        dc->SelectObject(pen);
}

CBrush* CGdiResourceSet::SelectBrush(CDC* dc, int n)
{
    CBrush* b = Brush(n);
    return dc && b ? dc->SelectObject(b) : nullptr;
}

void CGdiResourceSet::RestoreBrush(CDC* dc, CBrush* brush)
{
    if (dc && brush)
        dc->SelectObject(brush);
}

CFont* CGdiResourceSet::SelectFont(CDC* dc, int n)
{
    CFont* f = Font(n);
    return dc && f ? dc->SelectObject(f) : nullptr;
}

void CGdiResourceSet::RestoreFont(CDC* dc, CFont* font)
{
    if (dc && font)
        dc->SelectObject(font);
}

// LineTo leaves out the end point, so a line from x 10 to x 20 covers 10 to 19.
void DrawLine(CDC* dc, int x1, int y1, int x2, int y2)
{
    if (!dc)
        return;
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
}

void CGdiResourceSet::DrawLineWithPen(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle, int width)
{
    if (!dc)
        return;
    CPen pen(penStyle, width, colour);
    CPen* old = dc->SelectObject(&pen);
    DrawLine(dc, x1, y1, x2, y2);
    // The local pen is destroyed on return, so it has to leave the device context first.
    if (old)
        dc->SelectObject(old);
}

void CGdiResourceSet::DrawDottedLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int step)
{
    if (!dc || step <= 0)
        return;
    // Only the part that can show is stepped through, in the same phase, so a
    // far-reaching line cannot keep the painter busy.
    RECT clip{};
    if (dc->GetClipBox(&clip) == RGN_ERROR)
        return;
    auto run = [&](long long from, long long to, long long lo, long long hi, auto&& set) {
        // Moves the start to the first dot at or after lo without shifting the pattern: from 3, lo
        // 10, step 4 adds (7 + 3) / 4 * 4 = 8 and gives 11, which is in 3, 7, 11. The long long
        // arithmetic keeps far-apart coordinates from overflowing.
        if (from < lo)
            from += (lo - from + step - 1) / step * step;
        if (to > hi)
            to = hi;
        for (long long v = from; v < to; v += step)
            set(static_cast<int>(v));
    };
    // Taking the smaller coordinate as the start makes the dots independent of the order of the
    // end points; the excluded end is the lower or right one.
    if (x1 == x2) {
        run(std::min(y1, y2), std::max(y1, y2), clip.top, clip.bottom, [&](int y) { dc->SetPixel(x1, y, colour); });
    } else if (y1 == y2) {
        run(std::min(x1, x2), std::max(x1, x2), clip.left, clip.right, [&](int x) { dc->SetPixel(x, y1, colour); });
    } else {
        // Slanted lines take colour and pattern from pen 2; the colour and step arguments have no
        // effect here.
        CPen* old = SelectPen(dc, 2);
        DrawLine(dc, x1, y1, x2, y2);
        RestorePen(dc, old);
    }
}

void CGdiResourceSet::DrawDottedFrame(CDC* dc, int left, int top, int right, int bottom, COLORREF colour, int step)
{
    DrawDottedLine(dc, left, top, right, top, colour, step);
    DrawDottedLine(dc, right, top, right, bottom, colour, step);
    DrawDottedLine(dc, left, bottom, right, bottom, colour, step);
    DrawDottedLine(dc, left, top, left, bottom, colour, step);
}

void CGdiResourceSet::DrawFrame(CDC* dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return;
    // Polyline does not close the figure, so the first corner is repeated. The interior is left
    // untouched.
    const POINT pts[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    dc->Polyline(pts, 5);
}

void CGdiResourceSet::DrawFrameWithPen(CDC* dc, int left, int top, int right, int bottom, COLORREF colour, int penStyle, int width)
{
    if (!dc)
        return;
    CPen pen(penStyle, width, colour);
    CPen* old = dc->SelectObject(&pen);
    DrawFrame(dc, left, top, right, bottom);
    if (old)
        dc->SelectObject(old);
}

// The right column is included and the bottom row is not, hence right + 1 in the width and in the
// rectangle.
void CGdiResourceSet::FillBar(CDC* dc, int left, int top, int right, int bottom, int brush)
{
    CBrush* b = Brush(brush);
    if (!dc || !b)
        return;
    const long long w = std::llabs(static_cast<long long>(right) + 1 - left);
    if (w <= 2) {
        // A line needs a pen, so the brush's colour is looked up. Columns 10 to 10 give x = 10,
        // columns 10 to 11 give x = 11.
        const int x = static_cast<int>((static_cast<long long>(left) + right + 1) / 2);
        DrawLineWithPen(dc, x, top, x, bottom, BrushColour(brush), PS_SOLID, 1);
        return;
    }
    // A bar with equal top and bottom gets one row, so that it stays visible.
    const RECT r{left, top, right + 1, top == bottom ? bottom + 1 : bottom};
    dc->FillRect(&r, b);
}

// Both right and bottom are excluded here, unlike FillBar's right column.
void CGdiResourceSet::FillSolid(CDC* dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (!dc)
        return;
    const RECT r{left, top, right, bottom};
    dc->FillSolidRect(&r, colour);
}

void CGdiResourceSet::TextOutF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, const char* format, ...)
{
    // Cleared first, so that an early return reports an empty extent.
    if (result)
        *result = SIZE{0, 0};
    if (!dc || !format)
        return;
    char text[kGdiTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const CSize ext = dc->GetTextExtent(text);
    dc->SetTextColor(colour);
    dc->TextOut(x, y, text);
    if (result)
        *result = ext;
}

void CGdiResourceSet::TextOutRightText(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* text)
{
    if (result)
        *result = SIZE{0, 0};
    if (!dc || !text)
        return;
    char buf[kGdiTextBuffer];
    std::snprintf(buf, sizeof buf, "%s", text);
    // A text starting with '-' keeps its blanks, so kMissingValueText stands one blank away from
    // the right edge. A padded negative number starts with a blank and is still trimmed. The
    // trimming edits in place, hence the copy in buf.
    if (buf[0] != '-')
        TrimSpaces(buf);
    dc->SetTextColor(colour);
    // Laying the text out for its extent costs as much as drawing it: only
    // when it is right-aligned or the caller asks for it.
    if (width <= 0 && !result) {
        dc->TextOut(x, y, buf);
        return;
    }
    const CSize ext = dc->GetTextExtent(buf);
    // With x 100, width 60 and an extent of 42 the text starts at 118. A text wider than width
    // starts left of x.
    dc->TextOut(width > 0 ? x + width - ext.cx : x, y, buf);
    if (result)
        *result = ext;
}

// Uses up args, so the caller may only end the list afterwards. The caller also has to rule out a
// null format.
void CGdiResourceSet::vTextOutRight(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* format, va_list args)
{
    char text[kGdiTextBuffer];
    std::vsnprintf(text, sizeof text, format, args);
    TextOutRightText(result, dc, x, y, colour, width, text);
}

void CGdiResourceSet::TextOutRightF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* format, ...)
{
    if (result)
        *result = SIZE{0, 0};
    if (!dc || !format)
        return;
    va_list args;
    va_start(args, format);
    vTextOutRight(result, dc, x, y, colour, width, format, args);
    va_end(args);
}

void CGdiResourceSet::TextOutRectF(SIZE* result, CDC* dc, const RECT& r, COLORREF colour, UINT dtFlags, const char* format, ...)
{
    if (result)
        *result = SIZE{0, 0};
    if (!dc || !format)
        return;
    char text[kGdiTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TrimSpaces(text);
    const CSize ext = dc->GetTextExtent(text);
    dc->SetTextColor(colour);
    // DrawText may change the rectangle it is given, for instance with DT_CALCRECT, so it works on
    // a copy. The reported extent is that of the text on one line, not of this box.
    RECT box = r;
    dc->DrawText(text, -1, &box, dtFlags);
    if (result)
        *result = ext;
}

void CGdiResourceSet::TextOutSpacedF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, const char* format, ...)
{
    if (result)
        *result = SIZE{0, 0};
    if (!dc || !format)
        return;
    char text[kGdiTextBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dc->SetTextColor(colour);
    // One double-width character: the cell is half of it.
    static const std::string wide = plat::EncodeText(950, QString::fromUtf16(u"筆"));
    const CSize cell = dc->GetTextExtent(wide.c_str());
    long long s = 0;
    const char* piece = text;
    while (*piece) {
        const char* blank = std::strchr(piece, ' ');
        // The blank stays with the piece before it, so each piece has at least one byte and the
        // loop advances. Trail bytes in Big5 start at 0x40, so a blank is never half of a
        // character.
        const int len = blank ? static_cast<int>(blank - piece) + 1 : static_cast<int>(std::strlen(piece));
        dc->TextOut(static_cast<int>(x + s), y, piece, len);
        // Each byte counts as half a cell, so a double-byte character takes a full one. With a
        // cell of 16, "ab cd" puts "cd" at x + 3 * 16 / 2 = x + 24 and ends at 40.
        s += static_cast<long long>(len) * cell.cx / 2;
        piece += len;
    }
    if (result)
        *result = SIZE{static_cast<LONG>(s), cell.cy};
}

void CGdiResourceSet::DrawVolumeText(SIZE* result, CDC* dc, int x, int y, int direction, int width, int volume)
{
    // Direction 0 takes slot 3, 1 takes slot 6, and any other value slot 18.
    const COLORREF colour = SchemeColour(direction == 0 ? 3 : (direction == 1 ? 6 : 18));
    TextOutRightF(result, dc, x, y, colour, width, "%s", FormatVolume(volume));
}

// signMode is passed on as the kind of DecorateValueText. Example: 123.46 with decimals 2 and
// signMode 1 prints as "123.5", is decorated to "123.5%%" and is drawn as "123.5%".
void CGdiResourceSet::DrawNumber(SIZE* result, CDC* dc, int x, int y, COLORREF colour, float value, int decimals, int width, int signMode)
{
    const char* format;
    switch (decimals) {
    case 0: format = "%9.0f"; break;
    case 1: format = "%9.1f"; break;
    case 3: format = "%9.3f"; break;
    case 4: format = "%9.4f"; break;
    case 5: format = "%9.5f"; break;
    // Decorated values above 100 give up one decimal; large negative ones keep two.
    default: format = signMode >= 1 && value > 100 ? "%9.1f" : "%9.2f"; break;
    }
    char text[100];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    DecorateValueText(signMode, value > 0.0001f ? 1 : 0, text, sizeof text);
    // The decorated text was a format: its doubled percent sign prints as one.
    TextOutRightText(result, dc, x, y, colour, width, UnescapePercent(text).c_str());
}

void CGdiResourceSet::DrawPriceNumber(SIZE* result, CDC* dc, int x, int y, float value, float reference, int decimals, int width, int signMode)
{
    // Slot 5 stands for a value within 0.00001 of the reference, slot 3 for above, slot 6 for
    // below: 10.5 against 10.4 takes slot 3.
    int slot = 5;
    if (value > reference + 0.00001f)
        slot = 3;
    else if (value < reference - 0.00001f)
        slot = 6;
    DrawNumber(result, dc, x, y, SchemeColour(slot), value, decimals, width, signMode);
}

void CGdiResourceSet::DrawCircle(CDC* dc, int x, int y, COLORREF fill, int radius)
{
    if (!dc)
        return;
    // Ellipse uses the pen and brush selected in dc. The region is filled afterwards and covers
    // that interior; with CLR_INVALID what the selected brush painted remains.
    dc->Ellipse(x - radius, y - radius, x + radius, y + radius);
    if (fill != CLR_INVALID) {
        CRgn rgn;
        rgn.CreateEllipticRgn(x - radius, y - radius, x + radius, y + radius);
        CBrush brush(fill);
        dc->FillRgn(&rgn, &brush);
    }
}

void CGdiResourceSet::DrawCross(CDC* dc, int x, int y, int half)
{
    DrawLine(dc, x - half, y - half, x + half, y + half);
    DrawLine(dc, x + half, y - half, x - half, y + half);
}

// Built on first use, which creates the palette objects; the others still need Build.
CGdiResourceSet& GdiResources()
{
    static CGdiResourceSet set;
    return set;
}
