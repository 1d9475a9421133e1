// The unit base: its fields, placing, binding and the date; the type and
// style vocabulary with the keyword maps; the constructor table.

#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/view/units/UnitTypes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixed seed gives the same market on each run. The binding test relies on the 100 Shenzhen
// records, since Shanghai numbers start right after them.
marketgen::Options MarketOptions()
{
    marketgen::Options o;
    o.szCount = 100;
    o.shCount = 100;
    o.extCount = 20;
    o.seed = 5;
    return o;
}

// Writes a generated market into a temporary folder and loads it through a store, so units bind to
// loaded records. The table state is shared by the process, so it is reset before and after each
// test.
class UnitBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableState() = StockTableState{};
        TableState().extMarketOn = true;
        const marketgen::Options o = MarketOptions();
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), marketgen::Generate(o), o));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        ASSERT_EQ(store->LoadExtMarketCodes(), 1);
        // Set after the loads, so this is the date that stands while the test body runs.
        TableState().dataDate = 20261216;
    }
    void TearDown() override
    {
        store.reset();
        TableState() = StockTableState{};
    }
    // The market byte is 0 for Shenzhen and 1 for Shanghai.
    int16_t Number(const char* code, int marketByte) const { return store->GetNumberByCodeInMarket(code, marketByte); }
    // The info points at the fixture's own table, so a unit built from it must not use that table
    // after the fixture is gone. The values differ from one another, so a mixed-up copy would
    // show.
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
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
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
    // From here on this is the unbound state: no number, no record, two decimals, counted as a
    // share and in no index family. Binding -1 must lead back to the same values.
    EXPECT_EQ(unit.stockNo, -1);
    EXPECT_EQ(unit.stock, nullptr);
    EXPECT_EQ(unit.priceDecimals, 2);
    EXPECT_EQ(unit.kind.share, 1);
    EXPECT_EQ(unit.kind.indexFamily, -1);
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
    // wParam packs left and top, lParam width and height, low word first: 812 + 188 gives right
    // 1000 and 399 + 183 gives bottom 582. If either size word is 0xFFFF, both sizes become 19, so
    // 10 and 20 lead to 29 and 39.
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
        // The client rectangle has the same size but starts at zero, whatever the position.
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
    // Seven bytes cover the six digits and the terminator. The record is changed inside the store,
    // so the later bind by number finds the new code.
    std::memcpy(record->code, "000300", 7);
    const int16_t share = Number("600000", 1);
    const int16_t sz = Number("399001", 0);
    const int16_t sh = Number("999999", 1);
    ASSERT_GE(share, 0);

    // A -1 in a flag or decimals column means the value is not checked. For family, -1 is a real
    // result (no index family), so -2 marks the unchecked rows there.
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
    // One unit goes through all rows, so each bind must also clear what the last one set: 10005
    // follows an index and must bring isIndex back to 0.
    CUnit unit(&info);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wParam);
        // Only the low 16 bits count, read as signed: 0xFFFE is -2 and unbinds, while 0x7FFF is
        // 32767 and falls back to 10000. The message returns 1 even when the unit ends up unbound.
        EXPECT_EQ(unit.ProcessMsg(UM_BIND, c.wParam, 0), 1);
        EXPECT_EQ(unit.stockNo, c.stockNo);
        // The unit reports the number it settled on, not the one asked for: 9000 comes back as 14.
        EXPECT_EQ(unit.ProcessMsg(UM_GET_STOCK, 0, 0), c.stockNo);
        if (c.isIndex >= 0) {
            EXPECT_EQ(unit.isIndex, c.isIndex);
        }
        if (c.isCsi300 >= 0) {
            EXPECT_EQ(unit.kind.csi300, c.isCsi300);
        }
        if (c.family >= -1) {
            EXPECT_EQ(unit.kind.indexFamily, c.family);
        }
        EXPECT_EQ(unit.isExtended, c.isExtended);
        if (c.isShare >= 0) {
            EXPECT_EQ(unit.kind.share, c.isShare);
        }
        if (c.decimals >= 0) {
            EXPECT_EQ(unit.priceDecimals, c.decimals);
        }
        EXPECT_EQ(unit.stock == nullptr, c.stockNo == -1);
        // Ordinary securities take the trading sessions of their market, including the one reached
        // by fallback. Unbound and extended rows are left out.
        if (c.stockNo >= 0 && c.stockNo < kExtNumberBase) {
            const TradeSessions& want = unit.market == 0 ? TradeClock().shenzhen : TradeClock().shanghai;
            EXPECT_EQ(std::memcmp(&unit.sessions, &want, sizeof want), 0);
        }
    }
    // A share is neither an index nor of the CSI family.
    unit.ProcessMsg(UM_BIND, static_cast<uint16_t>(share), 0);
    EXPECT_EQ(unit.isIndex, 0);
    EXPECT_EQ(unit.kind.csi300, 0);
    EXPECT_EQ(unit.market, 1);
}

TEST_F(UnitBase, ExtendedNumberWithoutExtendedRecordsStaysUnbound)
{
    marketgen::Options o = MarketOptions();
    // The same market without extended records. The new store replaces the fixture's and loads
    // only the stock tables.
    o.extCount = 0;
    qortest::TempFolder bare;
    ASSERT_TRUE(marketgen::WriteFolder(bare.winPath(), marketgen::Generate(o), o));
    store = std::make_unique<CStockDataStore>();
    store->SetUserFolder(bare.winPath());
    ASSERT_EQ(store->LoadStockTables(1), 1);
    // Makes sure that even 10000, the usual fallback for an unknown extended number, has no
    // record. Binding 10003 then has nowhere to go, and the extended flag must stay 0 along with
    // the missing record.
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
    // A date equal to the table's data date is kept as 0, which stands for live, while 20261210
    // above is kept as given.
    unit.ProcessMsg(UM_SET_DATE, static_cast<uint32_t>(TableState().dataDate), 0);
    EXPECT_EQ(unit.ProcessMsg(UM_GET_DATE, 0, 0), 0);
}

TEST(UnitVocabulary, TypesStylesAndKeywordMaps)
{
    EXPECT_STREQ(UnitTypeKeyword(UT_ZST), "ZST_UNIT");
    EXPECT_STREQ(UnitTypeKeyword(UT_HYCJ), "HYCJ_UNIT");
    // Gaps in the type numbering and values below the range give null, not an empty string.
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
    // The long name goes in before the pointers are collected below, because assigning to a string
    // can move its text and leave an earlier c_str() dangling.
    names[1] = std::string(80, 'X');
    std::vector<const char*> list;
    for (const auto& n : names)
        list.push_back(n.c_str());
    BuildUnitKeywordMaps(list.data(), static_cast<int>(list.size()));
    // This reference is read again after the rebuild further down, so the maps must be refilled in
    // place.
    const UnitKeywordMaps& m = UnitKeywords();
    EXPECT_EQ(m.types.size(), 26u);
    EXPECT_EQ(m.types.at("RMWARN_UNIT"), 22);
    EXPECT_EQ(m.extStyleCount, 64);
    EXPECT_EQ(m.styles.size(), 40u + 64u);
    EXPECT_EQ(m.styles.at("HQGRID_M0"), 832);
    // An extended market's style is 832 plus its index in the list, so 63 is the last one to get a
    // style.
    EXPECT_EQ(m.styles.at("HQGRID_M63"), 832 + 63);
    EXPECT_EQ(m.styles.count("HQGRID_M64"), 0u);
    // The name is cut to 63 characters, and that cut form is also the key in the map. Being second
    // in the list, it still gets 833.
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

// Carries a number that tells which of the two registered lambdas built the unit.
class MarkedUnit : public CUnit {
public:
    MarkedUnit(const UnitCreateInfo& info, int mark) : CUnit(&info), mark(mark) {}
    int mark;
};

TEST(UnitConstructors, RegisteredThenReplacedAndUnknownTypesEmpty)
{
    UnitTable table;
    UnitCreateInfo info;
    info.unitTable = &table;
    info.slot = 2;

    // Nothing registered: a type whose library is not linked gives no unit,
    // the switched-on-later types their placeholder, -1 the bare base.
    for (int type : {UT_ZST, UT_FXT, UT_TICK, UT_ZHSORT}) {
        // The type is passed both in the info and as an argument, and the two are kept equal.
        info.type = type;
        EXPECT_EQ(ConstructUnit(type, info), nullptr) << type;
    }
    for (int type : {UT_HQGRID, UT_RADAR, UT_RMWARN}) {
        info.type = type;
        // The caller owns what ConstructUnit returns, so each unit goes straight into a
        // unique_ptr.
        std::unique_ptr<CUnit> unit(ConstructUnit(type, info));
        auto* placeholder = dynamic_cast<CPlaceholderUnit*>(unit.get());
        ASSERT_NE(placeholder, nullptr) << type;
        EXPECT_EQ(placeholder->type(), type);
    }
    std::unique_ptr<CUnit> bare(ConstructUnit(UT_NONE, info));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->slot, 2);
    EXPECT_EQ(ConstructUnit(UT_HISK, info), nullptr);
    EXPECT_EQ(ConstructUnit(14, info), nullptr);
    // Types outside the vocabulary are refused by both functions, and the false result is how a
    // caller learns of it.
    EXPECT_FALSE(RegisterUnitConstructor(14, nullptr));
    EXPECT_FALSE(SetUnitConstructor(-2, nullptr));

    // The registered one; one set over it for a while; null gives it back.
    ASSERT_TRUE(RegisterUnitConstructor(UT_ZST, [](const UnitCreateInfo& i) -> CUnit* { return new MarkedUnit(i, 1); }));
    // The two functions fill separate layers. The constructor set here wins over the registered
    // one without replacing it, so the mark is 2 now and 1 once this layer is cleared.
    ASSERT_TRUE(SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& i) -> CUnit* { return new MarkedUnit(i, 2); }));
    // Gives 0 both when no unit is made and when it is not a MarkedUnit, since dynamic_cast passes
    // a null pointer through.
    const auto markOf = [&] {
        std::unique_ptr<CUnit> unit(ConstructUnit(UT_ZST, info));
        auto* marked = dynamic_cast<MarkedUnit*>(unit.get());
        return marked ? marked->mark : 0;
    };
    EXPECT_EQ(markOf(), 2);
    SetUnitConstructor(UT_ZST, nullptr);
    EXPECT_EQ(markOf(), 1);
    // Registering null empties the lower layer too, which returns the process-wide table to the
    // state this test expects at its start.
    RegisterUnitConstructor(UT_ZST, nullptr);
    EXPECT_EQ(markOf(), 0);
}

} // namespace
