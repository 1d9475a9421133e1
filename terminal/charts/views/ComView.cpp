/*
 * Turns one integer screen code into a chart screen: bits 0xFF0000 choose the kind, 0xFF00 the tab
 * and 0xFF the Level-2 variant. TakeCode splits the code, BuildScreen fills the unit table slot by
 * slot, LayoutUnits gives the slots their rectangles and PlaceHeaders sets the two tab bars under
 * them. Window messages and tab commands enter through OnViewMessage, and a tab command ends in
 * ChangeScreen, which compares the old and new code and replaces as few units as it can. Building
 * and layout share a fixed slot order, so a change to one must be matched in the other. OnCreate
 * has to run before OnInitialUpdate, because the bars must exist when the first screen places
 * them.
 */
#include "terminal/charts/views/ComView.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/ChartUnits.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/CbUnit.h"
#include "terminal/charts/minute/ZstReplay.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Navigator.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/HqProtocol.h"

#include "platform/text/CodePage.h"
#include "platform/wnd/WndWidget.h"
#include "shared/TextConvert.h"

#include <QGuiApplication>
#include <QMdiSubWindow>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Tab i sends this base plus i, so the ten tabs use 23277 to 23286 and stay clear of the Level-2
// range that starts at 23291.
constexpr int kTabCommandBase = 23277;
constexpr int kLevel2CommandBase = 23291;
// The security number a new view falls back on when the store is absent or does not know the last
// shown code.
constexpr int kComViewFallbackStock = 14;
constexpr int kTabBarMode = 2;

// Tab 7 is the cost distribution in analysis screens, the big orders in intraday ones.
const ScreenTab kTabs[10] = {
    {0x100, "笔", "分时成交明细\r\n双击内容区放大,再次双击返回", UT_TICK, US_TICK_SMALL},
    {0x200, "价", "分价表\r\n双击内容区放大,再次双击返回", UT_FJB, US_FJB_SMALL},
    {0x300, "细", "逐笔成交明细\r\n双击内容区放大,再次双击返回", UT_TICK2, US_TICK_SMALL},
    {0x400, "盘", "详细买卖盘\r\n双击内容区放大,再次双击返回", UT_MMP, US_MMP_SMALL},
    {0x500, "势", "分时走势", UT_ZST, US_ZST_SMALL},
    {0x600, "指", "大盘走势", UT_ZST, US_ZST_GPZS},
    {0x700, "值", "相关数值", UT_CDP, 0},
    {0xB00, "单", "主力大单", UT_BIGVOL, 0},
    {0x800, "买", "买家券商席位", UT_BTURN, 0},
    {0x900, "卖", "卖家券商席位", UT_STURN, 0},
};
// Stands in for entry 7 of kTabs on analysis screens. Its code is not in kTabs, so TabIndexOfCode
// has to map it by hand.
const ScreenTab kAnalysisTab7 = {0xA00, "筹", "移动筹码分布", UT_CB, 0};

// Entry i belongs to Level-2 variant i + 1, which is why the code indexes this table with
// level2Variant - 1.
const ScreenTab kLevel2Tabs[5] = {
    {1, "队列", "最有可能成交的前50个委托单队列信息\r\n双击内容区放大,再次双击返回", UT_QUEUE, 0},
    {2, "即撤", "当前单笔数量最大的10笔买/卖撤单\r\n双击内容区放大,再次双击返回", UT_SCANCEL, 0},
    {3, "总撤", "撤消买入/卖出委托累计数量最多的前10只股票\r\n双击内容区放大,再次双击返回", UT_TCANCEL, 0},
    {4, "总委", "委托买入/卖出数量最多的前10只证券\r\n双击内容区放大,再次双击返回", UT_WTRANK, 0},
    {5, "行业", "行业成额排名,行业内成交金额前5位个股\r\n双击内容区放大,再次双击返回", UT_HYCJ, 0},
};

// With these two tabs the tab unit itself sits in slot 1 and fills the column, so there is no
// separate unit in slot 2. Level-2 units then take slots 2 and 3 instead of 3 and 4.
bool IsSideTab(int tab) { return tab == 0xA00 || tab == 0xB00; }

// For a kind outside the four lists the result is -2 and *style is left untouched, so the caller
// has to initialise it.
int FullScreenType(int kind, int* style)
{
    switch (kind) {
    case SK_TICKS: *style = US_TICK_BIG; return UT_TICK;
    case SK_PRICE_VOLUME: *style = US_FJB_BIG; return UT_FJB;
    case SK_TICK_BY_TICK: *style = US_TICK_BIG; return UT_TICK2;
    case SK_BID_ASK: *style = US_MMP_BIG; return UT_MMP;
    default: return -2;
    }
}

std::unique_ptr<ISwitchBar> MakeBar(plat::WndWidget* owner, int id)
{
    return std::make_unique<CSimpleSwitchBar>(owner, id);
}

} // namespace

// The index is the position in the bar, not the order of the codes: 0xB00 is at 7 and 0x800 at 8.
// 0xA00 shares position 7 with 0xB00, and an unknown code gives -1.
int TabIndexOfCode(int code)
{
    if (code == 0xA00)
        return 7;
    for (int i = 0; i < 10; ++i)
        if (kTabs[i].tabCode == code)
            return i;
    return -1;
}

// Null for an index outside 0 to 9, so the -1 of TabIndexOfCode may be passed straight in, as
// TabUnitOf does.
const ScreenTab* ScreenTabAt(int index, int kind)
{
    if (index < 0 || index > 9)
        return nullptr;
    if (index == 7 && kind == SK_ANALYSIS)
        return &kAnalysisTab7;
    return &kTabs[index];
}

const ScreenTab* Level2TabAt(int index) { return index >= 0 && index < 5 ? &kLevel2Tabs[index] : nullptr; }

// Only chooses the security and the screen code; no unit exists until OnInitialUpdate builds the
// screen.
CComView::CComView(QWidget* parent) : CComBaseView(0, parent)
{
    setObjectName(QStringLiteral("ComView"));
    brokerVariant = ChartHasDS() && CHqProtocol::DsServerText() == "quenlid" ? 1 : 0;
    CStockDataStore* store = StockStore();
    // A new chart screen opens on the last security of chart screens.
    const SecurityRef current = LastShown(SecurityView::Chart);
    int16_t number = -1;
    if (store && !current.code.empty())
        number = store->GetNumberByCodeInMarket(current.code.c_str(), current.market);
    mainStock = number >= 0 ? number : kComViewFallbackStock;
    int code = ChartPinAssistPad() ? 0x20100 : 0x20500;
    const StockRecord* record = store ? store->GetStock(mainStock) : nullptr;
    // The low byte is still 0 here, so adding 1 selects Level-2 variant 1: 0x20500 becomes
    // 0x20501.
    if (record && IsLevel2Stock(record) && ChartSettings().tenLevelIntraday)
        code += 1;
    // A screen command the main frame left for the view it opened.
    if (const int pending = ChartFirstCommand()) {
        // Cleared before it is used, so the next view opened does not take the same command again.
        // A code found for it replaces the default whole, including the Level-2 byte set above.
        ChartFirstCommand() = 0;
        if (const int first = ScreenCodeForCommand(pending, nullptr, 0)) {
            code = first;
            ApplyScreenCommand(pending);
        }
    }
    TakeCode(code);
    previousScreenCode = screenCode;
    std::fill(std::begin(multiStocks), std::end(multiStocks), mainStock);
}

// The view leaves the registry before its units are deleted, so a walk over the registered views
// cannot reach a view whose units are already gone.
CComView::~CComView()
{
    m_tabHeader.reset();
    m_level2Header.reset();
    ViewRegistry().RemoveView(this);
    DeleteAllUnits();
}

// Only stores the parts; building is up to the caller. For example 0x20503 gives kind 0x20000, tab
// 0x500 at index 4, and variant 3 at Level-2 index 2. An unknown tab or a variant outside 1 to 5
// selects index 0 in its bar, while the raw code is kept.
void CComView::TakeCode(int code)
{
    screenCode = code;
    screenKind = code & 0xFF0000;
    tabCode = code & 0xFF00;
    level2Variant = code & 0xFF;
    tabIndex = static_cast<int16_t>(std::max(TabIndexOfCode(tabCode), 0));
    level2TabIndex = static_cast<int16_t>(level2Variant >= 1 && level2Variant <= 5 ? level2Variant - 1 : 0);
}

// A false result makes OpenComView delete the view, so nothing may rely on a half-created one.
bool CComView::OnCreate()
{
    m_tabHeader = MakeBar(this, 196);
    m_level2Header = MakeBar(this, 197);
    if (!m_tabHeader || !m_level2Header)
        return false;
    AddHeaderTabs();
    return true;
}

void CComView::AddHeaderTabs()
{
    (void)kTabBarMode;
    m_tabHeader->RemoveAllItems();
    // Without the broker variant the last two tabs are left out, and OnViewMessage ignores their
    // commands to match.
    const int tabs = IsBrokerVariant() ? 10 : 8;
    for (int i = 0; i < tabs; ++i) {
        const ScreenTab* t = ScreenTabAt(i, screenKind);
        m_tabHeader->InsertItem(i, t->caption, WM_COMMAND, static_cast<WPARAM>(kTabCommandBase + i), 0, 0, 0);
        m_tabHeader->SetItemText(i, t->caption, t->tip);
    }
    m_level2Header->RemoveAllItems();
    for (int i = 0; i < 5; ++i) {
        m_level2Header->InsertItem(i, kLevel2Tabs[i].caption, WM_COMMAND, static_cast<WPARAM>(kLevel2CommandBase + i),
                                   0, 0, 0);
        m_level2Header->SetItemText(i, kLevel2Tabs[i].caption, kLevel2Tabs[i].tip);
    }
}

// The view is registered before BuildScreen, because building ends in UpdateTitleAndHistory, which
// sets this view's title in the registry. The argument 1 makes the first layout reset the units
// instead of only painting them.
void CComView::OnInitialUpdate()
{
    CComBaseView::OnInitialUpdate();
    ViewRegistry().AddView("组合图", this);
    BuildScreen(1);
}

void CComView::OnActivateView(bool activate)
{
    ViewRegistry().SetActiveView(activate ? TRUE : FALSE, this);
    if (!activate) {
        zoomedIn = keepZoom = 0;
        ReleaseCapture();
        // Posted rather than sent, so the modes are left after this deactivation has finished.
        PostMessage(GetSafeHwnd(), CVM_LEAVE_MODES, 1, 0);
        return;
    }
    AnnounceScreenKind();
    if (IsComposite())
        ChartGlobals().lastChartKind = screenKind == SK_INTRADAY ? 1 : 2;
}

void CComView::ActivateFrame(int nCmdShow)
{
    CComBaseView::ActivateFrame(nCmdShow);
    // Activates by hand only when the base call did not already make this the current view, which
    // avoids announcing the screen twice.
    if (ViewRegistry().m_currentView != this)
        OnActivateView(true);
}

// On a multi-security page the answer is the active frame's security. On other screens it is the
// second chart's only while that chart exists and its slot is active, and otherwise the main one.
int CComView::GetCurrentStock()
{
    if (screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE)
        return multiActive >= 0 && multiActive < kMaxFrames ? multiStocks[multiActive] : mainStock;
    if (secondStock >= 0 && activeSlot == secondSlot)
        return secondStock;
    return mainStock;
}

// The number travels as 16 unsigned bits, so the -1 of an absent second security reaches the unit
// as 65535. An empty slot is skipped and the result is still 1.
int CComView::BindUnit(int slot, int stockNumber)
{
    if (CUnit* unit = UnitAt(slot))
        unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(stockNumber), 0);
    // Only the rebinding of a zoom or a multi-security page keeps the zoom.
    if (!keepZoom)
        zoomedIn = 0;
    return 1;
}

// Replaces whatever the slot holds and binds the new unit to the security, but gives it no area:
// the caller must follow with PlaceUnit or LayoutUnits.
void CComView::CreateUnit(int slot, int stockNumber, int type, int style)
{
    if (slot < 0 || slot >= kMaxUnits)
        return;
    delete m_table.units[slot];
    // The entry is nulled before construction because the new unit receives a pointer to this
    // table and must not find the deleted one in it.
    m_table.units[slot] = nullptr;
    unitTypes[slot] = static_cast<int16_t>(type);
    unitStyles[slot] = static_cast<int16_t>(style);
    hiddenFlags[slot] = 0;
    // A hidden column unit is still built and bound; the flag only makes LayoutUnits give it an
    // empty rectangle.
    if (slot == 1 && (type == UT_HQ || type == UT_CB || type == UT_BIGVOL))
        hiddenFlags[slot] = rightColumnWanted ? 0 : 1;

    UnitCreateInfo info = CreateInfo(screenCode, slot, type, style);
    int built = type;
    // A one-shot swap: the next tick list is built as UT_KLIST instead. unitTypes records the type
    // really built, and the flag is cleared so that later tick lists are normal.
    if (type == UT_TICK && dailyListOnce) {
        built = UT_KLIST;
        unitTypes[slot] = UT_KLIST;
        dailyListOnce = 0;
    }
    info.type = built;
    // A type that this screen does not build leaves the slot null. The two calls below accept
    // that: a dynamic_cast of null yields null, and BindUnit tests the slot.
    if (built != type || FixedScreenBuildsType(built))
        m_table.units[slot] = ConstructUnit(built, info);
    LinkCostFeed(m_table.units[slot]);
    BindUnit(slot, stockNumber);
    if (!keepZoom)
        zoomedIn = 0;

    // The first K-line unit built consumes the pending period and indicator; resetting them to -1
    // keeps them from being forced on later ones.
    if (built == UT_FXT) {
        ApplyPendingKLine(m_table.units[slot]);
        pendingPeriod = -1;
        pendingIndicator = -1;
    }
}

// The K-line units of the screen feed its cost distribution unit through
// the screen's one record.
void CComView::LinkCostFeed(CUnit* unit)
{
    // The pointers lead to a member of the view, so they stay valid only while the units die
    // before the view, which the destructor ensures by deleting them itself.
    if (auto* kline = dynamic_cast<CFxtUnit*>(unit))
        kline->cbFeed = &costFeed;
    else if (auto* chips = dynamic_cast<CCbUnit*>(unit))
        chips->feed = &costFeed;
}

void CComView::TabUnitOf(int tab, int* type, int* style) const
{
    const ScreenTab* t = ScreenTabAt(TabIndexOfCode(tab), screenKind);
    *type = t ? t->type : -2;
    *style = t ? t->style : 0;
}

// Slot order on a composite screen is main chart, column panel, tab unit, ten-level unit, Level-2
// list, second chart. Tab 0x500 with variant 2 fills slots 0 to 4, puts the second chart in slot 5
// and sets the count to 6. With a side tab there is no tab unit, so the second chart moves to slot
// 4 and the count is 5.
void CComView::BuildScreen(int first)
{
    DeleteAllUnits();
    // Loads noted for the deleted units must not be replayed on the new ones in the same slots.
    std::fill(std::begin(deferredLoad), std::end(deferredLoad), int8_t(0));
    int next = 0;
    if (IsComposite()) {
        CreateUnit(0, mainStock, MainType(), MainStyle());
        next = 1;
        // With a Level-2 variant the panel gets only 240 pixels of height in LayoutUnits instead
        // of 399, hence the other type.
        const int panel = level2Variant >= 1 && level2Variant <= 5 ? UT_LOWHQ : UT_HQ;
        int type = 0, style = 0;
        switch (tabCode) {
        case 0x100: case 0x200: case 0x300: case 0x400: case 0x500: case 0x700: case 0x900:
            TabUnitOf(tabCode, &type, &style);
            CreateUnit(1, mainStock, panel, 0);
            CreateUnit(2, mainStock, type, style);
            next = 3;
            break;
        case 0x600:
            CreateUnit(1, mainStock, panel, 0);
            // This tab shows the index that belongs to the security, so the slot is bound to
            // another number than its neighbours.
            CreateUnit(2, GetReferenceIndex(mainStock), UT_ZST, US_ZST_GPZS);
            next = 3;
            break;
        case 0x800:
            CreateUnit(1, mainStock, UT_HQ, 0);
            CreateUnit(2, mainStock, UT_BTURN, 0);
            next = 3;
            break;
        case 0xA00:
        case 0xB00:
            CreateUnit(1, mainStock, tabCode == 0xA00 ? UT_CB : UT_BIGVOL, 0);
            next = 2;
            break;
        default:
            break;
        }
        if (level2Variant >= 1 && level2Variant <= 5) {
            CreateUnit(next, mainStock, UT_HQ10, 0);
            CreateUnit(next + 1, mainStock, kLevel2Tabs[level2Variant - 1].type, 0);
            next += 2;
        }
    } else if (screenKind >= SK_TICKS && screenKind <= SK_BID_ASK) {
        int style = 0;
        const int type = FullScreenType(screenKind, &style);
        CreateUnit(0, mainStock, type, style);
        next = 1;
    } else if (screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE) {
        multiCount = static_cast<int16_t>(ChartMulNum());
        // The number of frames may have shrunk since the last page: with 4 frames a former active
        // frame 7 becomes 3.
        multiActive = static_cast<int16_t>(std::clamp<int>(multiActive, 0, multiCount - 1));
        // Set before the loop because CreateUnit and BindUnit would otherwise clear zoomedIn. With
        // zoomedIn set, UpdateTitleAndHistory adds no history entry for the page.
        keepZoom = 1;
        for (int a = 0; a < multiCount; ++a) {
            if (screenKind == SK_MULTI_MINUTE)
                CreateUnit(a, multiStocks[a], UT_ZST, US_ZST_MULTI);
            else
                CreateUnit(a, multiStocks[a], UT_FXT, US_FXT_MULTI);
            if (CUnit* unit = UnitAt(a))
                unit->ProcessMsg(UM_ACTIVE_FRAME, a == multiActive ? 1 : 0, 0);
        }
        zoomedIn = 1;
        keepZoom = 1;
        next = multiCount;
    }
    // The second chart takes the first slot after the others. On composite screens it is built
    // even without a second security, and LayoutUnits then gives it an empty rectangle.
    secondSlot = static_cast<int16_t>(next);
    if (IsComposite()) {
        CreateUnit(next, secondStock, MainType(), MainStyle());
        m_table.count = static_cast<int16_t>(next + 1);
    } else {
        m_table.count = static_cast<int16_t>(next);
    }
    LayoutUnits(first ? 2 : 1);
    UpdateTitleAndHistory();
    rightColumnShown = IsComposite() && UnitAt(1) && !hiddenFlags[1] ? 1 : 0;
    // The headers follow the screen, not only the size.
    PlaceHeaders();
}

// Stores the rectangle, tells the unit its place, then acts on the mode: 0 paints, 1 paints with
// argument 1, 2 resets, and any other value, such as 3, only places.
void CComView::PlaceUnit(int slot, int left, int top, int right, int bottom, int mode)
{
    CUnit* unit = UnitAt(slot);
    if (!unit)
        return;
    // A rectangle turned inside out by a tiny client area is empty, not negative.
    right = std::max(right, left);
    bottom = std::max(bottom, top);
    unitRects[slot] = RECT{left, top, right, bottom};
    // The load a slot missed while it had no room comes with its first area.
    if (deferredLoad[slot] && right > left && bottom > top) {
        // An explicit mode 1 or 2 already loads the unit and wins; a plain placement is raised to
        // the stored mode. The note is cleared either way, so the load happens once.
        if (mode != 1 && mode != 2)
            mode = deferredLoad[slot];
        deferredLoad[slot] = 0;
    }
    // Both words are 16 bits with the horizontal value low: left 800 and top 240 pack to
    // 0x00F00320. The clamping above keeps the sizes from being negative, and the cap of 0xFFFE
    // keeps them inside their halves.
    const uint32_t position = static_cast<uint32_t>(left & 0xFFFF) | static_cast<uint32_t>(top & 0xFFFF) << 16;
    const uint32_t size = static_cast<uint32_t>(std::min(right - left, 0xFFFE)) |
                          static_cast<uint32_t>(std::min(bottom - top, 0xFFFE)) << 16;
    unit->ProcessMsg(UM_PLACE, position, size);
    switch (mode) {
    case 0: unit->ProcessMsg(UM_PAINT, 0, 0); break;
    case 1: unit->ProcessMsg(UM_PAINT, 1, 0); break;
    case 2: unit->ProcessMsg(UM_RESET, 0, 0); break;
    default: break;
    }
}

void CComView::PlaceWithoutRoom(int slot, int left, int top, int right, int bottom, int mode)
{
    // A list unit placed without area asks for nothing; without this it
    // would stay empty after the view gets its size until it is reset.
    if ((mode == 1 || mode == 2) && slot >= 0 && slot < kMaxUnits && UnitAt(slot))
        deferredLoad[slot] = static_cast<int8_t>(mode);
    // Mode 3 sends only the placement. If slot 2 misses a mode 2 at height 399, the mode 3 layout
    // of a later resize to 600 finds the note and resets the unit then.
    PlaceUnit(slot, left, top, right, bottom, 3);
}

// Splits the client area by the same slot order BuildScreen uses. With width 1000, F 200, F2 150,
// a Level-2 variant and the column on the right, the main chart gets 0 to 650, the Level-2 column
// 650 to 800 and the quote column 800 to 1000.
void CComView::LayoutUnits(int mode)
{
    const int W = clientArea.right - clientArea.left;
    const int H = clientArea.bottom - clientArea.top;
    if (W < 0 || H < 0)
        return;
    const int F = ChartFixedWidth();
    const int F2 = ChartFixedWidth2();
    const bool L = ChartLeftHQInfo() != 0;
    const bool V = level2Variant >= 1 && level2Variant <= 5;
    const bool S = IsSideTab(tabCode);
    const bool second = secondStock >= 0;
    const int half = H / 2;

    if (IsComposite()) {
        const bool column = UnitAt(1) && !hiddenFlags[1];
        int mainLeft = 0, mainRight = W;
        if (column) {
            const int colLeft = L ? 0 : std::max(W - F, 0);
            const int colRight = L ? F : W;
            // A side tab's unit runs down to the header strip. Otherwise the panel ends at 240 or
            // 399, exactly where slot 2 begins below, so both places must change together.
            const int headBottom = S ? std::max(H - kTabHeaderHeight, 0) : V ? std::min(H, 240) : std::min(H, 399);
            PlaceUnit(1, colLeft, 0, colRight, headBottom, mode);
            mainLeft = L ? F + (V ? F2 : 0) : 0;
            mainRight = L ? W : std::max(W - F - (V ? F2 : 0), 0);
            PlaceUnit(0, mainLeft, 0, mainRight, second ? half : H, mode);
            if (!S) {
                const int top = V ? 240 : 399;
                if (H <= top)
                    PlaceWithoutRoom(2, colLeft, H, colRight, H, mode);
                else
                    PlaceUnit(2, colLeft, top, colRight, std::max(H - kTabHeaderHeight, top), mode);
            }
            if (V) {
                const int l2Left = L ? F : std::max(W - F - F2, 0);
                const int l2Right = L ? F + F2 : std::max(W - F, 0);
                // Without the tab unit in slot 2 the Level-2 pair starts one slot earlier, as
                // BuildScreen numbered it.
                const int tenSlot = S ? 2 : 3;
                PlaceUnit(tenSlot, l2Left, 0, l2Right, std::min(H, 399), mode);
                if (H <= 399)
                    PlaceWithoutRoom(tenSlot + 1, l2Left, H, l2Right, H, mode);
                else
                    PlaceUnit(tenSlot + 1, l2Left, 399, l2Right, std::max(H - kTabHeaderHeight, 399), mode);
            }
        } else {
            // The units of a hidden column keep existing with empty rectangles. The second chart
            // must be left out by number, since with a side tab and no Level-2 units it sits in
            // slot 2, inside this range.
            for (int s = 1; s <= (V ? 4 : 2); ++s)
                if (s != secondSlot)
                    PlaceUnit(s, 0, 0, 0, 0, 3);
            PlaceUnit(0, 0, 0, W, second ? half : H, mode);
        }
        // The second chart follows slot 0's kind.
        if (secondSlot > 0 && secondSlot < kMaxUnits) {
            if (UnitAt(secondSlot) && unitTypes[secondSlot] != unitTypes[0])
                CreateUnit(secondSlot, secondStock, unitTypes[0], unitStyles[0]);
            if (second)
                PlaceUnit(secondSlot, column ? mainLeft : 0, half, column ? mainRight : W, column ? H : 2 * half,
                          mode);
            else
                PlaceUnit(secondSlot, 0, 0, 0, 0, 3);
        }
        return;
    }
    if (screenKind >= SK_TICKS && screenKind <= SK_BID_ASK) {
        PlaceUnit(0, 0, 0, W, H, mode);
        return;
    }
    if (screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE) {
        // The grid has as many rows as columns: 4 frames give 2 by 2 and 9 give 3 by 3. The lower
        // bound of 1 prevents a division by zero below.
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(std::max<int>(multiCount, 1)))));
        const int cw = W / n, ch = H / n;
        for (int k = 0; k < multiCount; ++k) {
            const int row = k / n, col = k % n;
            const int left = col * cw, top = row * ch;
            // The last column and row take the remainder of the division: width 1000 in three
            // columns gives 333, 333 and 334.
            const int right = col == n - 1 ? W : left + cw;
            const int bottom = row == n - 1 ? H : top + ch;
            PlaceUnit(k, left, top, right, bottom, mode);
        }
    }
}

void CComView::PlaceHeaders()
{
    if (!m_tabHeader || !m_level2Header)
        return;
    const int W = clientArea.right - clientArea.left;
    const int H = clientArea.bottom - clientArea.top;
    // Without a visible column, or with too little height for its panel, both bars shrink to
    // nothing rather than lie over the charts.
    if (!IsComposite() || !UnitAt(1) || hiddenFlags[1] || H < 240) {
        m_tabHeader->SetWindowPos(0, 0, 0, 0);
        m_level2Header->SetWindowPos(0, 0, 0, 0);
        return;
    }
    const int F = ChartFixedWidth();
    const int F2 = ChartFixedWidth2();
    const bool L = ChartLeftHQInfo() != 0;
    const bool V = level2Variant >= 1 && level2Variant <= 5;
    COLORREF colours[9];
    for (int i = 0; i < 9; ++i)
        colours[i] = SchemeColour(21 + i);
    m_tabHeader->SetColors(colours, 15, "Arial");
    m_level2Header->SetColors(colours, 15, "Arial");
    const ScreenTab* tab7 = ScreenTabAt(7, screenKind);
    // AddHeaderTabs wrote this caption for the kind at creation; tab 7 differs between intraday
    // and analysis, so it is rewritten at each placement.
    m_tabHeader->SetItemText(7, tab7->caption, tab7->tip);
    m_tabHeader->SetWindowPos(L ? 0 : W - F, H - kTabHeaderHeight, F, kTabHeaderHeight);
    m_tabHeader->SetCurSel(tabIndex);
    if (V) {
        m_level2Header->SetWindowPos(L ? F : W - F - F2, H - kTabHeaderHeight, F2, kTabHeaderHeight);
        m_level2Header->SetCurSel(level2TabIndex);
    } else {
        m_level2Header->SetWindowPos(0, 0, 0, 0);
    }
}

// The main window is told 1 for intraday, 2 for analysis, 3 for a multi-security page and 4 for
// the remaining kinds.
void CComView::AnnounceScreenKind()
{
    if (!HostMainWindow())
        return;
    const WPARAM kind = screenKind == SK_INTRADAY                                         ? 1
                        : screenKind == SK_ANALYSIS                                       ? 2
                        : screenKind == SK_MULTI_MINUTE || screenKind == SK_MULTI_KLINE ? 3
                                                                                          : 4;
    SendMessage(HostMainWindow(), CVM_ANNOUNCE_KIND, kind, 0);
}

// Unlike ChangeScreen this rebuilds even when the code is unchanged, since the security may be
// new; -1 keeps the present one. The request generation is renewed before the build, so the new
// units' requests belong to it.
void CComView::SetScreenCode(int code, int stockNumber)
{
    TakeCode(code);
    if (stockNumber != -1)
        mainStock = static_cast<int16_t>(stockNumber);
    NewRequestGeneration();
    BuildScreen(0);
    AnnounceScreenKind();
}

// Used when only the kind changes: the column units stay as they are, and the new charts go
// straight into the old rectangles without a full layout.
void CComView::ReplaceMainCharts()
{
    const RECT at = unitRects[0];
    CreateUnit(0, mainStock, MainType(), MainStyle());
    PlaceUnit(0, at.left, at.top, at.right, at.bottom, 1);
    if (secondStock >= 0 && secondSlot > 0 && UnitAt(secondSlot)) {
        const RECT below = unitRects[secondSlot];
        CreateUnit(secondSlot, secondStock, MainType(), MainStyle());
        PlaceUnit(secondSlot, below.left, below.top, below.right, below.bottom, 1);
    }
}

// Chooses the smallest replacement: the main charts when only the kind differs, slot 2 for a
// change between ordinary tabs, the Level-2 list for a change between variants 1 to 5, and
// otherwise the whole screen.
void CComView::ChangeScreen(int code)
{
    if (code == screenCode)
        return;
    previousScreenCode = screenCode;
    // Noted while the old units still stand, because CreateUnit reads rightColumnWanted to hide or
    // show a rebuilt slot 1.
    if (IsComposite() && UnitAt(1))
        rightColumnWanted = hiddenFlags[1] ? 0 : 1;
    const int oldKind = screenKind, oldTab = tabCode, oldVariant = level2Variant;
    TakeCode(code);
    rightColumnShown = rightColumnWanted;
    const bool wasComposite = oldKind == SK_INTRADAY || oldKind == SK_ANALYSIS;
    const bool knownTabs = TabIndexOfCode(oldTab) >= 0 && TabIndexOfCode(tabCode) >= 0;

    if (screenKind != oldKind) {
        if (wasComposite && IsComposite() && tabCode == oldTab && level2Variant == oldVariant && knownTabs &&
            !IsSideTab(tabCode)) {
            ReplaceMainCharts();
        } else {
            NewRequestGeneration();
            BuildScreen(0);
        }
        AnnounceScreenKind();
    } else if (tabCode != oldTab) {
        // Going to or from a side tab shifts the later slots: the ten-level unit moves between
        // slots 3 and 2. Replacing one slot is then not enough.
        if (IsSideTab(oldTab) || IsSideTab(tabCode) || !knownTabs || !IsComposite()) {
            NewRequestGeneration();
            BuildScreen(0);
            AnnounceScreenKind();
        } else {
            NewRequestGeneration();
            int type = 0, style = 0;
            TabUnitOf(tabCode, &type, &style);
            const bool brokerTab = tabCode == 0x800 || tabCode == 0x900;
            if (!brokerTab || IsBrokerVariant())
                CreateUnit(2, tabCode == 0x600 ? GetReferenceIndex(mainStock) : mainStock, type, style);
            if (CUnit* unit = UnitAt(2))
                unit->ProcessMsg(UM_RESET, 0, 0);
            LayoutUnits(0);
        }
    } else if (level2Variant != oldVariant) {
        const bool both = oldVariant >= 1 && oldVariant <= 5 && level2Variant >= 1 && level2Variant <= 5;
        if (both && IsComposite()) {
            NewRequestGeneration();
            // This is the list under the ten-level unit, which stays in the slot before it and
            // keeps its contents.
            const int slot = IsSideTab(tabCode) ? 3 : 4;
            CreateUnit(slot, mainStock, kLevel2Tabs[level2Variant - 1].type, 0);
            if (CUnit* unit = UnitAt(slot))
                unit->ProcessMsg(UM_RESET, 0, 0);
            LayoutUnits(0);
        } else {
            // Between no Level-2 column and one: the column comes or goes whole.
            NewRequestGeneration();
            BuildScreen(0);
            AnnounceScreenKind();
        }
    }
    // The partial replacements do not go through BuildScreen, so the bars get their new selection
    // here.
    PlaceHeaders();
    if (IsComposite())
        ChartGlobals().lastChartKind = screenKind == SK_INTRADAY ? 1 : 2;
    unsetCursor();
}

void CComView::UpdateTitleAndHistory()
{
    CStockDataStore* store = StockStore();
    const char* name = store ? store->GetStockName(mainStock) : nullptr;
    m_title = name ? name : "";
    ViewRegistry().SetViewTitle(m_title.c_str(), this);
    // The record's name is in the display script since the table was
    // loaded: only the prefix is converted. The view keeps the caption too,
    // for the frame it is put into after its first screen.
    const std::string caption = std::string(ConvertText("组合图-")) + m_title;
    const QString shown = plat::DecodeText(CP_BIG5, caption.c_str());
    if (QMdiSubWindow* sub = plat::FrameOf(this))
        sub->setWindowTitle(shown);
    setWindowTitle(shown);

    // Works like a browser's history: with entries 5, 9, 7 and the position at 0, showing security
    // 3 drops 9 and 7 and leaves 5, 3 with the position at 1. Showing the current security again
    // adds nothing.
    if (!historyNavigating && !zoomedIn) {
        if (historyPos + 1 < static_cast<int>(history.size()))
            history.resize(static_cast<size_t>(historyPos + 1));
        const bool same = !history.empty() && (history.back() == mainStock ||
                                               (historyPos >= 0 && historyPos < static_cast<int>(history.size()) &&
                                                history[static_cast<size_t>(historyPos)] == mainStock));
        if (!same)
            history.push_back(mainStock);
        historyPos = static_cast<int>(history.size()) - 1;
    }
    // Covers one screen change only; the next ordinary one is recorded again.
    historyNavigating = 0;
}

// *handled starts true, so each return inside the switch claims the message. Only falling out of
// the switch sets it to false and leaves the message to the base.
LRESULT CComView::OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    if (screenKind == SK_INTRADAY && message != WM_COMMAND) {
        // The intraday replay's steps and section dates (its command 33294
        // goes through ToggleReplay).
        CUnit* const replayUnits[3] = {UnitAt(0), UnitAt(1), UnitAt(2)};
        LRESULT replayResult = 0;
        if (ZstReplayScreenMessage(GetSafeHwnd(), replayUnits, message, wParam, lParam, &replayResult))
            return replayResult;
    }
    switch (message) {
    case WM_SIZE: {
        const int w = static_cast<int>(lParam & 0xFFFF);
        const int h = static_cast<int>((lParam >> 16) & 0xFFFF);
        clientArea = RECT{0, 0, w, h};
        // A zero size lays nothing out, so the units keep their last rectangles. Mode 3 only
        // places them, and the painting comes from Invalidate.
        if (w > 0 && h > 0)
            LayoutUnits(3);
        PlaceHeaders();
        Invalidate();
        return 0;
    }
    case WM_CLOSE: {
        // The frame goes, and the view with it.
        QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        frame->close();
        return 0;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(wParam & 0xFFFF);
        if (OnViewCommand(id))
            return 0;
        if (id >= kTabCommandBase && id < kTabCommandBase + 10 && IsComposite()) {
            const int index = id - kTabCommandBase;
            if (index >= 8 && !IsBrokerVariant())
                return 0;
            // The other two parts of the code are kept: command 23281 is tab index 4, so screen
            // 0x20102 becomes 0x20502.
            ChangeScreen(screenKind | ScreenTabAt(index, screenKind)->tabCode | level2Variant);
            Invalidate();
            return 0;
        }
        // These commands switch between variants but do not open the column: with variant 0 they
        // pass on unhandled. Command 23293 selects variant 3.
        if (id >= kLevel2CommandBase && id < kLevel2CommandBase + 5 && IsComposite() && level2Variant) {
            ChangeScreen(screenKind | tabCode | (id - kLevel2CommandBase + 1));
            Invalidate();
            return 0;
        }
        break;
    }
    default:
        if (OnShowMessage(message, wParam, lParam))
            return 1;
        // A screen command that did nothing here.
        if (message == CVM_CHART_COMMAND)
            return 0;
        break;
    }
    *handled = false;
    return 0;
}

// Returns null when the bars cannot be made. The view deletes itself on closing, so a caller must
// not keep the pointer beyond that. Without a parent it gets a size before its units are built.
CComView* OpenComView()
{
    QWidget* parent = ViewHost::Get() ? ViewHost::Get()->ViewParent() : nullptr;
    auto* view = new CComView(parent);
    if (!view->OnCreate()) {
        delete view;
        return nullptr;
    }
    view->setAttribute(Qt::WA_DeleteOnClose);
    if (!parent)
        view->resize(1000, 600);
    view->OnInitialUpdate();
    view->show();
    return view;
}

void RegisterChartViewKinds()
{
    // The unit types are registered before the view kind, so they are known by the time a \"Com\"
    // view can be opened.
    RegisterChartUnits();
    ViewKinds().SetFactory("Com", [] { return OpenComView() != nullptr; });
}
