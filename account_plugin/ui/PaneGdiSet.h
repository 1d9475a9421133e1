#pragma once
// The one drawing set of the panes: pens, brushes and fonts built from the
// module colours and fonts (ModuleLook), and the drawing functions that take
// them by number. Pane texts are GBK; the text functions convert them for
// display before they draw and measure.

#include "platform/gdi/Gdi.h"

#include <cstdarg>

namespace moxavel {

constexpr int kPaneFormatLimit = 100; // formatted texts keep 99 bytes

class CPaneGdiSet {
public:
    static constexpr int kPens = 38;
    static constexpr int kBrushes = 28;
    static constexpr int kFonts = 4;
    static constexpr int kColourValues = 11;
    static constexpr int kPaletteSize = 17;

    // Makes the palette pens 21..37 and brushes 11..27.
    CPaneGdiSet();
    ~CPaneGdiSet();
    CPaneGdiSet(const CPaneGdiSet&) = delete;
    CPaneGdiSet& operator=(const CPaneGdiSet&) = delete;

    // Pens 0..20, brushes 0..10, the fonts and the colour values from the
    // current module colours and fonts.
    void Build();
    void Release();
    void Rebuild();
    bool IsBuilt() const { return m_built; }

    CPen* Pen(int n) { return n >= 0 && n < kPens ? &m_pens[n] : nullptr; }
    CBrush* Brush(int n) { return n >= 0 && n < kBrushes ? &m_brushes[n] : nullptr; }
    CFont* Font(int n) { return n >= 0 && n < kFonts ? &m_fonts[n] : nullptr; }
    // Colour of brush n (0..27); 0 for another number.
    COLORREF BrushColour(int n) const;

    CPen* SelectPen(CDC& dc, int n);
    void RestorePen(CDC& dc, CPen* pen);
    CFont* SelectFont(CDC& dc, int n);
    void RestoreFont(CDC& dc, CFont* font);

    static void DrawLine(CDC& dc, int x1, int y1, int x2, int y2);
    static void DrawLineWithPen(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour, int style, int width);
    static void DrawFrame(CDC& dc, int left, int top, int right, int bottom);
    static void DrawFrameRect(CDC& dc, const RECT& r);
    static void DrawFrameRectWithPen(CDC& dc, const RECT& r, COLORREF colour, int style, int width);
    // Right made inclusive; bars of 3 pixels and more are filled with the
    // colour of brush n, narrower ones become a line in its colour value.
    void FillBar(CDC& dc, int left, int top, int right, int bottom, int n) const;
    void FillBarRect(CDC& dc, const RECT& r, int n) const { FillBar(dc, r.left, r.top, r.right, r.bottom, n); }
    // Formats (cut to 99 bytes at a whole character), draws at (x, y) in the
    // colour; the extent of the drawn text.
    static void TextOutF(SIZE* extent, CDC& dc, int x, int y, COLORREF colour, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    // As TextOutF, blanks trimmed at both ends, right-aligned in width (at x
    // when width <= 0).
    static void TextOutRightF(SIZE* extent, CDC& dc, int x, int y, COLORREF colour, int width, const char* format,
                              ...) __attribute__((format(printf, 7, 8)));
    // A circle of radius 3; filled with the colour when one is given.
    static void DrawDot(CDC& dc, int x, int y, const COLORREF* colour = nullptr);

    static const COLORREF kPalette[kPaletteSize];

private:
    CPen m_pens[kPens];
    CBrush m_brushes[kBrushes];
    CFont m_fonts[kFonts];
    COLORREF m_colourValues[kColourValues] = {};
    bool m_built = false;
};

// The one set of the module.
CPaneGdiSet& PaneGdi();

// Formats into a 100-byte buffer, cut to whole GBK characters.
void FormatPaneText(char (&out)[kPaneFormatLimit], const char* format, va_list args);
// Draws GBK text at (x, y) as display text; its extent.
CSize DrawPaneText(CDC& dc, int x, int y, const char* gbk);
CSize MeasurePaneText(CDC& dc, const char* gbk);

// A closed outline by four LineTo calls with a temporary pen.
void DrawRectWithPen(CDC& dc, int left, int top, int right, int bottom, COLORREF colour, int style, int width);
// The framed label of chart cursors: filled with colour number 5, outlined
// with the selected pen, the text (blanks trimmed) at (left + 1, top) in
// module colour 9.
void DrawLabelBox(CDC& dc, const RECT& r, const char* text);

} // namespace moxavel
