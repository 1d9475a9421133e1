#pragma once
// The terminal's one set of drawing objects and the painters every chart,
// grid, panel and list calls. Objects are numbered 0..78: pens 0..40,
// brushes 41..69 (brush n is object 41 + n), fonts 70..78 (font n is 70 + n).
// Pens 24..40 and brushes 12..28 are the fixed palette, made once; the rest
// follow the current colour scheme and the font settings and are made by
// Build, dropped by Release. Painting code selects an object by number,
// draws and selects the previous object back; it never deletes them.
//
// GdiResources() is the one instance. Only the GUI thread uses it.

#include "platform/gdi/Gdi.h"
#include "terminal/view/ColorScheme.h"

#include <cstdarg>
#include <cstdint>

// One of the user's seven display fonts.
struct GdiFontSetting {
    char face[40];
    int32_t height; // passed to the font mapper unchanged
    int32_t weight;
};

// What Build reads besides the colour scheme; the shell keeps it current.
struct GdiFontSettings {
    GdiFontSetting font[7];
    bool bigPrintQuotes = false; // font 0 follows setting 7 while on
    int boldZstLine = 0;         // non-zero: pen 12 two pixels wide
    bool ntFamily = true;
};
GdiFontSettings& CurrentGdiFontSettings();
// The defaults that the settings page also restores.
GdiFontSettings DefaultGdiFontSettings();

// Formatted texts are cut to fit this buffer, terminator included.
constexpr int kGdiTextBuffer = 800;

class CGdiResourceSet {
public:
    static constexpr int kPens = 41;
    static constexpr int kBrushes = 29;
    static constexpr int kFonts = 9;
    static constexpr int kObjects = kPens + kBrushes + kFonts;
    static constexpr int kFirstFixedPen = 24;
    static constexpr int kFirstFixedBrush = 12;
    static constexpr int kColourValues = 11;
    static const COLORREF kPalette[17];

    CGdiResourceSet();
    ~CGdiResourceSet();
    CGdiResourceSet(const CGdiResourceSet&) = delete;
    CGdiResourceSet& operator=(const CGdiResourceSet&) = delete;

    void Build();
    void Release();
    void Rebuild();
    bool IsBuilt() const { return m_built; }

    // Object by its number 0..78; nullptr for any other number.
    CGdiObject* Object(int number);
    CPen* Pen(int n);
    CBrush* Brush(int n);
    CFont* Font(int n);
    // Colour of brush n as the narrow bars draw it; 0 for an unknown number.
    COLORREF BrushColour(int n) const;
    COLORREF ColourValue(int n) const { return n >= 0 && n < kColourValues ? m_colours[n] : 0; }

    // Return the object selected before (nullptr: nothing was selected,
    // because the number is unknown or the object is empty).
    CPen* SelectPen(CDC* dc, int n);
    void RestorePen(CDC* dc, CPen* pen);
    CBrush* SelectBrush(CDC* dc, int n);
    void RestoreBrush(CDC* dc, CBrush* brush);
    CFont* SelectFont(CDC* dc, int n);
    void RestoreFont(CDC* dc, CFont* font);

    // Painters.
    void DrawLineWithPen(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int penStyle, int width);
    // Sets every step-th pixel of a horizontal or vertical line, end point
    // excluded; other directions draw with pen 2. A step below 1 draws nothing.
    void DrawDottedLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour, int step);
    void DrawDottedFrame(CDC* dc, int left, int top, int right, int bottom, COLORREF colour, int step);
    void DrawFrame(CDC* dc, int left, int top, int right, int bottom);
    void DrawFrameWithPen(CDC* dc, int left, int top, int right, int bottom, COLORREF colour, int penStyle, int width);
    void DrawFrameRect(CDC* dc, const RECT& r) { DrawFrame(dc, r.left, r.top, r.right, r.bottom); }
    void DrawFrameRectWithPen(CDC* dc, const RECT& r, COLORREF colour, int penStyle, int width)
    {
        DrawFrameWithPen(dc, r.left, r.top, r.right, r.bottom, colour, penStyle, width);
    }
    // K-line bodies and volume bars: bars of 2 pixels or less become a centred line.
    void FillBar(CDC* dc, int left, int top, int right, int bottom, int brush);
    void FillBarRect(CDC* dc, const RECT& r, int brush) { FillBar(dc, r.left, r.top, r.right, r.bottom, brush); }
    void FillSolid(CDC* dc, int left, int top, int right, int bottom, COLORREF colour);

    // Text painters draw Big5 text and write the drawn extent to result (may be null).
    void TextOutF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    // Right-aligned in [x, x + width) when width > 0, else at x.
    void TextOutRightF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* format, ...)
        __attribute__((format(printf, 8, 9)));
    void TextOutRectF(SIZE* result, CDC* dc, const RECT& r, COLORREF colour, UINT dtFlags, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    // Pieces cut after each blank, placed on a grid of half-width cells.
    void TextOutSpacedF(SIZE* result, CDC* dc, int x, int y, COLORREF colour, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
    void DrawVolumeText(SIZE* result, CDC* dc, int x, int y, int direction, int width, int volume);
    void DrawNumber(SIZE* result, CDC* dc, int x, int y, COLORREF colour, float value, int decimals, int width, int signMode);
    void DrawPriceNumber(SIZE* result, CDC* dc, int x, int y, float value, float reference, int decimals, int width, int signMode);
    // fill CLR_INVALID: outline only.
    void DrawCircle(CDC* dc, int x, int y, COLORREF fill, int radius);
    void DrawCross(CDC* dc, int x, int y, int half);

    // The right-aligned text painter on an already formatted (Big5) text.
    void TextOutRightText(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* text);

private:
    void vTextOutRight(SIZE* result, CDC* dc, int x, int y, COLORREF colour, int width, const char* format, va_list args);

    CPen m_pens[kPens];
    CBrush m_brushes[kBrushes];
    CFont m_fonts[kFonts];
    COLORREF m_colours[kColourValues] = {};
    bool m_built = false;
};

CGdiResourceSet& GdiResources();

// Move to (x1, y1), line to (x2, y2) with the selected pen.
void DrawLine(CDC* dc, int x1, int y1, int x2, int y2);
