/*
 * Owns the numbered pens, brushes and fonts of the panes and draws with them. The palette objects
 * are made once by the constructor, the rest by Build from the current ModuleLook, so a changed
 * look shows in them only after Rebuild. Text passes through FormatPaneText and then ConvertText
 * before it is measured or drawn. Functions that select a temporary pen or brush put the old one
 * back before theirs is destroyed.
 */
#include "account_plugin/ui/PaneGdiSet.h"

#include "account_plugin/data/TextFields.h"
#include "account_plugin/data/SecurityClass.h"
#include "account_plugin/ui/ModuleLook.h"

#include "shared/TextConvert.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace moxavel {

const COLORREF CPaneGdiSet::kPalette[kPaletteSize] = {
    0x0000A8, 0xA80000, 0xA8A800, 0xA8A800, 0x808080, 0xA800A8, 0x969696, 0x0040A8, 0x549600,
    0xFC5454, 0x54FC54, 0xFCFC54, 0x5454FC, 0xFC54FC, 0x54FCFC, 0xC0C0C0, 0xFFFF00,
};

CPaneGdiSet::CPaneGdiSet()
{
    // Palette entry i becomes pen 21 + i and brush 11 + i; the last, 16, fills pen 37 and brush
    // 27, the final slots of both arrays.
    for (int i = 0; i < kPaletteSize; ++i) {
        m_pens[21 + i].CreatePen(PS_SOLID, 1, kPalette[i]);
        m_brushes[11 + i].CreateSolidBrush(kPalette[i]);
    }
}

CPaneGdiSet::~CPaneGdiSet() = default;

void CPaneGdiSet::Build()
{
    const ModuleLook& l = Look();
    const COLORREF* c = l.colour;
    m_pens[0].CreatePen(PS_SOLID, 1, c[1]);
    m_pens[1].CreatePen(PS_SOLID, 2, c[1]);
    m_pens[2].CreatePen(PS_DOT, 1, c[1]);
    // Entry i is the module colour of pen 3 + i: pen 3 takes colour 2, pen 4 colour 9 and pen 17
    // colour 17.
    const int penColour[] = {2, 9, 3, 4, 3, 6, 5, 8, 18, 12, 13, 14, 15, 16, 17};
    for (int i = 0; i < 15; ++i)
        m_pens[3 + i].CreatePen(PS_SOLID, 1, c[penColour[i]]);
    m_pens[18].CreatePen(PS_SOLID, 1, l.table[1]);
    m_pens[19].CreatePen(PS_SOLID, 1, l.table[2]);
    m_pens[20].CreatePen(PS_SOLID, 1, 0x808080);

    const COLORREF brush[kColourValues] = {c[3], c[4], c[3], c[5], c[6], c[10], c[0], 0x808080, 0x0000FF, 0x008000,
                                           0x808080};
    for (int i = 0; i < kColourValues; ++i) {
        m_brushes[i].CreateSolidBrush(brush[i]);
        // A plain copy for BrushColour and FillBar, which need the value and not the brush.
        // Release leaves it alone, so the old colours stay readable until the next Build.
        m_colourValues[i] = brush[i];
    }

    // A positive height asks GDI for the cell height, a negative one would mean the character
    // height. Fonts 2 and 3 keep fixed heights whatever sizes the scheme brings.
    m_fonts[0].CreateFont(l.size1, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, l.face1);
    m_fonts[1].CreateFont(l.size2, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, l.face2);
    m_fonts[2].CreateFont(16, 0, 0, 0, FW_MEDIUM, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, l.face1);
    m_fonts[3].CreateFont(9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "Arial");
    m_built = true;
}

void CPaneGdiSet::Release()
{
    // Stops at pen 20, and the next loop at brush 10, because Build does not remake the palette
    // objects above them. No DC should still have one of these objects selected.
    for (int i = 0; i <= 20; ++i)
        m_pens[i].DeleteObject();
    for (int i = 0; i < kColourValues; ++i)
        m_brushes[i].DeleteObject();
    for (CFont& f : m_fonts)
        f.DeleteObject();
    m_built = false;
}

void CPaneGdiSet::Rebuild()
{
    // Release comes first so that the Create calls start on empty objects.
    Release();
    Build();
}

COLORREF CPaneGdiSet::BrushColour(int n) const
{
    if (n >= 0 && n < kColourValues)
        return m_colourValues[n];
    // Number 13, for example, reads kPalette[2]; these colours never change with the look.
    if (n >= 11 && n < kBrushes)
        return kPalette[n - 11];
    return 0;
}

CPen* CPaneGdiSet::SelectPen(CDC& dc, int n)
{
    // For a bad number the current pen is returned, so a later RestorePen with that result changes
    // nothing. SelectFont works the same way.
    CPen* pen = Pen(n);
    return pen ? dc.SelectObject(pen) : dc.GetCurrentPen();
}

void CPaneGdiSet::RestorePen(CDC& dc, CPen* pen)
{
    if (pen)
        dc.SelectObject(pen);
}

CFont* CPaneGdiSet::SelectFont(CDC& dc, int n)
{
    CFont* font = Font(n);
    return font ? dc.SelectObject(font) : dc.GetCurrentFont();
}

void CPaneGdiSet::RestoreFont(CDC& dc, CFont* font)
{
    if (font)
        dc.SelectObject(font);
}

void CPaneGdiSet::DrawLine(CDC& dc, int x1, int y1, int x2, int y2)
{
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
}

void CPaneGdiSet::DrawLineWithPen(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width)
{
    CPen pen(style, width, colour);
    CPen* old = dc.SelectObject(&pen);
    DrawLine(dc, x1, y1, x2, y2);
    if (old)
        dc.SelectObject(old);
}

void CPaneGdiSet::DrawFrame(CDC& dc, int left, int top, int right, int bottom)
{
    // The fifth point closes the outline. Right and bottom edges lie on the given coordinates, one
    // pixel beyond what a fill of the same RECT would cover.
    const POINT p[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    dc.Polyline(p, 5);
}

void CPaneGdiSet::DrawFrameRect(CDC& dc, const RECT& r) { DrawFrame(dc, r.left, r.top, r.right, r.bottom); }

void CPaneGdiSet::DrawFrameRectWithPen(CDC& dc, const RECT& r, COLORREF colour, int style, int width)
{
    CPen pen(style, width, colour);
    CPen* old = dc.SelectObject(&pen);
    DrawFrameRect(dc, r);
    if (old)
        dc.SelectObject(old);
}

void CPaneGdiSet::FillBar(CDC& dc, int left, int top, int right, int bottom, int n) const
{
    if (n < 0 || n >= kBrushes)
        return;
    const int end = right + 1; // right is inclusive
    const COLORREF colour = BrushColour(n);
    // Left 10 and right 12 give end 13, a width of 3, and are filled. Left 10 and right 11 give a
    // width of 2 and one line at x = 11; left and right both 10 give the line at x = 10.
    if (end - left >= 3) {
        dc.FillSolidRect(CRect(left, top, end, bottom), colour);
        return;
    }
    const int x = (left + end) / 2;
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(x, top);
    dc.LineTo(x, bottom);
    if (old)
        dc.SelectObject(old);
}

void FormatPaneText(char (&out)[kPaneFormatLimit], const char* format, va_list args)
{
    // Larger than the result, so that a text over 99 bytes is shortened by CutWholeChars and not
    // split inside a two-byte character by vsnprintf.
    char wide[512];
    // Returns the length the full text would have, which may exceed the buffer, hence the limit of
    // 511 below. A null format, an error and an empty result all end as an empty string.
    const int n = format ? std::vsnprintf(wide, sizeof wide, format, args) : 0;
    if (n <= 0) {
        out[0] = 0;
        return;
    }
    // A longer text is cut before the character that would not fit whole.
    const std::string cut = CutWholeChars(std::string_view(wide, std::min<size_t>(size_t(n), sizeof wide - 1)),
                                          kPaneFormatLimit - 1);
    std::memcpy(out, cut.data(), cut.size());
    out[cut.size()] = 0;
}

CSize MeasurePaneText(CDC& dc, const char* gbk)
{
    return dc.GetTextExtent(ConvertText(gbk));
}

CSize DrawPaneText(CDC& dc, int x, int y, const char* gbk)
{
    const char* shown = ConvertText(gbk);
    dc.TextOut(x, y, shown);
    return dc.GetTextExtent(shown);
}

void CPaneGdiSet::TextOutF(SIZE* extent, CDC& dc, int x, int y, COLORREF colour, const char* format, ...)
{
    char text[kPaneFormatLimit];
    va_list args;
    va_start(args, format);
    FormatPaneText(text, format, args);
    va_end(args);
    // The text colour stays set in the DC after the call, here and in TextOutRightF.
    dc.SetTextColor(colour);
    const CSize size = DrawPaneText(dc, x, y, text);
    if (extent)
        *extent = size;
}

void CPaneGdiSet::TextOutRightF(SIZE* extent, CDC& dc, int x, int y, COLORREF colour, int width, const char* format,
                                ...)
{
    char text[kPaneFormatLimit];
    va_list args;
    va_start(args, format);
    FormatPaneText(text, format, args);
    va_end(args);
    // Trimmed before measuring, as trailing blanks would otherwise push the visible text away from
    // the right edge.
    TrimSpaces(text);
    const CSize size = MeasurePaneText(dc, text);
    dc.SetTextColor(colour);
    // With x 100, width 60 and a text 25 wide, drawing starts at 135 and ends at 160. A text wider
    // than the width starts left of x.
    DrawPaneText(dc, width > 0 ? x + width - size.cx : x, y, text);
    if (extent)
        *extent = size;
}

void CPaneGdiSet::DrawDot(CDC& dc, int x, int y, const COLORREF* colour)
{
    if (!colour) {
        // Ellipse leaves out the right and bottom of its box, so + 4 gives 7 pixels centred on (x,
        // y). Without a colour the brush selected in the DC fills it; the outline uses the
        // selected pen either way.
        dc.Ellipse(x - 3, y - 3, x + 4, y + 4);
        return;
    }
    CBrush brush(*colour);
    CBrush* old = dc.SelectObject(&brush);
    dc.Ellipse(x - 3, y - 3, x + 4, y + 4);
    if (old)
        dc.SelectObject(old);
}

CPaneGdiSet& PaneGdi()
{
    // Kept past the process's static destructors: the library's unload
    // step, which runs after them at exit, still releases its objects.
    static CPaneGdiSet& set = *new CPaneGdiSet;
    return set;
}

void DrawRectWithPen(CDC& dc, int left, int top, int right, int bottom, COLORREF colour, int style, int width)
{
    CPen pen(style, width, colour);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(left, top);
    dc.LineTo(right, top);
    dc.LineTo(right, bottom);
    dc.LineTo(left, bottom);
    dc.LineTo(left, top);
    if (old)
        dc.SelectObject(old);
}

void DrawLabelBox(CDC& dc, const RECT& r, const char* text)
{
    CPaneGdiSet& set = PaneGdi();
    // Fill, frame, then text: the fill would cover the other two if it came later. Brush 5 carries
    // module colour 10 as of the last Build, while the text colour is read from the look directly.
    set.FillBarRect(dc, r, 5);
    CPaneGdiSet::DrawFrameRect(dc, r);
    // Passing the text through "%s" keeps percent signs in it from being read as conversions;
    // width 0 selects drawing at x.
    CPaneGdiSet::TextOutRightF(nullptr, dc, r.left + 1, r.top, ModuleColour(9), 0, "%s", text ? text : "");
}

} // namespace moxavel
