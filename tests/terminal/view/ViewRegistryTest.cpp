/*
 * Exercises the view registry with fake views and the table that ties kind names to view classes.
 * Three of the registry tests build a local CViewRegistry, so their lists, counts and pointers
 * start fresh; the fourth looks at the process's own. The fakes do not register themselves, so a
 * test adds, activates and removes them by hand, and the order of those calls decides which view
 * ends up current, previous or return view.
 */
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ViewRegistry.h"

#include <gtest/gtest.h>

namespace {

struct FakeView : CTerminalView {
    explicit FakeView(ViewClass c) : viewClass(c) {}
    ViewClass GetViewClass() const override { return viewClass; }
    HWND GetViewWindow() const override { return nullptr; }
    void ActivateFrame(int) override {}
    ViewClass viewClass;
};

} // namespace

TEST(ViewRegistry, CountsClassesAndFollowsCurrentAndPrevious)
{
    CViewRegistry reg;
    FakeView grid1(ViewClass::Grid), com2(ViewClass::Com2), grid2(ViewClass::Grid), other(ViewClass::Other);
    reg.AddView("grid", &grid1);
    reg.AddView("screen", &com2);
    reg.AddView("grid 2", &grid2);
    EXPECT_EQ(reg.GetCount(), 3);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Grid), 2);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Com2), 1);
    // Adding a view also makes it current and pushes the former current one to previous, so the
    // third add leaves grid2 over com2.
    EXPECT_EQ(reg.m_currentView, &grid2);
    EXPECT_EQ(reg.m_previousView, &com2);
    EXPECT_EQ(reg.m_titles, (std::vector<std::string>{"grid", "screen", "grid 2"}));

    // Another class is listed but not counted.
    reg.AddView("other", &other);
    EXPECT_EQ(reg.GetCount(), 4);
    int counted = 0;
    for (int c : reg.m_classCounts)
        counted += c;
    // Two grids and one Com2 make 3, while the list holds 4.
    EXPECT_EQ(counted, 3);

    // Activation: deactivation and the current view again change nothing.
    reg.SetActiveView(TRUE, &grid1);
    EXPECT_EQ(reg.m_currentView, &grid1);
    EXPECT_EQ(reg.m_previousView, &other);
    // If the repeated activation of grid1 were not ignored, previous would become grid1 and the
    // way back to other would be lost.
    reg.SetActiveView(FALSE, &com2);
    reg.SetActiveView(TRUE, &grid1);
    EXPECT_EQ(reg.m_currentView, &grid1);
    EXPECT_EQ(reg.m_previousView, &other);
    EXPECT_EQ(reg.m_returnView, &grid1);

    // The frame's switching keeps the return view for one activation.
    reg.m_keepReturnView = 1;
    // The flag is used up by this activation: com2 becomes current but the return view stays
    // grid1, and the next activation moves it again.
    reg.SetActiveView(TRUE, &com2);
    EXPECT_EQ(reg.m_returnView, &grid1);
    EXPECT_EQ(reg.m_keepReturnView, 0);
    reg.SetActiveView(TRUE, &grid2);
    EXPECT_EQ(reg.m_returnView, &grid2);
}

TEST(ViewRegistry, RemovingClearsWhatNamedTheViewAndIgnoresStrangers)
{
    CViewRegistry reg;
    FakeView a(ViewClass::Grid), b(ViewClass::Com), c(ViewClass::Txt), stranger(ViewClass::Grid);
    reg.AddView("a", &a);
    reg.AddView("b", &b);
    reg.AddView("c", &c);
    reg.SetActiveView(TRUE, &b); // return view b, current b, previous c
    ASSERT_EQ(reg.m_previousView, &c);

    // The stranger shares its class with a, so lowering the count before finding the view in the
    // list would show here as 0 grids.
    reg.RemoveView(&stranger);
    reg.SetViewTitle("renamed", &stranger);
    EXPECT_EQ(reg.GetCount(), 3);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Grid), 1);
    EXPECT_EQ(reg.m_titles, (std::vector<std::string>{"a", "b", "c"}));

    reg.RemoveView(&c);
    EXPECT_EQ(reg.m_previousView, nullptr);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Txt), 0);
    // b is both current and return view. Both become null; the registry does not fall back to a,
    // although a is still listed.
    reg.RemoveView(&b);
    EXPECT_EQ(reg.m_returnView, nullptr);
    EXPECT_EQ(reg.m_currentView, nullptr);
    EXPECT_EQ(reg.GetCount(), 1);
    EXPECT_EQ(reg.GetView(0), &a);
    EXPECT_EQ(reg.GetView(1), nullptr);
    EXPECT_EQ(reg.GetView(-1), nullptr);
    reg.SetViewTitle("first", &a);
    EXPECT_EQ(reg.m_titles, (std::vector<std::string>{"first"}));
    reg.RemoveView(&a);
    // The second removal finds nothing, so the Grid count must stay at 0 and not drop to -1.
    reg.RemoveView(&a);
    EXPECT_EQ(reg.GetCount(), 0);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Grid), 0);
}

TEST(ViewRegistry, AfterTheFrameClosesViewsNoLongerTouchIt)
{
    CViewRegistry reg;
    FakeView a(ViewClass::Grid), b(ViewClass::Com);
    reg.AddView("a", &a);
    reg.AddView("b", &b);
    // Clear empties the views and titles but leaves the class counts, hence the 1 and 1 below.
    // With m_closing set, the late add must not raise Grid to 2.
    reg.Clear();
    reg.m_closing = 1;
    reg.RemoveView(&a);
    reg.RemoveView(&b);
    reg.AddView("late", &a);
    reg.SetViewTitle("late", &b);
    EXPECT_EQ(reg.GetCount(), 0);
    EXPECT_TRUE(reg.m_titles.empty());
    EXPECT_EQ(reg.GetClassCount(ViewClass::Grid), 1);
    EXPECT_EQ(reg.GetClassCount(ViewClass::Com), 1);
}

TEST(ViewRegistry, TheApplicationContextNamesTheOneRegistry)
{
    CViewRegistry* registry = &ViewRegistry();
    EXPECT_EQ(AppGlobals().viewRegistry, registry);
}

TEST(ViewKinds, KindNamesMatchExactly)
{
    struct Case {
        const char* kind;
        ViewClass c;
    } cases[] = {
        {"BigMenu", ViewClass::BigMenu}, {"Grid", ViewClass::Grid}, {"News", ViewClass::News},
        {"Txt", ViewClass::Txt},         {"His", ViewClass::His},   {"Com", ViewClass::Com},
        {"Com2", ViewClass::Com2},       {"WebInfo", ViewClass::IEBrowser}, {"Cjzx", ViewClass::Cjzx},
        {"Jbfx", ViewClass::Jbfx},       {"Prexq", ViewClass::Prexq}, {"ExternGn", ViewClass::ExternGn},
        {"com", ViewClass::Other},       {"Com ", ViewClass::Other}, {"", ViewClass::Other},
        {nullptr, ViewClass::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CViewKinds::ClassOfKind(c.kind), c.c) << (c.kind ? c.kind : "(null)");
        // Several inputs share Other, so the way back from class to name is checked only for the
        // real classes.
        if (c.c != ViewClass::Other) {
            EXPECT_STREQ(CViewKinds::KindOfClass(c.c), c.kind);
        }
    }
    CViewKinds kinds;
    EXPECT_FALSE(kinds.SetFactory("Nope", [] { return true; }));
    EXPECT_FALSE(kinds.Open("Grid"));
    // A factory that throws counts as a failed open. The lambda spells out bool because a body
    // that only throws would be deduced as void.
    EXPECT_TRUE(kinds.SetFactory("Grid", []() -> bool { throw 1; }));
    EXPECT_FALSE(kinds.Open("Grid"));
}
