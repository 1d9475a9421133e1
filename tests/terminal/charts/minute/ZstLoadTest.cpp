// The minute chart's loading against the test quote server over TCP: the
// order and routing of its requests, the local caches that spare them, the
// index volumes, the live minute and its roll-over, the offline load.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"

#include "terminal/view/units/UnitTypes.h"
#include "terminal/charts/views/ComBaseView.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"

#include <QProcess>
#include <QStringList>

#include <cstring>
#include <fstream>

namespace {

using zsttest::MinuteFixture;
using zsttest::SeenRequest;

// Loading tests that need a made-up day to put in a cache, so that values read back from disk can
// be told from those the server sends.
class ZstLoad : public MinuteFixture {
protected:
    // Builds a day of 240 points of which the first count are filled and the rest stay zero.
    // Minutes run from 570 to 689 and, after the midday break, from 780 to 899: entry 119 is 689
    // and entry 120 is 780. Prices and averages repeat with periods of 13 and 7, so a shifted
    // entry shows up.
    static std::vector<MinutePoint> Block(float base, int count, int volumeStep)
    {
        std::vector<MinutePoint> b(240);
        for (int i = 0; i < count; ++i) {
            b[static_cast<size_t>(i)].minute = static_cast<uint16_t>(i < 120 ? 570 + i : 780 + i - 120);
            b[static_cast<size_t>(i)].price = base + 0.01f * static_cast<float>(i % 13);
            b[static_cast<size_t>(i)].average = base + 0.005f * static_cast<float>(i % 7);
            b[static_cast<size_t>(i)].volume = 300 + volumeStep * i;
        }
        return b;
    }
};

TEST_F(ZstLoad, RequestsGoOutInOrderAndTheCachedDaySendsNothing)
{
    Connect();
    StockRecord* own = Stock("000001", 0);
    ASSERT_NE(own, nullptr);
    const std::vector<StockRecord*> others = Shares(2, "000001");
    ASSERT_EQ(others.size(), 2u);
    // The shared overlays are set before MakeUnit, because a full chart copies them when it is
    // built.
    ZstOverlays().count = 2;
    ZstOverlays().stocks[0] = others[0];
    ZstOverlays().stocks[1] = others[1];
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 3;
    // The middle past day is in zst_cache already.
    const std::vector<MinutePoint> cached = Block(own->storedClose, 240, 1);
    int32_t head;
    const float close = own->storedClose;
    // The record takes its head as 32 raw bits. Copying the bytes keeps the float's pattern, where
    // a cast would cut a close of 10.5 down to 10; dayHead[1] is later read back as the same
    // close.
    std::memcpy(&head, &close, 4);
    // Puts the middle of the three past days on disk, so that just its two neighbours have to be
    // asked for.
    ASSERT_EQ(WriteZstRecord(own, 20261214, head, cached.data()), 1);

    auto unit = MakeUnit(0);
    ASSERT_EQ(unit->GetOverlayCount(), 2);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(5086, 0, 0);
    // Five replies: today's trend, two overlays and the two past days that are not in the cache.
    ASSERT_TRUE(WaitReplies(5));

    // The low byte of the routing says where a reply belongs: 0 is the chart's own day, 10 and up
    // are the overlays, 20 and up the past days by slot. The newest past day, slot 22, is asked
    // for first; 21 is absent because it came from the cache.
    struct Expected {
        uint16_t function;
        int16_t routing;
        int32_t date;
    } expected[] = {
        {1309, 256 + 0, 0}, {1309, 256 + 10, 0}, {1309, 256 + 11, 0}, {4020, 256 + 22, 20261215}, {4020, 256 + 20, 20261211},
    };
    const std::vector<SeenRequest> seen = Requests();
    ASSERT_EQ(seen.size(), std::size(expected));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].function, expected[i].function);
        EXPECT_EQ(seen[i].routing, expected[i].routing);
        if (expected[i].date) {
            EXPECT_EQ(seen[i].date(), expected[i].date);
        }
    }
    EXPECT_EQ(host->preambles, 5);

    // What the replies filled.
    EXPECT_EQ(unit->dataLoaded, 1);
    EXPECT_EQ(unit->loadedCount, 31);
    EXPECT_EQ(unit->displayedCount, 31);
    EXPECT_EQ(unit->points[0].minute, 571);
    EXPECT_EQ(unit->points[30].minute, 601);
    EXPECT_GT(unit->overlayPoints[0][30].price, 0.0001f);
    EXPECT_GT(unit->overlayPoints[1][0].price, 0.0001f);
    // The slots run from oldest to newest, against the order of the requests. 20261211 is a Friday
    // and 20261214 the Monday after it, so the weekend takes no slot.
    EXPECT_EQ(unit->dayDate[0], 20261211);
    EXPECT_EQ(unit->dayDate[1], 20261214);
    EXPECT_EQ(unit->dayDate[2], 20261215);
    EXPECT_FLOAT_EQ(unit->dayHead[1], own->storedClose);
    EXPECT_FLOAT_EQ(unit->dayHead[2], own->storedClose);
    // The volume is 300 + 5 = 305 from the block written above, which shows that this slot was
    // filled from disk.
    EXPECT_EQ(unit->dayPoints[1][5].volume, cached[5].volume);
    EXPECT_GT(unit->dayPoints[0][239].price, 0.0001f);

    // A second load finds today's block complete, the overlays and every
    // past day held: nothing goes out.
    ClearRequests();
    const int before = host->replies;
    unit->ProcessMsg(5086, 0, 0);
    EXPECT_EQ(unit->dataLoaded, 1);
    EXPECT_EQ(unit->loadedCount, 31);
    // Leaves time for a stray request to reach the server before the empty list is taken as proof.
    Settle();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(host->replies, before);
    EXPECT_GT(unit->dayPoints[0][100].price, 0.0001f);
}

TEST_F(ZstLoad, SubSeriesFollowTheTrendAndOtherSubsAreIgnored)
{
    Connect();
    struct Case {
        const char* code;
        int style;
        uint16_t second; // 0: none
        int16_t routing;
    } cases[] = {
        {"399001", 0, 1308, 256 + 1}, // a special index asks its value series
        {"000001", 2, 1307, 256 + 2}, // the buy/sell force pane
        {"000001", 1, 0, 0},          // a share's volume ratio is its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " style " + std::to_string(c.style));
        ClearRequests();
        // Each case waits for its own replies, so the count begins again at zero.
        host->replies = 0;
        auto unit = MakeUnit(c.style);
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number(c.code, 0)), 0);
        // The same day in the cache must not spare the first request here.
        std::vector<uint8_t> zero(6240, 0);
        // Overwrites the day that an earlier case may have stored, so that request 1309 goes out
        // in each pass.
        WriteMinuteDataCache(unit->stock, zero.data());
        unit->ProcessMsg(5086, 0, 0);
        ASSERT_TRUE(WaitReplies(c.second ? 2 : 1));
        const std::vector<SeenRequest> seen = Requests();
        ASSERT_EQ(seen.size(), c.second ? 2u : 1u);
        EXPECT_EQ(seen[0].function, 1309);
        if (c.second) {
            EXPECT_EQ(seen[1].function, c.second);
            EXPECT_EQ(seen[1].routing, c.routing);
        }
        if (c.style == 2) {
            EXPECT_EQ(CZstUnit::PairFirst(unit->points[3]), 1030);
            EXPECT_EQ(CZstUnit::PairSecond(unit->points[3]), 815);
        }
        // The reply to 1308 fills the separate series aux, while the trend stays in points.
        if (c.second == 1308) {
            EXPECT_NE(unit->aux[1], 0.0f);
        }
        // Replies of other subs change nothing.
        const float before = unit->points[5].price;
        const int32_t volume = unit->points[5].volume;
        // Several of these numbers lie right beside those in use: 3 follows the sub-series 1 and
        // 2, 9 and 13 enclose the three overlays, and 19 comes just before the past days. Each
        // must be answered with 0 and leave the point as it was.
        for (uint32_t sub : {3u, 9u, 13u, 19u, 30u, 100u, 255u})
            EXPECT_EQ(unit->ProcessMsg(4045, sub, 0), 0) << sub;
        EXPECT_FLOAT_EQ(unit->points[5].price, before);
        EXPECT_EQ(unit->points[5].volume, volume);
        host->units[0] = nullptr;
    }
}

TEST_F(ZstLoad, IndexVolumesAboveTheLimitRepeatTheMinuteBefore)
{
    Connect();
    // The 31 volumes climb by 7 a minute, so a repeated value can be told from the minute's own.
    // Three are then replaced to lie at or just over the limit.
    trendVolumes.assign(31, 0);
    for (int i = 0; i < 31; ++i)
        trendVolumes[static_cast<size_t>(i)] = 1000 + 7 * i;
    trendVolumes[0] = 21000001; // x 100 on the wire's index scale: 2,100,000,100
    trendVolumes[5] = 21000001;
    trendVolumes[6] = 21000000; // 2,100,000,000 is still a volume
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("399001", 0)), 0);
    unit->ProcessMsg(5086, 0, 0);
    ASSERT_TRUE(WaitReplies(2));
    ASSERT_EQ(unit->loadedCount, 31);
    // The first minute has none before it to repeat, so a volume over the limit becomes 0.
    EXPECT_EQ(unit->points[0].volume, 0);
    EXPECT_EQ(unit->points[4].volume, 1000 + 7 * 4);
    // Minute 5 is over the limit and repeats minute 4, 1000 + 28 = 1028. Minute 6 is exactly at
    // the limit and is kept.
    EXPECT_EQ(unit->points[5].volume, 1000 + 7 * 4);
    EXPECT_EQ(unit->points[6].volume, 21000000);
    // Minute 7 is back to its own 1049: the replacement does not carry on.
    EXPECT_EQ(unit->points[7].volume, 1000 + 7 * 7);
}

TEST_F(ZstLoad, TheLastMinuteTakesTheQuoteAndRollsOver)
{
    Connect();
    zeroVolumes = false;
    const int16_t number = Number("000001", 0);
    StockRecord* own = Stock("000001", 0);
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(number), 0);
    // The day so far: the minutes sum to 100 + 101 + ... + 129 before the last.
    QuoteSnapshot q{};
    store->GetQuote(own, &q);
    int64_t before = 0;
    // Adds up the thirty finished minutes, 100 to 129, which makes 3435. The 31st is left out
    // because the chart works it out from the quote.
    for (int i = 0; i < 30; ++i)
        before += 100 + i;
    q.volume = static_cast<uint32_t>(before + 77);
    q.last = own->storedClose + 0.05f;
    // The quote has to be stored before the load, which takes the last minute from it: 3435 + 77 =
    // 3512 in the quote less the base of 3435 leaves 77.
    store->SetQuote(0, own->position, q);
    unit->ProcessMsg(5086, 0, 0);
    ASSERT_TRUE(WaitReplies(1));
    ASSERT_EQ(unit->loadedCount, 31);
    EXPECT_EQ(unit->baseVolume, static_cast<uint32_t>(before));
    EXPECT_EQ(unit->currentMinuteAtLoad, 31);
    EXPECT_EQ(unit->points[30].volume, 77);
    EXPECT_FLOAT_EQ(unit->points[30].price, q.last);
    EXPECT_EQ(unit->points[30].minute, 601);

    // A tick in the same minute adds to it.
    q.volume += 23;
    store->SetQuote(0, own->position, q);
    // The last minute is worked out afresh from the running total, not added up tick by tick: 3535
    // - 3435 = 100.
    unit->ProcessMsg(2233, static_cast<uint32_t>(number), 0);
    EXPECT_EQ(unit->points[30].volume, 100);
    // A tick of another security changes nothing.
    q.volume += 1000;
    store->SetQuote(0, own->position, q);
    // The store already holds the larger volume, but the tick names another number, so the chart
    // must not look at it yet.
    unit->ProcessMsg(2233, static_cast<uint32_t>(number + 1), 0);
    EXPECT_EQ(unit->points[30].volume, 100);

    // The next minute begins: what traded so far is the base.
    SetClock(10, 1);
    // The clock has moved on to the next minute, so this timer closes minute 31 and opens minute
    // 32.
    unit->ProcessMsg(275, 4369, 0);
    EXPECT_EQ(unit->currentMinuteAtLoad, 32);
    EXPECT_EQ(unit->loadedCount, 32);
    // The base is the quote's full total of 4535, including the 1000 that came with the other
    // security's tick. The new minute therefore begins at 0.
    EXPECT_EQ(unit->baseVolume, q.volume);
    EXPECT_EQ(unit->points[31].volume, 0);
    EXPECT_EQ(unit->points[31].minute, 602);
    q.volume += 40;
    store->SetQuote(0, own->position, q);
    unit->ProcessMsg(2233, static_cast<uint32_t>(number), 0);
    // 4575 - 4535 = 40: the new minute counts from the new base and not from the start of the day.
    EXPECT_EQ(unit->points[31].volume, 40);
    // A timer within the minute does nothing.
    q.volume += 5;
    store->SetQuote(0, own->position, q);
    // The store has five more, but the clock still stands in the same minute. Neither a new point
    // nor a new volume may come of it.
    unit->ProcessMsg(275, 4370, 0);
    EXPECT_EQ(unit->points[31].volume, 40);
}

TEST_F(ZstLoad, OfflineLoadReadsTheMinuteCachesAsWritten)
{
    StockRecord* own = Stock("000001", 0);
    ASSERT_NE(own, nullptr);
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 2;
    // Entries from 31 on stay zero, which is why loadedCount is expected to stop at 31 although
    // the cache holds 240 entries.
    const std::vector<MinutePoint> today = Block(own->storedClose, 31, 3);
    ASSERT_EQ(WriteMinuteDataCache(own, today.data()), 1);
    // One past day written by another program, byte by byte.
    const std::filesystem::path zstPath = folder.path() / "zst_cache" / "sz000001.zst";
    // The script opens its file for writing but does not create folders, so they must exist
    // beforehand.
    std::filesystem::create_directories(zstPath.parent_path());
    // A record is the date and the head, 4 bytes each, then 240 points of 26 bytes and zeros up to
    // 6508: 8 + 6240 + 260. The '<' turns off padding, without which the two-byte minute would be
    // followed by a gap. The last digit of the date goes into the volumes, 5 for 20261215 and 4
    // for 20261214, to tell the days apart.
    const std::string script =
        "import struct,sys\n"
        "out=open(sys.argv[1],'wb')\n"
        "for date in (20261215,20261214):\n"
        "  rec=struct.pack('<if',date,float(sys.argv[2]))\n"
        "  for i in range(240):\n"
        "    m=570+i if i<120 else 780+i-120\n"
        "    rec+=struct.pack('<Hffiiif',m,float(sys.argv[2])+0.02*(i%5),float(sys.argv[2])+0.01,500+i+(date%10),0,0,0)\n"
        "  rec+=b'\\0'*(6508-len(rec))\n"
        "  out.write(rec)\n";
    const std::filesystem::path py = folder.path() / "write_zst.py";
    std::ofstream(py) << script;
    // Needs python3 on the path. QProcess::execute returns the exit code, or a negative value if
    // the program cannot be started, so 0 also means that the script ran to its end.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QString::fromStdString(py.string()), QString::fromStdString(zstPath.string()),
                                 QString::number(static_cast<double>(own->storedClose), 'f', 2)}),
              0);
    ASSERT_EQ(std::filesystem::file_size(zstPath), 2u * 6508u);

    // Set before the load, which then has to take its data from the files.
    TableState().online = false;
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    unit->ProcessMsg(5086, 0, 0);
    EXPECT_EQ(unit->dataLoaded, 1);
    ASSERT_EQ(unit->loadedCount, 31);
    for (int i = 0; i < 31; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(unit->points[i].price, today[static_cast<size_t>(i)].price);
        // The last minute is checked like the others: offline its volume remains 300 + 3 * 30 =
        // 390 as written and is not worked out from the quote.
        EXPECT_EQ(unit->points[i].volume, today[static_cast<size_t>(i)].volume);
    }
    // Past days: previous weekdays of the data date, newest last.
    EXPECT_EQ(unit->dayDate[1], 20261215);
    EXPECT_EQ(unit->dayDate[0], 20261214);
    // Goes through the same two-decimal text that the script was given, so both sides are rounded
    // alike.
    const float close = std::stof(QString::number(static_cast<double>(own->storedClose), 'f', 2).toStdString());
    EXPECT_FLOAT_EQ(unit->dayHead[1], close);
    // Samples both ends of the day and both sides of the midday break, where entry 119 is minute
    // 689 and entry 120 is minute 780.
    for (int i : {0, 7, 119, 120, 239}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(unit->dayPoints[1][i].volume, 500 + i + 5);
        EXPECT_EQ(unit->dayPoints[0][i].volume, 500 + i + 4);
        EXPECT_NEAR(unit->dayPoints[0][i].price, close + 0.02 * (i % 5), 1e-4);
    }
    EXPECT_TRUE(Requests().empty());
}

} // namespace

namespace {

using zsttest::MinuteFixture;

class ZstHistory : public MinuteFixture {};

TEST_F(ZstHistory, APastDayLoadsWholeWithoutOverlaysOrPastDays)
{
    Connect();
    StockRecord* own = Stock("000001", 0);
    std::vector<StockRecord*> others;
    // Collects three securities other than the chart's own and skips empty slots.
    for (int i = 0; i < store->Count(0) && others.size() < 3; ++i)
        if (StockRecord* r = store->GetStock(static_cast<int16_t>(i)); r && r != own)
            others.push_back(r);
    ZstOverlays().count = 3;
    for (int i = 0; i < 3; ++i)
        ZstOverlays().stocks[i] = others[static_cast<size_t>(i)];
    ChartGlobals().multiDayOn = 1;
    ChartGlobals().multiDayCount = 4;
    auto unit = MakeUnit(0);
    unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    // The date is given after the security and before the load, because 5086 decides by it what to
    // ask for.
    unit->ProcessMsg(5095, 20261215, 0);
    ASSERT_EQ(unit->historyDate, 20261215);
    unit->ProcessMsg(5086, 0, 0);
    // Three overlays and four past days are set, yet one reply is all that comes: a past day
    // switches both off.
    ASSERT_TRUE(WaitReplies(1));
    const std::vector<SeenRequest> seen = Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].function, 4020);
    // The function is the one used for past days, but sub 0 sends the reply to the main series
    // instead of a past-day slot.
    EXPECT_EQ(seen[0].routing, 256);
    EXPECT_EQ(seen[0].date(), 20261215);
    EXPECT_EQ(unit->overlayCount, 0);
    EXPECT_EQ(unit->multiDay, 0);
    EXPECT_EQ(unit->loadedCount, 240);
    EXPECT_FLOAT_EQ(unit->quote.prevClose, own->storedClose);
    EXPECT_NEAR(unit->reference, own->storedClose, 1e-6);
    EXPECT_GT(unit->points[239].price, 0.0001f);
    // A live tick does not move a past day.
    const MinutePoint last = unit->points[239];
    unit->ProcessMsg(2233, static_cast<uint32_t>(unit->stockNo), 0);
    // Compares the whole point byte by byte, so a change to any field would show, not just to
    // price or volume.
    EXPECT_EQ(std::memcmp(&last, &unit->points[239], sizeof last), 0);
    // The history unit leaves the shared overlays as they were.
    unit.reset();
    EXPECT_EQ(ZstOverlays().count, 3);
}

TEST_F(ZstHistory, OverlaySettingsAndAutomaticOverlays)
{
    StockRecord* a = store->GetStock(3);
    StockRecord* b = store->GetStock(4);
    ZstOverlays().count = 2;
    ZstOverlays().stocks[0] = a;
    ZstOverlays().stocks[1] = b;
    {
        // A full chart copies the shared list and writes its own back.
        auto unit = MakeUnit(0);
        EXPECT_EQ(unit->GetOverlayCount(), 2);
        EXPECT_EQ(unit->GetOverlay(1), b);
        // An index outside the list gives a null pointer, at 2 just past the end as well as at -1.
        EXPECT_EQ(unit->GetOverlay(2), nullptr);
        EXPECT_EQ(unit->GetOverlay(-1), nullptr);
        // The count is changed so that the write-back shows: when the unit is destroyed at the end
        // of the block, the shared count must go from 2 to 1.
        unit->overlayCount = 1;
    }
    EXPECT_EQ(ZstOverlays().count, 1);
    {
        // A small chart neither copies nor writes.
        auto small = MakeUnit(4);
        EXPECT_EQ(small->GetOverlayCount(), 0);
    }
    EXPECT_EQ(ZstOverlays().count, 1);

    // Automatic overlays: the market's index, never the index itself.
    ZstAutoOverlayFlags() = 1;
    // A share of market 0 gets 399001. For the two indices the overlay would be the chart's own
    // security, so the list stays empty.
    struct Case {
        const char* code;
        int market;
        const char* overlay; // nullptr: none
    } cases[] = {
        {"000001", 0, "399001"}, {"399001", 0, nullptr}, {"999999", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto unit = MakeUnit(0);
        EXPECT_EQ(unit->GetOverlayCount(), 0); // not copied while a flag is set
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number(c.code, c.market)), 0);
        // Called directly, so the choice of overlay is tested without a connection or a load.
        unit->ApplyOverlayList();
        if (!c.overlay) {
            EXPECT_EQ(unit->GetOverlayCount(), 0);
        } else {
            ASSERT_EQ(unit->GetOverlayCount(), 1);
            // The code is read as exactly six characters, so the comparison does not depend on a
            // terminator after them.
            EXPECT_EQ(std::string(unit->GetOverlay(0)->code, 6), c.overlay);
        }
    }
    // A Shanghai share overlays the composite.
    for (int i = 0; i < store->Count(1); ++i) {
        // Numbers run through the markets one after the other, so those of market 1 begin after
        // the last one of market 0.
        StockRecord* r = store->GetStock(static_cast<int16_t>(store->Count(0) + i));
        // Passes over empty slots, indices and codes that do not begin with 6; the first share
        // left is enough for the check.
        if (!r || IsIndexStock(r) || r->code[0] != '6')
            continue;
        auto unit = MakeUnit(0);
        unit->ProcessMsg(5084, static_cast<uint32_t>(store->Count(0) + i), 0);
        unit->ApplyOverlayList();
        ASSERT_EQ(unit->GetOverlayCount(), 1);
        EXPECT_EQ(std::string(unit->GetOverlay(0)->code, 6), "999999");
        break;
    }
    // The auto flags cleared the hand-picked count; the units wrote nothing.
    EXPECT_EQ(ZstOverlays().count, 0);
}

TEST_F(ZstHistory, TheFactoryBuildsTheMinuteChart)
{
    UnitCreateInfo info;
    info.ownerView = host.get();
    info.ownerValue = 0x10000;
    info.type = 0;
    // The factory returns a bare pointer that the caller owns. It is taken up as the base class,
    // and the cast below checks which kind was built.
    std::unique_ptr<CUnit> unit(ConstructUnit(UT_ZST, info));
    EXPECT_NE(dynamic_cast<CZstUnit*>(unit.get()), nullptr);
    // With no bars the date falls back on weekdays: the day before Monday 20261214 is Friday
    // 20261211.
    EXPECT_EQ(PrevTradingDate(nullptr, 0, 20261214), 20261211);
    const KLineBar bars[3] = {{20261209, 0, 0, 0, 0, 0, 0, 0}, {20261210, 0, 0, 0, 0, 0, 0, 0}, {20261216, 0, 0, 0, 0, 0, 0, 0}};
    // The bars leave a gap between the 10th and the 16th. For a date among them the bar before
    // counts, so the answer is 20261210 and not the weekday 20261215.
    EXPECT_EQ(PrevTradingDate(bars, 3, 20261216), 20261210);
    EXPECT_EQ(PrevTradingDate(bars, 3, 20261209), 20261208); // the first bar: the weekday before
    EXPECT_EQ(PrevTradingDate(bars, 3, 20261215), 20261214); // not there
}

} // namespace
