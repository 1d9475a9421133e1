// The chart view base: window messages passed on to units, the keys taken
// before the window's own handling, the request preamble and printing.

#include "tests/terminal/charts/ChartTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/market/RequestTag.h"
#include "terminal/view/SecurityMarks.h"
#include "terminal/market/UserSettingsRecord.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

using charttest::ChartFixture;
using charttest::RecordingUnit;

// The view with the commands that reach the derived view kept.
class ProbeView : public CComView {
public:
    std::vector<int> commands;

protected:
    LRESULT OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override
    {
        if (message == WM_COMMAND)
            commands.push_back(static_cast<int>(wParam & 0xFFFF));
        return CComView::OnViewMessage(message, wParam, lParam, handled);
    }
};

class BaseView : public ChartFixture {
protected:
    std::unique_ptr<ProbeView> Make()
    {
        auto v = std::make_unique<ProbeView>();
        EXPECT_TRUE(v->OnCreate());
        Resize(*v, 1000, 600);
        v->OnInitialUpdate();
        return v;
    }
    static RecordingUnit* Unit(CComBaseView& v, int slot) { return static_cast<RecordingUnit*>(v.UnitAt(slot)); }
};

TEST_F(BaseView, WindowMessagesReachTheRightUnits)
{
    charttest::RecordTypes({UT_FXT, UT_HQ, UT_TICK});
    auto view = Make();
    UserSettings().MulNum = 4;
    view->SetScreenCode(0x80000, -1);
    view->activeSlot = 2;
    const HWND w = view->GetSafeHwnd();

    // The active K-line unit alone, or every K-line unit without one.
    SendMessage(w, UM_KLINE_PANE_INDEX, 5, 6);
    EXPECT_EQ(Unit(*view, 2)->Count(UM_KLINE_PANE_INDEX, 5), 1);
    EXPECT_EQ(Unit(*view, 0)->Count(UM_KLINE_PANE_INDEX), 0);
    SendMessage(w, CVM_2230, 7, 0);
    EXPECT_EQ(Unit(*view, 2)->Count(UM_KLINE_SIGNALS, 7), 1);
    view->hiddenFlags[2] = 1;
    SendMessage(w, CVM_FORMULA_CHANGED, 9, 9);
    for (int i : {0, 1, 3})
        EXPECT_EQ(Unit(*view, i)->Count(CVM_FORMULA_CHANGED, 0), 1) << i;
    EXPECT_EQ(Unit(*view, 2)->Count(CVM_FORMULA_CHANGED), 0);
    view->hiddenFlags[2] = 0;

    // 5136 with a slot makes it active first; 5097 answers with the unit's result.
    SendMessage(w, CVM_LEAVE_MODES, 1, 4);
    EXPECT_EQ(view->activeSlot, 3);
    EXPECT_EQ(Unit(*view, 3)->Count(UM_LEAVE_MODES, 1), 1);
    SendMessage(w, CVM_LEAVE_MODES, 1, 51); // no such slot: the active one stays
    EXPECT_EQ(view->activeSlot, 3);
    EXPECT_EQ(SendMessage(w, CVM_DAY_STEP, 1, 0), 0);
    EXPECT_EQ(Unit(*view, 3)->Count(UM_DAY_STEP, 1), 1);

    // Every visible unit: the limit axis and the repaint before printing.
    SendMessage(w, CVM_LIMIT_AXIS, 0, 0);
    SendMessage(w, CVM_PRINT_REPAINT, 0, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Unit(*view, i)->Count(UM_LIMIT_AXIS), 1);
        EXPECT_EQ(Unit(*view, i)->Count(UM_PAINT, 0), 1 + 0 * i);
    }
    // The registered messages go to the unit in slot 0.
    ASSERT_NE(AppGlobals().msgSendMine, 0u);
    SendMessage(w, AppGlobals().msgSendMine, 3, 4);
    EXPECT_EQ(Unit(*view, 0)->Count(AppGlobals().msgSendMine, 3), 1);
    EXPECT_EQ(Unit(*view, 1)->Count(AppGlobals().msgSendMine), 0);
}

TEST_F(BaseView, RequestPreambleNeedsTheLinkOnline)
{
    auto view = Make();
    CUnit* unit = view->UnitAt(1);
    // Offline no generation starts: the tag stays 0.
    QuoteRequest req = unit->BeginRequest(12);
    EXPECT_EQ(view->currentTag, 0);
    EXPECT_EQ(req.tag, 0);
    EXPECT_EQ(req.routing, 2 * 256 + 12);
    TableState().online = true;
    req = unit->BeginRequest(255);
    EXPECT_EQ(GetRequestOwner(view->currentTag), ReqWndComView);
    EXPECT_EQ(req.tag, view->currentTag);
    EXPECT_EQ(req.routing, 2 * 256 + 255);
    // A second view of the class never shares a tag with the first.
    auto other = Make();
    other->UnitAt(0)->BeginRequest(0);
    EXPECT_NE(other->currentTag, view->currentTag);
    const uint16_t before = view->currentTag;
    view->NewRequestGeneration();
    EXPECT_NE(view->currentTag, before);
    EXPECT_NE(view->currentTag, other->currentTag);
}

TEST_F(BaseView, KeysTakenBeforeTheWindow)
{
    charttest::RecordTypes({UT_FXT, UT_ZST});
    auto view = Make();
    UserSettings().MulNum = 4;
    view->SetScreenCode(0x80000, -1);
    view->activeSlot = 1;
    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, 0x77, false, false, false));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Unit(*view, i)->Count(UM_KEYDOWN, 0x77), 1) << i;

    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, 0x08, false, false, false));
    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, 'Z', true, false, false));
    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, 'Z', true, true, false));
    EXPECT_FALSE(view->PreTranslateKey(WM_KEYDOWN, '3', false, false, true)); // no minute chart
    view->ChangeScreen(0x10100);
    view->activeSlot = 0;
    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, '3', false, false, true));
    EXPECT_TRUE(view->PreTranslateKey(WM_KEYDOWN, '0', false, false, true));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    // 34019 is the derived view's; the others are the base's own commands.
    EXPECT_EQ(view->commands, (std::vector<int>{34019}));
    EXPECT_EQ(Unit(*view, 0)->Count(UM_MULTIDAY), 2);
    EXPECT_EQ(ChartGlobals().multiDayCount, 9);

    // "-" toggles automatic paging after the question.
    EXPECT_TRUE(view->PreTranslateKey(WM_CHAR, '-', false, false, false));
    EXPECT_EQ(view->autoPage, 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(view->PreTranslateKey(WM_CHAR, '-', false, false, false));
    EXPECT_EQ(view->autoPage, 0);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(BaseView, PrintingStretchesTheCapturedScreen)
{
    auto view = Make();
    view->resize(1000, 600);
    view->show();
    QApplication::processEvents();
    view->BeginPrinting();
    const QImage& shot = view->printImage();
    ASSERT_EQ(shot.size(), QSize(1000, 600));
    // A frame one pixel inside the edge.
    EXPECT_EQ(plat::FromQColor(shot.pixelColor(1, 300)), SchemeColour(kSlotAxes));
    EXPECT_EQ(plat::FromQColor(shot.pixelColor(500, 1)), SchemeColour(kSlotAxes));

    QImage page(2000, 1000, QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter painter(&page);
    view->PrintPage(&painter, page.width(), page.height(), 1.0);
    painter.end();
    // The whole page is covered.
    EXPECT_NE(page.pixel(1999, 999), QColor(Qt::black).rgb());
    EXPECT_NE(page.pixel(0, 0), QColor(Qt::black).rgb());
}

// A window that keeps the relay events it is sent.
struct TipDouble : plat::Wnd {
    std::vector<TipRelayEvent> events;
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == kTipRelayEvent && lParam)
            events.push_back(*reinterpret_cast<const TipRelayEvent*>(lParam));
        return 0;
    }
};

TEST_F(BaseView, TipHelperAndTheChartsHoverTipsSeeWhatThePreTranslationLeaves)
{
    charttest::RecordTypes({UT_ZST, UT_FXT, UT_HQ, UT_TICK});
    struct Tool {
        QWidget* window;
        std::string text;
        bool wholeWindow;
        UINT id;
    };
    std::vector<Tool> tools;
    std::vector<UINT> frameSaw;
    qortest::TestHost().addTipTool = [&](QWidget* w, const char* text, const RECT* rect, UINT id) {
        tools.push_back({w, text, rect == nullptr, id});
    };
    qortest::TestHost().relayTipEvent = [&](HWND, UINT message, WPARAM, LPARAM) { frameSaw.push_back(message); };
    auto view = Make();
    // Registered at the first update, with an empty text over the whole view.
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].window, view.get());
    EXPECT_EQ(tools[0].text, "");
    EXPECT_TRUE(tools[0].wholeWindow);
    EXPECT_EQ(tools[0].id, 0u);

    view->SetScreenCode(0x10100, Number("600000", 1));
    ASSERT_EQ(view->unitTypes[0], UT_ZST);
    ASSERT_EQ(view->unitTypes[1], UT_HQ);
    TipDouble minuteTip, panelTip, klineTip;
    view->UnitAt(0)->hoverTip = minuteTip;
    view->UnitAt(1)->hoverTip = panelTip;
    view->show();
    QApplication::processEvents();

    // A mouse move and a key the view does not take reach the frame's tip
    // helper first, then the minute chart's tip; never the quote panel's.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &move);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &left);
    ASSERT_EQ(minuteTip.events.size(), 2u);
    EXPECT_EQ(minuteTip.events[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(minuteTip.events[0].lParam, MAKELPARAM(30, 40));
    EXPECT_EQ(minuteTip.events[0].window, view->GetSafeHwnd());
    EXPECT_EQ(minuteTip.events[1].message, WM_KEYDOWN);
    EXPECT_EQ(minuteTip.events[1].wParam, WPARAM(0x25));
    EXPECT_TRUE(panelTip.events.empty());
    EXPECT_EQ(frameSaw, (std::vector<UINT>{WM_MOUSEMOVE, WM_KEYDOWN}));
    // A key the view takes (Backspace) is shown to no tip.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &back);
    EXPECT_EQ(minuteTip.events.size(), 2u);

    // The analysis screen's K-line unit gets them as well, right button too.
    view->ChangeScreen(0x20100);
    ASSERT_EQ(view->unitTypes[0], UT_FXT);
    view->UnitAt(0)->hoverTip = klineTip;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(5, 6), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view.get(), &press);
    ASSERT_EQ(klineTip.events.size(), 1u);
    EXPECT_EQ(klineTip.events[0].message, WM_RBUTTONDOWN);
    EXPECT_EQ(klineTip.events[0].lParam, MAKELPARAM(5, 6));
    EXPECT_TRUE(panelTip.events.empty() || view->unitTypes[1] != UT_HQ);
    view->DeleteAllUnits();
}

KLineMenuState g_menuState;
bool g_menuAnswers = true;
// A recording K-line unit that answers the menus with g_menuState.
class MenuAnsweringUnit : public RecordingUnit {
public:
    explicit MenuAnsweringUnit(const UnitCreateInfo& info) : RecordingUnit(info, UT_FXT) {}
    bool MenuState(KLineMenuState* state) const override
    {
        if (!g_menuAnswers)
            return false;
        *state = g_menuState;
        return true;
    }
};
CUnit* MakeMenuAnswering(const UnitCreateInfo& info) { return new MenuAnsweringUnit(info); }

TEST_F(BaseView, MenuUpdateEnablesAndChecksAsTheUnitsSay)
{
    charttest::RecordTypes({UT_FXT, UT_HQ, UT_TICK, UT_ZST});
    SetUnitConstructor(UT_FXT, &MakeMenuAnswering);
    auto view = Make();
    view->SetScreenCode(0x20100, Number("600000", 1));
    ASSERT_EQ(view->unitTypes[0], UT_FXT);
    view->activeSlot = 0;
    g_menuAnswers = true;
    g_menuState = KLineMenuState{};
    g_menuState.period = 4;        // day: command 4206
    g_menuState.chartMode = 1;     // 4221
    g_menuState.drawTool = 4110;
    g_menuState.windowCount = 3;   // 4063
    g_menuState.hasSignalFormula = true;
    struct Row {
        UINT id;
        bool enabled, checked;
    } rows[] = {
        {4206, true, true}, {4200, true, false}, {4211, true, false},
        {4221, true, true}, {4220, true, false},
        {4110, true, true}, {4105, true, false}, {4127, true, false},
        {4063, true, true}, {4061, true, false},
        {33038, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const CComBaseView::CommandState st = view->QueryCommand(r.id);
        EXPECT_TRUE(st.known);
        EXPECT_EQ(st.enabled, r.enabled);
        EXPECT_EQ(st.checked, r.checked);
    }
    g_menuState.hasSignalFormula = false;
    EXPECT_FALSE(view->QueryCommand(33038).enabled);

    // Not a K-line unit: the drawing tools and the signal delete are off,
    // nothing is checked.
    view->activeSlot = 1;
    g_menuState.hasSignalFormula = true;
    for (UINT id : {4105u, 4110u, 4127u, 33038u})
        EXPECT_FALSE(view->QueryCommand(id).enabled) << id;
    for (UINT id : {4206u, 4221u, 4110u, 4063u})
        EXPECT_FALSE(view->QueryCommand(id).checked) << id;
    // Without a query of the K-line unit nothing is checked either.
    view->activeSlot = 0;
    g_menuAnswers = false;
    EXPECT_TRUE(view->QueryCommand(4110).enabled);
    EXPECT_FALSE(view->QueryCommand(4206).checked);
    EXPECT_FALSE(view->QueryCommand(33038).enabled);
    g_menuAnswers = true;

    // The days of the multi-day minute chart.
    ChartGlobals().multiDayOn = 0;
    EXPECT_TRUE(view->QueryCommand(5070).checked);
    EXPECT_FALSE(view->QueryCommand(5073).checked);
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 3;
    EXPECT_FALSE(view->QueryCommand(5070).checked);
    EXPECT_TRUE(view->QueryCommand(5073).checked);
    EXPECT_FALSE(view->QueryCommand(5074).checked);
    ChartGlobals().multiDayOn = 0;
    ChartGlobals().multiDayCount = 1;

    // The marks check the current security's.
    StockRecord* current = store->GetStock(static_cast<int16_t>(view->GetCurrentStock()));
    ASSERT_TRUE(current);
    current->mark = 3;
    EXPECT_TRUE(view->QueryCommand(33673).checked);
    EXPECT_FALSE(view->QueryCommand(33674).checked);
    EXPECT_FALSE(view->QueryCommand(33677).checked);
    current->mark = kMarkNote;
    EXPECT_TRUE(view->QueryCommand(33677).checked);
    current->mark = 0;
    view->DeleteAllUnits();
}

} // namespace
