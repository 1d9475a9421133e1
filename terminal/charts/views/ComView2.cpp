// The custom layout view: construction, the unit factory, the slot test,
// the linkage groups, opening layouts, timers and quote replies.

#include "terminal/charts/views/ComView2.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/rank/ZhSortUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/CustomLayouts.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/view/ViewLookup.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/link/download/DataDownload.h"
#include "shared/quote/HqFraming.h"
#include "terminal/link/HqLink.h"
#include "terminal/link/HqProtocol.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QCloseEvent>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// The main frame's generic action (action 0: run function kind, number).
constexpr UINT kCom2GenericAction = 6400;

// False too when no UnitFrame is installed, so without a frame the timers are not held back on
// this ground.
bool Com2TimersQuiet() { return UnitFrame::Get() && UnitFrame::Get()->QuietHours(); }

// The types behind bits 0x40 and 0x80 of TestUnit. GetCurrentStock asks these units for a security
// of their own instead of taking the one of their group.
bool Com2ListLike(int type)
{
    return type == UT_HQGRID || type == UT_BIGVOL || type == UT_ZHSORT || type == UT_RADAR || type == UT_RMWARN;
}

CHqLink* Com2Link(int i) { return HostLink(i); }
// Tests for a missing link as well as a closed one, so a caller needs no null check of its own
// first.
bool Com2LinkUp(int i) { return Com2Link(i) && Com2Link(i)->IsConnected(); }

// Adds a security to one of the two snapshot lists.
void Com2AddKey(int number, std::vector<HqSecurityKey>* keys, std::vector<HqDsKey>* ids)
{
    CStockDataStore* store = StockStore();
    if (!store || number < 0)
        return;
    // Numbers from kExtNumberBase up index the extended records by the difference and go into ids;
    // the others go into keys. Each list has its own cap of kMaxRefreshItems, and a security over
    // the cap or without a record is dropped silently.
    if (number >= kExtNumberBase) {
        const StockRecord* r = store->GetExtStock(number - kExtNumberBase);
        if (!r || ids->size() >= kMaxRefreshItems)
            return;
        HqDsKey id{};
        id.market = r->market;
        std::memcpy(id.code, r->code, sizeof id.code);
        ids->push_back(id);
        return;
    }
    const StockRecord* r = store->GetStock(static_cast<int16_t>(number));
    if (!r || keys->size() >= kMaxRefreshItems)
        return;
    HqSecurityKey key{};
    key.market = r->market;
    // Six bytes and no terminator. RequestGroupQuotes compares the same six bytes when it looks
    // for duplicates, so the two lengths must stay equal.
    std::memcpy(key.code, r->code, 6);
    keys->push_back(key);
}

} // namespace

// One value shared by all layout views; callers read and set it through the reference. With 2,
// ShowStock reaches units of every group and not just those of the active one.
int& LayoutLinkage()
{
    static int linkage = 0;
    return linkage;
}

// The last second, by Com2Now, in which ShowStock still ignores requests. OpenLayout and the data
// refresh message set it.
int64_t& LayoutHoldUntil()
{
    static int64_t hold = 0;
    return hold;
}

// Empty by default, which makes Com2Now use the system time. A function stored here replaces that
// time for the hold of ShowStock.
std::function<int64_t()>& LayoutClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

static int64_t Com2Now()
{
    if (LayoutClock())
        return LayoutClock()();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

CComView2::CComView2(QWidget* parent) : CComBaseView(1, parent)
{
    setObjectName(QStringLiteral("ComView2"));
    setMouseTracking(true);
    BuildUnitKeywordMaps();
    // The map lives outside the view, so entries would outlast it; it is emptied here and again in
    // the destructor.
    UnitKindByCommand().clear();
    if (CStockDataStore* store = StockStore()) {
        // OpenLayout looks both numbers up again, so what is found here serves only until a layout
        // opens. Without a store the members keep their values.
        shIndexStock = store->GetNumberByCodeInMarket("999999", 1);
        szIndexStock = store->GetNumberByCodeInMarket("399001", 0);
    }
    activeSlot = -1;
}

CComView2::~CComView2()
{
    // The view leaves the registry before its units go, so nobody can find a half-dismantled view
    // there.
    ViewRegistry().RemoveView(this);
    ClearLayout();
    UnitKindByCommand().clear();
}

void CComView2::ClearLayout()
{
    // The tree nodes keep plain pointers to units, so they go before DeleteAllUnits. A drag in
    // progress ends here too, as its bar belongs to the layout being dropped.
    for (auto& n : m_nodes)
        n.reset();
    splitterBars.clear();
    stepList.clear();
    draggedBar = nullptr;
    dragging = 0;
    hoverBarDir = 0;
    DeleteAllUnits();
    std::fill(gridCategory.begin(), gridCategory.end(), -1);
    std::fill(gridBlock.begin(), gridBlock.end(), -1);
    std::fill(gridSettingsPending.begin(), gridSettingsPending.end(), 0);
}

// Finds the leaf by comparing unit pointers. Null for a slot out of range, a slot without a unit
// and a unit that no leaf holds.
SplitNode* CComView2::LeafOfSlot(int slot) const
{
    if (slot < 0 || slot >= kMaxUnits || !m_table.units[slot])
        return nullptr;
    for (const auto& n : m_nodes)
        if (n && n->IsLeaf() && n->data.unit == m_table.units[slot])
            return n.get();
    return nullptr;
}

// Each bit of flags is one condition and all the bits set must hold, so flags 0 accepts any slot
// in range. Example: 0x100855 is 0x100000 + 0x800 + 0x40 + 0x10 + 0x4 + 0x1, a unit that has an
// area, sits in a leaf not marked ungrouped, is not list-like, not empty, not hidden, and exists.
int CComView2::TestUnit(int slot, int flags)
{
    if (slot < 0 || slot >= kMaxUnits)
        return 0;
    CUnit* unit = m_table.units[slot];
    const int type = unitTypes[slot];
    // Empty takes both the type and style -1. A slot of type UT_NONE with another style therefore
    // passes 0x10 and 0x20 together.
    const bool empty = type == UT_NONE && unitStyles[slot] == -1;
    // Walks the nodes only when a leaf condition is asked. Without a leaf, all four bits 0x100 to
    // 0x800 fail, the opposites included.
    const SplitNode* leaf = (flags & 0xF00) ? LeafOfSlot(slot) : nullptr;
    const RECT& r = unitRects[slot];
    const bool area = r.right - r.left >= 1 && r.bottom - r.top >= 1;
    const int activeGroup = activeSlot >= 0 && activeSlot < kMaxUnits ? slotGroups[activeSlot] : -1;
    auto need = [flags](int bit, bool holds) { return !(flags & bit) || holds; };
    if (!need(0x1, unit != nullptr) || !need(0x2, unit == nullptr) || !need(0x4, !hiddenFlags[slot]) ||
        !need(0x8, hiddenFlags[slot] != 0) || !need(0x10, !empty) || !need(0x20, type == UT_NONE) ||
        !need(0x40, !Com2ListLike(type)) || !need(0x80, Com2ListLike(type)) ||
        !need(0x100, leaf && leaf->data.isControl) || !need(0x200, leaf && !leaf->data.isControl) ||
        !need(0x400, leaf && leaf->data.isUngrouped) || !need(0x800, leaf && !leaf->data.isUngrouped) ||
        !need(0x1000, slotGroups[slot] == activeGroup) || !need(0x2000, slotGroups[slot] != activeGroup) ||
        !need(0x100000, area) || !need(0x200000, !area))
        return 0;
    // Kept apart from the other conditions because GetCurrentStock may have to send a message to
    // the active unit.
    if (flags & 0x30000) {
        const int current = GetCurrentStock();
        if (!need(0x10000, current < kExtNumberBase) || !need(0x20000, current >= kExtNumberBase))
            return 0;
    }
    return 1;
}

int CComView2::BindUnit(CUnit* unit, int stockNumber)
{
    if (!unit)
        return 0;
    // A unit whose leaf is marked ungrouped keeps its own security: nothing is sent and the result
    // is 0.
    if (TestUnit(unit->slot, 0x400))
        return 0;
    // The cast to 16 unsigned bits keeps the sign from spreading; a stockNumber of -1 arrives as
    // 0xFFFF.
    unit->ProcessMsg(UM_BIND, static_cast<uint16_t>(stockNumber), 0);
    return 1;
}

void CComView2::CreateUnit(int stockNumber, int type, int style, int slot, CUnit** slotCell)
{
    if (!slotCell)
        return;
    // The old unit goes before any of the checks, and the cell is cleared with it, so each early
    // return below leaves a null cell and not a pointer to a deleted unit.
    delete *slotCell;
    *slotCell = nullptr;
    // UT_NONE with style -1 goes on and gets a unit, the empty one that PaintEmptyUnit draws.
    // UT_NONE with any other style leaves the slot without one.
    if (type == UT_NONE && style != -1)
        return;
    if (type != UT_NONE && !CustomLayoutBuildsType(type, ChartHasDS()))
        return;

    // The index minute charts are plain main minute charts of the index.
    const UnitCreateInfo info =
        CreateInfo(layoutIndex, slot, type, style == US_ZST_SHDP || style == US_ZST_SZDP ? 0 : style);
    CUnit* unit = ConstructUnit(type, info);
    *slotCell = unit;
    if (!unit)
        return;
    if (type == UT_HQGRID && LayoutGridUnits::Get())
        LayoutGridUnits::Get()->Attach(unit, style - US_HQGRID_FIRST, slot);

    // The four index styles override the security passed in, so such a chart shows its index
    // whatever the group holds.
    int bound = stockNumber;
    if (style == US_ZST_SHDP || style == US_FXT_SHDP)
        bound = shIndexStock;
    else if (style == US_ZST_SZDP || style == US_FXT_SZDP)
        bound = szIndexStock;
    BindUnit(unit, bound);
    // Unlike the fixed screens, every K-line unit of the layout gets them.
    if (type == UT_FXT)
        ApplyPendingKLine(unit);
}

// Null for anything but a grid, slot -1 included, so callers can pass the result of a failed
// search straight in.
CUnit* CComView2::GridAt(int slot) const
{
    return slot >= 0 && slot < kMaxUnits && m_table.units[slot] && unitTypes[slot] == UT_HQGRID ? m_table.units[slot]
                                                                                                 : nullptr;
}

// Groups 4 to 11 map to groupStock[0] to [7], so group 6 reads groupStock[2]. Groups 2 and 3 are
// bound to the two indexes; any other number falls back to the security of group 4.
int CComView2::GroupStockOf(int group) const
{
    if (group == 2)
        return shIndexStock;
    if (group == 3)
        return szIndexStock;
    if (group >= 4 && group <= 11)
        return groupStock[group - 4];
    return groupStock[0];
}

int CComView2::GetCurrentStock()
{
    if (activeSlot < 0 || activeSlot >= kMaxUnits || !m_table.units[activeSlot])
        return GroupStockOf(4);
    CUnit* unit = m_table.units[activeSlot];
    const int type = unitTypes[activeSlot];
    // List-like units answer with the security they hold themselves, grids by way of the grid
    // service and -1 without it. All other types share the security of their group.
    if (type == UT_HQGRID) {
        if (LayoutGridUnits::Get())
            return LayoutGridUnits::Get()->CurrentStock(unit);
        return -1;
    }
    if (type == UT_BIGVOL || type == UT_RADAR || type == UT_RMWARN || type == UT_ZHSORT)
        return unit->ProcessMsg(UM_GET_STOCK, 0, 0);
    return GroupStockOf(slotGroups[activeSlot]);
}

int CComView2::ShowStock(int s)
{
    CStockDataStore* store = StockStore();
    if (!store || s < 0 || !store->GetStock(static_cast<int16_t>(s)))
        return 0;
    // The bound is inclusive. If the first layout opens at second 100, the hold is 101: calls in
    // seconds 100 and 101 return 0, and 102 is the first that shows anything.
    if (Com2Now() <= LayoutHoldUntil())
        return 0;
    NewRequestGeneration();
    // The two masks differ only in 0x1000, same group as the active slot. Linkage 2 leaves it out,
    // so the security spreads over all groups.
    const int flags = LayoutLinkage() == 2 ? 0x100855 : 0x101855;
    // Only groups 4 to 11 remember a security; the index groups keep theirs.
    if (activeSlot >= 0 && activeSlot < kMaxUnits && slotGroups[activeSlot] >= 4 && slotGroups[activeSlot] <= 11)
        groupStock[slotGroups[activeSlot] - 4] = static_cast<int16_t>(s);
    auto bindAndPaint = [&](int slot) {
        BindUnit(m_table.units[slot], s);
        m_table.units[slot]->ProcessMsg(UM_PAINT, 1, 0);
    };
    // The active unit is served first, then the rest. When it fails the test, as a list-like unit
    // does by bit 0x40, the branch below binds the other matching units and counts them.
    if (TestUnit(activeSlot, flags)) {
        bindAndPaint(activeSlot);
        // Like the other loops over units, this one stops at the first null slot, so units must
        // fill the slots from 0 without gaps.
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (i != activeSlot && TestUnit(i, flags))
                bindAndPaint(i);
    } else {
        int shown = 0;
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (i != activeSlot && TestUnit(i, flags)) {
                bindAndPaint(i);
                ++shown;
            }
        // No unit of the layout could take the security, so it opens in a chart view instead.
        if (!shown) {
            const StockRecord* r = store->GetStock(static_cast<int16_t>(s));
            // The extra zero byte ends the string even when the code fills its whole field.
            char code[sizeof r->code + 1] = {};
            std::memcpy(code, r->code, sizeof r->code);
            OpenStockChartWithList(code, r->market, nullptr, 0, -1, nullptr);
        }
    }
    return 1;
}

int CComView2::HasStockUnit()
{
    // The range test relies on the order of the unit types from UT_ZST to UT_TICK; a type inserted
    // between them counts as a stock unit. Hidden units count too.
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (unitTypes[i] >= UT_ZST && unitTypes[i] <= UT_TICK)
            return 1;
    return 0;
}

int CComView2::HasFreeGrid() { return FirstTablessGrid() >= 0 ? 1 : 0; }

// The first grid without category tabs, or -1. Without the grid service each grid counts as having
// none.
int CComView2::FirstTablessGrid() const
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (CUnit* grid = GridAt(i))
            if (!LayoutGridUnits::Get() || !LayoutGridUnits::Get()->HasCategoryTabs(grid))
                return i;
    return -1;
}

// Hidden units do not count, so RequestGroupQuotes asks nothing for a group that has only hidden
// ones.
int CComView2::HasGroup(int group)
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
        if (!hiddenFlags[i] && slotGroups[i] == group)
            return 1;
    return 0;
}

int CComView2::EscapeActiveUnit()
{
    if (activeSlot < 0 || activeSlot >= kMaxUnits || !m_table.units[activeSlot] || hiddenFlags[activeSlot])
        return 0;
    // 27 is the Escape key. The unit's own answer goes back to the caller.
    return m_table.units[activeSlot]->ProcessMsg(UM_KEYDOWN, 27, 1);
}

void CComView2::OpenAnalysisOfActiveUnit()
{
    // Packs function kind 2 into the high word and the command into the low one: 501 is sent as (2
    // << 16) | 501 = 131573.
    auto run = [](int command) {
        if (HostMainWindow())
            SendMessage(HostMainWindow(), kCom2GenericAction, 0, static_cast<LPARAM>((2 << 16) | command));
    };
    CUnit* unit = activeSlot >= 0 && activeSlot < kMaxUnits ? m_table.units[activeSlot] : nullptr;
    if (!unit || unitTypes[activeSlot] != UT_FXT || hiddenFlags[activeSlot]) {
        run(501);
        return;
    }
    // SendMessage returns once the message is handled, so 300 has run before the period command
    // follows.
    run(300);
    // Indexed by the unit's period; period 7, for example, sends 801. Period 4 has no command: its
    // 0 is a filler that the test below never sends.
    static const int kCommandOfPeriod[12] = {802, 803, 804, 805, 0, 808, 809, 801, 806, 810, 811, 812};
    // With 4 as the default, a unit that is not a CFxtUnit sends no period command.
    int period = 4;
    if (auto* kline = dynamic_cast<CFxtUnit*>(unit))
        period = kline->period;
    if (period >= 0 && period <= 11 && period != 4)
        run(kCommandOfPeriod[period]);
}

int CComView2::StepGroupStock(int s, bool next)
{
    if (activeSlot < 0 || activeSlot >= kMaxUnits)
        return 0;
    const int g = slotGroups[activeSlot];
    // Groups below 4 have no security to step through, so the result is 0.
    if (g < 4)
        return 0;
    const int d = next ? 1 : -1;
    auto stepRows = [&](CUnit* grid, int* out) {
        if (!LayoutGridUnits::Get())
            return false;
        const std::vector<int16_t> rows = LayoutGridUnits::Get()->Rows(grid);
        const int n = static_cast<int>(rows.size());
        for (int i = 0; i < n; ++i)
            if (rows[static_cast<size_t>(i)] == s) {
                *out = rows[static_cast<size_t>(((i + d) % n + n) % n)];
                return true;
            }
        return false;
    };
    int result = 0;
    const int last = g >= 4 && g <= 11 ? groupLastSlot[g - 4] : -1;
    // The grid noted for the group decides the order. If s is not among its rows, the step goes by
    // the store's order at the end and no other list is tried.
    if (last >= 0 && last <= 7 && GridAt(last)) {
        if (stepRows(GridAt(last), &result))
            return result;
    } else {
        // 8341 is 0x2095: an existing, visible, non-empty, list-like unit of a group other than
        // the active one. The first pass also wants a control leaf (256); the second takes any
        // such unit. A list that is no grid is passed over by GridAt below.
        int list = -1;
        for (int i = 0; list < 0 && i < kMaxUnits && m_table.units[i]; ++i)
            if (TestUnit(i, 8341) && TestUnit(i, 256))
                list = i;
        for (int i = 0; list < 0 && i < kMaxUnits && m_table.units[i]; ++i)
            if (TestUnit(i, 8341))
                list = i;
        if (GridAt(list) && stepRows(GridAt(list), &result))
            return result;
    }
    CStockDataStore* store = StockStore();
    const int n = store ? store->GetStockCount(10) : 0;
    if (n <= 0)
        return 0;
    // The store's own order, wrapped at both ends: with 3000 securities, stepping back from 0
    // gives 2999.
    return ((s + d) % n + n) % n;
}

void CComView2::RequestGroupQuotes()
{
    CHqProtocol* proto = HqProtocol();
    // The main link must be up and no download running. The timer that calls this leaves the
    // download test to it.
    if (!proto || !Com2LinkUp(0) || DownloadFlags().downloading)
        return;
    std::vector<HqSecurityKey> keys;
    std::vector<HqDsKey> ids;
    keys.reserve(kMaxRefreshItems);
    for (int g = 4; g <= 11; ++g) {
        if (!HasGroup(g))
            continue;
        const int s = groupStock[g - 4];
        const size_t before = keys.size();
        Com2AddKey(s, &keys, &ids);
        // The size tells whether the key was really added. Without a record, or with the list
        // full, the underlying securities are not asked either.
        if (keys.size() > before && s < kExtNumberBase) {
            HqSecurityKey extra[kMaxRefreshItems];
            const int n = CollectUnderlying(s, extra, 0);
            for (int i = 0; i < n && keys.size() < kMaxRefreshItems; ++i)
                keys.push_back(extra[i]);
        }
    }
    if (HasGroup(2) && keys.size() < kMaxRefreshItems)
        Com2AddKey(shIndexStock, &keys, &ids);
    if (HasGroup(3) && keys.size() < kMaxRefreshItems)
        Com2AddKey(szIndexStock, &keys, &ids);
    for (int i = 0; i < kMaxUnits && m_table.units[i] && keys.size() < kMaxRefreshItems; ++i) {
        // 85 is 0x55: existing, visible, non-empty and not list-like. This pass picks up units
        // that show something other than the group securities and the indexes.
        if (!TestUnit(i, 85))
            continue;
        const int own = m_table.units[i]->ProcessMsg(UM_GET_STOCK, 0, 0);
        if (own < 0 || own == shIndexStock || own == szIndexStock ||
            std::find(std::begin(groupStock), std::end(groupStock), own) != std::end(groupStock))
            continue;
        // Catches a security that is already in keys, either as an underlying one or from an
        // earlier unit with the same security.
        const bool dup = own < kExtNumberBase && std::any_of(keys.begin(), keys.end(), [&](const HqSecurityKey& k) {
            const StockRecord* r = StockStore()->GetStock(static_cast<int16_t>(own));
            return r && k.market == r->market && std::memcmp(k.code, r->code, 6) == 0;
        });
        if (!dup)
            Com2AddKey(own, &keys, &ids);
    }
    if (keys.empty() && ids.empty())
        return;
    QuoteRequest req = UnitQuoteRequest(0);
    req.routing = kRefreshRouting;
    req.mode = kRequestModeAuto;
    if (!keys.empty())
        proto->ReqMultiQuote(req, keys.data(), static_cast<int>(keys.size()));
    // Only link 0 was tested at the top, so extended securities need this test of link 1. When it
    // is down they are left out and the others still go.
    if (!ids.empty() && Com2LinkUp(1))
        proto->ReqDsMultiQuote(req, ids.data(), static_cast<int>(ids.size()));
}

void CComView2::RepaintUnits(bool all, int group)
{
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        if (!all && slotGroups[i] != group)
            continue;
        // 0x100005 asks for an existing, visible unit with an area. It leaves out 0x10 on purpose,
        // so that empty units reach PaintEmptyUnit below.
        if (!TestUnit(i, 0x100005))
            continue;
        if (unitTypes[i] == UT_NONE && unitStyles[i] == -1)
            PaintEmptyUnit(i);
        else if (unitTypes[i] == UT_HQGRID && LayoutGridUnits::Get())
            LayoutGridUnits::Get()->AutoRefresh(m_table.units[i]);
        else
            m_table.units[i]->ProcessMsg(UM_PAINT, 1, 0);
    }
}

void CComView2::AutoPageGroups()
{
    CStockDataStore* store = StockStore();
    if (!store)
        return;
    const int n = store->GetStockCount(10);
    const int ext = store->GetExtCount();
    // All eight groups move on, shown or not, each within its own number range.
    for (int g = 0; g < 8; ++g) {
        int s = groupStock[g];
        if (s >= kExtNumberBase) {
            if (!ChartHasDS())
                continue;
            // The last extended security wraps to the first: with 20 of them, kExtNumberBase + 19
            // goes back to kExtNumberBase. Without extended quotes such a group stands still.
            s = s + 1 >= kExtNumberBase + ext ? kExtNumberBase : s + 1;
        } else {
            s = n > 0 && s + 1 >= n ? 0 : s + 1;
        }
        groupStock[g] = static_cast<int16_t>(s);
    }
    // The groups have already moved on here; without the link only binding and painting are
    // skipped.
    if (!Com2LinkUp(0))
        return;
    for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
        // The mask has no 0x1000, so units of every group pass, not just those of the active one.
        if (!TestUnit(i, 0x100855))
            continue;
        const int g = slotGroups[i];
        if (g >= 4 && g <= 11) {
            int s = groupStock[g - 4];
            // A unit of this style follows the reference index of the group's security, not the
            // security itself. Extended numbers are bound as they are.
            if (unitStyles[i] == US_ZST_GPZS && s < kExtNumberBase)
                s = GetReferenceIndex(static_cast<int16_t>(s));
            BindUnit(m_table.units[i], s);
        }
        m_table.units[i]->ProcessMsg(UM_PAINT, 1, 0);
    }
}

void CComView2::OnTimer(UINT_PTR id)
{
    const bool downloading = DownloadFlags().downloading;
    const bool quiet = Com2TimersQuiet();
    // Passes the timer id on unchanged, so a unit can tell the timers apart. Hidden units get
    // none.
    auto toType = [this](bool (*match)(int), UINT_PTR timer) {
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (!hiddenFlags[i] && match(unitTypes[i]))
                m_table.units[i]->ProcessMsg(UM_TIMER, static_cast<uint32_t>(timer), 0);
    };
    switch (id) {
    case 1:
    case 2:
        // These two go on in quiet hours, but only while this view is the current one.
        if (ViewRegistry().m_currentView == this && !downloading)
            toType([](int t) { return t == UT_HQGRID; }, id);
        return;
    case 4369:
    case 4370:
    case 4371:
    case 4372:
        if (!quiet && !downloading)
            toType([](int) { return true; }, id);
        return;
    case 8738:
        if (!autoPage || downloading)
            return;
        // Automatic paging ends for good once another view is current; coming back does not resume
        // it.
        if (ViewRegistry().m_currentView != this) {
            autoPage = 0;
            return;
        }
        AutoPageGroups();
        return;
    case 13107:
        if (!quiet)
            RequestGroupQuotes();
        return;
    case 17476:
        if (UnitFrame::Get() && UnitFrame::Get()->HasInfoHost() && !quiet && !downloading)
            toType([](int t) { return t == UT_ZST; }, id);
        return;
    case 21845:
        if (!quiet && !downloading)
            toType([](int t) { return t == UT_BIGVOL || t == UT_RADAR || t == UT_RMWARN; }, id);
        return;
    case 26214:
        if (!quiet && !downloading)
            toType([](int t) { return t == UT_ZHSORT; }, id);
        return;
    default:
        return;
    }
}

void CComView2::OnInitialUpdate()
{
    CComBaseView::OnInitialUpdate();
    ViewRegistry().AddView("定制版面", this);
    const std::string& start = UserSettings().UserDef_CudPad;
    // An empty setting or an unknown name gives -1, and the view then starts without a layout.
    const int index = start.empty() ? -1 : FindCustomLayoutIndex(start.c_str());
    if (index >= 0)
        SendMessage(GetSafeHwnd(), kMsgOpenLayout, static_cast<WPARAM>(index), 0);
}

void CComView2::OnActivateView(bool activate)
{
    CViewRegistry& reg = ViewRegistry();
    reg.SetActiveView(activate ? TRUE : FALSE, this);
    if (!activate) {
        // Lets go of the mouse so that a drag does not run on in a view that is no longer active.
        ReleaseCapture();
        PostMessage(GetSafeHwnd(), CVM_LEAVE_MODES, 1, 0);
    } else if (HostMainWindow()) {
        SendMessage(HostMainWindow(), CVM_ANNOUNCE_KIND, 12, 0);
    }
    // Posted, so grids with a pending refresh are served after the present message is done.
    PostMessage(GetSafeHwnd(), 4054, 0, 0);
}

void CComView2::ActivateFrame(int nCmdShow)
{
    CComBaseView::ActivateFrame(nCmdShow);
    // Skipped when the base call has already made this view current, which avoids announcing it
    // twice.
    if (ViewRegistry().m_currentView != this)
        OnActivateView(true);
}

void CComView2::UpdateTitle()
{
    const std::string title = editMode ? std::string("正在设置...") : displayName;
    ViewRegistry().SetViewTitle(title.c_str(), this);
    const std::string caption = std::string("定制版面-") + title;
    // Inside an MDI area the caption belongs to the surrounding subwindow; otherwise the view
    // carries it itself.
    QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
    frame->setWindowTitle(plat::DecodeText(CP_BIG5, ConvertText(caption.c_str())));
}

void CComView2::OpenLayout(int n, int force)
{
    LayoutHoldUntil() = Com2Now() + (layoutIndex == -1 ? 1 : 0);
    // Must run while displayName and fileTitle still belong to the layout being left; both are
    // reassigned below.
    if (editMode && (displayName == "tmp" || fileTitle == "tmp") && n != layoutIndex)
        RenameLayout();
    // Stands after the hold is set, so asking for the layout already open still renews the hold.
    if (n == layoutIndex && !force)
        return;
    if (CStockDataStore* store = StockStore()) {
        shIndexStock = store->GetNumberByCodeInMarket("999999", 1);
        szIndexStock = store->GetNumberByCodeInMarket("399001", 0);
    }
    // Saves the outgoing layout while its tree and units exist; ClearLayout removes them next.
    if (!fileTitle.empty())
        WriteLayout(-1);
    ClearLayout();
    NewRequestGeneration();
    editMode = 1;
    activeSlot = -1;
    layoutIndex = n;
    const std::vector<CustomLayoutEntry>& list = CustomLayoutList();
    if (n == kLayoutNewBlank) {
        displayName = fileTitle = "tmp";
    } else {
        editMode = 0;
        if (n >= 0 && n < static_cast<int>(list.size())) {
            const CustomLayoutEntry& e = list[static_cast<size_t>(n)];
            // An entry without a file title is read from a file named by its title.
            fileTitle = e.fileTitle.empty() ? e.title : e.fileTitle;
            displayName = list[static_cast<size_t>(n)].name;
        } else {
            fileTitle = displayName = "tmp";
        }
    }
    if (ReadLayout(fileTitle.c_str())) {
        LayoutAll(1);
        UpdateTitle();
        activeSlot = 0;
        hoverSlot = -1;
        Invalidate();
        return;
    }
    activeSlot = 0;
    hoverSlot = -1;
    // A missing file starts a new blank layout, which opens 1208 itself;
    // a missing template would come back here without end.
    if (n != kLayoutNewBlank)
        NewBlankLayout();
    else
        UpdateTitle();
}

void CComView2::closeEvent(QCloseEvent* event)
{
    if (!editMode) {
        // The flag is up only during this call, so FinishEditing can tell a closing window from
        // its other callers.
        closing = 1;
        FinishEditing(-1);
        closing = 0;
    }
    CComBaseView::closeEvent(event);
}

void CComView2::OnQuoteReply(int linkIndex, const HqReplyHeader& header, const uint8_t* body, int length)
{
    if (linkIndex >= 0 && linkIndex <= 1 && Com2Link(linkIndex)) {
        CHqLink* link = Com2Link(linkIndex);
        // The header is read afresh from the link's own area; the one passed in goes only to the
        // base call.
        const HqReplyHeader h = ReadHqReplyHeader(link->headerArea());
        int16_t slot = -1, window = 0;
        SplitOwnerId(h.routing, &slot, &window);
        const bool gridReply = (linkIndex == 1 && window == 100) || (linkIndex == 0 && window == 99);
        // A reply whose tag is 0 or not the current one is not parsed into a grid, so answers to
        // superseded requests cannot overwrite newer rows.
        if (gridReply && h.tag != 0 && h.tag == currentTag) {
            if (CUnit* grid = GridAt(slot))
                if (LayoutGridUnits::Get())
                    LayoutGridUnits::Get()->ParseReply(grid, linkIndex);
            link->OnGridReply(h.mode);
        }
    }
    // The base class gets every reply, those a grid has just parsed included.
    CComBaseView::OnQuoteReply(linkIndex, header, body, length);
}

LRESULT CComView2::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The three ids are held in the globals; the test for 0 keeps message 0 from matching one that
    // is not set.
    if (message != 0 && (message == AppGlobals().msgSendMine || message == AppGlobals().msgReReadGgbw ||
                         message == AppGlobals().msgReqFlzl)) {
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if ((unitTypes[i] == UT_ZST || unitTypes[i] == UT_FXT) && TestUnit(i, 21))
                m_table.units[i]->ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    }
    return CComBaseView::OnMessage(message, wParam, lParam);
}

LRESULT CComView2::OnViewMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = true;
    // Grids come first: what RouteToGrid takes never reaches the cases below.
    if (RouteToGrid(message, wParam, lParam))
        return 0;
    switch (message) {
    case WM_SIZE: {
        const int w = static_cast<int>(lParam & 0xFFFF);
        const int h = static_cast<int>((lParam >> 16) & 0xFFFF);
        // A window without room gives each unit an empty place, but clientArea and the tree keep
        // the last usable size. Width travels in the low word and height in the high one.
        if (w <= 0 || h <= 0) {
            for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i) {
                unitRects[i] = RECT{0, 0, w, h};
                m_table.units[i]->ProcessMsg(UM_PLACE, static_cast<uint32_t>(1 << 16),
                                             static_cast<uint32_t>(w | h << 16));
                m_table.units[i]->ProcessMsg(UM_PAINT, 0, 0);
            }
            return 0;
        }
        clientArea = RECT{0, 0, w, h};
        LayoutAll(3);
        return 0;
    }
    case kMsgOpenLayout:
        OpenLayout(static_cast<int>(wParam), lParam != 0 ? 1 : 0);
        return 0;
    case kMsgDataRefreshed:
        for (int i = 0; i < 2; ++i)
            if (Com2Link(i))
                Com2Link(i)->SetReadyAndIdle();
        NewRequestGeneration();
        // Shortens a running hold to the present second.
        LayoutHoldUntil() = Com2Now();
        RepaintUnits(true, 0);
        return 0;
    case 4054:
        if (LayoutGridUnits::Get() && LayoutGridUnits::Get()->TakePendingRefresh()) {
            for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
                if (GridAt(i))
                    m_table.units[i]->ProcessMsg(4054, 0, 0);
        }
        return 0;
    case 2132:
    case 2139: {
        const std::string& start = UserSettings().UserDef_CudPad;
        const int index = start.empty() ? -1 : FindCustomLayoutIndex(start.c_str());
        // Force 1 reads the start layout again even when it is the one already open.
        if (index >= 0)
            OpenLayout(index, 1);
        return 0;
    }
    case 2129:
    case 2130:
        if (CUnit* grid = GridAt(static_cast<int>(lParam)))
            grid->ProcessMsg(message, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
        return 0;
    case 6041:
        for (int i = 0; i < kMaxUnits && m_table.units[i]; ++i)
            if (CUnit* grid = GridAt(i))
                if (!LayoutGridUnits::Get() || !LayoutGridUnits::Get()->HasCategoryTabs(grid)) {
                    if (LayoutGridUnits::Get())
                        LayoutGridUnits::Get()->BuildTabs(grid, 0);
                    // The rectangle is unchanged; the call makes the grid arrange itself again now
                    // that it has tabs.
                    ResizeUnit(i, unitRects[i], 1);
                }
        return 0;
    case WM_DESTROY:
        if (!editMode)
            FinishEditing(-1);
        return 0;
    case WM_CLOSE: {
        QWidget* frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        frame->close();
        return 0;
    }
    case CVM_CHART_COMMAND:
        return OnScreenSwitch(static_cast<int>(wParam)) ? 1 : 0;
    case WM_COMMAND:
        // A command the layout does not take leaves the switch, and handled goes back to false for
        // the caller.
        if (OnLayoutCommand(static_cast<UINT>(wParam & 0xFFFF)))
            return 0;
        break;
    default:
        break;
    }
    *handled = false;
    return 0;
}

CComView2* OpenComView2()
{
    QWidget* parent = ViewHost::Get() ? ViewHost::Get()->ViewParent() : nullptr;
    auto* view = new CComView2(parent);
    // Qt deletes the view when it closes, so the pointer returned here is not the caller's to
    // delete and must not be used after that.
    view->setAttribute(Qt::WA_DeleteOnClose);
    if (!parent)
        view->resize(1000, 600);
    view->OnInitialUpdate();
    view->show();
    return view;
}

bool CComView2::TakeChosen(const StockRecord* security, bool extended)
{
    if (!security || !CanSwitchStock())
        return false;
    CStockDataStore* store = StockStore();
    // The code may fill its field without a terminator, so its length is bounded by the field.
    const std::string code(security->code, strnlen(security->code, sizeof security->code));
    // Extended securities are found by their record, the others by code and market. Without a
    // store the number is -1.
    const int number = !store ? -1
                       : extended ? store->GetNumberOf(security)
                                  : store->GetNumberByCodeInMarket(code.c_str(), security->market);
    SwitchToStock(number);
    // True says the choice was taken here, whatever number the lookup gave.
    return true;
}
