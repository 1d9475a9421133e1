// The security table over a generated program folder: loading, look-ups by
// number, position and code, the quote caches saved at exit, the failure
// paths of the code-table files and the extended market.

#include "terminal/market/StockDataStore.h"

#include "terminal/market/PriceRules.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "platform/text/CodePage.h"
#include "tests/support/AnsweringNotice.h"
#include "shared/TextConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every message box the table shows.
struct MessageLog {
    struct Box {
        QString text;
        UINT type;
    };
    std::vector<Box> boxes;
    // The handler captures this, so a log must stay where it was built; the destructor removes the
    // handler. Each box is answered with IDOK, which lets the load go on without a user.
    MessageLog()
    {
        qortest::AnswerNotices([this](HWND, const QString& text, const QString&, UINT type) {
            boxes.push_back({text, type});
            return IDOK;
        });
    }
    ~MessageLog() { qortest::AnswerNotices({}); }
    // The text as the user sees it, from the GBK original.
    static QString Shown(const char* gbk) { return plat::DecodeText(CP_BIG5, ConvertText(gbk)); }
};

// Each test gets a new folder written from market, which stays in memory as the expected contents.
// A test that changes market or a table file has to write it before the load that is to read it.
class StockTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Global state outlives the store, so a switch such as extMarketOn would carry over from
        // the test before.
        TableState() = StockTableState{};
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    }
    // Returns the store also after a failed load, so that a test can look at what is left; the
    // load's answer goes to result when one is given. Destroying the store saves its quote caches,
    // which the tests of those files rely on.
    std::unique_ptr<CStockDataStore> Load(int offline = 1, int* result = nullptr)
    {
        auto store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        int r = store->LoadStockTables(offline);
        if (result)
            *result = r;
        return store;
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    MessageLog log;
};

TEST_F(StockTableTest, EverySecurityIsFoundByNumberPositionAndCode)
{
    int ok = 0;
    auto store = Load(1, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_TRUE(log.boxes.empty());
    const int s = static_cast<int>(market.sz.size());
    const int h = static_cast<int>(market.sh.size());
    // The argument picks a group: 0 is Shenzhen, 4 Shanghai, 10 both together, and 3 Shenzhen
    // without its indexes.
    EXPECT_EQ(store->GetStockCount(0), s);
    EXPECT_EQ(store->GetStockCount(4), h);
    EXPECT_EQ(store->GetStockCount(10), s + h);
    // Numbers run through Shenzhen first and Shanghai after it: with s Shenzhen records, number s
    // is position 0 of Shanghai. Numbers from 10000 belong to the extended market.
    for (int n = 0; n < s + h; ++n) {
        const StockRecord& want = n < s ? market.sz[n] : market.sh[n - s];
        int m = n < s ? 0 : 1;
        int pos = n < s ? n : n - s;
        StockRecord* r = store->GetStock(static_cast<int16_t>(n));
        ASSERT_NE(r, nullptr) << n;
        ASSERT_STREQ(r->code, want.code);
        EXPECT_EQ(r->position, pos);
        EXPECT_EQ(store->GetStockInMarket(m, static_cast<int16_t>(pos)), r);
        EXPECT_EQ(store->FindStock(want.code, m), r);
        EXPECT_EQ(store->GetNumberByCodeInMarket(want.code, m), n);
        EXPECT_EQ(store->GetNumberOf(r), n);
        // The file holds the names in GBK; the load stores them converted.
        EXPECT_STREQ(r->name, ConvertText(want.name));
    }
    // The boundaries of the number ranges.
    EXPECT_EQ(store->GetStock(static_cast<int16_t>(s)), store->GetStockInMarket(1, 0));
    EXPECT_EQ(store->GetStock(static_cast<int16_t>(s + h)), nullptr);
    EXPECT_EQ(store->GetStock(9999), nullptr);
    EXPECT_EQ(store->GetStock(-1), nullptr);
    EXPECT_EQ(store->GetStock(10000), nullptr); // extended switch off
    EXPECT_EQ(store->GetStockName(-3), nullptr);
    EXPECT_EQ(store->GetStockInMarket(0, static_cast<int16_t>(s)), nullptr);
    // Index records are counted apart.
    int indexes = 0;
    for (auto& r : market.sz)
        indexes += IsIndexCode(r.code, 0);
    EXPECT_EQ(store->GetStockCount(3), s - indexes);
    EXPECT_EQ(TableState().dataDate, options.dataDate);
    EXPECT_TRUE(TableState().notCurrent); // no trading date yet
}

// A table kept from an older download may hold a name cut inside its last
// character: the name ends before that character's lone first byte.
TEST_F(StockTableTest, ANameCutInsideItsLastCharacterEndsBeforeIt)
{
    const std::string whole = "N新东实";
    const std::string cut = whole + "\xD2"; // the first byte of 业
    // The field is cleared first because memcpy adds no terminator and the rest of the generated
    // name would follow the cut byte.
    std::memset(market.sz[1].name, 0, sizeof market.sz[1].name);
    std::memcpy(market.sz[1].name, cut.data(), cut.size());
    // SetUp has already written the folder with the unchanged name, so it is written again.
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    auto store = Load();
    const StockRecord* r = store->FindStock(market.sz[1].code, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, ConvertText(whole.c_str()));
}

TEST_F(StockTableTest, CodeLookupsCompareSixCharactersCaseBlind)
{
    auto store = Load();
    // FindStock looks at the first six characters, GetNumberByCode at the whole text, so a seventh
    // character changes the answer of only one of them. Five characters satisfy neither.
    StockRecord* r = store->FindStock("600000", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(store->FindStock("6000001", 1), r);      // seventh character ignored
    EXPECT_EQ(store->GetNumberByCode("6000001"), -1); // exact comparison
    EXPECT_EQ(store->FindStock("600000", 0), nullptr);
    EXPECT_EQ(store->FindStock("600000", 77), r);      // any market
    EXPECT_EQ(store->FindStock(nullptr, 0), nullptr);
    EXPECT_EQ(store->GetNumberByCode("60000"), -1);
    EXPECT_EQ(store->FindStock("60000", 1), nullptr);
}

// The walk in table order finds what FindStock finds, also where the
// record after the previous one shares its folded code with an earlier one
// or lies in the other market.
TEST_F(StockTableTest, LookupAfterThePreviousRecordAgreesWithFindStock)
{
    auto sz = market.sz;
    ASSERT_GT(sz.size(), 20u);
    // Seven bytes copy the six characters and the terminator. Records 11 and 12 now share a folded
    // code, and record 13 collides with the Shanghai security 600000.
    std::memcpy(sz[11].code, "ab0001", 7);
    std::memcpy(sz[12].code, "AB0001", 7); // folds like the record before it
    std::memcpy(sz[13].code, "600000", 7); // as a Shanghai code
    folder.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(sz, market.dataDate));
    auto store = Load();
    for (int m = 0; m < 2; ++m) {
        const StockRecord* records = store->Records(m);
        for (int i = 0; i + 1 < store->Count(m); ++i) {
            const char* code = records[i + 1].code;
            for (int asked : {0, 1, -1, 77}) {
                SCOPED_TRACE(::testing::Message() << "market " << m << " record " << i + 1 << " asked " << asked);
                ASSERT_EQ(store->FindStockAfter(code, asked, &records[i]), store->FindStock(code, asked));
            }
        }
    }
    // The record after 11 fits as well, but the first of equal codes has to win, as in FindStock.
    EXPECT_EQ(store->FindStockAfter("AB0001", 0, &store->Records(0)[11]), &store->Records(0)[11]);
    // Without a market Shenzhen comes before Shanghai, so the neighbour 13 is right here; asked
    // for market 1, as in the next check, it must be passed over.
    EXPECT_EQ(store->FindStockAfter("600000", -1, &store->Records(0)[12]), &store->Records(0)[13]);
    EXPECT_EQ(store->FindStockAfter("600000", 1, &store->Records(0)[12]), store->FindStock("600000", 1));
    EXPECT_EQ(store->FindStockAfter(nullptr, 0, &store->Records(0)[3]), nullptr);
    // Without a previous record the walk falls back on the plain look-up.
    EXPECT_EQ(store->FindStockAfter("ab0001", 0, nullptr), &store->Records(0)[11]);
}

// The code indexes the load makes answer as those built again one code at
// a time, whether every code is of digits alone or the first code that
// folds otherwise (letters, nine bytes) comes first, in the first piece
// read, at a piece's end or start, or in the last piece.
TEST_F(StockTableTest, CodeIndexesOfTheLoadAnswerAsIndexesBuiltAgain)
{
    struct Case {
        const char* name;
        int at; // the record given the code, -1 none
        const char* code;
    };
    // Record 511 ends one piece and 512 begins the next, so two of the cases put the first unusual
    // code on either side of the boundary.
    const Case cases[] = {
        {"digits alone", -1, ""},           {"letters first", 0, "ab1200"},
        {"letters in the first piece", 7, "Ab0007"}, {"nine bytes at a piece's end", 511, "123456789"},
        {"lower case at a piece's start", 512, "zq0512"}, {"letters in the last piece", 1400, "x1400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sz = market.sz;
        sz.resize(1500, sz.back());
        for (size_t i = 0; i < sz.size(); ++i) {
            // All 1500 records get new codes: record 20 becomes 000140, and the highest is 1499 *
            // 7 = 10493, so no two are alike before the copies below are made.
            std::snprintf(sz[i].code, sizeof sz[i].code, "%06zu", i * 7 % 1000000);
            sz[i].position = static_cast<int16_t>(i);
        }
        std::memcpy(sz[1300].code, sz[20].code, sizeof sz[20].code); // a code twice
        if (c.at >= 0) {
            std::memset(sz[static_cast<size_t>(c.at)].code, 0, sizeof sz[0].code);
            std::memcpy(sz[static_cast<size_t>(c.at)].code, c.code, std::min<size_t>(std::strlen(c.code), 9));
            // The same code goes in 40 records later as well, so the look-up at the end has two
            // candidates and must return the earlier.
            std::memcpy(sz[static_cast<size_t>(c.at) + 40].code, sz[static_cast<size_t>(c.at)].code, 9);
        }
        folder.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(sz, market.dataDate));
        auto store = Load();
        ASSERT_EQ(store->Count(0), 1500);
        std::vector<std::string> codes = {"", "ZZZZZZ", "AB1200", "ab12009", "aB0007", "12345678", "123456789",
                                          "ZQ0512", "X1400", "x14", "000140", "0001400"};
        // Every code of the first 600 records, past the boundary at 512, is asked for; after that
        // every thirteenth keeps the test short.
        for (int i = 0; i < store->Count(0); i += i < 600 ? 1 : 13)
            codes.push_back(store->Records(0)[i].code);
        struct Answers {
            std::vector<const StockRecord*> found, after;
            std::vector<int16_t> numbers;
        };
        auto ask = [&] {
            Answers a;
            const StockRecord* records = store->Records(0);
            for (const std::string& code : codes) {
                for (int m : {0, 1, -1})
                    a.found.push_back(store->FindStock(code.c_str(), m));
                a.numbers.push_back(store->GetNumberByCode(code.c_str()));
                a.numbers.push_back(store->GetNumberByCodeInMarket(code.c_str(), 0));
            }
            for (int i = 0; i + 1 < store->Count(0); ++i)
                a.after.push_back(store->FindStockAfter(records[i + 1].code, 0, &records[i]));
            return a;
        };
        // The answers are collected before RebuildCodeIndexes replaces the indexes of the load.
        // The records stay in place, so pointers from both rounds can be compared.
        const Answers loaded = ask();
        store->RebuildCodeIndexes();
        const Answers built = ask();
        EXPECT_EQ(loaded.found, built.found);
        EXPECT_EQ(loaded.numbers, built.numbers);
        EXPECT_EQ(loaded.after, built.after);
        if (c.at >= 0)
            EXPECT_EQ(store->FindStock(c.code, 0), &store->Records(0)[c.at]);
    }
}

TEST_F(StockTableTest, QuoteCachesSavedAtExitLoadBackEqual)
{
    QuoteSnapshot q{};
    DeepBookRecord d{};
    OrderQueueRecord o{};
    {
        // This store lives only in this block: its destructor writes the caches that the second
        // load reads.
        auto store = Load();
        q.last = 12.34f;
        q.prevClose = 12.0f;
        q.volume = 777;
        d.askVolume[4] = 55;
        o.count2 = 9;
        o.sizes2[49] = 321;
        store->SetQuote(1, 3, q, &d);
        store->SetQuoteExtra(1, 3, o);
        store->SetQuote(0, -1, q, &d);    // ignored
        store->SetQuote(0, 30000, q, &d); // ignored
    }
    auto store = Load();
    QuoteSnapshot got;
    DeepBookRecord deep;
    OrderQueueRecord queue;
    StockRecord* r = store->GetStockInMarket(1, 3);
    ASSERT_EQ(store->GetQuote(r, &got, &deep), 1);
    // prevClose comes back from the record's stored close at load.
    EXPECT_EQ(got.last, q.last);
    EXPECT_EQ(got.volume, q.volume);
    // The load puts the record's stored close over the cached 12.0. The unary plus gives the macro
    // a temporary instead of a reference to the field.
    EXPECT_EQ(+got.prevClose, +r->storedClose);
    // All bytes are compared, so the untouched zeros have to come back too, not just askVolume[4].
    EXPECT_EQ(std::memcmp(&deep, &d, sizeof d), 0);
    ASSERT_EQ(store->GetQuoteExtra(r, &queue), 1);
    EXPECT_EQ(std::memcmp(&queue, &o, sizeof o), 0);
    // Another record kept the generated quote.
    ASSERT_EQ(store->GetQuote(store->GetStockInMarket(1, 4), &got), 1);
    EXPECT_EQ(got.volume, market.shQuotes[4].volume);
}

TEST_F(StockTableTest, MissingCachesAreCreatedAtLoadButNotAtExit)
{
    folder.write("hq_cache/sz.TCU", "");
    std::filesystem::remove(folder.path() / "hq_cache/sz.TCU");
    std::filesystem::remove(folder.path() / "hq_cache/sh.TH2");
    {
        auto store = Load();
        EXPECT_TRUE(folder.exists("hq_cache/sz.TCU"));
        // The new file has its full size at once, 96 + 216 = 312 bytes for each Shanghai security.
        EXPECT_EQ(folder.read("hq_cache/sh.TH2").size(), market.sh.size() * (96 + 216));
        // Removed again while the store is alive: the save in the destructor may fill an existing
        // file but must not create one.
        std::filesystem::remove(folder.path() / "hq_cache/sz.TCU");
    }
    EXPECT_FALSE(folder.exists("hq_cache/sz.TCU"));
}

// The Shanghai tables are read beside the Shenzhen ones, but a load that
// stops at the Shenzhen ones makes none of their caches, and the data date
// is the Shanghai table's, as when they are read one after the other.
TEST_F(StockTableTest, FailedShenzhenLoadMakesNoShanghaiCaches)
{
    std::filesystem::remove(folder.path() / "hq_cache/sh.TCU");
    std::filesystem::remove(folder.path() / "hq_cache/sh.TH2");
    std::filesystem::remove(folder.path() / "hq_cache/szex.tnf");
    int ok = 1;
    auto store = Load(1, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(log.boxes.size(), 1u);
    EXPECT_FALSE(folder.exists("hq_cache/sh.TCU"));
    EXPECT_FALSE(folder.exists("hq_cache/sh.TH2"));
    EXPECT_EQ(store->GetStock(0), nullptr);

    marketgen::Market again = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), again, options));
    // Only the Shanghai table gets this other date; the Shenzhen table keeps the generated one.
    folder.write("hq_cache/shex.tnf", marketgen::CodeTableBytes(again.sh, 20240105));
    // The two tables are read side by side, so a dependence on which finishes first might show in
    // one run and not in another; hence five loads.
    for (int i = 0; i < 5; ++i) {
        auto loaded = Load(1, &ok);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(TableState().dataDate, 20240105);
        EXPECT_EQ(loaded->Count(1), static_cast<int>(again.sh.size()));
    }
}

struct TableFailure {
    const char* label;
    // Runs after SetUp, on a complete and valid folder, so the damage is the single cause of the
    // failure.
    std::function<void(qortest::TempFolder&, const marketgen::Market&)> damage;
    int offline;
    const char* message;
    UINT icon;
};

class TableFailureTest : public StockTableTest, public ::testing::WithParamInterface<TableFailure> {};

TEST_P(TableFailureTest, StopsTheLoadWithItsMessage)
{
    const TableFailure& c = GetParam();
    c.damage(folder, market);
    int ok = 1;
    auto store = Load(c.offline, &ok);
    EXPECT_EQ(ok, 0);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].text, MessageLog::Shown(c.message));
    // The type also carries the button bits; the mask leaves the icon.
    EXPECT_EQ(log.boxes[0].type & MB_ICONMASK, c.icon);
    // Also when only the Shanghai file is bad, number 0 of the intact Shenzhen table must not
    // answer.
    EXPECT_EQ(store->GetStock(0), nullptr);
}

// The first 50 bytes are the table's header, so the result is a file with a header and no records.
std::string Header(const std::string& tnf) { return tnf.substr(0, 50); }

// A missing table gives a different message offline and online, while a damaged one is reported as
// bad stored data. Each label becomes part of a test name, so labels must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CodeTables, TableFailureTest,
    ::testing::Values(
        TableFailure{"MissingOffline",
                     [](qortest::TempFolder& f, const marketgen::Market&) {
                         std::filesystem::remove(f.path() / "hq_cache/szex.tnf");
                     },
                     1, "初始化文件不存在,不能脱机运行,必须先连接一次后才能脱机运行!", MB_ICONWARNING},
        TableFailure{"MissingOnline",
                     [](qortest::TempFolder& f, const marketgen::Market&) {
                         std::filesystem::remove(f.path() / "hq_cache/shex.tnf");
                     },
                     0, "初始化数据没有取得!", MB_ICONWARNING},
        TableFailure{"HeaderOnly",
                     [](qortest::TempFolder& f, const marketgen::Market& m) {
                         f.write("hq_cache/shex.tnf", Header(marketgen::CodeTableBytes(m.sh, m.dataDate)));
                     },
                     1, "存盘数据出错,请用数据维护工具清除出错数据!", MB_ICONWARNING},
        TableFailure{"Truncated",
                     [](qortest::TempFolder& f, const marketgen::Market&) { f.write("hq_cache/szex.tnf", "abc"); },
                     1, "存盘数据出错,请用数据维护工具清除出错数据!", MB_ICONWARNING},
        TableFailure{"SixThousandAndOne",
                     [](qortest::TempFolder& f, const marketgen::Market& m) {
                         // One record more than the limit of 6000, which the test below loads with
                         // success.
                         std::vector<StockRecord> big(6001, m.sz[0]);
                         f.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(big, m.dataDate));
                     },
                     1, "存盘数据出错,请用数据维护工具清除出错数据!", MB_ICONWARNING},
        TableFailure{"FiveCharacterCode",
                     [](qortest::TempFolder& f, const marketgen::Market& m) {
                         auto sz = m.sz;
                         // Only record 0 is shortened here; the code index test loads a table with
                         // a five-character code at record 1400.
                         std::memset(sz[0].code, 0, sizeof sz[0].code);
                         std::memcpy(sz[0].code, "00001", 5);
                         f.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(sz, m.dataDate));
                     },
                     1, "错误：数据结构格式不正确!", MB_ICONERROR}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StockTableTest, ShanghaiCodesAreNotCheckedForLengthAndExactly6000Load)
{
    auto sh = market.sh;
    std::memset(sh[0].code, 0, sizeof sh[0].code);
    std::memcpy(sh[0].code, "60000", 5);
    folder.write("hq_cache/shex.tnf", marketgen::CodeTableBytes(sh, market.dataDate));
    // A full Shenzhen table takes the numbers 0 to 5999, so number 6000 is the first Shanghai
    // record, whose five-character code was let through.
    std::vector<StockRecord> full(6000, market.sz[0]);
    folder.write("hq_cache/szex.tnf", marketgen::CodeTableBytes(full, market.dataDate));
    int ok = 0;
    auto store = Load(1, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(store->GetStockCount(0), 6000);
    EXPECT_STREQ(store->GetStock(6000)->code, "60000");
}

TEST_F(StockTableTest, ListsByKindFlags)
{
    auto store = Load();
    // Room for two full tables of 6000; ListStocksByKind gets no size for the buffer.
    std::vector<int16_t> out(12000);
    // Flags of 0 list everything but the indexes and 153 lists the indexes alone, so the two
    // counts add up to the total.
    int all = store->ListStocksByKind(3, 0, out.data());
    int indexes = store->ListStocksByKind(3, 153, out.data());
    EXPECT_EQ(all + indexes, store->GetStockCount(10));
    for (int i = 0; i < indexes; ++i)
        EXPECT_TRUE(IsIndexStock(store->GetStock(out[i])));
    int shA = store->ListStocksByKind(1, 0x001, out.data());
    ASSERT_GT(shA, 0);
    for (int i = 0; i < shA; ++i) {
        const StockRecord* r = store->GetStock(out[i]);
        EXPECT_EQ(r->market, 1);
        EXPECT_EQ(GetStockKind(1, r->code), 10);
    }
    // A Shenzhen fund of kind 19 moves to "every other kind" while the
    // separate-funds switch is off.
    TableState().separateFunds = false;
    int other = store->ListStocksByKind(0, 0x040, out.data());
    bool sawFund = false;
    for (int i = 0; i < other; ++i)
        sawFund = sawFund || GetStockKind(0, store->GetStock(out[i])->code) == 19;
    EXPECT_TRUE(sawFund);
    // The switch is read at the call, not at the load: the same store gives a shorter list once it
    // is on.
    TableState().separateFunds = true;
    int other2 = store->ListStocksByKind(0, 0x040, out.data());
    EXPECT_LT(other2, other);
}

TEST_F(StockTableTest, ExtendedMarketLoadsAndFindsEveryCode)
{
    auto store = Load();
    // The extended look-ups below answer nothing while this switch is off.
    TableState().extMarketOn = true;
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    ASSERT_EQ(store->GetExtCount(), static_cast<int>(market.ext.size()));
    for (size_t i = 0; i < market.ext.size(); ++i) {
        const ExtCodeRecord& e = market.ext[i];
        StockRecord* r = store->FindExtStock(e.market, e.code);
        ASSERT_NE(r, nullptr) << e.code;
        // Extended numbers are 10000 plus the place in the table, and the record's position holds
        // that same number.
        EXPECT_EQ(r, store->GetStock(static_cast<int16_t>(10000 + i)));
        EXPECT_EQ(+r->position, 10000 + static_cast<int>(i));
        EXPECT_TRUE(store->IsExtStock(r));
        EXPECT_TRUE(store->HasExtStock(e.market, e.code));
        EXPECT_EQ(store->FindStock(e.code, e.market), r);
        EXPECT_EQ(+r->lotSize, +e.lotSize);
        EXPECT_EQ(+r->timeIndex, +e.timeIndex);
        ASSERT_NE(store->GetExtMarketTimes(r->timeIndex), nullptr);
        // The generated quote cache was read and its close copied.
        EXPECT_EQ(+r->storedClose, +market.extQuotes[i].prevClose);
    }
    // Hong Kong market 27 overrides the decimals with 3.
    StockRecord* hk = store->FindExtStock(27, market.ext[0].code);
    EXPECT_EQ(+hk->extDecimals, 3);
    EXPECT_EQ(+hk->category, 2);
    EXPECT_STREQ(GetExtMarketTitle(hk), "香港 - 香港主板");
    // A single-session market: the second open becomes the first close.
    const ExtMarketTimes* fut = store->GetExtMarketTimes(1);
    EXPECT_EQ(+fut->open2, +fut->close1);
    EXPECT_EQ(+fut->close2, +fut->close1);
    EXPECT_EQ(store->GetExtMarketTimes(2), nullptr);
    int16_t list[6000];
    EXPECT_EQ(store->ListExtMarketStocks(0, list, 6000), store->GetExtMarketCount(0));
    // Switched off, the extended part answers nothing.
    TableState().extMarketOn = false;
    EXPECT_EQ(store->GetStock(10000), nullptr);
    EXPECT_EQ(store->FindStock(market.ext[0].code, 27), nullptr);
}

TEST_F(StockTableTest, ExtendedQuotesAndSupplementsRoundTrip)
{
    TableState().extMarketOn = true;
    ExtQuoteSupplement sup{};
    sup.bytes[0] = 7;
    sup.bytes[139] = 9;
    QuoteSnapshot q{};
    q.prevClose = 5.5f;
    q.last = 6.0f;
    {
        auto store = Load();
        ASSERT_EQ(store->LoadExtMarketCodes(), 1);
        // Extended records answer to the short place as well as the full number: 2 here and 10002
        // after the second load mean the same security.
        StockRecord* r = store->GetExtStock(2);
        ASSERT_EQ(store->SetExtQuote(r, &q, &sup), 1);
        EXPECT_EQ(r->storedClose, 5.5f);
        // SetQuote of an extended security keeps the supplement as it was.
        QuoteSnapshot q2 = q;
        q2.last = 6.5f;
        // The position of 10002 leads SetQuote to the extended quotes. The call passes no
        // supplement, so the one stored before must survive, also in the saved file.
        store->SetQuote(r->market, r->position, q2);
        QuoteSnapshot got;
        ExtQuoteSupplement gotSup;
        store->GetExtQuote(r, &got, &gotSup);
        EXPECT_EQ(got.last, 6.5f);
        EXPECT_EQ(std::memcmp(&gotSup, &sup, sizeof sup), 0);
    }
    auto store = Load();
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    QuoteSnapshot got;
    ExtQuoteSupplement gotSup;
    ASSERT_EQ(store->GetQuote(store->GetExtStock(10002), &got, nullptr, &gotSup), 1);
    EXPECT_EQ(got.last, 6.5f);
    EXPECT_EQ(std::memcmp(&gotSup, &sup, sizeof sup), 0);
}

TEST_F(StockTableTest, DuplicateExtendedKeysAndBadCountsInDsCode)
{
    auto ext = market.ext;
    ext[5] = ext[1]; // same market and code twice
    ext[6].timeIndex = 99; // no such trading-time record
    ext[7].market = 200;   // not in the market table: skipped
    folder.write("hq_cache/dscode.dat", marketgen::DsCodeBytes(ext, 2));
    auto store = Load();
    TableState().extMarketOn = true;
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    // Only the entry of the unknown market is left out; both duplicates stay in the table.
    EXPECT_EQ(store->GetExtCount(), static_cast<int>(ext.size()) - 1);
    StockRecord* r = store->FindExtStock(ext[1].market, ext[1].code);
    // For equal keys the extended look-up returns the later entry, unlike FindStock in the main
    // tables, where the first wins.
    EXPECT_EQ(r->position, 10005); // the later entry
    EXPECT_EQ(store->GetExtStock(1)->position, 10001);
    // The bad index becomes -1, for which GetExtMarketTimes gives null.
    EXPECT_EQ(+store->GetExtStock(6)->timeIndex, -1);
    EXPECT_EQ(store->GetExtMarketTimes(store->GetExtStock(6)->timeIndex), nullptr);

    // A count past the end of the file reads only the entries that are there.
    std::string bytes = marketgen::DsCodeBytes(ext, 2);
    int32_t huge = 1000000;
    // The number of codes stands at byte 19 of the header.
    std::memcpy(bytes.data() + 19, &huge, 4);
    // The cut leaves the 31-byte header, ten whole entries of 64 bytes and 17 bytes of an
    // eleventh. The ten are read, and without entry 7 nine remain; the earlier table is replaced,
    // not added to.
    folder.write("hq_cache/dscode.dat", bytes.substr(0, 31 + 64 * 10 + 17));
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    EXPECT_EQ(store->GetExtCount(), 9); // entry 7 names no known market
    // Zero codes: a warning and failure.
    folder.write("hq_cache/dscode.dat", marketgen::DsCodeBytes({}, 2));
    EXPECT_EQ(store->LoadExtMarketCodes(), 0);
    // More time records announced than dstime.dat holds.
    folder.write("hq_cache/dscode.dat", marketgen::DsCodeBytes(ext, 40));
    EXPECT_EQ(store->LoadExtMarketCodes(), 0);
}

TEST_F(StockTableTest, QuoteOfCategoryFourFillsTheStoredClose)
{
    auto store = Load();
    StockRecord* r = store->GetStock(5);
    r->category = 4;
    // A category 4 record without a stored close takes it from the quote's prevClose, here 3.25.
    r->storedClose = 0;
    QuoteSnapshot q{};
    q.prevClose = 3.25f;
    store->SetQuote(0, 5, q);
    QuoteSnapshot got;
    ASSERT_EQ(store->GetQuote(r, &got), 1);
    EXPECT_EQ(+r->storedClose, 3.25f);
    // A record outside the store's tables has no quote, so it is refused like a null pointer.
    StockRecord stranger{};
    EXPECT_EQ(store->GetQuote(&stranger, &got), 0);
    EXPECT_EQ(store->GetQuote(nullptr, &got), 0);
    EXPECT_EQ(store->GetPrevClose(nullptr), 0.0f);
    EXPECT_EQ(GetLastPrice(nullptr), 0.0f);
}

TEST_F(StockTableTest, MarksComeFromMarkDat)
{
    // The key is the market in two digits and then the code, so 01600000 is 600000 in market 1.
    // The file must be there before the load, which sets the marks; a code without a line keeps 0.
    folder.write("mark.dat", "[MARK]\n01600000=3\n00000001=1\n");
    auto store = Load();
    EXPECT_EQ(store->FindStock("600000", 1)->mark, 3);
    EXPECT_EQ(store->FindStock("000001", 0)->mark, 1);
    EXPECT_EQ(store->FindStock("399001", 0)->mark, 0);
}

struct SpellCase {
    const char* text;
    // Limits the letters produced, not the characters read.
    int max;
    const char* spell;
};

TEST(PinyinInitials, TableOfNames)
{
    const SpellCase cases[] = {
        {"平安银行", 5, "PAYX"}, // level-1 order files 行 under its reading xing
        {"XD平安银", 5, "PAY"},    // prefix skipped
        {"DR浦发银", 5, "PFY"},
        {"中国石油化工", 5, "ZGSYH"}, // six characters, five letters
        {"万 科Ａ", 5, "WKA"},      // blank dropped, full-width letter
        {"ＳＴ１２", 5, "ST12"},
        {"亍", 5, "C"},             // level-2 character
        {"abc", 2, "AB"},
        {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GetPinyinInitials(c.text, c.max), c.spell) << c.text;
    // A lead byte cut off at the end of the text.
    const char cut[] = {'A', static_cast<char>(0xB0), 0};
    // The lone lead byte gives a question mark, and reading stops at the terminator instead of
    // taking it as the second byte.
    EXPECT_STREQ(GetPinyinInitials(cut, 5), "A?");
    const char* next = nullptr;
    EXPECT_EQ(GetGbkCharInitial("", &next), 0);
    EXPECT_EQ(next, nullptr);
}

} // namespace
