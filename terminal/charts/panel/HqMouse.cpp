/*
 * Turns mouse events over the quote panel into cursors, commands, dialogs and a pop-up menu. Moves
 * and left clicks both go through HitTest, which maps a point to one zone, so the cursor shown and
 * the action taken agree on where a zone lies. HitTest in turn asks HasBottomRows and
 * HasBrokerAreas which zones the current security has. Points arrive relative to the panel, and
 * the origin of rect is added wherever the host window needs them. A right click ignores the zones
 * and opens the same security menu everywhere.
 */
#include "terminal/charts/panel/HqUnit.h"
#include "terminal/charts/ChartDialogs.h"
#include "terminal/view/units/UnitDesktop.h"

#include "terminal/charts/views/ChartShell.h"
#include "shared/controls/NewMenu.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <QMenu>
#include <QWidget>

namespace {

constexpr UINT kHqSecurityMenu = 455;
constexpr int kHqSecuritySubMenu = 15;

QWidget* HqViewWidget(HWND view) { return view ? dynamic_cast<QWidget*>(plat::FromHandle(view)) : nullptr; }

// The desktop sets the cursor when there is one; otherwise it goes straight onto the view's Qt
// widget. A null view, or one that is not a QWidget, leaves the cursor as it is.
void HqSetCursor(HWND view, int cursor)
{
    if (UnitDesktop* desktop = UnitDesktop::Get()) {
        desktop->SetCursor(view, cursor);
        return;
    }
    QWidget* w = HqViewWidget(view);
    if (!w)
        return;
    switch (cursor) {
    case HQ_CURSOR_INFO: w->setCursor(Qt::WhatsThisCursor); break;
    case HQ_CURSOR_SELLERS:
    case HQ_CURSOR_BUYERS: w->setCursor(Qt::PointingHandCursor); break;
    default: w->setCursor(Qt::ArrowCursor); break;
    }
}

// The security pop-up (sub-menu 15 of menu 455), for a shell that has not
// registered the menu resource.
void HqBuildSecurityMenu(CNewMenu& menu)
{
    // The ids are what the menu's target receives, so they must stay equal to those of the menu
    // resource this list replaces.
    auto item = [&](CNewMenu& m, UINT id, const char* gbk) { m.AppendMenu(CNewMenu::MF_STRING, id, ConvertText(gbk)); };
    item(menu, 559, "所属板块\tCtrl+R");
    CNewMenu& marks = menu.AppendPopup(ConvertText("标记当前证券"));
    item(marks, 33670, "取消标记");
    marks.AppendMenu(CNewMenu::MF_SEPARATOR);
    item(marks, 33677, "标记文字\tCtrl+Q");
    static const char* const kMarks[6] = {"标记①", "标记②", "标记③", "标记④", "标记⑤", "标记⑥"};
    // The ids run from 33671 for the first mark to 33676 for the sixth, just below 33677, the text
    // mark above.
    for (int i = 0; i < 6; ++i)
        item(marks, static_cast<UINT>(33671 + i), kMarks[i]);
    marks.AppendMenu(CNewMenu::MF_SEPARATOR);
    item(marks, 34039, "标记管理");
    item(menu, 32796, "加入到自选股\tAlt+Z");
    item(menu, 32795, "加入到板块股\tCtrl+Z");
    item(menu, 32797, "从板块中删除\tAlt+D");
}

} // namespace

void AppendHqSecurityItems(CNewMenu& menu) { HqBuildSecurityMenu(menu); }

bool CHqUnit::HasBottomRows() const { return !isExtended && !isIndex && !kind.warrant && !kind.bond && !inCustomLayout; }

// The server text is read again at each call, so the answer can change while the panel stays open.
bool CHqUnit::HasBrokerAreas() const
{
    return isExtended && stock && stock->category == 2 && CHqProtocol::DsServerText() == kHqBrokerQueueHost;
}

// Zones are tested in a fixed order and the first match wins. Without a security there is no zone,
// so callers may use stock after any other result.
int CHqUnit::HitTest(int x, int y) const
{
    if (!stock)
        return HQ_HIT_NONE;
    const int h = clientRect.bottom;
    // Both ends are exclusive: a panel 600 high answers for y from 551 to 599.
    if (HasBottomRows() && y > h - 50 && y < h)
        return HQ_HIT_BOTTOM_ROWS;
    if (HasBrokerAreas()) {
        if (y >= 36 && y < 126)
            return HQ_HIT_SELLER_AREA;
        if (y > 126 && y < 216)
            return HQ_HIT_BUYER_AREA;
    }
    if (y < 20) {
        // The related icon sits further left on an extended panel, which has no ratings or
        // contribution icon before it.
        if ((x > 22 && x < 35 && !isExtended) || (x > 2 && x < 20 && isExtended))
            return relatedCount > 0 ? HQ_HIT_RELATED : HQ_HIT_NONE;
        if (x < 22) {
            if (ratingCount > 0)
                return HQ_HIT_RATINGS;
            if (kind.indexFamily != -1)
                return HQ_HIT_CONTRIBUTION;
        }
    }
    return HQ_HIT_NONE;
}

void CHqUnit::OnMouseMove(int x, int y)
{
    HWND view = ownerView ? ownerView->UnitHostWindow() : nullptr;
    ViewHost* host = ViewHost::Get();
    // The tip code wants host window coordinates, x in the low word and y in the high one. With
    // the panel at (500, 40), the point (10, 30) becomes (510, 70), packed as 70 * 65536 + 510 =
    // 4588030.
    if (host && view)
        host->RelayTipEvent(view, 512, 0,
                            static_cast<LPARAM>((x + rect.left) & 0xFFFF) | static_cast<LPARAM>(y + rect.top) << 16);
    const int hit = HitTest(x, y);
    if (!isExtended) {
        // Panels without bottom rows leave the cursor alone altogether instead of forcing the
        // arrow.
        if (HasBottomRows())
            HqSetCursor(view, hit == HQ_HIT_BOTTOM_ROWS ? HQ_CURSOR_INFO : HQ_CURSOR_ARROW);
        return;
    }
    if (HasBrokerAreas())
        HqSetCursor(view, hit == HQ_HIT_SELLER_AREA  ? HQ_CURSOR_SELLERS
                          : hit == HQ_HIT_BUYER_AREA ? HQ_CURSOR_BUYERS
                                                     : HQ_CURSOR_ARROW);
}

void CHqUnit::OnLeftDown(int x, int y)
{
    HWND view = ownerView ? ownerView->UnitHostWindow() : nullptr;
    HWND frame = HostMainWindow();
    switch (HitTest(x, y)) {
    case HQ_HIT_BOTTOM_ROWS:
        if (frame)
            SendMessage(frame, WM_COMMAND, HQ_CMD_RIGHTS_INFO, 0);
        HqSetCursor(view, HQ_CURSOR_INFO);
        break;
    case HQ_HIT_SELLER_AREA:
        SendToView(WM_COMMAND, HQ_CMD_SELLER_QUEUE, 0);
        HqSetCursor(view, HQ_CURSOR_SELLERS);
        break;
    case HQ_HIT_BUYER_AREA:
        SendToView(WM_COMMAND, HQ_CMD_BUYER_QUEUE, 0);
        HqSetCursor(view, HQ_CURSOR_BUYERS);
        break;
    case HQ_HIT_RELATED:
        if (ChartDialogs* dialogs = ChartDialogs::Get())
            dialogs->RunRelatedDialog(view, stock);
        break;
    case HQ_HIT_RATINGS:
        if (frame)
            PostMessage(frame, HQ_MSG_RATINGS, static_cast<WPARAM>(stockNo), 0);
        break;
    case HQ_HIT_CONTRIBUTION:
        if (frame)
            PostMessage(frame, HQ_MSG_CONTRIBUTION, static_cast<WPARAM>(kind.indexFamily), 0);
        break;
    default:
        break;
    }
}

void CHqUnit::OnRightUp(int x, int y)
{
    CNewMenu resource;
    CNewMenu own;
    // Points either into resource or at own, so both locals must outlive the display of the menu.
    CNewMenu* menu = nullptr;
    if (resource.LoadMenu(kHqSecurityMenu))
        menu = resource.GetSubMenu(kHqSecuritySubMenu);
    if (!menu) {
        own.CreatePopupMenu();
        HqBuildSecurityMenu(own);
        menu = &own;
    }
    menu->SetTarget(HostMainWindow());
    Repaint();
    HWND view = ownerView ? ownerView->UnitHostWindow() : nullptr;
    const int vx = x + rect.left, vy = y + rect.top;
    if (UnitDesktop* desktop = UnitDesktop::Get()) {
        desktop->ShowMenu(*menu, view, vx, vy);
        return;
    }
    QWidget* w = HqViewWidget(view);
    if (menu->menu())
        menu->menu()->exec(w ? w->mapToGlobal(QPoint(vx, vy)) : QPoint(vx, vy));
}
