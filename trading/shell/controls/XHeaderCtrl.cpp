/*
 * Keeps an ordered list of columns and derives each column's rectangle from the sum of the widths
 * before it, less the scroll offset, so that hit testing, painting and the UI log agree on where a
 * column lies. Qt mouse presses become Windows-style messages and go through OnMessage, which
 * drops them while the session is busy; a left press then reaches OnLButtonDown. A hit changes the
 * sort state, raises the busy flag and posts a message without arguments, the state staying
 * readable through the getters. The flag blocks further presses until setSortBusy clears it.
 */
#include "trading/shell/controls/XHeaderCtrl.h"

#include "platform/text/CodePage.h"
#include "platform/ui/UiLog.h"
#include "trading/shell/ShellEnv.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent) : QWidget(parent)
{
    // The four colour fields have no initial value in the class, so this call must fill them
    // before the first paint.
    ReloadSystemColours();
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    setCursor(Qt::ArrowCursor);
    // Qt does not erase the background of such a widget, so paintEvent has to cover the whole
    // area, which it does with an image of the widget's full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CXHeaderCtrl::~CXHeaderCtrl() = default;

// Stores the colours without asking for a repaint, so changeEvent calls update() itself. Colours
// set earlier through SetBackColour or SetTextColour are replaced.
void CXHeaderCtrl::ReloadSystemColours()
{
    m_highlightColour = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_shadowColour = GetSysColor(COLOR_BTNSHADOW);
    m_backColour = GetSysColor(COLOR_BTNFACE);
    m_textColour = GetSysColor(COLOR_BTNTEXT);
}

void CXHeaderCtrl::SetBackColour(COLORREF colour)
{
    m_backColour = colour;
    update();
}

void CXHeaderCtrl::SetTextColour(COLORREF colour)
{
    m_textColour = colour;
    update();
}

// The column must already exist, and only columns 0 to 39 can hold a kind; a call outside that
// range is dropped.
void CXHeaderCtrl::SetColumnKind(int column, int kind)
{
    if (column < 0 || column >= kMaxKinds || column >= GetItemCount()) return;
    m_kinds[column] = (kind == 1 || kind == 3) ? kind : 2;
}

int CXHeaderCtrl::GetColumnKind(int column) const
{
    if (column < 0 || column >= kMaxKinds || column >= GetItemCount()) return 2;
    return m_kinds[column];
}

void CXHeaderCtrl::SortByColumn(int column, int direction)
{
    m_sortColumn = column;
    m_sortDirection = direction;
    if (m_listWindow) PostMessage(m_listWindow, WM_WT_SORTLIST, 0, 0);
}

// A position past the end is clamped, so the column is appended: asking for 9 with 3 columns
// inserts at 3 and returns 3. Callers should use the returned index.
int CXHeaderCtrl::InsertItem(int column, const std::string& text, int width, int format)
{
    if (column < 0) return -1;
    if (column > GetItemCount()) column = GetItemCount();
    m_items.insert(m_items.begin() + column, Item{text, std::max(0, width), format});
    update();
    return column;
}

bool CXHeaderCtrl::DeleteItem(int column)
{
    if (column < 0 || column >= GetItemCount()) return false;
    m_items.erase(m_items.begin() + column);
    update();
    return true;
}

// With widths 60, 80 and 50 and a scroll position of 30, column 1 starts at 60 and gets the
// rectangle 30 to 110. On false the caller's rectangle is left as it was.
bool CXHeaderCtrl::GetItemRect(int column, RECT* rect) const
{
    if (column < 0 || column >= GetItemCount() || !rect) return false;
    int x = 0;
    for (int i = 0; i < column; ++i) x += m_items[size_t(i)].width;
    *rect = CRect(x - m_scrollX, 0, x + m_items[size_t(column)].width - m_scrollX, kHeight);
    return true;
}

int CXHeaderCtrl::GetItemWidth(int column) const
{
    return column >= 0 && column < GetItemCount() ? m_items[size_t(column)].width : 0;
}

void CXHeaderCtrl::SetItemWidth(int column, int width)
{
    if (column < 0 || column >= GetItemCount()) return;
    m_items[size_t(column)].width = std::max(0, width);
    update();
}

// A negative maxChars counts as 0 and gives an empty text.
bool CXHeaderCtrl::GetItemText(int column, std::string* text, int maxChars) const
{
    if (column < 0 || column >= GetItemCount() || !text) return false;
    const std::string& t = m_items[size_t(column)].text;
    *text = t.substr(0, size_t(std::max(0, maxChars)));
    return true;
}

int CXHeaderCtrl::GetItemFormat(int column) const
{
    return column >= 0 && column < GetItemCount() ? m_items[size_t(column)].format : 0;
}

int CXHeaderCtrl::TotalWidth() const
{
    int w = 0;
    for (const Item& i : m_items) w += i.width;
    return w;
}

void CXHeaderCtrl::SetScrollX(int x)
{
    if (x == m_scrollX) return;
    m_scrollX = x;
    update();
}

LRESULT CXHeaderCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message >= WM_LBUTTONDOWN && message <= wtshell::kLastMouseButtonMessage) {
        // The idle timer is restarted before the busy test, so a press counts as user activity
        // even when the busy session makes the header ignore it.
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) wtshell::RestartIdleTimer();
        if (wtshell::IsSessionBusy()) return 0;
        if (message == WM_LBUTTONDOWN) OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    }
    return plat::Wnd::OnMessage(message, wParam, lParam);
}

// The busy flag is raised first and stays raised after a hit, which keeps a second press from
// queuing another sort. Only a press that hits no column lowers it again here.
void CXHeaderCtrl::OnLButtonDown(int x, int y)
{
    if (m_sortBusy) return;
    m_sortBusy = 1;
    const POINT p{x, y};
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect r;
        GetItemRect(i, &r);
        if (r.PtInRect(p)) {
            // The direction flips on each hit, also when another column is pressed: 0 becomes 1, 1
            // becomes 2, and 2 becomes 1.
            m_sortDirection = m_sortDirection == 1 ? 2 : 1;
            m_sortColumn = i;
            if (m_listWindow) PostMessage(m_listWindow, WM_WT_SORTLIST, 0, 0);
            update();
            return;
        }
    }
    m_sortBusy = 0;
}

// Buttons other than right and middle are passed on as left presses. Right and middle presses go
// the same way but never sort.
void CXHeaderCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const UINT msg = event->button() == Qt::RightButton ? WM_RBUTTONDOWN
                     : event->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                             : WM_LBUTTONDOWN;
    OnMessage(msg, 0, MAKELPARAM(p.x(), p.y()));
}

void CXHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click is a second click on the column, as on the system.
    mousePressEvent(event);
}

void CXHeaderCtrl::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        ReloadSystemColours();
        update();
    }
    QWidget::changeEvent(event);
}

void CXHeaderCtrl::PaintTo(CDC* dc, const CRect& clip)
{
    if (clip.IsRectEmpty()) return;
    dc->FillSolidRect(&clip, m_backColour);
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetBkColor(m_backColour);
    dc->SetTextColor(m_textColour);
    dc->SetBkMode(TRANSPARENT);
    const int count = GetItemCount();
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen green(PS_SOLID, 1, RGB(0, 128, 0));
    CPen shadow(PS_SOLID, 1, m_shadowColour);
    CPen highlight(PS_SOLID, 1, m_highlightColour);
    const QFontMetrics fm(m_font.qfont());
    for (int p = 0; p < count; ++p) {
        CRect r;
        GetItemRect(p, &r);
        // Columns wholly outside the clip are skipped; their widths still count, because
        // GetItemRect adds them up afresh.
        if (r.right < clip.left || r.left > clip.right) continue;
        const Item& item = m_items[size_t(p)];
        // An owner-drawn column gets no triangle, text or separator from this loop, only the
        // background filled above.
        if (item.format & HDF_OWNERDRAW) continue;
        // With the header 20 high this is 5, so the triangle for direction 1 has its base at y 15
        // and its tip at y 5; the other direction swaps the two.
        const int q = r.Height() / 4;
        CRect textRect = r;
        if (p == m_sortColumn && m_sortDirection != 0) {
            CPen* old = dc->SelectObject(m_sortDirection == 1 ? &red : &green);
            POINT pts[4];
            if (m_sortDirection == 1) {
                pts[0] = {r.left + 1, r.bottom - q};
                pts[1] = {r.left + 7, r.bottom - q};
                pts[2] = {r.left + 4, r.top + q};
            } else {
                pts[0] = {r.left + 1, r.top + q};
                pts[1] = {r.left + 7, r.top + q};
                pts[2] = {r.left + 4, r.bottom - q};
            }
            pts[3] = pts[0];
            dc->Polyline(pts, 4);
            dc->SelectObject(old);
            textRect.left += 8;
        } else {
            dc->FillSolidRect(r.left, r.top + q, 6, r.Height() - 2 * q, m_backColour);
        }
        if (!item.text.empty() && textRect.Width() > 0) {
            // The stored bytes are decoded from code page 950 before measuring, since the width
            // has to be that of the characters. A sorted column 50 wide leaves 42 for text: a
            // title 40 wide is centred, one 45 wide starts at the left and ends in an ellipsis.
            const int tw = fm.horizontalAdvance(plat::DecodeText(950, item.text.c_str()));
            UINT fmt = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
            fmt |= tw <= textRect.Width() ? DT_CENTER : DT_LEFT;
            dc->SetTextColor(m_textColour);
            dc->DrawText(item.text.c_str(), -1, &textRect, fmt);
        }
        if (p < count - 1) {
            CPen* old = dc->SelectObject(&shadow);
            dc->MoveTo(r.right - 1, r.top + q);
            dc->LineTo(r.right - 1, r.bottom - q);
            dc->SelectObject(&highlight);
            dc->MoveTo(r.right, r.top + q);
            dc->LineTo(r.right, r.bottom - q);
            dc->SelectObject(old);
        }
    }
    const int total = TotalWidth();
    if (total > 0) dc->Draw3dRect(-m_scrollX, 0, total, kHeight, m_highlightColour, m_shadowColour);
    dc->SelectObject(oldFont);
}

void CXHeaderCtrl::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    {
        // The inner block ends the DC's use of the image before the image is drawn on the widget.
        CDC dc(&image);
        PaintTo(&dc, CRect(0, 0, width(), height()));
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    // The titles are painted: the end-to-end tests read them here.
    if (plat::UiLogOn()) {
        QList<QPair<QString, QRect>> places;
        for (int p = 0; p < GetItemCount(); ++p) {
            CRect r;
            GetItemRect(p, &r);
            places.append({plat::DecodeText(950, m_items[size_t(p)].text.c_str()),
                           QRect(r.left, r.top, r.Width(), r.Height())});
        }
        plat::UiLogPlaces(this, QStringLiteral("list header"), places);
    }
}
