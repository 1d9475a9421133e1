// The unit base: its fields, placing, binding and the date, and the type and
// style vocabulary with the keyword maps and both factories.

#include "tests/terminal/charts/ChartTestSupport.h"

#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/market/MarketCache.h"

#include <cstring>
#include <string>

namespace {

using charttest::ChartFixture;
using charttest::RecordingUnit;

class UnitBase : public ChartFixture {
protected:
    UnitCreateInfo Info(int slot = 3)
    {
        UnitCreateInfo info;
        info.ownerValue = 0x20100;
        info.unitTable = &table;
        info.slot = slot;
        info.type = UT_HQ;
        info.style = 701;
        info.inCustomLayout = 1;
        return info;
    }
    UnitTable table;
};

TEST_F(UnitBase, NewUnitCopiesItsCreateWordsAndStartsUnbound)
{
    const UnitCreateInfo info = Info();
    CUnit unit(&info);
    EXPECT_EQ(unit.ownerValue, 0x20100);
    EXPECT_EQ(unit.unitTable, &table);
    EXPECT_EQ(unit.slot, 3);
    EXPECT_EQ(unit.style, 701);
    EXPECT_EQ(unit.inCustomLayout, 1);
    EXPECT_EQ(unit.createReserved, 0);
    EXPECT_EQ(unit.stockNo, -1);
    EXPECT_EQ(unit.stock, nullptr);
    EXPECT_EQ(unit.priceDecimals, 2);
    EXPECT_EQ(unit.isShare, 1);
    EXPECT_EQ(unit.indexFamily, -1);
    EXPECT_EQ(unit.historyDate, 0);
    EXPECT_EQ(unit.rect.right, 0);
    EXPECT_EQ(unit.clientRect.bottom, 0);
    // Messages no layer knows are not handled.
    EXPECT_EQ(unit.ProcessMsg(12345, 1, 2), 0);
    EXPECT_EQ(unit.ProcessMsg(UM_PAINT, 1, 0), 0);
}

TEST_F(UnitBase, PlacingUnpacksPositionAndSize)
{
    const UnitCreateInfo info = Info();
    CUnit unit(&info);
    struct Case {
        uint32_t wParam, lParam;
        RECT rect;
    } cases[] = {
        {MAKELONG(812, 399), MAKELONG(188, 183), {812, 399, 1000, 582}},
        {MAKELONG(10, 20), 0x0032FFFFu, {10, 20, 29, 39}}, // a packed 0xFFFF: 19 x 19
        {MAKELONG(10, 20), 0xFFFF0032u, {10, 20, 29, 39}},
        {MAKELONG(0, 0), MAKELONG(0, 0), {0, 0, 0, 0}},
        {MAKELONG(19000, 0), MAKELONG(1000, 600), {19000, 0, 20000, 600}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.ProcessMsg(UM_PLACE, c.wParam, c.lParam), 1);
        EXPECT_EQ(unit.rect.left, c.rect.left);
        EXPECT_EQ(unit.rect.top, c.rect.top);
        EXPECT_EQ(unit.rect.right, c.rect.right);
        EXPECT_EQ(unit.rect.bottom, c.rect.bottom);
        EXPECT_EQ(unit.clientRect.left, 0);
        EXPECT_EQ(unit.clientRect.right, c.rect.right - c.rect.left);
        EXPECT_EQ(unit.clientRect.bottom, c.rect.bottom - c.rect.top);
    }
}

TEST_F(UnitBase, BindingFallsBackAndSetsTheKindFlags)
{
    // An index of the Shanghai table under the code "000300".
    const int16_t csi = 100 + 5;
    StockRecord* record = store->GetStock(csi);
    ASSERT_NE(record, nullptr);
    std::memcpy(record->code, "000300", 7);
    const int16_t share = Number("600000", 1);
    const int16_t sz = Number("399001", 0);
    const int16_t sh = Number("999999", 1);
    ASSERT_GE(share, 0);

    struct Case {
        uint32_t wParam;
        int stockNo;
        int isIndex, isCsi300, family, isShare, isExtended, decimals;
    } cases[] = {
        {0xFFFF, -1, 0, 0, -1, 1, 0, 2},                 // -1: unbound
        {0xFFFE, -1, 0, 0, -1, 1, 0, 2},                 // other negatives too
        {static_cast<uint32_t>(9000), 14, -1, -1, -2, -1, 0, 2}, // unknown share: security 14
        {0x12340000u + static_cast<uint16_t>(share), share, 0, 0, -1, 1, 0, 2}, // high bits ignored
        {static_cast<uint16_t>(csi), csi, 1, 1, 2, -1, 0, 2},
        {static_cast<uint16_t>(sz), sz, 1, 0, 1, -1, 0, 2},
        {static_cast<uint16_t>(sh), sh, 1, 0, 0, -1, 0, 2},
        {10005, 10005, 0, 0, -1, 1, 1, -1},
        {19999, 10000, 0, 0, -1, 1, 1, -1},              // unknown extended: 10000
        {0x7FFF, 10000, 0, 0, -1, 1, 1, -1},
    };
    const UnitCreateInfo info = Info();
    CUnit unit(&info);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        EXPECT_EQ(unit.ProcessMsg(UM_BIND, c.wParam, 0), 1);
        EXPECT_EQ(unit.stockNo, c.stockNo);
        EXPECT_EQ(unit.ProcessMsg(UM_GET_STOCK, 0, 0), c.stockNo);
        if (c.isIndex >= 0) {
            EXPECT_EQ(unit.isIndex, c.isIndex);
        }
        if (c.isCsi300 >= 0) {
            EXPECT_EQ(unit.isCsi300, c.isCsi300);
        }
        if (c.family >= -1) {
            EXPECT_EQ(unit.indexFamily, c.family);
        }
        EXPECT_EQ(unit.isExtended, c.isExtended);
        if (c.isShare >= 0) {
            EXPECT_EQ(unit.isShare, c.isShare);
        }
        if (c.decimals >= 0) {
            EXPECT_EQ(unit.priceDecimals, c.decimals);
        }
        EXPECT_EQ(unit.stock == nullptr, c.stockNo == -1);
        if (c.stockNo >= 0 && c.stockNo < kExtNumberBase) {
            const TradeSessions& want = unit.market == 0 ? TradeClock().shenzhen : TradeClock().shanghai;
            EXPECT_EQ(std::memcmp(&unit.sessions, &want, sizeof want), 0);
        }
    }
    // A share is neither an index nor of the CSI family.
    unit.ProcessMsg(UM_BIND, static_cast<uint16_t>(share), 0);
    EXPECT_EQ(unit.isIndex, 0);
    EXPECT_EQ(unit.isCsi300, 0);
    EXPECT_EQ(unit.market, 1);
}

TEST_F(UnitBase, ExtendedNumberWithoutExtendedRecordsStaysUnbound)
{
    marketgen::Options o = charttest::MarketOptions();
    o.extCount = 0;
    qortest::TempFolder bare;
    ASSERT_TRUE(marketgen::WriteFolder(bare.winPath(), marketgen::Generate(o), o));
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(bare.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    ASSERT_EQ(store->GetExtStock(0), nullptr);
    const UnitCreateInfo info = Info();
    CUnit unit(&info);
    unit.ProcessMsg(UM_BIND, 10003, 0);
    EXPECT_EQ(unit.stockNo, -1);
    EXPECT_EQ(unit.stock, nullptr);
    EXPECT_EQ(unit.isExtended, 0);
    EXPECT_EQ(unit.priceDecimals, 2);
}

TEST_F(UnitBase, TheTablesDataDateMeansLive)
{
    const UnitCreateInfo info = Info();
    CUnit unit(&info);
    EXPECT_EQ(unit.ProcessMsg(UM_SET_DATE, 20261210, 0), 1);
    EXPECT_EQ(unit.ProcessMsg(UM_GET_DATE, 0, 0), 20261210);
    unit.ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(TableState().dataDate), 0);
    EXPECT_EQ(unit.ProcessMsg(UM_GET_DATE, 0, 0), 0);
}

TEST(UnitVocabulary, TypesStylesAndKeywordMaps)
{
    EXPECT_STREQ(UnitTypeKeyword(UT_ZST), "ZST_UNIT");
    EXPECT_STREQ(UnitTypeKeyword(UT_HYCJ), "HYCJ_UNIT");
    for (int none : {14, 17, 18, 19, 23, 29, 37, -2})
        EXPECT_EQ(UnitTypeKeyword(none), nullptr) << none;
    EXPECT_STREQ(UnitStyleKeyword(819), "HQGRID_SZCY");
    EXPECT_STREQ(UnitStyleKeyword(103), "FXT_SZDP");
    EXPECT_EQ(UnitStyleKeyword(820), nullptr);

    // More than 64 extended markets and a name longer than the room: the
    // list stops at 64 and the long name is cut, nothing written past.
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i)
        names.push_back("M" + std::to_string(i));
    names[1] = std::string(80, 'X');
    std::vector<const char*> list;
    for (const auto& n : names)
        list.push_back(n.c_str());
    BuildUnitKeywordMaps(list.data(), static_cast<int>(list.size()));
    const UnitKeywordMaps& m = UnitKeywords();
    EXPECT_EQ(m.types.size(), 26u);
    EXPECT_EQ(m.types.at("RMWARN_UNIT"), 22);
    EXPECT_EQ(m.extStyleCount, 64);
    EXPECT_EQ(m.styles.size(), 40u + 64u);
    EXPECT_EQ(m.styles.at("HQGRID_M0"), 832);
    EXPECT_EQ(m.styles.at("HQGRID_M63"), 832 + 63);
    EXPECT_EQ(m.styles.count("HQGRID_M64"), 0u);
    EXPECT_EQ(std::strlen(m.extStyleNames[1]), 63u);
    EXPECT_EQ(m.styles.at(m.extStyleNames[1]), 833);

    // Rebuilding clears what was there; by default the extended-market table.
    ExtMarkets().count = 1;
    std::snprintf(ExtMarkets().records[0].name, sizeof ExtMarkets().records[0].name, "%s", "HK");
    BuildUnitKeywordMaps();
    EXPECT_EQ(m.extStyleCount, 1);
    EXPECT_EQ(m.styles.at("HQGRID_HK"), 832);
    EXPECT_EQ(m.styles.count("HQGRID_M0"), 0u);
    ExtMarkets().count = 0;
}

class Factories : public ChartFixture {};

TEST_F(Factories, FixedScreenRowsPerTypeAndStyle)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    const int16_t s = Number("600000", 1);
    // Types the fixed screens do not build leave the slot empty; the type
    // number is still recorded.
    for (int type : {5, 8, 13, 15, 22, 12, 10, 14, 40}) {
        view->CreateUnit(4, s, type, 0);
        EXPECT_EQ(view->UnitAt(4), nullptr) << type;
        EXPECT_EQ(view->unitTypes[4], type);
    }
    for (int type : {0, 1, 2, 3, 4, 6, 7, 9, 11, 16, 20, 21, 30, 31, 32, 33, 34, 35, 36}) {
        view->CreateUnit(4, s, type, 7);
        auto* unit = dynamic_cast<CPlaceholderUnit*>(view->UnitAt(4));
        ASSERT_NE(unit, nullptr) << type;
        EXPECT_EQ(unit->type(), type);
        EXPECT_EQ(unit->stockNo, s);
        EXPECT_EQ(unit->style, 7);
        EXPECT_EQ(unit->ownerValue, view->screenCode);
        EXPECT_EQ(unit->inCustomLayout, 0);
        EXPECT_EQ(unit->unitTable, &view->unitTable());
    }
    // The head of the quote column follows the user's wish for the column.
    view->rightColumnWanted = 0;
    view->CreateUnit(1, s, UT_HQ, 0);
    EXPECT_EQ(view->hiddenFlags[1], 1);
    view->CreateUnit(1, s, UT_LOWHQ, 0);
    EXPECT_EQ(view->hiddenFlags[1], 0);
    view->CreateUnit(2, s, UT_HQ, 0);
    EXPECT_EQ(view->hiddenFlags[2], 0);
}

TEST_F(Factories, DailyListReplacesExactlyOneTradeList)
{
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->dailyListOnce = 1;
    view->CreateUnit(2, 0, UT_TICK, 301);
    EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(view->UnitAt(2))->type(), UT_KLIST);
    EXPECT_EQ(view->unitTypes[2], UT_KLIST);
    EXPECT_EQ(view->dailyListOnce, 0);
    view->CreateUnit(2, 0, UT_TICK, 301);
    EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(view->UnitAt(2))->type(), UT_TICK);
}

TEST_F(Factories, PendingKLineValuesGoToTheNextKLineUnitOnce)
{
    ASSERT_EQ(InitCalcEngine(), 1);
    const int volNumber = GetCalcEngine()->GetIndexNo(0, "VOL-QOR");
    ASSERT_GE(volNumber, 0);
    charttest::RecordTypes({UT_FXT});
    auto view = MakeView(1000, 600);
    ASSERT_TRUE(view);
    view->pendingPeriod = 5;
    view->pendingIndicator = 312;
    view->CreateUnit(0, 0, UT_ZST, 0); // not a K-line unit: kept
    EXPECT_EQ(view->pendingIndicator, 312);
    view->CreateUnit(0, 0, UT_FXT, 100);
    auto* kline = static_cast<RecordingUnit*>(view->UnitAt(0));
    EXPECT_EQ(kline->Count(UM_PENDING_PERIOD, 5), 1);
    EXPECT_EQ(kline->Count(UM_PENDING_INDEX, static_cast<uint32_t>(volNumber)), 1);
    EXPECT_EQ(view->pendingPeriod, -1);
    EXPECT_EQ(view->pendingIndicator, -1);
    view->CreateUnit(0, 0, UT_FXT, 100);
    EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_PERIOD), 0);

    // A name the engine does not know sends no 2250; numbers outside the list neither.
    for (int pending : {300, 323}) {
        view->pendingIndicator = pending;
        view->CreateUnit(0, 0, UT_FXT, 100);
        EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_INDEX), 0);
    }
    DeleteCalcEngine();
    view->pendingIndicator = 301;
    view->CreateUnit(0, 0, UT_FXT, 100);
    EXPECT_EQ(static_cast<RecordingUnit*>(view->UnitAt(0))->Count(UM_PENDING_INDEX), 0);
}

TEST_F(Factories, CustomLayoutRows)
{
    TableState().extMarketOn = false; // no extended markets: no broker seats
    CComView2 view;
    view.layoutIndex = 77;
    const int16_t s = Number("600000", 1);
    CUnit** cells = view.unitTable().units;
    struct Case {
        int type, style;
        bool built;
        int storedStyle;
        int16_t bound;
    } cases[] = {
        {UT_FSB, 500, true, 500, s},
        {UT_HQGRID, 803, true, 803, s},
        {UT_ZHSORT, 0, true, 0, s},
        {UT_RADAR, 0, true, 0, s},
        {UT_RMWARN, 0, true, 0, s},
        {UT_KLIST, 0, false, 0, -1},
        {UT_BTURN, 0, false, 0, -1},     // only with the extended markets
        {UT_NONE, 5, false, 0, -1},
        {UT_NONE, -1, true, -1, s},      // an empty, placeable area
        {UT_ZST, US_ZST_SZDP, true, 0, view.szIndexStock},
        {UT_ZST, US_ZST_SHDP, true, 0, view.shIndexStock},
        {UT_FXT, US_FXT_SZDP, true, US_FXT_SZDP, view.szIndexStock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 1000 + c.style);
        view.CreateUnit(s, c.type, c.style, 2, &cells[2]);
        ASSERT_EQ(cells[2] != nullptr, c.built);
        if (!c.built)
            continue;
        EXPECT_EQ(cells[2]->style, c.storedStyle);
        EXPECT_EQ(cells[2]->stockNo, c.bound);
        EXPECT_EQ(cells[2]->inCustomLayout, 1);
        EXPECT_EQ(cells[2]->ownerValue, 77);
    }
    TableState().extMarketOn = true;
    view.CreateUnit(s, UT_STURN, 0, 2, &cells[2]);
    EXPECT_NE(cells[2], nullptr);
    delete cells[2];
    cells[2] = nullptr;
    // An ungrouped unit keeps the security it was made with.
    view.CreateRootUnit(UT_HQ, 0, 0, 0, 1);
    CUnit* root = view.UnitAt(0);
    ASSERT_NE(root, nullptr);
    const int16_t first = root->stockNo;
    EXPECT_EQ(view.BindUnit(root, s), 0);
    EXPECT_EQ(root->stockNo, first);
    view.ClearLayout();
}

TEST_F(Factories, CustomLayoutPendingValuesStay)
{
    charttest::RecordTypes({UT_FXT});
    CComView2 view;
    view.pendingPeriod = 7;
    CUnit** cells = view.unitTable().units;
    view.CreateUnit(0, UT_FXT, 100, 0, &cells[0]);
    view.CreateUnit(0, UT_FXT, 100, 1, &cells[1]);
    EXPECT_EQ(static_cast<RecordingUnit*>(cells[0])->Count(UM_PENDING_PERIOD, 7), 1);
    EXPECT_EQ(static_cast<RecordingUnit*>(cells[1])->Count(UM_PENDING_PERIOD, 7), 1);
    EXPECT_EQ(view.pendingPeriod, 7);
    view.unitTable().count = 2;
    view.DeleteAllUnits();
}

} // namespace
