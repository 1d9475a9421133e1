// The broker seats: requests, replies, the mouse and the seat painter.

#include "terminal/charts/side/BTurnUnit.h"

#include "terminal/charts/ChartSettings.h"
#include "terminal/charts/side/SideUnits.h"
#include "terminal/charts/ticks/TickUnit.h"
#include "terminal/view/ColorScheme.h"
#include "terminal/view/GdiResourceSet.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/link/HqProtocol.h"

#include "shared/TextConvert.h"

#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr char kSeatHostText[] = "quenlid";

std::string FieldText(const uint8_t* p, size_t n)
{
    const char* s = reinterpret_cast<const char*>(p);
    // A field that fills all n bytes has no ending zero; strnlen stops it at n.
    return std::string(s, strnlen(s, n));
}

} // namespace

// Seven bytes of seat text and then 31 of name are read, so e must have 38 readable bytes. Null
// gives an empty seat.
BrokerSeat ReadBrokerSeat(const uint8_t* e)
{
    BrokerSeat s;
    if (!e)
        return s;
    s.seat = FieldText(e, 7);
    s.name = FieldText(e + 7, 31);
    return s;
}

// Cells are counted down a column before moving to the next, the order DrawBrokerSeats uses. With
// width 206 the four columns start at 3, 53, 103 and 153; with 10 rows the point (110, 60) lies in
// column 2, row 3 (y from 58 to 75), which is index 23. Cells past count and points outside the
// grid give -1.
int BrokerSeatLayout::HitTest(int x, int y, int count) const
{
    const int rows = RowsPerColumn();
    if (rows <= 0)
        return -1;
    for (int i = 0; i < 4; ++i) {
        const int left = i * (width - 6) / 4 + 3, right = (i + 1) * (width - 6) / 4 + 3;
        if (x < left || x >= right)
            continue;
        for (int j = 0; j < rows; ++j)
            if (y >= 4 + 18 * j && y < 22 + 18 * j) {
                const int index = i * rows + j;
                return index < count ? index : -1;
            }
    }
    return -1;
}

void DrawBrokerSeats(CDC* dc, const BrokerSeatLayout& layout, const std::vector<BrokerSeat>& seats, int selected)
{
    // Below 20 pixels nothing, not even the name line.
    if (layout.height < 20)
        return;
    CGdiResourceSet& gdi = GdiResources();
    CFont* oldFont = gdi.IsBuilt() ? gdi.SelectFont(dc, 3) : nullptr;
    dc->SetBkMode(TRANSPARENT);
    const int rows = layout.RowsPerColumn();
    const int count = static_cast<int>(seats.size());
    // rows above 0 is tested first, because the body divides by it; seats beyond four full columns
    // are not drawn.
    for (int i = 0; rows > 0 && i < count && i < 4 * rows; ++i) {
        const int column = i / rows, row = i % rows;
        const int x = layout.ColumnLeft(column), y = 4 + 18 * row;
        const BrokerSeat& s = seats[static_cast<size_t>(i)];
        gdi.TextOutF(nullptr, dc, x + 4, y, SchemeColour(s.IsMarker() ? kSlotVolume : kSlotChartText), "%s",
                     ConvertText(s.seat.c_str()));
        if (i == selected) {
            CPen pen(PS_SOLID, 1, SchemeColour(kSlotFallingText));
            CPen* old = dc->SelectObject(&pen);
            CBrush* oldBrush = static_cast<CBrush*>(dc->SelectStockObject(NULL_BRUSH));
            dc->Rectangle(x, y - 1, x + (layout.width - 4) / 4 - 2, y + 16);
            // The pen is local to this block, so the old one goes back into dc before the pen is
            // destroyed.
            dc->SelectObject(oldBrush);
            dc->SelectObject(old);
        }
    }
    // A selected marker gets its frame but no name line. A seat without a name shows its seat text
    // there.
    if (selected >= 0 && selected < count && !seats[static_cast<size_t>(selected)].IsMarker()) {
        const BrokerSeat& s = seats[static_cast<size_t>(selected)];
        gdi.TextOutF(nullptr, dc, 7, layout.height - 24, SchemeColour(kSlotFallingText), "%s",
                     ConvertText(s.name.empty() ? s.seat.c_str() : s.name.c_str()));
    }
    if (oldFont)
        gdi.RestoreFont(dc, oldFont);
}

CUnit* MakeBTurnUnit(const UnitCreateInfo& info) { return new (std::nothrow) CBTurnUnit(&info); }

CBTurnUnit::CBTurnUnit(const UnitCreateInfo* info) : CBTurnUnit(info, 0, kSeatHostText) {}

CBTurnUnit::CBTurnUnit(const UnitCreateInfo* info, int side, const char* hostText)
    : CUnit(info), m_side(side), m_hostText(hostText)
{
    unboundRule = UnboundRule::Paint;
    paintReset = PaintReset::Plain;
}

CBTurnUnit::~CBTurnUnit() = default;

bool CBTurnUnit::Offered() const
{
    return stock && isExtended && stock->category == 2 && CHqProtocol::DsServerText() == m_hostText;
}

// The drawing and the mouse test both take their measures from here, so a hit falls on the seat
// seen. The width is the fixed chart width, not the client's.
BrokerSeatLayout CBTurnUnit::Layout() const
{
    BrokerSeatLayout l;
    l.width = ChartFixedWidth();
    l.height = clientRect.bottom;
    return l;
}

// The old seats, selection and quote go first, so going offline or to a security that is not
// offered leaves nothing stale. Without sendRequest the stored quote is still read, but nothing is
// asked of the server.
void CBTurnUnit::Reload(bool sendRequest)
{
    seats.clear();
    selected = -1;
    loaded = 0;
    quote = QuoteSnapshot{};
    if (!TableState().online || !Offered())
        return;
    if (CStockDataStore* store = StockStore())
        store->GetExtQuote(stock, &quote, nullptr);
    CHqProtocol* proto = HqProtocol();
    if (!sendRequest || !proto)
        return;
    // Number 1 is the sub that OnReply waits for.
    const QuoteRequest req = BeginRequest(1);
    if (proto->ReqDsBrokerQueue(req, stock->market, stock->code, static_cast<uint8_t>(m_side), kMaxBrokerSeats))
        ++requests;
}

void CBTurnUnit::TakeReply(const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    std::vector<uint8_t> raw(static_cast<size_t>(kMaxBrokerSeats) * kBrokerSeatSize);
    // The count is held between 0 and kMaxBrokerSeats, the size of raw, so the loop cannot read
    // past the buffer.
    const int n = proto ? std::clamp(proto->GetDsBrokerQueue(body, length, raw.data(), kMaxBrokerSeats), 0,
                                     kMaxBrokerSeats)
                        : 0;
    seats.clear();
    for (int i = 0; i < n; ++i)
        seats.push_back(ReadBrokerSeat(raw.data() + static_cast<size_t>(i) * kBrokerSeatSize));
    if (selected >= n)
        selected = -1;
    // Set even for a reply with no seats: it lets OnRefreshed ask again.
    loaded = 1;
}

// Only the seats of an offered security are shown.
bool CBTurnUnit::Bound()
{
    if (Offered())
        return true;
    seats.clear();
    return false;
}

bool CBTurnUnit::OnPaint(bool)
{
    PaintUnit();
    return true;
}

bool CBTurnUnit::OnRefreshed(int16_t)
{
    // Reload clears loaded, so refreshes that come before the next reply send nothing.
    if (loaded)
        Reload(true);
    return true;
}

int CBTurnUnit::OnReply(int sub)
{
    if (sub == 1) {
        const uint8_t* body = nullptr;
        int length = 0;
        if (TickReplyBody(1, &body, &length))
            TakeReply(body, length);
        PaintUnit();
    }
    return 1;
}

int CBTurnUnit::OnReset(uint32_t word)
{
    // A word of 0 sends a request; another value only clears the seats and rereads the quote.
    Reload(word == 0);
    return 1;
}

int CBTurnUnit::OnOther(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    if (message == UM_MOUSEFIRST) {
        // The view gives its own coordinates; the cells are the unit's.
        const int hit = Layout().HitTest(static_cast<int16_t>(lParam & 0xFFFF) - rect.left,
                                         static_cast<int16_t>(lParam >> 16) - rect.top,
                                         static_cast<int>(seats.size()));
        // A point off the seats keeps the last selection, and one within the same cell costs no
        // repaint.
        if (hit >= 0 && hit != selected) {
            selected = hit;
            PaintUnit();
        }
    }
    return BaseMessage(message, wParam, lParam);
}

void CBTurnUnit::PaintUnit()
{
    PaintThroughBitmap([this](CDC* dc) {
        DrawPanelFrame(dc);
        if (Offered())
            DrawBrokerSeats(dc, Layout(), seats, selected);
    });
}
