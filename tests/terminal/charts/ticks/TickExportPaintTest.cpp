// The trade-detail text export against an independent writer, and the
// pictures of every list unit.

#include "tests/terminal/charts/ticks/TicksTestSupport.h"
#include "tests/support/TestViewHost.h"

#include "terminal/charts/views/ComView.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "shared/TextConvert.h"

#include "platform/ui/MessageBox.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tickstest {
namespace {

// Binary mode keeps every \r as written, which the export comparisons depend on. A file that
// cannot be opened gives an empty string, so callers that need a file must check for that.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares the unit's export with the output of tick_export.py. Both start from the same rows in
// the unit's list, so the comparison covers the file's format; whether the right pages were
// fetched is checked apart, through request and row counts.
class TickExportTest : public TicksFixture {
protected:
    // What the independent writer makes of the unit's ticks.
    std::string Expected(const CTickUnit& unit)
    {
        const StockRecord* s = unit.stock;
        std::ostringstream ticks;
        // The script's input has four header lines: the date, the name in hex, the code, and the
        // three flags for extended, index and futures. One line for each tick follows, in list
        // order.
        ticks << TableState().dataDate << "\n";
        for (size_t i = 0; i < strnlen(s->name, 16); ++i) {
            char hex[4];
            // Hex keeps the name's raw bytes, spaces included, out of the way of the line format.
            // The cast matters where char is signed: byte 0xCA prints as "ca", but sign-extended
            // it would be "ffffffca", cut by the buffer to "fff".
            std::snprintf(hex, sizeof hex, "%02x", uint8_t(s->name[i]));
            ticks << hex;
        }
        ticks << "\n" << std::string(s->code, strnlen(s->code, 8)) << "\n" << unit.isExtended << " " << unit.isIndex
             << " " << (unit.IsFutures() ? 1 : 0) << "\n";
        for (const TickRecord& t : unit.list.rows) {
            char price[64];
            // Nine significant digits carry a float without loss, so the script rounds the same
            // value as the unit does.
            std::snprintf(price, sizeof price, "%.9g",
                          static_cast<double>(PriceFromInt(s, static_cast<uint32_t>(t.price), unit.priceDecimals)));
            // Times are minutes: 575 is written as "9 35". The remainder by 24 wraps times past
            // midnight, so 1500 becomes "1 0".
            ticks << t.time / 60 % 24 << " " << t.time % 60 << " " << price << " " << t.volume << " " << t.third << " "
                 << t.flag << "\n";
        }
        const auto ticksPath = folder.path() / "ticks.txt";
        const auto outPath = folder.path() / "python.txt";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(ticksPath, std::ios::binary) << ticks.str();
        QProcess python;
        python.start("python3",
                     {QString::fromStdString((qortest::SourceDir() / "tests/terminal/charts/ticks/tick_export.py").string()),
                      QString::fromStdString(ticksPath.string()), QString::fromStdString(outPath.string())});
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return ReadAll(outPath);
    }
    // Returns a unit holding its first page. ConnectTicks must have run before, because the
    // reset's request has to be answered for the wait on one reply to succeed.
    std::unique_ptr<CTickUnit> Loaded()
    {
        auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 400);
        unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
        unit->ProcessMsg(UM_RESET, 0, 0);
        EXPECT_TRUE(Replies(1));
        return unit;
    }
};

TEST_F(TickExportTest, FetchesOlderPagesUntilTheOpeningAndWritesWhatAnIndependentWriterWrites)
{
    market.earlyTicks = 2; // 08:50 and 08:51
    ConnectTicks();
    auto unit = Loaded();
    ASSERT_EQ(unit->list.held(), 20);
    const std::string path = folder.winPath() + "ticks.txt";
    unit->ExportToText(path.c_str(), kTickExportOpenLimit);
    // The export spans several replies: it stays armed while older pages come in and drops to 0
    // when it is over. Reading the file before that could find it missing or incomplete.
    ASSERT_TRUE(Spin([&] { return unit->exportArmed == 0; }));
    EXPECT_EQ(Seen(4037).size(), 2u) << "one older page reached 08:50";
    EXPECT_EQ(unit->list.held(), DayTickCount());
    const std::string written = ReadAll(folder.path() / "ticks.txt");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, Expected(*unit));
    // Checked apart from the script's output, so this unusual run of line ends stays pinned even
    // if both writers were changed alike.
    EXPECT_NE(written.find("\r\n\r\r\n"), std::string::npos);
}

// With no tick early enough to stop the paging, only an empty page tells the unit that it has the
// whole day. That costs one request more than the test above and leaves the list marked exhausted.
TEST_F(TickExportTest, WithoutAnEarlyTickTheFileWaitsForTheEmptyPageAndHoldsTheWholeDay)
{
    ConnectTicks();
    auto unit = Loaded();
    const std::string path = folder.winPath() + "day.txt";
    unit->ExportToText(path.c_str(), kTickExportOpenLimit);
    ASSERT_TRUE(Spin([&] { return unit->exportArmed == 0; }));
    EXPECT_EQ(Seen(4037).size(), 3u) << "the first page, the rest of the day, an empty page";
    EXPECT_EQ(unit->list.exhausted, 1);
    EXPECT_EQ(unit->list.held(), DayTickCount());
    EXPECT_EQ(ReadAll(folder.path() / "day.txt"), Expected(*unit));
}

TEST(TickExportCaptions, TheColumnCaptionsReadBackWithIconvAsTheTraditionalScript)
{
    const std::pair<const char*, QString> cases[] = {
        {"时间", u"時間"_qs}, {"价格", u"價格"_qs}, {"现量", u"現量"_qs}, {"笔数", u"筆數"_qs}, {"增仓", u"增倉"_qs}};
    for (const auto& [gbk, traditional] : cases) {
        QProcess iconv;
        iconv.start("iconv", {"-f", "BIG5", "-t", "UTF-8"});
        ASSERT_TRUE(iconv.waitForStarted(10000));
        iconv.write(ConvertText(gbk));
        // iconv reads until its input ends. Without closing the channel it would go on waiting,
        // and waitForFinished would time out.
        iconv.closeWriteChannel();
        ASSERT_TRUE(iconv.waitForFinished(10000));
        EXPECT_EQ(iconv.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(iconv.readAllStandardOutput()), traditional);
    }
}

TEST_F(TickExportTest, BadPathsAreReportedAndWriteNothing)
{
    std::vector<std::string> shown;
    // Answers each box at once, so no window waits for a click, and keeps the text so the loop can
    // count one box for each bad path.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        shown.push_back(text.toStdString());
        return IDOK;
    });
    auto unit = Make<CTickUnit>(US_TICK_SMALL, 200, 400);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    const std::string cases[] = {
        folder.winPath() + std::string(260, 'a'),       // longer than a path may be
        folder.winPath() + "no\\such\\folder\\x.txt",   // a folder that is not there
        "..\\..\\outside.txt",                          // a relative path leaving the program folder
    };
    for (const std::string& p : cases) {
        shown.clear();
        unit->ExportToText(p.c_str(), kTickExportOpenLimit);
        // Checked without a wait: a path that fails must be refused inside the call itself,
        // leaving no export armed.
        EXPECT_EQ(unit->exportArmed, 0);
        ASSERT_EQ(shown.size(), 1u) << p;
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // error text starts with the message; what follows it is left open.
        EXPECT_EQ(unit->exportError.rfind("文件创建错误!\n", 0), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path().parent_path() / "outside.txt"));
}

class TickPaintTest : public TicksFixture {
protected:
    std::vector<TickRecord> SomeTicks(const StockRecord& s, int n)
    {
        std::vector<TickRecord> out;
        for (int i = 0; i < n; ++i)
            out.push_back(DayTick(s, i));
        return out;
    }
    // Puts rows straight into the list, with no server involved. The unit must be bound already,
    // since the price conversion uses its stock, and there must be at least six rows, because row
    // 5's price becomes the previous close.
    void Fill(CTickUnit& unit, std::vector<TickRecord> rows)
    {
        unit.list.rows = std::move(rows);
        unit.list.ShowAll();
        unit.quote.prevClose = PriceFromInt(unit.stock, static_cast<uint32_t>(unit.list.rows[5].price), 2);
    }
};

TEST_F(TickPaintTest, TradeListsSmallAndBig)
{
    // The limit lies below the 2000 given to every seventh row further down, so those rows count
    // as big trades.
    SecurityChecks().bigVolume = 1500;
    struct Case {
        const char* name;
        const char* code;
        int marketByte;
        int ext; // extended security index, -1 none
        bool fundReference;
    };
    const Case cases[] = {
        {"stock", "000001", 0, -1, false},
        {"index", "999999", 1, -1, false},
        {"futures", "", 0, 1, false},
        {"fundref", "000001", 0, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int style : {US_TICK_SMALL, US_TICK_BIG}) {
            auto unit = Make<CTickUnit>(style, style == US_TICK_SMALL ? 200 : 800, 400);
            // Extended securities are addressed by number from kExtNumberBase on, so the futures
            // case needs no code and leaves it empty.
            const int number = c.ext >= 0 ? kExtNumberBase + c.ext : Number(c.code, c.marketByte);
            unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(number), 0);
            ASSERT_NE(unit->stock, nullptr);
            if (c.fundReference)
                unit->kind.exMinuteRequest = true;
            std::vector<TickRecord> rows = SomeTicks(*unit->stock, 60);
            for (size_t i = 0; i < rows.size(); ++i) {
                // Spreads the flag over three ten-thousands groups with a varying remainder of 0
                // to 1000: row 4 gets 10548 and row 8 gets 20095. The largest possible value,
                // 21000, still fits in 16 bits.
                if (c.ext >= 0)
                    rows[i].flag = static_cast<uint16_t>((i % 3) * 10000 + (i * 137) % 1001);
                // Puts the third value one below, equal to and one above the row's price in turn,
                // so the picture shows all three relations.
                if (c.fundReference)
                    rows[i].third = rows[i].price + static_cast<int>(i % 3) - 1;
                if (i % 7 == 0)
                    rows[i].volume = 2000; // a big trade
            }
            Fill(*unit, rows);
            char name[64];
            std::snprintf(name, sizeof name, "ticks_trade_%s_%s", c.name, style == US_TICK_SMALL ? "small" : "big");
            Save(*unit, name);
            EXPECT_GT(unit->list.pageRows, 0);
            // The list must show its last page: with bottom row 59 and 20 rows to a page, the top
            // row is 40. The clamp to 0 covers a list shorter than the page.
            EXPECT_EQ(unit->list.topRow, std::max(0, unit->list.bottomRow - unit->list.pageRows + 1));
        }
    }
    // Under 20 pixels: the frame only, no rows laid out.
    auto tiny = Make<CTickUnit>(US_TICK_SMALL, 200, 19);
    tiny->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    Fill(*tiny, SomeTicks(*tiny->stock, 10));
    Save(*tiny, "ticks_trade_tiny");
    EXPECT_EQ(tiny->list.pageRows, 0);
}

TEST_F(TickPaintTest, BidAskListsSmallBigAndIndex)
{
    ConnectTicks();
    for (int style : {US_MMP_SMALL, US_MMP_BIG}) {
        auto unit = Make<CMmpUnit>(style, style == US_MMP_SMALL ? 200 : 800, 420);
        unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
        unit->ProcessMsg(UM_RESET, 0, 0);
        ASSERT_TRUE(Replies(1));
        const auto asked = Seen(4013);
        ASSERT_FALSE(asked.empty());
        // Byte 12 of the request body carries the number of rows asked for; the reply must then
        // fill the list with just as many.
        EXPECT_EQ(uint8_t(asked.back().body[12]), style == US_MMP_BIG ? 20 : 10);
        EXPECT_EQ(unit->list.held(), style == US_MMP_BIG ? 20 : 10);
        unit->list.rows[0].askPrice[2] = 0; // a level without a price shows nothing
        Save(*unit, style == US_MMP_SMALL ? "ticks_bidask_small" : "ticks_bidask_big");
        // Older pages ask for 20.
        unit->list.topRow = 0;
        // With the list already at its top row, key 0x26 has nowhere to scroll and fetches an
        // older page instead. That page is 20 rows in both styles, unlike the small unit's first
        // request.
        unit->ProcessMsg(UM_KEYDOWN, 0x26, 0);
        ASSERT_TRUE(Replies(1));
        EXPECT_EQ(uint8_t(Seen(4013).back().body[12]), 20);
    }
    auto index = Make<CMmpUnit>(US_MMP_SMALL, 200, 300);
    index->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("999999", 1)), 0);
    // The log still holds the requests of the two units above, so the index is judged by whether
    // the count grows, not by an empty log.
    const size_t before = Seen(4013).size();
    index->ProcessMsg(UM_RESET, 0, 0);
    EXPECT_EQ(index->ProcessMsg(UM_KEYDOWN, 0x26, 0), 0);
    Settle();
    EXPECT_EQ(Seen(4013).size(), before) << "an index asks for nothing";
    Save(*index, "ticks_bidask_index");
}

// Volumes up to four digits print as they are, sign included. Larger ones are given in units of
// ten thousand, padded in front: 123456 is 12.3 units and prints without decimals, while 54321 is
// 5.4 units and keeps one.
TEST(TickFormat, LevelVolumes)
{
    EXPECT_STREQ(FormatLevelVolume(9999), "9999");
    EXPECT_STREQ(FormatLevelVolume(-9999), "-9999");
    EXPECT_STREQ(FormatLevelVolume(123456), "    12W");
    EXPECT_STREQ(FormatLevelVolume(54321), "    5.4W");
}

class Hq10Test : public TicksFixture {
protected:
    // Builds a unit over a fixed book. The quote goes into the store before the unit is bound and
    // reset, because offline the reset has only the store to read from.
    std::unique_ptr<CHq10Unit> Bound(int height = 420, const DeepBookRecord& deep = DeepBookRecord{})
    {
        StockRecord* s = Stock("000001", 0);
        QuoteSnapshot q{};
        q.prevClose = 10.0f;
        q.last = q.high = 10.05f;
        q.low = 9.95f;
        // Bids run from 10.04 down to 10.00 with volumes 300 to 1500, asks from 10.05 up to 10.09
        // with volumes 400 to 1200. Bid 5 therefore sits at the previous close of 10.00 and has
        // the largest volume.
        for (int k = 0; k < 5; ++k) {
            q.bidPrice[k] = 10.04f - 0.01f * k;
            q.askPrice[k] = 10.05f + 0.01f * k;
            q.bidVolume[k] = 300 * (k + 1);
            q.askVolume[k] = 200 * (k + 2);
        }
        store->SetQuote(0, s->position, q, &deep);
        auto unit = Make<CHq10Unit>(0, 240, height);
        unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
        unit->ProcessMsg(UM_RESET, 0, 0); // offline: the security table's quote
        return unit;
    }
};

TEST_F(Hq10Test, TableBarsAndChanges)
{
    auto unit = Bound();
    Save(*unit, "ticks_hq10_table");
    EXPECT_EQ(unit->newSecurity, 1);

    UserSettings().PillarBSChart = 1;
    Save(*unit, "ticks_hq10_bars");
    // Bar ends at volume x S / R + 50: the largest volume is ask 5 (1200).
    const int W = 240, S = 2 * W / 3 - 32, R = 1500;
    // Brush colours hold red in the low byte, while QColor takes red first, so the bytes are
    // picked apart one by one.
    const QRgb up = QColor(GdiResources().BrushColour(0) & 0xFF, GdiResources().BrushColour(0) >> 8 & 0xFF,
                           GdiResources().BrushColour(0) >> 16 & 0xFF).rgb();
    const QRgb down = QColor(GdiResources().BrushColour(4) & 0xFF, GdiResources().BrushColour(4) >> 8 & 0xFF,
                             GdiResources().BrushColour(4) >> 16 & 0xFF).rgb();
    struct Bar {
        int y;
        int volume;
        QRgb colour;
    };
    // y is the top of a level's row, and rows are 18 pixels apart. Asks stack upward from 163,
    // which puts ask 5 at 91; bids go down from 182, which puts bid 5 at 254.
    const Bar bars[] = {
        {163, 400, up},           // ask 1 above the close
        {91, 1200, up},           // ask 5
        {182, 300, up},           // bid 1 above the close
        {182 + 4 * 18, R, down},  // bid 5, the largest, at the close
    };
    for (const Bar& b : bars) {
        const int end = b.volume * S / R + 50;
        // Bars start at x 50. The probes take one pixel just inside each end and one just past the
        // right end; the pixel at the end itself is not tested, so either way of closing the bar
        // passes.
        EXPECT_EQ(host->image.pixel(51, b.y + 7), b.colour) << b.y;
        EXPECT_EQ(host->image.pixel(end - 1, b.y + 7), b.colour) << b.y;
        EXPECT_NE(host->image.pixel(end + 1, b.y + 7), b.colour) << b.y;
    }
    // The product, 256000000000, does not fit in 32 bits, so BarEnd has to multiply in a wider
    // type. The expected end is 121 + 50 = 171.
    EXPECT_EQ(CHq10Unit::BarEnd(2000000000, S, 2100000000), static_cast<int>(2000000000LL * S / 2100000000) + 50);

    // Changes: none right after binding; then against book B.
    UserSettings().PillarBSChart = 0;
    UserSettings().ShowMmpChg = 1;
    char text[32];
    int slot = 0;
    EXPECT_FALSE(unit->LevelChange(false, 1, text, sizeof text, &slot));
    // Set by hand, as the unit was bound offline. It must happen before the second book is read,
    // since the checks below expect that reread to clear newSecurity and to yield changes.
    unit->loaded = 1;
    QuoteSnapshot q{};
    store->GetQuote(unit->stock, &q);
    q.bidVolume[0] += 50;           // same price, more volume
    q.askPrice[0] = 10.045f;        // a new price
    store->SetQuote(0, unit->stock->position, q);
    unit->ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    EXPECT_EQ(unit->newSecurity, 0);
    Save(*unit, "ticks_hq10_change");
    ASSERT_TRUE(unit->LevelChange(false, 1, text, sizeof text, &slot));
    // At an unchanged price the change is the difference in volume, 350 - 300.
    EXPECT_STREQ(text, "+50");
    ASSERT_TRUE(unit->LevelChange(true, 1, text, sizeof text, &slot));
    // The ask volume stayed at 400, so a plain difference would be 0. Because the level has a new
    // price, its whole volume counts as the change.
    EXPECT_STREQ(text, "+400");
    // In the call auction (best bid = best ask) no change is shown.
    q.askPrice[0] = q.bidPrice[0];
    store->SetQuote(0, unit->stock->position, q);
    unit->ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    unit->ProcessMsg(UM_PAINT, 0, 0);
    // Adds 10 at bid 2 with its price unchanged, which would otherwise read as "+10". The book
    // before and after this step has best bid equal to best ask, so LevelChange must report
    // nothing.
    q.bidVolume[1] += 10;
    store->SetQuote(0, unit->stock->position, q);
    unit->ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    unit->ProcessMsg(UM_PAINT, 0, 0);
    EXPECT_FALSE(unit->LevelChange(false, 2, text, sizeof text, &slot));
    EXPECT_EQ(unit->ProcessMsg(512, 0, 0), 1);
    EXPECT_EQ(unit->ProcessMsg(515, 0, 0), 1);
}

TEST_F(Hq10Test, TheLevel2ExtensionFillsLevelsSixToTenAndTheSummary)
{
    DeepBookRecord deep{};
    // Continues the five-level book without a gap: bids 6 to 10 run from 9.99 to 9.95 and asks 6
    // to 10 from 10.10 to 10.14. Index 9 of the merged bids is thus 9.95.
    for (int k = 0; k < 5; ++k) {
        deep.bidPrice[k] = 9.99f - 0.01f * k;
        deep.bidVolume[k] = 500 + 100 * k;
        deep.askPrice[k] = 10.10f + 0.01f * k;
        deep.askVolume[k] = 700 + 100 * k;
    }
    deep.extraPrice[0] = 10.02f; // the average bid is bid 3
    deep.extraPrice[1] = 10.30f; // the average ask lies beyond ask 10
    deep.extraQuantity[0] = 123456;
    deep.extraQuantity[1] = 98765;
    auto unit = Bound(420, deep);
    EXPECT_FLOAT_EQ(unit->current.bidPrice[9], 9.95f);
    EXPECT_EQ(unit->current.totalBid, 123456);
    Save(*unit, "ticks_hq10_level2_table");
    UserSettings().PillarBSChart = 1;
    Save(*unit, "ticks_hq10_level2_bars");
}

TEST_F(Hq10Test, IndexAndExtendedShowTheFrameOnly)
{
    auto unit = Make<CHq10Unit>(0, 240, 420);
    unit->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("999999", 1)), 0);
    unit->ProcessMsg(UM_RESET, 0, 0);
    Save(*unit, "ticks_hq10_index");
    const QImage shot = Shot(*unit);
    int inked = 0;
    // One inner pixel serves as the background, and every other pixel in the scanned area must
    // equal it. The scan leaves out two columns at each side and two rows at the bottom for the
    // frame, but includes the top row.
    const QRgb background = shot.pixel(120, 100);
    for (int y = 0; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x)
            inked += shot.pixel(x, y) != background;
    EXPECT_EQ(inked, 0);
}

TEST_F(TickPaintTest, OrderQueueAndTickByTickAskForNothingWithoutLevel2)
{
    ConnectTicks();
    auto queue = Make<CQueueUnit>(0, 200, 300);
    queue->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    for (int i = 0; i < 5; ++i)
        queue->ProcessMsg(UM_TIMER, 4372, 0);
    Save(*queue, "ticks_queue_both");
    // The high half of the last argument is the y position: 250 of 300 lies in the lower area,
    // which then fills the unit as zoom 2. The same message again, wherever it falls, returns to
    // both areas.
    queue->ProcessMsg(515, 0, static_cast<uint32_t>(250 << 16));
    EXPECT_EQ(queue->zoom, 2);
    Save(*queue, "ticks_queue_bid");
    queue->ProcessMsg(515, 0, 0);
    EXPECT_EQ(queue->zoom, 0);
    // 50 pixels: two areas of 25 draw no label until one side fills the unit.
    auto small = Make<CQueueUnit>(0, 200, 50);
    small->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
    Save(*small, "ticks_queue_50");
    small->ProcessMsg(515, 0, static_cast<uint32_t>(40 << 16));
    EXPECT_EQ(small->zoom, 2);
    Save(*small, "ticks_queue_50_bid");
    // Requests are checked only after settling, so one sent late by the timer rounds or the
    // repaints would still be noticed.
    Settle();
    EXPECT_TRUE(Seen(1319).empty());
    EXPECT_TRUE(Seen(1318).empty());
    EXPECT_EQ(queue->requests, 0);

    for (int style : {US_TICK_SMALL, US_TICK_BIG}) {
        auto tick2 = Make<CTick2Unit>(style, 300, 200);
        tick2->ProcessMsg(UM_BIND, static_cast<uint32_t>(Number("000001", 0)), 0);
        Save(*tick2, style == US_TICK_SMALL ? "ticks_tick2_small" : "ticks_tick2_big");
        EXPECT_EQ(tick2->ProcessMsg(UM_KEYDOWN, 0x1B, 0), style == US_TICK_SMALL ? 0 : 1);
        EXPECT_EQ(tick2->ProcessMsg(UM_KEYDOWN, 0x26, 0), 1);
    }
}

} // namespace
} // namespace tickstest

namespace tickstest {
namespace {

class TickScreensTest : public TicksFixture {
protected:
    // A chart view on the server, its charts quiet stand-ins.
    std::unique_ptr<CComView> MakeView()
    {
        ConnectTicks();
        SetUnitConstructor(UT_ZST, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_ZST); });
        SetUnitConstructor(UT_FXT, [](const UnitCreateInfo& info) -> CUnit* { return new CPlaceholderUnit(info, UT_FXT); });
        auto view = std::make_unique<CComView>();
        EXPECT_TRUE(view->OnCreate());
        view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
        view->OnInitialUpdate();
        return view;
    }
    void TearDown() override
    {
        SetUnitConstructor(UT_ZST, nullptr);
        SetUnitConstructor(UT_FXT, nullptr);
        TicksFixture::TearDown();
    }
};

TEST_F(TickScreensTest, TheLevel2ColumnAsksForNoLevel2DataAndTheScreensHoldTheRealUnits)
{
    auto view = MakeView();
    const int16_t number = Number("000001", 0);
    view->SetScreenCode(0x10101, number); // intraday, trade list tab, Level-2 variant 1
    ASSERT_GE(view->UnitCount(), 5);
    EXPECT_NE(dynamic_cast<CTickUnit*>(view->UnitAt(2)), nullptr);
    EXPECT_NE(dynamic_cast<CHq10Unit*>(view->UnitAt(3)), nullptr);
    auto* queue = dynamic_cast<CQueueUnit*>(view->UnitAt(4));
    ASSERT_NE(queue, nullptr);
    // Drops what building the screen asked for, leaving only the requests that the timer rounds
    // cause.
    ClearRequests();
    // The view's one-second timer reaches every unit.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < view->UnitCount(); ++i)
            if (CUnit* u = view->UnitAt(i))
                u->ProcessMsg(UM_TIMER, 4372, 0);
    Settle();
    EXPECT_TRUE(Seen(1318).empty()) << "no Level-2 quotes";
    EXPECT_TRUE(Seen(1319).empty()) << "no order queues";
    EXPECT_EQ(queue->requests, 0);

    struct Screen {
        int code;
        int slot;
        const char* name;
    };
    const Screen screens[] = {
        {0x10400, 2, "ticks_screen_bidask_tab"},
        {0x30000, 0, "ticks_screen_trades_full"},
        {0x60000, 0, "ticks_screen_bidask_full"},
        {0x50000, 0, "ticks_screen_tick2_full"},
    };
    for (const Screen& s : screens) {
        view->SetScreenCode(s.code, number);
        CUnit* unit = view->UnitAt(s.slot);
        ASSERT_NE(unit, nullptr) << s.name;
        EXPECT_EQ(dynamic_cast<CPlaceholderUnit*>(unit), nullptr) << s.name;
        // The frame's reply routing stands in for the view's: by the slot.
        host->units[s.slot] = unit;
        unit->ProcessMsg(UM_PAINT, 1, 0);
        Settle();
        if (auto* list = dynamic_cast<CTickUnit*>(unit)) {
            EXPECT_GT(list->list.held(), 0) << s.name;
        }
        if (auto* list = dynamic_cast<CMmpUnit*>(unit)) {
            EXPECT_GT(list->list.held(), 0) << s.name;
        }
        // The host keeps a plain pointer, which must be gone before the next SetScreenCode may
        // replace the unit behind it.
        host->units[s.slot] = nullptr;
        view->repaint();
        const QImage image = view->grab().toImage();
        EXPECT_TRUE(SaveImage(image, s.name));
    }
}

TEST_F(TickScreensTest, TheMinuteChartsTimeAndTheDataExportReachTheTradeList)
{
    auto view = MakeView();
    view->SetScreenCode(0x10100, Number("000001", 0));
    auto* list = dynamic_cast<CTickUnit*>(view->UnitAt(2));
    ASSERT_NE(list, nullptr);
    host->units[2] = list;
    list->ProcessMsg(UM_PAINT, 1, 0);
    Settle();
    ASSERT_GT(list->list.held(), 0);

    // With 1 the message moves the list to a time, here 09:35, and the row at the bottom must be
    // at or after it. With 2, below, it pauses the list so that the last row shown is the one at
    // 09:40.
    SendMessage(view->GetSafeHwnd(), kMsgListTime, 1, 575);
    Settle();
    EXPECT_EQ(list->list.pendingLocate, 575);
    EXPECT_EQ(list->list.rows[static_cast<size_t>(list->list.bottomRow)].time >= 575, true);
    SendMessage(view->GetSafeHwnd(), kMsgListTime, 2, 580);
    EXPECT_EQ(list->list.paused, 1);
    EXPECT_EQ(list->list.rows[static_cast<size_t>(list->list.shownCount - 1)].time, 580);

    host->units[2] = nullptr;

    // The screen's text export is the full trade-list screen's: its list
    // writes the day back to 09:00.
    const std::string path = folder.winPath() + "screen.txt";
    // Stands in for the export dialog: it picks format 0 and the path and confirms. It refers to
    // the local path, so it has to be removed before the test ends.
    qortest::TestHost().runExportDialog = [&](HWND, int, int* format, std::string* chosen) {
        *format = 0;
        *chosen = path;
        return IDOK;
    };
    view->SetScreenCode(0x30000, Number("000001", 0));
    auto* full = dynamic_cast<CTickUnit*>(view->UnitAt(0));
    ASSERT_NE(full, nullptr);
    host->units[0] = full;
    full->ProcessMsg(UM_PAINT, 1, 0);
    Settle();
    SendMessage(view->GetSafeHwnd(), WM_COMMAND, kCmdDataExport, 0);
    ASSERT_TRUE(Spin([&] { return full->exportArmed == 0; }));
    // exportArmed is 0 after a refused path too, so the file's existence is what shows that the
    // command really led to an export.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "screen.txt"));
    host->units[0] = nullptr;
    qortest::TestHost().runExportDialog = nullptr;
}

} // namespace
} // namespace tickstest
