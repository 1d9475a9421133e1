#pragma once
// The drawing layer: a device context (CDC) over QPainter with the system's
// pens, brushes, fonts, bitmaps and regions.
//
// Rules kept from the system, because painting code counts pixels by them:
// - lines exclude their end point (MoveTo(0,0), LineTo(5,0) sets x = 0..4);
// - Rectangle/Ellipse/FillRect cover left..right-1 and top..bottom-1;
// - the raster operations of SetROP2 (XOR, NOT, ...) work on the retained
//   surface of a memory DC or of a window (never on a plain widget paint);
// - SelectObject returns the previously selected object (nullptr when the
//   object holds nothing: the DC keeps its current one), and the DC copies
//   what it draws with, so deleting a selected object never leaves it dangling;
// - texts are Big5 (950) bytes, decoded only here at the Qt boundary.
//
// A DC draws on one of: a QImage it is given, a bitmap selected into a
// memory DC, or a QPainter borrowed from a paint event.

#include "platform/gdi/GdiTypes.h"

#include <QBrush>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPen>
#include <QRegion>

#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

using HGDIOBJ = const void*;
using COLOR16 = unsigned short;
using ULONG = unsigned long;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Skin bitmaps, icons and window regions treat pure green as see-through.
constexpr COLORREF TRANSPARENT_GREEN = 0x0000FF00;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_STYLE_MASK = 0x0F;

// Brush hatches.
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Binary raster operations of SetROP2.
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations of the blits.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Text alignment.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

// DrawText flags.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Font weights, character sets, qualities.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0;
constexpr int LF_FACESIZE = 32;

// Region combination and results.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Edges of DrawEdge: the outer and inner line, each raised or sunken.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_ADJUST = 0x2000;

// Gradient fill.
constexpr ULONG GRADIENT_FILL_RECT_H = 0;
constexpr ULONG GRADIENT_FILL_RECT_V = 1;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

struct LOGFONT {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
};

struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};

struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

namespace plat {
QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);
// The installed family that a face name of the system stands for (宋体,
// 細明體, 楷体_GB2312, System, Arial, ...). The face may be GBK, Big5 or ASCII.
QString MapFontFace(const char* face);
// A copy with every pixel of the key colour made fully transparent.
QImage ApplyTransparentKey(const QImage& image, COLORREF key = TRANSPARENT_GREEN);
// The pixels that are not the key colour, as a window region.
QRegion RegionFromImage(const QImage& image, COLORREF key = TRANSPARENT_GREEN);
} // namespace plat

class CDC;

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    HGDIOBJ GetSafeHandle() const { return m_made ? static_cast<HGDIOBJ>(this) : nullptr; }
    operator HGDIOBJ() const { return GetSafeHandle(); }
    BOOL DeleteObject()
    {
        if (!m_made) return FALSE;
        m_made = false;
        onDelete();
        return TRUE;
    }

protected:
    virtual void onDelete() {}
    bool m_made = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    int style() const { return m_style; }
    int width() const { return m_width; }
    COLORREF colour() const { return m_colour; }
    const QPen& qpen() const { return m_pen; }

private:
    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_colour = 0;
    QPen m_pen;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateHatchBrush(int hatch, COLORREF colour);
    // The hollow brush: shapes drawn with it are not filled.
    BOOL CreateNullBrush();
    COLORREF colour() const { return m_colour; }
    bool isNull() const { return m_null; }
    bool isHatched() const { return m_hatched; }
    const QBrush& qbrush() const { return m_brush; }

private:
    COLORREF m_colour = 0;
    bool m_null = false;
    bool m_hatched = false;
    QBrush m_brush;
};

class CFont : public CGdiObject {
public:
    CFont() = default;
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const char* face);
    BOOL CreateFontIndirect(const LOGFONT* lf);
    // Tenths of a point, at 96 dots per inch.
    BOOL CreatePointFont(int pointSize, const char* face, CDC* dc = nullptr);
    int GetLogFont(LOGFONT* lf) const;
    const QFont& qfont() const { return m_font; }

private:
    LOGFONT m_lf{};
    QFont m_font;
};

class CBitmap : public CGdiObject {
public:
    CBitmap() = default;
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height);
    // Takes a copy of an image (e.g. a skin bitmap loaded from resources).
    BOOL FromImage(const QImage& image);
    BOOL LoadFromFile(const QString& path);
    int GetBitmap(BITMAP* bm) const;
    CSize GetBitmapDimension() const;
    // Shared with the memory DC that has it selected.
    const std::shared_ptr<QImage>& image() const { return m_image; }

protected:
    void onDelete() override { m_image.reset(); }

private:
    std::shared_ptr<QImage> m_image;
};

class CRgn : public CGdiObject {
public:
    CRgn() = default;
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(LPCRECT r);
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreateEllipticRgnIndirect(LPCRECT r);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode = 1);
    // Needs both sources made; a destination not yet made is made.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int OffsetRgn(int dx, int dy);
    BOOL PtInRegion(int x, int y) const;
    int GetRgnBox(LPRECT r) const;
    const QRegion& qregion() const { return m_region; }
    void setRegion(const QRegion& r)
    {
        m_region = r;
        m_made = true;
    }

protected:
    void onDelete() override { m_region = QRegion(); }

private:
    QRegion m_region;
};

CGdiObject* GetStockObject(int index);

class CDC {
public:
    CDC();
    // Draws on the image (it must outlive the DC).
    explicit CDC(QImage* image);
    // Borrows a painter that is already active (a paint event's).
    explicit CDC(QPainter* painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC: draws once a bitmap is selected into it.
    BOOL CreateCompatibleDC(CDC* reference);
    BOOL DeleteDC();
    // Draws on another image from now on (nullptr: on nothing).
    void AttachImage(QImage* image);
    void AttachPainter(QPainter* painter);

    bool canDraw() const { return m_p != nullptr; }
    QPainter* painter() const { return m_p; }
    // The surface pixels, when the DC draws on an image; else nullptr.
    QImage* surface() const { return m_image; }

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* region) { return SelectClipRgn(region); }
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const { return m_penObj; }
    CBrush* GetCurrentBrush() const { return m_brushObj; }
    CFont* GetCurrentFont() const { return m_fontObj; }
    CBitmap* GetCurrentBitmap() const { return m_bitmapObj; }

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    int SetROP2(int rop);
    int GetROP2() const { return m_rop2; }
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const { return m_textAlign; }

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return m_pos; }
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(LPCRECT r) { return r ? Rectangle(r->left, r->top, r->right, r->bottom) : FALSE; }
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(LPCRECT r) { return r ? Ellipse(r->left, r->top, r->right, r->bottom) : FALSE; }
    BOOL RoundRect(int l, int t, int r, int b, int ew, int eh);
    // Counter-clockwise from the radial through (x3, y3) to the one through (x4, y4).
    BOOL Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4);
    BOOL Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4);

    void FillRect(LPCRECT r, CBrush* brush);
    // Fills with the colour and, as the system does, leaves it as the background colour.
    void FillSolidRect(LPCRECT r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
    void FrameRect(LPCRECT r, CBrush* brush);
    void InvertRect(LPCRECT r);
    void Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // A two-pixel 3-D edge of the system colours on the sides that `flags`
    // names (BF_*); BF_ADJUST shrinks the rectangle by what was drawn.
    BOOL DrawEdge(LPRECT r, UINT edge, UINT flags);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL PaintRgn(CRgn* region);

    COLORREF SetPixel(int x, int y, COLORREF c);
    BOOL SetPixelV(int x, int y, COLORREF c) { return SetPixel(x, y, c) != CLR_INVALID; }
    COLORREF GetPixel(int x, int y) const;

    // len -1: up to the terminating zero.
    BOOL TextOut(int x, int y, const char* big5, int len = -1);
    // A text laid out once in the selected font and then drawn as TextOut
    // draws it, without laying it out again: for texts drawn over and over.
    struct ShapedText {
        QFont font;
        QString text;
        QList<QGlyphRun> runs;
        qreal ascent = 0; // of the laid-out line: the runs' baseline
        CSize extent;     // as GetTextExtent gives it
    };
    ShapedText ShapeText(const char* big5, int len = -1) const;
    // Laid out again where the selected font is not the one it was shaped in.
    BOOL TextOut(int x, int y, const ShapedText& shaped);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT r, const char* big5, int len = -1);
    // Returns the height of the text; DT_CALCRECT measures into r and draws nothing.
    int DrawText(const char* big5, int len, LPRECT r, UINT format);
    CSize GetTextExtent(const char* big5, int len = -1) const;
    CSize GetOutputTextExtent(const char* big5, int len = -1) const { return GetTextExtent(big5, len); }
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;

    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop);
    // Copies all but the pixels of the key colour.
    BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, COLORREF key);
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop);
    BOOL GradientFill(const TRIVERTEX* vertices, ULONG nVertices, const void* mesh, ULONG nMesh, ULONG mode);

    int SelectClipRgn(CRgn* region);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(LPCRECT r) { return r ? IntersectClipRect(r->left, r->top, r->right, r->bottom) : RGN_ERROR; }
    int ExcludeClipRect(int l, int t, int r, int b);
    int GetClipBox(LPRECT r) const;

    CPoint SetViewportOrg(int x, int y);
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const { return m_origin; }

    int SaveDC();
    BOOL RestoreDC(int saved);

    // The font that text is drawn with (the selected one or the default).
    const QFont& currentFont() const;

private:
    struct State {
        CPen* penObj;
        CBrush* brushObj;
        CFont* fontObj;
        QPen pen;
        QBrush brush;
        QFont font;
        bool hasFont;
        COLORREF textColour, bkColour;
        int bkMode, rop2;
        UINT textAlign;
        CPoint pos, origin;
    };

    void reset();
    void beginOnImage(QImage* image);
    void endOwnPainter();
    // Sets the painter up for a shape: pen, brush and raster operation.
    bool prepare(bool withPen, bool withBrush);
    void applyRop(int rop);
    void strokeLine(int x1, int y1, int x2, int y2);
    QString decode(const char* big5, int len) const;
    void drawTextAt(int x, int y, const QString& text, const ShapedText* shaped = nullptr);
    // Gives the painter the font unless it has it already.
    void usePainterFont(const QFont& font);
    const QImage* sourceImage(int& ox, int& oy) const;
    void restoreDefaults();

    QPainter* m_p = nullptr;
    std::unique_ptr<QPainter> m_own;
    QImage* m_image = nullptr;
    std::shared_ptr<QImage> m_bitmapImage;
    bool m_memory = false;

    CPen* m_penObj = nullptr;
    CBrush* m_brushObj = nullptr;
    CFont* m_fontObj = nullptr;
    CBitmap* m_bitmapObj = nullptr;
    QPen m_pen;
    QBrush m_brush;
    QFont m_font;
    bool m_hasFont = false;
    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    int m_rop2 = R2_COPYPEN;
    UINT m_textAlign = 0;
    CPoint m_pos;
    CPoint m_origin;
    std::vector<State> m_saved;
    // What the painter was last set to, so repeated shapes skip the set-up.
    int m_appliedRop = -1;
    bool m_penSet = false;
    bool m_brushSet = false;
};

// Free form of the gradient fill the painters call.
BOOL GradientFill(CDC* dc, const TRIVERTEX* vertices, ULONG nVertices, const void* mesh, ULONG nMesh, ULONG mode);
