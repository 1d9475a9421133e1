// The interval statistics window on the test quote server: the chunked
// loading of today and of past days, the history tick cache, late replies,
// the figures against an independent Python computation, the threshold,
// the pie, the big-trade order and the three tabs as pictures.

#include "tests/terminal/charts/minute/MinuteTestSupport.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/minute/ZstStatDlg.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/market/MarketCache.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"

#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using zsttest::MinuteFixture;

constexpr uint16_t kTodayTicks = 4037;
constexpr uint16_t kPastTicks = 4021;
// Past days may be asked for under this number as well as kPastTicks, so TickRequests counts both
// as the same kind of request.
constexpr uint16_t kPastTicksExsolved = 4038;

// Opening the statistics ends in a modal run, which the fake desktop takes over: it initialises
// the dialog, waits for the ticks, hands the dialog to inspect and closes it. A test sets inspect
// first and then calls OpenIntervalStats, so the checks have run by the time that call returns.
class ZstStat : public MinuteFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    // Keeps the address of fakeDesktop, so it has to be declared after it: members are destroyed
    // in reverse order, and the route is gone before its target.
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    void SetUp() override
    {
        MinuteFixture::SetUp();
        market.tickDay = true;
        // A day cached by an earlier test would be served without a request, and the request
        // counts below would come out wrong.
        ClearHistoryTickIndex();
        // The oracle's default threshold is the same 500; the two have to change together.
        UserSettings().BigVol = 500;
        // The last tab is kept between windows, so it would otherwise carry over from an earlier
        // test.
        ZstStatLastTab() = 0;
        SetClock(14, 0);
        Connect();
        TableState().online = true;
        fakeDesktop.runModal = [this](plat::Dialog& d) {
            // Dialogs of other kinds are cancelled at once, so an unexpected one cannot block the
            // test.
            auto* stats = dynamic_cast<CZstStatDlg*>(&d);
            if (!stats)
                return IDCANCEL;
            stats->OnInitDialog();
            stats->show();
            // Replies come in through the event loop, and a window may need several chunks, so
            // this waits for the model to finish and not for a single reply.
            Spin([&] { return !stats->Model().Loading(); });
            Settle();
            if (inspect)
                inspect(*stats);
            // No real modal loop runs here, so the closing steps have to be called by hand before
            // the result is returned.
            stats->OnCancel();
            return IDCANCEL;
        };
    }
    void TearDown() override
    {
        MinuteFixture::TearDown();
    }
    std::unique_ptr<CZstUnit> Loaded(const char* code) { return LoadedUnit(code, 0, 1); }
    std::vector<SeenRequest> TickRequests(uint16_t function)
    {
        std::vector<SeenRequest> out;
        for (const SeenRequest& r : Requests())
            if (r.function == function || (function == kPastTicks && r.function == kPastTicksExsolved))
                out.push_back(r);
        return out;
    }
    // Reads the index of the first tick asked for, 16 bits with the low byte first, so the bytes
    // B4 00 give 180. It lies four bytes further on in a request for a past day. The casts to
    // uint8_t stop a byte above 127 from turning negative. A body too short to hold it gives -1,
    // which matches no expected index.
    static int FirstOf(const SeenRequest& r, bool past)
    {
        const size_t at = past ? 14 : 10;
        return r.body.size() >= at + 2 ? uint8_t(r.body[at]) | uint8_t(r.body[at + 1]) << 8 : -1;
    }
    // Runs the oracle over what the model holds; key -> value lines.
    std::map<std::string, std::string> Oracle(const ZstStatModel& m, std::vector<std::string>* big,
                                              std::vector<std::string>* pv, int recount = -1,
                                              const std::vector<int>& cachedDays = {}, int bigVol = 500)
    {
        const std::string path = (folder.path() / "oracle.txt").string();
        std::ofstream out(path);
        const ZstStatSpan& s = m.Span();
        // The order of big trades at equal times depends on how the ticks were cut into chunks, so
        // the chunk size is passed along with the span and the threshold.
        out << "span " << s.endDay << ' ' << s.endMinute << ' ' << s.startDay << ' ' << s.startMinute << ' '
            << bigVol << ' ' << (m.IsIndex() ? 1 : 0) << ' ' << kZstStatChunk << "\n";
        // Day numbers count backwards in time with 0 as the base date, so the end of the span has
        // the smaller number and the loop runs from the newest day to the oldest.
        for (int d = s.endDay; d <= s.startDay; ++d) {
            const bool cached = std::find(cachedDays.begin(), cachedDays.end(), d) != cachedDays.end();
            out << "day " << d << ' ' << m.GetDayDate(d) << ' ' << (cached ? 1 : 0) << "\n";
            for (const TickRecord& t : m.DayTicks(d))
                out << "t " << t.time << ' ' << t.price << ' ' << t.volume << ' ' << t.flag << "\n";
        }
        // Passed just when the threshold was changed after loading. The span line still carries
        // the one in force while the ticks came in, since the recount alters the order of the list
        // as well as its content.
        if (recount >= 0)
            out << "recount " << recount << "\n";
        // Closing writes out the buffer; the script would otherwise read a cut file.
        out.close();
        QProcess python;
        python.start("python3", {QString::fromStdString(
                                     (qortest::SourceDir() / "tests/terminal/charts/minute/zst_stat_oracle.py").string()),
                                 QString::fromStdString(path)});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        std::map<std::string, std::string> figures;
        std::istringstream lines(python.readAllStandardOutput().toStdString());
        std::string line;
        while (std::getline(lines, line)) {
            // The first word is the key and the rest the value. In a line without a space the end
            // mark npos + 1 wraps round to 0, so key and value are both the whole line.
            const size_t space = line.find(' ');
            const std::string key = line.substr(0, space), value = line.substr(space + 1);
            // These keys repeat, one line for each trade or price, so they go to lists in the
            // order printed. With no list given they end up in the map, where the last one stays;
            // callers that pass null don't look at them.
            if (key == "trade" && big)
                big->push_back(value);
            else if (key == "pv" && pv)
                pv->push_back(value);
            else
                figures[key] = value;
        }
        return figures;
    }
    // Writes whole volumes without a decimal part, as 1200 and not 1200.000000. The default
    // precision of 6 would turn 1234567 into 1.23457e+06, and the comparison is between texts.
    static std::string Num(double v)
    {
        std::ostringstream s;
        s.precision(15);
        s << v;
        return s.str();
    }
    // The model's figures in the oracle's words.
    static std::map<std::string, std::string> Mine(const ZstStatModel& m)
    {
        // The keys here must be spelt as the script prints them, because ExpectOracle looks each
        // of them up by name.
        const ZstStatFigures& f = m.Figures();
        std::map<std::string, std::string> r;
        r["ticks"] = std::to_string(f.ticks);
        r["big"] = std::to_string(f.bigCount);
        r["bigvol"] = Num(f.bigVolume);
        r["bigbuy"] = std::to_string(f.bigBuyCount);
        r["bigbuyvol"] = Num(f.bigBuyVolume);
        r["bigsell"] = std::to_string(f.bigSellCount);
        r["bigsellvol"] = Num(f.bigSellVolume);
        r["high"] = std::to_string(f.high);
        r["low"] = std::to_string(f.low);
        r["start"] = std::to_string(f.start);
        r["end"] = std::to_string(f.end);
        r["volume"] = Num(f.volume);
        r["amount"] = Num(f.amount);
        r["buy"] = Num(f.buyVolume);
        r["sell"] = Num(f.sellVolume);
        const std::vector<ZstPieSlice> pie = m.PieSlices();
        // The slices' degrees joined by commas, such as 89,90,90,90,1, or a dash when there is no
        // pie.
        std::string p;
        for (const ZstPieSlice& s : pie)
            p += (p.empty() ? "" : ",") + std::to_string(s.degrees);
        r["pie"] = p.empty() ? "-" : p;
        char avg[32] = "-";
        // An index, an empty span or a zero volume leaves the dash, which also keeps the division
        // away from zero. Otherwise an amount of 1000000 over a volume of 100 gives 1000000 *
        // 0.001 / 100 = 10.00.
        if (f.amount > 0.0001 && !m.IsIndex() && f.volume > 0)
            std::snprintf(avg, sizeof avg, "%.2f", f.amount * 0.001 / f.volume);
        r["average"] = avg;
        return r;
    }
    static std::vector<std::string> MyBig(const ZstStatModel& m)
    {
        std::vector<std::string> out;
        for (const ZstBigTrade& b : m.BigTrades())
            out.push_back(std::to_string(b.date) + " " + std::to_string(b.tick.time) + " " +
                          std::to_string(b.tick.volume) + " " + std::to_string(b.tick.flag));
        return out;
    }
    static std::vector<std::string> MyPv(const ZstStatModel& m)
    {
        // One line for each price: total, bought and sold volume, then the number of ticks.
        // Neutral volume shows up just as the gap between the total and the other two.
        std::vector<std::string> out;
        for (const auto& [price, e] : m.PriceVolumes())
            out.push_back(std::to_string(price) + " " + std::to_string(e.total) + " " + std::to_string(e.buy) + " " +
                          std::to_string(e.sell) + " " + std::to_string(e.ticks));
        return out;
    }
    void ExpectOracle(const ZstStatModel& m, int recount = -1, const std::vector<int>& cached = {})
    {
        std::vector<std::string> big, pv;
        auto want = Oracle(m, &big, &pv, recount, cached);
        auto got = Mine(m);
        // A key the script did not print yields an empty text from the map and so fails, instead
        // of being passed over.
        for (const auto& [key, value] : got)
            EXPECT_EQ(value, want[key]) << key;
        // The lists are compared in order, so a right set of trades in the wrong sequence fails
        // too.
        EXPECT_EQ(MyBig(m), big);
        EXPECT_EQ(MyPv(m), pv);
    }
    static QImage Grab(QWidget* w)
    {
        // Lets pending layout and paint events run first, so the picture shows the tab just
        // chosen.
        QApplication::processEvents();
        return w->grab().toImage();
    }

    std::function<void(CZstStatDlg&)> inspect;
};

TEST_F(ZstStat, TodaysSpanComesInChunksFromTheNewestAndMatchesTheOracle)
{
    auto unit = Loaded("000001");
    // The chart made requests of its own while loading; they are dropped so that the counts below
    // cover the window alone.
    ClearRequests();
    bool seen = false;
    inspect = [&](CZstStatDlg& dlg) {
        seen = true;
        const ZstStatModel& m = dlg.Model();
        // 720 ticks, times 570 + i / 3: the newest chunk runs back to 750,
        // the second to 690, which is before 700: loading ends there.
        const auto asked = TickRequests(kTodayTicks);
        ASSERT_EQ(asked.size(), 2u);
        // The index counts back from the newest tick. With three ticks a minute a chunk of 180
        // covers an hour: from 0 it reaches 750, from 180 it reaches 690.
        EXPECT_EQ(FirstOf(asked[0], false), 0);
        EXPECT_EQ(FirstOf(asked[1], false), 180);
        // Chunks are kept whole: the day holds all 360 ticks, including those between 690 and the
        // span's start at 700.
        EXPECT_EQ(m.TickCount(0), 360);
        EXPECT_EQ(m.DayTicks(0).front().time, 690);
        EXPECT_GT(m.Figures().ticks, 0);
        ExpectOracle(m);
        // Both end minutes belong to the span, hence the one added to the difference.
        EXPECT_EQ(m.GetMinuteCount(), MinuteToTradeIndex(900, unit->sessions) - MinuteToTradeIndex(700, unit->sessions) + 1);
        // The texts of the first tab.
        EXPECT_NE(dlg.EditText(1366).find(std::to_string(m.Figures().ticks)), std::string::npos);
        // The texts against the oracle's figures (prices in thousandths).
        std::map<std::string, std::string> want = Oracle(m, nullptr, nullptr);
        // The fields pad their figures on the left with blanks, which are cut off before
        // comparing. A text of nothing but blanks becomes empty.
        auto shown = [&](int id) {
            std::string t = dlg.EditText(id);
            t.erase(0, t.find_first_not_of(' '));
            return t;
        };
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.2f", std::stoi(want["high"]) * 0.001);
        EXPECT_EQ(shown(1357), expected);
        std::snprintf(expected, sizeof expected, "%.2f", std::stoi(want["start"]) * 0.001);
        EXPECT_EQ(shown(1356), expected);
        EXPECT_EQ(shown(1815), want["average"]);
        // The start of the span: minute 700 is 11 * 60 + 40, on day 0, 16 December.
        EXPECT_EQ(dlg.EditText(1354), "12/16/11:40");
        EXPECT_TRUE(dlg.Pie()->isVisible());
        ASSERT_EQ(dlg.Pie()->SliceCount(), 5);
        EXPECT_TRUE(SaveImage(Grab(&dlg), "zst_stat_tab0"));
        dlg.OnTabChange(1);
        EXPECT_TRUE(dlg.List()->isVisible());
        EXPECT_EQ(dlg.List()->topLevelItemCount(), static_cast<int>(m.BigTrades().size()));
        EXPECT_TRUE(SaveImage(Grab(&dlg), "zst_stat_tab1"));
        dlg.OnTabChange(2);
        EXPECT_FALSE(dlg.List()->isVisible());
        EXPECT_TRUE(SaveImage(Grab(&dlg), "zst_stat_tab2"));
    };
    // The arguments go end first: end day and minute, then start day and minute. This is today
    // from 700 to 900.
    unit->OpenIntervalStats(0, 900, 0, 700);
    // The checks sit in a callback, so without this flag the test would pass even if the window
    // had not opened.
    EXPECT_TRUE(seen);
    EXPECT_EQ(ZstStatLastTab(), 2); // kept for the next opening
    EXPECT_EQ(unitFrame.Held(15), nullptr);
}

TEST_F(ZstStat, APastDayOpenedTwiceComesFromTheCacheTheSecondTime)
{
    auto unit = Loaded("000001");
    int rounds = 0;
    // Lives outside the callback because the callback runs once for each opening, and the second
    // run compares with the first one's figures.
    std::map<std::string, std::string> first;
    inspect = [&](CZstStatDlg& dlg) {
        const ZstStatModel& m = dlg.Model();
        ++rounds;
        EXPECT_TRUE(m.DayLoaded(1));
        EXPECT_EQ(m.TickCount(1), 720);
        if (rounds == 1) {
            // 720 ticks in four chunks and the empty one that ends the day.
            const auto asked = TickRequests(kPastTicks);
            // The indexes run 0, 180, 360, 540 and 720. The first four fetch the 720 ticks; the
            // fifth starts just behind them, and its empty answer shows that the day is complete.
            ASSERT_EQ(asked.size(), 5u);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(FirstOf(asked[static_cast<size_t>(i)], true), 180 * i);
            ExpectOracle(m);
            first = Mine(m);
        } else {
            // The requests were cleared between the openings, so an empty list means that the
            // second one asked the server for nothing of this day.
            EXPECT_TRUE(TickRequests(kPastTicks).empty());
            EXPECT_EQ(Mine(m), first);
            // Day 1 is marked as cached for the oracle, because its ticks did not arrive in the
            // server's chunks this time.
            ExpectOracle(m, -1, {1});
        }
    };
    ClearRequests();
    // The start at 560 lies before the open at 570, so the span takes in the day's first tick.
    unit->OpenIntervalStats(1, 900, 1, 560);
    const std::string cache = folder.read("zst_cache/histicache.htc");
    // One record of 16 bytes for each tick and nothing else, so the day was written once and in
    // full.
    EXPECT_EQ(cache.size(), 720u * 16);
    ClearRequests();
    unit->OpenIntervalStats(1, 900, 1, 560);
    EXPECT_EQ(rounds, 2);
}

TEST_F(ZstStat, ALateReplyOfAnEarlierWindowIsNotCounted)
{
    auto unit = Loaded("000001");
    // The server keeps its answers back from here until the release, so the first window can be
    // closed while its request is still open.
    ASSERT_EQ(server.Command("hold"), "ok");
    uint16_t firstTag = 0;
    inspect = nullptr;
    // Replaces the run set in SetUp, which waits for loading to end and would not get past the
    // held answers.
    fakeDesktop.runModal = [&](plat::Dialog& d) {
        auto& stats = dynamic_cast<CZstStatDlg&>(d);
        stats.OnInitDialog();
        if (firstTag == 0) {
            // Closed before its answer came.
            firstTag = stats.Model().LastTag();
            // The request stays outstanding; its answer comes once the second window is already
            // waiting.
            stats.OnCancel();
            return IDCANCEL;
        }
        EXPECT_NE(stats.Model().LastTag(), firstTag);
        // Both answers are now let go, the first window's among them. Had it been counted as well,
        // the tick count below would be more than 360.
        EXPECT_EQ(server.Command("release"), "ok");
        Spin([&] { return !stats.Model().Loading(); });
        Settle();
        EXPECT_EQ(stats.Model().TickCount(0), 360);
        ExpectOracle(stats.Model());
        // A reply with another routing or tag is dropped.
        EXPECT_FALSE(stats.Model().OnReplyBody(stats.Model().LastTag(), 99, nullptr, 0));
        // The routing fits, but the tag belongs to the closed window. Routing and tag both have to
        // match.
        EXPECT_FALSE(stats.Model().OnReplyBody(firstTag, kZstStatRoutingToday, nullptr, 0));
        stats.OnCancel();
        return IDCANCEL;
    };
    unit->OpenIntervalStats(0, 900, 0, 700);
    // The same span as before, so a stray answer would fit this window by its content; the tag is
    // what tells them apart.
    unit->OpenIntervalStats(0, 900, 0, 700);
}

TEST_F(ZstStat, ThresholdChangesRecountOldestFirst)
{
    auto unit = Loaded("000001");
    std::vector<QString> boxes;
    // Records the text and answers OK at once, since a real message box would wait for a user.
    plat::SetMessageBoxHook([&](HWND, const QString& text, const QString&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    inspect = [&](CZstStatDlg& dlg) {
        ZstStatModel& m = dlg.Model();
        auto* edit = dynamic_cast<QLineEdit*>(dlg.item(1890));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text().toStdString(), "500");
        // One number below the limit and one text that is no number. Both are refused in the same
        // way: a box appears, the field is set to 10, and the stored threshold stays at 500.
        for (const char* refused : {"9", "abc"}) {
            edit->setText(QString::fromLatin1(refused));
            dlg.OnChangeThreshold();
            EXPECT_EQ(edit->text().toStdString(), "10") << refused;
            EXPECT_EQ(UserSettings().BigVol, 500);
        }
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0], zsttest::ShownText("门限值必须大于10!"));
        edit->setText("1200");
        dlg.OnChangeThreshold();
        EXPECT_EQ(UserSettings().BigVol, 1200);
        // The oracle loads at 500 and then recounts at 1200, the same two steps the window has
        // gone through.
        ExpectOracle(m, 1200);
        // Ascending now.
        const auto& big = m.BigTrades();
        ASSERT_GT(big.size(), 2u);
        // Loading keeps the newest trade in front. A recount walks the ticks from the oldest, so
        // the list is turned round afterwards.
        EXPECT_LE(big.front().tick.time, big.back().tick.time);
        edit->setText("1200");
        // A result of 2 means the threshold is the one already in force; 0 means a recount was
        // done.
        EXPECT_EQ(m.ChangeThreshold(1200), 2);
        EXPECT_EQ(m.ChangeThreshold(10), 0);
        // Each tick of the test day has a volume of 10 or more, so at this threshold all of them
        // count as big.
        EXPECT_EQ(m.Figures().bigCount, m.Figures().ticks);
    };
    unit->OpenIntervalStats(0, 900, 0, 700);
}

TEST_F(ZstStat, AnIndexHasNoPieNoAverageAndBlueBars)
{
    auto unit = Loaded("399001");
    inspect = [&](CZstStatDlg& dlg) {
        const ZstStatModel& m = dlg.Model();
        ASSERT_TRUE(m.IsIndex());
        EXPECT_TRUE(m.PieSlices().empty());
        EXPECT_TRUE(m.BigTrades().empty());
        EXPECT_FALSE(dlg.Pie()->isVisible());
        EXPECT_EQ(dlg.EditText(1815), "");
        ExpectOracle(m);
        // QImage leaves its pixels uninitialised, so the drawing has to cover the whole area for
        // the counts below to mean anything.
        QImage chart(378, 343, QImage::Format_RGB32);
        {
            // The inner block ends the painting before the pixels are read.
            CDC dc(&chart);
            DrawPriceVolumeChart(&dc, chart.width(), chart.height(), m);
        }
        int blue = 0, red = 0, green = 0;
        for (int y = 0; y < chart.height(); ++y)
            for (int x = 0; x < chart.width(); ++x) {
                const QColor c = chart.pixelColor(x, y);
                // A strong channel with the two others weak, so grey text, lines and soft edges
                // are not counted. Each comparison adds 0 or 1.
                blue += c.blue() >= 180 && c.red() < 40 && c.green() < 40;
                red += c.red() >= 200 && c.green() < 60 && c.blue() < 60;
                green += c.green() >= 180 && c.red() < 40 && c.blue() < 40;
            }
        EXPECT_GT(blue, 100);
        EXPECT_EQ(red, 0);
        EXPECT_EQ(green, 0);
        SaveImage(chart, "zst_stat_index_chart");
    };
    unit->OpenIntervalStats(0, 900, 0, 700);
}

// ---- the model alone -----------------------------------------------------------

class ZstStatModelTest : public MinuteFixture {
protected:
    // The ticks are handed to the model directly, so there is no Connect here. The unit serves for
    // the security and its sessions.
    void SetUp() override
    {
        MinuteFixture::SetUp();
        UserSettings().BigVol = 500;
        unit = MakeUnit(0);
        unit->ProcessMsg(5084, static_cast<uint32_t>(Number("000001", 0)), 0);
    }
    ZstStatSpan Span(int endDay, int endMinute, int startDay, int startMinute)
    {
        ZstStatSpan s;
        s.stockNo = Number("000001", 0);
        // The date of day 0. The big-trade tests write out the same number in what they expect, so
        // they change along with it.
        s.baseDate = 20261216;
        s.endDay = endDay;
        s.endMinute = endMinute;
        s.startDay = startDay;
        s.startMinute = startMinute;
        return s;
    }
    // The nature is 0 for a buy, 1 for a sell and 2 for a neutral trade. Fields not set here stay
    // zero.
    static TickRecord Tick(int time, int price, int volume, int nature)
    {
        TickRecord t{};
        t.time = static_cast<uint16_t>(time);
        t.price = price;
        t.volume = volume;
        t.flag = static_cast<uint16_t>(nature);
        return t;
    }
    std::unique_ptr<CZstUnit> unit;
};

TEST_F(ZstStatModelTest, PieDegreesTruncateAndTheUnclassifiedTakeTheRest)
{
    // At a threshold of 24900 the first case has a big buy of 24972, small buys of 25000, a big
    // sell of 25013 and small sells of 25015. The last three give 90 and a fraction, cut to 90, so
    // 89 + 270 = 359 leaves one degree. The text still says 0%, as no volume is neutral. In the
    // second case the neutral 700 is above the threshold, yet goes to no big slice.
    struct Case {
        std::vector<TickRecord> ticks;
        int bigVol;
        std::vector<int> degrees;
        const char* lastText;
    } cases[] = {
        // 24972 of 100000 is 89.9 degrees: 89; the rest is 1.
        {{Tick(600, 10000, 24972, 0), Tick(601, 10000, 12500, 0), Tick(602, 10000, 12500, 0),
          Tick(603, 10000, 25013, 1), Tick(604, 10000, 12507, 1), Tick(605, 10000, 12508, 1)},
         24900,
         {89, 90, 90, 90, 1},
         "不明成交: 0%"},
        // Only neutral trades: one slice of the whole.
        {{Tick(600, 10000, 700, 2), Tick(601, 10010, 300, 2)}, 500, {0, 0, 0, 0, 360}, "不明成交:100%"},
    };
    for (const Case& c : cases) {
        // Set before the model takes its ticks, which are sorted into big and small as they come
        // in.
        UserSettings().BigVol = c.bigVol;
        ZstStatModel m(unit.get());
        m.SetSpan(Span(0, 900, 0, 500));
        m.TakeChunk(0, c.ticks.data(), static_cast<int>(c.ticks.size()));
        const auto slices = m.PieSlices();
        std::vector<int> got;
        for (const auto& s : slices)
            got.push_back(s.degrees);
        EXPECT_EQ(got, c.degrees);
        ASSERT_EQ(slices.size(), 5u);
        EXPECT_EQ(slices[4].text, c.lastText);
        EXPECT_EQ(slices[0].fill, RGB(200, 0, 0));
        EXPECT_EQ(slices[4].fill, RGB(0, 0, 0));
    }
}

TEST_F(ZstStatModelTest, OnlyNeutralTradesDrawLabelsAndNoBars)
{
    ZstStatModel m(unit.get());
    m.SetSpan(Span(0, 900, 0, 500));
    std::vector<TickRecord> ticks;
    // Forty neutral trades over eight prices, 10000 to 10070, so there are rows to label, while
    // the bought and sold volumes are zero at each of them.
    for (int i = 0; i < 40; ++i)
        ticks.push_back(Tick(600 + i, 10000 + 10 * (i % 8), 100 + i, 2));
    m.TakeChunk(0, ticks.data(), static_cast<int>(ticks.size()));
    QImage chart(300, 200, QImage::Format_RGB32);
    {
        CDC dc(&chart);
        DrawPriceVolumeChart(&dc, chart.width(), chart.height(), m);
    }
    int coloured = 0, dark = 0;
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x) {
            const QColor c = chart.pixelColor(x, y);
            // Grey has nearly equal channels, so a gap of more than 60 means a coloured bar.
            coloured += std::abs(c.red() - c.green()) > 60 || std::abs(c.green() - c.blue()) > 60;
            dark += x < 46 && c.red() < 100 && c.green() < 100 && c.blue() < 100;
        }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(dark, 50); // the price labels
}

TEST_F(ZstStatModelTest, BigTradesKeepTheInsertionOrderWithoutItsCost)
{
    // Chunks of one day, oldest first within each, with equal times inside
    // a chunk and across two chunks; then an older day.
    ZstStatModel m(unit.get());
    m.SetSpan(Span(0, 900, 1, 500));
    // The chunks arrive newest first while time rises inside each one. Time 700 occurs twice in
    // the first chunk and again in the second, and the volumes are all different so that each
    // trade can be told apart.
    const std::vector<std::vector<TickRecord>> chunks = {
        {Tick(700, 10000, 600, 0), Tick(700, 10000, 601, 1), Tick(702, 10000, 602, 2), Tick(703, 10000, 603, 0)},
        {Tick(690, 10000, 604, 0), Tick(700, 10000, 605, 1)},
        {Tick(650, 10000, 606, 1), Tick(650, 10000, 607, 0), Tick(651, 10000, 100, 0)},
    };
    std::vector<ZstBigTrade> literal;
    auto insert = [&](const TickRecord& t, int date) {
        auto at = literal.begin();
        // Goes in front of the first trade that is older or of the same time, so the newest is
        // first and, at equal times, the one inserted last. With the first two chunks the volumes
        // stand as 603, 602, 605, 601, 600, 604.
        while (at != literal.end() && !(at->date < date || (at->date == date && at->tick.time <= t.time)))
            ++at;
        literal.insert(at, ZstBigTrade{t, date});
    };
    for (const auto& c : chunks) {
        m.TakeChunk(0, c.data(), static_cast<int>(c.size()));
        for (const TickRecord& t : c)
            if (t.volume >= 500)
                insert(t, 20261216);
    }
    const std::vector<TickRecord> older = {Tick(800, 10000, 700, 0), Tick(800, 10000, 701, 1)};
    m.TakeChunk(1, older.data(), 2);
    for (const TickRecord& t : older)
        insert(t, m.GetDayDate(1));
    // The assertion leaves just this lambda, which is enough to keep the loop from indexing past
    // the shorter list.
    auto expectLiteral = [&](const char* when) {
        ASSERT_EQ(m.BigTrades().size(), literal.size()) << when;
        for (size_t i = 0; i < literal.size(); ++i) {
            EXPECT_EQ(m.BigTrades()[i].tick.volume, literal[i].tick.volume) << when << " " << i;
            EXPECT_EQ(m.BigTrades()[i].tick.time, literal[i].tick.time) << when << " " << i;
            EXPECT_EQ(m.BigTrades()[i].date, literal[i].date) << when << " " << i;
        }
    };
    expectLiteral("loaded");

    // The list outlives the days' ticks (their memory taken by others), and
    // a chunk after that still goes in by the rule.
    m.Release();
    // Many small blocks of the size of the day's ticks are likely to land in the memory just
    // freed, so a list that still pointed there would show wrong values.
    std::vector<std::vector<TickRecord>> others(64, std::vector<TickRecord>(4, Tick(1, 1, 1, 1)));
    // The trade at 800 goes in front of the two already held for that time, and the one at 790
    // goes behind them.
    const std::vector<TickRecord> late = {Tick(790, 10000, 702, 0), Tick(800, 10000, 703, 2)};
    m.TakeChunk(1, late.data(), 2);
    for (const TickRecord& t : late)
        insert(t, m.GetDayDate(1));
    expectLiteral("released");
}

TEST_F(ZstStatModelTest, AWindowAfterAClosedOneStartsFromNothing)
{
    // The next window takes the buffers of the last one: none of its ticks,
    // prices or big trades may show through, whether that one was closed
    // with its days held or released first, in small chunks or large ones.
    struct Earlier {
        int chunk;
        bool released;
    } earlier[] = {{kZstStatChunk, false}, {kZstStatChunk, true}, {2000, false}};
    for (const Earlier& e : earlier) {
        {
            // This window ends with its block, before the next one is built, so its buffers are
            // free to be taken over.
            ZstStatModel m(unit.get());
            m.SetSpan(Span(0, 900, 1, 500));
            std::vector<TickRecord> ticks;
            // Prices run from 9900 to 10099 and so include 10005 and 10050, which the next window
            // uses too: a leftover would add to its sums. The volumes go from 300 to 999, on both
            // sides of the threshold.
            for (int i = 0; i < 4000; ++i)
                ticks.push_back(Tick(560 + i / 20, 9900 + i % 200, 300 + i % 700, i % 3));
            for (int day = 0; day < 2; ++day)
                for (int held = int(ticks.size()); held > 0; held -= e.chunk) {
                    // Cuts from the end backwards, as the server delivers: with chunks of 2000
                    // first 2000 to 3999, then 0 to 1999. The clamp lets the last chunk be
                    // shorter.
                    const int lo = std::max(0, held - e.chunk);
                    m.TakeChunk(day, ticks.data() + lo, held - lo);
                }
            // Without big trades in the earlier window there would be nothing to leak, and the
            // test would prove nothing.
            ASSERT_GT(m.BigTradeCount(), 0u);
            if (e.released)
                m.Release();
        }
        ZstStatModel m(unit.get());
        m.SetSpan(Span(0, 900, 1, 500));
        const std::vector<TickRecord> ticks = {Tick(600, 10005, 600, 0), Tick(601, 10005, 100, 1),
                                               Tick(602, 10050, 700, 1)};
        m.TakeChunk(0, ticks.data(), 3);
        const std::string when = "after chunks of " + std::to_string(e.chunk) + (e.released ? ", released" : "");
        EXPECT_EQ(m.Figures().ticks, 3) << when;
        EXPECT_EQ(m.Figures().bigCount, 2) << when;
        EXPECT_EQ(m.TickCount(0), 3) << when;
        EXPECT_EQ(m.DayTicks(0).size(), 3u) << when;
        // Day 1 lies in the span but gets no ticks here, while the earlier window had filled it.
        EXPECT_EQ(m.TickCount(1), 0) << when;
        EXPECT_TRUE(m.DayTicks(1).empty()) << when;
        std::vector<std::string> pv, big;
        for (const auto& [price, p] : m.PriceVolumes())
            pv.push_back(std::to_string(price) + " " + std::to_string(p.total) + " " + std::to_string(p.buy) + " " +
                         std::to_string(p.sell) + " " + std::to_string(p.ticks));
        for (const ZstBigTrade& b : m.BigTrades())
            big.push_back(std::to_string(b.date) + " " + std::to_string(b.tick.time) + " " +
                          std::to_string(b.tick.volume));
        // 10005 had a buy of 600 and a sell of 100, so 700 in two ticks; 10050 had a single sell
        // of 700.
        EXPECT_EQ(pv, (std::vector<std::string>{"10005 700 600 100 2", "10050 700 0 700 1"})) << when;
        EXPECT_EQ(big, (std::vector<std::string>{"20261216 602 700", "20261216 600 600"})) << when;
    }
}

TEST_F(ZstStatModelTest, BadSpansAndDaysStayInBounds)
{
    ZstStatModel m(unit.get());
    m.SetSpan(Span(3, 900, 15, 500)); // more than 11 days
    // The days are numbered 0 to 10, so a start on day 15 is pulled back to the last of them.
    EXPECT_EQ(m.Span().startDay, kZstStatDays - 1);
    // A day number outside the table on either side yields the base date, not a read past its end.
    EXPECT_EQ(m.GetDayDate(12), 20261216);
    EXPECT_EQ(m.GetDayDate(-3), 20261216);
    EXPECT_FALSE(m.TakeChunk(0, nullptr, 5));
    // Day 11 is the first number past the last day; it is refused even with a count of zero.
    EXPECT_FALSE(m.TakeChunk(11, nullptr, 0));
    EXPECT_FALSE(m.OnReplyBody(1, kZstStatRoutingToday, nullptr, 0)); // nothing asked
    EXPECT_EQ(m.Figures().ticks, 0);
    // A span on no day: the minute count of the clamped bounds.
    m.SetSpan(Span(0, 2000, 0, 0));
    // The minutes 0 and 2000 lie outside the sessions and are held at their ends, which leaves the
    // whole trading day.
    EXPECT_EQ(m.GetMinuteCount(), GetTotalTradeMinutes(unit->sessions));
}

TEST_F(ZstStatModelTest, TheIndexSlotWrapsAfterAThousandDays)
{
    ClearHistoryTickIndex();
    StockRecord* s = Stock("000001", 0);
    const TickRecord t = Tick(600, 10000, 100, 0);
    // The dates are plain running numbers and need not be real calendar days. Day 1000 falls on
    // the slot of day 0.
    for (int day = 0; day < 1001; ++day)
        ASSERT_EQ(AppendHistoryTicks(s, 20200000 + day, &t, 1), 1) << day;
    EXPECT_EQ(ReadHistoryTickCache(s, 20200000, nullptr, 0), -1); // its slot went to the 1001st
    // With no buffer the call just reports how many ticks are held, here 1; a day that is not in
    // the index gives -1.
    EXPECT_EQ(ReadHistoryTickCache(s, 20200001, nullptr, 0), 1);
    EXPECT_EQ(ReadHistoryTickCache(s, 20201000, nullptr, 0), 1);
    TickRecord back{};
    // With a buffer it returns the same count and fills in the tick, which shows that the reused
    // slot points at the new day's data.
    EXPECT_EQ(ReadHistoryTickCache(s, 20201000, &back, 1), 1);
    EXPECT_EQ(back.volume, 100);
}

TEST(ZstStatCompare, EqualItemsCompareEqualAndTheOrderIsStable)
{
    // Prices and volumes compare as numbers: as texts, 9.50 would come after 10.50 and 1200 before
    // 700. Descending order flips the sign, but equal items give 0 in both directions, which a
    // stable sort needs to keep their order.
    struct Case {
        const char* a;
        const char* b;
        int column;
        bool ascending;
        int want;
    } cases[] = {
        {"10.50", "10.50", 1, true, 0},  {"9.50", "10.50", 1, true, -1}, {"9.50", "10.50", 1, false, 1},
        {"700", "700", 2, false, 0},     {"1200", "700", 2, true, 1},    {"12/15", "12/16", 3, true, -1},
        {"10:30", "10:30", 4, true, 0},  {"10:31", "10:30", 4, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareBigTradeItems(c.a, c.b, c.column, c.ascending), c.want) << c.a << " " << c.b;
}

} // namespace
