/*
 * Hosts several windows as tabs in one docking bar. AddTab builds a window through the factory
 * registered for its kind and gives its caption to the header, so an index names the same tab in
 * m_tabs and in the header. A header click returns through OnMessage to SelectTab, which swaps the
 * two windows, tells the new one and lays the bar out again. Create must succeed before AddTab can
 * work, because the header is made there.
 */
#include "shared/controls/bars/MyTabControlBar.h"

#include <map>

namespace {

// A function-local static is built on first use, so kinds may be registered from other static
// initialisers whatever their order.
std::map<std::string, CMyTabControlBar::TabFactory>& Factories()
{
    static std::map<std::string, CMyTabControlBar::TabFactory> factories;
    return factories;
}

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

} // namespace

void CMyTabControlBar::RegisterTabKind(const std::string& kind, TabFactory factory)
{
    // An empty factory removes the kind; registering an existing kind replaces its factory.
    if (factory)
        Factories()[kind] = std::move(factory);
    else
        Factories().erase(kind);
}

bool CMyTabControlBar::IsTabKind(const std::string& kind) { return Factories().count(kind) != 0; }

CMyTabControlBar::CMyTabControlBar() = default;

CMyTabControlBar::~CMyTabControlBar() = default;

BOOL CMyTabControlBar::Create(QWidget* frame, UINT id, const char* title, int cx, int cy, DWORD style)
{
    if (!CMyControlBar::Create(frame, id, title, cx, cy, style))
        return FALSE;
    // Until this point m_header is null, which the layout and GetCurTab allow for.
    m_header = new CTabHeaderCtrl(this, kHeaderId);
    m_header->SetNotify(GetSafeHwnd(), UM_TABHEADER_CLICK);
    m_header->SetMinTabWidth(18);
    m_header->show();
    OnWindowPosChanged();
    return TRUE;
}

BOOL CMyTabControlBar::AddTab(const char* name, const std::string& kind, BOOL navigable)
{
    if (!m_header)
        return FALSE;
    auto it = Factories().find(kind);
    if (it == Factories().end())
        return FALSE;
    plat::Wnd* wnd = it->second(this);
    QWidget* w = wnd ? wnd->widget() : nullptr;
    // The checks up to here run before m_tabs or the header change, so a failure leaves nothing to
    // undo.
    if (!w) {
        delete wnd;
        return FALSE;
    }
    if (w->parentWidget() != this)
        w->setParent(this);
    auto item = std::make_unique<TabBarItem>();
    item->wnd = wnd;
    const char* src = name ? name : "";
    size_t n = 0;
    // Copies whole characters up to 31 bytes. With 30 single bytes followed by a two-byte
    // character, 30 + 2 exceeds 31 and the loop stops at 30. A lead byte at the very end of the
    // text is dropped too. The zero-filled array supplies the terminator.
    while (src[n] && n < sizeof(item->name) - 1) {
        const bool lead = IsLeadByte(static_cast<unsigned char>(src[n]));
        if (lead && (n + 2 > sizeof(item->name) - 1 || !src[n + 1]))
            break;
        n += lead ? 2 : 1;
    }
    std::copy(src, src + n, item->name);
    m_tabs.push_back(std::move(item));
    const int count = GetTabCount();
    // Only the first tab starts visible; later ones wait hidden and disabled until SelectTab
    // reaches them.
    if (count > 1) {
        w->setEnabled(false);
        w->hide();
    } else {
        w->setEnabled(true);
        w->show();
        m_current = 0;
    }
    m_header->AddTab(m_tabs.back()->name);
    if (navigable && count < kMaxNavigable)
        m_navigable[count - 1] = 1;
    OnWindowPosChanged();
    return TRUE;
}

plat::Wnd* CMyTabControlBar::GetTabWnd(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)]->wnd : nullptr;
}

const char* CMyTabControlBar::GetTabName(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)]->name : "";
}

void CMyTabControlBar::SelectTab(int index)
{
    // This also absorbs the -1 that OnMessage passes when there is no header.
    if (index < 0 || index >= GetTabCount() || index == m_current)
        return;
    if (plat::Wnd* old = GetTabWnd(m_current)) {
        if (QWidget* w = old->widget()) {
            w->setEnabled(false);
            w->hide();
        }
    }
    plat::Wnd* now = GetTabWnd(index);
    if (QWidget* w = now->widget()) {
        w->setEnabled(true);
        w->show();
        w->setFocus();
    }
    // Both m_current and the header selection change before the activation message, so a tab that
    // queries the bar while handling it sees itself as current.
    m_current = index;
    m_header->SetCurSel(index);
    SendMessage(now->GetSafeHwnd(), UM_TAB_ACTIVATED, 0, 0);
    OnWindowPosChanged();
}

void CMyTabControlBar::SetHeaderShown(BOOL shown)
{
    m_headerShown = shown != FALSE;
    OnWindowPosChanged();
}

// Each docked or floating shape has its own offsets, computed from the bar's full size and then
// shifted to the client origin. With the header shown, the tab area ends where the header starts:
// in a horizontal bar 200 high, the tab runs from -1 for 176 pixels to 175, and the header begins
// at 200 - 25 = 175.
void CMyTabControlBar::OnWindowPosChanged()
{
    const CRect client = ClientArea();
    const int W = width(), H = height();
    QRect header, tab;
    if (IsFloating()) {
        header = QRect(1, H - 21, W - 1, 23);
        tab = m_headerShown ? QRect(1, 1, W - 1, H - 22) : QRect(1, 1, W - 1, H - 1);
    } else if (IsHorz()) {
        if (!CaptionRight()) {
            header = QRect(11, H - 25, W - 10, 23);
            tab = m_headerShown ? QRect(12, -1, W - 14, H - 24) : QRect(12, -1, W - 14, H);
        } else {
            header = QRect(1, H - 25, W - 15, 23);
            tab = m_headerShown ? QRect(1, -1, W - 16, H - 24) : QRect(1, -1, W - 16, H);
        }
    } else {
        header = QRect(2, H - 28, W - 7, 24);
        tab = m_headerShown ? QRect(2, 14, W - 7, H - 42) : QRect(2, 14, W - 7, H - 14);
    }
    // Client coordinates; a bar smaller than its header gives empty places.
    const QPoint origin(client.left, client.top);
    auto fit = [&](QRect r) {
        r.translate(origin);
        if (r.width() < 0)
            r.setWidth(0);
        // A horizontal bar 20 pixels high gives a tab height of 20 - 24 = -4, which becomes 0
        // here.
        if (r.height() < 0)
            r.setHeight(0);
        return r;
    };
    if (m_header)
        m_header->setGeometry(m_headerShown ? fit(header) : QRect(0, 0, 0, 0));
    // Hidden tabs are placed as well, so each already has the right size when selected.
    for (auto& item : m_tabs)
        if (QWidget* w = item->wnd->widget())
            w->setGeometry(fit(tab));
    CMyControlBar::OnWindowPosChanged();
}

bool CMyTabControlBar::IsCommandEnabled(UINT id) const
{
    if (id == ID_BAR_BACK || id == ID_BAR_FORWARD || id == ID_BAR_HOME) {
        // The index can be -1 without a header, and the flag array has a fixed size, so both ends
        // are checked.
        const int i = GetCurTab();
        return i >= 0 && i < kMaxNavigable && m_navigable[i] != 0;
    }
    return CMyControlBar::IsCommandEnabled(id);
}

void CMyTabControlBar::OnCommand(UINT id)
{
    if (id == ID_BAR_BACK || id == ID_BAR_FORWARD || id == ID_BAR_HOME) {
        plat::Wnd* wnd = GetTabWnd(GetCurTab());
        // The header reports selection 0 even before a tab exists, so the window can be null here.
        if (!wnd)
            return;
        const UINT message = id == ID_BAR_BACK ? UM_TAB_BACK : id == ID_BAR_FORWARD ? UM_TAB_FORWARD : UM_TAB_HOME;
        SendMessage(wnd->GetSafeHwnd(), message, 0, 0);
        return;
    }
    CMyControlBar::OnCommand(id);
}

// Returns how many windows were addressed, not their replies. Tabs added by a handler during the
// loop do not get the message.
LRESULT CMyTabControlBar::SendToAll(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A tab may reenter the bar; take the handles first.
    std::vector<HWND> handles;
    for (auto& item : m_tabs)
        handles.push_back(item->wnd->GetSafeHwnd());
    for (HWND h : handles)
        SendMessage(h, message, wParam, lParam);
    return static_cast<LRESULT>(handles.size());
}

LRESULT CMyTabControlBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_TABHEADER_CLICK:
        // The header has already moved its own selection by now, while m_current still names the
        // old tab. SelectTab compares against m_current, so the click is not mistaken for a
        // repeat.
        SelectTab(m_header ? m_header->GetCurSel() : -1);
        update();
        return 0;
    case UM_TAB_SEND_ONE:
        // An index out of range answers with the tab count instead of a tab's reply. A negative
        // index arrives as a huge unsigned value and ends here too.
        if (wParam >= static_cast<WPARAM>(GetTabCount()))
            return GetTabCount();
        return SendMessage(GetTabWnd(static_cast<int>(wParam))->GetSafeHwnd(), UM_TAB_SEND_ONE, 0, 0);
    case UM_TAB_SEND_ALL: return SendToAll(UM_TAB_SEND_ALL, 0, 0);
    case UM_TAB_BROADCAST1:
    case UM_TAB_BROADCAST2:
    case UM_TAB_BROADCAST3: return SendToAll(message, wParam, lParam);
    default: return CMyControlBar::OnMessage(message, wParam, lParam);
    }
}
