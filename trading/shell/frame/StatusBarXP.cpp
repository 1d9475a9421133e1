/*
 * Draws a row of text panes and, over the first one, a progress bar with a counter.
 * SetIndicatorsXP makes the panes and must come before SetPaneInfo and SetPaneText, which ignore
 * an index without a pane. Drawing and mouse hits both take their rectangles from GetItemRect, so
 * they agree after a resize. Most changes of state end in RequestRepaint, which posts a paint
 * message that OnMessage turns into a widget update. A click in the second pane is passed to the
 * main frame as a command.
 */
#include "trading/shell/frame/StatusBarXP.h"

#include <cstdio>

#include "platform/gdi/SysColor.h"
#include "trading/link/transport/WtLinkState.h"
#include "trading/shell/ShellEnv.h"

namespace {
constexpr int kPaneGap = 2;
constexpr UINT kBranchNoticeCommand = 32778;
} // namespace

CStatusBarXP::CStatusBarXP(QWidget* parent) : plat::WndWidget(parent)
{
    setObjectName(QStringLiteral("101"));
}

CStatusBarXP::~CStatusBarXP()
{
    // Clears the registration only when it is this bar's own, so that destroying one bar does not
    // unregister another and no pointer to a dead bar is left behind.
    if (formkit::StatusProgress::Get() == this)
        formkit::StatusProgress::Provide(nullptr);
}

int CStatusBarXP::SetIndicatorsXP(const UINT* ids, int count)
{
    if (!ids || count <= 0)
        return 0;
    // Replaces all panes: widths, stretch flags and texts set earlier are lost and have to be set
    // again.
    m_panes.assign(size_t(count), Pane {});
    for (int i = 0; i < count; ++i)
        m_panes[size_t(i)].id = ids[i];
    setMinimumHeight(kMinHeight);
    setFixedHeight(kMinHeight);
    m_blue.DeleteObject();
    m_blue.CreateSolidBrush(RGB(0, 0, 255));
    return 1;
}

void CStatusBarXP::SetPaneInfo(int index, int width, bool stretch)
{
    if (index < 0 || index >= PaneCount())
        return;
    m_panes[size_t(index)].width = width;
    m_panes[size_t(index)].stretch = stretch;
    RequestRepaint();
}

void CStatusBarXP::SetPaneText(int index, const std::string& big5)
{
    if (index < 0 || index >= PaneCount())
        return;
    m_panes[size_t(index)].text = big5;
    RequestRepaint();
}

const std::string& CStatusBarXP::PaneText(int index) const
{
    // The function returns a reference, so the empty answer has to outlive the call.
    static const std::string none;
    return index < 0 || index >= PaneCount() ? none : m_panes[size_t(index)].text;
}

CRect CStatusBarXP::GetItemRect(int index) const
{
    if (index < 0 || index >= PaneCount())
        return CRect();
    // Each pane costs its gap, but only fixed panes count their width. With a bar 508 wide, a
    // stretch pane and fixed panes of 80, 60 and 60, fixed is 2 + 82 + 62 + 62 = 208 and spare is
    // 300: pane 0 spans 0 to 300 and pane 1 spans 302 to 382.
    int fixed = 0;
    int stretches = 0;
    for (const Pane& p : m_panes) {
        fixed += (p.stretch ? 0 : p.width) + kPaneGap;
        stretches += p.stretch ? 1 : 0;
    }
    const int spare = std::max(0, width() - fixed);
    int x = 0;
    for (int i = 0; i < PaneCount(); ++i) {
        const Pane& p = m_panes[size_t(i)];
        int w = p.width;
        // Several stretch panes share the spare width equally, and none gets narrower than its own
        // width. On a narrow bar the last panes can therefore lie beyond the right edge.
        if (p.stretch)
            w = std::max(p.width, spare / std::max(stretches, 1));
        if (i == index)
            return CRect(x, 2, x + w, height());
        x += w + kPaneGap;
    }
    return CRect();
}

void CStatusBarXP::RequestRepaint()
{
    // Posted, not painted here: the caller goes on at once and the bar is redrawn when the message
    // is handled.
    PostMessage(*this, WM_PAINT, 0, 0);
}

void CStatusBarXP::BeginProgress(int total)
{
    // Neither resets the position nor asks for a repaint. The count goes on from m_pos, which
    // EndProgress sets to 0, and the next step or position change brings the bar up.
    m_total = total;
    m_shown = true;
}

void CStatusBarXP::StepProgress()
{
    ++m_pos;
    RequestRepaint();
}

void CStatusBarXP::SetProgressPos(int position)
{
    m_pos = position;
    RequestRepaint();
}

void CStatusBarXP::FillProgress()
{
    m_pos = m_total;
    RequestRepaint();
}

void CStatusBarXP::EndProgress()
{
    m_shown = false;
    m_total = 0;
    m_pos = 0;
    RequestRepaint();
    Invalidate();
    update();
}

void CStatusBarXP::OnPaint(CDC* dc)
{
    const CRect all = GetClientRect();
    dc->FillSolidRect(&all, GetSysColor(COLOR_BTNFACE));
    CFont font;
    font.CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "宋体");
    CFont* oldFont = dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < PaneCount(); ++i) {
        CRect r = GetItemRect(i);
        r.DeflateRect(2, 0);
        const std::string& t = m_panes[size_t(i)].text;
        dc->DrawText(t.c_str(), int(t.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
    {
        // The null brush keeps Rectangle from filling the panes, which would wipe out the texts
        // drawn above. The old pen and brush go back before the local pen is destroyed.
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        CPen* op = dc->SelectObject(&pen);
        CBrush* ob = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
        for (int i = 0; i < PaneCount(); ++i) {
            const CRect r = GetItemRect(i);
            dc->Rectangle(r.left, r.top, r.right, r.bottom);
        }
        dc->SelectObject(op);
        dc->SelectObject(ob);
    }
    if (m_shown && PaneCount() > 0) {
        const CRect pane = GetItemRect(0);
        // A total of 0 would divide by zero, so only the counter is drawn then.
        if (m_pos > 0 && m_total != 0) {
            // Multiplied in 64 bits because position times width can exceed an int. Pane 0 starts
            // at 0, so its right edge is its width: position 30 of 120 in a pane 300 wide ends the
            // bar at 75.
            const int right = int(int64_t(m_pos) * pane.right / m_total);
            const CRect bar(pane.left, pane.top + 1, right, pane.bottom - 1);
            dc->FillRect(&bar, &m_blue);
        }
        char text[40];
        std::snprintf(text, sizeof text, "%d/%d", m_pos, m_total);
        dc->SetBkMode(OPAQUE);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(RGB(255, 255, 255));
        dc->TextOut(pane.Width() / 2 - 15, pane.top + 2, text);
    }
    dc->SelectObject(oldFont);
}

LRESULT CStatusBarXP::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        Invalidate();
        update();
        return 0;
    }
    if (message == WM_LBUTTONDOWN) {
        // The casts to short keep the sign of coordinates left of or above the widget. The click
        // still goes on to the base class afterwards.
        const POINT p {short(LOWORD(lParam)), short(HIWORD(lParam))};
        if (GetItemRect(1).PtInRect(p) && g_linkState.mainFrame)
            PostMessage(g_linkState.mainFrame, WM_COMMAND, kBranchNoticeCommand, 0);
    }
    return plat::WndWidget::OnMessage(message, wParam, lParam);
}
