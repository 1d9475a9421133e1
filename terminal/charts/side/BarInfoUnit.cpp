// The bar-information unit: the rows of the chosen bar and their painting.

#include "terminal/charts/side/BarInfoUnit.h"

#include "terminal/charts/side/SideUnits.h"

#include "terminal/charts/kline/FxtUnit.h"
#include "terminal/market/BaseInfoStore.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/StockDataStore.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <cstdio>
#include <new>

namespace {

// Takes a format with exactly one floating-point conversion, and cuts a result longer than 63
// characters to fit the buffer.
std::string BarInfoText(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

CBarInfoUnit::CBarInfoUnit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::Background;
    paintReset = PaintReset::Plain;
}

CBarInfoUnit::~CBarInfoUnit() = default;

CUnit* MakeBarInfoUnit(const UnitCreateInfo& info) { return new (std::nothrow) CBarInfoUnit(&info); }

// Sets both figures from the record first, so they hold usable values even without a base-info
// store; the store may then replace them with those of the date. Without a security the earlier
// figures stay.
void CBarInfoUnit::LoadCapital()
{
    if (!stock)
        return;
    const int32_t date = historyDate ? historyDate : TableState().dataDate;
    tradableShares = stock->tradableShares;
    totalShares = stock->finance[FIN_ZGB];
    if (CBaseInfoStore* info = GetBaseInfoStore(StockStore()))
        info->GetCapitalAtDate(stock, date, &tradableShares, &totalShares, stock->tradableShares,
                               stock->finance[FIN_ZGB]);
}

// Builds the rows top to bottom with fixed y positions. A row whose figure can't be given keeps
// its label and gets an empty value, so the rows below don't move. The capital rows use what
// LoadCapital last stored, so that must have run for the current security.
std::vector<BarInfoRow> CBarInfoUnit::Rows(const KLineBar& bar, float reference) const
{
    std::vector<BarInfoRow> rows;
    if (!stock)
        return rows;
    // One or three decimals on request, two for any other setting.
    const char* price = priceDecimals == 1 ? "%9.1f" : priceDecimals == 3 ? "%9.3f" : "%9.2f";
    rows.push_back({"开盘价", 5, BarInfoText(price, bar.open)});
    rows.push_back({"最高价", 25, BarInfoText(price, bar.high)});
    rows.push_back({"最低价", 45, BarInfoText(price, bar.low)});
    rows.push_back({"收盘价", 65, BarInfoText(price, bar.close)});
    std::string volume;
    // An index shows no volume. A security not traded in lots shows the raw count, others whole
    // lots with the remainder dropped: 1250 shares at a lot size of 100 give 12手.
    if (!isIndex) {
        char text[64];
        if (!IsLotTraded(market, stock))
            std::snprintf(text, sizeof text, "%u", bar.volume);
        else if (stock->lotSize >= 1)
            std::snprintf(text, sizeof text, "%u手", static_cast<unsigned>(bar.volume / stock->lotSize));
        else
            text[0] = 0; // no hand size: no lots to show
        volume = ConvertText(text);
    }
    rows.push_back({"成交量", 85, volume});
    rows.push_back({"成交额", 105, FormatAmountF(bar.amount)});
    rows.push_back({nullptr, 125, {}});
    // Without a previous close the three change rows stay blank, which also keeps the divisions
    // below from a zero divisor. With a reference of 10.00, a close of 10.50, a high of 10.80 and
    // a low of 10.20, they show 0.50, 5.00% and 6.00%.
    const bool change = reference > 0.0001f;
    rows.push_back({"涨跌", 128, change ? BarInfoText(price, bar.close - reference) : std::string()});
    rows.push_back({"涨幅", 148, change ? BarInfoText("%6.2f%%", (bar.close - reference) * 100 / reference) : ""});
    rows.push_back({"振幅", 168, change ? BarInfoText("%6.2f%%", (bar.high - bar.low) * 100 / reference) : ""});
    if (isExtended)
        return rows;
    rows.push_back({nullptr, 188, {}});
    std::string turnover, total, tradable;
    if (tradableShares > 1) {
        // The tradable shares count in units of 10,000, so the percentage is traded * 100 /
        // (tradable * 10000), shortened to one factor of 100: 5,000,000 shares traded of 10,000
        // units give 5.00%. A warrant's volume is multiplied by the lot size first.
        const double traded = kind.warrant ? double(bar.volume) * stock->lotSize : double(bar.volume);
        turnover = BarInfoText("%6.2f%%", traded / (double(tradableShares) * 100));
        total = FormatWanUnits(static_cast<int>(totalShares));
    }
    if (totalShares * 10 > 1)
        tradable = FormatWanUnits(static_cast<int>(tradableShares));
    rows.push_back({"换手率", 192, turnover});
    rows.push_back({"总股本", 212, total});
    rows.push_back({"流通股", 232, tradable});
    if (isIndex) {
        rows.push_back({nullptr, 252, {}});
        // One field packs both counts, rising in the low 16 bits and falling in the high 16:
        // 0x00C80190 reads as 400 rising and 200 falling.
        rows.push_back({"涨家数", 256, std::to_string(bar.extra & 0xFFFF)});
        rows.push_back({"跌家数", 276, std::to_string(bar.extra >> 16)});
    }
    return rows;
}

bool CBarInfoUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

int CBarInfoUnit::OnReset(uint32_t)
{
    LoadCapital();
    return 1;
}

// Reads the shared day record at paint time, so a newly chosen bar shows with the next paint,
// while the capital figures change only with a reset.
void CBarInfoUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) {
        CGdiResourceSet& gdi = GdiResources();
        const int w = clientRect.right, h = clientRect.bottom;
        DrawLeftAndBottomLines(dc, *this);
        CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
        CPen* oldPen = dc->SelectObject(&pen);
        if (h >= 20) {
            CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
            dc->SetBkMode(TRANSPARENT);
            const COLORREF text = SchemeColour(kSlotChartText);
            const FxtDayShare& share = FxtDayShared();
            for (const BarInfoRow& r : Rows(share.dayBar, share.previousClose)) {
                if (!r.label) {
                    DrawLine(dc, 0, r.y, w, r.y);
                    continue;
                }
                // Texts go through "%s" and never serve as the format themselves, since the
                // percentage values contain a '%'.
                gdi.TextOutF(nullptr, dc, 10, r.y, text, "%s", ConvertText(r.label));
                if (!r.value.empty())
                    gdi.TextOutRightF(nullptr, dc, w / 2, r.y, text, w / 2 - 10, "%s", r.value.c_str());
            }
            if (oldFont)
                gdi.RestoreFont(dc, oldFont);
        }
        // The local pen must leave the device context before its destructor runs at the end of the
        // lambda.
        dc->SelectObject(oldPen);
    });
}
