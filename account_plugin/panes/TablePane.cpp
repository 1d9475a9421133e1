/*
 * Ties a grid pane to the plug-in's module. ProcessMsg takes the messages of the pane's own host
 * window, reacts to keys, timer ticks, client and colour changes, and lets the grid do the rest.
 * Enter and a double-click below the header row both end in OpenSelectedClient, which asks the
 * controller for the last chart pane. Market values are kept in the data client's user summaries,
 * so they are rewritten under the module's sync lock.
 */
#include "account_plugin/panes/TablePane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/core/MoxavelModule.h"
#include "account_plugin/ui/HostWindow.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"
#include "account_plugin/ui/PaneScrollBar.h"

#include "platform/hotkey/HotKey.h"

#include <cstdarg>

namespace moxavel {

CBrokerData* PaneData() { return Module().data; }

std::string PaneFormat(const char* format, ...)
{
    char text[kPaneFormatLimit];
    va_list args;
    va_start(args, format);
    FormatPaneText(text, format, args);
    va_end(args);
    return text;
}

CTablePane::CTablePane(HWND host) : CGridPane(host)
{
    currency = int16_t(Module().currency);
    TakeSchemeColours();
}

void CTablePane::TakeSchemeColours()
{
    gridLineColour = ModuleColour(1);
    headerFillColour = ModuleColour(0);
    selectionColour = TableColour(2);
}

int CTablePane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (host != hostWindow)
        return 0;
    // Key, paint and size messages return at once, because their handlers already do the grid's
    // share; cases that break go on to CGridPane as well.
    switch (message) {
    case WM_KEYDOWN: OnKeyDown(UINT(wParam), UINT(lParam)); return 0;
    case WM_PAINT: OnPaint(); return 0;
    case WM_SIZE: CGridPane::ProcessMsg(host, message, wParam, lParam); return 0;
    case WM_TIMER:
        UpdateMarketValues();
        Repaint();
        break;
    case kPaneSelectUser: SetCurrentKey(int(wParam)); break;
    case kPaneColoursChanged: {
        TakeSchemeColours();
        {
            // The braces destroy this context before the scroll bars are recoloured and Repaint
            // runs.
            CHostDC dc(hostWindow);
            if (dc.canDraw())
                dc.FillSolidRect(HostClientRect(hostWindow), ModuleColour(0));
        }
        for (CPaneScrollBar* bar : {HScrollBar(), VScrollBar()})
            if (bar)
                bar->SetColors(ModuleColour(1), 1, ModuleColour(0), ModuleColour(1));
        Repaint();
        break;
    }
    case kPanePrepare: OnDataReloaded(); break;
    default: break;
    }
    return CGridPane::ProcessMsg(host, message, wParam, lParam);
}

int CTablePane::SetCurrentKey(int key)
{
    currentKey = key;
    return 0;
}

int CTablePane::OpeningKey()
{
    const int rows = DataRows();
    // Row keys count only when there is one for each row: with 10 rows and 8 keys the answer is
    // currentKey.
    if (rows >= 1 && int(rowKeys.size()) >= rows) {
        const int key = GetSelectedKey();
        if (key != -1)
            return key;
    }
    return currentKey;
}

void CTablePane::OpenSelectedClient()
{
    CLiCaiManager* controller = Module().controller;
    if (!controller)
        return;
    controller->ShowPane(hostWindow, controller->lastChartPane, controller->lastChartView, OpeningKey());
}

void CTablePane::OnKeyDown(UINT key, UINT flags)
{
    CGridPane::OnKeyDown(key, flags);
    if (key == VK_RETURN)
        OpenSelectedClient();
}

void CTablePane::OnLButtonDblClk(CDC& dc, int x, int y)
{
    CGridPane::OnLButtonDblClk(dc, x, y);
    // y is made relative to the pane first. With m_rect.top 100, content.top 0 and rowHeight 20, y
    // = 120 opens nothing and y = 121 opens the client.
    if (y - m_rect.top > content.top + rowHeight)
        OpenSelectedClient();
}

int CTablePane::UpdateMarketValues()
{
    CBrokerData* data = PaneData();
    if (!data)
        return 0;
    const int c = CurrencyIndex();
    plat::CsLock lock(ModuleSync().sync);
    const std::vector<UserRecord>* users = data->UserList();
    if (!users)
        return 0;
    for (const UserRecord& user : *users) {
        // The statistics own the summary; the market value is the one figure
        // the panes write back into it.
        auto* summary = const_cast<UserSummary*>(data->GetUserSummary(user.id));
        if (!summary)
            continue;
        double sum = 0;
        for (const auto& [key, quantity] : summary->quantities[c]) {
            if (key.empty())
                continue;
            // The key is a market digit followed by the code: "1600000" asks for 600000 in market
            // 1. A holding of 200 at a last price of 10.5 adds 2100.
            const QuoteInfo q = data->MarketLink().GetHeldQuote(key.c_str() + 1, key[0] == '1' ? 1 : 0);
            sum += double(quantity) * double(q.lastPrice);
        }
        // The sum replaces the old value, so repeated ticks do not accumulate, and only the pane's
        // currency slot changes.
        summary->marketValue[c] = sum;
    }
    return 0;
}

} // namespace moxavel
