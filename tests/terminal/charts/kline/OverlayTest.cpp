// Overlaid securities and rights adjustment of the K-line: the picker's
// choice with the percent question and the short-history warning, the
// automatic index overlay that follows the exchange, the remembered
// overlays kept as security keys across a reload of the security table,
// and the rights commands that toggle back to the bars as loaded.

#include "tests/terminal/charts/kline/KLineFixture.h"
#include "tests/terminal/charts/UnitFakes.h"
#include "tests/support/market_gen/HistoryGen.h"

#include "terminal/view/ColorScheme.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include "platform/fs/FileOps.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/bars/RightsAdjust.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

QString OvShown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

class OverlayTest : public KLineFixture {
protected:
    unitfakes::FakeUnitFrame fakeFrame;
    plat::ScopedRoute<UnitFrame> fakeFrameRoute{&fakeFrame};
    void SetUp() override
    {
        KLineFixture::SetUp();
        KLineOverlayMemory() = OverlayMemory{};
        UserSettings().DrawMainZb = 0;
        UserSettings().ZBWINNUM = 2;
        plat::SetMessageBoxHook([this](HWND, const QString& text, const QString&, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override
    {
        KLineOverlayMemory() = OverlayMemory{};
        KLineFixture::TearDown();
    }
    int16_t ShareOf(int marketByte) const
    {
        for (const StockRecord* r : written.securities)
            if (!IsIndexStock(r) && r->market == marketByte)
                return store->GetNumberByCodeInMarket(std::string(r->code, 6).c_str(), r->market);
        return -1;
    }
    // The codes of the overlays in pane 0, in slot order.
    static std::vector<std::string> Overlays(const CFxtUnit& u)
    {
        std::vector<std::string> out;
        for (int k = 1; k < u.geo.panes[0].entryCount; ++k) {
            const FxtEntry* e = u.geo.panes[0].entries[k];
            if (e && e->kind == FXK_KLINE)
                if (const StockRecord* r = StockStore()->GetStock(e->stockNo))
                    out.emplace_back(r->code, 6);
        }
        return out;
    }
    void Pick(int16_t number)
    {
        fakeFrame.pickOverlay = [number](const StockRecord*, int* chosen) {
            *chosen = number;
            return IDOK;
        };
    }
    int answer = IDYES;
};

TEST_F(OverlayTest, ThePickersChoiceWithThePercentQuestion)
{
    WriteHistory(60);
    const int16_t own = Share(0), other = Share(1);
    auto u = Make(US_FXT_BIG, 800, 600, own);
    u->LoadBars(0);
    // The own security adds nothing and asks nothing.
    Pick(own);
    u->AddOverlayFromPicker();
    EXPECT_EQ(u->overlapCount, 0);
    EXPECT_TRUE(boxes.empty());
    // No to the question: the overlay with the linear axis.
    Pick(other);
    answer = IDNO;
    u->AddOverlayFromPicker();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], OvShown("是否换成百分比坐标 ?"));
    EXPECT_EQ(u->overlapCount, 1);
    EXPECT_EQ(u->hasOverlay, 1);
    EXPECT_EQ(u->geo.axisMode, 0);
    EXPECT_STREQ(u->geo.panes[0].entries[u->geo.panes[0].entryCount - 1]->name, "OVERLAPK");
    // The same security again: nothing more.
    u->AddOverlayFromPicker();
    EXPECT_EQ(u->overlapCount, 1);
    // Yes: the percent axis.
    answer = IDYES;
    Pick(Share(2));
    u->AddOverlayFromPicker();
    EXPECT_EQ(u->overlapCount, 2);
    EXPECT_EQ(u->geo.axisMode, 3);
    // A picker that is cancelled adds nothing.
    fakeFrame.pickOverlay = [](const StockRecord*, int*) { return IDCANCEL; };
    u->AddOverlayFromPicker();
    EXPECT_EQ(u->overlapCount, 2);

    // A security without local history: the warning, and the overlay with
    // empty bars.
    boxes.clear();
    int16_t bare = -1;
    for (int16_t n = 0; n < store->GetStockCount(10) && bare < 0; ++n) {
        const StockRecord* r = store->GetStock(n);
        if (r && GetHistoryCapacity(r, 4, 1) < 2)
            bare = n;
    }
    ASSERT_GE(bare, 0);
    Pick(bare);
    u->AddOverlayFromPicker();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], OvShown("本地数据不全,若需要完整的叠加信息,请先用[盘后数据下载]功能补充日线数据"));
    EXPECT_EQ(u->overlapCount, 3);
    const FxtEntry* empty = u->geo.panes[0].entries[u->geo.panes[0].entryCount - 1];
    EXPECT_TRUE(IsEmptyBar(empty->bars[u->data.barCount - 1]));

    // A fourth is not added.
    Pick(Share(3));
    u->AddOverlayFromPicker();
    EXPECT_EQ(u->overlapCount, 3);

    // The chart with its overlays on the percent axis.
    auto paint = [&] {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(plat::ToQColor(SchemeColour(kSlotBackground)));
        CDC dc(&picture);
        u->PaintUnit(&dc);
        return picture;
    };
    const QImage image = paint();
    EXPECT_TRUE(image.save(GalleryFile(QStringLiteral("kline_overlays.png")), "PNG"));

    // The overlays' names belong to the first pane's title only: the title
    // of the pane below covers the same pixels without them (its lines'
    // colours take other turns with overlays).
    ASSERT_GE(u->geo.paneCount, 2);
    const RECT below = u->geo.panes[1].paneRect;
    const QRect band(below.left, below.top + 1, 130, 14); // the volume's own figure, in one colour
    const QRgb background = image.pixel(band.left(), band.top());
    auto inked = [&](const QImage& picture) {
        std::vector<bool> ink;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                ink.push_back((picture.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF));
        return ink;
    };
    const std::vector<bool> withOverlays = inked(image);
    u->RemoveOverlays();
    ASSERT_EQ(u->overlapCount, 0);
    const QImage alone = paint();
    ASSERT_EQ(u->geo.panes[1].paneRect.top, below.top);
    EXPECT_TRUE(inked(alone) == withOverlays) << "the first pane's title shows through the second's";
}

TEST_F(OverlayTest, TheAutomaticIndexFollowsTheExchange)
{
    WriteHistory(60);
    const int16_t sh = ShareOf(1), sz = ShareOf(0);
    ASSERT_GE(sh, 0);
    ASSERT_GE(sz, 0);
    ChartGlobals().klineOverlay.flags = 0x1;
    auto u = Make(US_FXT_BIG, 800, 600, sh);
    u->LoadBars(0);
    EXPECT_EQ(Overlays(*u), std::vector<std::string>{"999999"});
    EXPECT_TRUE(KLineOverlayMemory().lastAutoStock.Is(u->stock));
    // The same security loaded again: no second index.
    u->LoadBars(0);
    EXPECT_EQ(Overlays(*u), std::vector<std::string>{"999999"});
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(sz), 0);
    u->LoadBars(0);
    EXPECT_EQ(Overlays(*u), std::vector<std::string>{"399001"});
    // The warrant bit with a share that is no warrant adds nothing.
    ChartGlobals().klineOverlay.flags = 0x2;
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(sh), 0);
    u->LoadBars(0);
    EXPECT_TRUE(Overlays(*u).empty());
    // An index of its own exchange is not overlaid on itself.
    ChartGlobals().klineOverlay.flags = 0x1;
    const int16_t index = store->GetNumberByCodeInMarket("999999", 1);
    u->ProcessMsg(UM_BIND, static_cast<uint16_t>(index), 0);
    u->LoadBars(0);
    EXPECT_TRUE(Overlays(*u).empty());
}

TEST_F(OverlayTest, RememberedOverlaysAreFoundAgainAfterTheTableReloads)
{
    WriteHistory(60);
    const int16_t own = Share(0), other = Share(1);
    const std::string code(store->GetStock(other)->code, 6);
    {
        auto u = Make(US_FXT_BIG, 800, 600, own);
        u->LoadBars(0);
        Pick(other);
        answer = IDNO;
        u->AddOverlayFromPicker();
        ASSERT_EQ(u->overlapCount, 1);
    }
    ASSERT_EQ(KLineOverlayMemory().rememberedCount, 1);
    // A new login reloads the security table: the records move.
    ASSERT_EQ(store->LoadStockTables(1), 1);
    auto next = Make(US_FXT_BIG, 800, 600, own);
    next->LoadBars(0);
    EXPECT_EQ(Overlays(*next), std::vector<std::string>{code});
    EXPECT_EQ(FxtShared().overlaysApplied, 1);
    // Removing the overlays forgets them.
    next->ProcessMsg(UM_OVERLAY_REMOVE, 0, 0);
    EXPECT_EQ(next->overlapCount, 0);
    EXPECT_EQ(KLineOverlayMemory().rememberedCount, 0);
}

TEST_F(OverlayTest, ForwardTwiceGivesBackTheBarsAsLoaded)
{
    WriteHistory(60);
    const int16_t number = Share();
    const StockRecord* s = store->GetStock(number);
    const std::vector<CapitalChangeRecord> changes = {Change(s, 20261208, 1, 5.0f)};
    WriteHistory(60, &changes);
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    const std::vector<KLineBar> plain(u->bars(), u->bars() + u->data.barCount);
    auto same = [&] { return std::memcmp(plain.data(), u->bars(), plain.size() * sizeof(KLineBar)) == 0; };
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        u->SetRightsMode(mode);
        EXPECT_EQ(ChartGlobals().rightsMode, mode);
        EXPECT_FALSE(same());
        u->SetRightsMode(mode);
        EXPECT_EQ(ChartGlobals().rightsMode, 0);
        EXPECT_TRUE(same());
    }
    // Forward then backward: backward from the bars as loaded.
    u->SetRightsMode(1);
    u->SetRightsMode(2);
    std::vector<KLineBar> want(plain);
    ApplyRightsAdjust(s, want.data(), 0, u->geo.lastVisible, u->data.barCount, 2, 4);
    EXPECT_EQ(std::memcmp(want.data(), u->bars(), want.size() * sizeof(KLineBar)), 0);
    // Mode 0 restores; a pending re-apply (-1) starts from the source.
    u->SetRightsMode(0);
    EXPECT_TRUE(same());
    ChartGlobals().rightsMode = -1;
    u->SetRightsMode(0);
    EXPECT_EQ(ChartGlobals().rightsMode, 0);
    EXPECT_TRUE(same());
    // A fixed-date kind out of range adjusts nothing.
    u->fixedDateRightsKind = 7;
    u->SetRightsMode(3);
    EXPECT_EQ(ChartGlobals().rightsMode, 3);
    EXPECT_TRUE(same());
}

// An overlay's bars sit under our bars of the same date: dates of ours it
// lacks (before its history starts, a suspension) get the placeholder bar,
// dates of its own we lack are left out, and long runs of shared dates come
// through bar for bar.
TEST_F(OverlayTest, OverlayBarsAlignByDateAcrossGapsOnBothSides)
{
    WriteHistory(120);
    const int16_t number = Share();
    const int16_t otherNumber = ShareOf(store->GetStock(number)->market == 1 ? 0 : 1);
    ASSERT_GE(otherNumber, 0);
    const StockRecord* other = store->GetStock(otherNumber);
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    ASSERT_GE(u->data.barCount, 100);
    const std::vector<KLineBar> ours(u->bars(), u->bars() + u->data.barCount);
    // Theirs: from our 6th date on, without our dates 40-44 and 70, with
    // dates of their own between ours at 50 and after our last.
    std::vector<DayFileRecord> theirs;
    std::map<int32_t, uint32_t> closeOf;
    auto add = [&](int32_t date) {
        theirs.push_back(marketgen::FlatDayRecord(date, 1000 + uint32_t(theirs.size())));
        closeOf[date] = theirs.back().close;
    };
    for (int i = 5; i < int(ours.size()); ++i) {
        if ((i >= 40 && i <= 44) || i == 70)
            continue;
        add(ours[size_t(i)].date);
        if (i == 50)
            add(ours[size_t(i)].date + 1); // a day we have no bar for (ours are a day or more apart)
    }
    add(ours.back().date + 1);
    ASSERT_TRUE(plat::WriteFileAtomic(GetDayFilePath(other), theirs.data(), theirs.size() * sizeof(DayFileRecord)));
    u->AddOverlay(other);
    FxtEntry* entry = nullptr;
    for (FxtEntry* e = u->data.entryList->next; e; e = e->next)
        if (e->kind == FXK_KLINE && e->stockNo == otherNumber)
            entry = e;
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(u->LoadOverlayBars(entry), u->data.barCount);
    KLineBar placeholder;
    std::memset(static_cast<void*>(&placeholder), 0x7A, sizeof placeholder);
    const float unit = GetDayPriceUnit(other);
    for (int j = 0; j < u->data.barCount; ++j) {
        SCOPED_TRACE(j);
        const auto it = closeOf.find(ours[size_t(j)].date);
        if (it == closeOf.end()) {
            EXPECT_EQ(std::memcmp(&entry->bars[j], &placeholder, sizeof placeholder), 0);
        } else {
            EXPECT_EQ(entry->bars[j].date, ours[size_t(j)].date);
            EXPECT_FLOAT_EQ(entry->bars[j].close, float(it->second) * unit);
        }
    }
}

// Loading every overlay at once (our dates taken once for all) leaves each
// one's bars as loading it alone does: those whose dates are ours and one
// whose file holds as many bars but lacks some of our dates.
TEST_F(OverlayTest, AllOverlaysAtOnceAreEachOneLoadedAlone)
{
    WriteHistory(120);
    const int16_t number = Share();
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    const int n = u->data.barCount;
    ASSERT_GE(n, 100);
    std::vector<const StockRecord*> others;
    for (const StockRecord* r : written.securities) {
        const int16_t k = store->GetNumberByCodeInMarket(std::string(r->code, 6).c_str(), r->market);
        if (!IsIndexStock(r) && k != number && others.size() < 3)
            others.push_back(store->GetStock(k));
    }
    ASSERT_EQ(others.size(), 3u);
    // The last one's file: ten dates before our first, then ours without
    // 40 to 44 (as many bars as ours, or more, and not our dates).
    std::vector<DayFileRecord> gapped;
    auto add = [&](int32_t date) { gapped.push_back(marketgen::FlatDayRecord(date, 2000 + uint32_t(gapped.size()))); };
    for (int k = 10; k >= 1; --k)
        add(HistoryDateFromDay(HistoryDayNumber(u->bars()[0].date) - k));
    for (int i = 0; i < n; ++i)
        if (i < 40 || i > 44)
            add(u->bars()[i].date);
    ASSERT_TRUE(plat::WriteFileAtomic(GetDayFilePath(others.back()), gapped.data(), gapped.size() * sizeof(DayFileRecord)));
    for (const StockRecord* o : others)
        u->AddOverlay(o);
    std::vector<FxtEntry*> entries;
    for (FxtEntry* e = u->data.entryList->next; e; e = e->next)
        if (e->kind == FXK_KLINE)
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 3u);
    std::vector<std::vector<KLineBar>> alone;
    for (FxtEntry* e : entries) {
        ASSERT_EQ(u->LoadOverlayBars(e), n);
        alone.emplace_back(e->bars, e->bars + n);
        std::memset(static_cast<void*>(e->bars), 0, sizeof(KLineBar) * size_t(n));
    }
    u->LoadOverlays();
    for (size_t k = 0; k < entries.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(entries[k]->bars, alone[k].data(), sizeof(KLineBar) * size_t(n)), 0);
    }
    // The gapped one has the placeholder where its file lacks our dates.
    EXPECT_TRUE(MatchesEmptyBar(entries.back()->bars[42]));
}

// The overlay's bars as a plain look-up gives them: for each of our dates
// their bar of that date, read and adjusted alone, else the placeholder;
// whatever their file holds before, between and after our dates, however
// long it is against the entry, and on a second load over the first.
TEST_F(OverlayTest, OverlayBarsEqualAPlainLookUpOfEachDate)
{
    WriteHistory(120);
    const int16_t number = Share();
    const int16_t otherNumber = ShareOf(store->GetStock(number)->market == 1 ? 0 : 1);
    ASSERT_GE(otherNumber, 0);
    const StockRecord* other = store->GetStock(otherNumber);
    auto u = Make(US_FXT_BIG, 800, 600, number);
    ASSERT_EQ(u->LoadBars(0), 1);
    const int n = u->data.barCount;
    ASSERT_GE(n, 100);
    const std::vector<KLineBar> ours(u->bars(), u->bars() + n);
    struct Case {
        const char* name;
        int before;      // dates of theirs before our first
        int skipFrom, skipTo; // our dates [from, to) they lack
        int between;     // every how many of ours they have a date of their own after it (0 none)
        int after;       // dates of theirs after our last
    };
    const Case cases[] = {
        {"the same dates", 0, 0, 0, 0, 0},
        {"a longer history before ours", 40, 0, 0, 0, 0},
        {"dates after our last", 0, 0, 0, 0, 3},
        {"a suspension", 0, 30, 45, 0, 0},
        {"a later listing", 0, 0, 25, 0, 0},
        {"a longer history and a suspension", 40, 60, 70, 0, 2},
        {"a longer history and a suspension near the end", 60, 110, 113, 0, 0},
        {"dates of their own between ours", 0, 0, 0, 9, 0},
        {"a longer history and dates of their own", 10, 50, 52, 7, 1},
        {"a history far longer than the entry holds", 9000, 20, 22, 0, 0},
        {"no bars at all", 0, 0, 120, 0, 0},
    };
    KLineBar placeholder;
    std::memset(static_cast<void*>(&placeholder), 0x7A, sizeof placeholder);
    const int modeBefore = ChartGlobals().rightsMode;
    for (const Case& c : cases) {
        for (const int mode : {0, 3}) {
            SCOPED_TRACE(std::string(c.name) + (mode ? ", adjusted" : ""));
            ChartGlobals().rightsMode = mode;
            std::vector<DayFileRecord> theirs;
            auto add = [&](int32_t date) {
                DayFileRecord r {};
                r.date = date;
                r.open = 1000 + uint32_t(theirs.size() % 500);
                r.high = r.open + 9;
                r.low = r.open - 7;
                r.close = r.open + 3;
                r.volume = 10 + uint32_t(theirs.size());
                r.amount = 100.5f + float(theirs.size());
                theirs.push_back(r);
            };
            int64_t early = HistoryDayNumber(ours.front().date) - c.before - 1;
            for (int i = 0; i < c.before; ++i)
                add(HistoryDateFromDay(++early));
            for (int i = 0; i < n; ++i) {
                if (i >= c.skipFrom && i < c.skipTo)
                    continue;
                add(ours[size_t(i)].date);
                if (c.between && i % c.between == 0 && i + 1 < n &&
                    HistoryDayNumber(ours[size_t(i) + 1].date) - HistoryDayNumber(ours[size_t(i)].date) > 1)
                    add(HistoryDateFromDay(HistoryDayNumber(ours[size_t(i)].date) + 1));
            }
            for (int i = 1; i <= c.after; ++i)
                add(HistoryDateFromDay(HistoryDayNumber(ours.back().date) + i));
            const std::string path = GetDayFilePath(other);
            ASSERT_TRUE(plat::WriteFileAtomic(path, theirs.data(), theirs.size() * sizeof(DayFileRecord)));
            // The oracle: their bars read and adjusted on their own.
            const int cap = std::max(GetHistoryCapacity(other, PERIOD_DAY, 1), 0) + 1;
            std::vector<KLineBar> read(size_t(cap) + 1);
            QuoteSnapshot q {};
            const int count = std::clamp(ReadKLinesWithToday(other, read.data(), cap, PERIOD_DAY, &q, nullptr, 1), 0, cap);
            if (mode != 0 && count > 0)
                ApplyRightsAdjust(other, read.data(), 0, count - 1, count, mode, PERIOD_DAY);
            std::map<int32_t, KLineBar> byDate;
            for (int i = 0; i < count; ++i)
                byDate[read[size_t(i)].date] = read[size_t(i)];

            if (&c == &cases[0] && mode == 0)
                u->AddOverlay(other);
            FxtEntry* entry = nullptr;
            for (FxtEntry* e = u->data.entryList->next; e; e = e->next)
                if (e->kind == FXK_KLINE && e->stockNo == otherNumber)
                    entry = e;
            ASSERT_NE(entry, nullptr);
            for (int load = 0; load < 2; ++load) {
                SCOPED_TRACE(load);
                ASSERT_EQ(u->LoadOverlayBars(entry), n);
                EXPECT_EQ(entry->barCount, std::min(count, n));
                int wrong = 0;
                for (int j = 0; j < n; ++j) {
                    const auto it = byDate.find(ours[size_t(j)].date);
                    const KLineBar& want = it == byDate.end() ? placeholder : it->second;
                    if (std::memcmp(&entry->bars[j], &want, sizeof want) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "bar " << j << " of date " << ours[size_t(j)].date;
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
    ChartGlobals().rightsMode = modeBefore;
}

} // namespace
