// The price-volume table: requests, replies, live increments, keys and the
// two list styles.

#include "terminal/charts/side/FjbUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/units/UnitTypes.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceKey.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Keeps the volume traded at each price of the bound security and paints it as a multi-column
// table or a single narrow column. Reload empties the table and sends one of three requests;
// TakeReply replaces the levels and records the quote's running total as a baseline. From then on
// LiveIncrement adds what the total has gained to the level of the latest price. Both finish in
// Recount, which restores the ratios, the largest volume, the order and the paging that the
// drawing code relies on.
constexpr int kFjbRow = 18;

// Without a usable reference price the colour is neutral, and differences under 0.0001 count as
// unchanged so that float noise does not tint a row.
COLORREF FjbPriceColour(float price, float reference)
{
    if (reference <= 0.0001f || std::fabs(price - reference) < 0.0001f)
        return SchemeColour(kSlotUnchanged);
    return SchemeColour(price > reference ? kSlotRising : kSlotFallingText);
}

} // namespace

CUnit* MakeFjbUnit(const UnitCreateInfo& info) { return new (std::nothrow) CFjbUnit(&info); }

CFjbUnit::CFjbUnit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::Paint;
    paintReset = PaintReset::Plain;
    escapeLeavesZoom = true;
    narrowStyle = US_FJB_SMALL;
}

CFjbUnit::~CFjbUnit() = default;

int CFjbUnit::QuoteWidth() const { return style == 301 ? clientRect.right : ChartFixedWidth(); }

// The state is cleared before the checks, so an unbound or offline unit shows an empty table and
// not the previous security's levels.
void CFjbUnit::Reload(bool sendRequest)
{
    paging.Clear();
    quote = QuoteSnapshot{};
    levels.clear();
    largest = 0;
    loaded = 0;
    if (!TableState().online || !stock)
        return;
    CStockDataStore* store = StockStore();
    // A history day keeps the empty quote, since the live one belongs to today.
    if (historyDate == 0 && store)
        store->GetQuote(stock, &quote);
    CHqProtocol* proto = HqProtocol();
    if (!sendRequest || !proto)
        return;
    // The extended test comes first, so a history date has no effect there. The request number, 1
    // here and 0 below, comes back as sub and tells TakeReply which parser to use.
    if (isExtended) {
        const QuoteRequest req = BeginRequest(1);
        proto->ReqDsPriceVolumeTable(req, stock->market, stock->code);
    } else if (historyDate != 0) {
        const QuoteRequest req = BeginRequest(0);
        proto->ReqHistPriceVolumeTable(req, stock, static_cast<uint32_t>(historyDate));
    } else {
        const QuoteRequest req = BeginRequest(0);
        proto->ReqPriceVolumeTable(req, stock);
    }
    ++requests;
}

// The parser is chosen by the same tests, in the same order, as the request in Reload; the two
// must be changed together.
void CFjbUnit::TakeReply(int sub, const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    if (!proto || !stock)
        return;
    std::vector<IntQuad> quads(kFjbMaxLevels);
    int n = 0;
    if (sub == 1)
        n = proto->GetDsPriceVolumeTable(body, length, quads.data(), kFjbMaxLevels);
    else if (historyDate != 0)
        n = proto->GetHistPriceVolumeTable(body, length, stock, quads.data(), kFjbMaxLevels, nullptr);
    else
        n = proto->GetPriceVolumeTable(body, length, stock, quads.data(), kFjbMaxLevels);
    // A negative count from a parser becomes 0, which leaves an empty table that still counts as
    // loaded.
    n = std::clamp(n, 0, kFjbMaxLevels);
    levels.clear();
    for (int i = 0; i < n; ++i) {
        const IntQuad& q = quads[static_cast<size_t>(i)];
        FjbLevel l;
        l.key = q.price;
        l.volume = q.a;
        l.bought = q.b;
        l.sold = q.c;
        levels.push_back(l);
    }
    loaded = 1;
    Recount();
    // This is the baseline for LiveIncrement. It must use the same measure as there: for an index
    // the amount in hundreds, so 1234500 gives 12345, otherwise the volume.
    if (isIndex)
        lastMeasure = quote.amount * 0.01;
    else
        lastMeasure = quote.volume;
    lastPrice = quote.last;
}

// Must run after each change to the levels. Multiplying by 100.0 moves the ratio to double, so a
// large bought count cannot overflow: 30 bought of 120 gives 25.
void CFjbUnit::Recount()
{
    largest = 0;
    for (FjbLevel& l : levels) {
        // A level without volume has no ratio (never a division by 0).
        l.ratio = l.volume > 0 ? std::clamp(static_cast<float>(l.bought * 100.0 / l.volume), 0.0f, 100.0f) : 0.0f;
        largest = std::max(largest, l.volume);
    }
    // Highest price first. A level that LiveIncrement has appended at the end moves to its place
    // here.
    std::stable_sort(levels.begin(), levels.end(), [](const FjbLevel& a, const FjbLevel& b) { return a.key > b.key; });
    // An empty table gives last = -1, so the drawing loops do not run. Paging restarts at the top
    // after each recount, and Fit sets the visible range when painting.
    paging.last = static_cast<int>(levels.size()) - 1;
    paging.first = 0;
}

// The quote gives running totals, not single trades, so the gain since the last call is credited
// as a whole to the level of the latest price. A history day takes no live data.
void CFjbUnit::LiveIncrement()
{
    CStockDataStore* store = StockStore();
    if (historyDate != 0 || !store || !stock)
        return;
    store->GetQuote(stock, &quote);
    double measure;
    if (isIndex) {
        measure = std::floor(quote.amount * 0.01);
        // An index is skipped when its price is unchanged and its amount has not grown. A new
        // price alone goes on with a gain of 0 and can open a level without volume.
        if (std::fabs(quote.last - lastPrice) < 0.0001f && lastMeasure >= measure)
            return;
    } else {
        measure = quote.volume;
        if (lastMeasure >= measure)
            return;
    }
    const int32_t key = PriceKey(stock, quote.last, priceDecimals);
    // A total of 1040 after 1000 adds 40. The floor of 0 covers an index whose price moved while
    // its amount did not rise.
    const int32_t gain = static_cast<int32_t>(std::max(0.0, measure - lastMeasure));
    lastMeasure = measure;
    lastPrice = quote.last;
    // Side 0 counts as bought and 1 as sold; other values add to the volume alone. An index is
    // given 2, so it has neither.
    const int side = isIndex ? 2 : quote.flags & 3;
    auto it = std::find_if(levels.begin(), levels.end(), [&](const FjbLevel& l) { return l.key == key; });
    if (it == levels.end()) {
        // The table stays within kFjbMaxLevels, the same cap the parsers get.
        if (static_cast<int>(levels.size()) >= kFjbMaxLevels)
            return;
        FjbLevel l;
        l.key = key;
        levels.push_back(l);
        // push_back may move the storage, so the iterator is taken again.
        it = levels.end() - 1;
    }
    it->volume += gain;
    if (side == 0)
        it->bought += gain;
    else if (side == 1)
        it->sold += gain;
    // Recount sorts the levels, after which the iterator may point at another one; nothing may use
    // it from here on.
    Recount();
    PaintUnit();
}

int CFjbUnit::OnKey(uint32_t key)
{
    return SideListKey(paging, key, style == US_FJB_SMALL, static_cast<int>(levels.size()),
                       [this] { PaintUnit(); });
}

bool CFjbUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

bool CFjbUnit::OnRefreshed(int16_t)
{
    LiveIncrement();
    return true;
}

int CFjbUnit::OnReply(int sub)
{
    return TakeLinkReply(*this, sub);
}

int CFjbUnit::OnReset(uint32_t word)
{
    Reload(word == 0);
    return 1;
}

// A reread is answered without work because OnRefreshed already takes new quotes through
// LiveIncrement.
int CFjbUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    return message == UM_REREAD_QUOTE ? 1 : BaseMessage(message, wParam, lParam);
}

void CFjbUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

void CFjbUnit::Draw(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    DrawPanelFrame(dc);
    if (stock) {
        if (style == US_FJB_SMALL)
            DrawCompact(dc);
        else
            DrawBig(dc);
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

void CFjbUnit::DrawRow(CDC* dc, const FjbLevel& l, int x, int y, int w, bool big)
{
    CGdiResourceSet& gdi = GdiResources();
    // Keys are thousandths: 12340 is 12.34.
    const float price = static_cast<float>(l.key / 1000.0);
    // Prices under 100 get a column 18 pixels narrower. The heading in DrawBig repeats this
    // expression and has to match it to stay aligned.
    const int priceWidth = quote.last < 100 ? w / 3 - 18 : w / 3;
    gdi.DrawPriceNumber(nullptr, dc, x + 2, y, price, quote.prevClose, priceDecimals, priceWidth, 0);
    // An index level holds hundreds, so the factor 100 restores the amount.
    const char* volume = isIndex ? FormatAmountShort(static_cast<float>(l.volume) * 100.0f) : FormatVolume(l.volume);
    gdi.TextOutRightF(nullptr, dc, x + w / 3 - 4, y, SchemeColour(kSlotVolume), w / 3, "%s", volume);
    if (largest > 0 && l.volume > 0) {
        const int barX = x + (big ? 2 * w / 3 + 8 : 2 * w / 3 - 2);
        // The busiest level fills a third of the row: with w = 180, 300 of a largest 1200 gives 15
        // pixels. The product is formed in double because volume times width could overflow an
        // int.
        const int length = static_cast<int>(static_cast<double>(l.volume) * (w / 3) / largest);
        if (length > 0)
            dc->FillSolidRect(barX, y + (big ? 4 : 3), length, 10, FjbPriceColour(price, quote.prevClose));
    }
    // An index has no bought side, so its ratio is left out.
    if (big && !isIndex)
        gdi.TextOutRightF(nullptr, dc, x + w - 12, y, SchemeColour(kSlotChartText), w / 3, "%5.2f", l.ratio);
}

void CFjbUnit::DrawBig(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int width = clientRect.right, height = clientRect.bottom;
    const int w = QuoteWidth();
    // The name is in the display script already; only the caption is converted.
    char title[64];
    std::snprintf(title, sizeof title, "%6.6s %8.16s   %s", stock->code, stock->name, ConvertText("分价表"));
    SIZE e{};
    gdi.TextOutF(&e, dc, 18, 3, SchemeColour(kSlotTitle), "%s", title);
    gdi.TextOutF(nullptr, dc, 18 + e.cx + 42, 3, SchemeColour(28), "%s",
                 ConvertText("  Up/PageUp:上翻 Down/PageDown:下翻"));
    // Each column needs w + 58 pixels: a width of 800 with w = 180 gives 3 columns, each 266 wide.
    // A narrower window still gets one.
    const int columns = std::max(1, width / (w + 58));
    const int columnWidth = (width - 1) / columns;
    // The title and headings take 52 pixels; a height of 520 leaves 26 rows.
    const int rowsPerColumn = std::max(0, (height - 52) / kFjbRow);
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(0, 26);
    dc->LineTo(columns * columnWidth, 26);
    dc->MoveTo(0, 48);
    dc->LineTo(columns * columnWidth, 48);
    for (int c = 1; c <= columns; ++c) {
        dc->MoveTo(c * columnWidth, 26);
        dc->LineTo(c * columnWidth, height);
    }
    dc->SelectObject(old);
    const COLORREF head = SchemeColour(kSlotChartText);
    for (int c = 0; c < columns; ++c) {
        const int x = c * columnWidth;
        gdi.TextOutRightF(nullptr, dc, x + 2, 28, head, quote.last < 100 ? w / 3 - 18 : w / 3, "%s", ConvertText("价格"));
        gdi.TextOutRightF(nullptr, dc, x + w / 3 - 4, 28, head, w / 3 + 5, "%s",
                          ConvertText(isIndex ? "成交额" : "成交量"));
        gdi.TextOutF(nullptr, dc, x + 2 * w / 3 + 8, 28, head, "%s", ConvertText("比例"));
        if (!isIndex)
            gdi.TextOutF(nullptr, dc, x + w - 5, 28, head, "%s", ConvertText("竞买率%"));
    }
    // Fit needs the capacity worked out above and must run before the loop reads first and last.
    paging.Fit(columns * rowsPerColumn);
    const int count = static_cast<int>(levels.size());
    for (int i = paging.first; i <= paging.last && i < count; ++i) {
        const int at = i - paging.first;
        // A window too low for one row would otherwise divide by zero below.
        if (rowsPerColumn <= 0)
            break;
        // Columns fill from top to bottom: with 26 rows, entry 30 goes to column 1, row 4.
        const int c = at / rowsPerColumn, r = at % rowsPerColumn;
        if (c >= columns)
            break;
        DrawRow(dc, levels[static_cast<size_t>(i)], c * columnWidth, 52 + r * kFjbRow, w, true);
    }
}

// Rows start 2 pixels down without title or headings, so a height of 200 holds 11. As in DrawBig,
// the test against count keeps the loop inside the levels whatever range paging holds.
void CFjbUnit::DrawCompact(CDC* dc)
{
    const int w = QuoteWidth();
    const int rows = std::max(0, (clientRect.bottom - 2) / kFjbRow);
    paging.Fit(rows);
    const int count = static_cast<int>(levels.size());
    for (int i = paging.first; i <= paging.last && i < count; ++i)
        DrawRow(dc, levels[static_cast<size_t>(i)], 0, 2 + (i - paging.first) * kFjbRow, w, false);
}
