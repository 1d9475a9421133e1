// The big-order list: the whole list and its increments, the cache file,
// paging, selection and painting.

#include "terminal/charts/side/BigVolUnit.h"
#include "terminal/view/units/UnitFrame.h"

#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/Format.h"
#include "terminal/market/PriceRules.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Rows are 21 pixels apart. The paint starts them at 48, while the row count and the hit test take
// 49 as the top edge, so a unit 259 pixels high has (259 - 49) / 21 = 10 full rows.
constexpr int kBigVolRow = 21;
constexpr int kBigVolListTop = 49;
constexpr int kBigVolFirstRow = 48;

} // namespace


// Copies field by field because the price and volume lie at the odd offsets 9 and 13, where a
// direct float or integer read would be unaligned. The six code bytes carry no terminator in the
// record, so one is added.
BigVolFields ReadBigVol(const BigVolRecord& r)
{
    BigVolFields f;
    f.market = r.bytes[0];
    std::memcpy(f.code, r.bytes + 1, 6);
    f.code[6] = 0;
    f.minute = static_cast<uint16_t>(r.bytes[7] | r.bytes[8] << 8);
    std::memcpy(&f.price, r.bytes + 9, 4);
    std::memcpy(&f.volume, r.bytes + 13, 4);
    f.side = r.bytes[17];
    return f;
}

CUnit* MakeBigVolUnit(const UnitCreateInfo& info) { return new (std::nothrow) CBigVolUnit(&info); }

CBigVolUnit::CBigVolUnit(const UnitCreateInfo* info) : CUnit(info)
{
    paintReset = PaintReset::Plain;
    records.reserve(600);
}

CBigVolUnit::~CBigVolUnit()
{
    // The list only grows while the unit lives; the file keeps the newest
    // records, as many as a load takes back.
    CStockDataStore* store = StockStore();
    // An empty list is not written, so a run that received nothing leaves the cache file as it
    // was.
    if (!records.empty() && store && !store->UserFolder().empty()) {
        const int n = static_cast<int>(records.size());
        const int keep = std::min(n, kMaxBigVol);
        SaveBigVolList(records.data() + (n - keep), keep);
    }
}

// Drops the list and the selection in every case, then refills it from the cache file when offline
// or asks the server when online. Online without sendRequest the list just stays empty.
void CBigVolUnit::Reload(bool sendRequest)
{
    records.clear();
    selectedRow = -1;
    selectedMarket = 255;
    if (!TableState().online) {
        std::vector<BigVolRecord> cache(600);
        const int n = std::clamp(LoadBigVolList(cache.data()), 0, kMaxBigVol);
        records.assign(cache.begin(), cache.begin() + n);
        loaded = 1;
    } else if (sendRequest && HqProtocol()) {
        // The 0 here, against the 1 in OnTimer, matches the sub by which TakeReply tells a whole
        // list from an increment.
        const QuoteRequest req = BeginRequest(0);
        // A negative setting is raised to 0 before the cast, since -1 would become 4294967295 and
        // ask for impossibly large orders.
        lastMinimum = static_cast<uint32_t>(std::max(0, UserSettings().BigVol));
        if (HqProtocol()->ReqBigOrders(req, 0xFFFFFFFFu, lastMinimum)) {
            pending = 1;
            ++requests;
        }
        // Holds back the timer's incremental requests until the whole list has arrived.
        loaded = 0;
    }
    // An empty list gives last = -1, so the paint loop runs no pass.
    paging.last = static_cast<int>(records.size()) - 1;
    paging.first = 0;
}

// Sub 0 replaces the list, any other sub appends to it. The stamp taken from a reply goes back to
// the server with the next timer request, which ties each increment to the one before.
void CBigVolUnit::TakeReply(int sub, const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    std::vector<BigVolRecord> got(kMaxBigVol);
    // Starts as the current stamp, so a reply that sets none leaves it unchanged.
    int32_t newStamp = stamp;
    const int n = proto ? std::clamp(proto->GetBigOrders(body, length, got.data(), kMaxBigVol, &newStamp), 0, kMaxBigVol)
                        : 0;
    pending = 0;
    if (sub == 0) {
        loaded = 1;
        records.assign(got.begin(), got.begin() + n);
        stamp = newStamp;
        paging.last = static_cast<int>(records.size()) - 1;
    } else {
        records.insert(records.end(), got.begin(), got.begin() + n);
        // An increment without records keeps the old stamp, and the next request asks from the
        // same point again.
        if (n > 0)
            stamp = newStamp;
        // The window is set to the whole list here; Draw and OnKey each call Fit with the current
        // row count before they use it.
        paging.last = static_cast<int>(records.size()) - 1;
        paging.first = 0;
    }
}

int CBigVolUnit::VisibleRows() const { return std::max(0, (clientRect.bottom - kBigVolListTop) / kBigVolRow); }

// At y 50 to 68 this gives row 0, at y 69 row 1. The row may lie below the last record or in the
// partial row at the bottom; Draw then finds no match and clears the selection.
int CBigVolUnit::RowAt(int x, int y) const
{
    if (y <= kBigVolListTop || x < 0 || x >= clientRect.right || y >= clientRect.bottom)
        return -1;
    return (y - kBigVolFirstRow) / kBigVolRow;
}

// Stores only the row number; the paint that follows looks up which security stands there. A click
// off the list keeps the earlier selection.
void CBigVolUnit::Select(int x, int y)
{
    const int row = RowAt(x, y);
    if (row >= 0)
        selectedRow = row;
    PaintUnit();
}

void CBigVolUnit::OpenSelected()
{
    UnitFrame* frame = UnitFrame::Get();
    if (selectedMarket == 255 || !frame)
        return;
    char text[16];
    // The market number stands directly before the code: market 1 with code 600000 gives
    // "1600000".
    std::snprintf(text, sizeof text, "%d%.6s", selectedMarket, selectedCode);
    frame->ShowSecurity(text);
}

bool CBigVolUnit::OnPaint(bool reload)
{
    // The reload's reset repaints when its answer comes.
    if (!reload)
        PaintUnit();
    return true;
}

// Fit runs before each move so that paging works with the unit's present height, and a move that
// changes nothing causes no paint. Keys not handled here return -1.
int CBigVolUnit::OnKey(uint32_t key)
{
    if (key == kSideKeySpace) {
        OpenSelected();
        return 1;
    }
    if (key == kSideKeyUp) {
        paging.Fit(VisibleRows());
        if (paging.Up())
            PaintUnit();
        return 1;
    }
    if (key == kSideKeyDown) {
        paging.Fit(VisibleRows());
        if (paging.Down(static_cast<int>(records.size())))
            PaintUnit();
        return 1;
    }
    return -1;
}

// Asks for the records after the stamp, with one request outstanding at most; a second with the
// same stamp could bring the same records twice and TakeReply would append both.
int CBigVolUnit::OnTimer(uint32_t id)
{
    if (id == kBigVolTimer && loaded && !pending && TableState().online && HqProtocol()) {
        const QuoteRequest req = BeginRequest(1);
        lastMinimum = static_cast<uint32_t>(std::max(0, UserSettings().BigVol));
        if (HqProtocol()->ReqBigOrders(req, static_cast<uint32_t>(stamp), lastMinimum)) {
            // Set only when the request went out, so a failed send is tried again at the next
            // tick.
            pending = 1;
            ++requests;
        }
    }
    return 0;
}

int CBigVolUnit::OnReply(int sub)
{
    const uint8_t* body = nullptr;
    int length = 0;
    if (TickReplyBody(0, &body, &length))
        TakeReply(sub, body, length);
    else
        pending = 0;
    PaintUnit();
    return 1;
}

int CBigVolUnit::OnReset(uint32_t word)
{
    Reload(word == 0);
    return 1;
}

int CBigVolUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    switch (message) {
    case UM_LBUTTONDOWN:
        // The signed 16-bit casts keep coordinates left of or above the unit negative, so that
        // RowAt rejects them.
        Select(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16));
        return 0;
    case UM_LBUTTONDBLCLK:
        // Selecting first matters: its paint fills in the market and code that OpenSelected reads.
        Select(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>(lParam >> 16));
        OpenSelected();
        return 1;
    case UM_GET_STOCK: {
        // The selected record's security, not the bound one.
        CStockDataStore* store = StockStore();
        if (selectedMarket == 255 || !store)
            return -1;
        return store->GetNumberByCodeInMarket(selectedCode, selectedMarket);
    }
    default:
        return BaseMessage(message, wParam, lParam);
    }
}

void CBigVolUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) { Draw(dc); });
}

// Besides painting, this settles the selection: it turns the selected row into a market and code
// for OpenSelected and UM_GET_STOCK. The row counts from the first visible one, so after paging
// the same row names another record.
void CBigVolUnit::Draw(CDC* dc)
{
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 4) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    DrawPanelFrame(dc);
    const int w = clientRect.right;
    SIZE e{};
    gdi.TextOutF(&e, dc, 3, 3, SchemeColour(kSlotTitle), "%s", ConvertText("主力大单"));
    char gbk[64];
    std::snprintf(gbk, sizeof gbk, "(成交>=%ld手)", static_cast<long>(UserSettings().BigVol));
    gdi.TextOutF(nullptr, dc, 3 + e.cx + 8, 3, SchemeColour(kSlotChartText), "%s", ConvertText(gbk));
    CPen pen(PS_SOLID, 1, SchemeColour(kSlotAxes));
    CPen* old = dc->SelectObject(&pen);
    for (int y : {22, 44}) {
        dc->MoveTo(0, y);
        dc->LineTo(w, y);
    }
    dc->SelectObject(old);
    const COLORREF head = SchemeColour(kSlotChartText);
    gdi.TextOutF(nullptr, dc, 3, 26, head, "%s", ConvertText("时间"));
    gdi.TextOutF(nullptr, dc, w / 5 + 12, 26, head, "%s", ConvertText("名称"));
    gdi.TextOutRightF(nullptr, dc, 2 * w / 5 + 23, 26, head, w / 4 + 5, "%s", ConvertText("价格"));
    gdi.TextOutRightF(nullptr, dc, 3 * w / 5 + 27, 26, head, w / 4 - 1, "%s", ConvertText("现量"));
    paging.Fit(VisibleRows());
    CStockDataStore* store = StockStore();
    bool matched = false;
    const int total = static_cast<int>(records.size());
    // The window may reach past the list, hence the second bound.
    for (int i = paging.first; i <= paging.last && i < total; ++i) {
        const int row = i - paging.first;
        const int y = kBigVolFirstRow + row * kBigVolRow;
        const BigVolFields f = ReadBigVol(records[static_cast<size_t>(i)]);
        StockRecord* s = store ? store->FindStock(f.code, f.market) : nullptr;
        if (!s)
            continue; // an unknown security keeps its place
        // Minutes count from midnight and wrap after a day: 570 shows 09:30, 1500 shows 01:00.
        gdi.TextOutF(nullptr, dc, 3, y, head, "%02d:%02d", f.minute / 60 % 24, f.minute % 60);
        char name[20];
        std::snprintf(name, sizeof name, "%.16s", s->name);
        gdi.TextOutF(nullptr, dc, w / 5 + 6, y, SchemeColour(IsInFavourites(s) ? 31 : 29), "%s", name);
        gdi.DrawPriceNumber(nullptr, dc, 2 * w / 5 + 23, y, f.price, s->storedClose, GetPriceDecimals(s),
                            w / 4 + 5, 0);
        const COLORREF sideColour =
            SchemeColour(f.side == 0 ? kSlotRising : f.side == 1 ? kSlotFallingText : kSlotUnchanged);
        // Volumes above the int range are capped before the cast, which would otherwise turn them
        // negative.
        gdi.TextOutRightF(nullptr, dc, 3 * w / 5 + 27, y, sideColour, w / 4 - 1, "%s",
                          FormatVolume(static_cast<int>(std::min<uint32_t>(f.volume, 0x7FFFFFFF))));
        if (row == selectedRow) {
            matched = true;
            selectedMarket = f.market;
            std::memcpy(selectedCode, f.code, sizeof selectedCode);
            // The row is underlined in XOR, so a second paint of it undoes it.
            CPen mark(PS_SOLID, 1, SchemeColour(kSlotBackground) ^ SchemeColour(kSlotGridSelection));
            // The pen colour is background XOR selection colour, so over plain background the XOR
            // drawing yields exactly the selection colour.
            CPen* was = dc->SelectObject(&mark);
            const int rop = dc->SetROP2(R2_XORPEN);
            dc->MoveTo(2, y + kBigVolRow - 4);
            dc->LineTo(w - 2, y + kBigVolRow - 4);
            dc->SetROP2(rop);
            dc->SelectObject(was);
        }
    }
    // The selected row held no known security in this paint, so nothing may be opened through it
    // any more.
    if (!matched) {
        selectedRow = -1;
        selectedMarket = 255;
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}
