// The daily report: loading, paging and the table.

#include "terminal/charts/side/KListUnit.h"

#include "terminal/charts/side/SideUnits.h"

#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/HistoryFile.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"
#include "platform/wnd/Messages.h"
#include "platform/wnd/Wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Shows a security's day bars as a table that pages from the newest day backwards. A reset clears
// the bars and asks for the series, and the reply clears them again and fills them from the link
// or, offline, from the history file. The page hangs on its last bar: painting works out the page
// size and the first bar from it, and the keys then move that last bar using the figures the
// latest paint left behind.
constexpr int kKListGroupWidth = 700;
constexpr int kKListFirstRow = 51;
constexpr int kKListRowHeight = 21;
constexpr int kKListGridLevelSlot = 28;
constexpr int kKListGridVolumeSlot = 30;

const char* const kKListCaptions[11] = {"时间",     "开盘",     "最高",   "最低",   "收盘",    "涨跌",
                                        "涨幅(%%)", "振幅(%%)", "成交量", "成交额", "换手(%%)"};
const char* const kKListWeekdays[7] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

// A caption is a format without arguments: its doubled percent shows once.
std::string KListCaption(const char* gbk)
{
    std::string s = ConvertText(gbk);
    // The captions are printed through "%s", which does not fold a doubled percent sign, so it is
    // done here. Searching on from the next position leaves the kept sign alone, so four signs
    // would become two.
    for (size_t at = s.find("%%"); at != std::string::npos; at = s.find("%%", at + 1))
        s.erase(at, 1);
    return s;
}

std::string KListDate(int32_t date)
{
    char text[64];
    // The date is packed as decimal digits: 20240315 splits into 2024, 03 and 15. The clamp keeps
    // the weekday inside the table of seven names whatever GetWeekday returns.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d,%s", date / 10000, date / 100 % 100, date % 100,
                  ConvertText(kKListWeekdays[std::clamp(GetWeekday(date), 0, 6)]));
    return text;
}

} // namespace

// A setting outside 0 to 3 counts as the nearest valid one. The largest result, 560, has to stay
// below kKListMaxBars, because bars are written straight into that buffer.
int KListSeriesLength() { return 140 * (std::clamp(UserSettings().NetCondition, 0, 3) + 1); }

// The buffer gets its full size once and is only refilled later. Decoders write through its raw
// pointer, so it must not shrink.
CKListUnit::CKListUnit(const UnitCreateInfo* info) : CUnit(info), bars(kKListMaxBars)
{
    unboundRule = UnboundRule::Background;
    paintReset = PaintReset::Carried;
    // Esc leaves the enlarged list in every style.
    escapeLeavesZoom = true;
}

CKListUnit::~CKListUnit() = default;

CUnit* MakeKListUnit(const UnitCreateInfo& info) { return new (std::nothrow) CKListUnit(&info); }

// A width of 1404 gives two groups and 1403 gives one; a narrower unit still gets one group, cut
// off at its edge.
int CKListUnit::Groups() const { return std::max(1, (clientRect.right - 4) / kKListGroupWidth); }

int CKListUnit::RowsPerGroup() const { return std::max(0, (clientRect.bottom - kKListFirstRow) / kKListRowHeight); }

// The bars found by whichever source applies are counted in n, and with no source n stays 0, which
// leaves an empty table.
void CKListUnit::Reload(bool fromReply)
{
    std::fill(bars.begin(), bars.end(), KLineBar{});
    held = 0;
    pageRows = 0;
    top = 0;
    const int length = KListSeriesLength();
    const bool online = TableState().online;
    CHqProtocol* proto = HqProtocol();
    int n = 0;
    if (fromReply && online) {
        const uint8_t* body = nullptr;
        int size = 0;
        // The reply's count may pass the buffer: the decoder takes the room.
        if (proto && TickReplyBody(0, &body, &size))
            n = proto->GetKLine(body, size, stock, bars.data(), kKListMaxBars, 4, 0);
    } else if (fromReply) {
        n = ReadHistoryFile(stock, bars.data(), length, 4, 1);
    } else if (online && proto) {
        const QuoteRequest req = BeginRequest(0);
        // Served from the downloaded bars when they are there (their count).
        n = proto->ReqKLine(req, stock, 0, length, 4, 1, bars.data());
        ++requests;
    }
    // The clamp turns a negative count into an empty list and limits a large one to the buffer. An
    // empty list gets bottom -1, so the paint loop draws no row.
    held = std::clamp(n, 0, kKListMaxBars);
    bottom = held - 1;
}

bool CKListUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CKListUnit::OnKey(uint32_t key)
{
    switch (key) {
    // Keys 33 and 38 are PageUp and Up, 34 and 40 PageDown and Down; the arrows move a whole page
    // too.
    case 33: case 38:
        if (top > 0) {
            // The new page ends just above the old one: with top 30 and 20 rows, bottom becomes
            // 29. Near the start it is held at a full page: top 5 gives bottom 19, so bars 0 to 19
            // show.
            bottom = std::max(std::max(top, pageRows) - 1, 0);
            PaintUnit();
        }
        return 1;
    case 34: case 40:
        if (bottom < held - 1) {
            // Stops at the newest bar, so the last page may overlap the one before: of 100 bars,
            // bottom 89 with 20 rows goes to 99 and shows 80 to 99.
            bottom = std::min(held - 1, bottom + pageRows);
            PaintUnit();
        }
        return 1;
    default:
        return -1;
    }
}

int CKListUnit::OnReply(int sub)
{
    if (sub == 0) {
        loaded = 1;
        Reload(true);
    }
    PaintUnit();
    return 1;
}

int CKListUnit::OnReset(uint32_t)
{
    loaded = 0;
    Reload(false);
    return 1;
}

void CKListUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        const int h = clientRect.bottom;
        DrawLeftAndBottomLines(dc, *this);
        // Leaves before a pen or font is selected, so nothing needs restoring.
        if (h < 20)
            return;
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
        CPen* oldPen = dc->SelectObject(&pen);
        CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
        dc->SetBkMode(TRANSPARENT);
        const COLORREF text = SchemeColour(kSlotChartText);

        // Both buffers start zeroed and the copies leave the last byte alone, so the texts end
        // properly even if the stock's fields are full.
        char code[7] = {}, name[sizeof stock->name] = {};
        std::memcpy(code, stock->code, 6);
        std::memcpy(name, stock->name, sizeof name - 1);
        // Names are in the display script already.
        char title[96];
        std::snprintf(title, sizeof title, "%6s %8s   %s", code, name, ConvertText("日线报表"));
        SIZE extent{};
        gdi.TextOutF(&extent, dc, 16, 2, SchemeColour(kSlotTitle), "%s", title);
        gdi.TextOutF(nullptr, dc, 16 + extent.cx + 42, 2, SchemeColour(kKListGridLevelSlot), "%s",
                     ConvertText("Up/PageUp:上翻 Down/PageDown:下翻"));
        DrawLine(dc, 0, 25, kKListGroupWidth + 1, 25);

        // The date takes two units, which is why there is one caption fewer than units. A stock
        // has 12 units of 58 pixels and a date of 116; an index has 11 of 63 and a date of 127,
        // and drops turnover.
        const int groups = Groups(), d = Columns(), unit = kKListGroupWidth / d, dateWidth = 1400 / d;
        for (int k = 0; k < groups; ++k) {
            const int x = kKListGroupWidth * k;
            DrawLine(dc, x + dateWidth, 25, x + dateWidth, h);
            for (int m = 1; m <= d - 3; ++m) {
                // Multiplying before dividing keeps rounding from adding up: the fifth step of 12
                // is 291 pixels, while five units of 58 make 290.
                const int at = x + m * kKListGroupWidth / d + dateWidth - 2;
                DrawLine(dc, at, 25, at, h);
            }
            DrawLine(dc, x + kKListGroupWidth, 27, x + kKListGroupWidth, h);
            int cx = x + 4;
            for (int c = 0; c < d - 1; ++c) {
                gdi.TextOutF(nullptr, dc, cx, 27, text, "%s", KListCaption(kKListCaptions[c]).c_str());
                cx += c == 0 ? 2 * unit : unit;
            }
        }
        DrawLine(dc, 0, 47, kKListGroupWidth + 1, 47);

        const int rows = RowsPerGroup();
        pageRows = rows * groups;
        // Bottom 99 with 40 rows gives top 60. OnKey reads both figures, so they must be current
        // after each paint.
        top = std::max(0, bottom - pageRows + 1);
        for (int i = top; rows > 0 && i <= bottom && i < held; ++i) {
            const int j = i - top, x = kKListGroupWidth * (j / rows), y = kKListFirstRow + kKListRowHeight * (j % rows);
            const KLineBar& b = bars[static_cast<size_t>(i)];
            // Taken from the whole series, not the page, so the first row of a page still gets its
            // change. The oldest bar has no predecessor: its prices are coloured against its own
            // open.
            const float previous = i > 0 ? bars[static_cast<size_t>(i - 1)].close : 0.0f;
            const float reference = i > 0 ? previous : b.open;
            const int p = x + dateWidth + 4;
            gdi.TextOutF(nullptr, dc, x + 6, y, text, "%s", KListDate(b.date).c_str());
            const float prices[4] = {b.open, b.high, b.low, b.close};
            for (int c = 0; c < 4; ++c)
                gdi.DrawPriceNumber(nullptr, dc, p + c * unit, y, prices[c], reference, priceDecimals, 0, 0);
            // With a previous close of 10, a close of 10.3, a high of 10.5 and a low of 9.9, the
            // change is 0.3, or 3 percent, and the amplitude 6 percent.
            if (previous > 0.0001f) {
                gdi.DrawPriceNumber(nullptr, dc, p + 4 * unit, y, b.close - previous, 0, priceDecimals, 0, 0);
                gdi.DrawPriceNumber(nullptr, dc, p + 5 * unit, y, (b.close - previous) * 100 / previous, 0,
                                    priceDecimals, 0, 0);
                gdi.DrawPriceNumber(nullptr, dc, p + 6 * unit, y, (b.high - b.low) * 100 / previous, 0, priceDecimals,
                                    0, 0);
            }
            // A hand size or amount unit of 0 leaves its value out.
            if (stock->lotSize > 0)
                gdi.TextOutF(nullptr, dc, p + 7 * unit, y, SchemeColour(kKListGridVolumeSlot), "%s",
                             FormatAmountShort(static_cast<float>(b.volume / stock->lotSize)));
            if (stock->amountMultiplier > 0)
                gdi.TextOutF(nullptr, dc, p + 8 * unit, y, text, "%s",
                             FormatAmountShort(b.amount / stock->amountMultiplier));
            if (!isIndex && stock->tradableShares > 1) {
                // A warrant's volume is multiplied by its lot size first. Example: 5000000 traded
                // against a tradableShares of 10000 prints 5.00.
                const double traded = kind.warrant ? double(b.volume) * stock->lotSize : double(b.volume);
                gdi.TextOutF(nullptr, dc, p + 9 * unit, y, text, "%6.2f",
                             traded / (double(stock->tradableShares) * 100));
            }
            DrawLine(dc, 0, y + 20, x + kKListGroupWidth, y + 20);
        }
        if (oldFont)
            gdi.RestoreFont(dc, oldFont);
        dc->SelectObject(oldPen);
    });
}
