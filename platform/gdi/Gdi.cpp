/*
 * Carries out GDI-style drawing on a QPainter. Pens, brushes, fonts, bitmaps and regions each hold
 * a ready Qt counterpart; selecting one into a CDC copies or shares that counterpart and keeps a
 * plain pointer to the object, to be returned at the next selection. Drawing calls then push the
 * CDC's fields into the painter just before they paint, through prepare for shapes and applyRop
 * for fills and text. The painter is either the CDC's own, opened on an image, or a borrowed one
 * that must be given back with its state restored. m_appliedRop remembers the composition mode
 * last set, so code that changes the mode directly or restores the painter has to reset it to -1.
 */
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SysColor.h"

#include "platform/text/CodePage.h"

#include <QFontMetrics>
#include <QHash>
#include <QLinearGradient>
#include <QTextLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace plat {

// COLORREF keeps red in the low byte and QRgb keeps it in the third, so colours pass channel by
// channel: 0x0000FF is red here and becomes QRgb 0xFFFF0000.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

COLORREF FromQColor(const QColor& c) { return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue())); }

// Works on a converted copy and returns it; the caller's image stays as it is. Pixels that differ
// from the key keep their own alpha.
QImage ApplyTransparentKey(const QImage& image, COLORREF key)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // qRgb sets the alpha byte to 0xFF. Masking it off here and in the loop compares 24-bit
    // colours, so a pixel matches the key whatever its alpha.
    const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == k)
                line[x] = 0;
    }
    return out;
}

// Collects the pixels that are not the key colour, one rectangle for each horizontal run. With K
// for the key, a row K K A A K A adds (2, y, 2, 1) and (5, y, 1, 1). An image wholly in the key
// colour gives an empty region.
QRegion RegionFromImage(const QImage& image, COLORREF key)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const QRgb k = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
    QRegion region;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int x = 0;
        while (x < img.width()) {
            while (x < img.width() && (line[x] & 0xFFFFFF) == k)
                ++x;
            const int start = x;
            while (x < img.width() && (line[x] & 0xFFFFFF) != k)
                ++x;
            // Key pixels at the end of a row leave start at the image width with no run behind it,
            // so there is nothing to add.
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

} // namespace plat

namespace {

QPen MakeQPen(int style, int width, COLORREF colour)
{
    // Callers may combine the style with end-cap and join bits; only the line style counts here,
    // since cap and join are fixed below.
    const int s = style & PS_STYLE_MASK;
    if (s == PS_NULL)
        return QPen(Qt::NoPen);
    QPen pen(plat::ToQColor(colour));
    // Keeps the width within 1 to 1000: 0 becomes 1 and 5000 becomes 1000. Width 1 also makes the
    // pen cosmetic, so it stays one pixel wide under any transform, and strokeLine takes its
    // pixel-exact paths only for such pens.
    const int w = width < 1 ? 1 : (width > 1000 ? 1000 : width);
    pen.setWidth(w);
    pen.setCosmetic(w == 1);
    // Flat ends leave the end point out, as the system's lines do.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Styled pens exist only one pixel wide; wider ones draw solid.
    if (w == 1) {
        // Dash lengths count in pen widths, which are pixels here as the width is 1.
        // setDashPattern also turns the style into Qt::CustomDashLine, the value LineTo tests to
        // decide whether the gaps need the background colour.
        switch (s) {
        case PS_DASH: pen.setDashPattern({18, 6}); break;
        case PS_DOT: pen.setDashPattern({3, 3}); break;
        case PS_DASHDOT: pen.setDashPattern({9, 6, 3, 6}); break;
        case PS_DASHDOTDOT: pen.setDashPattern({9, 3, 3, 3, 3, 3}); break;
        default: break;
        }
    }
    return pen;
}

// The source is the pen or brush colour. R2_COPYPEN ends in the default, and so do R2_BLACK,
// R2_WHITE and R2_NOP, which prepare deals with itself: the first two by forcing the colour, the
// last by not drawing.
QPainter::CompositionMode RopMode(int rop)
{
    switch (rop) {
    case R2_NOTMERGEPEN: return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN: return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN: return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT: return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN: return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN: return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_MERGENOTPEN: return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN: return QPainter::RasterOp_SourceOrDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Translates the raster operations that need a source image. On false, mode is left unset, so
// callers must return before using it. The operations without a source are PatBlt's.
bool BltMode(DWORD rop, QPainter::CompositionMode& mode)
{
    switch (rop) {
    case SRCCOPY: mode = QPainter::CompositionMode_Source; return true;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; return true;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; return true;
    case SRCERASE: mode = QPainter::RasterOp_SourceAndNotDestination; return true;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; return true;
    case NOTSRCERASE: mode = QPainter::RasterOp_NotSourceAndNotDestination; return true;
    case MERGEPAINT: mode = QPainter::RasterOp_NotSourceOrDestination; return true;
    default: return false;
    }
}

// Degrees counter-clockwise from three o'clock, with y growing downwards.
double AngleOf(double cx, double cy, int x, int y)
{
    // cy - y turns the downward axis round: from centre (10, 10) the point (10, 0) gives atan2(10,
    // 0) = 90 degrees and (10, 20) gives -90. Results lie between -180 and 180, so a difference of
    // two can be negative.
    return std::atan2(cy - y, x - cx) * 180.0 / M_PI;
}

} // namespace

// ---- objects ----

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    // A CDC copies the QPen when the pen is selected. Creating the pen anew does not reach a CDC
    // that already holds it until it is selected again.
    m_style = style;
    m_width = width;
    m_colour = colour & 0xFFFFFF;
    m_pen = MakeQPen(style, width, m_colour);
    m_made = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour)
{
    m_colour = colour & 0xFFFFFF;
    m_null = false;
    m_hatched = false;
    m_brush = QBrush(plat::ToQColor(m_colour));
    m_made = true;
    return TRUE;
}

BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour)
{
    static const Qt::BrushStyle styles[] = {Qt::HorPattern, Qt::VerPattern, Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // An index outside the table returns before any field changes, so an earlier brush in this
    // object stays as it was.
    if (hatch < 0 || hatch > HS_DIAGCROSS)
        return FALSE;
    m_colour = colour & 0xFFFFFF;
    m_null = false;
    m_hatched = true;
    m_brush = QBrush(plat::ToQColor(m_colour), styles[hatch]);
    m_made = true;
    return TRUE;
}

// An empty brush still counts as made, so it can be selected to draw outlines without a filling.
BOOL CBrush::CreateNullBrush()
{
    m_null = true;
    m_hatched = false;
    m_brush = QBrush(Qt::NoBrush);
    m_made = true;
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const char* face)
{
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (face) {
        // strncpy writes no terminator when the name fills the whole count, hence the explicit
        // zero after it. With a null face the name stays empty from the initialisation, and
        // MapFontFace answers that with the CJK font.
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return CreateFontIndirect(&lf);
}

namespace {

// Em size of a family over its cell height (ascent + descent), measured once.
double CellRatio(const QString& family)
{
    static QHash<QString, double> cache;
    auto it = cache.find(family);
    if (it != cache.end())
        return it.value();
    QFont f(family);
    f.setPixelSize(100);
    QFontMetricsF fm(f);
    const double cell = fm.ascent() + fm.descent();
    // Measured at 100 pixels: ascent 93 and descent 24 make a cell of 117 and a ratio of about
    // 0.855. A font that reports no usable cell gets 1, which avoids dividing by zero.
    const double r = cell > 1 ? 100.0 / cell : 1.0;
    cache.insert(family, r);
    return r;
}

} // namespace

BOOL CFont::CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return FALSE;
    // The whole request is kept for GetLogFont, but width, escapement, orientation, character set
    // and pitch have no influence on the QFont built below.
    m_lf = *lf;
    m_lf.lfFaceName[LF_FACESIZE - 1] = 0;
    const QString family = plat::MapFontFace(m_lf.lfFaceName);
    QFont f(family);
    // A negative height asks for the character height, a positive one for the cell.
    long h = m_lf.lfHeight;
    int px;
    // -12 gives 12 pixels directly. 16 with a cell ratio of 0.855 gives 13.68, rounded to 14.
    // Height 0 is treated as a cell of 16, and both ways are capped at 1000.
    if (h < 0)
        px = static_cast<int>(std::min(-h, 1000L));
    else
        px = static_cast<int>(std::lround(std::min(h == 0 ? 16L : h, 1000L) * CellRatio(family)));
    // A very small cell height can round to 0, and setPixelSize accepts only sizes above zero.
    f.setPixelSize(std::max(px, 1));
    // Weight 0 leaves the choice open and becomes normal. Qt's weights end at 1000, hence the
    // upper limit.
    int w = m_lf.lfWeight <= 0 ? FW_NORMAL : std::min<int>(m_lf.lfWeight, 1000);
    f.setWeight(static_cast<QFont::Weight>(w));
    f.setItalic(m_lf.lfItalic != 0);
    f.setUnderline(m_lf.lfUnderline != 0);
    f.setStrikeOut(m_lf.lfStrikeOut != 0);
    if (m_lf.lfQuality == ANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::PreferAntialias);
    else if (m_lf.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    m_font = f;
    m_made = true;
    return TRUE;
}

// The context is ignored, as the resolution is fixed: 90 tenths give 90 * 96 / 720 = 12 and so a
// height of -12. The minus sign makes CreateFontIndirect take it as a character height and skip
// the cell ratio.
BOOL CFont::CreatePointFont(int pointSize, const char* face, CDC*)
{
    // Tenths of a point at 96 dpi to a character height in pixels.
    const int h = -static_cast<int>(std::lround(pointSize * 96.0 / 720.0));
    return CreateFont(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, face);
}

// Gives back the face and sizes that were asked for, not the family MapFontFace chose. Returns 0
// for a null pointer or a font not yet created.
int CFont::GetLogFont(LOGFONT* lf) const
{
    if (!lf || !m_made)
        return 0;
    *lf = m_lf;
    return sizeof(LOGFONT);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height); }

// Sizes must lie in 1 to 16384 each way. The new image is built aside and put in place only when
// its allocation succeeded, so a failure leaves the old one. A memory context that shares the old
// image goes on drawing on that one.
BOOL CBitmap::CreateBitmap(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return FALSE;
    auto img = std::make_shared<QImage>(width, height, QImage::Format_RGB32);
    if (img->isNull())
        return FALSE;
    img->fill(0xFF000000);
    m_image = std::move(img);
    m_made = true;
    return TRUE;
}

BOOL CBitmap::FromImage(const QImage& image)
{
    if (image.isNull())
        return FALSE;
    // Format_RGB32 has no alpha, so transparency in the loaded picture is lost here. Pictures that
    // need see-through parts rely on a key colour, as in TransparentBlt.
    m_image = std::make_shared<QImage>(image.convertToFormat(QImage::Format_RGB32));
    m_made = true;
    return TRUE;
}

BOOL CBitmap::LoadFromFile(const QString& path)
{
    // A missing or unreadable file gives a null image, which FromImage turns into FALSE while the
    // present bitmap stays.
    QImage img(path);
    return FromImage(img);
}

int CBitmap::GetBitmap(BITMAP* bm) const
{
    if (!bm || !m_image)
        return 0;
    bm->bmType = 0;
    bm->bmWidth = m_image->width();
    bm->bmHeight = m_image->height();
    // The length of a row in memory comes from the image itself. bmBits stays null, so callers get
    // the dimensions but no access to the pixels.
    bm->bmWidthBytes = static_cast<LONG>(m_image->bytesPerLine());
    bm->bmPlanes = 1;
    bm->bmBitsPixel = 32;
    bm->bmBits = nullptr;
    return sizeof(BITMAP);
}

CSize CBitmap::GetBitmapDimension() const
{
    return m_image ? CSize(m_image->width(), m_image->height()) : CSize();
}

// The corners may come in any order. Right and bottom are exclusive: (0, 0, 10, 10) covers the
// pixels 0 to 9 each way.
BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    setRegion(QRegion(rc.left, rc.top, rc.Width(), rc.Height()));
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : FALSE; }

BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    setRegion(QRegion(rc.left, rc.top, rc.Width(), rc.Height(), QRegion::Ellipse));
    return TRUE;
}

BOOL CRgn::CreateEllipticRgnIndirect(LPCRECT r) { return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : FALSE; }

BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    // Fewer than three points enclose no area. Below, fillMode 2 selects winding fill and other
    // values give odd-even.
    if (!points || count < 3)
        return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(points[i].x, points[i].y);
    setRegion(QRegion(poly, fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill));
    return TRUE;
}

// The result is built in a local region and stored at the end, so this object may itself be a or
// b. RGN_COPY ignores b, which may then be null. On error the present region is untouched.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    if (!a || !a->GetSafeHandle())
        return RGN_ERROR;
    QRegion r;
    if (mode == RGN_COPY) {
        r = a->qregion();
    } else {
        if (!b || !b->GetSafeHandle())
            return RGN_ERROR;
        switch (mode) {
        case RGN_AND: r = a->qregion() & b->qregion(); break;
        case RGN_OR: r = a->qregion() | b->qregion(); break;
        case RGN_XOR: r = a->qregion() ^ b->qregion(); break;
        case RGN_DIFF: r = a->qregion() - b->qregion(); break;
        default: return RGN_ERROR;
        }
    }
    setRegion(r);
    // Callers learn the shape from the return value: nothing, a single rectangle, or more than
    // one. OffsetRgn and GetRgnBox use the same grading.
    return r.isEmpty() ? NULLREGION : (r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int CRgn::OffsetRgn(int dx, int dy)
{
    if (!m_made)
        return RGN_ERROR;
    m_region.translate(dx, dy);
    return m_region.isEmpty() ? NULLREGION : (m_region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL CRgn::PtInRegion(int x, int y) const { return m_made && m_region.contains(QPoint(x, y)); }

int CRgn::GetRgnBox(LPRECT r) const
{
    if (!r || !m_made)
        return RGN_ERROR;
    // QRect::right() names the last pixel inside, one less than a RECT's right, so the box is
    // built from left + width and top + height.
    const QRect b = m_region.boundingRect();
    *r = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return m_region.isEmpty() ? NULLREGION : (m_region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

// The objects are built together on the first call and live until the program ends. They are
// shared by every caller, so changing one through the returned pointer would change it for later
// selections elsewhere. An unknown index gives null.
CGdiObject* GetStockObject(int index)
{
    struct Stock {
        CBrush white, ltgray, gray, dkgray, black, null;
        CPen whitePen, blackPen, nullPen;
        CFont system, gui;
        Stock()
        {
            white.CreateSolidBrush(0xFFFFFF);
            ltgray.CreateSolidBrush(0xC0C0C0);
            gray.CreateSolidBrush(0x808080);
            dkgray.CreateSolidBrush(0x404040);
            black.CreateSolidBrush(0);
            null.CreateNullBrush();
            whitePen.CreatePen(PS_SOLID, 1, 0xFFFFFF);
            blackPen.CreatePen(PS_SOLID, 1, 0);
            nullPen.CreatePen(PS_NULL, 1, 0);
            system.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "System");
            gui.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, "System");
        }
    };
    static Stock s;
    switch (index) {
    case WHITE_BRUSH: return &s.white;
    case LTGRAY_BRUSH: return &s.ltgray;
    case GRAY_BRUSH: return &s.gray;
    case DKGRAY_BRUSH: return &s.dkgray;
    case BLACK_BRUSH: return &s.black;
    case NULL_BRUSH: return &s.null;
    case WHITE_PEN: return &s.whitePen;
    case BLACK_PEN: return &s.blackPen;
    case NULL_PEN: return &s.nullPen;
    case SYSTEM_FONT: return &s.system;
    case DEFAULT_GUI_FONT: return &s.gui;
    default: return nullptr;
    }
}

// ---- the device context ----

CDC::CDC() { restoreDefaults(); }

CDC::CDC(QImage* image)
{
    // beginOnImage moves the painter by m_origin, so the fields need their defaults before an
    // image is attached.
    restoreDefaults();
    AttachImage(image);
}

CDC::CDC(QPainter* painter)
{
    restoreDefaults();
    AttachPainter(painter);
}

CDC::~CDC() { DeleteDC(); }

// Resets the fields but not the painter. m_saved is emptied without matching painter restores, so
// a painter in use must go through endOwnPainter first, as CreateCompatibleDC does.
void CDC::restoreDefaults()
{
    m_penObj = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    m_brushObj = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    // Null stands for the stock system font; currentFont and the font version of SelectObject
    // supply it when asked.
    m_fontObj = nullptr;
    m_pen = m_penObj->qpen();
    m_brush = m_brushObj->qbrush();
    m_hasFont = false;
    m_textColour = 0;
    m_bkColour = 0xFFFFFF;
    m_bkMode = OPAQUE;
    m_rop2 = R2_COPYPEN;
    m_textAlign = 0;
    m_pos = CPoint();
    m_origin = CPoint();
    m_saved.clear();
    // No drawing mode has the value -1, so the next applyRop is sure to set the painter's mode.
    m_appliedRop = -1;
}

void CDC::endOwnPainter()
{
    if (m_own) {
        if (m_own->isActive())
            m_own->end();
        m_own.reset();
        // The saved states belonged to the painter just destroyed, and a later RestoreDC must not
        // find them.
        m_saved.clear();
    } else if (m_p) {
        // A borrowed painter goes back as it was lent.
        while (!m_saved.empty()) {
            // Each entry in m_saved stands for one save made on the painter by SaveDC; undoing
            // them all brings it back to the level of AttachPainter.
            m_p->restore();
            m_saved.pop_back();
        }
        // Undoes the save made in AttachPainter, and with it the clip, transform, pen and font set
        // since then.
        m_p->restore();
    }
    m_p = nullptr;
    m_image = nullptr;
    m_appliedRop = -1;
}

// On a null image or a failed begin, m_p stays null, and the drawing calls then do nothing or
// report failure. The origin is applied anew because a fresh painter starts without a translation,
// while the context may already have one.
void CDC::beginOnImage(QImage* image)
{
    if (!image || image->isNull())
        return;
    m_own = std::make_unique<QPainter>();
    if (!m_own->begin(image)) {
        m_own.reset();
        return;
    }
    m_p = m_own.get();
    m_image = image;
    m_p->translate(m_origin.x, m_origin.y);
}

void CDC::AttachImage(QImage* image)
{
    endOwnPainter();
    beginOnImage(image);
}

void CDC::AttachPainter(QPainter* painter)
{
    endOwnPainter();
    if (!painter || !painter->isActive())
        return;
    m_p = painter;
    m_p->save();
    QPaintDevice* dev = painter->device();
    // Only an image can be read back. For other devices m_image is null: GetPixel then gives
    // CLR_INVALID, and blits that take this context as their source fail.
    m_image = dev && dev->devType() == QInternal::Image ? static_cast<QImage*>(dev) : nullptr;
    m_p->setRenderHint(QPainter::Antialiasing, false);
    // The transform the painter arrives with becomes the base, and the viewport origin counts from
    // zero on top of it.
    m_origin = CPoint();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    // The painter has to end before the bitmap's image is released below, because that reference
    // may be the last one and the painter still works on the image.
    endOwnPainter();
    m_bitmapImage.reset();
    m_bitmapObj = nullptr;
    restoreDefaults();
    m_memory = true;
    return TRUE;
}

// TRUE only when there was a painter or a memory context to end, so a second call gives FALSE and
// changes nothing. The destructor relies on that.
BOOL CDC::DeleteDC()
{
    const bool had = m_p != nullptr || m_memory;
    endOwnPainter();
    m_bitmapImage.reset();
    m_bitmapObj = nullptr;
    m_memory = false;
    return had ? TRUE : FALSE;
}

// Returns the pen selected before, for the caller to put back. The pointer is not owned, so the
// pen object has to outlive its selection. A null or uncreated pen gives null and leaves the
// selection alone.
CPen* CDC::SelectObject(CPen* pen)
{
    if (!pen || !pen->GetSafeHandle())
        return nullptr;
    CPen* old = m_penObj;
    m_penObj = pen;
    m_pen = pen->qpen();
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (!brush || !brush->GetSafeHandle())
        return nullptr;
    CBrush* old = m_brushObj;
    m_brushObj = brush;
    m_brush = brush->qbrush();
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    if (!font || !font->GetSafeHandle())
        return nullptr;
    // The first selection hands back the stock system font rather than null, so the usual pattern
    // of selecting the old font again at the end works.
    CFont* old = m_fontObj ? m_fontObj : static_cast<CFont*>(GetStockObject(SYSTEM_FONT));
    m_fontObj = font;
    m_font = font->qfont();
    m_hasFont = true;
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Bitmaps go only into a context made by CreateCompatibleDC. The first successful selection
    // returns null too, as no bitmap was there before, so null alone does not tell failure.
    if (!m_memory || !bitmap || !bitmap->image())
        return nullptr;
    CBitmap* old = m_bitmapObj;
    const CPoint origin = m_origin;
    // Ends the painter before m_bitmapImage is replaced, since the assignment may free the image
    // it draws on. The states of SaveDC end with it.
    endOwnPainter();
    m_bitmapImage = bitmap->image();
    m_bitmapObj = bitmap;
    m_origin = origin;
    m_saved.clear();
    beginOnImage(m_bitmapImage.get());
    return old;
}

CGdiObject* CDC::SelectStockObject(int index)
{
    // Exactly one of the casts below can fit a stock object. With an unknown index the pointer is
    // null, every cast gives null, and nothing is selected.
    CGdiObject* o = GetStockObject(index);
    if (auto* p = dynamic_cast<CPen*>(o))
        return SelectObject(p);
    if (auto* b = dynamic_cast<CBrush*>(o))
        return SelectObject(b);
    if (auto* f = dynamic_cast<CFont*>(o))
        return SelectObject(f);
    return nullptr;
}

const QFont& CDC::currentFont() const
{
    if (m_hasFont)
        return m_font;
    return static_cast<CFont*>(GetStockObject(SYSTEM_FONT))->qfont();
}

COLORREF CDC::SetTextColor(COLORREF c)
{
    const COLORREF old = m_textColour;
    m_textColour = c & 0xFFFFFF;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF c)
{
    const COLORREF old = m_bkColour;
    m_bkColour = c & 0xFFFFFF;
    return old;
}

int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    const int old = m_bkMode;
    m_bkMode = mode;
    return old;
}

// Values outside R2_BLACK to R2_WHITE give 0 and change nothing. The painter learns of a new mode
// at the next prepare.
int CDC::SetROP2(int rop)
{
    if (rop < R2_BLACK || rop > R2_WHITE)
        return 0;
    const int old = m_rop2;
    m_rop2 = rop;
    return old;
}

UINT CDC::SetTextAlign(UINT align)
{
    const UINT old = m_textAlign;
    m_textAlign = align;
    return old;
}

// Needs a painter; callers check m_p first. The comparison spares the painter a mode change when
// many shapes follow in one mode.
void CDC::applyRop(int rop)
{
    if (rop == m_appliedRop)
        return;
    m_p->setCompositionMode(RopMode(rop));
    m_appliedRop = rop;
}

// Returns false without a painter and for R2_NOP. Callers answer that with m_p ? TRUE : FALSE, so
// R2_NOP counts as a success that drew nothing.
bool CDC::prepare(bool withPen, bool withBrush)
{
    if (!m_p || m_rop2 == R2_NOP)
        return false;
    applyRop(m_rop2);
    // Black and white ignore the selected colours: the shape is painted normally with the colour
    // forced. A null pen or brush stays null, so a missing outline or filling does not appear in
    // black or white.
    if (m_rop2 == R2_BLACK || m_rop2 == R2_WHITE) {
        const QColor c = m_rop2 == R2_BLACK ? QColor(0, 0, 0) : QColor(255, 255, 255);
        QPen p = m_pen;
        if (p.style() != Qt::NoPen)
            p.setColor(c);
        m_p->setPen(withPen ? p : QPen(Qt::NoPen));
        m_p->setBrush(withBrush && m_brush.style() != Qt::NoBrush ? QBrush(c) : QBrush(Qt::NoBrush));
        return true;
    }
    m_p->setPen(withPen ? m_pen : QPen(Qt::NoPen));
    m_p->setBrush(withBrush ? m_brush : QBrush(Qt::NoBrush));
    return true;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_pos;
    m_pos = CPoint(x, y);
    return old;
}

// Pixels of a straight line drawn at a time (see strokeLine).
constexpr int kGdiLinePiece = 64;

// Draws from the start up to but not including the end, with the pen already set in the painter.
// Straight thin lines, slanted thin lines and all others take separate ways.
void CDC::strokeLine(int x1, int y1, int x2, int y2)
{
    // The differences are taken in 64 bits, as they may overflow an int. Lines beyond this limit
    // go to the painter as they are, and the int arithmetic below stays in range.
    if (std::abs(static_cast<long long>(x2) - x1) > 0x3FFFFFFF || std::abs(static_cast<long long>(y2) - y1) > 0x3FFFFFFF) {
        m_p->drawLine(QLineF(x1, y1, x2, y2));
        return;
    }
    const int dx = x2 - x1, dy = y2 - y1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // The painter leaves out the end that lies further right (or down); for
    // lines drawn the other way the start must stay and the end go.
    const bool reversed = xMajor ? dx < 0 : dy < 0;
    if (dx == 0 || dy == 0) {
        int ax = x1, ay = y1, bx = x2, by = y2;
        // Swaps the ends and shifts both by one. From x = 10 to x = 5 this gives ax = 6 and bx =
        // 11, which covers 6 to 10: the start 10 is drawn and the end 5 left out.
        if (reversed) {
            const int sx = dx < 0 ? 1 : 0, sy = dy < 0 ? 1 : 0;
            ax = x2 + sx;
            ay = y2 + sy;
            bx = x1 + sx;
            by = y1 + sy;
        }
        // A thin line is one span a pixel; past about a hundred spans in
        // one go the painter hands the blending to its worker threads,
        // which costs far more than the pixels of a line (a chart's
        // crosshair). The line goes in pieces instead: a flat-capped solid
        // line covers [start, end), so the pieces cover the very same
        // pixels once each. Lines longer than any surface are left to the
        // painter's clipping.
        const QPen& pen = m_p->pen();
        const int length = dx == 0 ? by - ay : bx - ax;
        // Each condition guards the equality of pieces and whole line: dashes would start afresh
        // at every piece, and antialiasing or a scaled transform could make the joints visible.
        if (length > kGdiLinePiece && length <= 16384 && pen.style() == Qt::SolidLine && pen.isCosmetic() &&
            pen.capStyle() == Qt::FlatCap && !m_p->testRenderHint(QPainter::Antialiasing) &&
            m_p->transform().type() <= QTransform::TxTranslate) {
            // A length of 150 is drawn as 0 to 64, 64 to 128 and 128 to 150. Each piece leaves out
            // its end, which the next one starts with.
            for (int at = 0; at < length; at += kGdiLinePiece) {
                const int end = std::min(length, at + kGdiLinePiece);
                if (dx == 0)
                    m_p->drawLine(ax, ay + at, ax, ay + end);
                else
                    m_p->drawLine(ax + at, ay, ax + end, ay);
            }
            return;
        }
        m_p->drawLine(ax, ay, bx, by);
        return;
    }
    const QPen pen = m_p->pen();
    // One pixel is drawn for each step along the longer axis, for steps 0 to n - 1; step n would
    // be the end point.
    const int n = std::max(std::abs(dx), std::abs(dy));
    // Lines longer than any surface leave the pixel stepping to the painter's clipping.
    if (!pen.isCosmetic() || pen.style() != Qt::SolidLine || n > 16384) {
        m_p->drawLine(x1, y1, x2, y2);
        return;
    }
    // Slanted thin lines: step the pixels from the start, the minor axis rounded.
    QPolygon pts(n);
    for (int i = 0; i < n; ++i) {
        const long long num = xMajor ? static_cast<long long>(dy) * i : static_cast<long long>(dx) * i;
        // Rounds to the nearest pixel, with halves going towards zero. For dx = 4 and dy = 2, n is
        // 4 and the offsets are 0, 3 / 8 + 4 / 8 cut to 0, 11 / 8 = 1 and 15 / 8 = 1. Negative
        // slopes are computed on the positive value and negated, so they mirror the positive ones.
        const int minor = static_cast<int>(num >= 0 ? (num * 2 + n - 1) / (2 * n) : -((-num * 2 + n - 1) / (2 * n)));
        if (xMajor)
            pts.setPoint(i, x1 + (dx < 0 ? -i : i), y1 + minor);
        else
            pts.setPoint(i, x1 + minor, y1 + (dy < 0 ? -i : i));
    }
    // A point has no length of its own, so it takes a square cap instead of the line's flat one to
    // cover its pixel. The caller's pen is set again afterwards.
    QPen dot = pen;
    dot.setCapStyle(Qt::SquareCap);
    m_p->setPen(dot);
    m_p->drawPoints(pts);
    m_p->setPen(pen);
}

BOOL CDC::LineTo(int x, int y)
{
    // The current position moves on whether or not anything is drawn, so a path traced with a null
    // pen still ends in the right place.
    const CPoint from = m_pos;
    m_pos = CPoint(x, y);
    if (m_pen.style() == Qt::NoPen || !prepare(true, false))
        return m_p ? TRUE : FALSE;
    if (from.x == x && from.y == y)
        return TRUE;
    if (m_bkMode == OPAQUE && m_pen.style() == Qt::CustomDashLine) {
        // The gaps of a styled pen show the background colour.
        QPen gap = m_pen;
        gap.setStyle(Qt::SolidLine);
        gap.setColor(plat::ToQColor(m_bkColour));
        m_p->setPen(gap);
        strokeLine(from.x, from.y, x, y);
        m_p->setPen(m_pen);
    }
    strokeLine(from.x, from.y, x, y);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    // Segment by segment, each without its end point, so that every corner is
    // drawn once (XOR drags depend on it). The current position stays.
    const CPoint pos = m_pos;
    MoveTo(points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        LineTo(points[i].x, points[i].y);
    // LineTo moved the position along with each segment; a polyline must leave it where it was.
    m_pos = pos;
    return m_p ? TRUE : FALSE;
}

BOOL CDC::Polygon(const POINT* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    if (!prepare(true, true))
        return m_p ? TRUE : FALSE;
    QPolygon poly(count);
    for (int i = 0; i < count; ++i)
        poly.setPoint(i, points[i].x, points[i].y);
    // drawPolygon joins the last point to the first by itself and fills by the odd-even rule, its
    // default.
    m_p->drawPolygon(poly);
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (rc.IsRectEmpty())
        return m_p ? TRUE : FALSE;
    if (!prepare(false, true))
        return m_p ? TRUE : FALSE;
    const bool pen = m_pen.style() != Qt::NoPen;
    // Taken from the painter and not from m_brush, because prepare may have put in black or white.
    // It is a copy, as the second prepare below clears the painter's brush.
    const QBrush brush = m_p->brush();
    if (!pen) {
        // Without a pen the system fills one pixel less each way.
        if (brush.style() != Qt::NoBrush && rc.Width() > 1 && rc.Height() > 1)
            m_p->fillRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), brush);
        return TRUE;
    }
    // Fill the inside and frame the edge separately so that XOR touches each pixel once.
    if (brush.style() != Qt::NoBrush && rc.Width() > 2 && rc.Height() > 2)
        m_p->fillRect(QRect(rc.left + 1, rc.top + 1, rc.Width() - 2, rc.Height() - 2), brush);
    prepare(true, false);
    if (rc.Width() == 1 || rc.Height() == 1) {
        // The flat cap leaves out the last pixel of the line, so drawPoint adds it.
        m_p->drawLine(rc.left, rc.top, rc.left + rc.Width() - 1, rc.top + rc.Height() - 1);
        m_p->drawPoint(rc.left + rc.Width() - 1, rc.top + rc.Height() - 1);
    } else {
        // An outline drawn by Qt reaches one pixel beyond the given size. For (0, 0, 10, 10) the
        // QRect is 9 wide and a thin pen marks columns 0 and 9. The ellipse, round rectangle, pie
        // and arc subtract one for the same reason.
        m_p->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    }
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (rc.Width() < 2 || rc.Height() < 2 || !prepare(true, true))
        return m_p ? TRUE : FALSE;
    m_p->drawEllipse(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int ew, int eh)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (rc.Width() < 2 || rc.Height() < 2 || !prepare(true, true))
        return m_p ? TRUE : FALSE;
    // ew and eh are the full width and height of the corner ellipse, while Qt wants radii: 10
    // becomes 5.0. Negative sizes count by their amount.
    m_p->drawRoundedRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), std::abs(ew) / 2.0, std::abs(eh) / 2.0);
    return TRUE;
}

namespace {

// Converts two points into Qt's start and span in sixteenths of a degree, running
// counter-clockwise. Only the direction from the centre matters, so the points need not lie on the
// ellipse.
void ArcAngles(const CRect& rc, int x3, int y3, int x4, int y4, int& start16, int& span16)
{
    const double cx = (rc.left + rc.right) / 2.0, cy = (rc.top + rc.bottom) / 2.0;
    const double a1 = AngleOf(cx, cy, x3, y3);
    double span = AngleOf(cx, cy, x4, y4) - a1;
    // Keeps the sweep counter-clockwise: from 90 degrees to 0 the difference of -90 becomes 270,
    // or 4320 sixteenths. Two points in the same direction give 0 and so the full 360.
    while (span <= 0)
        span += 360.0;
    start16 = static_cast<int>(std::lround(a1 * 16));
    span16 = static_cast<int>(std::lround(span * 16));
}

} // namespace

BOOL CDC::Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (rc.Width() < 2 || rc.Height() < 2 || !prepare(true, true))
        return m_p ? TRUE : FALSE;
    int start, span;
    ArcAngles(rc, x3, y3, x4, y4, start, span);
    m_p->drawPie(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), start, span);
    return TRUE;
}

BOOL CDC::Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    if (rc.Width() < 2 || rc.Height() < 2 || !prepare(true, false))
        return m_p ? TRUE : FALSE;
    int start, span;
    ArcAngles(rc, x3, y3, x4, y4, start, span);
    m_p->drawArc(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1), start, span);
    return TRUE;
}

void CDC::FillRect(LPCRECT r, CBrush* brush)
{
    if (!m_p || !r || !brush || !brush->GetSafeHandle() || brush->isNull())
        return;
    const CRect rc(*r);
    if (rc.IsRectEmpty())
        return;
    // Fills with a given brush do not follow SetROP2; they always overwrite. The later fills,
    // region fills and text do the same.
    applyRop(R2_COPYPEN);
    m_p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), brush->qbrush());
}

void CDC::FillSolidRect(LPCRECT r, COLORREF c)
{
    // The colour becomes the background colour even when nothing is painted, so this comes before
    // the checks. Code that must not disturb the background colour has to save and restore it.
    SetBkColor(c);
    if (!m_p || !r)
        return;
    const CRect rc(*r);
    if (rc.IsRectEmpty())
        return;
    applyRop(R2_COPYPEN);
    m_p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), plat::ToQColor(c));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c)
{
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, c);
}

// Draws a frame one pixel thick in four strips that do not overlap. Top and bottom take the
// corners and the sides get Height - 2 pixels between them, so heights of 1 and 2 need no sides.
void CDC::FrameRect(LPCRECT r, CBrush* brush)
{
    if (!m_p || !r || !brush || !brush->GetSafeHandle())
        return;
    const CRect rc(*r);
    if (rc.IsRectEmpty())
        return;
    applyRop(R2_COPYPEN);
    const QBrush& b = brush->qbrush();
    m_p->fillRect(QRect(rc.left, rc.top, rc.Width(), 1), b);
    if (rc.Height() > 1)
        m_p->fillRect(QRect(rc.left, rc.bottom - 1, rc.Width(), 1), b);
    if (rc.Height() > 2) {
        m_p->fillRect(QRect(rc.left, rc.top + 1, 1, rc.Height() - 2), b);
        if (rc.Width() > 1)
            m_p->fillRect(QRect(rc.right - 1, rc.top + 1, 1, rc.Height() - 2), b);
    }
}

void CDC::InvertRect(LPCRECT r)
{
    if (!m_p || !r)
        return;
    const CRect rc(*r);
    if (rc.IsRectEmpty())
        return;
    applyRop(R2_NOT);
    // The mode looks only at the pixels already there, so the fill colour has no effect. A second
    // call on the same rectangle brings the old pixels back.
    m_p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), Qt::black);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight)
{
    if (r)
        Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    if (cx <= 0 || cy <= 0)
        return;
    // The first two strips stop one pixel short and the last two run the full length, so the top
    // right and bottom left corners show the second colour. The background colour is bottomRight
    // afterwards.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

BOOL CDC::DrawEdge(LPRECT r, UINT edge, UINT flags)
{
    if (!r)
        return FALSE;
    // One line of the edge: top and left in the first colour, bottom and
    // right in the second, on the sides asked for.
    auto line = [this, r, flags](COLORREF topLeft, COLORREF bottomRight) {
        const int w = r->right - r->left, h = r->bottom - r->top;
        if (w <= 0 || h <= 0)
            return;
        // Stopping at w - 1 leaves the top right corner to the right side's colour; the left side
        // does the same at the bottom.
        if (flags & BF_TOP)
            FillSolidRect(r->left, r->top, w - 1, 1, topLeft);
        if (flags & BF_LEFT)
            FillSolidRect(r->left, r->top, 1, h - 1, topLeft);
        if (flags & BF_RIGHT)
            FillSolidRect(r->right - 1, r->top, 1, h, bottomRight);
        if (flags & BF_BOTTOM)
            FillSolidRect(r->left, r->bottom - 1, w, 1, bottomRight);
        // Shrinks the rectangle on the drawn sides, so that the inner line of the edge falls just
        // inside the outer one.
        if (flags & BF_LEFT)
            ++r->left;
        if (flags & BF_TOP)
            ++r->top;
        if (flags & BF_RIGHT)
            --r->right;
        if (flags & BF_BOTTOM)
            --r->bottom;
    };
    const RECT original = *r;
    const COLORREF bg = GetBkColor();
    // If both the raised and the sunken bit of a pair are set, raised wins. The outer line has to
    // come before the inner one, which uses the shrunken rectangle.
    if (edge & BDR_RAISEDOUTER)
        line(GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER)
        line(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if (edge & BDR_RAISEDINNER)
        line(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    else if (edge & BDR_SUNKENINNER)
        line(GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    // FillSolidRect leaves its colour as the background colour; an edge
    // does not.
    SetBkColor(bg);
    // With BF_ADJUST the caller receives the space inside the edge: (0, 0, 20, 20) with both lines
    // on all sides comes back as (2, 2, 18, 18).
    if (!(flags & BF_ADJUST))
        *r = original;
    return TRUE;
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    if (!m_p || !region || !region->GetSafeHandle() || !brush || !brush->GetSafeHandle() || brush->isNull())
        return FALSE;
    applyRop(R2_COPYPEN);
    // The rectangles of a QRegion do not overlap, so each pixel of the region is filled once.
    for (const QRect& r : region->qregion())
        m_p->fillRect(r, brush->qbrush());
    return TRUE;
}

BOOL CDC::PaintRgn(CRgn* region)
{
    if (!region || !m_brushObj)
        return FALSE;
    return FillRgn(region, m_brushObj);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    if (!m_p)
        return CLR_INVALID;
    applyRop(R2_COPYPEN);
    m_p->fillRect(QRect(x, y, 1, 1), plat::ToQColor(c));
    // This is the colour asked for; it is not read back from the surface, and a clipped or outside
    // pixel gives the same answer.
    return c & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_image)
        return CLR_INVALID;
    // Reads the image directly, past the painter and its transform, so the viewport origin is
    // added by hand. With origin (10, 0) the logical x = -10 is image column 0.
    const int dx = x + m_origin.x, dy = y + m_origin.y;
    if (dx < 0 || dy < 0 || dx >= m_image->width() || dy >= m_image->height())
        return CLR_INVALID;
    return plat::FromQColor(QColor(m_image->pixel(dx, dy)));
}

QString CDC::decode(const char* big5, int len) const
{
    // Length 0, lengths below -1 and a null pointer give an empty string, which the text calls
    // treat as nothing to draw. -1 is passed on to the decoder.
    if (!big5 || len == 0 || len < -1)
        return QString();
    return plat::DecodeText(950, big5, len);
}

void CDC::usePainterFont(const QFont& font)
{
    // Setting a font, even the one the painter has, gives the painter a
    // font of its own that looks its engines up again at the next text: a
    // page of cells in one font set it a thousand times for nothing.
    const QFont& current = m_p->font();
    // Comparing fonts leaves out the resolve mask, which records the attributes set explicitly.
    // Two equal fonts with different masks can resolve differently in the painter, so both have to
    // match.
    if (current == font && current.resolveMask() == font.resolveMask())
        return;
    m_p->setFont(font);
}

void CDC::drawTextAt(int x, int y, const QString& text, const ShapedText* shaped)
{
    const QFont& font = currentFont();
    QFontMetrics fm(font);
    const bool updateCp = (m_textAlign & TA_UPDATECP) != 0;
    // The width only where the text is placed by it, moves the current
    // position or fills its box: laying a text out costs as much as
    // drawing it, and most texts are drawn from their left end.
    const bool byWidth = updateCp || (m_textAlign & TA_RIGHT) || m_bkMode == OPAQUE;
    const int width = byWidth ? fm.horizontalAdvance(text) : 0;
    if (updateCp) {
        // With TA_UPDATECP the text starts at the current position and the coordinates passed in
        // are ignored.
        x = m_pos.x;
        y = m_pos.y;
    }
    int left = x;
    // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and tested first; a
    // plain bit test would take centred text for right-aligned. The same holds for TA_BASELINE and
    // TA_BOTTOM below.
    if ((m_textAlign & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (m_textAlign & TA_RIGHT)
        left = x - width;
    int baseline;
    if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (m_textAlign & TA_BOTTOM)
        baseline = y - fm.descent();
    else
        baseline = y + fm.ascent();
    // Left-aligned text moves the position to its right end and right-aligned text to its left
    // end; centred text leaves it alone.
    if (updateCp) {
        if ((m_textAlign & TA_CENTER) == TA_CENTER)
            ;
        else if (m_textAlign & TA_RIGHT)
            m_pos.x = x - width;
        else
            m_pos.x = x + width;
    }
    applyRop(R2_COPYPEN);
    if (m_bkMode == OPAQUE && width > 0)
        m_p->fillRect(QRect(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()), plat::ToQColor(m_bkColour));
    usePainterFont(font);
    m_p->setPen(plat::ToQColor(m_textColour));
    if (!shaped) {
        m_p->drawText(QPoint(left, baseline), text);
        return;
    }
    // The runs were laid out from the top of the line, whereas baseline is where the letters
    // stand, so the line's ascent is taken off to find the top.
    const QPointF origin(left, baseline - shaped->ascent);
    for (const QGlyphRun& run : shaped->runs)
        m_p->drawGlyphRun(origin, run);
}

// Lays a text out once so that TextOut can draw it repeatedly without a new layout. The font is
// stored with it as the condition for reuse. An empty text has no runs but still reports the line
// height.
CDC::ShapedText CDC::ShapeText(const char* big5, int len) const
{
    ShapedText s;
    s.font = currentFont();
    s.text = decode(big5, len);
    QFontMetrics fm(s.font);
    s.extent = CSize(fm.horizontalAdvance(s.text), fm.ascent() + fm.descent());
    if (s.text.isEmpty())
        return s;
    QTextLayout layout(s.text, s.font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return s;
    s.ascent = line.ascent();
    s.runs = layout.glyphRuns();
    return s;
}

BOOL CDC::TextOut(int x, int y, const ShapedText& shaped)
{
    if (!m_p)
        return FALSE;
    if (shaped.text.isEmpty())
        return TRUE;
    const QFont& font = currentFont();
    // The stored glyphs fit only the font they were shaped with. If another one is selected now,
    // the null pointer makes drawTextAt lay out the text again.
    drawTextAt(x, y, shaped.text, font == shaped.font && font.resolveMask() == shaped.font.resolveMask() ? &shaped : nullptr);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const char* big5, int len)
{
    if (!m_p)
        return FALSE;
    const QString text = decode(big5, len);
    if (text.isEmpty())
        return TRUE;
    drawTextAt(x, y, text);
    return TRUE;
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT r, const char* big5, int len)
{
    if (!m_p)
        return FALSE;
    // Passing m_bkColour itself makes the side effect of FillSolidRect harmless: the background
    // colour is set to the value it has.
    if (r && (options & ETO_OPAQUE))
        FillSolidRect(r, m_bkColour);
    const bool clip = r && (options & ETO_CLIPPED);
    if (clip) {
        m_p->save();
        m_p->setClipRect(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top), Qt::IntersectClip);
    }
    const int mode = m_bkMode;
    // The rectangle already shows the background, so the text is drawn without a box of its own.
    // The mode is put back after drawing.
    if (r && (options & ETO_OPAQUE))
        m_bkMode = TRANSPARENT;
    const QString text = decode(big5, len);
    if (!text.isEmpty())
        drawTextAt(x, y, text);
    m_bkMode = mode;
    if (clip) {
        m_p->restore();
        // The restore takes the painter back to the mode it had at the save, which may differ from
        // the one applyRop noted since.
        m_appliedRop = -1;
    }
    return TRUE;
}

int CDC::DrawText(const char* big5, int len, LPRECT r, UINT format)
{
    if (!r)
        return 0;
    QString text = decode(big5, len);
    const QFont& font = currentFont();
    QFontMetrics fm(font);
    CRect rc(*r);
    int flags = 0;
    if (format & DT_CENTER)
        flags |= Qt::AlignHCenter;
    else if (format & DT_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    // Vertical centring and bottom alignment count only together with DT_SINGLELINE; other text
    // starts at the top.
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER)
            flags |= Qt::AlignVCenter;
        else if (format & DT_BOTTOM)
            flags |= Qt::AlignBottom;
        else
            flags |= Qt::AlignTop;
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK)
            flags |= Qt::TextWordWrap;
        // Makes each line end a single character, leaving no stray carriage return in the layout.
        text.replace(QString::fromUtf16(u"\r\n"), QString::fromUtf16(u"\n"));
    }
    if (format & DT_EXPANDTABS)
        flags |= Qt::TextExpandTabs;
    if (!(format & DT_NOPREFIX))
        flags |= Qt::TextShowMnemonic;
    // Shortens the text to the width of the rectangle before measuring or drawing, so DT_CALCRECT
    // reports the shortened width. Path ellipses go in the middle and the others at the end.
    if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && rc.Width() > 0) {
        const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
        text = fm.elidedText(text, mode, rc.Width(), flags & Qt::TextShowMnemonic);
    }
    const QRect box(rc.left, rc.top, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
    // Measuring comes before the check for a painter, so it works in a context without a surface.
    // It moves only right and bottom and draws nothing.
    if (format & DT_CALCRECT) {
        if (flags & Qt::TextSingleLine) {
            QString shown = text;
            // The marks are not drawn, so they must not be measured: "&File" counts as "File" and
            // "&&" as a single "&".
            if (flags & Qt::TextShowMnemonic)
                shown.replace(QRegularExpression(QString::fromUtf16(u"&(.)")), QString::fromUtf16(u"\\1"));
            r->right = rc.left + fm.horizontalAdvance(shown);
            r->bottom = rc.top + fm.height();
            return fm.height();
        }
        // 32767 stands for no limit: the height is always open, the width only without word wrap.
        // Alignment is forced to the top left, since centring in so large a box would move the
        // result far away.
        const QRect need = fm.boundingRect(QRect(rc.left, rc.top, (flags & Qt::TextWordWrap) ? box.width() : 32767, 32767),
                                           (flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom)) | Qt::AlignLeft | Qt::AlignTop,
                                           text);
        // Empty text still asks for the height of one line, with no width.
        const int h = text.isEmpty() ? fm.height() : need.height();
        r->right = rc.left + (text.isEmpty() ? 0 : need.width());
        r->bottom = rc.top + h;
        return h;
    }
    if (!m_p)
        return 0;
    if (text.isEmpty())
        return 0;
    // The box of the drawn text comes from the layout that draws it; only an
    // opaque background needs it before: a layout costs a third of a drawing.
    QRect bound;
    if (m_bkMode == OPAQUE)
        bound = fm.boundingRect(box, flags, text);
    applyRop(R2_COPYPEN);
    const bool clip = !(format & DT_NOCLIP);
    if (clip) {
        m_p->save();
        m_p->setClipRect(box, Qt::IntersectClip);
    }
    if (m_bkMode == OPAQUE)
        m_p->fillRect(bound, plat::ToQColor(m_bkColour));
    usePainterFont(font);
    m_p->setPen(plat::ToQColor(m_textColour));
    if (m_bkMode == OPAQUE)
        m_p->drawText(box, flags, text);
    else
        m_p->drawText(box, flags, text, &bound);
    // Drawing without an opaque background has filled bound by now, so the returned height is that
    // of the text in either mode.
    if (clip) {
        m_p->restore();
        m_appliedRop = -1;
    }
    return bound.height();
}

CSize CDC::GetTextExtent(const char* big5, int len) const
{
    const QString text = decode(big5, len);
    QFontMetrics fm(currentFont());
    return CSize(fm.horizontalAdvance(text), fm.ascent() + fm.descent());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return FALSE;
    QFontMetrics fm(currentFont());
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    // The part of the cell beyond the em size: a height of 19 at pixel size 16 gives 3. It is kept
    // from going negative for fonts whose cell is smaller than their em.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - currentFont().pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = currentFont().weight();
    return TRUE;
}

// Hands a blit the pixels of this context together with its origin, as the reader works in image
// coordinates. Null when there is no image behind the context.
const QImage* CDC::sourceImage(int& ox, int& oy) const
{
    ox = m_origin.x;
    oy = m_origin.y;
    return m_image;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop)
{
    if (!m_p || w <= 0 || h <= 0)
        return FALSE;
    // These operations use no source, so they are passed on before src is checked and it may be
    // null.
    switch (rop) {
    case BLACKNESS:
    case WHITENESS:
    case DSTINVERT:
    case PATCOPY:
    case PATINVERT:
        return PatBlt(x, y, w, h, rop);
    default: break;
    }
    QPainter::CompositionMode mode;
    if (!src || !BltMode(rop, mode))
        return FALSE;
    int ox, oy;
    const QImage* img = src->sourceImage(ox, oy);
    if (!img)
        return FALSE;
    // The source is read in image coordinates and needs its origin added. The destination stays
    // logical, because the painter applies that origin.
    const QRect from(sx + ox, sy + oy, w, h);
    m_p->setCompositionMode(mode);
    m_appliedRop = -1;
    // Source and destination may be the same pixels, as in scrolling, even through two contexts on
    // one image. Copying the part first keeps the drawing from reading what it has just written.
    if (src == this || img == m_image)
        m_p->drawImage(QPoint(x, y), img->copy(from));
    else
        m_p->drawImage(QPoint(x, y), *img, from);
    return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop)
{
    if (!m_p || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    QPainter::CompositionMode mode;
    if (!src || !BltMode(rop, mode))
        return FALSE;
    int ox, oy;
    const QImage* img = src->sourceImage(ox, oy);
    if (!img)
        return FALSE;
    const QRect from(sx + ox, sy + oy, sw, sh);
    // The copy cuts out the source part and also covers the case where source and destination
    // share an image. Scaling then happens in drawImage.
    const QImage part = img->copy(from);
    m_p->setCompositionMode(mode);
    m_appliedRop = -1;
    m_p->drawImage(QRect(x, y, w, h), part);
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, COLORREF key)
{
    if (!m_p || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    int ox, oy;
    const QImage* img = src->sourceImage(ox, oy);
    if (!img)
        return FALSE;
    // The key is cleared before any scaling, so it is compared with the original colours and not
    // with blended ones. The cleared pixels let the destination show through.
    QImage part = plat::ApplyTransparentKey(img->copy(QRect(sx + ox, sy + oy, sw, sh)), key);
    applyRop(R2_COPYPEN);
    m_p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_p->drawImage(QRect(x, y, w, h), part);
    return TRUE;
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop)
{
    if (!m_p || w <= 0 || h <= 0)
        return FALSE;
    const QRect r(x, y, w, h);
    // Every case sets its own composition mode past applyRop, so the remembered one no longer
    // holds.
    m_appliedRop = -1;
    switch (rop) {
    case BLACKNESS:
        m_p->setCompositionMode(QPainter::CompositionMode_Source);
        m_p->fillRect(r, Qt::black);
        return TRUE;
    case WHITENESS:
        m_p->setCompositionMode(QPainter::CompositionMode_Source);
        m_p->fillRect(r, Qt::white);
        return TRUE;
    case DSTINVERT:
        m_p->setCompositionMode(QPainter::RasterOp_NotDestination);
        m_p->fillRect(r, Qt::black);
        return TRUE;
    case PATCOPY:
        m_p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // With a null brush nothing is painted, and the call still succeeds.
        if (m_brush.style() != Qt::NoBrush)
            m_p->fillRect(r, m_brush);
        return TRUE;
    case PATINVERT:
        m_p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        if (m_brush.style() != Qt::NoBrush)
            m_p->fillRect(r, m_brush);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDC::GradientFill(const TRIVERTEX* v, ULONG nVertices, const void* mesh, ULONG nMesh, ULONG mode)
{
    if (!m_p || !v || !mesh || nVertices == 0)
        return FALSE;
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)
        return FALSE;
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    applyRop(R2_COPYPEN);
    for (ULONG i = 0; i < nMesh; ++i) {
        // Vertex numbers come from the caller's mesh and are checked before use. A bad one ends
        // the call with FALSE, but rectangles before it are already painted.
        if (rects[i].UpperLeft >= nVertices || rects[i].LowerRight >= nVertices)
            return FALSE;
        const TRIVERTEX& a = v[rects[i].UpperLeft];
        const TRIVERTEX& b = v[rects[i].LowerRight];
        CRect rc(a.x, a.y, b.x, b.y);
        rc.NormalizeRect();
        if (rc.IsRectEmpty())
            continue;
        // Colours run from the first vertex's edge to the second's, pixel centre to pixel centre.
        const bool firstIsLow = mode == GRADIENT_FILL_RECT_H ? a.x <= b.x : a.y <= b.y;
        // The rectangle is normalised, so the colours must follow suit: lo is the vertex at the
        // smaller coordinate along the gradient, whichever of the two the mesh names first.
        const TRIVERTEX& lo = firstIsLow ? a : b;
        const TRIVERTEX& hi = firstIsLow ? b : a;
        QLinearGradient g;
        // For left 0 and right 100 the gradient runs from 0.5 to 99.5, the centres of the first
        // and last pixel, so these two get the exact end colours.
        if (mode == GRADIENT_FILL_RECT_H)
            g = QLinearGradient(rc.left + 0.5, 0, rc.right - 0.5, 0);
        else
            g = QLinearGradient(0, rc.top + 0.5, 0, rc.bottom - 0.5);
        // Vertex channels have 16 bits and QColor takes 8, so the high byte is used: 0xFF00
        // becomes 255.
        g.setColorAt(0, QColor(lo.Red >> 8, lo.Green >> 8, lo.Blue >> 8));
        g.setColorAt(1, QColor(hi.Red >> 8, hi.Green >> 8, hi.Blue >> 8));
        m_p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), g);
    }
    return TRUE;
}

BOOL GradientFill(CDC* dc, const TRIVERTEX* vertices, ULONG nVertices, const void* mesh, ULONG nMesh, ULONG mode)
{
    return dc ? dc->GradientFill(vertices, nVertices, mesh, nMesh, mode) : FALSE;
}

int CDC::SelectClipRgn(CRgn* region)
{
    if (!m_p)
        return RGN_ERROR;
    const QTransform t = m_p->transform();
    // The region is in device coordinates, so it is set without the viewport translation, and the
    // transform is put back afterwards. A null or uncreated region removes the clip.
    m_p->resetTransform();
    if (!region || !region->GetSafeHandle())
        m_p->setClipping(false);
    else
        m_p->setClipRegion(region->qregion(), Qt::ReplaceClip);
    m_p->setTransform(t);
    if (!region)
        return SIMPLEREGION;
    const QRegion& q = region->qregion();
    return q.isEmpty() ? NULLREGION : (q.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    if (!m_p)
        return RGN_ERROR;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    // Without a clip in force the rectangle becomes the clip; otherwise it narrows the present
    // one. The rectangle is logical and follows the viewport origin.
    m_p->setClipRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), m_p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return rc.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

int CDC::ExcludeClipRect(int l, int t, int r, int b)
{
    if (!m_p)
        return RGN_ERROR;
    CRect rc(l, t, r, b);
    rc.NormalizeRect();
    // Excluding needs an area to cut from. Without a clip that is the whole device in logical
    // coordinates: origin (10, 20) on a 100 by 50 surface gives (-10, -20, 100, 50).
    QRegion base;
    if (m_p->hasClipping())
        base = m_p->clipRegion();
    else if (m_p->device())
        base = QRegion(-m_origin.x, -m_origin.y, m_p->device()->width(), m_p->device()->height());
    m_p->setClipRegion(base - QRegion(rc.left, rc.top, rc.Width(), rc.Height()), Qt::ReplaceClip);
    return COMPLEXREGION;
}

int CDC::GetClipBox(LPRECT r) const
{
    if (!r || !m_p)
        return RGN_ERROR;
    QRect b;
    if (m_p->hasClipping())
        b = m_p->clipBoundingRect().toAlignedRect();
    else if (m_p->device())
        b = QRect(-m_origin.x, -m_origin.y, m_p->device()->width(), m_p->device()->height());
    *r = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    return b.isEmpty() ? NULLREGION : SIMPLEREGION;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    // Translations add up in the painter, so it is moved only by the difference: from 10 to 25
    // means 15 more. Without a painter the origin is just kept and beginOnImage applies it.
    const CPoint old = m_origin;
    if (m_p)
        m_p->translate(x - m_origin.x, y - m_origin.y);
    m_origin = CPoint(x, y);
    return old;
}

CPoint CDC::OffsetViewportOrg(int dx, int dy) { return SetViewportOrg(m_origin.x + dx, m_origin.y + dy); }

int CDC::SaveDC()
{
    if (!m_p)
        return 0;
    m_saved.push_back(State{m_penObj, m_brushObj, m_fontObj, m_pen, m_brush, m_font, m_hasFont, m_textColour,
                            m_bkColour, m_bkMode, m_rop2, m_textAlign, m_pos, m_origin});
    // Must stay paired with the entry pushed above, as RestoreDC and endOwnPainter undo one
    // painter save for each entry. The painter's save also covers the clip, which State does not
    // hold.
    m_p->save();
    return static_cast<int>(m_saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    if (!m_p || m_saved.empty())
        return FALSE;
    const int n = static_cast<int>(m_saved.size());
    // Negative numbers count back from the newest: with three states -1 means 3 and -2 means 2.
    // Positive ones are the values SaveDC returned.
    const int target = saved < 0 ? n + saved + 1 : saved;
    if (target < 1 || target > n)
        return FALSE;
    // States newer than the target are dropped, each with its own painter restore, to keep both
    // stacks level.
    while (static_cast<int>(m_saved.size()) > target) {
        m_saved.pop_back();
        m_p->restore();
    }
    // Copied, since pop_back destroys the entry that back() refers to.
    const State s = m_saved.back();
    m_saved.pop_back();
    m_p->restore();
    m_penObj = s.penObj;
    m_brushObj = s.brushObj;
    m_fontObj = s.fontObj;
    m_pen = s.pen;
    m_brush = s.brush;
    m_font = s.font;
    m_hasFont = s.hasFont;
    m_textColour = s.textColour;
    m_bkColour = s.bkColour;
    m_bkMode = s.bkMode;
    m_rop2 = s.rop2;
    m_textAlign = s.textAlign;
    m_pos = s.pos;
    m_origin = s.origin;
    m_appliedRop = -1;
    return TRUE;
}
