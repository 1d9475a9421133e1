#pragma once
// Small views for the look-up, routing and registry tests: they register
// with the process's view registry while they live and record what reaches
// them.

#include "platform/wnd/Wnd.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ViewKinds.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "tests/terminal/view/TestNavigator.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace viewtest {

struct TestView : plat::Wnd, CTerminalView {
    explicit TestView(ViewClass c, const char* title = "") : viewClass(c) { ViewRegistry().AddView(title, this); }
    ~TestView() override { ViewRegistry().RemoveView(this); }

    ViewClass GetViewClass() const override { return viewClass; }
    HWND GetViewWindow() const override { return GetSafeHwnd(); }
    void ActivateFrame(int) override
    {
        ++activations;
        ViewRegistry().SetActiveView(TRUE, this);
    }
    int GetCurrentStock() override { return stock; }
    int GetStockList(int16_t* out, int max) override
    {
        const int n = std::min<int>(max, static_cast<int>(list.size()));
        for (int i = 0; i < n; ++i)
            out[i] = list[static_cast<size_t>(i)];
        return static_cast<int>(list.size());
    }
    bool GetGridState(GridListState& out) override
    {
        if (stateByte < 0)
            return false;
        out.bytes[0] = static_cast<uint8_t>(stateByte);
        return true;
    }
    void SetStockList(const int16_t* l, int count, int current, const GridListState*) override
    {
        listCalls.push_back({count, current});
        if (l && count > 0)
            given.assign(l, l + count);
    }
    int FindInStockList(int market, const char* code) override
    {
        finds.push_back(std::to_string(market) + code);
        return findResult;
    }
    // Logged as the message it stands for (2231: show this security).
    void ShowGiven(const SecurityRef& security) override
    {
        shownCodes.push_back(std::to_string(security.market) + security.code);
        OnMessage(kMsgChartShowRemembered, 0, 0);
    }
    // Logged as the message it stands for (2234: this security with the command).
    void ShowWithCommand(const SecurityRef& security, int command) override
    {
        shownCodes.push_back(std::to_string(security.market) + security.code);
        OnMessage(kMsgChartStockCommand, static_cast<WPARAM>(command), 0);
    }
    bool CanSwitchStock() override { return canSwitch; }
    void SwitchToStock(int number) override { switchedTo = number; }
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM) override
    {
        got.push_back({m, w});
        if (onMessage)
            onMessage(m);
        return 0;
    }

    ViewClass viewClass;
    int activations = 0;
    int stock = -1;
    std::vector<int16_t> list;
    int stateByte = -1;
    std::vector<std::pair<int, int>> listCalls; // count, current
    std::vector<int16_t> given;
    std::vector<std::string> finds;
    std::vector<std::string> shownCodes;
    int findResult = 1;
    bool canSwitch = false;
    int switchedTo = -1;
    std::vector<std::pair<UINT, WPARAM>> got;
    std::function<void(UINT)> onMessage;
};

// Empties the process's registry, openers and routing state.
inline void ResetViewState()
{
    CViewRegistry& r = ViewRegistry();
    r.Clear();
    for (int& c : r.m_classCounts)
        c = 0;
    r.m_currentView = r.m_previousView = r.m_returnView = nullptr;
    r.m_keepReturnView = 0;
    r.m_closing = 0;
    for (int i = 0; i < kViewClassCount; ++i)
        ViewKinds().SetFactory(CViewKinds::KindOfClass(static_cast<ViewClass>(i)), {});
    testnav::Kept().chart = SecurityRef{};
    ChartFirstCommand() = 0;
}

// Owns the views a test opens, through openers of the kinds.
struct ViewShelf {
    std::vector<std::unique_ptr<TestView>> views;
    TestView* Make(ViewClass c, const char* title = "")
    {
        views.push_back(std::make_unique<TestView>(c, title));
        return views.back().get();
    }
    void Close(TestView* v)
    {
        for (auto& p : views)
            if (p.get() == v)
                p.reset();
    }
    // The kind opens a view of its class; first tells each new view what to do.
    void Provide(const char* kind, std::function<void(TestView*)> first = {})
    {
        const ViewClass c = CViewKinds::ClassOfKind(kind);
        ViewKinds().SetFactory(kind, [this, c, first] {
            TestView* v = Make(c);
            if (first)
                first(v);
            return true;
        });
    }
    ~ViewShelf() { ResetViewState(); }
};

} // namespace viewtest
