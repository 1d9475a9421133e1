// Security checks, warrant figures, radar classes and the alert list.

#include "terminal/market/SecurityCheck.h"
#include "terminal/market/UserSettingsRecord.h"

#include "terminal/market/CoreGlobals.h"

#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "tests/support/AnsweringNotice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Relations of the capital-change store: every warrant relates to 600000.
class Relations : public IBaseInfoSource {
public:
    int LoadCapitalChanges() override { return 1; }
    // Answers with two entries, the record itself first and 600000 second, so a caller has to pass
    // over the warrant to reach its underlying. With room for fewer than two, or no record,
    // nothing is written and the count is 0.
    int GetRelatedStocks(const StockRecord* r, RelatedStockEntry* out, int max) override
    {
        if (max < 2 || !r)
            return 0;
        out[0] = RelatedStockEntry{};
        out[0].market = 1;
        std::strcpy(out[0].code, r->code);
        out[1] = RelatedStockEntry{};
        out[1].market = 1;
        std::strcpy(out[1].code, "600000");
        return 2;
    }
};
class RelationSources final : public BaseInfoSources {
public:
    std::unique_ptr<IBaseInfoSource> Open(CStockDataStore&) override { return std::make_unique<Relations>(); }
};

class SecurityCheckTest : public ::testing::Test {
protected:
    RelationSources relations;
    void SetUp() override
    {
        // These are process-wide objects that outlive a test; without the reset, a switch turned
        // on by one test would change the answers of the next.
        TableState() = StockTableState{};
        SecurityChecks() = SecurityCheckSettings{};
        Alerts() = AlertSettings{};
        UserSettings() = UserSettingsRecord{};
        BaseInfoSources::Provide(&relations);
        options.szCount = 300;
        options.shCount = 300;
        options.extCount = 0;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
        store.SetUserFolder(folder.winPath());
        ASSERT_EQ(store.LoadStockTables(1), 1);
        qortest::AnswerNotices([this](HWND, const QString&, const QString&, UINT) {
            ++boxes;
            return IDOK;
        });
    }
    // Both registrations point into this fixture: the relations object is a member and the box
    // handler captures this. They are withdrawn before the members are destroyed.
    void TearDown() override
    {
        BaseInfoSources::Provide(nullptr);
        qortest::AnswerNotices({});
    }
    // Scans one market in table order and returns the first record of the kind, or null when the
    // market has none, which callers assert against. The pointer leads into the store's own table,
    // so writing through it changes what the checks see.
    StockRecord* FirstOfKind(int market, int kind)
    {
        for (int i = 0; i < store.Count(market); ++i)
            if (GetStockKind(market, store.Records(market)[i].code) == kind)
                return &store.Records(market)[i];
        return nullptr;
    }
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    CStockDataStore store;
    int boxes = 0;
};

TEST_F(SecurityCheckTest, BigTradesOfShareKindsOnly)
{
    StockRecord* share = store.FindStock("600000", 1);
    StockRecord* bond = FirstOfKind(1, 12);
    ASSERT_NE(bond, nullptr);
    // Both limits are inclusive: by default an amount counts from 1000000 and a volume from 500.
    // The bond is refused although 5000000 is far above the limit.
    EXPECT_EQ(IsBigAmount(999999.0f, share), 0);
    EXPECT_EQ(IsBigAmount(1000000.0f, share), 1);
    EXPECT_EQ(IsBigAmount(5e6f, bond), 0);
    EXPECT_EQ(IsBigVolume(499, share), 0);
    EXPECT_EQ(IsBigVolume(500, share), 1);
    EXPECT_EQ(IsBigVolume(500, nullptr), 0);
    UserSettingsRecord& u = UserSettings();
    const UserSettingsRecord saved = u;
    // The volume limit is taken as it stands, while the amount setting counts in units of 10000: 5
    // makes 50000 the limit.
    u.HLIGHTNOWVOL = 1000;
    u.HLIGHTAMOUT = 5;
    u.StatusGP_Code[1] = "600000";
    u.StatusGP_SetCode[1] = 1;
    LoadSecurityCheckSettings();
    // The user's settings are put back before the checks, so the answers below can only come from
    // what LoadSecurityCheckSettings copied out.
    u = saved;
    EXPECT_EQ(IsBigVolume(999, share), 0);
    EXPECT_EQ(IsBigAmount(50000.0f, share), 1);
    EXPECT_EQ(IsStatusBarStock(share), 1);
    EXPECT_EQ(IsStatusBarStock(store.FindStock("000001", 0)), 0);
    EXPECT_EQ(IsStatusBarStock(nullptr), 0);
}

TEST_F(SecurityCheckTest, Level2CoverAndTradeLogin)
{
    StockRecord* share = store.FindStock("600000", 1);
    EXPECT_EQ(HasLevel2Quotes(), 0);
    EXPECT_EQ(IsLevel2Stock(share), 0);
    SecurityChecks().level2Logged = true;
    SecurityChecks().level2Shanghai = true;
    EXPECT_EQ(IsLevel2Stock(share), 1);
    EXPECT_EQ(IsLevel2Stock(store.FindStock("000001", 0)), 0);
    EXPECT_EQ(IsLevel2Stock(store.FindStock("999999", 1)), 0); // an index

    EXPECT_EQ(CheckTradeLoggedIn(nullptr), 0);
    EXPECT_EQ(boxes, 0); // no host: nothing shown
    // Stands in for the trading host with a status the test can change: -1 is no module, 2 is a
    // module not logged in, 3 is logged in.
    struct TradeModule final : SecurityCheckHost {
        int status = -1;
        int TradeStatus() override { return status; }
        void DownloadHistory(HWND) override {}
    } trading;
    plat::ScopedRoute<SecurityCheckHost> route(&trading);
    EXPECT_EQ(CheckTradeLoggedIn(nullptr), 0);
    EXPECT_EQ(boxes, 0); // no trading module loaded: nothing shown
    trading.status = 2;
    EXPECT_EQ(CheckTradeLoggedIn(nullptr), 0);
    EXPECT_EQ(boxes, 1);
    trading.status = 3;
    EXPECT_EQ(CheckTradeLoggedIn(nullptr), 1);
}

TEST_F(SecurityCheckTest, WarrantFigures)
{
    StockRecord* w = FirstOfKind(1, 11);
    ASSERT_NE(w, nullptr);
    // The side is read from the name: a P in last place, or with one character after it, gives -1
    // for a put, and a C in last place gives 1. A name like AB has neither and gives 0.
    std::strcpy(w->name, "WXYZP1");
    EXPECT_EQ(GetWarrantSide(w), -1); // "P" then one more character
    std::strcpy(w->name, "WXYZP");
    EXPECT_EQ(GetWarrantSide(w), -1);
    std::strcpy(w->name, "AB");
    EXPECT_EQ(GetWarrantSide(w), 0);
    EXPECT_EQ(GetWarrantSide(nullptr), 0);
    std::strcpy(w->name, "WXYZC");
    EXPECT_EQ(GetWarrantSide(w), 1);

    StockRecord* under = store.FindStock("600000", 1);
    EXPECT_EQ(FindRelatedUnderlying(w), under);
    QuoteSnapshot uq{};
    uq.last = 10;
    // CalcWarrantValues is handed only the warrant's quote, so the underlying's price of 10 has to
    // stand in the store before the call.
    store.SetQuote(1, under->position, uq);

    // A put: u = 10, K = 12, w = 2.5, r = 1.
    std::strcpy(w->name, "PUTP");
    w->finance[FIN_TZMGJZ] = 12;
    w->finance[FIN_CQTZ] = 0;
    QuoteSnapshot wq{};
    wq.last = 2.5f;
    float gearing, intrinsic, premium;
    // The stored ratio of 0 is worked as 1. Gearing is 10 / 2.5 = 4, intrinsic value 12 - 10 = 2,
    // and premium (10 + 2.5 - 12) / 10 = 5 %.
    CalcWarrantValues(w, &wq, &gearing, &intrinsic, &premium);
    EXPECT_NEAR(gearing, 4, 1e-5);
    EXPECT_NEAR(intrinsic, 2, 1e-5);
    EXPECT_NEAR(premium, 5, 1e-4);
    // A call with ratio 0.5 and the last price missing (previous close used).
    std::strcpy(w->name, "CALL");
    w->finance[FIN_TZMGJZ] = 8;
    w->finance[FIN_CQTZ] = 0.5f;
    wq.last = 0;
    wq.prevClose = 1.5f;
    // The warrant's price per whole share is 1.5 / 0.5 = 3, so gearing is 10 / 3; intrinsic value
    // is (10 - 8) * 0.5 = 1 and premium (3 + 8 - 10) / 10 = 10 %.
    CalcWarrantValues(w, &wq, &gearing, &intrinsic, &premium);
    EXPECT_NEAR(gearing, 10 / 3.0, 1e-5);
    EXPECT_NEAR(intrinsic, 1, 1e-5);
    EXPECT_NEAR(premium, ((3 + 8) / 10.0 - 1) * 100, 1e-4);
    // No exercise price: all zero.
    w->finance[FIN_TZMGJZ] = 0;
    CalcWarrantValues(w, &wq, &gearing, &intrinsic, &premium);
    EXPECT_EQ(gearing + intrinsic + premium, 0.0f);

    // The warrant's limit follows its underlying (kind 10, 10 % limits).
    w->storedClose = 1.000f;
    w->finance[FIN_CQTZ] = 1;
    under->storedClose = 10.00f;
    // The underlying may move 10.00 * 10 % = 1.00; the warrant may move 1.25 times that, times its
    // ratio of 1, which gives 2.25. Downward the result is held at zero.
    EXPECT_NEAR(CalcLimitPrice(w, 1.0f, 1), 1.0 + 1.0 * 1.25, 1e-4);
    EXPECT_NEAR(CalcLimitPrice(w, 1.0f, 0), 0.0f, 1e-4); // 1 - 1.25 is below zero
}

TEST(SecurityCheck, RadarClasses)
{
    SecurityChecks() = SecurityCheckSettings{};
    // For type 2 the direction decides: 0 and 1 give classes 0 and 1, and 5 falls to 2. Type 3
    // stays 0 even with direction 7, and types such as -1, 23 and 24 end in class 2.
    struct {
        int type, direction, want;
    } cases[] = {{3, 0, 0}, {3, 7, 0}, {4, 1, 1}, {2, 1, 1}, {2, 0, 0}, {2, 5, 2},
                 {0, 1, 2}, {21, 0, 0}, {24, 0, 2}, {-1, 0, 2}, {23, 1, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyRadarSignal(c.type, c.direction), c.want) << c.type << "/" << c.direction;
}

TEST_F(SecurityCheckTest, AlertListByRange)
{
    UserSettings().WarnSwitch = 1;
    // Range 0 takes kinds 0, 8 and 10 only, so the B share of kind 17 can enter the list only by
    // another way.
    Alerts().range = 0;
    BuildAlertStockList();
    StockRecord* b = FirstOfKind(1, 17);
    ASSERT_NE(b, nullptr);
    int16_t bNumber = store.GetNumberOf(b);
    auto listed = [&](int16_t n) {
        for (int i = 0; i < AlertList().count; ++i)
            if (AlertList().numbers[i] == n)
                return true;
        return false;
    };
    EXPECT_GT(AlertList().count, 0);
    EXPECT_FALSE(listed(bNumber));
    for (int i = 0; i < AlertList().count; ++i) {
        int k = GetStockKind(store.GetStock(AlertList().numbers[i])->market, store.GetStock(AlertList().numbers[i])->code);
        EXPECT_TRUE(k == 0 || k == 8 || k == 10);
    }
    // A price warning adds the B share; FindPriceWarnStock finds it.
    AlertStockEntry e{};
    std::strcpy(e.code, b->code);
    e.market = 1;
    UserSettings().TjWarnSwitch = 1;
    Alerts().priceWarn = {e};
    EXPECT_EQ(BuildAlertStockList(), 1);
    EXPECT_TRUE(listed(bNumber));
    // The result is the place in the priceWarn list, 0 for its single entry, and -1 for a number
    // without a warning.
    EXPECT_EQ(FindPriceWarnStock(bNumber), 0);
    EXPECT_EQ(FindPriceWarnStock(0), -1);
    // The favourites range reads blocknew\ZXG.blk.
    folder.write("blocknew/ZXG.blk", "1600000\n");
    Alerts().range = 1;
    UserSettings().TjWarnSwitch = 0;
    EXPECT_EQ(BuildAlertStockList(), 0);
    ASSERT_EQ(AlertList().count, 1);
    EXPECT_EQ(AlertList().numbers[0], store.GetNumberByCodeInMarket("600000", 1));
    // A -1 closes the list after the last number; the earlier, longer list must not show through
    // here.
    EXPECT_EQ(AlertList().numbers[1], -1);
}

TEST_F(SecurityCheckTest, SmallAnswers)
{
    StockRecord* r = store.FindStock("600000", 1);
    EXPECT_EQ(StockKeyMatches(r, "600000", 1), 1);
    EXPECT_EQ(StockKeyMatches(r, "600000", 0), 0);
    EXPECT_EQ(StockKeyMatches(r, "600000", 9), 1);
    EXPECT_EQ(StockKeyMatches(r, "600001", 1), 0);
    TableState().dataDate = 20261216;
    r->listingDate = 20261206;
    EXPECT_EQ(GetDaysSinceListing(store.GetNumberOf(r)), 10);
    // The count is of calendar days, not a difference of the yyyymmdd numbers, which would be
    // 10000 here. A listing after the data date gives 0.
    r->listingDate = 20251216;
    EXPECT_EQ(GetDaysSinceListing(store.GetNumberOf(r)), 365);
    r->listingDate = 20270101;
    EXPECT_EQ(GetDaysSinceListing(store.GetNumberOf(r)), 0);
    EXPECT_EQ(GetDaysSinceListing(-1), 0);
    // The N-minute and N-day periods are the user's settings.
    EXPECT_EQ(GetPeriodMultiple(8), 10);
    EXPECT_EQ(GetPeriodMultiple(9), 45);
    UserSettings().DayNNum = 3;
    UserSettings().MinNNum = 0;
    EXPECT_EQ(GetPeriodMultiple(9), 3);
    EXPECT_EQ(GetPeriodMultiple(8), 1);
    EXPECT_EQ(GetPeriodMultiple(4), 1);
    // Defaults after load.
    EXPECT_EQ(r->amountMultiplier, 1.0f);
    folder.write("news.txt", "alpha beta gamma");
    // With no keyword at all nothing can be missing, so a readable file matches.
    CoreGlobals().newsKeywordLists.first = {};
    EXPECT_EQ(FileContainsAllKeywords(folder.winPath() + "news.txt", 0), 1);
    CoreGlobals().newsKeywordLists.first[0] = "beta";
    CoreGlobals().newsKeywordLists.first[1] = "gamma";
    EXPECT_EQ(FileContainsAllKeywords(folder.winPath() + "news.txt", 0), 1);
    CoreGlobals().newsKeywordLists.first[2] = "delta";
    EXPECT_EQ(FileContainsAllKeywords(folder.winPath() + "news.txt", 0), 0);
    EXPECT_EQ(FileContainsAllKeywords(folder.winPath() + "none.txt", 1), 0);
    CoreGlobals().newsKeywordLists.first = {};
    // Concept blocks and the cache tables are emptied.
    ConceptBlocks().count = 3;
    ClearConceptBlocks();
    EXPECT_EQ(ConceptBlocks().count, 0);
    // The block is handed over with the table entry: the test never deletes it, and
    // FreeStockDataCaches has to clear the pointer.
    StockDataCacheTable(0)[5].block = new std::vector<uint8_t>(10);
    FreeStockDataCaches();
    EXPECT_EQ(StockDataCacheTable(0)[5].block, nullptr);
    EXPECT_EQ(StockDataCacheTable(2), nullptr);
}

} // namespace

// The keyword test of the information search against a string's find of the
// same words: texts of every length up to two blocks and a long one over a
// few letters, double-byte characters and zero bytes (near misses are
// common), words taken from every place in them, each also with one byte
// changed, and words longer than the text.
TEST(SecurityCheck, KeywordsAreFoundWhereverTheyStand)
{
    qortest::TempFolder folder;
    const std::string path = folder.winPath() + "text.txt";
    const char alphabet[] = {'a', 'b', 'd', 'e', '\xB9', '\xC9', '\0', ' '};
    // A fixed seed makes each run use the same texts and words. The upper half is taken because
    // the low bits of such a generator repeat after short cycles.
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    int found = 0, missed = 0;
    for (size_t n = 1; n <= 1100; n = n < 100 ? n + 1 : n + 500) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[next() % sizeof alphabet];
        folder.write("text.txt", text);
        std::vector<std::string> words;
        for (size_t m : {1, 2, 3, 5, 8, 13, 31, 40}) {
            if (m > n) {
                words.push_back(text + "a");
                continue;
            }
            // About 23 starting places per length: steps of one byte up to a text of 45, and of 47
            // at 1100.
            for (size_t at = 0; at + m <= n; at += std::max<size_t>(1, n / 23)) {
                std::string w = text.substr(at, m);
                if (w[0] == '\0')
                    w[0] = 'a'; // a keyword is a text: it ends at its first zero
                words.push_back(w);
                // The replacement is a or b, never a zero byte, so the change itself cannot
                // shorten the word.
                w[m / 2] = w[m / 2] == 'a' ? 'b' : 'a';
                words.push_back(w);
            }
            // The stepping can pass over the end: 40 bytes in a text of 1100 start last at 1034,
            // while the tail starts at 1060.
            words.push_back(text.substr(n - m));
        }
        for (const std::string& w : words) {
            CoreGlobals().newsKeywordLists.first = {};
            CoreGlobals().newsKeywordLists.first[0] = w.substr(0, w.find('\0'));
            const std::string& word = CoreGlobals().newsKeywordLists.first[0];
            const int want = text.find(word) != std::string::npos ? 1 : 0;
            ASSERT_EQ(FileContainsAllKeywords(path, 0), want) << "text of " << n << " bytes, word of " << word.size();
            (want ? found : missed) += 1;
        }
    }
    CoreGlobals().newsKeywordLists.first = {};
    EXPECT_GT(found, 1000);
    EXPECT_GT(missed, 500);
}
