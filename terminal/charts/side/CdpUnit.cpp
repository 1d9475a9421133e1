// The CDP and market statistics panel: the request, the levels, the market
// totals and the painting.

#include "terminal/charts/side/CdpUnit.h"

#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/StockKind.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Shows one bound security's figures in a side panel, read from the quote store and the link and
// painted through an off-screen bitmap. A reset clears the old state and runs Recompute, which
// rereads the quote and extra record and may send the supplement request; the reply sets loaded
// and runs Recompute again to parse it. Later quote refreshes take a shorter path through
// UM_REREAD_QUOTE, which rereads the quote and repaints once loaded is set. Draw works purely from
// the stored fields and the stock record, choosing the Hong Kong rows, the futures quick code, the
// index totals or the price levels.
void CdpLabel(CDC* dc, int y, const char* gbk)
{
    GdiResources().TextOutF(nullptr, dc, 3, y, SchemeColour(kSlotChartText), "%s", ConvertText(gbk));
}

// The bytes are copied out because fields sit at unaligned offsets such as 85 and 89, where a
// direct float read would be undefined. NaN and infinity become 0, so callers can format and
// compare the result without further checks.
float CdpExtraFloat(const uint8_t* extra, size_t at)
{
    float v;
    std::memcpy(&v, extra + at, sizeof v);
    return std::isfinite(v) ? v : 0.0f;
}

void CdpLine(CDC* dc, int y, int w)
{
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(0, y);
    dc->LineTo(w, y);
    // The old pen goes back before pen is destroyed at the end of the scope, since a GDI object
    // must not be deleted while it is selected.
    dc->SelectObject(old);
}

} // namespace

// A null stock gives false, so callers need no check of their own.
bool ShowsCdpHongKongRows(const StockRecord* stock)
{
    return stock && stock->category == 2 && stock->market >= 31 && stock->market <= 33;
}

// The value rows keep pointers into out->texts, so the three texts are filled before the first add
// call and must not change while the rows are in use. For the same reason the rows must not
// outlive *out. A null extra is read as a zeroed record.
void BuildCdpHongKongRows(const uint8_t* extra, CdpHongKongRows* out)
{
    if (!out)
        return;
    out->rows.clear();
    // It has the full 140 bytes of the real record, so the offsets read below stay in bounds in
    // the null case too.
    static const uint8_t kZero[140] = {};
    const uint8_t* x = extra ? extra : kZero;
    char text[64];
    // The two spread values stand side by side before the unit field.
    std::snprintf(text, sizeof text, "%.3f/%.3f", CdpExtraFloat(x, 85), CdpExtraFloat(x, 89));
    out->texts[0] = text;
    // Already display text: drawn beside the rows, not converted again.
    out->texts[1] = FormatAmountF(CdpExtraFloat(x, 12));
    // The expiry date is text of its 37-byte field, not always terminated.
    out->texts[2].assign(reinterpret_cast<const char*>(x + 48), strnlen(reinterpret_cast<const char*>(x + 48), 37));
    // Each call appends two entries, the label and then its value with rightCell set, so the
    // eleven calls below give 22 entries. Fields an entry does not use carry the no-value markers
    // instead of 0, which would be a real figure.
    auto add = [out](const char* label, uint8_t kind, float fvalue, int32_t value, const char* textValue) {
        PanelFieldRow l{};
        std::strncpy(l.label, label, sizeof l.label);
        l.kind = 14;
        l.value = NoValueInt();
        l.fvalue = NoValueFloat();
        out->rows.push_back(l);
        PanelFieldRow v{};
        v.kind = kind;
        v.rightCell = 1;
        v.value = value;
        v.fvalue = fvalue;
        v.text = textValue;
        out->rows.push_back(v);
    };
    const int32_t none = NoValueInt();
    const float noFloat = NoValueFloat();
    const float volume = CdpExtraFloat(x, 28);
    // Casting a float outside the int range is undefined, so the volume is limited first. The
    // constant rounds up to 2147483648 as a float; the next smaller float, 2147483520, still fits.
    // Zero and negative volumes give 0.
    const int32_t referenceVolume =
        volume >= 2147483647.0f ? 2147483647 : volume > 0 ? static_cast<int32_t>(volume) : 0;
    add("买卖差价", 11, noFloat, none, out->texts[0].c_str());
    add("参考价", 1, CdpExtraFloat(x, 24), none, nullptr);
    add("参考量", 4, noFloat, referenceVolume, nullptr);
    // This value entry has no content: DrawHongKong writes texts[1] over it. It is the fourth row,
    // index 3, and moving it means changing kValueLine there too.
    add("市值", 14, noFloat, none, nullptr);
    add("收益率", 9, CdpExtraFloat(x, 8), none, nullptr);
    add("市盈", 8, CdpExtraFloat(x, 4), none, nullptr);
    add("溢价", 1, CdpExtraFloat(x, 32), none, nullptr);
    add("贡杆比率", 8, CdpExtraFloat(x, 36), none, nullptr);
    add("行使价", 1, CdpExtraFloat(x, 40), none, nullptr);
    add("换购比率", 8, CdpExtraFloat(x, 44), none, nullptr);
    add("到期日", 11, noFloat, none, out->texts[2].c_str());
}

CUnit* MakeCdpUnit(const UnitCreateInfo& info) { return new (std::nothrow) CCdpUnit(&info); }

CCdpUnit::CCdpUnit(const UnitCreateInfo* info) : CUnit(info)
{
    unboundRule = UnboundRule::PaintOnly;
    paintReset = PaintReset::Plain;
}

CCdpUnit::~CCdpUnit() = default;

// The order matters: the quote is reread first because the limit prices are derived from its
// prevClose. A null stock leaves all fields as they were.
void CCdpUnit::Recompute(bool fromReply, bool mayRequest)
{
    if (!stock)
        return;
    if (CStockDataStore* store = StockStore())
        store->GetQuote(stock, &quote, nullptr, reinterpret_cast<ExtQuoteSupplement*>(extra));
    noLastPrice = quote.last < 0.0001f ? 1 : 0;
    // The totals are computed here from local data, before the online check, so an index gets them
    // offline too. The CSI 300 kind asks for 2 in place of its own market number.
    if (isIndex)
        totals = ComputeMarketTotals(kind.csi300 ? 2 : market);
    // Offline, the quote and totals are already refreshed, but neither the request nor the limit
    // prices below are reached.
    if (!TableState().online)
        return;
    CHqProtocol* proto = HqProtocol();
    if (fromReply) {
        const uint8_t* body = nullptr;
        int length = 0;
        if (proto && TickReplyBody(0, &body, &length))
            proto->GetSupplement(body, length, stock);
    } else if (mayRequest && !isIndex && !(stock->supplementPrices[3] > 0.0001f) && proto && !isExtended) {
        const QuoteRequest req = BeginRequest(0);
        if (proto->ReqSupplement(req, stock))
            ++requests;
    }
    // The last argument picks the side: 1 for the upper limit, 0 for the lower.
    limitUp = CalcLimitPrice(stock, quote.prevClose, 1);
    limitDown = CalcLimitPrice(stock, quote.prevClose, 0);
}

bool CCdpUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

// Goes through the unit's own message, so a refresh gets the same handling in OnOther as a reread
// sent from elsewhere.
bool CCdpUnit::OnRefreshed(int16_t)
{
    ProcessMsg(UM_REREAD_QUOTE, 0, 0);
    return true;
}

// Replies for other subs are ignored. Recompute is told that the reply is there and that no
// request may go out, so a reply cannot start another round.
int CCdpUnit::OnReply(int sub)
{
    if (sub == 0) {
        loaded = 1;
        Recompute(true, false);
        PaintUnit();
    }
    return 1;
}

// The totals are cleared because Recompute fills them for an index alone; figures of an index
// shown before would otherwise remain. A nonzero word rereads the data without sending a request.
int CCdpUnit::OnReset(uint32_t word)
{
    loaded = 0;
    totals = MarketTotals{};
    Recompute(false, word == 0);
    return 1;
}

int CCdpUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message != UM_REREAD_QUOTE)
        return BaseMessage(message, wParam, lParam);
    // Quotes are ignored until the reply has arrived. This path leaves the limit prices and totals
    // from the last Recompute alone.
    if (loaded && stock) {
        if (CStockDataStore* store = StockStore())
            store->GetQuote(stock, &quote, nullptr, reinterpret_cast<ExtQuoteSupplement*>(extra));
        noLastPrice = quote.last < 0.0001f ? 1 : 0;
        PaintUnit();
    }
    return 1;
}

void CCdpUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

void CCdpUnit::Draw(CDC* dc)
{
    const int w = clientRect.right, h = clientRect.bottom;
    DrawPanelFrame(dc);
    // The frame is already drawn, so an unbound or tiny panel still shows an empty box.
    if (!stock || h < 20 || w < 80)
        return;
    CGdiResourceSet& gdi = GdiResources();
    // oldFont stays null when the resources are not built, and the restore at the end is then
    // skipped.
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    // This test must come before the plain extended one, which would also match these securities.
    if (isExtended && ShowsCdpHongKongRows(stock)) {
        DrawHongKong(dc, w, h);
    } else if (isExtended) {
        if (std::strncmp(stock->code, "IF", 2) == 0) {
            SIZE e{};
            gdi.TextOutF(&e, dc, 3, 3, SchemeColour(kSlotChartText), "%s", ConvertText("快捷代码 "));
            char quick[16];
            // The two letters are replaced by 30: IF2406 is shown as 302406. The prefix match
            // guarantees that stock->code + 2 is still within the string.
            std::snprintf(quick, sizeof quick, "30%.6s", stock->code + 2);
            gdi.TextOutF(nullptr, dc, 3 + e.cx, 3, SchemeColour(kSlotVolume), "%s", quick);
        }
    } else {
        // Values fill the right half: a width of 200 gives a start of 103 and a width of 94,
        // ending 3 pixels before the edge.
        const int vx = w / 2 + 3, vw = w / 2 - 6;
        CdpLabel(dc, 3, "涨停价");
        if (quote.prevClose > 0.0001f && limitUp > 0.0001f)
            gdi.DrawPriceNumber(nullptr, dc, vx, 3, limitUp, quote.prevClose, priceDecimals, vw, 0);
        if (h > 40) {
            CdpLabel(dc, 22, "跌停价");
            if (quote.prevClose > 0.0001f && limitDown > 0.0001f)
                gdi.DrawPriceNumber(nullptr, dc, vx, 22, limitDown, quote.prevClose, priceDecimals, vw, 0);
        }
        if (h >= 62) {
            CdpLine(dc, 41, w);
            if (isIndex)
                DrawIndex(dc, w);
            else
                DrawLevels(dc, w, h);
        }
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

void CCdpUnit::DrawHongKong(CDC* dc, int w, int h)
{
    CdpHongKongRows rows;
    BuildCdpHongKongRows(extra, &rows);
    constexpr int kTop = 3, kLine = 18, kValueLine = 3;
    DrawFieldRows(dc, w, h, kTop, static_cast<int>(rows.rows.size()), rows.rows.data(), priceDecimals, quote.prevClose,
                  kLine, 0);
    // The text lands at 3 + 3 * 18 = 57 and is drawn when the panel is at least 73 high.
    const int y = kTop + kValueLine * kLine;
    if (y + 16 <= h)
        GdiResources().TextOutRightF(nullptr, dc, w / 2 + 3, y, SchemeColour(kSlotChartText), w / 2 - 5, "%s",
                                     rows.texts[1].c_str());
}

void CCdpUnit::DrawIndex(CDC* dc, int w)
{
    CGdiResourceSet& gdi = GdiResources();
    char gbk[96];
    std::snprintf(gbk, sizeof gbk, "%s市场统计 含B股,除H股:", kind.csi300 ? "沪深" : market == 1 ? "上海" : "深圳");
    gdi.TextOutF(nullptr, dc, 1, 43, SchemeColour(kSlotChartText), "%s", ConvertText(gbk));
    CdpLine(dc, 62, w);
    const int vx = w / 2 + 3, vw = w / 2 - 6;
    const COLORREF value = SchemeColour(kSlotVolume);
    struct Row {
        int y;
        const char* label;
        const char* text;
    };
    char pe[32], pb[32], roe[32];
    std::snprintf(pe, sizeof pe, "%.2f", totals.pe);
    std::snprintf(pb, sizeof pb, "%.2f", totals.pb);
    // roe is a fraction: 0.085 prints as 8.50%.
    std::snprintf(roe, sizeof roe, "%.2f%%", totals.roe * 100);
    // Each formatter returns its own buffer: copy before the next call.
    std::string capital = FormatWanUnits(static_cast<int>(totals.totalShares));
    std::string tradable = FormatWanUnits(static_cast<int>(totals.tradableShares));
    std::string worth = FormatAmountF(totals.totalValue);
    std::string tradableWorth = FormatAmountF(totals.tradableValue);
    // The rows hold plain pointers into the buffers and strings above, which must live until the
    // loop ends.
    const Row rows[] = {
        {64, "总股本 ", capital.c_str()},       {83, "总流通盘 ", tradable.c_str()},
        {102, "总市值 ", worth.c_str()},        {121, "流通市值 ", tradableWorth.c_str()},
        {142, "A股平均市盈率 ", pe},           {161, "A股平均市净率 ", pb},
        {180, "A股平均净益率 ", roe},
    };
    for (const Row& r : rows) {
        // The rows are listed from top to bottom, so the first one that does not fit ends the
        // loop.
        if (r.y + 16 > clientRect.bottom)
            break;
        CdpLabel(dc, r.y, r.label);
        gdi.TextOutRightF(nullptr, dc, vx, r.y, value, vw, "%s", r.text);
    }
}

void CCdpUnit::DrawLevels(CDC* dc, int w, int h)
{
    CGdiResourceSet& gdi = GdiResources();
    const int vx = w / 2 + 3, vw = w / 2 - 6;
    const COLORREF value = SchemeColour(kSlotVolume);
    // Before the first trade there is no last price, and the stored close values the shares
    // instead.
    const float p = quote.last >= 0.0001f ? quote.last : stock->storedClose;
    CdpLabel(dc, 43, "总市值 ");
    gdi.TextOutRightF(nullptr, dc, vx, 43, value, vw, "%s",
                      FormatAmountShort((stock->finance[FIN_ZGB] - stock->finance[FIN_HG]) * p * 10000));
    CdpLabel(dc, 62, "流通市值 ");
    gdi.TextOutRightF(nullptr, dc, vx, 62, value, vw, "%s", FormatAmountShort(stock->tradableShares * p * 10000));
    if (h < 102)
        return;
    CdpLine(dc, 81, w);
    // Without a supplement the labels are still drawn, but their prices stay blank.
    const bool present = stock->supplementPrices[3] > 0.0001f;
    const bool longTrend = stock->supplementValue != 0;
    struct Level {
        int y;
        bool shown;
        const char* label;
        float price;
    };
    // The prices are not stored in display order, hence the mixed indexes. Each level appears once
    // h reaches its y plus 19, for instance 140 for the one at 121.
    const Level levels[] = {
        {83, h >= 102, "ＡＨ", stock->supplementPrices[3]},
        {102, h > 120, "ＮＨ", stock->supplementPrices[1]},
        {121, h >= 140, "ＣＤＰ", stock->supplementPrices[0]},
        {140, h >= 159, "ＮＬ", stock->supplementPrices[2]},
        {159, h >= 178, "ＡＬ", stock->supplementPrices[4]},
        {181, h >= 200, "多空平衡", stock->furtherPrices[0]},
        {200, h >= 219, longTrend ? "多头获利" : "空头回补", stock->furtherPrices[2]},
        {219, h >= 238, longTrend ? "多头止损" : "空头止损", stock->furtherPrices[1]},
    };
    for (const Level& l : levels) {
        if (!l.shown)
            continue;
        // The divider is tied to the y of the first trend level, so moving that level means
        // changing this test.
        if (l.y == 181)
            CdpLine(dc, 178, w);
        CdpLabel(dc, l.y, l.label);
        if (present)
            gdi.DrawPriceNumber(nullptr, dc, vx, l.y, l.price, quote.prevClose, priceDecimals, vw, 0);
    }
}
