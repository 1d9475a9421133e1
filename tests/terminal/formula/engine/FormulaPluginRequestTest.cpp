// The data callback's other request kinds over a generated security table,
// the command callback and the quote look-up: layouts byte for byte
// against Python's struct packing, bounds and bad calls.

#include "terminal/formula/engine/PluginData.h"

#include "terminal/shell/app/AppGlobals.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/RequestTag.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/market/TradeClock.h"
#include "tests/support/TempFolder.h"
#include "tests/terminal/formula/engine/PythonPack.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/ui/MessageBox.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qortest::Hex;
using qortest::PythonPack;

// All fields zero means no date limit on that side of a request.
const tag_NTime kNone{};

// Builds the value byte by byte, low byte first, so it works at odd offsets: bytes 2 and 1 give 2
// + 256 = 258.
uint16_t U16FormulaPluginRequestTest(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The frame's side of the callbacks as a test gives it: no window until set.
struct TestModules final : ModuleLink, ModuleFrame {
    // The hooks may stay empty; the overrides below then answer false or an empty text, so a test
    // sets just what it needs.
    std::function<bool(const uint8_t* keys, int count)> sendBriefQuotes;
    QuoteRequest briefRequest;
    std::function<std::string()> identText;
    std::function<bool()> tradingLocked;
    HWND window = nullptr;
    std::vector<int16_t> list;
    std::string command;

    // The request is kept before the hook is asked, so a test can inspect its tag and routing
    // whatever the hook answers.
    bool SendBriefQuotes(const QuoteRequest& req, const uint8_t* keys, int count) override
    {
        briefRequest = req;
        return sendBriefQuotes && sendBriefQuotes(keys, count);
    }
    std::string IdentText() override { return identText ? identText() : std::string(); }
    HWND MainWindow() override { return window; }
    bool TradingLocked() override { return tradingLocked && tradingLocked(); }
    // Takes over the numbers and returns a pointer into the member's own storage. A posted message
    // can carry that pointer because it stays valid after the call, until the next list replaces
    // this one.
    const int16_t* KeepRequestList(std::vector<int16_t> numbers) override
    {
        list = std::move(numbers);
        return list.data();
    }
    // Both arguments are ignored; the last kept list is returned as a copy.
    std::vector<int16_t> RequestList(const void*, int) override { return list; }
    void KeepCommand(std::string text) override { command = std::move(text); }
    std::string PendingCommand() override { return command; }
};

// Gives each test a generated market written to a temporary folder and loaded back through the
// real store, with the test's own modules standing in for the frame. The callbacks find these
// through global registrations, so SetUp and TearDown must stay in step.
class PluginRequests : public ::testing::Test {
protected:
    // The tables must be on disk before the store loads them, and the store must be loaded before
    // it is handed to the callbacks. The clock state is copied because several tests change its
    // login flag.
    void SetUp() override
    {
        ModuleLink::Provide(&modules);
        ModuleFrame::Provide(&modules);
        marketgen::Options options;
        options.szCount = 60;
        options.shCount = 60;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
        SetPluginDataStore(store.get());
        savedClock = TradeClock();
    }
    // Runs before the fixture's members are destroyed, so the global pointers to the store and
    // modules are cleared while both still exist. The user block list, the clock and the message
    // box hook are global too and would leak into the next test.
    void TearDown() override
    {
        SetPluginDataStore(nullptr);
        ModuleLink::Provide(nullptr);
        ModuleFrame::Provide(nullptr);
        UserBlockList().clear();
        TradeClock() = savedClock;
        plat::SetMessageBoxHook(nullptr);
    }
    TestModules modules;
    // The index counts within market 1; it is not the number across both markets that GetStock
    // takes.
    const StockRecord* Sh(int i) { return store->GetStockInMarket(1, int16_t(i)); }

    qortest::TempFolder folder;
    marketgen::Market market;
    std::unique_ptr<CStockDataStore> store;
    TradeClockState savedClock;
};

TEST_F(PluginRequests, FactsRecordMatchesItsLayout)
{
    struct Case {
        const char* what;
        float zgb, months;
        // An empty tail marks the warrant case, whose expected figures are worked out in the loop
        // instead.
        std::string tail; // struct.pack of bytes 181..200
        const char* code = "600000";
    };
    // Figures chosen so every quotient is exact in floats.
    const Case cases[] = {
        {"shares above one", 200, 6, "struct.pack('<5f',0.25,1.0,0.5,2.0,0.25)"},
        {"report months 0 give no yearly figure", 200, 0, "struct.pack('<5f',0.25,0.0,0.5,2.0,0.25)"},
        {"one share or less: net assets per share from the stored figure", 1, 6,
            "struct.pack('<5f',0,0,0,1.5,0.25)"},
        {"a warrant: its own figures, net assets per share from the stored figure", 200, 6, "", "580001"},
    };
    // Worked through for the first case: 50 / 200 = 0.25, 100 / 200 * 12 / 6 = 1.0 for the yearly
    // figure, 100 / 200 = 0.5 and 400 / 200 = 2.0. With months 0 the yearly figure becomes 0
    // rather than a division by zero, and with one share the first three are 0 and the stored 1.5
    // replaces the fourth.
    std::vector<std::string> exprs;
    std::vector<std::vector<unsigned char>> got;
    for (const Case& c : cases) {
        StockRecord r;
        std::memset(&r, 0, sizeof r);
        auto* raw = reinterpret_cast<unsigned char*>(&r);
        // Each byte holds its own offset, so a field copied from the wrong place gives a visibly
        // different value. Fields assigned afterwards may overwrite some of them, which does no
        // harm because the expected record is cut from the finished bytes.
        for (size_t i = 42; i < 80; ++i)
            raw[i] = static_cast<unsigned char>(i);
        std::strcpy(r.code, c.code);
        r.market = 1;
        std::memcpy(r.name, "ABCDEFGHIJ", 10); // longer than the eight bytes taken
        r.lotSize = 100;
        r.tradableShares = 1.5f;
        r.listingDate = 19991110;
        r.region = 16;
        r.industry = 3;
        r.reportMonths = c.months;
        // Every entry starts with a different multiple of 0.25, so two swapped figures cannot go
        // unnoticed. The entries that feed the quotients are overwritten next.
        for (int f = 0; f < FIN_COUNT; ++f)
            r.finance[f] = 0.25f * (f + 1);
        r.finance[FIN_ZGB] = c.zgb;
        r.finance[FIN_ZZC] = 1600;
        r.finance[FIN_ZBGJJ] = 100;
        r.finance[FIN_JZC] = 400;
        r.finance[FIN_JLY] = 100;
        r.finance[FIN_WFPLY] = 50;
        r.finance[FIN_TZMGJZ] = 1.5f;
        std::vector<unsigned char> out(kFactsRecordSize + 1, 0xAA);
        ASSERT_EQ(ConvertDataForPlugin(c.code, 1, 105, &r, out.data(), 1, 0), 1);
        std::string tail = c.tail;
        // The warrant's first three figures come from CalcWarrantValues with an all-zero quote, so
        // this case checks where they are placed, not how they are calculated. Nine significant
        // digits are enough for a float to read back as the same value.
        if (tail.empty()) {
            QuoteSnapshot q{};
            float g = -1, v = -1, prem = -1;
            CalcWarrantValues(&r, &q, &g, &v, &prem);
            char figures[160];
            std::snprintf(figures, sizeof figures, "struct.pack('<5f',%.9g,%.9g,%.9g,1.5,0.25)", g, v, prem);
            tail = figures;
        }
        got.push_back(out);
        std::string fins;
        // Reads the 28 figures from byte 92 of the raw record instead of through the array, which
        // ties the expectation to the record's layout too. Each is expected multiplied by 10000,
        // so 0.25 becomes 2500.
        for (int f = 0; f < 28; ++f) {
            float v;
            std::memcpy(&v, raw + 92 + 4 * f, 4);
            fins += std::to_string(double(v) * 10000) + ",";
        }
        // The whole record goes to Python as hex and becomes r, from which the expression slices
        // the parts that are copied unchanged. The four 0xAA bytes in the middle are a gap that
        // the conversion leaves unwritten, and the one at the end guards the byte after the
        // record.
        exprs.push_back("(lambda r: struct.pack('<8sBH',b'ABCDEFGH',0,100)+r[42:54]+bytes([0xaa]*4)+r[58:66]"
                        "+r[66:68]+r[68:80]+struct.pack('<fIHH',15000,19991110,16,3)+struct.pack('<28f',"
            + fins + ")+struct.pack('<ff',1.5,25.0)+" + tail + "+bytes([0xaa]))(bytes.fromhex('"
            + Hex(raw, sizeof r) + "'))");
    }
    const std::vector<std::string> want = PythonPack(exprs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Hex(got[i].data(), got[i].size()), want[i]);
    }
}

TEST_F(PluginRequests, SecurityListHoldsBothExchangesInNumberOrder)
{
    const int n = store->Count(0) + store->Count(1);
    // A reply is a two-byte count and 15 bytes per security: market, six code characters and eight
    // name bytes. A null buffer returns that size, while a real fill returns 1, so the two results
    // must not be mixed up.
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 106, nullptr, -1, kNone, kNone, 0, 0), 2 + 15 * n);
    std::vector<unsigned char> out(size_t(2 + 15 * n) + 1, 0xAA);
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 106, out.data(), 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(U16FormulaPluginRequestTest(out.data()), n);
    EXPECT_EQ(out.back(), 0xAA);
    // These are the first and last numbers of each market. An error in the order or in the step
    // from market 0 to market 1 would show at these edges.
    for (int number : {0, store->Count(0) - 1, store->Count(0), n - 1}) {
        const StockRecord* r = store->GetStock(int16_t(number));
        const unsigned char* e = out.data() + 2 + 15 * number;
        EXPECT_EQ(e[0], r->market);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 1), 6), std::string(r->code, 6));
        EXPECT_EQ(std::memcmp(e + 7, r->name, std::min<size_t>(strnlen(r->name, 17), 8)), 0);
    }
}

TEST_F(PluginRequests, BlockListsMatchTheirLayoutAndStayBounded)
{
    // Two user blocks in files, byte-exact against Python.
    UserBlockList() = {{"一号", "AAA"}, {"二号", "BB"}};
    UserBlockNames::Provide(&UserBlockListNames());
    const StockRecord* a = Sh(3);
    const StockRecord* b = store->GetStockInMarket(0, 5);
    // Each line of a block file is the market digit followed by the code, so the first block gets
    // one security from each market and the second repeats one of them.
    folder.write("blocknew/AAA.blk", std::string("1") + a->code + "\r\n0" + b->code + "\r\n");
    folder.write("blocknew/BB.blk", std::string("1") + a->code + "\r\n");
    // Names are cut to eight bytes and padded with zeros, and passed as hex because their bytes
    // need not be plain ASCII.
    auto entry = [](const StockRecord* r) {
        char name[9] = {};
        std::memcpy(name, r->name, std::min<size_t>(strnlen(r->name, 17), 8));
        return "struct.pack('<B6s8s'," + std::to_string(r->market) + ",b'" + std::string(r->code, 6) + "',bytes.fromhex('"
            + Hex(name, 8) + "'))";
    };
    // The header has room for 100 blocks: one count byte, 100 names of 20 bytes and 100 two-byte
    // member counts, 1 + 2000 + 200 = 2201. The entries follow block by block without gaps, so a
    // security in two blocks is written twice.
    const std::string python = "struct.pack('<B20s20s',2,b'AAA',b'BB')+bytes(1960)+struct.pack('<HH',2,1)+bytes(196)+"
        + entry(a) + "+" + entry(b) + "+" + entry(a);
    const int size = PluginDataCallback(nullptr, 0, 111, nullptr, 0, kNone, kNone, 0, 0);
    ASSERT_EQ(size, 2201 + 3 * 15);
    std::vector<unsigned char> out(size_t(size) + 1, 0xAA);
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 111, out.data(), 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(Hex(out.data(), out.size()), PythonPack({python + "+bytes([0xaa])"})[0]);

    // The 18 built-in lists: the size is the header and every member.
    std::vector<int16_t> members(20000);
    int total = 0;
    // The list index goes into the high 16 bits of the reference. The same buffer is reused
    // because just the returned counts matter, and a security in several lists is counted once for
    // each.
    for (int list = 0; list < 18; ++list)
        total += GetBlockRefStocks(uint32_t(list) << 16, members.data());
    EXPECT_GT(total, 0);
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 107, nullptr, 5, kNone, kNone, 0, 0), 2201 + 15 * total);
    // A negative count makes this a size query even with a buffer given. The buffer still has the
    // length of the earlier small reply, so the call has to count without writing into it.
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 107, out.data(), -1, kNone, kNone, 0, 0), 2201 + 15 * total);
    out.assign(size_t(2201 + 15 * total) + 1, 0xAA);
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 107, out.data(), 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(out[0], 18);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 1), GetCategoryListName(0));
    int sum = 0;
    for (int i = 0; i < 18; ++i)
        sum += U16FormulaPluginRequestTest(out.data() + 2001 + 2 * i);
    EXPECT_EQ(sum, total);
    EXPECT_EQ(out.back(), 0xAA);

    // Regions and industries: 32 and 52 blocks.
    for (auto [type, blocks] : {std::pair{108, 32}, std::pair{109, 52}}) {
        // The fill is given a buffer of exactly the size announced, so both passes must count the
        // same members.
        const int s = PluginDataCallback(nullptr, 0, int16_t(type), nullptr, -1, kNone, kNone, 0, 0);
        std::vector<unsigned char> o(size_t(s), 0);
        ASSERT_EQ(PluginDataCallback(nullptr, 0, int16_t(type), o.data(), 0, kNone, kNone, 0, 0), 1);
        EXPECT_EQ(o[0], blocks);
    }

    // More user blocks than the layout holds: the first 100 only, nothing
    // written past the size announced.
    UserBlockList().clear();
    for (int i = 0; i < 150; ++i)
        UserBlockList().push_back({"X", "U" + std::to_string(i)});
    for (int i = 0; i < 150; ++i)
        folder.write("blocknew/U" + std::to_string(i) + ".blk", std::string("1") + a->code + "\r\n");
    // Each of the 150 files has one member, so 100 blocks give 2201 + 100 * 15 = 3701 bytes. Both
    // the size query and the fill must stop at the same block, or the fill would run past the
    // buffer.
    const int many = PluginDataCallback(nullptr, 0, 111, nullptr, -1, kNone, kNone, 0, 0);
    EXPECT_EQ(many, 2201 + 100 * 15);
    out.assign(size_t(many) + 1, 0xAA);
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 111, out.data(), 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(out[0], 100);
    // Block 99 uses the last counter, bytes 2199 and 2200, right before the first entry.
    EXPECT_EQ(U16FormulaPluginRequestTest(out.data() + 2001 + 2 * 99), 1);
    EXPECT_EQ(out.back(), 0xAA);
    UserBlockNames::Provide(nullptr);
}

TEST_F(PluginRequests, SmallRequestsOfOneSecurity)
{
    const StockRecord* r = Sh(10);
    char code[7] = {};
    std::memcpy(code, r->code, 6);

    // 121: limit prices for a price, nothing for a price of 0.
    float limits[3] = {0, 7, 7};
    // The first element is the price going in and the other two receive the limits; with a price
    // of 0 they keep their old values.
    EXPECT_EQ(PluginDataCallback(code, 1, 121, limits, 0, kNone, kNone, 0, 0), 0);
    EXPECT_EQ(limits[1], 7);
    limits[0] = 10;
    EXPECT_EQ(PluginDataCallback(code, 1, 121, limits, 0, kNone, kNone, 0, 0), 1);
    EXPECT_FLOAT_EQ(limits[1], CalcLimitPrice(r, 10, 1));
    EXPECT_FLOAT_EQ(limits[2], CalcLimitPrice(r, 10, 0));

    // 103: the capital pair per date, and for the start date alone.
    const int32_t dates[3] = {19900101, 20200101, 20991231};
    // Room for three pairs and one guard value: each date takes two floats, total capital first
    // and tradable shares second, both multiplied by 10000.
    float caps[7];
    std::fill(std::begin(caps), std::end(caps), -1.0f);
    EXPECT_EQ(PluginDataCallback(code, 1, 103, caps, 3, kNone, kNone, 0, reinterpret_cast<uintptr_t>(dates)), 1);
    EXPECT_FLOAT_EQ(caps[0], r->finance[FIN_ZGB] * 10000);
    EXPECT_FLOAT_EQ(caps[1], r->tradableShares * 10000);
    EXPECT_EQ(caps[6], -1.0f);
    std::fill(std::begin(caps), std::end(caps), -1.0f);
    // Without a date array a single pair is written for the start date, so the third float keeps
    // its -1.
    EXPECT_EQ(PluginDataCallback(code, 1, 103, caps, 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(caps[2], -1.0f);
    EXPECT_EQ(PluginDataCallback(code, 1, 103, caps, 0, kNone, kNone, 0, reinterpret_cast<uintptr_t>(dates)), 0);
    std::fill(std::begin(caps), std::end(caps), -1.0f);
    // The last argument can be an address or a small flag. A value of 5 must not be followed as a
    // pointer, and the count of 3 is then ignored: one pair is written.
    EXPECT_EQ(PluginDataCallback(code, 1, 103, caps, 3, kNone, kNone, 0, 5), 1); // a flag, not an address
    EXPECT_EQ(caps[2], -1.0f);

    // 122: the status record.
    TableState().notCurrent = true;
    const int32_t savedDate = TableState().dataDate;
    TableState().dataDate = 20261216;
    TradeClock().loggedIn = true;
    modules.identText = [] { return std::string("ID-42"); };
    unsigned char status[97];
    std::memset(status, 0xAA, sizeof status);
    EXPECT_EQ(PluginDataCallback(code, 1, 122, status, 0, kNone, kNone, 0, 0), 0);
    // The record is one byte, a four-byte date, one byte and 90 bytes of text padded with zeros,
    // 96 in all. The call returns 0 although it has filled the record, so callers cannot take 0 as
    // a failure here.
    EXPECT_EQ(Hex(status, sizeof status),
        PythonPack({"struct.pack('<BIB90s',1,20261216,1,b'ID-42')+bytes([0xaa])"})[0]);
    // The text field starts at byte 6, so a text of 200 characters is cut to 89 and the zero lands
    // at byte 95.
    modules.identText = [] { return std::string(200, 'x'); };
    std::memset(status, 0xAA, sizeof status);
    PluginDataCallback(code, 1, 122, status, 0, kNone, kNone, 0, 0);
    EXPECT_EQ(status[95], 0); // always terminated within its 96 bytes
    EXPECT_EQ(status[96], 0xAA);
    TableState().notCurrent = false;
    TableState().dataDate = savedDate;

    // 130: elapsed trading minutes as a 16-bit value.
    unsigned char minutes[3] = {0xAA, 0xAA, 0xAA};
    EXPECT_EQ(PluginDataCallback(code, 1, 130, minutes, 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(U16FormulaPluginRequestTest(minutes), uint16_t(GetElapsedTradeMinutes(TradeClock().shanghai)));
    EXPECT_EQ(minutes[2], 0xAA);

    // Unknown security, unknown kinds and null buffers.
    EXPECT_EQ(PluginDataCallback("999998", 1, 121, limits, 0, kNone, kNone, 0, 0), -1);
    EXPECT_EQ(PluginDataCallback(code, 7, 121, limits, 0, kNone, kNone, 0, 0), -1);
    EXPECT_EQ(PluginDataCallback(code, 1, 99, limits, 0, kNone, kNone, 0, 0), 0);
    // Null buffers must be survived by each of these kinds. Their answers are not all pinned down,
    // so the check allows anything up to 1 and prints the kind that breaks it.
    for (int16_t type : {20, 103, 104, 105, 121, 122, 130})
        EXPECT_LE(PluginDataCallback(code, 1, type, nullptr, 0, kNone, kNone, 0, 0), 1) << type;
    std::vector<unsigned char> facts(kFactsRecordSize);
    EXPECT_EQ(PluginDataCallback(code, 1, 105, facts.data(), 0, kNone, kNone, 0, 0), 1);
    EXPECT_EQ(std::memcmp(facts.data(), r->name, std::min<size_t>(strnlen(r->name, 17), 8)), 0);
}

TEST_F(PluginRequests, ExdayRecordsBetweenDates)
{
    const StockRecord* r = Sh(0);
    std::string file;
    // Each 32-byte record starts with its date and ends with a mark from 1 to 5, so the test can
    // tell which records were copied and whether they were copied whole.
    for (int i = 0; i < 5; ++i) {
        unsigned char rec[32] = {};
        const int32_t date = 20240101 + i;
        std::memcpy(rec, &date, 4);
        rec[31] = uint8_t(i + 1);
        file.append(reinterpret_cast<const char*>(rec), 32);
    }
    folder.write(std::string("vipdoc/sh/exday/sh") + std::string(r->code, 6) + ".exd", file);
    HistoryConfig().historyRoot = folder.winPath() + "vipdoc\\";
    char code[7] = {};
    std::memcpy(code, r->code, 6);
    const tag_NTime from{2024, 1, 2, 0, 0, 0, 0}, to{2024, 1, 4, 0, 0, 0, 0};
    std::vector<unsigned char> out(10 * 32, 0xAA);
    // Both dates are included, so January 2, 3 and 4 give three records. The third was written
    // with i = 3 and therefore carries the mark 4 in its last byte.
    EXPECT_EQ(PluginDataCallback(code, 1, 20, out.data(), 10, from, to, 0, 0), 3);
    int32_t first;
    std::memcpy(&first, out.data(), 4);
    EXPECT_EQ(first, 20240102);
    EXPECT_EQ(out[2 * 32 + 31], 4);
    EXPECT_EQ(out[3 * 32], 0); // the rest of the asked room is zeroed
    EXPECT_EQ(out[9 * 32 + 31], 0);
    EXPECT_EQ(PluginDataCallback(code, 1, 20, out.data(), 0, from, to, 0, 0), 0);
    EXPECT_EQ(PluginDataCallback(code, 1, 20, out.data(), -7, from, to, 0, 0), 0);
    // The size query has no dates and may announce more room than the five stored records need,
    // hence the lower bound.
    EXPECT_GE(PluginDataCallback(code, 1, 20, nullptr, -1, kNone, kNone, 0, 0), 5);
    HistoryConfig() = HistorySettings();
}

TEST_F(PluginRequests, BriefQuoteRequestsOnlyWhenLoggedInAndWithinBounds)
{
    std::vector<std::vector<uint8_t>> sent;
    // The keys are copied during the call, seven bytes each, so the checks do not depend on how
    // long the caller's buffer lives.
    modules.sendBriefQuotes = [&](const uint8_t* keys, int count) {
        sent.emplace_back(keys, keys + 7 * count);
        return true;
    };
    std::vector<uint8_t> keys(7 * 120, '0');
    TradeClock().loggedIn = false;
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 120, keys.data(), 2, kNone, kNone, 0, 0x12345), 0);
    TradeClock().loggedIn = true;
    // 120 keys are one too many; the call with 119 below is the largest accepted. The refused
    // calls must leave nothing sent, which is checked before the first good one.
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 120, keys.data(), 120, kNone, kNone, 0, 0x12345), 0);
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 120, keys.data(), 0, kNone, kNone, 0, 0x12345), 0);
    EXPECT_EQ(PluginDataCallback(nullptr, 0, 120, nullptr, 2, kNone, kNone, 0, 0x12345), 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_EQ(PluginDataCallback(nullptr, 0, 120, keys.data(), 119, kNone, kNone, 0, 0x12345), 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 7u * 119);
    int16_t slot = 0;
    EXPECT_EQ(modules.briefRequest.tag, uint16_t(NextRequestId(&slot, 7)));
    // Just the low 16 bits of the last argument are kept as routing, so 0x12345 becomes 0x2345.
    EXPECT_EQ(modules.briefRequest.routing, 0x2345);
}

// A window that stores each message it receives and answers 0, so a test can check what was
// delivered and in what order.
struct Recorder : plat::Wnd {
    LRESULT OnMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        got.push_back({msg, w, l});
        return 0;
    }
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Msg> got;
};

TEST_F(PluginRequests, CommandCallbackPostsToTheMainFrame)
{
    // Without a main frame nothing happens.
    EXPECT_EQ(OnPluginRequest("600000", 1, nullptr, 0, 40, 0, 9), 1);

    Recorder frame;
    // From here MainWindow() gives this recorder, so whatever the callback posts ends up in
    // frame.got once the messages are pumped.
    modules.window = frame.GetSafeHwnd();
    const StockRecord* a = Sh(1);
    const StockRecord* b = store->GetStockInMarket(0, 2);
    std::string data;
    // A key is seven bytes: the market as a binary value, not a digit, then six code characters.
    // The data holds three whole keys and six stray bytes, 27 in all, of which two keys name known
    // securities.
    data += char(1);
    data.append(a->code, 6);
    data += char(1);
    data += "99999X"; // unknown: skipped
    data += char(0);
    data.append(b->code, 6);
    data += "123456"; // a partial key is ignored
    EXPECT_EQ(OnPluginRequest(a->code, 1, data.data(), int32_t(data.size()), 14, 0, 0), 1);
    plat::PumpMessages();
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].msg, kMsgPluginRequest);
    // The low word is the request type and the high word the number of securities found, so two of
    // them with type 14 give 2 * 65536 + 14 = 131086. The other parameter points to the list held
    // by the modules object.
    EXPECT_EQ(frame.got[0].w, WPARAM(2 * 65536 + 14));
    const auto* list = reinterpret_cast<const int16_t*>(frame.got[0].l);
    EXPECT_EQ(list[0], store->GetNumberOf(a));
    EXPECT_EQ(list[1], store->GetNumberOf(b));
    EXPECT_EQ(AppGlobals().pluginSecurity.code, std::string(a->code, 6));
    EXPECT_EQ(OnPluginRequest(a->code, 1, data.data(), -5, 14, 0, 0), 1); // a negative length is no data
    plat::PumpMessages();
    EXPECT_EQ(frame.got.back().w, WPARAM(14));

    // 15: a command text, refused while trading holds the screen.
    frame.got.clear();
    int boxes = 0;
    // Counts the boxes and answers OK at once, so the refusal can be checked without a real dialog
    // waiting for input.
    plat::SetMessageBoxHook([&](HWND, const QString&, const QString&, UINT) {
        ++boxes;
        return IDOK;
    });
    bool locked = true;
    // The lambda captures the flag by reference, so the test can release the lock later without
    // setting the hook again.
    modules.tradingLocked = [&] { return locked; };
    EXPECT_EQ(OnPluginRequest(a->code, 1, "61", 2, 15, 0, 0), 1);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(frame.got.empty());
    locked = false;
    // The given length decides, not the end of the string: two characters of "61xyz" leave the
    // command "61". No messages are pumped before the check, so this one has to reach the window
    // during the call itself.
    EXPECT_EQ(OnPluginRequest(a->code, 1, "61xyz", 2, 15, 0, 0), 1);
    EXPECT_EQ(modules.command, "61");
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].msg, kMsgPluginCommand);
    EXPECT_EQ(frame.got[0].w, WPARAM(5));
    EXPECT_EQ(frame.got[0].l, LPARAM(-1));

    // 31 and 32: favourites.
    EXPECT_EQ(OnPluginRequest("999998", 1, nullptr, 0, 31, 0, 0), 1);
    EXPECT_EQ(OnPluginRequest(a->code, 1, nullptr, 0, 31, 0, 0), 0);
    EXPECT_EQ(OnPluginRequest(a->code, 1, nullptr, 0, 32, 0, 0), 1);
    // After both calls the first block holds the security exactly once.
    EXPECT_EQ(ReadBlockMembers(0), std::vector<int16_t>{store->GetNumberOf(a)});

    // Any other type is posted on.
    frame.got.clear();
    // For a type without handling of its own, the type and the last argument are passed on
    // unchanged as the two message parameters.
    EXPECT_EQ(OnPluginRequest(a->code, 1, nullptr, 0, 40, 0, 0xBEEF), 1);
    plat::PumpMessages();
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].w, WPARAM(40));
    EXPECT_EQ(frame.got[0].l, LPARAM(0xBEEF));
}

TEST_F(PluginRequests, QuoteLookUpForModules)
{
    const StockRecord* r = Sh(4);
    QuoteSnapshot q{};
    q.last = 12.5f;
    q.prevClose = 12.0f;
    store->SetQuote(1, 4, q);
    char name[18];
    // Filling the name with 'x' makes a missing terminator visible, as the text would then run on
    // into the filler.
    std::memset(name, 'x', sizeof name);
    float last = -1, prev = -1;
    EXPECT_EQ(GetStockQuoteForModule(r->code, 1, name, &last, &prev), 1);
    EXPECT_EQ(std::string(name), std::string(r->name, strnlen(r->name, 16)));
    EXPECT_EQ(last, 12.5f);
    EXPECT_EQ(prev, 12.0f);
    // An unknown code still gives 1, so the result does not tell whether the security was found.
    // The name is then the first six characters of the code and the price is 0.
    EXPECT_EQ(GetStockQuoteForModule("ABCDEFGHIJKLMN", 1, name, &last, &prev), 1);
    EXPECT_STREQ(name, "ABCDEF"); // the code, within a code's length
    EXPECT_EQ(last, 0.0f);
    // Each output is optional, so a caller may pass null for the values it does not want.
    EXPECT_EQ(GetStockQuoteForModule(r->code, 1, nullptr, nullptr, nullptr), 1);
}

} // namespace
