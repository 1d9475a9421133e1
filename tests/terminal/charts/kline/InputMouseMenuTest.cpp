// The K-line unit's mouse, hover tips and context menu: a line's value 5
// pixels from it, the capital changes of one day in order, the reference
// of a first bar, the date-strip and pan drags, the menus by region, and a
// K-line screen driven by real mouse and key events with its picture.

#include "tests/support/ImageUnitHost.h"
#include "tests/support/TrackedMenus.h"
#include "tests/terminal/charts/kline/KLineFixture.h"
#include "tests/terminal/charts/UnitFakes.h"

#include "terminal/charts/kline/FxtPaintKit.h"
#include "terminal/charts/views/ComView.h"
#include "shared/controls/NewMenu.h"
#include "shared/controls/TitleToolTip.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/UserSettingsRecord.h"

#include "outside/vistome/Vistome.h"

#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using klinetest::GalleryFile;
using klinetest::KLineFixture;

class KMouse : public KLineFixture {
protected:
    unitfakes::FakeUnitDesktop fakeDesktop;
    plat::ScopedRoute<UnitDesktop> fakeDesktopRoute{&fakeDesktop};
    void SetUp() override
    {
        KLineFixture::SetUp();
        TableState().online = false;
        FxtSignals() = FxtSignalMemory{};
        fakeDesktop.setCursorPos = [](int, int) {};
        GdiResources().Build();
        qortest::TrackMenus([this](CNewMenu& menu, int, int) {
            shown.clear();
            for (int i = 0; i < menu.GetMenuItemCount(); ++i)
                shown.push_back(menu.GetMenuItemID(i));
            ++menus;
            if (choose)
                choose(menu);
        });
    }
    void TearDown() override
    {
        qortest::TrackMenus(nullptr);
        FxtSignals() = FxtSignalMemory{};
        KLineFixture::TearDown();
    }
    std::unique_ptr<CFxtUnit> Loaded(int days = 200)
    {
        if (written.securities.empty())
            WriteHistory(days);
        auto u = Make(US_FXT_BIG, 800, 600, Share());
        EXPECT_EQ(u->ProcessMsg(UM_RESET, 0, 0), 1);
        u->LayoutPanes();
        u->LayoutBars(1, 0);
        return u;
    }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
    int RightClick(CFxtUnit& u, int x, int y)
    {
        u.ProcessMsg(UM_MOUSEFIRST + 4, 0, uint32_t(At(x, y)));
        return u.OnContextMenu(nullptr, x, y);
    }
    static QString Shown(const char* gbk) { return plat::DecodeText(950, ConvertText(gbk)); }

    std::vector<UINT> shown;
    int menus = 0;
    std::function<void(CNewMenu&)> choose;
};

// The date strip a mouse move redraws from the labels kept of the last
// drawing is the strip drawn afresh: after moves, after the window scrolls
// or zooms and after the bars' dates change under the same window.
TEST_F(KMouse, TheDateStripOfAMouseMoveIsTheStripDrawnAfresh)
{
    auto u = Loaded(600);
    ASSERT_GT(u->data.barCount, 400);
    struct Step {
        int scroll, wanted, x;
        bool redate;
    };
    const Step steps[] = {{0, 0, 100, false}, {0, 0, 420, false}, {-40, 0, 300, false}, {0, 400, 250, false},
        {0, 0, 251, true}, {25, 0, 600, false}};
    const int y = u->geo.panes[0].plotRect.top + 30;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& st = steps[i];
        if (st.scroll)
            u->ScrollBars(st.scroll, 1);
        if (st.wanted) {
            u->geo.wantedSlots = st.wanted;
            u->LayoutBars(1, 0);
        }
        if (st.redate)
            u->bars()[u->geo.firstVisible + 30].date += 100; // a month later
        QImage kept(800, 600, QImage::Format_RGB32), fresh(800, 600, QImage::Format_RGB32);
        kept.fill(Qt::black);
        fresh.fill(Qt::black);
        {
            CDC dc(&kept);
            u->DrawDateAxis(&dc, st.x, y);
        }
        const uint64_t key = u->geo.dateLabelKey;
        u->geo.dateLabelKey = 0;
        u->geo.dateLabelPixels.clear();
        {
            CDC dc(&fresh);
            u->DrawDateAxis(&dc, st.x, y);
        }
        EXPECT_TRUE(kept == fresh);
        EXPECT_EQ(u->geo.dateLabelKey, key);
        EXPECT_NE(key, 0u);
    }
}

// A big K-line unit of the security `share` on an 800 x 600 black surface,
// laid out for `wanted` slots, painted once and its cross-hair on: what the mouse-move tests start
// from.
struct CrossHairSurface : qortest::ImageUnitHost {
    CrossHairSurface() : ImageUnitHost(800, 600) { image.fill(Qt::black); }
};
struct PaintedUnit {
    std::unique_ptr<CrossHairSurface> host = std::make_unique<CrossHairSurface>();
    std::unique_ptr<CFxtUnit> unit;
};
PaintedUnit PaintedWithCrossHair(int16_t share, int wanted)
{
    PaintedUnit m;
    UnitCreateInfo info;
    info.type = UT_FXT;
    info.style = US_FXT_BIG;
    info.ownerView = m.host.get();
    m.unit = std::make_unique<CFxtUnit>(&info);
    CFxtUnit& u = *m.unit;
    u.ProcessMsg(UM_PLACE, 0, static_cast<uint32_t>(800 | 600 << 16));
    u.ProcessMsg(UM_BIND, static_cast<uint16_t>(share), 0);
    EXPECT_EQ(u.ProcessMsg(UM_RESET, 0, 0), 1);
    u.geo.wantedSlots = wanted;
    u.LayoutPanes();
    u.LayoutBars(1, 0);
    u.PaintUnit(&m.host->dc);
    u.input.mouseCrossOn = 1;
    return m;
}

// The title strips after each of a run of mouse moves with the cross-hair on
// are those of a unit painted afresh and moved once to the same point (the
// names, the values at the cursor bar, the rise and fall arrows, the quote
// row): they keep nothing of the moves before. At 130 bars and at
// four hundred (two pixels a bar), with and without the arrows.
TEST_F(KMouse, ARunOfMovesDrawsThePictureOfOneMove)
{
    WriteHistory(420);
    auto made = [&](int wanted) { return PaintedWithCrossHair(Share(), wanted); };
    for (const int arrows : {0, 1})
        for (const int wanted : {133, 403}) {
            UserSettings().HasZBFlag = arrows;
            UserSettings().FxtShowInfoDlg = 0; // the quote row follows the cursor
            PaintedUnit run = made(wanted);
            ASSERT_GT(run.unit->data.barCount, 400);
            const RECT plot = run.unit->geo.panes[0].plotRect;
            const int xs[] = {40, 47, 47, 300, 301, 560, 90, 700, 44, 300};
            for (size_t i = 0; i < std::size(xs); ++i) {
                SCOPED_TRACE("arrows " + std::to_string(arrows) + ", " + std::to_string(wanted) + " slots, move " +
                             std::to_string(i));
                const int x = plot.left + xs[i], y = (plot.top + plot.bottom) / 2 + static_cast<int>(i % 3) * 20;
                run.unit->ProcessMsg(UM_MOUSEFIRST, 0, uint32_t(At(x, y)));
                PaintedUnit once = made(wanted);
                once.unit->ProcessMsg(UM_MOUSEFIRST, 0, uint32_t(At(x, y)));
                EXPECT_EQ(run.unit->input.cursorIndex, once.unit->input.cursorIndex);
                // Each pane's title strip (the rest of a move's picture
                // is what the moves before left, erased by XOR).
                const CFxtUnit& u = *run.unit;
                const int w = u.clientRect.right - u.clientRect.left - FxtShared().valueAxisWidth - 20;
                for (int p = 0; p < u.geo.paneCount; ++p) {
                    const QRect strip(u.geo.panes[p].paneRect.left, u.geo.panes[p].paneRect.top + 1, w, p == 0 ? 28 : 14);
                    EXPECT_TRUE(run.host->image.copy(strip) == once.host->image.copy(strip)) << "pane " << p;
                    EXPECT_FALSE(run.host->image.copy(strip) == made(wanted).host->image.copy(strip)) << "pane " << p;
                }
                if (i == 3 && wanted == 403 && arrows)
                    run.host->image.save(GalleryFile(QStringLiteral("kline_move_titles.png")));
            }
        }
}

// The bar under a column is the first slot that holds it, as a walk over
// the slots from the left finds it: for ordered positions (one bar to
// several pixels, several bars to a pixel, equal positions in a row) and
// for positions out of order, for every column from left of the first slot
// to right of the last, and for the unit's own layouts at every column of
// its plot (the bar a move shows, the date label under it).
TEST_F(KMouse, TheBarUnderAColumnIsTheFirstSlotThatHoldsIt)
{
    auto walked = [](const int* x, int n, double half, int c) {
        for (int k = 0; k < n; ++k) {
            const double left = k == 0 ? x[0] - half : x[k - 1] + half;
            if (left <= c && c < x[k] + half)
                return k;
        }
        return -1;
    };
    std::vector<std::vector<int>> positions = {
        {5},
        {3, 9, 15, 21, 27},
        {4, 4, 5, 5, 5, 6, 7, 7, 8, 8, 8, 8, 9},
        {10, 10, 10, 10},
        {0, 1, 2, 3, 40, 41, 90},
        {-6, -2, 0, 2, 6},
        {9, 3, 15, 12, 30, 1},
        {7, 7, 6, 6, 8},
    };
    // Longer series, ordered and with one fall at each place in turn (the
    // order is checked several positions at a time, the rest one by one).
    const std::vector<int> rising = [] {
        std::vector<int> x;
        for (int k = 0; k < 37; ++k)
            x.push_back(2 * k + k / 3);
        return x;
    }();
    positions.push_back(rising);
    for (size_t k = 1; k < rising.size(); ++k) {
        std::vector<int> x = rising;
        x[k] = x[k - 1] - 1;
        positions.push_back(x);
    }
    for (const std::vector<int>& x : positions)
        for (const double half : {0.0, 0.5, 1.0, 2.5, 3.0, -1.5, std::nan("")})
            for (int c = x.front() - 8; c <= x.back() + 40; ++c) {
                SCOPED_TRACE(::testing::Message() << x.size() << " positions from " << x.front() << ", half " << half
                                                  << ", column " << c);
                EXPECT_EQ(fxtpaint::SlotAt(x.data(), static_cast<int>(x.size()), half, c),
                          walked(x.data(), static_cast<int>(x.size()), half, c));
            }
    EXPECT_EQ(fxtpaint::SlotAt(nullptr, 4, 1.0, 3), -1);
    EXPECT_EQ(fxtpaint::SlotAt(positions[1].data(), 0, 1.0, 3), -1);

    WriteHistory(420);
    struct Layout {
        int width, wanted;
    };
    for (const Layout& l : {Layout{800, 60}, Layout{800, 133}, Layout{800, 423}, Layout{300, 423}}) {
        auto u = Make(US_FXT_BIG, l.width, 600, Share());
        ASSERT_EQ(u->ProcessMsg(UM_RESET, 0, 0), 1);
        u->geo.wantedSlots = l.wanted;
        u->LayoutPanes();
        u->LayoutBars(1, 0);
        const int* vx = u->visibleX();
        ASSERT_NE(vx, nullptr);
        const int avail =
            std::min<int>(u->geo.visibleCount, static_cast<int>(u->geo.barX.size()) - u->geo.firstVisible);
        const double half = (u->geo.barWidth + u->geo.barGap) / 2;
        for (int x = 1; x < u->geo.valueAxisRect.left + 30; ++x) {
            SCOPED_TRACE(::testing::Message() << l.width << " wide, " << l.wanted << " slots, column " << x);
            const int k = walked(vx, avail, half, x);
            EXPECT_EQ(u->XToBarOffset(x), k >= 0 ? k : u->geo.visibleCount - 1);
        }
    }
}

// The whole picture after a run of mouse moves with the cross-hair on (the
// cross-hair erased and drawn again by XOR, the title strips, the date and
// value labels) is that of a unit painted afresh and moved once to the last
// point: the moves leave nothing of themselves behind. At 130 bars and at
// four hundred, in every pane and at the plot's edges.
TEST_F(KMouse, ARunOfMovesLeavesThePictureOfOneMove)
{
    WriteHistory(420);
    auto made = [&](int wanted) { return PaintedWithCrossHair(Share(), wanted); };
    UserSettings().FxtShowInfoDlg = 0;
    for (const int wanted : {133, 403}) {
        PaintedUnit run = made(wanted);
        const CFxtUnit& u = *run.unit;
        ASSERT_GE(u.geo.paneCount, 2);
        const RECT first = u.geo.panes[0].plotRect, last = u.geo.panes[u.geo.paneCount - 1].plotRect;
        const POINT points[] = {{first.left + 40, first.top + 20},   {first.left + 47, first.top + 21},
                                {first.left + 300, last.top + 10},   {first.left + 1, first.bottom - 1},
                                {first.right - 1, last.bottom - 2},  {first.left + 560, (first.top + last.bottom) / 2},
                                {first.left + 90, first.top + 1},    {first.left + 300, first.top + 60}};
        for (size_t i = 0; i < std::size(points); ++i) {
            SCOPED_TRACE(std::to_string(wanted) + " slots, move " + std::to_string(i));
            run.unit->ProcessMsg(UM_MOUSEFIRST, 0, uint32_t(At(points[i].x, points[i].y)));
            PaintedUnit once = made(wanted);
            once.unit->ProcessMsg(UM_MOUSEFIRST, 0, uint32_t(At(points[i].x, points[i].y)));
            ASSERT_TRUE(run.unit->input.crossShown);
            EXPECT_TRUE(run.host->image == once.host->image);
            EXPECT_FALSE(run.host->image == made(wanted).host->image);
        }
    }
}

// The value-axis strip a mouse move redraws from the labels kept of the
// last drawing is the strip drawn afresh, and so are the grid rows the
// labels set: after moves within and across panes, a scroll, a zoom, every
// axis mode of the main pane, another indicator in a pane and the rows of a
// hidden grid.
TEST_F(KMouse, TheValueAxisOfAMouseMoveIsTheAxisDrawnAfresh)
{
    auto u = Loaded(600);
    ASSERT_GE(u->geo.paneCount, 2);
    CalcInterface* engine = GetCalcEngine();
    struct Step {
        int scroll, wanted, axis, pane;
        const char* indicator;
        bool hiddenGrid, higher;
    };
    const Step steps[] = {{0, 0, 0, 0, nullptr, false, false}, {0, 0, 0, 1, nullptr, false, false},
        {-40, 0, 0, 0, nullptr, false, false}, {0, 300, 0, 1, nullptr, false, false},
        {0, 0, 1, 0, nullptr, false, false}, {0, 0, 2, 0, nullptr, false, false}, {0, 0, 3, 0, nullptr, false, false},
        {0, 0, 4, 0, nullptr, false, false}, {0, 0, 5, 0, nullptr, false, false}, {0, 0, 0, 0, nullptr, false, true},
        {0, 0, 0, 1, "RSI", false, false}, {0, 0, 0, 1, nullptr, true, false}, {30, 0, 0, 0, nullptr, true, false}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& st = steps[i];
        if (st.scroll)
            u->ScrollBars(st.scroll, 1);
        if (st.wanted) {
            u->geo.wantedSlots = st.wanted;
            u->LayoutBars(1, 0);
        }
        u->geo.axisMode = static_cast<decltype(u->geo.axisMode)>(st.axis);
        if (st.indicator)
            u->SetPaneIndicator(1, engine->GetIndexNo(CALC_GROUP_INDICATOR, st.indicator), FXK_INDICATOR, 1);
        UserSettings().YHidden = st.hiddenGrid ? 1 : 0;
        if (st.higher) {
            // A visible bar reaches higher: the same window, a wider range.
            u->bars()[u->geo.lastVisible - 5].high *= 1.5f;
            u->CalcEntryRange(u->data.entryList, u->geo.firstVisible);
        }
        for (int p = 0; p < u->geo.paneCount; ++p)
            u->CalcPaneRange(p);
        u->ComputeScaleSteps();
        const int y = u->geo.panes[st.pane].plotRect.top + 25;
        QImage kept(800, 600, QImage::Format_RGB32), fresh(800, 600, QImage::Format_RGB32);
        kept.fill(Qt::black);
        fresh.fill(Qt::black);
        auto grid = [&] {
            std::vector<int> rows;
            for (int p = 0; p < u->geo.paneCount; ++p) {
                rows.push_back(u->geo.panes[p].gridYCount);
                rows.insert(rows.end(), u->geo.panes[p].gridY, u->geo.panes[p].gridY + u->geo.panes[p].gridYCount);
            }
            return rows;
        };
        // The same strip twice: the second from what the first kept.
        {
            CDC dc(&kept);
            u->DrawValueAxes(&dc, 100, y);
            u->DrawValueAxes(&dc, 120, y);
        }
        const std::vector<int> keptRows = grid();
        u->geo.valueLabelKey = 0;
        u->geo.valueLabelPixels.clear();
        {
            CDC dc(&fresh);
            u->DrawValueAxes(&dc, 120, y);
        }
        EXPECT_TRUE(kept == fresh);
        EXPECT_EQ(keptRows, grid());
        if (st.hiddenGrid)
            EXPECT_GT(keptRows.size(), static_cast<size_t>(u->geo.paneCount));
    }
}

TEST_F(KMouse, ALineShowsItsValueFivePixelsAwayNotSix)
{
    auto u = Loaded();
    const FxtEntry* e = u->geo.panes[1].entries[0];
    ASSERT_NE(e, nullptr);
    const int i = u->geo.lastVisible - 10;
    const int x = u->geo.barX[size_t(i)];
    // The first line whose neighbours lie more than 12 pixels away.
    for (int k = 0; k < e->lineCount; ++k) {
        const float v = e->Value(k, i);
        if (IsInvalidValue(v))
            continue;
        const int y = u->ValueToY(1, v, 0);
        bool alone = y > u->geo.panes[1].plotRect.top + 8 && y < u->geo.panes[1].plotRect.bottom - 8;
        for (int j = 0; j < e->lineCount && alone; ++j)
            if (j != k && !IsInvalidValue(e->Value(j, i)) && std::abs(u->ValueToY(1, e->Value(j, i), 0) - y) <= 12)
                alone = false;
        if (!alone)
            continue;
        ASSERT_EQ(u->BuildHoverTip(x, y + 5), 1);
        const std::string tip = u->tipText;
        EXPECT_EQ(tip.find(e->name), 0u) << tip;
        ASSERT_EQ(u->BuildHoverTip(x, y - 5), 1);
        EXPECT_EQ(u->tipText, tip);
        u->BuildHoverTip(x, y + 6);
        EXPECT_NE(u->tipText, tip);
        u->BuildHoverTip(x, y - 6);
        EXPECT_NE(u->tipText, tip);
        return;
    }
    ADD_FAILURE() << "no lone line";
}

TEST_F(KMouse, CapitalChangesOfOneDayInOrder)
{
    WriteHistory(200);
    const int16_t number = Share();
    const StockRecord* s = store->GetStock(number);
    const int32_t day = DaysOf(number)[150].date;
    // The store keeps the ex-rights kinds for the chart: 1 and from 11 on.
    std::vector<CapitalChangeRecord> changes{klinetest::Change(s, day, 1, 5.0f), klinetest::Change(s, day, 11),
                                             klinetest::Change(s, day, 99), klinetest::Change(s, day, 13)};
    changes[1].value3 = 1.5f;
    changes[3].value1 = 4.25f;
    changes[3].value3 = 2;
    WriteHistory(200, &changes);
    auto u = Loaded();
    const FxtEntry* g = nullptr;
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        if (u->geo.panes[0].entries[k]->kind == FXK_GBBQ)
            g = u->geo.panes[0].entries[k];
    ASSERT_NE(g, nullptr);
    const int J = u->FindBarByDate(day);
    ASSERT_GE(J, u->geo.firstVisible);
    ASSERT_GT(g->Value(0, J), 0.0001f);
    ASSERT_EQ(u->BuildHoverTip(u->geo.barX[size_t(J)], u->geo.panes[0].plotRect.bottom - 4), 1);
    char want[512];
    std::snprintf(want, sizeof want,
                  "权息资料变动\n除权,除息:%04d/%02d/%02d\n每10股派现金5.000元\r\n\r\n"
                  "流通股扩股:%04d/%02d/%02d\n扩股比例:1.500倍\r\n\r\n"
                  "送认购权证:%04d/%02d/%02d\n每10股送:2.000份\n行权价:4.250",
                  day / 10000, day / 100 % 100, day % 100, day / 10000, day / 100 % 100, day % 100, day / 10000,
                  day / 100 % 100, day % 100);
    EXPECT_EQ(u->tipText, ConvertText(want)); // shown in the display script
    // Records with unknown categories say nothing; an index from a bad mark
    // line ends the list.
    EXPECT_EQ(CapitalChangeText(changes[2], false), "");
    FxtEntry* bad = const_cast<FxtEntry*>(g);
    bad->lines[1][J] = 1e9f;
    EXPECT_EQ(u->BuildHoverTip(u->geo.barX[size_t(J)], u->geo.panes[0].plotRect.bottom - 4), 0);
    bad->lines[1][J] = -3.0f;
    EXPECT_EQ(u->BuildHoverTip(u->geo.barX[size_t(J)], u->geo.panes[0].plotRect.bottom - 4), 0);
}

TEST_F(KMouse, AnAnnouncementMarkShowsItsTitle)
{
    auto u = Loaded();
    FxtEntry* g = nullptr;
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        if (u->geo.panes[0].entries[k]->kind == FXK_GGBW)
            g = u->geo.panes[0].entries[k];
    ASSERT_NE(g, nullptr);
    ext_ggbw_title t{};
    t.date = 20261216;
    std::snprintf(t.title, sizeof t.title, "%s", "Annual report");
    u->data.ggbwTitles.assign(sizeof t, 0);
    std::memcpy(u->data.ggbwTitles.data(), &t, sizeof t);
    u->data.ggbwCount = 1;
    const int b = u->geo.lastVisible - 2;
    g->lines[0][b] = 1;
    g->lines[1][b] = 0;
    const int x = u->geo.barX[size_t(b)], y = u->geo.panes[0].plotRect.bottom - 4;
    ASSERT_EQ(u->BuildHoverTip(x, y), 1);
    EXPECT_EQ(u->tipText, ConvertText("投资日记:2026/12/16/三\r\nAnnual report"));
    // A record index past the titles shows nothing.
    g->lines[1][b] = 5;
    EXPECT_EQ(u->BuildHoverTip(x, y), 0);
}

// The information mines of a bar list its titles (eight at most, then a
// line of dots); a rename mark names the old and the new name and why.
TEST_F(KMouse, MineAndRenameMarksShowTheirTips)
{
    WriteHistory(200);
    const int16_t number = Share();
    const StockRecord* s = store->GetStock(number);
    // Two days without capital changes, whose tip would come first.
    std::vector<int32_t> free;
    {
        auto plain = Loaded();
        for (int j = plain->data.barCount - 40; j < plain->data.barCount - 5; ++j) {
            bool changed = false;
            for (int k = 0; k < plain->geo.panes[0].entryCount; ++k)
                if (plain->geo.panes[0].entries[k]->kind == FXK_GBBQ)
                    for (int n = j - 2; n <= j + 2; ++n)
                        changed = changed || plain->geo.panes[0].entries[k]->Value(0, n) > 0.0001f;
            if (!changed && (free.empty() || j - plain->FindBarByDate(free.back()) > 6))
                free.push_back(plain->Bar(j).date);
        }
    }
    ASSERT_GE(free.size(), 2u);
    const int32_t older = free[0], newer = free[1];
    auto profile = [&](const char* oldName, int32_t date, const char* reason) {
        std::string rec(64, '\0');
        rec[0] = static_cast<char>(s->market);
        std::memcpy(&rec[1], s->code, 6);
        std::memcpy(&rec[8], oldName, std::strlen(oldName));
        std::memcpy(&rec[17], &date, 4);
        std::memcpy(&rec[21], reason, std::strlen(reason));
        return rec;
    };
    folder.write("hq_cache/profile.dat", profile("OLDA", older, "") + profile("OLDB", newer, "merger"));
    GetBaseInfoStore(store.get())->ClearProfiles();
    auto u = Loaded();
    auto entry = [&](int kind) -> FxtEntry* {
        for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
            if (u->geo.panes[0].entries[k]->kind == kind)
                return u->geo.panes[0].entries[k];
        return nullptr;
    };
    ASSERT_NE(entry(FXK_THUNDER), nullptr);
    ASSERT_NE(entry(FXK_FC), nullptr);
    const int bottom = u->geo.panes[0].plotRect.bottom - 4, top = u->geo.panes[0].paneRect.top + 6;
    char name[18] = {};
    std::memcpy(name, s->name, sizeof s->name);
    auto ymd = [](int32_t d) {
        char t[16];
        std::snprintf(t, sizeof t, "%d/%d/%d", d / 10000, d / 100 % 100, d % 100);
        return std::string(t);
    };
    // The table's own name is display text already.
    std::string last = ConvertText(("更名:" + ymd(newer) + "\n旧名:OLDB\n新名:").c_str());
    last += name;
    last += ConvertText("\n原因:merger");
    struct Rename {
        int32_t date;
        std::string want;
    } const renames[] = {
        {older, std::string(ConvertText(("更名:" + ymd(older) + "\n旧名:OLDA\n新名:OLDB").c_str()))},
        {newer, last},
    };
    for (const Rename& r : renames) {
        const int J = u->FindBarByDate(r.date);
        ASSERT_GE(J, u->geo.firstVisible) << r.date;
        ASSERT_GT(entry(FXK_FC)->Value(0, J), 0.0001f) << r.date;
        ASSERT_EQ(u->BuildHoverTip(u->geo.barX[size_t(J)], bottom), 1) << r.date;
        EXPECT_EQ(u->tipText, r.want) << r.date;
    }

    // Mines: the titles come from the information service, newest first.
    VistomeSession().connected = true;
    VistomeMines().answerAsks = false;
    const int b = u->geo.lastVisible - 3;
    const int32_t day = u->Bar(b).date;
    struct Mines {
        int count;
        const char* want;
    } const mines[] = {
        {1, "历史信息地雷(双击标记或按16进入查看)\nnews 0"},
        {9, "历史信息地雷(双击标记或按16进入查看)\nnews 0\nnews 1\nnews 2\nnews 3\nnews 4\nnews 5\nnews 6\nnews 7"
            "\r\n........"},
    };
    for (const Mines& m : mines) {
        VistomeMines().titles.clear();
        for (int k = 0; k < m.count; ++k) {
            ext_info_title t{};
            t.valid = 2;
            t.date = day;
            std::snprintf(t.title, sizeof t.title, "news %d", k);
            VistomeMines().titles.push_back(t);
        }
        u->OnMineTitles(0);
        ASSERT_EQ(entry(FXK_THUNDER)->Value(2, b), static_cast<float>(m.count));
        ASSERT_EQ(u->BuildHoverTip(u->geo.barX[size_t(b)], top), 1) << m.count;
        EXPECT_EQ(u->tipText, ConvertText(m.want)) << m.count;
        // Below the mines' band the bar's own tip applies.
        EXPECT_TRUE(u->BuildHoverTip(u->geo.barX[size_t(b)], u->geo.panes[0].plotRect.top + 40) == 0 ||
                    u->tipText != ConvertText(m.want));
    }
    FreeStockDataCaches();
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
}

TEST_F(KMouse, AFirstBarDatedTodayTakesTheStoredClose)
{
    WriteHistory(1);
    auto u = Loaded();
    ASSERT_EQ(u->data.barCount, 1);
    ASSERT_EQ(u->Bar(0).date, TableState().dataDate);
    u->stock->storedClose = 9.5f;
    u->BuildBarInfoTexts(0);
    EXPECT_STREQ(u->barTexts.reference, "9.500");
    char change[32];
    std::snprintf(change, sizeof change, "%.2f", u->Bar(0).close - 9.5);
    EXPECT_STREQ(u->barTexts.change, change);
    // An earlier day has no reference and no change texts.
    TableState().dataDate = 20261217;
    u->BuildBarInfoTexts(0);
    EXPECT_STREQ(u->barTexts.reference, "0.000");
    EXPECT_STREQ(u->barTexts.change, "");
    EXPECT_STREQ(u->barTexts.changePercent, "");
    // Every text fits its buffer, and the name its own.
    EXPECT_LT(std::strlen(u->barTexts.name), sizeof u->barTexts.name);
}

TEST_F(KMouse, DateStripDragKeepsTwentySlotsAndPercentPanKeepsThePane)
{
    auto u = Loaded();
    const int y = u->clientRect.bottom - 8;
    u->ProcessMsg(UM_MOUSEFIRST + 1, 0, uint32_t(At(700, y)));
    EXPECT_GT(u->input.dragStartBar, 0);
    for (int x = 690; x >= 2; x -= 40)
        u->ProcessMsg(UM_MOUSEFIRST, MK_LBUTTON, uint32_t(At(x, y)));
    EXPECT_EQ(u->geo.wantedSlots, 20);
    u->ProcessMsg(UM_MOUSEFIRST + 2, 0, uint32_t(At(2, y)));
    EXPECT_EQ(u->input.dragStartBar, 0);
    EXPECT_EQ(u->input.mouseClipped, 0);

    // A pan in percent (and log) mode scrolls only; in the linear mode the
    // pane follows the mouse.
    for (int mode : {3, 4, 0}) {
        auto v = Loaded();
        v->geo.wantedSlots = 60;
        v->LayoutBars(1, 0);
        v->geo.axisMode = mode;
        v->SetPanMode(1);
        const RECT& plot = v->geo.panes[0].plotRect;
        const int cy = (plot.top + plot.bottom) / 2;
        v->ProcessMsg(UM_MOUSEFIRST + 1, 0, uint32_t(At(300, cy)));
        const double top = v->geo.panes[0].maxValue;
        const int first = v->geo.firstVisible;
        v->ProcessMsg(UM_MOUSEFIRST, MK_LBUTTON, uint32_t(At(400, cy + 40)));
        EXPECT_LT(v->geo.firstVisible, first) << mode;
        if (mode)
            EXPECT_DOUBLE_EQ(v->geo.panes[0].maxValue, top) << mode;
        else
            EXPECT_NE(v->geo.panes[0].maxValue, top);
        v->ProcessMsg(UM_MOUSEFIRST + 2, 0, uint32_t(At(400, cy + 40)));
        EXPECT_EQ(v->input.panMode, 1);
    }
}

TEST_F(KMouse, TheMenuFollowsTheRegion)
{
    auto u = Loaded();
    const RECT main = u->geo.panes[0].paneRect, ind = u->geo.panes[1].paneRect;
    const int axisX = u->clientRect.right - 10;
    // Beside an indicator pane's axis: none; beside the main pane's: the axis modes.
    EXPECT_EQ(RightClick(*u, axisX, (ind.top + ind.bottom) / 2), -1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(RightClick(*u, axisX, (main.top + main.bottom) / 2), 1);
    ASSERT_EQ(menus, 1);
    EXPECT_EQ(shown, (std::vector<UINT>{21211, 21212, 21213, 21214, 21215, 21216}));
    // Empty main pane and empty indicator pane.
    const int ex = 5, ey = main.top + 24;
    EXPECT_EQ(RightClick(*u, ex, ey), 1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 33253u), shown.end());
    EXPECT_EQ(RightClick(*u, 5, ind.top + 3), 1);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), 33253u), shown.end());
    EXPECT_EQ(u->geo.activePaneSaved, 1);
    // A right-button box narrower than 11 pixels is the point's menu; a
    // wider one the interval statistics.
    u->ProcessMsg(UM_MOUSEFIRST + 4, 0, uint32_t(At(ex, ey)));
    u->ProcessMsg(UM_MOUSEFIRST, MK_RBUTTON, uint32_t(At(ex + 10, ey)));
    EXPECT_EQ(u->OnContextMenu(nullptr, ex + 10, ey), 1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), 33253u), shown.end());
    u->ProcessMsg(UM_MOUSEFIRST + 4, 0, uint32_t(At(ex, ey)));
    u->ProcessMsg(UM_MOUSEFIRST, MK_RBUTTON, uint32_t(At(ex + 30, ey + 5)));
    EXPECT_EQ(u->OnContextMenu(nullptr, ex + 30, ey + 5), 1);
    EXPECT_EQ(shown, (std::vector<UINT>{33256}));
    // After a pan with the right button: no menu.
    const int before = menus;
    u->SetPanMode(1);
    u->ProcessMsg(UM_MOUSEFIRST + 4, 0, uint32_t(At(300, ey + 50)));
    u->ProcessMsg(UM_MOUSEFIRST, MK_RBUTTON, uint32_t(At(200, ey + 50)));
    EXPECT_EQ(u->OnContextMenu(nullptr, 200, ey + 50), 0);
    EXPECT_EQ(menus, before);
    EXPECT_EQ(u->input.panMode, 1);
    u->SetPanMode(0);
    // A "THUNDER" mark is selected without a menu.
    FxtEntry* t = nullptr;
    for (int k = 0; k < u->geo.panes[0].entryCount; ++k)
        if (u->geo.panes[0].entries[k]->kind == FXK_THUNDER)
            t = u->geo.panes[0].entries[k];
    ASSERT_NE(t, nullptr);
    const int b = u->geo.lastVisible - 3;
    t->lines[0][b] = 1;
    t->lines[1][b] = 7;
    EXPECT_EQ(RightClick(*u, u->geo.barX[size_t(b)], u->geo.panes[0].plotRect.top - 5), 1);
    EXPECT_EQ(menus, before);
    EXPECT_EQ(u->input.selection.selKind, FXK_THUNDER);
    EXPECT_EQ(u->input.selection.selValue, 7);
}

TEST_F(KMouse, TradeSystemAndColourKMenus)
{
    auto u = Loaded();
    CalcInterface* engine = GetCalcEngine();
    ASSERT_EQ(u->InstallSignalFormula(1, engine->GetIndexNo(CALC_GROUP_TRADESYS, "MA交易")), 1);
    u->tradeSysCaption.rect = RECT{100, 40, 180, 52};
    EXPECT_EQ(RightClick(*u, 120, 45), 1);
    EXPECT_EQ(shown, (std::vector<UINT>{33064, 33045, 33254, 33255, 33254, 33255}));
    ASSERT_EQ(u->InstallSignalFormula(2, engine->GetIndexNo(CALC_GROUP_COLORK, "三连阳")), 1);
    u->colorKCaption.rect = RECT{200, 40, 280, 52};
    EXPECT_EQ(RightClick(*u, 220, 45), 1);
    EXPECT_EQ(shown, (std::vector<UINT>{33064, 33045, 33254, 33254}));
    // The chart views' menus read the unit's state through its query.
    KLineMenuState state;
    ASSERT_TRUE(QueryKLineMenuState(*u, &state));
    EXPECT_EQ(state.period, 4);
    EXPECT_EQ(state.windowCount, u->geo.paneCount);
    EXPECT_TRUE(state.hasSignalFormula);
    // The caption's tip while hovering.
    u->ProcessMsg(UM_MOUSEFIRST, 0, uint32_t(At(221, 46)));
    EXPECT_EQ(u->tipText, ConvertText(u->colorKCaption.text));
}

// A K-line screen with the information host connected over TCP: the ask
// of the chart brings the share's news, the answer's message reaches the
// chart through its view, and the pointer on a marked bar shows the titles.
TEST_F(KMouse, AScreenShowsTheInformationHostsNewsUnderThePointer)
{
    WriteHistory(200);
    market.mineToday = 20261216;
    quotesrv::InfoHostServer host([this](int mk, const std::string& code) { return market.MineTitles(mk, code); });
    ASSERT_TRUE(host.Start(0));
    int16_t number = -1;
    std::vector<quotesrv::MineTitle> news;
    for (int skip = 0; skip < 5 && news.empty(); ++skip) {
        number = Share(skip);
        if (const StockRecord* r = number >= 0 ? store->GetStock(number) : nullptr)
            news = market.MineTitles(r->market, std::string(r->code, 6));
    }
    ASSERT_FALSE(news.empty());
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
    view->OnInitialUpdate();
    view->resize(1000, 600);
    view->show();
    const std::string cfg = folder.winPath() + "connect.cfg";
    folder.write("connect.cfg", "[INFOHOST]\r\nInfo=1\r\nHostNum=1\r\nIPAddress01=127.0.0.1\r\nPort01=" +
                                    std::to_string(host.port()) + "\r\n");
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
    FreeStockDataCaches(); // a new connection asks afresh
    INFO_Init(view->GetSafeHwnd(), 20261216, folder.winPath().c_str(), folder.winPath().c_str(), cfg.c_str(), "", 6419, 0);
    ASSERT_EQ(INFO_Connect(), 1);
    view->SetScreenCode(0x20100, number);
    auto* u = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    ASSERT_NE(u, nullptr);
    QDeadlineTimer deadline(10000);
    while (u->data.mineTitleCount == 0 && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(u->data.mineTitleCount, static_cast<int>(news.size()));
    view->OnMessage(WM_PAINT, 0, 0);
    QApplication::processEvents();
    const int b = u->FindBarByDate(news[0].date);
    ASSERT_GE(b, u->geo.firstVisible);
    const QPoint to(u->rect.left + u->geo.barX[size_t(b)], u->rect.top + u->geo.panes[0].paneRect.top + 6);
    QTest::mouseMove(view.get(), to);
    EXPECT_NE(u->tipText.find(ConvertText(news[0].title.c_str())), std::string::npos) << u->tipText;
    QImage image = view->grab().toImage();
    // The bar's mark shows below the title strip: the mine icon's yellow
    // (one title) or red (more) face within the tip's band.
    int faces = 0;
    for (int y = to.y() - 5; y < u->rect.top + u->geo.panes[0].plotRect.top + 10; ++y)
        for (int x = to.x() - 8; x <= to.x() + 8; ++x) {
            const QColor c = image.pixelColor(x, y);
            faces += c == QColor(240, 200, 0) || c == QColor(230, 40, 40);
        }
    EXPECT_GT(faces, 10);
    ASSERT_NE(u->toolTip, nullptr);
    EXPECT_TRUE(u->toolTip->Pop(view.get(), to));
    {
        const QImage face = u->toolTip->RenderFace();
        QPainter painter(&image);
        painter.drawImage(to + QPoint(std::min(12, 1000 - to.x() - face.width()), 16), face);
    }
    EXPECT_TRUE(image.save(GalleryFile(QStringLiteral("kline_mine_tip.png")), "PNG"));
    view.reset();
    INFO_DisConnect();
    FreeStockDataCaches();
    VistomeSession() = VistomeSessionRecord{};
    VistomeMines() = VistomeMineRecord{};
}

TEST_F(KMouse, AScreenDrivenByTheMouseAndKeys)
{
    WriteHistory(200);
    auto view = std::make_unique<CComView>();
    ASSERT_TRUE(view->OnCreate());
    view->OnMessage(WM_SIZE, 0, MAKELPARAM(1000, 600));
    view->OnInitialUpdate();
    view->resize(1000, 600);
    view->show();
    view->SetScreenCode(0x20100, Share());
    QApplication::processEvents();
    auto* u = dynamic_cast<CFxtUnit*>(view->UnitAt(0));
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->data.barsLoaded, 1);
    view->OnMessage(WM_PAINT, 0, 0);
    QApplication::processEvents();
    const RECT& plot = u->geo.panes[0].plotRect;
    const QPoint in(u->rect.left + 500, u->rect.top + (plot.top + plot.bottom) / 2);
    // A double click switches the cross-hair on; moves carry it.
    QTest::mouseMove(view.get(), in);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, in);
    EXPECT_EQ(u->input.mouseCrossOn, 1);
    // Onto the middle of a bar, where the tip gives its prices.
    const int b = u->geo.lastVisible - 25;
    const KLineBar& bar = u->Bar(b);
    const QPoint to(u->rect.left + u->geo.barX[size_t(b)],
                    u->rect.top + u->ValueToY(0, (double(bar.high) + bar.low) / 2, 0));
    QTest::mouseMove(view.get(), to);
    EXPECT_FALSE(u->tipText.empty());
    EXPECT_EQ(u->input.mouseCrossPt.x, to.x() - u->rect.left);
    EXPECT_EQ(u->input.cursorIndex, u->XToBarOffset(to.x() - u->rect.left) + u->geo.firstVisible);
    EXPECT_EQ(u->input.crossShown, 1);
    // The picture: the cross-hair and the tip of the bar under it.
    QImage image = view->grab().toImage();
    ASSERT_NE(u->toolTip, nullptr);
    EXPECT_TRUE(u->toolTip->Pop(view.get(), to)); // as the pointer resting there does
    {
        const QImage face = u->toolTip->RenderFace();
        QPainter painter(&image);
        painter.drawImage(to + QPoint(12, 16), face);
    }
    EXPECT_TRUE(image.save(GalleryFile(QStringLiteral("kline_crosshair_tip.png")), "PNG"));
    // The keys take the cursor over.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(u->input.keyCursorOn, 1);
    EXPECT_EQ(u->input.mouseCrossOn, 0);
    const int at = u->input.keyCursorIndex;
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(u->input.keyCursorIndex, at - 1);
    // The main frame asks the view about Escape before it goes back.
    EXPECT_TRUE(ChartViewTakesEscape(view.get()));
    EXPECT_EQ(u->input.keyCursorOn, 0);
    EXPECT_FALSE(ChartViewTakesEscape(view.get()));
    // The menu's choice reaches the unit through the view: one window.
    choose = [](CNewMenu& menu) {
        for (int i = 0; i < menu.GetMenuItemCount(); ++i)
            if (CNewMenu* sub = menu.GetSubMenu(i)) {
                const int at = sub->FindCommand(4061);
                if (at >= 0)
                    sub->Choose(at);
            }
    };
    QTest::mouseClick(view.get(), Qt::RightButton, Qt::NoModifier, QPoint(u->rect.left + 5, u->rect.top + plot.top + 6));
    QApplication::processEvents();
    EXPECT_GE(menus, 1);
    EXPECT_EQ(u->geo.paneCount, 1);
}

} // namespace
