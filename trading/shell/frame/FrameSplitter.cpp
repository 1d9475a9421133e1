/*
 * Lays two panes side by side, lets the gap between them be dragged and swaps the left pane when a
 * page is chosen. CreatePages builds the tab strip and the page views from the shared table
 * g_pageTable, which keeps the view pointers. Page changes meet in OnSwitchPage, which puts the
 * page's view in place through SetPaneView. RecalcLayout turns the column width and the window
 * size into the rectangles that painting and the mouse hit test reuse.
 */
#include "trading/shell/frame/FrameSplitter.h"

#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/gdi/SysColor.h"
#include "platform/ini/Profile.h"
#include "trading/link/BrokerSettings.h"
#include "trading/link/login/ClientStartup.h"
#include "trading/link/TradeText.h"
#include "trading/shell/app/FunctionItems.h"
#include "trading/shell/frame/MainFrame.h"
#include "trading/shell/frame/PaneViews.h"
#include "platform/ui/UiLog.h"
#include "trading/shell/frame/TabStripWnd.h"

CFrameSplitter::CFrameSplitter(QWidget* parent) : plat::WndWidget(parent)
{
    setObjectName(QStringLiteral("59648")); // 0xE900
    // Without tracking, Qt reports moves just while a button is held, which is enough for dragging
    // the bar.
    setMouseTracking(false);
    // Its panes (the forms) are what the UI log's pane lines tell.
    setProperty(plat::kUiLogPanes, true);
}

CFrameSplitter::~CFrameSplitter()
{
    // Withdraws the pane site only if it is still this one, so a splitter provided later keeps its
    // place.
    if (trees::PaneSite::Get() == this)
        trees::PaneSite::Provide(nullptr);
}

void CFrameSplitter::Place(QWidget*, QWidget* view, bool left)
{
    // The old view is not needed, as SetPaneView hides whatever the column holds. A widget that is
    // no plat::Wnd casts to null and leaves the column empty.
    SetPaneView(left ? 0 : 1, dynamic_cast<plat::Wnd*>(view));
}

void CFrameSplitter::Activate(QWidget* view)
{
    if (setActiveView)
        if (auto* wnd = dynamic_cast<plat::Wnd*>(view))
            setActiveView(wnd);
}

void CFrameSplitter::SelectPageTab(int index)
{
    if (index >= 0 && index < g_pageTable.count)
        OnSwitchPage(g_pageTable.entries[index].pageId);
}

void CFrameSplitter::ShowFullTitle()
{
    if (CMainFrame* frame = CMainFrame::Current())
        frame->ShowFullTitle();
}

namespace {

void WriteTabIndex(int pageId)
{
    if (g_clientConfig.newmodemIni.empty())
        return;
    WritePrivateProfileStringA("TAB", "index", std::to_string(pageId).c_str(), g_clientConfig.newmodemIni.c_str());
}

} // namespace

void CFrameSplitter::MakePageView(int index)
{
    PageTableEntry& e = g_pageTable.entries[index];
    // The custom page is left out because CMainFrame::Create enters its start view there; a view
    // that exists already is kept.
    if (e.pageId == kPageCustom || e.view)
        return;
    e.view = CreatePageView(e.pageId, this);
    if (QWidget* w = WidgetOf(e.view))
        w->hide();
}

bool CFrameSplitter::CreatePages(int leftWidth)
{
    if (!parentWidget())
        return false;
    m_col0 = std::max(leftWidth, 1);
    const int n = std::min(g_pageTable.count, PageTable::kMaxPages);
    // One page alone gets a view but no strip, and an empty table is still a success.
    if (n >= 2) {
        m_tabs = std::make_unique<CTabStripWnd>(this, HWND(*this), 1, this);
        m_tabs->SetLook(15, "Arial");
        // Stays 0 when no entry matches g_currentPageId, so the first page is then selected and
        // recorded.
        m_currentPage = 0;
        for (int i = 0; i < n; ++i) {
            const PageTableEntry& e = g_pageTable.entries[i];
            // strnlen bounds the read, since a name that fills its array has no terminating zero.
            const std::string name = ConvertToBig5Text(std::string(e.name, strnlen(e.name, sizeof e.name)).c_str());
            m_tabs->SetItem(i, name.c_str(), int(kMsgSwitchPage), e.pageId, 0, 0);
            MakePageView(i);
            if (e.pageId == g_currentPageId)
                m_currentPage = i;
        }
        m_tabs->SelectItem(m_currentPage, false);
        m_tabs->show();
        WriteTabIndex(g_pageTable.entries[m_currentPage].pageId);
    } else if (n == 1) {
        MakePageView(0);
    }
    return true;
}

void CFrameSplitter::SetPaneView(int column, plat::Wnd* view)
{
    plat::Wnd*& slot = column == 0 ? m_left : m_right;
    if (slot == view)
        return;
    // The replaced view is hidden, not deleted, so it can be placed again later.
    if (QWidget* old = WidgetOf(slot))
        old->hide();
    slot = view;
    if (QWidget* w = WidgetOf(view)) {
        // setParent hides a widget, so the show below is needed after it.
        if (w->parentWidget() != this)
            w->setParent(this);
        w->show();
    }
    RecalcLayout();
}

void CFrameSplitter::SetColumnWidth(int width)
{
    m_col0 = width;
    RecalcLayout();
}

void CFrameSplitter::RecalcLayout()
{
    m_col0 = std::max(m_col0, g_leftPaneWidth);
    const int rowHeight = std::max(height() - 2 * kBorder, kMinRowHeight);
    const bool tabs = m_tabs && g_pageTable.count >= 2;
    // With tabs and a height of 600, rowHeight is 598 and the left pane ends at 1 + 582 = 583. The
    // strip starts at 598 - 15 = 583 and ends at 600, so the two meet without a gap.
    const int leftHeight = tabs ? rowHeight - 16 : rowHeight;
    m_leftRect = CRect(kBorder, kBorder, kBorder + m_col0, kBorder + leftHeight);
    const int rightLeft = m_leftRect.right + kBarWidth + 2 * kBorder;
    // In a narrow window the max keeps the right pane at width 0 instead of a negative one.
    m_rightRect = CRect(rightLeft, kBorder, std::max(rightLeft, width() - kBorder), kBorder + rowHeight);
    if (QWidget* w = WidgetOf(m_left))
        w->setGeometry(m_leftRect.left, m_leftRect.top, m_leftRect.Width(), m_leftRect.Height());
    if (QWidget* w = WidgetOf(m_right))
        w->setGeometry(m_rightRect.left, m_rightRect.top, m_rightRect.Width(), m_rightRect.Height());
    if (tabs) {
        m_tabRect = CRect(0, rowHeight - kTabRise, m_col0, rowHeight - kTabRise + kTabHeight);
        m_tabs->setGeometry(m_tabRect.left, m_tabRect.top, m_tabRect.Width(), m_tabRect.Height());
        m_tabs->raise();
    } else {
        m_tabRect = CRect();
    }
    Invalidate();
    update();
    if (m_left)
        PostMessage(*m_left, kMsgLayoutView, 0, 0);
}

void CFrameSplitter::OnSwitchPage(int pageId)
{
    // -1 puts the current page's view back into the left pane and activates it; page index and
    // saved tab stay as they are.
    if (pageId == -1) {
        if (m_currentPage >= 0 && m_currentPage < g_pageTable.count && setActiveView) {
            plat::Wnd* v = g_pageTable.entries[m_currentPage].view;
            if (v) {
                SetPaneView(0, v);
                setActiveView(v);
            }
        }
        return;
    }
    const int i = g_pageTable.IndexOf(pageId);
    if (i < 0 || i == m_currentPage)
        return;
    PageTableEntry& e = g_pageTable.entries[i];
    WriteTabIndex(pageId);
    if (e.view) {
        PostMessage(*e.view, kMsgPageShown, 0, 0);
        SetPaneView(0, e.view);
        if (setActiveView)
            setActiveView(e.view);
    }
    // Set before the strip is told, so a switch message for the same page would end at the test
    // above.
    m_currentPage = i;
    g_shownPageId = pageId;
    if (m_tabs && m_tabs->CurrentIndex() != i)
        m_tabs->SelectItem(i, true);
    if (g_brokerSettings.AUTOCHANGEGNFACE && e.view)
        ReopenSelectedFunction(e.view);
}

void CFrameSplitter::OnPaint(CDC* dc)
{
    const CRect all = GetClientRect();
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    dc->FillSolidRect(&all, face);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen* old = dc->SelectObject(&pen);
    for (const CRect& r : {m_leftRect, m_rightRect}) {
        if (r.IsRectEmpty())
            continue;
        // The lines run one pixel outside the pane, in the room kBorder leaves, so the pane's
        // widget does not cover them.
        dc->MoveTo(r.left - 1, r.bottom);
        dc->LineTo(r.left - 1, r.top - 1);
        dc->LineTo(r.right + 1, r.top - 1);
    }
    // The old pen goes back first, because GDI does not delete a pen that is still selected.
    dc->SelectObject(old);
}

LRESULT CFrameSplitter::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kMsgSwitchPage:
        OnSwitchPage(int(wParam));
        return 0;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED && width() > 0 && height() > 0)
            RecalcLayout();
        return 0;
    case WM_LBUTTONDOWN: {
        const int x = short(LOWORD(lParam));
        if (x >= m_leftRect.right && x < m_rightRect.left) {
            m_dragging = true;
            setCursor(Qt::SplitHCursor);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging) {
            const int x = short(LOWORD(lParam));
            // At width 600 and a minimum of 130, x 20 gives 130 and x 590 gives 560. The inner max
            // keeps the upper bound from falling below the lower one, which std::clamp requires.
            m_col0 = std::clamp(x - kBorder, g_leftPaneWidth, std::max(g_leftPaneWidth, width() - 40));
            RecalcLayout();
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            m_dragging = false;
            unsetCursor();
        }
        return 0;
    default:
        return plat::WndWidget::OnMessage(message, wParam, lParam);
    }
}
