// Docking bars under real input: splitter drags, docking and floating, the
// size commands, caption buttons and the tabbed bar's tabs and messages.

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"
#include "shared/controls/bars/MyTabControlBar.h"
#include "platform/gdi/SysColor.h"
#include "tests/shared/controls/ControlTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Nine 13 x 13 icons with hues 40 degrees apart, the last at 320, so each can be told from the
// others in a picture.
std::vector<QPixmap> Icons()
{
    std::vector<QPixmap> icons;
    for (int i = 0; i < 9; ++i) {
        QPixmap p(13, 13);
        p.fill(QColor::fromHsv(i * 40, 200, 200));
        icons.push_back(p);
    }
    return icons;
}

// A tab window that records what it is sent.
class TabWindow : public OwnerWindow {
public:
    explicit TabWindow(QWidget* parent) { setParent(parent); }
};

// Gives each test a visible 800 x 600 frame and two tab kinds: "Rec" creates a recording window,
// "None" fails by returning null. Tests create their bars as locals, which are destroyed before
// the frame. That order matters, because a Qt parent deletes the children it still has, and these
// are not on the heap.
struct BarFixture : ::testing::Test {
    void SetUp() override
    {
        // The screen size is static and SizeCommands changes it, so it is set again before each
        // test.
        CMyControlBar::SetScreenSize(1024, 768);
        frame.resize(800, 600);
        frame.show();
        CMyTabControlBar::RegisterTabKind("Rec", [](QWidget* p) -> plat::Wnd* { return new TabWindow(p); });
        CMyTabControlBar::RegisterTabKind("None", [](QWidget*) -> plat::Wnd* { return nullptr; });
    }
    // Images and button flags are set before Create, then the bar is docked at a starting size of
    // 200. Without extras, buttons such as 1002 don't exist at all. A failed assertion here leaves
    // only this helper, not the calling test.
    void Make(CMyControlBar& bar, UINT side, bool extras = false)
    {
        bar.SetImageList(&icons);
        bar.SetButtonFlags(TRUE, extras ? TRUE : FALSE);
        ASSERT_TRUE(bar.Create(&frame, 100, "bar", 200, 200, 0));
        bar.Dock(side);
    }
    // Leaves the left button down, so the caller can look at the bar in mid-drag. The caller then
    // has to release the button or take the capture away.
    void Drag(CMyControlBar& bar, QPoint from, QPoint to)
    {
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, from);
        MoveMouse(&bar, to.x(), to.y(), Qt::LeftButton);
    }
    // Bars are handed the address of this vector, so it lives in the fixture, where it outlasts
    // them.
    std::vector<QPixmap> icons = Icons();
    QWidget frame;
};

QPoint Centre(const CRect& r)
{
    const CPoint c = r.CenterPoint();
    return QPoint(c.x, c.y);
}

TEST_F(BarFixture, SplitterDragResizesWithinLimits)
{
    // Every bar starts at 200 and grows when its free edge is dragged away from its dock side:
    // down for top, up for bottom. Results below 32 are raised to it, as in 200 - 190 = 10, and
    // 200 + 5000 is cut to 800. The last case moves along the splitter, not across it, so nothing
    // changes.
    struct Case {
        UINT side;
        int dx, dy;
        int expected;
    } cases[] = {
        {AFX_IDW_DOCKBAR_TOP, 0, 50, 250},    {AFX_IDW_DOCKBAR_BOTTOM, 0, -50, 250},
        {AFX_IDW_DOCKBAR_LEFT, 50, 0, 250},   {AFX_IDW_DOCKBAR_RIGHT, -50, 0, 250},
        {AFX_IDW_DOCKBAR_TOP, 0, -190, 32},   {AFX_IDW_DOCKBAR_RIGHT, 400, 0, 32},
        {AFX_IDW_DOCKBAR_TOP, 0, 5000, 800},  {AFX_IDW_DOCKBAR_LEFT, 0, 70, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.dx << "," << c.dy);
        CMyControlBar bar;
        Make(bar, c.side);
        // The start point is in the bar's own coordinates and in the middle of the splitter; a
        // press elsewhere starts no drag.
        const QPoint from = Centre(bar.EdgeRect());
        Drag(bar, from, from + QPoint(c.dx, c.dy));
        EXPECT_TRUE(bar.IsTracking());
        EXPECT_TRUE(bar.TrackerShown());
        QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, from + QPoint(c.dx, c.dy));
        EXPECT_FALSE(bar.IsTracking());
        EXPECT_FALSE(bar.TrackerShown());
        // Both the remembered size and the real widget size are checked, as one could change
        // without the other. Which dimension counts depends on whether the bar lies along the top
        // or bottom or stands at a side.
        EXPECT_EQ(bar.IsHorz() ? bar.GetHorzSize() : bar.GetVertSize(), c.expected);
        EXPECT_EQ(bar.IsHorz() ? bar.height() : bar.width(), c.expected);
    }
}

TEST_F(BarFixture, LosingCaptureCancelsTheDrag)
{
    CMyControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_TOP);
    OwnerWindow other;
    const QPoint from = Centre(bar.EdgeRect());
    Drag(bar, from, from + QPoint(0, 80));
    ASSERT_TRUE(bar.IsTracking());
    // Another window taking the capture must end the drag as a cancel. The release that follows
    // would otherwise commit 280, so the size is checked to be 200 still.
    SetCapture(other.GetSafeHwnd());
    EXPECT_FALSE(bar.IsTracking());
    EXPECT_FALSE(bar.TrackerShown());
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, 80));
    EXPECT_EQ(bar.GetHorzSize(), 200);
    // Capture is shared by the whole program, so it is given back before the next test.
    ReleaseCapture();
}

TEST_F(BarFixture, ClientAreaPressStartsNoDrag)
{
    CMyControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_LEFT);
    // The point (50, 100) is well inside the 200-pixel-wide bar, away from its splitter edge.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
    EXPECT_FALSE(bar.IsTracking());
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(50, 100));
}

TEST_F(BarFixture, DoubleClickFloatsCentredAndDocksBack)
{
    CMyControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_BOTTOM);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The switch between docked and floating may still be in the message queue after the double
    // click, so it is pumped before the state is read.
    plat::PumpMessages();
    ASSERT_TRUE(bar.IsFloating());
    EXPECT_TRUE(bar.isWindow());
    // The floating size is 760 x 386, centred on the 1024 x 768 screen set by the fixture, which
    // puts the corner at (132, 191).
    EXPECT_EQ(bar.geometry(), QRect((1024 - 760) / 2, (768 - 386) / 2, 760, 386));
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    plat::PumpMessages();
    // The bar remembers the side it left. Back at the bottom it is a child of the frame again, 200
    // high at y = 600 - 200 = 400.
    EXPECT_EQ(bar.DockSide(), AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_EQ(bar.parentWidget(), &frame);
    EXPECT_EQ(bar.geometry(), QRect(0, 400, 800, 200));

    // Whole-screen size leaves 15 pixels of the frame free, 585 of 600. In this state a double
    // click must not float the bar.
    bar.SetWholeScreen(TRUE);
    EXPECT_EQ(bar.GetHorzSize(), 600 - 15);
    QTest::mouseDClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    plat::PumpMessages();
    EXPECT_FALSE(bar.IsFloating());
}

TEST_F(BarFixture, SizeCommands)
{
    // Horizontal bars use sizes that can depend on the screen width: two thirds is 305 at 800 but
    // 420 at 1024. Vertical bars go by the frame's width of 800, with integer division: (800 + 30)
    // / 3 is 276 and (1600 - 104) / 3 is 498. Whole screen leaves 15 free either way, giving 585
    // or 785.
    struct Case {
        UINT side;
        int screenWidth;
        UINT command;
        int expected;
    } cases[] = {
        {AFX_IDW_DOCKBAR_TOP, 800, CMyControlBar::ID_BAR_TWO_THIRDS, 305},
        {AFX_IDW_DOCKBAR_TOP, 1024, CMyControlBar::ID_BAR_TWO_THIRDS, 420},
        {AFX_IDW_DOCKBAR_BOTTOM, 1024, CMyControlBar::ID_BAR_ONE_THIRD, 250},
        {AFX_IDW_DOCKBAR_BOTTOM, 1024, CMyControlBar::ID_BAR_WHOLE_SCREEN, 585},
        {AFX_IDW_DOCKBAR_LEFT, 1024, CMyControlBar::ID_BAR_ONE_THIRD, (800 + 30) / 3},
        {AFX_IDW_DOCKBAR_RIGHT, 1024, CMyControlBar::ID_BAR_TWO_THIRDS, (1600 - 104) / 3},
        {AFX_IDW_DOCKBAR_RIGHT, 1024, CMyControlBar::ID_BAR_WHOLE_SCREEN, 785},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.command);
        // Set before the bar is created, so that the bar sees this case's screen from the start.
        CMyControlBar::SetScreenSize(c.screenWidth, 600);
        CMyControlBar bar;
        Make(bar, c.side, true);
        QTest::mouseClick(bar.Button(c.command), Qt::LeftButton);
        EXPECT_EQ(bar.IsHorz() ? bar.GetHorzSize() : bar.GetVertSize(), c.expected);
        EXPECT_EQ(bar.IsWholeScreen() != FALSE, c.command == CMyControlBar::ID_BAR_WHOLE_SCREEN);
    }
}

TEST_F(BarFixture, WholeScreenFollowsTheFrame)
{
    CMyControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_TOP);
    bar.SetWholeScreen(TRUE);
    frame.resize(800, 500);
    // The frame's new height reaches the bar through this call: 500 - 15 = 485.
    bar.RefreshWholeScreen();
    EXPECT_EQ(bar.GetHorzSize(), 485);
    // This size change is posted, so it takes effect only once the queue is pumped. It also ends
    // whole-screen mode.
    bar.PostOneThirdSize();
    plat::PumpMessages();
    EXPECT_EQ(bar.GetHorzSize(), 250);
    EXPECT_FALSE(bar.IsWholeScreen());
}

TEST_F(BarFixture, CaptionButtonsByDockSide)
{
    CMyControlBar horz, vert;
    Make(horz, AFX_IDW_DOCKBAR_TOP, true);
    Make(vert, AFX_IDW_DOCKBAR_LEFT, false);
    // Horizontal: a column at the right edge of the client area.
    const CRect c = horz.ClientArea();
    // Buttons are 12 pixels square with a step of 14, leaving 2 between them. The sixth, 1010,
    // therefore sits 70 below the top of the client area.
    int y = c.top;
    for (UINT id : {1000u, 1001u, 1002u, 1003u, 1004u, 1010u, 1011u, 1012u}) {
        CMyButton* b = horz.Button(id);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible()) << id;
        EXPECT_EQ(b->geometry(), QRect(c.right - 12, y, 12, 12)) << id;
        y += 14;
    }
    // The navigation buttons are laid out and visible even on a bar with no tabs, but Back can't
    // be used.
    EXPECT_FALSE(horz.Button(1010)->isEnabled());
    // Tooltips are compared after decoding the converted text as code page 950, since the button
    // holds Unicode and the source text is in bytes.
    EXPECT_EQ(horz.Button(1000)->toolTip(), plat::DecodeText(950, ConvertText("隐藏")));
    EXPECT_EQ(horz.Button(1012)->toolTip(), plat::DecodeText(950, ConvertText("回到主页")));
    // Vertical: only hide shows.
    EXPECT_TRUE(vert.Button(1000)->isVisible());
    // Button 1001 exists but is hidden on a vertical bar, while 1002 was never created because
    // this bar has no extras.
    EXPECT_FALSE(vert.Button(1001)->isVisible());
    EXPECT_EQ(vert.Button(1002), nullptr);
    // Hide acts on the bar as a whole, not only on its button.
    QTest::mouseClick(vert.Button(1000), Qt::LeftButton);
    EXPECT_FALSE(vert.isVisible());
    // Floating: none.
    horz.Dock(0);
    for (UINT id : {1000u, 1001u, 1004u})
        EXPECT_FALSE(horz.Button(id)->isVisible());
}

TEST_F(BarFixture, OneHoverFrameAtATime)
{
    // No icons: the frames are what shows.
    CMyControlBar bar;
    bar.SetButtonFlags(TRUE, TRUE);
    ASSERT_TRUE(bar.Create(&frame, 100, "bar", 200, 200, 0));
    CMyButton* a = bar.Button(1000);
    CMyButton* b = bar.Button(1001);
    MoveMouse(a, 5, 5);
    EXPECT_TRUE(a->ShowsHoverFrame());
    // Moving straight from one button to the next must take the frame off the first. A single
    // owner is kept for all buttons, so two can't be framed at once.
    MoveMouse(b, 5, 5);
    EXPECT_TRUE(b->ShowsHoverFrame());
    EXPECT_FALSE(a->ShowsHoverFrame());
    EXPECT_EQ(CMyButton::HoverFrameOwner(), b);
    const QImage hot = b->RenderFace(), cold = a->RenderFace();
    // A hovered face is raised: light at the top left corner, shadow at the bottom right. The
    // other button shows plain face colour right to its corner.
    EXPECT_EQ(Px(hot, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Px(hot, hot.width() - 1, hot.height() - 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(Px(cold, 0, 0), GetSysColor(COLOR_BTNFACE));
    // Without hover frames the buttons keep their two-ring frame.
    CMyControlBar plain;
    plain.SetButtonFlags(FALSE, FALSE);
    ASSERT_TRUE(plain.Create(&frame, 101, "p", 200, 200, 0));
    CMyButton* c = plain.Button(1000);
    MoveMouse(c, 5, 5);
    EXPECT_FALSE(c->ShowsHoverFrame());
    const QImage ring = c->RenderFace();
    EXPECT_EQ(Px(ring, 0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    // The permanent frame has two rings, so its outermost bottom right pixel is the darker
    // COLOR_3DDKSHADOW, not the COLOR_BTNSHADOW of the single hover ring.
    EXPECT_EQ(Px(ring, ring.width() - 1, ring.height() - 1), GetSysColor(COLOR_3DDKSHADOW));
}

TEST_F(BarFixture, FloatingNegotiation)
{
    CMyControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_TOP);
    // These calls depend on each other, since the floating size is remembered between them. It
    // starts at 760 x 386, LM_LENGTHY with 10 changes only the height and raises it to 32, and the
    // commit then changes the width to 500 but keeps that 32.
    EXPECT_EQ(bar.CalcDynamicLayout(0, LM_MRUWIDTH), CSize(760, 386));
    EXPECT_EQ(bar.CalcDynamicLayout(10, LM_LENGTHY), CSize(760, 32));
    EXPECT_EQ(bar.CalcDynamicLayout(500, LM_COMMIT), CSize(500, 32));
    // Without LM_LENGTHY the length is a width, so 5 is raised to the minimum of 32.
    EXPECT_EQ(bar.CalcDynamicLayout(5, 0), CSize(32, 32));
    // A stretched bar asks for 0x7FFF as its length, an unstretched one for the frame's 800 plus
    // 4. The thickness is the docked 200 in both.
    EXPECT_EQ(bar.CalcFixedLayout(TRUE, TRUE), CSize(0x7FFF, 200));
    EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE), CSize(804, 200));
}

TEST_F(BarFixture, BadInputZeroSizesAndRepeatedDocking)
{
    // Everything starts from nothing: a parent of 0 x 0, no title and zero bar sizes. Creation
    // still has to succeed, and the size must later come out at 32 or more.
    QWidget tiny;
    tiny.resize(0, 0);
    CMyTabControlBar bar;
    bar.SetButtonFlags(FALSE, TRUE);
    ASSERT_TRUE(bar.Create(&tiny, 1, nullptr, 0, 0, 0));
    EXPECT_TRUE(bar.AddTab("a", "Rec", TRUE));
    // The list mixes real dock sides, 0 for floating, and 0xFFFF, which is not a side. It ends
    // with the bottom, so that is where the bar must be after twenty rounds.
    const UINT sides[] = {AFX_IDW_DOCKBAR_TOP, 0, AFX_IDW_DOCKBAR_LEFT, 0, AFX_IDW_DOCKBAR_RIGHT, 0xFFFF,
                          AFX_IDW_DOCKBAR_BOTTOM};
    for (int round = 0; round < 20; ++round)
        for (UINT s : sides) {
            bar.Dock(s);
            (void)bar.grab();
        }
    EXPECT_EQ(bar.DockSide(), AFX_IDW_DOCKBAR_BOTTOM);
    EXPECT_GE(bar.GetHorzSize(), 32);
    bar.resize(0, 0);
    (void)bar.grab();
    // One double click floats the bar and the next docks it again, even after it was shrunk to
    // nothing.
    QTest::mouseDClick(&bar, Qt::LeftButton);
    plat::PumpMessages();
    QTest::mouseDClick(&bar, Qt::LeftButton);
    plat::PumpMessages();
    EXPECT_FALSE(bar.IsFloating());
    CMyControlBar uncreated;
    uncreated.Dock(AFX_IDW_DOCKBAR_TOP);
    // A bar that was never created has no window to send to, so its handler is called directly. It
    // must return 0 without needing a parent or buttons.
    EXPECT_EQ(uncreated.OnMessage(WM_COMMAND, CMyControlBar::ID_BAR_WHOLE_SCREEN, 0), 0);
    EXPECT_FALSE(uncreated.Create(nullptr, 1, "x", 1, 1, 0));
}

// ---- the tabbed bar ----

TabWindow* Tab(CMyTabControlBar& bar, int i) { return static_cast<TabWindow*>(bar.GetTabWnd(i)); }

TEST_F(BarFixture, AddedTabsShowOnlyTheFirst)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_LEFT);
    for (const char* n : {"功能", "资讯", "股票"})
        ASSERT_TRUE(bar.AddTab(n, "Rec", FALSE));
    EXPECT_EQ(bar.GetTabCount(), 3);
    // Hidden tabs are disabled as well, so the first tab alone is both visible and enabled after
    // three additions.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Tab(bar, i)->isVisible(), i == 0) << i;
        EXPECT_EQ(Tab(bar, i)->isEnabled(), i == 0) << i;
    }
    // One below the first and one past the last index both give null.
    EXPECT_EQ(bar.GetTabWnd(-1), nullptr);
    EXPECT_EQ(bar.GetTabWnd(3), nullptr);
    EXPECT_EQ(bar.Header()->GetItemCount(), 3);
}

TEST_F(BarFixture, UnknownOrFailingKindAddsNothing)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_LEFT);
    // An unregistered kind, a factory that returns null and an empty kind name must each leave no
    // trace, neither a tab nor a header item.
    EXPECT_FALSE(bar.AddTab("x", "NoSuchKind", TRUE));
    EXPECT_FALSE(bar.AddTab("x", "None", TRUE));
    EXPECT_FALSE(bar.AddTab("x", "", TRUE));
    EXPECT_EQ(bar.GetTabCount(), 0);
    EXPECT_EQ(bar.Header()->GetItemCount(), 0);
    // A missing caption is acceptable, unlike a missing kind, so the tab is added.
    EXPECT_TRUE(bar.AddTab(nullptr, "Rec", TRUE));
    EXPECT_EQ(bar.GetTabCount(), 1);
}

TEST_F(BarFixture, LongNamesKeepWholeCharacters)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_LEFT);
    // 15 double-byte characters then one more: 31 bytes keep 15 of them.
    std::string name = "a";
    for (int i = 0; i < 16; ++i)
        name += "股";
    // Names are kept to 31 bytes, and cutting must not split a character. The leading "a" puts
    // byte 31 on a boundary for two-byte text (1 + 15 * 2) and for three-byte text (1 + 10 * 3)
    // alike.
    ASSERT_TRUE(bar.AddTab(name.c_str(), "Rec", FALSE));
    EXPECT_EQ(std::strlen(bar.GetTabName(0)), 31u);
    EXPECT_EQ(std::string(bar.GetTabName(0)), name.substr(0, 31));
    // Single-byte text has no boundary to respect, so 40 characters become exactly 31.
    name = std::string(40, 'x');
    ASSERT_TRUE(bar.AddTab(name.c_str(), "Rec", FALSE));
    EXPECT_EQ(std::strlen(bar.GetTabName(1)), 31u);
}

TEST_F(BarFixture, SelectingTabs)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_BOTTOM);
    frame.activateWindow();
    // Qt reports a focus widget only while the window is active, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bar.AddTab("t", "Rec", FALSE));
    // Index 0 is already current, and -1 and 3 lie outside the three tabs. None of them may send a
    // tab any message, so reselecting the same tab doesn't count as an activation.
    for (int bad : {0, -1, 3}) {
        bar.SelectTab(bad);
        EXPECT_EQ(bar.GetCurTab(), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Tab(bar, i)->messages.empty());
    }
    // A click on the header's third caption.
    CTabHeaderCtrl* h = bar.Header();
    // Captions are equally wide, so twice the width plus 3 lands just inside the third one.
    QTest::mouseClick(h, Qt::LeftButton, Qt::NoModifier, QPoint(h->CaptionWidth() * 2 + 3, h->height() / 2));
    EXPECT_EQ(bar.GetCurTab(), 2);
    EXPECT_TRUE(Tab(bar, 2)->isVisible());
    EXPECT_TRUE(Tab(bar, 2)->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), Tab(bar, 2));
    EXPECT_FALSE(Tab(bar, 0)->isVisible());
    EXPECT_FALSE(Tab(bar, 0)->isEnabled());
    // Only the tab being shown is told about the change; the one being left gets no activation
    // message.
    EXPECT_EQ(Tab(bar, 2)->count(UM_TAB_ACTIVATED), 1);
    EXPECT_EQ(Tab(bar, 0)->count(UM_TAB_ACTIVATED), 0);
}

TEST_F(BarFixture, RelayedMessages)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_TOP);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(bar.AddTab("t", "Rec", FALSE));
    const HWND h = bar.GetSafeHwnd();
    // An index that matches no tab is answered with 3, the number of tabs, and reaches nobody. The
    // -1 arrives as a huge unsigned value and must be caught in the same way.
    EXPECT_EQ(SendMessage(h, UM_TAB_SEND_ONE, 3, 0), 3);
    EXPECT_EQ(SendMessage(h, UM_TAB_SEND_ONE, static_cast<WPARAM>(-1), 0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Tab(bar, i)->messages.empty());
    SendMessage(h, UM_TAB_SEND_ONE, 1, 0);
    EXPECT_EQ(Tab(bar, 1)->count(UM_TAB_SEND_ONE), 1);
    EXPECT_EQ(Tab(bar, 0)->count(UM_TAB_SEND_ONE), 0);

    // All four messages reach each tab once and return the number of tabs. The three broadcasts
    // pass on 7 and 9, whereas UM_TAB_SEND_ALL arrives with both parameters zero.
    for (UINT m : {UM_TAB_SEND_ALL, UM_TAB_BROADCAST1, UM_TAB_BROADCAST2, UM_TAB_BROADCAST3}) {
        EXPECT_EQ(SendMessage(h, m, 7, 9), 3);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(Tab(bar, i)->count(m), 1);
            const RecordedMessage& r = Tab(bar, i)->messages.back();
            const bool carries = m != UM_TAB_SEND_ALL;
            EXPECT_EQ(r.wParam, carries ? 7u : 0u);
            EXPECT_EQ(r.lParam, carries ? 9 : 0);
        }
    }
}

TEST_F(BarFixture, NavigationFollowsTheCurrentTab)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_TOP, true);
    ASSERT_TRUE(bar.AddTab("plain", "Rec", FALSE));
    ASSERT_TRUE(bar.AddTab("web", "Rec", TRUE));
    for (UINT id : {1010u, 1011u, 1012u})
        EXPECT_FALSE(bar.Button(id)->isEnabled());
    // A disabled button can't be clicked, so the command is sent directly. The bar must check the
    // current tab itself and not rely on the button's state.
    SendMessage(bar.GetSafeHwnd(), WM_COMMAND, 1010, 0);
    EXPECT_EQ(Tab(bar, 0)->count(UM_TAB_BACK), 0);
    // The second tab was added with TRUE as its last argument, which is what enables navigation.
    // Selecting it turns the three buttons on, and each click reaches that tab as its own message.
    bar.SelectTab(1);
    const struct {
        UINT id, message;
    } cases[] = {{1010, UM_TAB_BACK}, {1011, UM_TAB_FORWARD}, {1012, UM_TAB_HOME}};
    for (const auto& c : cases) {
        ASSERT_TRUE(bar.Button(c.id)->isEnabled());
        QTest::mouseClick(bar.Button(c.id), Qt::LeftButton);
        EXPECT_EQ(Tab(bar, 1)->count(c.message), 1);
    }
}

TEST_F(BarFixture, TabLayoutByState)
{
    CMyTabControlBar bar;
    Make(bar, AFX_IDW_DOCKBAR_LEFT);
    ASSERT_TRUE(bar.AddTab("a", "Rec", FALSE));
    ASSERT_TRUE(bar.AddTab("b", "Rec", FALSE));
    const CRect c = bar.ClientArea();
    const int W = bar.width(), H = bar.height();
    // The header starts H - 28 below the client top. The tab begins at 14 and is H - 42 high, so
    // it ends at the same H - 28 and the two meet without overlap.
    EXPECT_EQ(bar.Header()->geometry(), QRect(c.left + 2, c.top + H - 28, W - 7, 24));
    EXPECT_EQ(Tab(bar, 1)->geometry(), QRect(c.left + 2, c.top + 14, W - 7, H - 42));
    // Hiding the header empties its rectangle instead of only making it invisible, which frees the
    // space for the tabs.
    bar.SetHeaderShown(FALSE);
    EXPECT_TRUE(bar.Header()->geometry().isEmpty());
    // Without the header the tabs reach the bottom edge.
    EXPECT_GE(Tab(bar, 0)->geometry().bottom() + 1, c.bottom);
    bar.SetHeaderShown(TRUE);
    bar.Dock(0);
    // Floating uses narrower margins: the tab starts at 1 and is 364 high, so it ends at 365,
    // exactly where the header begins (386 - 21).
    EXPECT_EQ(Tab(bar, 0)->geometry(), QRect(1, 1, 759, 386 - 22));
    EXPECT_EQ(bar.Header()->geometry(), QRect(1, 386 - 21, 759, 23));
}

TEST_F(BarFixture, Screenshots)
{
    // The two frames are 320 and 480 wide and 300 high, which fill the 800 x 300 picture side by
    // side. They are declared before the bars, so the bars are destroyed first.
    QWidget treeFrame, assistFrame;
    treeFrame.resize(320, 300);
    assistFrame.resize(480, 300);
    CMyTabControlBar tree, assist;
    tree.SetImageList(&icons);
    assist.SetImageList(&icons);
    assist.SetButtonFlags(TRUE, TRUE);
    ASSERT_TRUE(tree.Create(&treeFrame, 1, "tree", 160, 200, 0));
    ASSERT_TRUE(assist.Create(&assistFrame, 2, "assist", 200, 150, 0));
    tree.Dock(AFX_IDW_DOCKBAR_LEFT);
    assist.Dock(AFX_IDW_DOCKBAR_BOTTOM);
    for (const char* n : {"功能", "资讯", "股票", "指标"})
        tree.AddTab(ConvertText(n), "Rec", FALSE);
    assist.AddTab("page", "Rec", TRUE);
    assist.AddTab("buy", "Rec", TRUE);
    treeFrame.show();
    assistFrame.show();
    const QImage left = treeFrame.grab().toImage();
    QImage image(800, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawImage(0, 0, left);
        p.drawImage(320, 0, assistFrame.grab().toImage());
    }
    const char* build = std::getenv("QOR_BUILD_DIR");
    const QDir root(build && *build ? QString::fromLocal8Bit(build) : QDir::tempPath());
    ASSERT_TRUE(root.mkpath(u"gallery"_qs));
    ASSERT_TRUE(image.save(root.filePath(u"gallery/control_bars.png"_qs), "PNG"));
    // The splitter edge of the tree bar is drawn as a raised frame.
    const CRect edge = tree.EdgeRect();
    EXPECT_EQ(Px(left, edge.left, edge.top + 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(Px(left, edge.right - 1, edge.top + 5), GetSysColor(COLOR_BTNSHADOW));
}

} // namespace
