// The cost distribution unit: the feed, the capital per bar, the icons, the
// settings button and the painting of the chips and their figures.

#include "terminal/charts/side/CbUnit.h"

#include "platform/gdi/Gdi.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/charts/side/CbSetDlg.h"
#include "terminal/charts/side/MarketTotals.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/view/units/UnitDesktop.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "shared/TextConvert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr int kCbIconSize = 16;
constexpr int kCbLegendRow = 17;
// The room reserved for a polygon's points at the start; the vector can still grow past it.
constexpr int kCbPolygonRoom = 400;

bool SameSecurity(const StockRecord* a, const StockRecord* b)
{
    // A null record equals only another null. Otherwise market and the first six characters of the
    // code decide, without regard to case, so two different record addresses can still mean the
    // same security.
    if (!a || !b)
        return a == b;
    return a->market == b->market && strncasecmp(a->code, b->code, 6) == 0;
}

void CbText(CDC* dc, int x, int y, COLORREF colour, const char* gbk, SIZE* extent = nullptr)
{
    // The text is passed as an argument to "%s" and not as the format, so a percent sign in a
    // finished figure is printed as it stands.
    GdiResources().TextOutF(extent, dc, x, y, colour, "%s", ConvertText(gbk));
}

} // namespace

int& CbLastMode()
{
    // One value shared by all units of this kind: a unit leaves its mode here when it is
    // destroyed, and the next one created starts with it.
    static int mode = 1;
    return mode;
}

CUnit* MakeCbUnit(const UnitCreateInfo& info) { return new (std::nothrow) CCbUnit(&info); }

CCbUnit::CCbUnit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::Paint;
    // The reference is open to other code, so a value outside the three modes falls back to 1
    // before it is narrowed to the member.
    if (CbLastMode() < 0 || CbLastMode() > 2)
        CbLastMode() = 1;
    mode = static_cast<int16_t>(CbLastMode());
    // A missing file takes the built-in lists; a short one fills what it
    // holds over zeros.
    CbSettings s;
    // Without this the struct's own initial values, such as counts of 6 and shape 1, would show
    // through where a short file ends.
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    if (!ReadCbSettings(&s))
        s = CbUnitDefaults();
    model.SetSettings(s);
}

CCbUnit::~CCbUnit()
{
    // Both the mode and the settings outlive the unit: the mode in the shared static, the settings
    // in the file, which is rewritten even when nothing was changed.
    CbLastMode() = mode;
    WriteCbSettings(model.settings());
}

COLORREF CCbUnit::FarColour(int i)
{
    static constexpr COLORREF kFar[kCbKinds] = {RGB(255, 0, 0),     RGB(255, 128, 128), RGB(255, 0, 128),
                                                RGB(255, 128, 0),   RGB(255, 255, 128), RGB(255, 255, 0)};
    // The index is a position in the model's sorted list, not a slot of the settings. DrawChips
    // and DrawTexts both pass that position, which keeps a polygon and its legend row in the same
    // colour.
    return kFar[std::clamp(i, 0, kCbKinds - 1)];
}

COLORREF CCbUnit::NearColour(int i)
{
    static constexpr COLORREF kNear[kCbKinds] = {RGB(0, 0, 128),    RGB(0, 40, 160),    RGB(80, 80, 255),
                                                 RGB(120, 120, 255), RGB(160, 160, 255), RGB(120, 80, 255)};
    return kNear[std::clamp(i, 0, kCbKinds - 1)];
}

void CCbUnit::PlaceIcons()
{
    const int w = ChartFixedWidth();
    // The icons are laid out from the right edge. For a width of 200 the settings icon starts at
    // 164 and the three mode icons at 110, 128 and 146, each 16 wide with a gap of 2.
    const int settingsLeft = w - 36;
    iconRects[3] = RECT{settingsLeft, 2, settingsLeft + kCbIconSize, 2 + kCbIconSize};
    for (int m = 0; m < 3; ++m) {
        const int left = settingsLeft - 54 + 18 * m;
        iconRects[m] = RECT{left, 2, left + kCbIconSize, 2 + kCbIconSize};
    }
}

void CCbUnit::FillCapital()
{
    const int n = model.barCount();
    // The array gets one entry per bar even without a stock, since DrawChips indexes it by bar.
    std::vector<float> capital(static_cast<size_t>(std::max(n, 0)), 0.0f);
    if (n > 0 && feedStock) {
        if (IsIndexStock(feedStock)) {
            // An index has no capital of its own, so the market's present total is used for every
            // bar alike.
            const float all = ComputeMarketTotals(feedStock->market).tradableShares;
            std::fill(capital.begin(), capital.end(), all);
        } else {
            // The store works on a plain array while the model hands its bars out one by one,
            // hence the copy.
            std::vector<KLineBar> bars(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                bars[static_cast<size_t>(i)] = model.bar(i);
            // The present tradable shares are filled in first, so the array holds usable values
            // when there is no store to give the figures bar by bar.
            std::fill(capital.begin(), capital.end(), feedStock->tradableShares);
            if (CBaseInfoStore* info = GetBaseInfoStore(StockStore()))
                info->GetTradableSharesAtBars(feedStock, bars.data(), capital.data(), n, feedStock->tradableShares);
        }
    }
    model.SetCapital(std::move(capital));
}

void CCbUnit::TakeNewData()
{
    // A missing feed is treated as an empty record and so takes the same path as a feed without
    // bars.
    static const CbFeedRecord none{};
    const CbFeedRecord& f = feed ? *feed : none;
    // The snapshots belong to the former bars, and a pass starting from one of them would mix two
    // histories.
    model.ClearSnapshots();
    feedStock = f.stock;
    if (!f.bars || f.barCount <= 0) {
        model.SetBars(nullptr, 0);
        model.valid = false;
        return;
    }
    // The order matters from here on: FillCapital sizes its array by the model's bars, BuildGrid
    // needs the bars and the price area's height, and Compute needs all of these.
    model.SetBars(f.bars, f.barCount);
    model.current = f.barIndex;
    model.topY = f.topY;
    model.bottomY = f.bottomY;
    model.closeY = f.closeY;
    model.axisHigh = f.high;
    model.axisLow = f.low;
    cursorY = f.y;
    cursorPrice = static_cast<float>(f.cursorPrice);
    model.valid = true;
    FillCapital();
    model.BuildGrid();
    model.Compute();
    ProcessMsg(UM_PAINT, 0, 0);
}

void CCbUnit::TakeCursor()
{
    // After the data-gone message the feed's bars must not be touched, so cursor messages are
    // ignored until TakeNewData sets valid again.
    if (!model.valid)
        return;
    if (!feed)
        return;
    const CbFeedRecord& f = *feed;
    if (!f.bars || f.barCount <= 0)
        return;
    // These are the inputs on which the chips depend: security, bar count, price area, current bar
    // and axis range. The axis prices are floating-point values and are compared with a tolerance
    // of 0.0001.
    const bool same = SameSecurity(f.stock, feedStock) && f.barCount == model.barCount() && f.topY == model.topY &&
                      f.bottomY == model.bottomY && f.barIndex == model.current &&
                      std::fabs(f.high - model.axisHigh) < 0.0001 && std::fabs(f.low - model.axisLow) < 0.0001;
    // Only the cursor or the close line can have moved, so the distribution is kept and just
    // repainted. The profit at the cursor price is worked out while painting and needs no new
    // Compute.
    if (same) {
        model.SetBars(f.bars, f.barCount);
        cursorY = f.y;
        model.closeY = f.closeY;
        cursorPrice = static_cast<float>(f.cursorPrice);
        ProcessMsg(UM_PAINT, 0, 0);
        return;
    }
    // The old count is read before SetBars replaces the bars; afterwards the change could not be
    // seen.
    const int oldCount = model.barCount();
    feedStock = f.stock;
    model.SetBars(f.bars, f.barCount);
    if (model.barCount() != oldCount)
        FillCapital(); // the capital array must cover every bar
    model.current = f.barIndex;
    model.topY = f.topY;
    model.bottomY = f.bottomY;
    model.closeY = f.closeY;
    model.axisHigh = f.high;
    model.axisLow = f.low;
    cursorY = f.y;
    cursorPrice = static_cast<float>(f.cursorPrice);
    // Unlike TakeNewData, this path keeps the snapshots and the bin grid, and renews just the
    // kinds, the rows and what Compute derives.
    model.ClearKindsAndRows();
    model.Compute();
    ProcessMsg(UM_PAINT, 0, 0);
}

void CCbUnit::OnClick(int x, int y)
{
    const POINT p{x, y};
    // The right and bottom edges are excluded, as is usual for a RECT, so a 16-pixel icon takes
    // exactly 16 columns and rows.
    auto inside = [&](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
    if (inside(iconRects[3])) {
        CCbSetDlg dialog;
        UnitDesktop* desktop = UnitDesktop::Get();
        // The desktop runs the dialog when there is one; without it the dialog runs its own modal
        // loop. Any answer but OK leaves the model as it was.
        const int answer = desktop ? desktop->RunModal(dialog) : dialog.DoModal();
        if (answer != IDOK)
            return;
        model.SetSettings(dialog.record);
        model.ClearKindsAndRows();
        // valid is read after the dialog has closed, so data that went away in the meantime is not
        // computed on. The new settings stay in the model for the next data.
        if (model.valid)
            model.Compute();
        ProcessMsg(UM_PAINT, 0, 0);
        return;
    }
    for (int m = 0; m < 3; ++m) {
        if (!inside(iconRects[m]))
            continue;
        // 0 shows the plain distribution, 1 the far kinds and 2 the near kinds; the icon's index
        // is the mode itself.
        mode = static_cast<int16_t>(m);
        model.ClearKindsAndRows();
        if (model.valid)
            model.Compute();
        ProcessMsg(UM_PAINT, 0, 0);
        return;
    }
}

// The icons have their places whether or not a security is bound yet.
void CCbUnit::OnPlaced() { PlaceIcons(); }

bool CCbUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CCbUnit::OnReset(uint32_t)
{
    // A reset takes the data-gone path, which only clears valid. The copied bars stay in the
    // model, and DrawChips draws nothing while valid is false.
    ProcessMsg(UM_CB_DATA_GONE, 0, 0);
    return 1;
}

int CCbUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_LBUTTONDOWN:
        // The low half of lParam is x and the high half y, so 0x000A00B0 gives x 176 and y 10. The
        // casts to a signed 16-bit type keep negative coordinates negative.
        OnClick(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16));
        return 1;
    case UM_CB_NEW_DATA:
        TakeNewData();
        return 1;
    case UM_CB_DATA_GONE:
        // The K-line unit is about to free or move its bars: nothing of
        // them is used again until new data comes.
        model.valid = false;
        return 1;
    case UM_CB_CURSOR:
        TakeCursor();
        return 1;
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

void CCbUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

void CCbUnit::Draw(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    // The background is filled before the stockNo test, so a unit with no security still clears
    // its area.
    if (gdi.IsBuilt())
        gdi.FillBarRect(dc, clientRect, 6);
    if (stockNo < 0)
        return;
    dc->SetBkMode(TRANSPARENT);
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
    DrawPanelFrame(dc);
    // The security that came with the bars goes before the unit's own, so the code shown matches
    // the chips.
    const StockRecord* shown = feedStock ? feedStock : stock;
    if (shown) {
        if (model.barCount() > 0)
            DrawChips(dc);
        char code[16];
        // The precision of 6 stops the read after six characters, so the code field needs no
        // terminating zero when it is full.
        std::snprintf(code, sizeof code, "%6.6s", shown->code);
        gdi.TextOutF(nullptr, dc, 2, 2, SchemeColour(kSlotTitle), "%s", code);
        DrawIcons(dc);
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

int CCbUnit::RowLength(double value) const
{
    const int width = clientRect.right;
    // This also guards the division below. The longest row of the whole distribution reaches width
    // - 2, and the kinds use the same scale: with a width of 202 and a largest row of 50, a value
    // of 25 gives 100 pixels.
    if (model.largestRow < 0.0001)
        return 0;
    return static_cast<int>(std::floor(value * (width - 2) / model.largestRow));
}

void CCbUnit::DrawChips(CDC* dc)
{
    const int n = model.barCount();
    const int cur = model.current;
    // The bounds on cur are tested before the capital is indexed with it. Bar 0 is left out, and a
    // bar without capital has no turnover to show.
    if (!model.valid || cur < 1 || cur >= n || model.largestRow < 0.0001 ||
        model.capital()[static_cast<size_t>(cur)] < 0.0001f)
        return;
    const int width = clientRect.right;
    // The feed's heights share the coordinates of rect, while drawing starts at the unit's own
    // top, so rect.top is taken off each y.
    const int top = model.topY - rect.top, bottom = model.bottomY - rect.top;
    dc->FillSolidRect(1, top, std::max(0, width - 3), std::max(0, bottom - top), SchemeColour(kSlotBackground));
    auto line = [&](int y, int length, COLORREF colour) {
        CPen pen(PS_SOLID, 1, colour);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(0, y);
        dc->LineTo(length, y);
        // The old pen goes back before the local one is destroyed, since GDI must not delete a pen
        // that is still selected.
        dc->SelectObject(old);
    };
    const int closeY = model.closeY - rect.top;
    for (int l = 0; l < model.rowCount; ++l) {
        const double r = model.rows[static_cast<size_t>(l)];
        if (r < 0.0001)
            continue;
        const int y = model.RowY(l) - rect.top;
        // y grows downwards, so rows at or above the close price take the first colour and the
        // cheaper ones, which are in profit, the second. The profit bar in DrawTexts uses the same
        // second colour.
        if (mode == 0)
            line(y, RowLength(r), SchemeColour(y <= closeY ? kSlotIndicator1 : kSlotIndicator1 + 1));
        else
            line(y, RowLength(r), SchemeColour(kSlotIndicator1));
    }
    if (mode == 0) {
        if (clientRect.bottom >= 20)
            line(cursorY - rect.top, width, SchemeColour(kSlotUnchanged));
    } else {
        CbKind* const* sorted = mode == 1 ? model.farSorted : model.nearSorted;
        for (int i = 0; i < kCbKinds; ++i) {
            const CbKind& k = *sorted[i];
            // Unused slots have N = 0, and a kind needs more history than its N: at bar 50 a
            // 30-day kind is drawn and a 60-day kind is not.
            if (k.days != 0 && k.days < cur)
                DrawKindPolygon(dc, k, mode == 1 ? FarColour(i) : NearColour(i));
        }
    }
    DrawTexts(dc);
}

void CCbUnit::DrawKindPolygon(CDC* dc, const CbKind& kind, COLORREF colour)
{
    // The first pass finds the lowest and highest rows that hold chips, so the outline spans just
    // this part of the price area.
    int lowest = -1, highest = -1;
    for (int l = 0; l < model.rowCount; ++l)
        if (kind.rows[static_cast<size_t>(l)] >= 0.0001) {
            if (lowest < 0)
                lowest = l;
            highest = l;
        }
    if (lowest < 0)
        return;
    std::vector<POINT> points;
    points.reserve(kCbPolygonRoom);
    const int bottom = model.bottomY - rect.top, top = model.topY - rect.top;
    points.push_back(POINT{0, lowest > 0 ? model.RowY(lowest - 1) - rect.top : bottom + 1});
    for (int l = lowest; l <= highest; ++l) {
        const double r = kind.rows[static_cast<size_t>(l)];
        const int length = RowLength(r);
        // Rows shorter than one pixel add no point, so the outline runs straight between the
        // neighbours on either side.
        if (r < 0.0001 || length < 1)
            continue;
        points.push_back(POINT{length, model.RowY(l) - rect.top});
    }
    // It returns to the axis one row above the highest filled row, or at the top of the area when
    // there is no such row.
    points.push_back(POINT{0, highest + 1 < model.rowCount ? model.RowY(highest + 1) - rect.top : top});
    CRgn region;
    if (region.CreatePolygonRgn(points.data(), static_cast<int>(points.size()), 2)) {
        CBrush brush;
        brush.CreateSolidBrush(colour);
        dc->FillRgn(&region, &brush);
    }
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* old = dc->SelectObject(&pen);
    // With the null brush Polygon draws only the white outline and leaves the region's fill
    // visible.
    CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
    dc->Polygon(points.data(), static_cast<int>(points.size()));
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
}

void CCbUnit::DrawTexts(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int width = clientRect.right;
    // Six lines of figures at steps of 17 pixels start here; the legend is stacked upwards from
    // the same height.
    const int y0 = clientRect.bottom - 100;
    const COLORREF text = SchemeColour(kSlotChartText);
    char gbk[128];
    if (mode != 0) {
        CbKind* const* sorted = mode == 1 ? model.farSorted : model.nearSorted;
        for (int row = 0; row < kCbKinds; ++row) {
            // Far kinds from the bottom in reverse order (the largest N
            // lowest), near kinds in order (the smallest N lowest).
            const int i = mode == 1 ? kCbKinds - 1 - row : row;
            const CbKind& k = *sorted[i];
            if (k.days == 0)
                continue;
            // The place follows from row and not from the number of rows drawn, so unused kinds
            // leave gaps. With four far kinds set, positions 5 and 4 are empty and the two lowest
            // rows stay blank.
            const int top = y0 - kCbLegendRow * (row + 1);
            const COLORREF colour = mode == 1 ? FarColour(i) : NearColour(i);
            dc->FillSolidRect(width - 130, top, 126, kCbLegendRow, colour);
            std::snprintf(gbk, sizeof gbk, mode == 1 ? "%d日前成本%.1f%%" : "%d日内成本%.1f%%", k.days, k.share * 100);
            CbText(dc, width - 124, top + 1, SchemeColour(kSlotBackground), gbk);
        }
    }
    SIZE e{};
    int y = y0;
    // current is a valid index here because DrawChips, which calls this method, has already
    // checked it against the bar count.
    const KLineBar& b = model.bar(model.current);
    CbText(dc, 4, y, text, "成本分布,日期: ", &e);
    // The date is one whole number, year * 10000 + month * 100 + day, taken apart by division and
    // remainder.
    gdi.TextOutF(nullptr, dc, 4 + e.cx + 10, y, text, "%04d/%02d/%02d", b.date / 10000, b.date / 100 % 100,
                 b.date % 100);
    y += 17;
    CbText(dc, 4, y, text, "获利比例:", &e);
    // The frame begins after the measured label, so it adapts to the width the font gives the
    // text.
    const int textEnd = 4 + e.cx;
    {
        CPen outline(PS_SOLID, 1, SchemeColour(kSlotIndicator1));
        CPen* old = dc->SelectObject(&outline);
        CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
        dc->Rectangle(textEnd + 10, y, width - 8, y + 16);
        CPen filled(PS_SOLID, 1, SchemeColour(kSlotIndicator1 + 1));
        dc->SelectObject(&filled);
        // The frame runs from textEnd + 10 to width - 8, which is width - textEnd - 18 pixels.
        // With a width of 218 and textEnd at 100 that is 100, and a ratio of 0.5 gives a bar of
        // 50.
        const int length = static_cast<int>((width - textEnd - 18) * model.stats.profitAtClose);
        if (length > 0)
            dc->Rectangle(textEnd + 10, y, textEnd + 10 + length, y + 16);
        // old is the pen from before both local ones, so neither is still selected when they are
        // destroyed at the end of the block.
        dc->SelectObject(oldBrush);
        dc->SelectObject(old);
        // Half of width + textEnd + 2 is the middle of the frame; the 14 moves the start left so
        // that the figure sits about the centre.
        gdi.TextOutF(nullptr, dc, (width + textEnd + 2) / 2 - 14, y + 1, text, "%3.1f%%",
                     model.stats.profitAtClose * 100);
    }
    y += 17;
    std::snprintf(gbk, sizeof gbk, "%.2f处获利盘:", cursorPrice);
    CbText(dc, 4, y, text, gbk, &e);
    // The ratio is asked from the model at each paint, which lets TakeCursor move the price
    // without a new Compute.
    gdi.TextOutF(nullptr, dc, 4 + e.cx + 10, y, text, "%.2f%%", model.ProfitAtPrice(cursorPrice) * 100);
    y += 17;
    std::snprintf(gbk, sizeof gbk, "平均成本:  %.2f元", model.stats.averageCost);
    CbText(dc, 4, y, text, gbk);
    y += 17;
    // The concentration already is a percentage, unlike the profit ratios and the shares above,
    // and is not multiplied by 100.
    std::snprintf(gbk, sizeof gbk, "90%%成本%.2f-%.2f集中%.1f%%", model.stats.low90, model.stats.high90,
                  model.stats.concentration90);
    CbText(dc, 4, y, text, gbk);
    y += 17;
    std::snprintf(gbk, sizeof gbk, "70%%成本%.2f-%.2f集中%.1f%%", model.stats.low70, model.stats.high70,
                  model.stats.concentration70);
    CbText(dc, 4, y, text, gbk);
}

void CCbUnit::DrawIcons(CDC* dc)
{
    // Small drawn glyphs: bars for the plain distribution, a warm and a
    // cool block for the two kinds, a cog-like square for the settings.
    for (int i = 0; i < 4; ++i) {
        const RECT& r = iconRects[i];
        dc->FillSolidRect(r.left, r.top, kCbIconSize, kCbIconSize, RGB(64, 64, 64));
        CPen pen(PS_SOLID, 1, i == 0 ? RGB(255, 255, 0) : i == 1 ? RGB(255, 64, 64) : i == 2 ? RGB(96, 96, 255)
                                                                                           : RGB(220, 220, 220));
        CPen* old = dc->SelectObject(&pen);
        if (i < 3) {
            for (int k = 0; k < 5; ++k) {
                dc->MoveTo(r.left + 2, r.top + 3 + 2 * k);
                // The remainder only varies the line lengths: for the first icon they add 0, 7, 4,
                // 1 and 8. It is at most 9, so a line ends no further than 13 pixels in and stays
                // inside the icon.
                dc->LineTo(r.left + 4 + (k * 7 + i * 3) % 10, r.top + 3 + 2 * k);
            }
        } else {
            dc->Rectangle(r.left + 4, r.top + 4, r.left + 12, r.top + 12);
            dc->MoveTo(r.left + 8, r.top + 1);
            dc->LineTo(r.left + 8, r.top + 15);
            dc->MoveTo(r.left + 1, r.top + 8);
            dc->LineTo(r.left + 15, r.top + 8);
        }
        dc->SelectObject(old);
        // The frame lies one pixel outside the icon, within the gap between neighbours. The modes
        // run from 0 to 2, so the settings icon, at index 3, gets none.
        if (i == mode) {
            CPen frame(PS_SOLID, 1, SchemeColour(kSlotRising));
            CPen* was = dc->SelectObject(&frame);
            CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
            dc->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
            dc->SelectObject(oldBrush);
            dc->SelectObject(was);
        }
    }
}
