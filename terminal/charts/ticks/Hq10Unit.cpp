// The ten-level bid/ask unit: the snapshot from the quote and its Level-2
// extension, the three reference books, and the bar and table modes.

#include "terminal/charts/ticks/Hq10Unit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/charts/ticks/TickListUnit.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr int kHq10RowHeight = 18;
// Prices below this count as absent, and two prices closer than this count as equal.
constexpr float kHq10Tick = 0.0001f;

// Asks run downwards from level 10 at y = 1 to level 1 at y = 163, so the best ask sits just above
// the dividing line and the best bid, at y = 182, just below it.
int AskRowY(int level) { return 1 + kHq10RowHeight * (10 - level); }
int BidRowY(int level) { return 182 + kHq10RowHeight * (level - 1); }

// True when the best ask and the best bid differ. A book whose two first prices coincide, or are
// both zero, fails the test; strict decides only the case of a gap of exactly one tick constant.
bool Continuous(const TenLevelSnapshot& s, bool strict)
{
    const float gap = std::fabs(s.askPrice[0] - s.bidPrice[0]);
    return strict ? gap > kHq10Tick : gap >= kHq10Tick;
}

// Compares prices and volumes byte for byte; averages, totals and the last price play no part, so
// a change in those alone does not count as a new book.
bool SameLevels(const TenLevelSnapshot& a, const TenLevelSnapshot& b)
{
    return std::memcmp(a.bidPrice, b.bidPrice, sizeof a.bidPrice) == 0 &&
           std::memcmp(a.bidVolume, b.bidVolume, sizeof a.bidVolume) == 0 &&
           std::memcmp(a.askPrice, b.askPrice, sizeof a.askPrice) == 0 &&
           std::memcmp(a.askVolume, b.askVolume, sizeof a.askVolume) == 0;
}

const char* const kAskLabels[10] = {"卖一", "卖二", "卖三", "卖四", "卖五", "卖六", "卖七", "卖八", "卖九", "卖十"};
const char* const kBidLabels[10] = {"买一", "买二", "买三", "买四", "买五", "买六", "买七", "买八", "买九", "买十"};

} // namespace


CHq10Unit::CHq10Unit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::Background;
    paintReset = PaintReset::Carried;
}
CHq10Unit::~CHq10Unit() = default;

CUnit* MakeHq10Unit(const UnitCreateInfo& info) { return new (std::nothrow) CHq10Unit(&info); }

// Scales a volume to pixels from the bar's left edge at x = 50: volume 500 against reference 1000
// with span 100 ends at 100. The product is taken in 64 bits because volume times span can exceed
// 32, and the reference is raised to at least 1 to keep the division defined.
int CHq10Unit::BarEnd(int32_t volume, int span, int32_t reference)
{
    const int64_t r = std::max<int32_t>(reference, 1);
    return static_cast<int>(static_cast<int64_t>(volume) * span / r) + 50;
}

bool CHq10Unit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

// Goes through the message handler so that the loaded test there also holds for refreshes.
bool CHq10Unit::OnRefreshed(int16_t)
{
    ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return true;
}

int CHq10Unit::OnReply(int sub)
{
    if (sub == 0) {
        // Set before the reply is decoded; from here on the reread message is obeyed. The second
        // argument below sends nothing, since a reply takes the first branch in RequestQuote.
        loaded = 1;
        RequestQuote(1, 1);
    }
    PaintUnit();
    return 1;
}

int CHq10Unit::OnReset(uint32_t word)
{
    // Rereads are ignored from here until reply 0 arrives. Only a zero word lets the request go
    // out; any other value just rebuilds the snapshot from the store.
    loaded = 0;
    RequestQuote(0, word == 0 ? 1 : 0);
    return 1;
}

int CHq10Unit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_MOUSEMOVE:
    case UM_LBUTTONDOWN:
    case UM_LBUTTONDBLCLK:
        return 1;
    case UM_REREAD_QUOTE:
        if (loaded) {
            if (CStockDataStore* store = StockStore())
                store->GetQuote(stock, &quote, &extra);
            BuildLevelSnapshot();
            PaintUnit();
        }
        return 1;
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

// Reads the stored quote first, so the snapshot has data while offline or before a reply. A reply
// is then decoded over the quote only; the extension with levels 6 to 10 keeps what the store
// gave. The snapshot is rebuilt last, on every path.
void CHq10Unit::RequestQuote(int fromReply, int sendRequest)
{
    if (CStockDataStore* store = StockStore())
        store->GetQuote(stock, &quote, &extra);
    CHqProtocol* proto = HqProtocol();
    if (TableState().online && proto) {
        const uint8_t* body = nullptr;
        int length = 0;
        if (fromReply) {
            if (TickReplyBody(0, &body, &length))
                proto->GetStockQuote(body, length, stock, &quote);
        } else if (sendRequest) {
            const QuoteRequest req = BeginRequest(0);
            proto->ReqStockQuote(req, stock);
        }
    }
    BuildLevelSnapshot();
}

// Joins quote and extension into one ten-level book, then decides whether the security is still
// the same. If it is, the reference books stay as they are, so the painters can compare the new
// book with them.
void CHq10Unit::BuildLevelSnapshot()
{
    TenLevelSnapshot s;
    s.prevClose = quote.prevClose;
    s.last = quote.last;
    s.high = quote.high;
    s.low = quote.low;
    for (int k = 0; k < 5; ++k) {
        s.bidPrice[k] = quote.bidPrice[k];
        s.bidVolume[k] = quote.bidVolume[k];
        s.askPrice[k] = quote.askPrice[k];
        s.askVolume[k] = quote.askVolume[k];
        s.bidPrice[k + 5] = extra.bidPrice[k];
        s.bidVolume[k + 5] = extra.bidVolume[k];
        s.askPrice[k + 5] = extra.askPrice[k];
        s.askVolume[k + 5] = extra.askVolume[k];
    }
    s.averageBid = extra.extraPrice[0];
    s.averageAsk = extra.extraPrice[1];
    s.totalBid = extra.extraQuantity[0];
    s.totalAsk = extra.extraQuantity[1];
    current = s;
    // The whole record is compared, so a change in any of its bytes counts as a new security. The
    // flag keeps the zeroed initial record from being taken for a real one.
    if (stock && haveLastRecord && std::memcmp(&lastRecord, stock, sizeof lastRecord) == 0) {
        newSecurity = 0;
        return;
    }
    // All references start equal to the current book; otherwise the first paint would show
    // differences against another security's prices. Mark 2 means neither rise nor fall, and
    // newSecurity silences LevelChange until a later build finds the same record.
    bookA = bookB = summaryC = current;
    std::fill(std::begin(marks), std::end(marks), 2);
    newSecurity = 1;
    if (stock) {
        std::memcpy(&lastRecord, stock, sizeof lastRecord);
        haveLastRecord = true;
    }
}

// Looks the price up anywhere in the older book rather than at the same level, because a price
// moves between levels as the book shifts. If 10.02 held 300 at level 2 and now holds 500 at level
// 1, the text is "+200". The slot is written only when the result is true, so the caller must
// preset it.
bool CHq10Unit::LevelChange(bool ask, int level, char* text, int size, int* slot) const
{
    if (!text || size <= 0)
        return false;
    text[0] = 0;
    if (newSecurity || level < 1 || level > 10)
        return false;
    const float* prices = ask ? current.askPrice : current.bidPrice;
    const int32_t* volumes = ask ? current.askVolume : current.bidVolume;
    const float* oldPrices = ask ? bookB.askPrice : bookB.bidPrice;
    const int32_t* oldVolumes = ask ? bookB.askVolume : bookB.bidVolume;
    const float price = prices[level - 1];
    const int32_t volume = volumes[level - 1];
    // An empty level has no change, and an older book whose best prices coincide is no basis for a
    // comparison.
    if (price < kHq10Tick || !Continuous(bookB, false))
        return false;
    for (int k = 0; k < 10; ++k) {
        if (std::fabs(oldPrices[k] - price) < kHq10Tick) {
            // Widened to 64 bits so that the difference of two 32-bit volumes cannot overflow.
            const int64_t diff = static_cast<int64_t>(volume) - oldVolumes[k];
            if (diff == 0)
                return false;
            std::snprintf(text, static_cast<size_t>(size), diff > 0 ? "+%llu" : "-%llu",
                          static_cast<unsigned long long>(diff > 0 ? diff : -diff));
            *slot = diff > 0 ? kSlotRising : kSlotFallingText;
            return true;
        }
    }
    // The price was not in the older book, so its whole volume counts as added, provided the
    // current best prices really stand apart.
    if (!Continuous(current, true))
        return false;
    std::snprintf(text, static_cast<size_t>(size), "+%u", static_cast<unsigned>(volume));
    *slot = kSlotRising;
    return true;
}

void CHq10Unit::PaintUnit()
{
    PaintListFrame(*this, [this](CDC* dc) { Paint(dc); });
}

void CHq10Unit::Paint(CDC* dc)
{
    if (!dc || !stock || clientRect.bottom < 20 || isIndex || isExtended)
        return;
    // With all five figures near zero there is nothing to show: the painters then draw labels and
    // lines but no numbers.
    noData = current.last + current.high + current.low + current.bidPrice[0] + current.askPrice[0] < kHq10Tick ? 1 : 0;
    const int W = clientRect.right;
    const bool bars = UserSettings().PillarBSChart != 0;
    CGdiResourceSet& gdi = GdiResources();
    // Before the resources are built there is no pen to select; the lines then use whatever pen
    // the context holds.
    CPen* oldPen = gdi.IsBuilt() ? gdi.SelectPen(dc, 0) : nullptr;
    DrawLine(dc, 0, bars ? 181 : 180, W, bars ? 181 : 180);
    DrawLine(dc, 0, 361, W, 361);
    DrawLine(dc, 0, clientRect.bottom - 1, W, clientRect.bottom - 1);
    if (oldPen)
        gdi.RestorePen(dc, oldPen);
    if (bars)
        PaintBars(dc);
    else
        PaintTable(dc);
    PaintSummary(dc);
}

void CHq10Unit::PaintBars(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int W = clientRect.right;
    const bool ferrow = UnitFrame::Get() && UnitFrame::Get()->FerrowStyle() != 0;
    // Both sides share one scale, the largest volume of all twenty levels, so ask and bid bars can
    // be compared by length. Starting at 1 covers an empty book.
    int32_t reference = 1;
    for (int k = 0; k < 10; ++k)
        reference = std::max({reference, current.askVolume[k], current.bidVolume[k]});
    // Keeps room for the number right of the longest bar, more once volumes reach six digits. With
    // W = 200 and a small reference the span is 133 - 32 = 101, and the longest bar ends at 151.
    const int span = 2 * W / 3 - (reference > 99999 ? 50 : 32);
    if (noData)
        return;
    for (int side = 0; side < 2; ++side) {
        const bool ask = side == 0;
        for (int level = 1; level <= 10; ++level) {
            const int y = ask ? AskRowY(level) : BidRowY(level);
            const float price = ask ? current.askPrice[level - 1] : current.bidPrice[level - 1];
            const int32_t volume = ask ? current.askVolume[level - 1] : current.bidVolume[level - 1];
            if (price >= kHq10Tick) {
                if (ferrow)
                    gdi.DrawNumber(nullptr, dc, 3, y, SchemeColour(ask ? kSlotFallingText : kSlotRising), price,
                                   priceDecimals, 42, 0);
                else
                    gdi.DrawPriceNumber(nullptr, dc, 3, y, price, current.prevClose, priceDecimals, 42, 0);
            }
            if (volume <= 0)
                continue;
            const int end = BarEnd(volume, span, reference);
            const bool above = price > current.prevClose + 0.00001f;
            // In the Ferrow style the side alone picks the brush, falling for asks and rising for
            // bids; otherwise the price against the previous close does.
            const bool upBrush = ask ? (!ferrow && above) : (ferrow || above);
            gdi.FillBar(dc, 50, y + 6, end, y + 9, upBrush ? 0 : 4);
            gdi.TextOutF(nullptr, dc, end + 3, y, SchemeColour(kSlotVolume), "%9u", static_cast<unsigned>(volume));
        }
    }
}

void CHq10Unit::PaintTable(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int W = clientRect.right;
    // P and K are the left edge and width of the price column, V the left edge of the last column:
    // W = 200 gives 32, 63 and 133.
    const int P = W / 6 - 1, K = W / 3 - 3, V = 2 * W / 3;
    const bool showChange = UserSettings().ShowMmpChg != 0;
    // bookA is the newest distinct book and bookB the one before it. Shifting only when the levels
    // differ keeps the last changes on screen through repaints of an unchanged book; shifting on
    // every paint would make both equal and erase them.
    if (!SameLevels(current, bookA)) {
        bookB = bookA;
        bookA = current;
    }
    for (int side = 0; side < 2; ++side) {
        const bool ask = side == 0;
        for (int level = 1; level <= 10; ++level) {
            const int y = ask ? AskRowY(level) : BidRowY(level);
            gdi.TextOutF(nullptr, dc, 3, y, SchemeColour(kSlotChartText), "%s",
                         ConvertText(ask ? kAskLabels[level - 1] : kBidLabels[level - 1]));
            if (noData)
                continue;
            const float price = ask ? current.askPrice[level - 1] : current.bidPrice[level - 1];
            const int32_t volume = ask ? current.askVolume[level - 1] : current.bidVolume[level - 1];
            if (price >= kHq10Tick)
                gdi.DrawPriceNumber(nullptr, dc, P, y, price, current.prevClose, priceDecimals, K, 0);
            DrawAverageIcon(dc, ask, level, P + K + 4, y);
            if (volume <= 0)
                continue;
            // Without the change column the volume takes the last column; with it, the volume
            // moves left to 4W/9 and the change text gets the last column.
            if (!showChange) {
                gdi.TextOutRightF(nullptr, dc, V, y, SchemeColour(kSlotVolume), K, "%9u", static_cast<unsigned>(volume));
                continue;
            }
            gdi.TextOutRightF(nullptr, dc, 4 * W / 9, y, SchemeColour(kSlotVolume), K, "%9u",
                              static_cast<unsigned>(volume));
            char text[32];
            int slot = kSlotVolume;
            if (LevelChange(ask, level, text, sizeof text, &slot)) {
                CFont* old = gdi.IsBuilt() ? gdi.SelectFont(dc, 1) : nullptr;
                gdi.TextOutRightF(nullptr, dc, V, y, SchemeColour(slot), K, "%s", text);
                if (old)
                    gdi.RestoreFont(dc, old);
            }
            bookA = current;
        }
    }
}

// Compares the averages and totals with those of the previous paint and keeps the direction in
// marks: 0 risen, 1 fallen, 2 not known yet. An unchanged figure leaves its mark alone, so the
// last direction stays visible.
void CHq10Unit::PaintSummary(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    const int W = clientRect.right;
    const int P = W / 6 - 1, K = W / 3 - 3, V = 2 * W / 3;
    const auto priceMark = [](float now, float before, int* mark) {
        // A missing earlier figure sets no mark; otherwise the first value to arrive would look
        // like a rise.
        if (before <= 0)
            return;
        if (now > before + kHq10Tick)
            *mark = 0;
        else if (now < before - kHq10Tick)
            *mark = 1;
    };
    const auto volumeMark = [](int32_t now, int32_t before, int* mark) {
        if (before <= 0)
            return;
        if (now > before)
            *mark = 0;
        else if (now < before)
            *mark = 1;
    };
    priceMark(current.averageBid, summaryC.averageBid, &marks[0]);
    priceMark(current.averageAsk, summaryC.averageAsk, &marks[1]);
    volumeMark(current.totalBid, summaryC.totalBid, &marks[2]);
    volumeMark(current.totalAsk, summaryC.totalAsk, &marks[3]);
    // Must follow the four comparisons, which would otherwise compare the current book with
    // itself.
    summaryC = current;
    const COLORREF text = SchemeColour(kSlotChartText);
    for (int row = 0; row < 2; ++row) {
        const bool ask = row == 0;
        const int y = ask ? 363 : 381;
        gdi.TextOutF(nullptr, dc, 3, y, text, "%s", ConvertText(ask ? "卖均" : "买均"));
        const int mark = marks[ask ? 1 : 0];
        if (mark != 2)
            DrawIcon(dc, mark == 0 ? 730 : 9112, 35, y + 2);
        gdi.TextOutF(nullptr, dc, W / 2 + 3, y, text, "%s", ConvertText(ask ? "总卖" : "总买"));
        if (noData)
            continue;
        const float average = ask ? current.averageAsk : current.averageBid;
        const int32_t total = ask ? current.totalAsk : current.totalBid;
        if (average > 0)
            gdi.DrawPriceNumber(nullptr, dc, P, y, average, current.prevClose, priceDecimals, K, 0);
        if (total > 0)
            gdi.DrawVolumeText(nullptr, dc, V, y, marks[ask ? 3 : 2], K, total);
    }
}

void CHq10Unit::DrawAverageIcon(CDC* dc, bool ask, int level, int x, int y)
{
    const float average = ask ? current.averageAsk : current.averageBid;
    const float* prices = ask ? current.askPrice : current.bidPrice;
    const float price = prices[level - 1];
    if (average < kHq10Tick)
        return;
    // The average falls on this level's price, so the mark goes beside it.
    if (std::fabs(price - average) < kHq10Tick) {
        DrawIcon(dc, ask ? 9115 : 731, x, y);
        return;
    }
    // An average beyond the visible levels is marked once, on the outermost row.
    if (level != 10)
        return;
    // The limit extends the visible range by its own width. Asks from 10.01 to 10.10 put it at
    // 10.19: an average of 10.15 gets the near mark and 10.30 the far one. Bids mirror this
    // downwards.
    if (ask && average > price)
        DrawIcon(dc, average < 2 * prices[9] - prices[0] ? 9116 : 9117, x, y);
    else if (!ask && average < price)
        DrawIcon(dc, average > 2 * prices[9] - prices[0] ? 9113 : 9114, x, y);
}

void CHq10Unit::DrawIcon(CDC* dc, int id, int x, int y)
{
    // The application's 32 x 32 marks are not part of this build: a small
    // triangle in the mark's sense stands in (up for rises and asks above,
    // down for falls).
    const bool up = id == 730 || id == 9115 || id == 9116 || id == 9117;
    const COLORREF colour = SchemeColour(up ? kSlotRising : kSlotFallingText);
    // Four rows, 8, 6, 4 and 2 pixels wide, are stacked upwards from y + 10 or downwards from y +
    // 4.
    for (int i = 0; i < 4; ++i) {
        const int row = up ? y + 10 - i : y + 4 + i;
        GdiResources().FillSolid(dc, x + i, row, x + 8 - i, row + 1, colour);
    }
}
