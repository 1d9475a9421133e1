/*
 * Runs a button whose look, and optionally whose window shape, follows a small state machine.
 * Mouse and key events change m_state and m_checked, Refresh rebuilds the shape for the resulting
 * visual state, and PaintFace draws that state from its three bitmaps, font, colour and offset.
 * Hover start and end travel as messages posted to the button itself, with m_hoverArmed letting
 * one hover through at a time. Clicks, and a steady pulse while checked, are posted to the parent.
 */
#include "shared/controls/skin/SkinButton.h"

#include "shared/controls/ControlResources.h"
#include "shared/controls/PaintHelper.h"
#include "platform/gdi/SysColor.h"
#include "platform/text/CodePage.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT_PTR kCheckedTimer = 2;

// Gives null both for a null image and for a failed conversion, so a picture that could not be
// loaded ends up as an empty slot.
std::unique_ptr<CBitmap> FromImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->FromImage(image))
        return nullptr;
    return bitmap;
}
} // namespace

// A style outside the four known ones becomes PushButton, so the later style tests can rely on the
// range.
CSkinButton::CSkinButton(int id, const char* text, int style, int textFormat, BOOL useRegion, COLORREF transparentColor,
                         QWidget* parent)
    : CControlWnd(parent, id), m_id(id), m_style(style < PushButton || style > LatchButton ? PushButton : style),
      m_textFormat(textFormat), m_useRegion(useRegion), m_transparent(transparentColor)
{
    SetWindowText(text);
    // Without tracking, Qt reports moves only while a mouse button is held, and hover would never
    // start.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The checked pulse runs for the button's whole life.
    SetTimer(kCheckedTimer, 50);
}

CSkinButton::~CSkinButton()
{
    KillTimer(kHoverTimer);
    KillTimer(kCheckedTimer);
}

// Frees the bitmap that was in the slot. The index is not checked, so callers must stay within 0
// to 8.
void CSkinButton::SetSlot(int slot, std::unique_ptr<CBitmap> bitmap) { m_bitmaps[slot] = std::move(bitmap); }

// A null array empties all nine slots. Loading neither repaints nor rebuilds the shape; Refresh
// does both.
void CSkinButton::LoadStateBitmaps(const char* const names[9])
{
    for (int i = 0; i < 9; ++i)
        SetSlot(i, names && names[i] ? FromImage(controls::LoadBitmapResource(std::string(names[i]))) : nullptr);
}

void CSkinButton::LoadStateBitmapsById(const int ids[9])
{
    // An id of zero or below leaves its slot empty.
    for (int i = 0; i < 9; ++i)
        SetSlot(i, ids && ids[i] > 0 ? FromImage(controls::LoadBitmapResource(static_cast<UINT>(ids[i]))) : nullptr);
}

void CSkinButton::CopyStateBitmaps(CBitmap* const sources[9])
{
    for (int i = 0; i < 9; ++i) {
        CBitmap* src = sources ? sources[i] : nullptr;
        // copy() detaches the pixels, so the source bitmaps may be destroyed afterwards.
        SetSlot(i, src && src->image() ? FromImage(src->image()->copy()) : nullptr);
    }
}

CBitmap* CSkinButton::StateBitmap(int slot) const { return slot >= 0 && slot < 9 ? m_bitmaps[slot].get() : nullptr; }

void CSkinButton::SetIconBitmap(const char* name)
{
    // A null name keeps the present icon, whereas a name that yields no picture removes it.
    if (!name)
        return;
    m_icon = FromImage(controls::LoadBitmapResource(std::string(name)));
    update();
}

// The per-state arrays are ordered normal, down, hot, unlike the State enum, where Hot is 1 and
// Down is 2. Index translates: Hot gives entry 2 and bitmap slots 6 to 8. Indexing with a raw
// state would swap the two looks.
void CSkinButton::SetTextColors(COLORREF normal, COLORREF down, COLORREF hot)
{
    m_textColors[0] = normal;
    m_textColors[1] = down;
    m_textColors[2] = hot;
}

void CSkinButton::SetFontStyles(int normal, int down, int hot)
{
    m_fontStyles[0] = normal;
    m_fontStyles[1] = down;
    m_fontStyles[2] = hot;
}

// For down and hot, -1 means the same height as normal.
void CSkinButton::SetFontHeights(int normal, int down, int hot)
{
    m_fontHeights[0] = normal;
    m_fontHeights[1] = down == -1 ? normal : down;
    m_fontHeights[2] = hot == -1 ? normal : hot;
}

void CSkinButton::SetTextOffsets(int normalDx, int normalDy, int downDx, int downDy, int hotDx, int hotDy)
{
    const int v[3][2] = {{normalDx, normalDy}, {downDx, downDy}, {hotDx, hotDy}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            m_offsets[i][j] = v[i][j];
}

void CSkinButton::SetFrameColors(COLORREF topLeft, COLORREF bottomRight)
{
    m_frameTopLeft = topLeft;
    m_frameBottomRight = bottomRight;
}

void CSkinButton::SetTipText(const char* text) { m_tipText = text ? text : ""; }

// A tab keeps its check apart from m_state, and GetVisualState combines the two; the other styles
// write the check into m_state, so the shape has to be rebuilt as well.
void CSkinButton::SetCheck(BOOL checked)
{
    m_checked = checked ? TRUE : FALSE;
    if (m_style == Tab) {
        update();
        return;
    }
    m_state = m_checked ? Down : Normal;
    Refresh();
}

int CSkinButton::GetVisualState() const { return m_style == Tab && m_checked ? Down : m_state; }

QRegion CSkinButton::BuildRegion(int visualState) const
{
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0)
        return QRegion();
    // Three slots per state, in the order left, right, middle.
    const int base = Index(visualState) * 3;
    CRgn left, right, middle;
    const CSize ls = CPaintHelper::BitmapToRegion(&left, m_bitmaps[base + 0].get(), m_transparent);
    const CSize rs = CPaintHelper::BitmapToRegion(&right, m_bitmaps[base + 1].get(), m_transparent);
    const int lw = ls.cx > 0 ? ls.cx : 0;
    const int rw = rs.cx > 0 ? rs.cx : 0;
    QRegion shape = left.qregion();
    shape += right.qregion().translated(W - rw, 0);
    // The caps keep their own width and the middle takes the rest: a 100-pixel button with caps of
    // 10 and 12 leaves 78. The middle bitmap's own outline counts only if it is exactly 78 wide;
    // otherwise that part is a full-height rectangle.
    const int mw = W - rw - lw;
    CBitmap* mid = m_bitmaps[base + 2].get();
    if (mid && CPaintHelper::GetBitmapSize(mid).cx == mw)
        CPaintHelper::BitmapToRegion(&middle, mid, m_transparent);
    else if (mw > 0)
        middle.CreateRectRgn(0, 0, mw, H);
    shape += middle.qregion().translated(lw, 0);
    return shape;
}

// Must follow a change of m_state or m_checked, because the mask is cut for the visual state of
// the moment.
void CSkinButton::Refresh()
{
    if (m_useRegion && m_style != Tab) {
        m_region = BuildRegion(GetVisualState());
        m_hasRegion = true;
        // An empty shape, as at zero size, removes the mask and gives the window its full
        // rectangle back.
        if (m_region.isEmpty())
            clearMask();
        else
            setMask(m_region);
    }
    update();
}

void CSkinButton::RepaintOrRefresh()
{
    if (m_style == Tab)
        update();
    else
        Refresh();
}

// Hit test in button coordinates; until Refresh has built a shape, the plain rectangle counts.
bool CSkinButton::Inside(const QPoint& p) const
{
    if (m_useRegion && m_hasRegion)
        return m_region.contains(p);
    return rect().contains(p);
}

// The id travels in the last parameter. Posting lets the current event finish before the parent
// reacts; without an owner the message is dropped.
void CSkinButton::NotifyParent(UINT message)
{
    if (HWND parent = GetOwner())
        PostMessage(parent, message, 0, m_id);
}

void CSkinButton::OnHover()
{
    // The tip is decoded at each hover, so text set by SetTipText appears from the next hover on.
    setToolTip(plat::DecodeText(CP_ACP, m_tipText.c_str()));
    if (m_style == Tab) {
        // A checked tab may become Hot here and still look Down, since GetVisualState puts the
        // check first.
        m_state = Hot;
        update();
        return;
    }
    if (m_checked || m_state == Hot)
        return;
    m_state = Hot;
    Refresh();
}

void CSkinButton::OnMouseLeave()
{
    // A checked button other than a tab falls back to Down, not Normal.
    const int next = m_checked && m_style != Tab ? Down : Normal;
    if (m_state != next) {
        m_state = next;
        RepaintOrRefresh();
    }
    // Re-arms hover even when the state did not change; otherwise mouseMoveEvent would never post
    // another one.
    m_hoverArmed = 1;
}

LRESULT CSkinButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SKINBUTTON_HOVER: OnHover(); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_TIMER:
        if (wParam == kHoverTimer) {
            // Catches an end of hover that leaveEvent passed over because the button was held; the
            // timer keeps running during the capture and posts the leave at the first tick after
            // it.
            if (!m_mouseInside && !m_captured) {
                KillTimer(kHoverTimer);
                PostMessage(GetSafeHwnd(), WM_MOUSELEAVE, 0, 0);
            }
            return 0;
        }
        if (wParam == kCheckedTimer) {
            if (m_checked)
                NotifyParent(WM_SKINBUTTON_CHECKED);
            return 0;
        }
        break;
    default: break;
    }
    return CControlWnd::OnMessage(message, wParam, lParam);
}

void CSkinButton::mouseMoveEvent(QMouseEvent* e)
{
    m_mouseInside = Inside(e->position().toPoint());
    // One hover is posted per visit: the flag stays down until OnMouseLeave raises it, so further
    // moves only update m_mouseInside.
    if (m_hoverArmed && m_mouseInside) {
        PostMessage(GetSafeHwnd(), WM_SKINBUTTON_HOVER, 0, 0);
        m_hoverArmed = 0;
        SetTimer(kHoverTimer, 70);
    }
}

void CSkinButton::leaveEvent(QEvent*)
{
    m_mouseInside = false;
    // While the mouse button is held the leave is put off, and the hover timer takes care of it
    // after the release.
    if (!m_hoverArmed && !m_captured) {
        KillTimer(kHoverTimer);
        PostMessage(GetSafeHwnd(), WM_MOUSELEAVE, 0, 0);
    }
}

void CSkinButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (m_state != Down && m_style != Tab) {
        m_state = Down;
        Refresh();
    }
    // Marks the press as begun here; mouseReleaseEvent ignores a release without it.
    m_captured = 1;
}

void CSkinButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_captured)
        return;
    m_captured = 0;
    const QPoint p = e->position().toPoint();
    if (Inside(p)) {
        // A click only ever checks a tab or latch button; unchecking is left to SetCheck.
        if (m_style == Tab) {
            m_checked = TRUE;
        } else if (m_style == LatchButton) {
            m_checked = TRUE;
            if (m_state != Down) {
                m_state = Down;
                Refresh();
            }
        } else {
            // A push or icon button goes back to Hot because the mouse is still over it, unless it
            // is checked.
            m_state = m_checked ? Down : Hot;
            Refresh();
        }
        NotifyParent(WM_SKINBUTTON_CLICKED);
    } else {
        // A release outside cancels the click and sends no message. Clearing m_mouseInside lets
        // the hover timer finish the hover.
        m_mouseInside = false;
        m_state = m_checked ? Down : Normal;
        RepaintOrRefresh();
    }
}

void CSkinButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Space || e->isAutoRepeat()) {
        CControlWnd::keyPressEvent(e);
        return;
    }
    if (m_style != Tab && m_state != Down) {
        m_state = Down;
        Refresh();
    }
}

void CSkinButton::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeated events go to the base class, so holding the space bar gives one click, at its
    // release.
    if (e->key() != Qt::Key_Space || e->isAutoRepeat()) {
        CControlWnd::keyReleaseEvent(e);
        return;
    }
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return;
    if (m_style == PushButton || m_style == IconButton) {
        // Returns to Normal rather than Hot, as the key says nothing about where the mouse is.
        m_state = m_checked ? Down : Normal;
        Refresh();
    } else if (m_style == LatchButton && m_state != Down) {
        m_state = Down;
        m_checked = TRUE;
        Refresh();
    }
    NotifyParent(WM_SKINBUTTON_CLICKED);
}

void CSkinButton::focusInEvent(QFocusEvent*)
{
    m_focused = true;
    update();
}

void CSkinButton::focusOutEvent(QFocusEvent*)
{
    m_focused = false;
    update();
}

// The shape depends on the width and height, so each new size needs a new mask.
void CSkinButton::resizeEvent(QResizeEvent*)
{
    if (width() != 0)
        Refresh();
}

void CSkinButton::moveEvent(QMoveEvent*) { update(); }

void CSkinButton::MakeFont(CFont& font, int visualState) const
{
    const int i = Index(visualState);
    // The style is a set of bits: 1 for weight 600, 2 for italic, 4 for underline; 5 gives a heavy
    // underlined font.
    const int styles = m_fontStyles[i];
    font.CreateFont(m_fontHeights[i], 0, 0, 0, (styles & 1) ? 600 : 400, (styles & 2) ? 1 : 0, (styles & 4) ? 1 : 0,
                    0, 0, 0, 0, 0, 0, "");
}

// Measures on a one-pixel scratch image, so it works outside painting and whatever state the
// button is in.
CSize CSkinButton::NormalTextExtent() const
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(&scratch);
    CFont font;
    MakeFont(font, Normal);
    CFont* old = dc.SelectObject(&font);
    const CSize size = dc.GetTextExtent(GetWindowText().c_str());
    if (old)
        dc.SelectObject(old);
    return size;
}

void CSkinButton::PaintFace(CDC& dc, const CRect& client)
{
    const int W = client.Width();
    const int H = client.Height();
    if (W <= 0 || H <= 0)
        return;
    const int visual = GetVisualState();
    const int i = Index(visual);
    CBitmap* left = m_bitmaps[i * 3 + 0].get();
    CBitmap* right = m_bitmaps[i * 3 + 1].get();
    CBitmap* middle = m_bitmaps[i * 3 + 2].get();
    const CSize ls = CPaintHelper::GetBitmapSize(left);
    const CSize rs = CPaintHelper::GetBitmapSize(right);
    // A cap without a positive size counts as width 0, and the middle then reaches to that edge.
    const int lw = ls.cx > 0 && ls.cy > 0 ? ls.cx : 0;
    const int rw = rs.cx > 0 && rs.cy > 0 ? rs.cx : 0;
    if (!left && !right && !middle) {
        // Placeholder for a skin without pictures: a flat face per state.
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const COLORREF fill = visual == Down ? CPaintHelper::DarkenColor(40, face)
                              : visual == Hot ? CPaintHelper::LightenColor(30, face)
                                              : face;
        dc.FillSolidRect(&client, fill);
        dc.Draw3dRect(&client, visual == Down ? 0x00808080 : 0x00FFFFFF, visual == Down ? 0x00FFFFFF : 0x00808080);
    } else {
        // The face colour goes down first, so it shows wherever a bitmap is absent while others of
        // the state exist.
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        if (lw > 0)
            CPaintHelper::DrawBitmap(&dc, left, 0, 0, lw, H);
        if (rw > 0)
            CPaintHelper::DrawBitmap(&dc, right, W - rw, 0, rw, H);
        if (W - rw - lw > 0)
            CPaintHelper::DrawBitmap(&dc, middle, lw, 0, W - rw - lw, H);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_textColors[i]);
    CFont font;
    MakeFont(font, visual);
    CFont* oldFont = dc.SelectObject(&font);
    const int dx = m_offsets[i][0];
    const int dy = m_offsets[i][1];
    const char* text = GetWindowText().c_str();
    CRect r;
    switch (m_style) {
    case PushButton:
        // Starting at y = 2 but ending at H sets the centred caption one pixel below the true
        // middle.
        r = CRect(1, 2, W, H);
        r.OffsetRect(dx, dy);
        dc.DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        break;
    case IconButton: {
        if (m_icon) {
            const CSize is = CPaintHelper::GetBitmapSize(m_icon.get());
            const int align = m_textFormat & 3;
            // The icon goes opposite the caption: with a 16-pixel icon in a 100-pixel button,
            // left-aligned text puts it at x = 79, centred text at 42 and right-aligned text at 5.
            // Hot then lifts it one pixel up and left.
            int x = align == 0 ? W - is.cx - 5 : align == 1 ? (W - is.cx) / 2 : 5;
            int y = (H - is.cy + 1) / 2;
            if (visual == Hot) {
                --x;
                --y;
            }
            CPaintHelper::DrawTransparentBitmap(&dc, x, y, is.cx, is.cy, W, H, 0x0000FF00, m_icon.get());
        }
        r = CRect(0, 0, W, H - 2);
        r.OffsetRect(dx, dy);
        dc.DrawText(text, -1, &r, static_cast<UINT>(m_textFormat) | DT_SINGLELINE);
        break;
    }
    case Tab:
        // The caption is kept between the two caps, and a longer one ends in an ellipsis.
        r = CRect(lw + 2, 2, W - rw, H - 2);
        r.OffsetRect(dx, dy);
        dc.DrawText(text, -1, &r, DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER);
        break;
    default:
        // Only the latch style reaches this case, as the constructor limits the range; its frame
        // shows just while it is down.
        if (m_state == Down)
            dc.Draw3dRect(&client, m_frameTopLeft, m_frameBottomRight);
        r = client;
        r.OffsetRect(dx, dy);
        dc.DrawText(text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        break;
    }
    // The local font must leave the DC before it is destroyed at the end of the function.
    if (oldFont)
        dc.SelectObject(oldFont);
}
