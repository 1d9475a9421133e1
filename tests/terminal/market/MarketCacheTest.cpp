// The market-data caches: base.dbf, the version maps, the indexed
// per-security caches, the past-day caches, the extended-market files and
// the enciphered share-reform cache.

#include "terminal/market/MarketCache.h"

#include "terminal/market/CoreGlobals.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "tests/support/TempFolder.h"
#include "tests/support/market_gen/MarketGen.h"

#include "tests/support/AnsweringNotice.h"
#include "shared/Blowfish.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The tests run the market caches on real files: SetUp generates a market, writes it into a
// temporary folder and collects notices, and LoadStore then builds the store that reads that
// folder. A test that needs a different file on disk writes it before LoadStore; the cache
// functions are called after it. Expected values come from the same generated market the files
// were written from. Table state, extended-market settings and the menu list outlive a single
// test, so the code resets them where it depends on them.
class MarketCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process-wide state: a test that sets a flag here, such as extMarketOn, would otherwise
        // pass it on to the next one.
        TableState() = StockTableState{};
        // The handler takes the place of the notice and answers IDOK, so the test can count what
        // was said. It captures this, which is why TearDown must replace it before the fixture is
        // destroyed.
        qortest::AnswerNotices([this](HWND, const QString& text, const QString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        options.szCount = 400;
        options.shCount = 400;
        options.extCount = 60;
        market = marketgen::Generate(options);
        ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    }
    void TearDown() override { qortest::AnswerNotices({}); }
    // Kept apart from SetUp so that a test can change the files first. Each call builds a fresh
    // store, and pointers into the records of the previous one must not be used afterwards. A
    // failed ASSERT inside leaves only this helper, not the calling test.
    void LoadStore()
    {
        store = std::make_unique<CStockDataStore>();
        store->SetUserFolder(folder.winPath());
        ASSERT_EQ(store->LoadStockTables(1), 1);
    }
    // Gives the first row with this code and market, or null. The pointer leads into market.base,
    // so it does not survive a new Generate.
    const marketgen::BaseRow* RowOf(const char* code, int m)
    {
        for (const auto& r : market.base)
            if (r.code == code && r.market == m)
                return &r;
        return nullptr;
    }
    // Every security's base data as its row gives it (bonds keep none).
    void ExpectBaseData(int least);
    marketgen::Options options;
    marketgen::Market market;
    qortest::TempFolder folder;
    std::unique_ptr<CStockDataStore> store;
    std::vector<QString> messages;
};

// Walks the records of both markets and compares each with the first row of its code. The least
// argument keeps the check from passing on nothing: with 300, at least 301 records must have gone
// through the full comparison.
void MarketCacheTest::ExpectBaseData(int least)
{
    int checked = 0;
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < store->Count(m); ++i) {
            const StockRecord& r = store->Records(m)[i];
            const marketgen::BaseRow* row = RowOf(r.code, m);
            ASSERT_NE(row, nullptr);
            int kind = GetStockKind(m, r.code);
            // The kinds that keep no base data: their fields must still be zero although the table
            // has a row for them. They are not counted in checked.
            if ((kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15)) {
                EXPECT_EQ(+r.region, 0);
                EXPECT_EQ(+r.finance[FIN_ZGB], 0.0f);
                continue;
            }
            // The tolerance grows with the value: a row of 5,000,000 shares may be off by 5.
            EXPECT_NEAR(r.tradableShares, row->tradable, row->tradable * 1e-6);
            EXPECT_EQ(+r.region, +row->region);
            EXPECT_EQ(+r.industry, +row->industry);
            EXPECT_EQ(+r.listingDate, +row->listingDate);
            EXPECT_EQ(+r.financeDate, +row->financeDate);
            EXPECT_EQ(+r.reportMonths, 9.0f);
            EXPECT_NEAR(r.finance[FIN_ZGB], row->finance[FIN_ZGB], 0.5);
            // The record holds a tenth of the row's figure here: a row value of 1234 is expected
            // as 123.4. FIN_ZGB above is compared unscaled.
            EXPECT_NEAR(r.finance[FIN_ZZC], row->finance[FIN_ZZC] * 0.1, 0.05);
            EXPECT_NEAR(r.finance[FIN_WFPLY], row->finance[FIN_WFPLY] * 0.1, 0.05);
            EXPECT_NEAR(r.finance[FIN_TZMGJZ], row->finance[FIN_TZMGJZ], 0.5);
            EXPECT_EQ(+r.finance[FIN_GJG], 0.0f); // cleared after load
            EXPECT_EQ(+r.finance[FIN_FRG], 0.0f);
            ++checked;
        }
    EXPECT_GT(checked, least);
}

TEST_F(MarketCacheTest, BaseDbfFillsTheFinanceFields)
{
    LoadStore();
    EXPECT_TRUE(messages.empty());
    ExpectBaseData(300);
}

// A big table: its rows are worked out by the load helpers beside the
// loader.
TEST_F(MarketCacheTest, BigBaseDbfFillsTheFinanceFields)
{
    // SetUp has already written the small market; generating and writing again replaces both the
    // files and the rows the checks compare with.
    options.szCount = 2500;
    options.shCount = 2500;
    market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    // Makes sure the generated table really is big; with fewer rows the test could pass without
    // reaching the case it is meant for.
    ASSERT_GE(market.base.size(), 4000u);
    LoadStore();
    EXPECT_TRUE(messages.empty());
    ExpectBaseData(4000);
}

// However the rows of a big table are shared out (the helpers, a loader
// that waits for the Shanghai tables, a late helper's part done again),
// every record comes out byte for byte as the loader alone makes it.
TEST_F(MarketCacheTest, SharedOutRowsGiveWhatTheLoaderAloneGives)
{
    options.szCount = 3000;
    options.shCount = 3000;
    market = marketgen::Generate(options);
    ASSERT_TRUE(marketgen::WriteFolder(folder.winPath(), market, options));
    // How the work falls between threads can differ from run to run, so the comparison is repeated
    // to meet more than one order.
    for (int round = 0; round < 12; ++round) {
        LoadStore();
        std::vector<StockRecord> shared[2];
        // Copied out because LoadBaseDbf works on the store's own records; without the copy the
        // comparison would set them against themselves.
        for (int m = 0; m < 2; ++m)
            shared[m].assign(store->Records(m), store->Records(m) + store->Count(m));
        LoadBaseDbf(); // no read-ahead: every row worked out here
        for (int m = 0; m < 2; ++m) {
            ASSERT_EQ(static_cast<int>(shared[m].size()), store->Count(m));
            // Compares raw bytes, so a float that differs only in its last bit fails here, where
            // EXPECT_NEAR would let it pass.
            for (int i = 0; i < store->Count(m); ++i)
                ASSERT_EQ(std::memcmp(&shared[m][i], &store->Records(m)[i], sizeof(StockRecord)), 0)
                    << "round " << round << " market " << m << " record " << i;
        }
    }
    EXPECT_TRUE(messages.empty());
    // The rounds only show that both ways agree; this checks that what they agree on matches the
    // rows.
    ExpectBaseData(5000);
}

TEST_F(MarketCacheTest, FirstRowWinsAndOptionalColumnsDefault)
{
    auto rows = market.base;
    marketgen::BaseRow again = rows[0];
    // The copy differs from rows[0] in its region alone, so the region in the record tells which
    // of the two rows was used.
    again.region = 31;
    rows.push_back(again);
    ASSERT_TRUE(marketgen::WriteBaseDbf(folder.winPath() + "hq_cache\\base.dbf", rows, false));
    LoadStore();
    const StockRecord* r = store->FindStock(rows[0].code.c_str(), rows[0].market);
    EXPECT_EQ(r->region, rows[0].region);
    EXPECT_EQ(r->listingDate, 0);      // no SSDATE column
    EXPECT_EQ(r->reportMonths, 12.0f); // no ZBNB column
}

// A row that gives no shares leaves its security to the next row of its
// code, and deleted rows after the first are passed; the table spans
// several of the chunks its rows are worked out in.
TEST_F(MarketCacheTest, RowWithoutSharesGivesWayAndDeletedRowsArePassed)
{
    auto rows = market.base;
    ASSERT_GT(rows.size(), 700u);
    // Rows of securities that keep base data (bonds keep none).
    auto keeping = [&rows](size_t from) {
        while (from < rows.size()) {
            const int kind = GetStockKind(rows[from].market, rows[from].code.c_str());
            if (!((kind >= 2 && kind <= 5) || (kind >= 12 && kind <= 15)))
                return from;
            ++from;
        }
        return from;
    };
    const size_t at = keeping(600);
    const size_t again = keeping(10);
    ASSERT_LT(at, rows.size());
    marketgen::BaseRow first = rows[at];
    const marketgen::BaseRow filled = first;
    // Each row of this security carries its own region, 5, 7 or 9, so the region found at the end
    // names the row that filled the record.
    first.tradable = 0;
    first.region = 5;
    rows[at] = first;
    marketgen::BaseRow later = filled;
    later.region = 7;
    rows.push_back(later);        // fills the security
    later.region = 9;
    rows.push_back(later);        // too late: the security has its shares
    marketgen::BaseRow deleted = rows[again];
    // Inserting at 5 moves the later rows up by one. The original stood at 10 or beyond, so it now
    // follows its deleted copy. From here on at and again no longer point to their rows; the
    // checks use the copies filled and deleted.
    rows.insert(rows.begin() + 5, deleted);
    // Only the row in the table gets region 30. The variable deleted keeps the original region,
    // which is the one expected below.
    rows[5].region = 30;          // deleted below: the row of the same code after it counts
    ASSERT_TRUE(marketgen::WriteBaseDbf(folder.winPath() + "hq_cache\\base.dbf", rows, true));
    std::string bytes = folder.read("hq_cache/base.dbf");
    // A DBF header stores its own length in bytes 8 and 9 and the record length in bytes 10 and
    // 11, low byte first: 0x41 0x02 gives 0x0241, or 577. The casts matter where char is signed,
    // since a byte above 0x7F would otherwise turn negative and spoil the sum.
    const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const size_t length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    // Records follow the header without gaps and begin with their deletion flag, so this marks row
    // 5, the inserted one, as deleted.
    bytes[header + 5 * length] = '*';
    folder.write("hq_cache/base.dbf", bytes);
    LoadStore();
    const StockRecord* r = store->FindStock(filled.code.c_str(), filled.market);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->region, 7);
    EXPECT_NEAR(r->tradableShares, filled.tradable, filled.tradable * 1e-6);
    const StockRecord* d = store->FindStock(deleted.code.c_str(), deleted.market);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->region, deleted.region);
}

TEST_F(MarketCacheTest, UnreadableBaseDbfShowsItsMessage)
{
    // An empty file, one of 8 bytes and one of 40 zero bytes. Each must give exactly one message
    // while LoadStockTables still returns 1, so a bad base.dbf does not stop the tables from
    // loading.
    for (const std::string& bytes : {std::string(), std::string("\x03garbage", 8), std::string(40, '\0')}) {
        messages.clear();
        folder.write("hq_cache/base.dbf", bytes);
        LoadStore();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(store->Records(1)[0].tradableShares, 0.0f);
    }
}

TEST_F(MarketCacheTest, VersionMapsMarkCurrentData)
{
    LoadStore();
    StockRecord* sh = store->FindStock("600000", 1);
    sh->capitalVersion = 12;
    sh->baseVersion = 40;
    StockRecord* sz = store->FindStock("000001", 0);
    sz->capitalVersion = 13;
    // A line is a six-character code followed by its version: 60000012 is 600000 with version 12,
    // and 00000112 is 000001 with version 12. A match turns the record's version negative, so 12
    // becomes -12, while the 13 of 000001 stays. The line "short" must do no harm.
    folder.write("hq_cache/gbbq.map", "60000012\r\n00000112\r\nshort\r\n");
    folder.write("hq_cache/base.map", "600000 40\n");
    MarkCurrentCapitalData(store->Count(0), store->Count(1), store->Records(0), store->Records(1));
    EXPECT_EQ(sh->capitalVersion, -12);
    EXPECT_EQ(sz->capitalVersion, 13); // its version differs
    EXPECT_EQ(sh->baseVersion, -40);
}

TEST_F(MarketCacheTest, IndexedCachesReadWhatWasWritten)
{
    LoadStore();
    ASSERT_EQ(CreateMarketCacheIndex(1, store->Count(1)), 1);
    StockRecord* a = store->GetStockInMarket(1, 7);
    StockRecord* b = store->GetStockInMarket(1, 8);
    // Nine ticks of 16 bytes, each with a nonzero first byte, and zeros after them.
    std::vector<uint8_t> ticks(kTickBlockSize, 0);
    for (int i = 0; i < 9; ++i)
        ticks[i * 16] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> out(kTickBlockSize);
    EXPECT_EQ(ReadTickDataCache(a, out.data()), 0);
    ASSERT_EQ(WriteTickDataCache(a, ticks.data()), 1);
    EXPECT_EQ(ReadTickDataCache(a, out.data()), 9); // the tenth starts with a zero word
    EXPECT_EQ(ReadTickDataCache(b, out.data()), 0);
    // Overwrite in place: the file does not grow.
    auto size = std::filesystem::file_size(folder.path() / "hq_cache/sh.TIK");
    // Marks the tenth tick, so the same block now counts 10.
    ticks[9 * 16] = 1;
    ASSERT_EQ(WriteTickDataCache(a, ticks.data()), 1);
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "hq_cache/sh.TIK"), size);
    EXPECT_EQ(ReadTickDataCache(a, out.data()), 10);

    std::vector<uint8_t> minutes(kMinuteBlockSize, 3), got(kMinuteBlockSize);
    ASSERT_EQ(WriteMinuteDataCache(b, minutes.data()), 1);
    ASSERT_EQ(ReadMinuteDataCache(b, got.data(), 0, nullptr), 1);
    EXPECT_EQ(got, minutes);
    std::vector<uint8_t> tbs(kTbsBlockSize, 0);
    // Two marks 100 bytes apart, read back below as a count of 2.
    tbs[0] = 1;
    tbs[100] = 1;
    ASSERT_EQ(WriteTbsCache(b, tbs.data()), 1);
    std::vector<uint8_t> tbsOut(kTbsBlockSize);
    EXPECT_EQ(ReadTbsCache(b, tbsOut.data()), 2);

    // An index entry pointing past the end of the file reads nothing.
    std::string tik = folder.read("hq_cache/sh.TIK");
    // Still positive as a signed 32-bit number, but adding a block's length passes the largest
    // one, so a range check done in signed 32-bit arithmetic would go wrong.
    uint32_t far = 0x7FFFFFF0;
    // Index entries are 5 bytes long and hold the block's position in their last four. Entry 7
    // belongs to record a: 7 * 5 + 1 = 36.
    std::memcpy(tik.data() + 7 * 5 + 1, &far, 4);
    folder.write("hq_cache/sh.TIK", tik);
    EXPECT_EQ(ReadTickDataCache(a, out.data()), 0);
    // Extended records have no indexed caches.
    EXPECT_EQ(ReadTickDataCache(nullptr, out.data()), 0);
}

TEST_F(MarketCacheTest, PastDayCaches)
{
    LoadStore();
    StockRecord* r = store->GetStock(3);
    std::vector<uint8_t> trend(kMinuteBlockSize, 9), got(kMinuteBlockSize);
    ASSERT_EQ(WriteZstRecord(r, 20261214, 55, trend.data()), 1);
    // The second day differs in its first byte and in its value, 66 against 55, so the read below
    // shows that the date picked the record.
    trend[0] = 1;
    ASSERT_EQ(WriteZstRecord(r, 20261215, 66, trend.data()), 1);
    int32_t value = 0;
    ASSERT_EQ(ReadMinuteDataCache(r, got.data(), 20261215, &value), 1);
    EXPECT_EQ(value, 66);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(ReadMinuteDataCache(r, got.data(), 20261213, &value), 0);

    ClearHistoryTickIndex();
    std::vector<uint8_t> ticks(16 * 30, 4), tickOut(16 * 30);
    // A null buffer asks for the count alone: -1 before anything is appended, 30 afterwards. With
    // a buffer the last argument is the limit, so 12 of the 30 ticks come back.
    EXPECT_EQ(ReadHistoryTickCache(r, 20261215, nullptr, 0), -1);
    ASSERT_EQ(AppendHistoryTicks(r, 20261215, ticks.data(), 30), 1);
    EXPECT_EQ(ReadHistoryTickCache(r, 20261215, nullptr, 0), 30);
    EXPECT_EQ(ReadHistoryTickCache(r, 20261215, tickOut.data(), 12), 12);
    EXPECT_EQ(ReadHistoryTickCache(r, 20261216, tickOut.data(), 12), 0);

    BigVolRecord big[3] = {};
    big[2].bytes[17] = 5;
    ASSERT_EQ(SaveBigVolList(big, 3), 1);
    BigVolRecord back[kMaxBigVol];
    EXPECT_EQ(LoadBigVolList(back), 3);
    EXPECT_EQ(back[2].bytes[17], 5);
    // 600 records of 18 bytes. The count has to stop at kMaxBigVol, the size of back, or the load
    // would write past the array.
    folder.write("hq_cache/bigvol.dat", std::string(18 * 600, '\1'));
    EXPECT_EQ(LoadBigVolList(back), kMaxBigVol);
}

TEST_F(MarketCacheTest, ChangedExtendedHeaderDeletesTheCaches)
{
    // Builds a 31-byte header with the name in bytes 0 to 10, the code version at 11 and the time
    // version at 15. The name field is zeroed first because the copy brings no terminator, and a
    // longer old name would show through behind a shorter one.
    auto header = [&](const char* text, int codeVersion, int timeVersion) {
        std::string b = marketgen::DsCodeBytes(market.ext, 2).substr(0, 31);
        std::memset(b.data(), 0, 11);
        std::memcpy(b.data(), text, std::strlen(text));
        std::memcpy(b.data() + 11, &codeVersion, 4);
        std::memcpy(b.data() + 15, &timeVersion, 4);
        return b;
    };
    // One digit per file in the order listed: "100" means that only dscode.dat is left. The calls
    // below build on each other, since a deleted file stays away until it is written again.
    auto present = [&] {
        std::string s;
        for (const char* f : {"dscode.dat", "dstime.dat", "dshq.dat"})
            s += folder.exists(std::string("hq_cache/") + f) ? '1' : '0';
        return s;
    };
    LoadStore();
    ValidateDsCodeCache(reinterpret_cast<const uint8_t*>(header("dscode1", 5, 3).data())); // case-blind equal
    EXPECT_EQ(present(), "111");
    ValidateDsCodeCache(reinterpret_cast<const uint8_t*>(header("DSCODE1", 5, 4).data())); // time list changed
    EXPECT_EQ(present(), "100");
    ValidateDsCodeCache(reinterpret_cast<const uint8_t*>(header("OTHER", 5, 3).data()));
    EXPECT_EQ(present(), "000");
    // The login then writes them again.
    ASSERT_EQ(WriteDsCodeHeader(reinterpret_cast<const uint8_t*>(marketgen::DsCodeBytes(market.ext, 2).data())), 1);
    ASSERT_EQ(AppendDsCodes(static_cast<int>(market.ext.size()), market.ext.data()), 1);
    ASSERT_EQ(AppendDsTimes(2, market.extTimes.data()), 1);
    TableState().extMarketOn = true;
    ASSERT_EQ(store->LoadExtMarketCodes(), 1);
    EXPECT_EQ(store->GetExtCount(), static_cast<int>(market.ext.size()));
}

TEST_F(MarketCacheTest, MarketTableAndGroups)
{
    LoadStore();
    ExtMarketSettings() = ExtMarketConfig{};
    ASSERT_EQ(LoadDsMarkets(), 1);
    EXPECT_EQ(ExtMarkets().count, 6);
    EXPECT_EQ(ExtMarkets().groupCount, 6); // one group per market
    // Market 99 has no record in the file and drops out, so two of the three remain, in the order
    // of this list. The Futures group takes market 30, and 27, which no group names, lands in an
    // added one.
    ExtMarketSettings().markets = {{30, "SHFE"}, {27, ""}, {99, "none"}};
    ExtMarketSettings().groups = {{"Futures", {30}}};
    ASSERT_EQ(LoadDsMarkets(), 1);
    ASSERT_EQ(ExtMarkets().count, 2);
    EXPECT_STREQ(ExtMarkets().records[0].name, "SHFE");
    EXPECT_EQ(ExtMarkets().records[1].marketId, 27);
    ASSERT_EQ(ExtMarkets().groupCount, 2);
    EXPECT_EQ(ExtMarkets().groups[1].count, 1); // "other" holds market 27
    EXPECT_EQ(ExtMarkets().groups[1].marketIds[0], 27);
    ASSERT_EQ(SaveDsMarkets(), 1);
    // Two records of 64 bytes: the save writes the reduced table, not the six markets read at
    // first.
    EXPECT_EQ(folder.read("hq_cache/dsmarket.dat").size(), 2u * 64);
    ExtMarketSettings() = ExtMarketConfig{};
}

TEST_F(MarketCacheTest, ShareReformCacheIsDeciphered)
{
    LoadStore();
    std::string records(78 * 3, '\0');
    // 234 bytes with the values 0 to 233, no two alike, so a shifted or swapped byte shows in the
    // comparison.
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = static_cast<char>(i);
    std::string text(96, 'T');
    text[95] = 'E';
    const char key[] = "wbnt_47385162";
    // 13 is the key's length without its terminating zero; counting the zero would give a
    // different cipher.
    CBlowfish cipher(key, 13);
    std::string encRecords = records, encText = text;
    // Blowfish works on blocks of 8 bytes. For 234 bytes this gives 233 / 8 * 8 = 232 and leaves 2
    // plain; a length that divides by 8 leaves its whole last block plain, as with the 96 bytes of
    // text.
    cipher.EncryptBuffer(encRecords.data(), static_cast<uint32_t>((encRecords.size() - 1) / 8 * 8));
    cipher.EncryptBuffer(encText.data(), 88); // the last 8 bytes stay plain
    folder.write("hq_cache/gqgg.dat", encRecords);
    EXPECT_EQ(LoadShareReformCache(), 0); // gqgg.tdt missing
    folder.write("hq_cache/gqgg.tdt", encText);
    ASSERT_EQ(LoadShareReformCache(), 1);
    EXPECT_EQ(std::string(ShareReformRecords().begin(), ShareReformRecords().end()), records);
    EXPECT_EQ(ShareReformText(), text);
    EXPECT_EQ(CoreGlobals().shareReformText, text);
    FreeShareReformRecords();
    EXPECT_TRUE(ShareReformRecords().empty());
}

TEST_F(MarketCacheTest, RemoteMenusFromRxxm)
{
    LoadStore();
    InfoMenuList().clear();
    // Lays out a menu file for n entries: a 2-byte count, n names of 22 bytes, n 2-byte ids and n
    // texts of 40 bytes, together 2 + 64 * n. The names end in spaces, which the loaded name must
    // not have.
    auto entry = [](int n) {
        std::string b(2, '\0');
        b[0] = static_cast<char>(n);
        for (int i = 0; i < n; ++i) {
            std::string name = "Menu" + std::to_string(i) + "   ";
            name.resize(22, '\0');
            b += name;
        }
        for (int i = 0; i < n; ++i)
            b += std::string(i == 0 ? "\x75\x00" : "\x7c\x00", 2);
        for (int i = 0; i < n; ++i) {
            std::string t = "1216";
            t.resize(40, '\0');
            b += t;
        }
        return b;
    };
    folder.write("tmp/rxxm.cfg", entry(14));
    LoadRxxmList();
    // The file announces 14 entries; the list stops at 12.
    ASSERT_EQ(InfoMenuList().size(), 12u);
    EXPECT_EQ(InfoMenuList()[0].id, 117);
    EXPECT_EQ(InfoMenuList()[1].id, 124);
    EXPECT_EQ(InfoMenuList()[3].name, "Menu3");
    EXPECT_EQ(InfoMenuList()[3].text, "1216");
    // Emptied first, so that an empty list afterwards shows the short file added nothing.
    InfoMenuList().clear();
    // A full file of 14 entries has 898 bytes; 300 end inside the last name, before any id or
    // text.
    folder.write("tmp/rxxm.cfg", entry(14).substr(0, 300)); // short file: ignored
    LoadRxxmList();
    EXPECT_TRUE(InfoMenuList().empty());
}

} // namespace
