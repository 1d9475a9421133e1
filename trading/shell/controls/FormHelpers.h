#pragma once
// Helpers shared by the trading client's forms and painted controls: the
// form window, colour shading by lightness and saturation, drawing scope
// guards and the trimming of typed text.

#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <string>

class QWidget;

// Puts a form view's window into the frame's splitter: a visible child with
// an empty rectangle and id 0. False without a view or a parent.
bool CreateFormChild(QWidget* view, QWidget* splitter);

// Packed HLS: bits 0..7 hue (degrees * 255 / 360), 8..15 lightness,
// 16..23 saturation, all 0..255.
uint32_t RgbToHlsBytes(COLORREF colour);
COLORREF HlsBytesToRgb(uint32_t hls);
// Moves lightness and saturation by a percentage each (-100..100): toward
// 255 for a positive value, toward 0 for a negative one.
COLORREF ShiftColourHls(COLORREF colour, int lightnessPercent, int saturationPercent);

// An off-screen DC over the target that copies itself back when it goes.
class CMemoryDC : public CDC {
public:
    // An empty or null rectangle takes the target's clip box.
    CMemoryDC(CDC* target, const RECT* rect = nullptr);
    ~CMemoryDC() override;
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    const CRect& rect() const { return m_rect; }

private:
    CDC* m_target;
    CRect m_rect;
    CBitmap m_bitmap;
    CBitmap* m_oldBitmap = nullptr;
};

// A solid 1-pixel pen selected for the guard's lifetime.
class CPenSelector {
public:
    CPenSelector(CDC* dc, COLORREF colour);
    ~CPenSelector();
    CPenSelector(const CPenSelector&) = delete;
    CPenSelector& operator=(const CPenSelector&) = delete;

private:
    CDC* m_dc;
    CPen m_pen;
    CPen* m_old = nullptr;
};

// A solid brush, or the stock null brush for the colour 0xFFFFFFFF, selected
// for the guard's lifetime. The stock brush is never deleted.
class CBrushSelector {
public:
    CBrushSelector(CDC* dc, COLORREF colour);
    ~CBrushSelector();
    CBrushSelector(const CBrushSelector&) = delete;
    CBrushSelector& operator=(const CBrushSelector&) = delete;
    bool usesStockBrush() const { return m_stock; }

private:
    CDC* m_dc;
    CBrush m_brush;
    CBrush* m_old = nullptr;
    bool m_stock = false;
};

// Removes leading and trailing blanks in place; null is left alone.
void TrimBlanks(char* text);
// Removes leading and trailing white space in place.
void TrimString(std::string& text);
// Copies a GBK text into a terminated field of size bytes, cut before a
// double-byte character that would not fit whole; the rest is zeroed.
void CopyTextField(char* out, size_t size, const std::string& text);
