/*
 * Shows an on-screen keyboard beside a password field and sends its clicks to the target window as
 * posted messages. Open creates it, Create picks a rotation of the character table and starts a
 * timer, and Follow keeps it next to the target as that moves. Clicks, hovering and painting
 * derive the key from the same grid and m_rotation, so a change to the layout must be made in all
 * of them. Qt mouse events are turned into window messages and meet the posted ones in OnMessage.
 * CSoftKeyTarget is the receiving end, which sorts the messages into characters, confirm and
 * closed.
 */
#include "trading/shell/controls/SoftKeyboardDlg.h"

#include "platform/wnd/ProgramWindows.h"
#include "platform/ipc/RegisteredMessage.h"
#include "shared/TextConvert.h"
#include "trading/shell/controls/FormHelpers.h"
#include "trading/shell/ShellEnv.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <random>

namespace {

// Both rows list the same keys in the same order, so one index gives the plain or the shifted
// character. The 47 characters fill a grid of 4 by 12 less the cell that Confirm takes.
const char kCharTable[2][48] = {
    "abcdefghijklmnopqrstuvwxyz1234567890`-=\\;',./[]",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()~_+|:\"<>?{}",
};

// Shared by all keyboards of the process; -1 matches no rotation, so the first opening is free to
// take any.
int g_lastRotation = -1;

// A fresh rotation at every opening, never the one shown last: the layout
// must not be guessable from the clock or from an earlier opening.
int NextRotation()
{
    int r;
    if (SoftKeyRotation* source = SoftKeyRotation::Get()) {
        // Taking the remainder twice brings a negative number from the source into range as well.
        r = ((source->Next() % CSoftKeyboardDlg::kChars) + CSoftKeyboardDlg::kChars) % CSoftKeyboardDlg::kChars;
    } else {
        static std::random_device device;
        std::uniform_int_distribution<int> pick(0, CSoftKeyboardDlg::kChars - 1);
        r = pick(device);
    }
    // Adds between 1 and kChars - 1, which can never lead back to the same value. With 47
    // characters, a repeated 5 gives 39595 % 46 = 35 and moves to 5 + 1 + 35 = 41.
    if (r == g_lastRotation) r = (r + 1 + int(unsigned(r * 7919u) % (CSoftKeyboardDlg::kChars - 1))) % CSoftKeyboardDlg::kChars;
    g_lastRotation = r;
    return r;
}

int ScreenWidth()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

// Answers screen coordinates, with the frame included for a top-level window. A window that no
// longer exists gives a null rectangle, which Follow takes as the sign to stay put. Right and
// bottom lie one past the last pixel.
CRect WindowRect(HWND hwnd)
{
    plat::Wnd* w = plat::FromHandle(hwnd);
    QWidget* widget = w ? w->widget() : nullptr;
    if (!widget) return CRect();
    const QRect g = widget->isWindow() ? widget->frameGeometry()
                                       : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

// Lightened shading lines of a key: line i at (start - step * i) per cent.
void Shade(CDC* dc, const CRect& r, int lines, int start, int step, int fixed = -1)
{
    // Each line has its own pen, which is deselected before it goes out of scope. A fixed value of
    // 0 or more replaces the gradient with one shade.
    for (int i = 0; i < lines; ++i) {
        const int percent = fixed >= 0 ? fixed : start - step * i;
        CPen pen(PS_SOLID, 1, ShiftColourHls(0xF1BC36, percent, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(r.left + 1, r.top + 1 + i);
        dc->LineTo(r.right - 1, r.top + 1 + i);
        dc->SelectObject(old);
    }
}

} // namespace

CSoftKeyboardDlg::CSoftKeyboardDlg() : QDialog(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QString::number(IDD));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The password edit keeps the focus while keys are clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setFixedSize(kWidth, kHeight);
    m_hideMessage = RegisterWindowMessage("_HideWtSoftKey");
}

// Covers a keyboard that is deleted without having gone through OnCancel.
CSoftKeyboardDlg::~CSoftKeyboardDlg()
{
    KillTimer(kFollowTimer);
    plat::UnregisterTopLevelWindow(this);
}

// Command keys and -1 lie outside the table and give 0.
char CSoftKeyboardDlg::CharOfKey(int key, int upper)
{
    if (key < 0 || key >= kChars) return 0;
    return kCharTable[upper ? 1 : 0][key];
}

char CSoftKeyboardDlg::CharAt(int column, int row) const
{
    if (column < 0 || column >= kColumns || row < 0 || row >= 4) return 0;
    if (column == 11 && row == 3) return 0;
    // The table is laid out row by row from m_rotation and wraps at its end. With 47 characters,
    // rotation 10 and lower case, the first cell is index 10, "k", and the last is 56 % 47 = 9,
    // "j".
    return CharOfKey((m_rotation + 12 * row + column) % kChars, m_upper);
}

int CSoftKeyboardDlg::KeyAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return -1;
    // The divisor is one more than the key size because a line of one pixel separates the keys;
    // that line counts as part of the key before it.
    const int c = x / (kKeyWidth + 1), r = y / (kKeyHeight + 1);
    if (r < 4) {
        // The last cell of the fourth row belongs to Confirm, which reaches up from the bar below.
        if (c == 11 && r == 3) return kKeyConfirm;
        return (m_rotation + 12 * r + c) % kChars;
    }
    if (r == 4) {
        if (c <= 2) return kKeySpace;
        if (c <= 5) return m_upper ? kKeyLower : kKeyUpper;
        if (c <= 8) return kKeyBack;
        return kKeyConfirm;
    }
    return -1;
}

// Tries the right side of the reference first, then the left. Anchored, the tops are aligned;
// otherwise the keyboard's bottom sits one pixel above the reference's.
CRect CSoftKeyboardDlg::PlaceBeside(const RECT& reference, bool anchored, int screenWidth, int* moveTargetLeft)
{
    CRect r;
    if (anchored) {
        r.top = reference.top;
        r.bottom = r.top + kHeight;
    } else {
        r.bottom = reference.bottom - 1;
        r.top = r.bottom - kHeight;
    }
    r.left = reference.right;
    r.right = r.left + kWidth;
    if (r.right > screenWidth) {
        r.right = reference.left;
        r.left = r.right - kWidth;
        if (!anchored && r.left < 0) {
            // No room on either side: the target moves left so both fit.
            const int targetWidth = reference.right - reference.left;
            // Were the keyboard 250 wide on a 1024 screen, a target from 100 to 800 would fit
            // neither side. It would move to 1024 - 250 - 700 = 74 and the keyboard would take 774
            // to 1024. moveTargetLeft is written in this case alone, so callers preset it to tell.
            const int newLeft = screenWidth - kWidth - targetWidth;
            if (moveTargetLeft) *moveTargetLeft = newLeft;
            r.left = screenWidth - kWidth;
            r.right = screenWidth;
        }
    }
    // A target shorter than the keyboard near the screen's top (a small
    // dialog at the top edge) would put it above the screen: it goes down
    // to the top edge instead, out of reach of no key.
    if (r.top < 0) {
        // The bottom moves down by the same amount, so the height is kept.
        r.bottom -= r.top;
        r.top = 0;
    }
    return r;
}

// The members are filled before Create, which already reads them to find its place. The anchor
// source is kept only when an anchor is given. On failure the object is deleted here and the
// caller gets null.
CSoftKeyboardDlg* CSoftKeyboardDlg::Open(HWND target, int targetId, const RECT* anchor,
                                         std::function<RECT()> anchorSource)
{
    auto* k = new CSoftKeyboardDlg();
    k->targetWindow = target;
    k->keyMessage = WM_WT_SOFTKEY;
    k->targetId = targetId;
    if (anchor) {
        k->useAnchor = 1;
        k->anchorRect = *anchor;
        k->anchorSource = std::move(anchorSource);
    }
    if (!k->Create()) {
        delete k;
        return nullptr;
    }
    return k;
}

bool CSoftKeyboardDlg::Create()
{
    m_rotation = NextRotation();
    m_upper = 0;
    m_closed = false;
    m_charFont.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    m_labelFont.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, "宋体");
    const CRect reference =
        useAnchor == 1 ? (anchorSource ? CRect(anchorSource()) : CRect(anchorRect)) : WindowRect(targetWindow);
    // INT32_MIN stands for "no move wanted", as PlaceBeside leaves the value alone when there is
    // room.
    int moveLeft = INT32_MIN;
    const CRect r = PlaceBeside(reference, useAnchor == 1, ScreenWidth(), &moveLeft);
    if (moveLeft != INT32_MIN) {
        // At start the keyboard only goes left of the target, as it is.
        move(reference.left - kWidth, r.top);
    } else {
        move(r.left, r.top);
    }
    show();
    update();
    // A top-level window of the client, so the frame's hide broadcast reaches it.
    plat::RegisterTopLevelWindow(this, "Pelwo", "SoftKeyboard");
    // The 10 ms timer runs Follow, which does the moving of the target that was left out above.
    SetTimer(kFollowTimer, 10);
    return true;
}

void CSoftKeyboardDlg::Follow()
{
    int moveLeft = INT32_MIN;
    CRect wanted;
    if (useAnchor == 1) {
        // A source function is asked first, then an anchor window, and last the fixed rectangle.
        const CRect a = anchorSource ? CRect(anchorSource()) : anchorWindow ? WindowRect(anchorWindow) : CRect(anchorRect);
        // An anchor that is gone leaves the keyboard where it stands.
        if (anchorSource && a.IsRectNull()) return;
        wanted = PlaceBeside(a, true, ScreenWidth(), nullptr);
    } else {
        const CRect t = WindowRect(targetWindow);
        if (t.IsRectNull()) return;
        wanted = PlaceBeside(t, false, ScreenWidth(), &moveLeft);
        if (moveLeft != INT32_MIN) {
            plat::Wnd* w = plat::FromHandle(targetWindow);
            // Once moved, the target's right edge plus the keyboard width equals the screen width,
            // so the next tick finds room and does not push it again.
            if (QWidget* tw = w ? w->widget() : nullptr) tw->move(moveLeft, tw->frameGeometry().top());
        }
    }
    // Skips the move when nothing changed, as this runs on every tick.
    if (wanted.left != x() || wanted.top != y()) move(wanted.left, wanted.top);
}

// Posting returns at once, so a click is finished before the target acts on it.
void CSoftKeyboardDlg::Post(WPARAM wParam, LPARAM lParam)
{
    if (targetWindow) PostMessage(targetWindow, keyMessage, wParam, lParam);
}

void CSoftKeyboardDlg::OnClick(int x, int y)
{
    // Refuses a second click that arrives while the first is still being handled.
    if (m_inClick) return;
    m_inClick = true;
    const int c = x / (kKeyWidth + 1), r = y / (kKeyHeight + 1);
    if (x >= 0 && y >= 0 && c < kColumns) {
        if (r < 4) {
            // Confirm carries the target id in wParam and its code in lParam, while characters
            // carry the id in lParam. The receiver tells them apart by lParam, so an id must not
            // equal kSoftKeyConfirm.
            if (c == 11 && r == 3) Post(WPARAM(targetId), kSoftKeyConfirm);
            else Post(WPARAM(static_cast<unsigned char>(CharAt(c, r))), targetId);
        } else if (r == 4) {
            if (c <= 2) Post(32, targetId);
            else if (c <= 5) {
                // Changing case posts nothing and holds until the key is clicked again.
                m_upper = m_upper ? 0 : 1;
                update();
            } else if (c <= 8) Post(8, targetId);
            else Post(WPARAM(targetId), kSoftKeyConfirm);
        }
    }
    m_inClick = false;
}

CRect CSoftKeyboardDlg::KeyRect(int key) const
{
    if (key < 0) return CRect();
    if (key < kChars) {
        // Undoes the rotation to find where a character sits. With 47 characters and rotation 10,
        // key 9 gives -1, which wraps to 46: column 10 of the fourth row.
        const int pos = ((key - m_rotation) % kChars + kChars) % kChars;
        const int c = pos % 12, r = pos / 12;
        return CRect(21 * c + 1, 26 * r + 1, 21 * c + 21, 26 * r + 26);
    }
    const int col = key == kKeySpace ? 0 : key == kKeyBack ? 6 : key == kKeyConfirm ? 9 : 3;
    CRect r(21 * col + 1, 26 * 4 + 1, 21 * col + 1 + 3 * 20 + 2, 26 * 4 + 26);
    // Reaches up one row so that a repaint includes the arm of Confirm.
    if (key == kKeyConfirm) r.top = 26 * 3 + 1;
    return r;
}

void CSoftKeyboardDlg::OnHover(int x, int y)
{
    const int key = KeyAt(x, y);
    if (key == m_hover) return;
    // Repaints just the key that was left and the one entered. Leaving the keys gives -1 and an
    // empty rectangle, so there is no second update.
    if (!m_lastRect.IsRectEmpty()) update(QRect(m_lastRect.left, m_lastRect.top, m_lastRect.Width(), m_lastRect.Height()));
    m_lastHover = m_hover;
    m_hover = key;
    m_lastRect = KeyRect(key);
    if (!m_lastRect.IsRectEmpty()) update(QRect(m_lastRect.left, m_lastRect.top, m_lastRect.Width(), m_lastRect.Height()));
}

void CSoftKeyboardDlg::OnCancel()
{
    // A close can be asked for by Escape, by a command or by the hide message; the flag makes sure
    // the target hears of it once.
    if (m_closed) return;
    m_closed = true;
    Post(0, kSoftKeyClosed);
    KillTimer(kFollowTimer);
    plat::UnregisterTopLevelWindow(this);
    hide();
    QDialog::done(IDCANCEL);
}

LRESULT CSoftKeyboardDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Lets an open keyboard serve another field of the same target window without being opened
    // again.
    if (message == idMessage) {
        targetId = int(lParam);
        return 0;
    }
    // A failed registration gives 0, which must not match a message numbered 0. The close is
    // posted instead of done here, so it runs after the broadcast has returned.
    if (m_hideMessage && message == m_hideMessage) {
        PostMessage(GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    switch (message) {
    case WM_TIMER:
        if (wParam == kFollowTimer) Follow();
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) OnCancel();
        return 0;
    case WM_LBUTTONDOWN:
    // Qt reports the second of two quick clicks as a double click, so it has to count as a press
    // or a repeated character would be lost.
    case WM_LBUTTONDBLCLK: OnClick(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_MOUSEMOVE: OnHover(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    default: return plat::Wnd::OnMessage(message, wParam, lParam);
    }
}

void CSoftKeyboardDlg::PaintTo(CDC* dc)
{
    const CRect all(0, 0, kWidth, kHeight);
    dc->FillSolidRect(&all, wtshell::SchemeColour(1));
    dc->SetTextColor(0x904230);
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = dc->SelectObject(&m_charFont);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < kColumns; ++c) {
            if (c == 11 && r == 3) continue;
            CRect cell(21 * c + 1, 26 * r + 1, 21 * c + 21, 26 * r + 26);
            dc->FillSolidRect(&cell, 0xFFFFD1);
            // A cell is 25 pixels high, and 23 lines from 99 down to 99 - 4 * 22 = 11 per cent
            // leave one pixel free at the top and bottom.
            Shade(dc, cell, 23, 99, 4);
            const int key = (m_rotation + 12 * r + c) % kChars;
            const char ch[2] = {CharOfKey(key, m_upper), 0};
            dc->SetTextColor(key == m_hover ? RGB(255, 0, 0) : 0x904230);
            dc->DrawText(ch, 1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    dc->SelectObject(&m_labelFont);
    const char* labels[4] = {"空 格", m_upper ? "小 写" : "大 写", "退 格", "确 认"};
    const int hoverOf[4] = {kKeySpace, m_upper ? kKeyLower : kKeyUpper, kKeyBack, kKeyConfirm};
    for (int k = 0; k < 4; ++k) {
        const int left = 21 * (3 * k) + 1;
        CRect bar(left, 26 * 4 + 1, left + 3 * 20 + 2, 26 * 4 + 26);
        if (k == 3) {
            // Confirm is L-shaped. The arm runs 3 pixels past its row and the bar is drawn over
            // it, which closes the line between the rows.
            CRect arm(21 * 11 + 1, 26 * 3 + 1, 21 * 11 + 21, 26 * 3 + 26 + 3);
            dc->FillSolidRect(&arm, 0xFFFFD1);
            Shade(dc, arm, 27, 99, 3);
            dc->FillSolidRect(&bar, 0xFFFFD1);
            // The arm's 27 lines end at 99 - 3 * 26 = 21 per cent, and the bar carries on with the
            // next step, 18, in one shade.
            Shade(dc, bar, 23, 0, 0, 99 - 3 * 27);
        } else {
            dc->FillSolidRect(&bar, 0xFFFFD1);
            Shade(dc, bar, 23, 99, 4);
        }
        dc->SetTextColor(m_hover == hoverOf[k] ? RGB(255, 0, 0) : 0x904230);
        dc->DrawText(ConvertText(labels[k]), -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    CRect notice(1, 26 * 5 + 1, kWidth, 26 * 5 + 26);
    dc->FillSolidRect(&notice, 0xFFFFD1);
    Shade(dc, notice, 23, 99, 4);
    dc->SetTextColor(RGB(0, 0, 255));
    dc->DrawText(ConvertText("为了交易安全,请使用密码键盘输入密码和口令"), -1, &notice,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc->SelectObject(oldFont);
}

void CSoftKeyboardDlg::paintEvent(QPaintEvent*)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    {
        CDC dc(&image);
        PaintTo(&dc);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void CSoftKeyboardDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    // Sent through OnMessage so that Qt clicks and window messages share one path.
    OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
}

void CSoftKeyboardDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    OnMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
}

void CSoftKeyboardDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    OnMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x(), p.y()));
}

void CSoftKeyboardDlg::keyPressEvent(QKeyEvent* event)
{
    // Typed keys never reach the password through the keyboard.
    if (event->key() == Qt::Key_Escape) OnCancel();
}

// Without a sink, or for other messages, the base class decides.
LRESULT CSoftKeyTarget::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_WT_SOFTKEY || !m_sink) return plat::Wnd::OnMessage(message, wParam, lParam);
    // The closed notice needs wParam 0 as well, which a character message never has. Confirm is
    // tested before characters because its wParam is an id that could look like one; values
    // outside 1 to 0x7F are dropped.
    if (lParam == kSoftKeyClosed && wParam == 0) m_sink->KeyboardClosed();
    else if (lParam == kSoftKeyConfirm) m_sink->Confirm(int(wParam));
    else if (wParam > 0 && wParam < 0x80) m_sink->PutChar(int(lParam), char(wParam));
    return 0;
}
