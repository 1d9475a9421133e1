/*
 * Shows the current user's holdings in one currency as a table, with two pies, a legend and the
 * cash above it. FillHoldings writes table rows from the holding records of the chosen currency,
 * while ComputeSlices builds the slices and cash of all three currencies from the user summary;
 * both work under the module's sync lock. Prepare and timer messages run both and then sort,
 * whereas a currency change needs only the table refilled. Painting goes through PaintLayers,
 * which puts the pies over the grid in the same bitmap.
 */
#include "account_plugin/panes/HoldingsPiePane.h"

#include "account_plugin/core/BrokerData.h"
#include "account_plugin/core/LiCaiManager.h"
#include "account_plugin/data/ModuleSync.h"
#include "account_plugin/data/TextFields.h"
#include "account_plugin/ui/ModuleLook.h"
#include "account_plugin/ui/PaneGdiSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moxavel {

namespace {

constexpr double kPieTurn = 2 * 3.1415926535;

struct PieColumnName {
    const char* name;
    bool numeric;
};

// The order fixes the column indexes that FillHoldings writes to, and the nine entries match the 9
// passed to SetSize. The three have to change together.
const PieColumnName kPieColumns[] = {{"交易品种", false}, {"股票代码", false}, {"股东帐号", true},
                                     {"成 本 价", true},  {"昨 收 价", true},  {"持  仓  量", true},
                                     {"市     值", true}, {"盈     亏", true}, {"备    注", false}};

// The digit '1' gives Hong Kong dollars, '2' and any higher ASCII character US dollars, and the
// rest yuan. The unsigned comparison puts bytes above 0x7F in the last group whether or not char
// is signed.
const char* PieCurrencyOfDigit(char digit)
{
    if (digit == '1')
        return "港  币";
    if (uint8_t(digit) >= uint8_t('2') && uint8_t(digit) <= 0x7F)
        return "美  元";
    return "人民币";
}

} // namespace

// Indexed by slice position modulo 20, so the 21st slice starts again at the first colour. Entries
// 0 and 16 are equal.
const COLORREF CHoldingsPiePane::kSliceColour[kSliceColours] = {
    RGB(192, 220, 192), RGB(0, 0, 255),     RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(255, 0, 0),
    RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255), RGB(250, 0, 128),   RGB(0, 128, 0),
    RGB(0, 128, 128),   RGB(128, 0, 0),     RGB(128, 128, 0),   RGB(128, 128, 128), RGB(128, 0, 128),
    RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164)};

const char* const CHoldingsPiePane::kCurrencyName[3] = {"人民币", "港  币", "美  元"};

CHoldingsPiePane::CHoldingsPiePane(HWND host) : CTablePane(host)
{
    // Each brush has the index of its colour, so a slice and its legend line match.
    for (int i = 0; i < kSliceColours; ++i)
        brushes[i].CreateSolidBrush(kSliceColour[i]);
    kind = 0;
    // The columns must exist before SetNames, which stops at columnCount.
    SetSize(9, 100);
    SetNames();
}

CHoldingsPiePane::~CHoldingsPiePane()
{
    for (CBrush& b : brushes)
        b.DeleteObject();
}

void CHoldingsPiePane::SetNames()
{
    for (int i = 0; i < int(std::size(kPieColumns)) && i < columnCount; ++i)
        SetColumnName(i, kPieColumns[i].name, kPieColumns[i].numeric);
}

int CHoldingsPiePane::ProcessMsg(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (host != hostWindow)
        return 0;
    switch (message) {
    case WM_SIZE: {
        // Calls the grid directly and returns below, so CTablePane's own handler doesn't see this
        // message.
        CGridPane::ProcessMsg(host, message, wParam, lParam);
        // The table gives up the top 40 percent to the pies: a bottom of 600 moves it down by 240.
        // DrawPies uses the same factor, so the two must stay equal.
        const int down = int(m_rect.bottom * 0.4);
        OffsetRect(&content, 0, down);
        // Columns are placed again because content has just moved.
        PlaceColumns();
        view = RECT{0, 0, GetWidth(), GetHeight()};
        return 0;
    }
    case WM_PAINT: OnPaint(); return 0;
    case kPaneCurrency:
        // Only the three currencies index the per-currency figures.
        if (wParam <= 2) {
            currency = int16_t(wParam);
            // The slices are not recomputed: ComputeSlices has already filled all three
            // currencies, and DrawPies picks one by CurrencyIndex.
            FillHoldings();
            Repaint();
        }
        break;
    case kPanePrepare:
        // ComputeSlices returns early without a user or summary; clearing here keeps the former
        // user's pies from staying on screen. The timer branch doesn't clear and so keeps the last
        // slices in that case.
        for (auto& map : slices)
            map.clear();
        SetNames();
        FillHoldings();
        ComputeSlices();
        // Filling writes the rows in record order, so the sort has to be applied again afterwards.
        SortRows();
        break;
    case WM_TIMER:
        SetNames();
        FillHoldings();
        ComputeSlices();
        SortRows();
        break;
    default: break;
    }
    return CTablePane::ProcessMsg(host, message, wParam, lParam);
}

void CHoldingsPiePane::FillHoldings()
{
    CBrokerData* data = PaneData();
    if (!data || data->currentUser == -1)
        return;
    plat::CsLock lock(ModuleSync().sync);
    const uint32_t user = uint32_t(data->currentUser);
    // The first call, without a buffer, only asks for the count, and a negative answer becomes 0.
    // The second result is clamped to the buffer size before the vector is cut to it.
    const int count = std::max(data->ReadHoldings(user, nullptr), 0);
    std::vector<HoldingRecord> records(static_cast<size_t>(count));
    const int read = count > 0 ? std::clamp(data->ReadHoldings(user, records.data()), 0, count) : 0;
    records.resize(static_cast<size_t>(read));
    const int c = CurrencyIndex();
    ClearCells();
    // Holds pointers into records, so records must not be resized from here on.
    std::vector<const HoldingRecord*> shown;
    for (const HoldingRecord& r : records)
        if (IsSecurityKind(r.kind) && r.currency == char('0' + c))
            shown.push_back(&r);
    SetSize(9, int(shown.size()));
    for (int i = 0; i < int(shown.size()); ++i) {
        const HoldingRecord& r = *shown[size_t(i)];
        const int market = MarketOfKind(r.kind);
        // Seven zeroed bytes for a code of six: the copy is terminated even when the record's
        // field is not.
        char code[7] = {};
        std::memcpy(code, r.code, 6);
        const SecurityInfo info = data->GetSecurityInfo(code, market);
        const QuoteInfo q = data->MarketLink().GetHeldQuote(code, market);
        for (int j = 0; j < columnCount; ++j)
            if (GridCell* cell = Cell(j, i))
                cell->colour = TableColour(8);
        // Costs are stored in thousandths: 12340 becomes 12.34.
        const double cost = double(r.costPrice) * 0.001;
        const double last = q.lastPrice;
        SetCell(0, i, PaneFormat("%s", FieldString(info.name).c_str()).c_str(), TableColour(8));
        SetCell(1, i, code, TableColour(8));
        const std::string holder = FieldString(r.holder);
        SetCell(2, i, holder.empty() ? " " : holder.c_str(), TableColour(10));
        // In both price columns colour 5 marks a rise and colour 6 a fall or no change. With cost
        // 10.00, last price 10.50 and reference 10.60, the cost cell gets colour 5 and the price
        // cell colour 6.
        SetCell(3, i, PaneFormat("%8.2f", cost).c_str(), last > cost ? TableColour(5) : TableColour(6));
        SetCell(4, i, PaneFormat("%8.2f", last).c_str(), q.refPrice >= q.lastPrice ? TableColour(6) : TableColour(5));
        SetCell(5, i, PaneFormat("%d", r.quantity).c_str(), TableColour(9));
        SetCell(6, i, PaneFormat("%8.2f", last * r.quantity).c_str(), TableColour(9));
        // For 1000 shares bought at 10.00 and now at 10.50 this gives 500.00, beside a market
        // value of 10500.00.
        SetCell(7, i, PaneFormat("%8.2f", r.quantity * last - r.quantity * cost).c_str(), TableColour(10));
        SetCell(8, i, PieCurrencyOfDigit(r.currency), TableColour(10));
    }
}

void CHoldingsPiePane::ComputeSlices()
{
    CBrokerData* data = PaneData();
    if (!data)
        return;
    plat::CsLock lock(ModuleSync().sync);
    const UserSummary* summary = data->currentUser == -1 ? nullptr : data->GetUserSummary(uint32_t(data->currentUser));
    // Leaving here keeps the slices and cash of the last successful run.
    if (!summary)
        return;
    for (int c = 0; c < 3; ++c) {
        double quantitySum = 0, valueSum = 0;
        slices[c].clear();
        cash[c] = double(summary->cash[c]) * 0.001;
        for (const auto& [key, quantity] : summary->quantities[c]) {
            const std::string code = KeyCode(key);
            const int market = KeyMarket(key);
            const QuoteInfo q = data->MarketLink().GetHeldQuote(code.c_str(), market);
            const SecurityInfo info = data->GetSecurityInfo(code.c_str(), market);
            // Creates a zeroed slice on first use. The map is ordered by key, so the position and
            // colour of a slice follow the security and not its size.
            PieSlice& slice = slices[c][key];
            quantitySum += quantity;
            slice.quantity += quantity;
            slice.value += double(quantity) * q.lastPrice;
            CopyTextField(slice.code, code);
            CopyTextField(slice.name, FieldString(info.name));
            valueSum += double(quantity) * q.lastPrice;
        }
        // A second pass, because the shares need the finished totals. Values of 3000 and 1000 give
        // 0.75 and 0.25; a total under 0.001 gives shares of 0 instead of a division by zero.
        for (auto& [key, slice] : slices[c]) {
            slice.valueShare = valueSum >= 0.001 ? slice.value / valueSum : 0;
            slice.quantityShare = quantitySum >= 0.001 ? slice.quantity / quantitySum : 0;
        }
    }
}

// x comes from the sine and y from the cosine, so a share of 0 points along positive y. DrawPies
// subtracts the result from the centre, which puts share 0 at the top and runs counterclockwise.
// For r = 100 and f = 0.125 the result is (70, 70), a point 70 pixels left of and 70 above the
// centre.
CPoint CHoldingsPiePane::PiePoint(double f, double r)
{
    if (f == 0 || f == 1)
        return CPoint(0, int(r));
    if (f == 0.25)
        return CPoint(int(r), 0);
    if (f == 0.5)
        return CPoint(0, int(-r));
    if (f == 0.75)
        return CPoint(int(-r), 0);
    return CPoint(int(std::trunc(r * std::sin(kPieTurn * f))), int(std::trunc(r * std::cos(kPieTurn * f))));
}

void CHoldingsPiePane::PaintLayers(CDC& mem)
{
    CGridPane::PaintLayers(mem);
    DrawPies(mem);
}

void CHoldingsPiePane::DrawPies(CDC& dc)
{
    const int L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    // The diameter is limited by half the width and by the top 40 percent of the height. A pane of
    // 900 by 600 at the origin gives min(350, 200) = 200, so the pies span x 200 to 400 and 420 to
    // 620. With no room left, the legend is omitted too.
    const int D = std::min((L + R) / 2 - L - 100, int(B * 0.4 - 40 - T));
    if (D <= 0)
        return;
    const CRect p1(L + 200, T + 10, L + 200 + D, T + 10 + D);
    CRect p2 = p1;
    p2.OffsetRect(D + 20, 0);
    CPen* oldPen = dc.SelectObject(static_cast<CPen*>(GetStockObject(BLACK_PEN)));
    CBrush* oldBrush = dc.SelectObject(static_cast<CBrush*>(GetStockObject(WHITE_BRUSH)));
    // White discs go down first, so a pie without slices, or the part they leave uncovered, still
    // shows as a circle.
    dc.Ellipse(p1);
    dc.Ellipse(p2);
    dc.SelectObject(PaneGdi().Brush(0));
    CFont* oldFont = PaneGdi().SelectFont(dc, 1);
    const double r = D * 0.5;
    const CPoint c1 = p1.CenterPoint(), c2 = p2.CenterPoint();
    CPoint s1(c1.x, p1.top), s2(c2.x, p2.top);
    double cumV = 0, cumQ = 0;
    int x = 0, y = T;
    int k = 0;
    for (const auto& [key, slice] : slices[CurrencyIndex()]) {
        const int colour = k % kSliceColours;
        dc.SelectObject(&brushes[colour]);
        cumV += slice.valueShare;
        cumQ += slice.quantityShare;
        // Stops the sum just short of a full turn. A single holding with share 1 would otherwise
        // end where it started, and its slice would be skipped. Later slices land on the same
        // 0.996 and are skipped instead.
        if (cumV > 0.99)
            cumV = 0.996;
        if (cumQ > 0.99)
            cumQ = 0.996;
        const CPoint v = PiePoint(cumV, r), q = PiePoint(cumQ, r);
        const CPoint e1(c1.x - v.x, c1.y - v.y), e2(c2.x - q.x, c2.y - q.y);
        CPaneGdiSet::DrawLineWithPen(dc, c1.x, c1.y, e1.x, e1.y, kSliceColour[colour], PS_SOLID, 1);
        // GDI's Pie draws the whole ellipse when both radials coincide, so a slice too thin to
        // move the end point must not be drawn.
        if (e1 != s1)
            dc.Pie(p1.left, p1.top, p1.right, p1.bottom, s1.x, s1.y, e1.x, e1.y);
        if (e2 != s2)
            dc.Pie(p2.left, p2.top, p2.right, p2.bottom, s2.x, s2.y, e2.x, e2.y);
        s1 = e1;
        s2 = e2;
        // The legend has two columns, at x 0 and 100; after the second, x is 200 and further
        // slices get no line. With a bottom of 600 and a top of 0, each column holds 13 lines.
        if (x <= 100) {
            CPaneGdiSet::TextOutF(nullptr, dc, x, y, kSliceColour[colour], "%8s  %2.0f%% %2.0f%%", slice.name,
                                  std::max(slice.valueShare * 100, 0.0), slice.quantityShare * 100);
            y += 18;
            if (y > B * 0.4 - 18 && x <= 100) {
                x += 100;
                y = T;
            }
        }
        ++k;
    }
    CPaneGdiSet::TextOutF(nullptr, dc, p1.left, p1.bottom, ModuleColour(18), "%s", "按股票市值计算");
    CPaneGdiSet::TextOutF(nullptr, dc, p2.left, p2.bottom, ModuleColour(18), "%s", "按股票持仓量计算");
    CPaneGdiSet::TextOutF(nullptr, dc, p1.left, p1.bottom + 15, TableColour(10), "当前币种:%s %.2f",
                          kCurrencyName[CurrencyIndex()], cash[CurrencyIndex()]);
    PaneGdi().RestoreFont(dc, oldFont);
    // Takes the member brush and the pen out of the context again, so none of the pane's own
    // brushes stays selected after drawing.
    if (oldBrush)
        dc.SelectObject(oldBrush);
    if (oldPen)
        dc.SelectObject(oldPen);
}

} // namespace moxavel
