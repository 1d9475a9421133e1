#pragma once
// The main frame's part of the road of a quote reply in the chart tests: a
// reply goes to every view of the class its tag names, an extended-market
// refresh to every chart view; the link's connect result is kept for the
// test's link.

#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/RequestTag.h"
#include "terminal/view/ViewRegistry.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"

#include "platform/wnd/Wnd.h"

#include <vector>

namespace charttest {

class ChartFrameDouble : public plat::Wnd {
public:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kMsgHqConnectResult) {
            connectResult = static_cast<int>(wParam);
            connected = true;
            return 0;
        }
        if (message != kMsgHqReply || wParam > 1 || !links[wParam])
            return plat::Wnd::OnMessage(message, wParam, lParam);
        const HqReplyHeader h = ReadHqReplyHeader(links[wParam]->headerArea());
        ++replies;
        const int window = GetRequestOwner(h.tag);
        const std::vector<CTerminalView*> views = ViewRegistry().m_views;
        for (CTerminalView* v : views) {
            const int at = ViewRegistry().IndexOf(v);
            const ViewClass c = at >= 0 ? ViewRegistry().GetViewClassAt(at) : ViewClass::Other;
            const bool chart = c == ViewClass::Com || c == ViewClass::Com2;
            const bool named = (window == ReqWndComView && c == ViewClass::Com) ||
                               (window == ReqWndComView2 && c == ViewClass::Com2);
            if (named || (wParam == 1 && h.routing == 41 && chart))
                v->OnQuoteReply(static_cast<int>(wParam), h, links[wParam]->bodyArea(),
                                std::min<int>(h.bodyLength, kHqMaxReplyBody));
        }
        return 0;
    }
    CHqLink* links[2] = {nullptr, nullptr};
    bool connected = false;
    int connectResult = -1;
    int replies = 0;
};

} // namespace charttest
