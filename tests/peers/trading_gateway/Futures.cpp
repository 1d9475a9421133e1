// The futures side of the test broker: the local contracts, the checks of
// an order of WT 1500, its fill (positions and margin), the positions
// (1502), one contract (1504) and the contract list (1506).
#include "tests/peers/trading_gateway/TradingGateway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "outside/ordicom/Ordicom.h"

namespace gw {

namespace {

// One contract's margin at a price, and its fee (a fee value of 1 or
// more is per contract, below 1 a rate of the amount).
double MarginOf(const FuturesContract& c, double price) { return price * c.marginRate * c.multiplier; }
// At 3800 one IF2703 contract costs 3800 * 0.0001 * 300 = 114, while M2705 costs a flat 1.5 at
// every price.
double FeeOf(const FuturesContract& c, double price) { return c.fee >= 1 ? c.fee : price * c.fee * c.multiplier; }

} // namespace

// The list is built on first use and stays constant, so pointers into it remain valid for the rest
// of the run.
const std::vector<FuturesContract>& FuturesContracts()
{
    static const std::vector<FuturesContract> contracts = {
        {"IF2703", "沪深300股指", 22, 0.12, 300, 0.0001, 0.10, 3800.0},
        {"CU2703", "沪铜", 22, 0.10, 5, 0.0001, 0.06, 68000.0},
        {"M2705", "豆粕", 23, 0.08, 10, 1.5, 0.04, 3200.0},
        {"SR2705", "白糖", 21, 0.07, 10, 3.0, 0.04, 6000.0},
    };
    return contracts;
}

// The code must match exactly, including case; an unknown one gives null, which callers have to
// test.
const FuturesContract* FuturesContractOf(const std::string& contract)
{
    for (const FuturesContract& c : FuturesContracts())
        if (contract == c.contract)
            return &c;
    return nullptr;
}

void TradingGateway::AddFuturesDictionary()
{
    const struct {
        int id;
        int type;
        const char* title;
    } fields[] = {{510, 1, "合约代码"}, {512, 1, "交易品种"}, {513, 0, "开平标志"}, {514, 0, "套保标志"},
                  {520, 0, "持仓数量"}, {521, 0, "可平数量"}, {522, 1, "持仓日期"}, {523, 5, "开仓均价"},
                  {524, 5, "占用保证金"}, {541, 5, "保证金率"}, {542, 5, "合约乘数"}, {212, 5, "手续费"},
                  {545, 5, "涨跌停板"}, {100, 0, "市场"}, {301, 5, "可用资金"}, {946, 5, "昨结算"}};
    for (const auto& f : fields)
        if (!m_dict.GetFieldInfo(f.id))
            m_dict.AddField(f.id, f.type, f.title, 20);
    const std::vector<int> client = {1204, 102, 120, 134, 1101};
    // Wraps the fields particular to a request between the common client fields and the closing
    // pair 1401 and 1402.
    auto with = [&](std::vector<int> extra) {
        std::vector<int> all = client;
        all.insert(all.end(), extra.begin(), extra.end());
        all.insert(all.end(), {1401, 1402});
        return all;
    };
    // Each function number names the request layout and the number after it the answer layout.
    // Both list requests carry 1207, the row to start from.
    m_dict.AddStruct(kFuturesOrder, with({513, 510, 100, 130, 145, 144, 133, 514, 522}));
    m_dict.AddStruct(kFuturesOrder + 1, {146});
    m_dict.AddStruct(kFuturesPositions, with({1207}));
    m_dict.AddStruct(kFuturesPositions + 1, {510, 512, 130, 100, 520, 521, 522, 514, 523, 524});
    m_dict.AddStruct(kFuturesContract, with({510}));
    m_dict.AddStruct(kFuturesContract + 1, {512, 541, 542, 212, 301, 100, 545});
    m_dict.AddStruct(kFuturesContracts, with({1207}));
    m_dict.AddStruct(kFuturesContracts + 1, {510, 512, 100, 946, 541, 542, 212, 545, 514});
}

// Returns an empty string for an acceptable order, otherwise the reason shown to the client. The
// contract is looked up first because the price limits and the margin depend on it.
std::string TradingGateway::CheckFuturesOrderLocked(const BookOrder& o, const Account& a) const
{
    const FuturesContract* c = FuturesContractOf(o.code);
    if (!c)
        return "合约代码不存在";
    if (o.side != 0 && o.side != 1)
        return "买卖方向错误";
    // 0 opens a position, 1 closes positions of any date and 2 closes only today's.
    if (o.openClose < 0 || o.openClose > 2)
        return "开平标志错误";
    if (o.quantity <= 0)
        return "委托数量错误";
    // Written as a negated comparison so that NaN is refused too; isfinite then catches infinity.
    if (!(o.price > 0) || !std::isfinite(o.price))
        return "委托价格错误";
    // IF2703 with a close of 3800 and a limit of 0.10 may trade from 3420 to 4180. The small
    // tolerance below keeps a price exactly on a limit from failing through floating-point error.
    const double up = RoundCents(c->close * (1 + c->limit)), down = RoundCents(c->close * (1 - c->limit));
    if (o.price > up + 1e-6 || o.price < down - 1e-6)
        return "委托价格超出涨跌停限制(" + DecimalText(down) + "-" + DecimalText(up) + ")";
    if (o.openClose == 0) {
        // An opening order must cover margin and fee for its full quantity from money not already
        // frozen. One IF2703 at 3800 needs 136800 + 114 = 136914.
        const double need = (MarginOf(*c, o.price) + FeeOf(*c, o.price)) * double(o.quantity);
        if (need > a.money - FrozenLocked(a.id) + 1e-6)
            return "可用资金不足";
        return {};
    }
    // A close takes positions of the other direction (today's only for a
    // close of today), less the closes still open.
    const std::string today = TodayText();
    int64_t available = 0;
    for (const FuturesPosition& p : a.positions)
        if (p.contract == o.code && p.direction != o.side && (o.openClose != 2 || p.date == today))
            available += p.quantity;
    // Only the unfilled part of earlier closes counts: with 5 contracts held and an open close of
    // 3 of which 1 is filled, 3 remain available. The order under test is not in the book yet, so
    // it does not reduce its own allowance.
    for (const BookOrder& b : m_book)
        if (b.futures && b.Open() && b.openClose != 0 && b.account == a.id && b.code == o.code && b.side == o.side)
            available -= b.quantity - b.filledQuantity;
    if (o.quantity > available)
        return "可平仓数量不足";
    return {};
}

// Books part contracts at the order's price into the account's money and positions. The order's
// own filledQuantity is not updated here.
void TradingGateway::FillFuturesLocked(BookOrder& o, Account& a, int64_t part)
{
    const FuturesContract* c = FuturesContractOf(o.code);
    if (!c)
        return;
    // Kept so that the journal can record the net change of margin, gain and fee together.
    const double before = a.money;
    const double fee = FeeOf(*c, o.price) * double(part);
    if (o.openClose == 0) {
        a.money -= MarginOf(*c, o.price) * double(part) + fee;
        const std::string today = TodayText();
        // Fills merge only when contract, direction, day and hedge flag all agree. Days must stay
        // apart because a close of today selects positions by date.
        auto same = std::find_if(a.positions.begin(), a.positions.end(), [&](const FuturesPosition& p) {
            return p.contract == o.code && p.direction == o.side && p.date == today && p.hedge == o.hedge;
        });
        if (same == a.positions.end()) {
            // Appending keeps the list in opening order, which the closing branch relies on to
            // take the oldest first.
            a.positions.push_back({o.code, o.side, part, o.price, today, o.hedge});
        } else {
            const int64_t total = same->quantity + part;
            // The price becomes the weighted average: 2 at 3800 plus 1 at 3860 gives 3 at 3820.
            // The quantity must be updated afterwards, since the old one is the weight. Margin is
            // proportional to price, so the total margin held is preserved.
            same->price = (same->price * double(same->quantity) + o.price * double(part)) / double(total);
            same->quantity = total;
        }
    } else {
        // The oldest positions of the other direction close first; each
        // gives back its margin and its gain or loss.
        const std::string today = TodayText();
        int64_t rest = part;
        for (FuturesPosition& p : a.positions) {
            if (rest == 0)
                break;
            if (p.contract != o.code || p.direction == o.side || (o.openClose == 2 && p.date != today))
                continue;
            // A fill may span several positions; each gives at most what it holds and the
            // remainder moves on to the next.
            const int64_t q = std::min(rest, p.quantity);
            // Direction 0 gains when the price rises, the other when it falls: one IF2703 opened
            // at 3800 and closed at 3810 gives 10 * 300 = 3000, or -3000 in the other direction.
            const double gain = (o.price - p.price) * c->multiplier * double(q) * (p.direction == 0 ? 1 : -1);
            // The margin is returned at the position's own price, not the closing price, so it
            // matches what opening took.
            a.money += MarginOf(*c, p.price) * double(q) + gain;
            p.quantity -= q;
            rest -= q;
        }
        a.money -= fee;
        // Emptied positions are removed after the loop, because erasing inside it would invalidate
        // the iteration.
        a.positions.erase(std::remove_if(a.positions.begin(), a.positions.end(),
                                         [](const FuturesPosition& p) { return p.quantity <= 0; }),
                          a.positions.end());
    }
    // Whole cents, as the funds answer shows them.
    a.money = RoundCents(a.money);
    // Comes after the rounding so that the recorded change agrees with the balance the account now
    // shows.
    JournalLocked(a, o.openClose == 0 ? "期货开仓" : "期货平仓", o.code, c->kind, std::to_string(part),
                  DecimalText(o.price), a.money - before);
}

// Returns true once the function is recognised, even when the answer is a refusal carrying return
// number 1 and a message. Any other function returns false with pack untouched.
bool TradingGateway::FuturesAnswer(int function, COrdicom& in, Account& a, COrdicom& pack)
{
    auto refuse = [&](const std::string& reason) {
        pack.SetReturnNo(1);
        pack.SetErrmsg(reason.c_str());
        return true;
    };
    // Missing or non-numeric text gives 0 and negative values are raised to 0, so both start at
    // the first row.
    const int from = std::max(std::atoi(FieldText(in, 1207).c_str()), 0);
    // Open closes hold their positions: what a close may still take.
    auto closing = [&](const FuturesPosition& p) {
        int64_t held = 0;
        // The sum covers all closes for the position's contract and direction, not this row alone;
        // the positions answer spreads it over the rows. A close is booked on the side opposite to
        // the position it reduces.
        for (const BookOrder& b : m_book)
            if (b.futures && b.Open() && b.openClose != 0 && b.account == a.id && b.code == p.contract &&
                b.side != p.direction)
                held += b.quantity - b.filledQuantity;
        return held;
    };
    switch (function) {
    case kFuturesOrder: {
        BookOrder o;
        o.futures = true;
        o.account = a.id;
        o.code = FieldText(in, 510);
        o.side = std::atoi(FieldText(in, 130).c_str());
        o.openClose = std::atoi(FieldText(in, 513).c_str());
        o.hedge = std::atoi(FieldText(in, 514).c_str());
        o.price = std::atof(FieldText(in, 145).c_str());
        o.quantity = std::atoll(FieldText(in, 144).c_str());
        // Checked before the counter moves, so a refused order uses up no contract number.
        if (std::string why = CheckFuturesOrderLocked(o, a); !why.empty())
            return refuse(why);
        ++m_ordersAccepted;
        char contract[16];
        // Numbers are padded to four digits and simply grow beyond that: Q0001, then Q10000 after
        // Q9999.
        std::snprintf(contract, sizeof(contract), "Q%04d", m_ordersAccepted);
        o.contract = contract;
        // The lookup cannot give null here, because the check above has refused unknown codes.
        o.name = FuturesContractOf(o.code)->kind;
        o.time = ClockText();
        o.acceptedMs = SteadyMs();
        // The book stores a copy, so all fields must be set before this line. The order enters
        // unfilled; money and positions do not change here.
        m_book.push_back(o);
        pack.SetItemValue(146, contract, 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case kFuturesPositions: {
        // Each position less its open closes; one page holds them all.
        const int total = int(a.positions.size());
        std::vector<FuturesPosition> rows = a.positions;
        // A start beyond the end yields no rows, but the total is still reported.
        for (int i = std::min(from, total); i < total; ++i) {
            const FuturesPosition& p = rows[size_t(i)];
            const FuturesContract* c = FuturesContractOf(p.contract);
            int64_t left = p.quantity;
            // The open closes take the oldest positions first.
            int64_t held = closing(p);
            // Earlier rows of the same contract and direction absorb the held amount first. With
            // rows of 2 and 3 and 4 held, the first row has 0 left, and the second sees 4 - 2 = 2
            // held and shows 1.
            for (int k = 0; k < i && held > 0; ++k)
                if (rows[size_t(k)].contract == p.contract && rows[size_t(k)].direction == p.direction)
                    held -= std::min(held, rows[size_t(k)].quantity);
            left -= std::min(left, held);
            pack.SetItemValue(510, p.contract.c_str(), 0);
            // A position whose contract is not in the list is still shown, with an empty name and
            // zero market and margin.
            pack.SetItemValue(512, c ? c->kind : "", 0);
            pack.SetItemValue(130, std::to_string(p.direction).c_str(), 0);
            pack.SetItemValue(100, std::to_string(c ? c->market : 0).c_str(), 0);
            pack.SetItemValue(520, std::to_string(p.quantity).c_str(), 0);
            pack.SetItemValue(521, std::to_string(left).c_str(), 0);
            pack.SetItemValue(522, p.date.c_str(), 0);
            pack.SetItemValue(514, std::to_string(p.hedge).c_str(), 0);
            pack.SetItemValue(523, DecimalText(p.price).c_str(), 0);
            pack.SetItemValue(524, DecimalText(c ? MarginOf(*c, p.price) * double(p.quantity) : 0).c_str(), 0);
            // A nonzero result ends the page early; the total below still counts all positions.
            if (pack.AddLine() != 0)
                break;
        }
        pack.SetTotalReturn(total);
        pack.SetReturnNo(0);
        return true;
    }
    case kFuturesContract: {
        const FuturesContract* c = FuturesContractOf(FieldText(in, 510));
        if (!c)
            return refuse("合约代码不存在");
        pack.SetItemValue(512, c->kind, 0);
        pack.SetItemValue(541, DecimalText(c->marginRate, 4).c_str(), 0);
        pack.SetItemValue(542, DecimalText(c->multiplier, 0).c_str(), 0);
        // Four decimals are needed to show a fee rate such as 0.0001.
        pack.SetItemValue(212, DecimalText(c->fee, 4).c_str(), 0);
        // The same amount the check of an opening order compares against, so the client sees what
        // it can really use.
        pack.SetItemValue(301, DecimalText(a.money - FrozenLocked(a.id)).c_str(), 0);
        pack.SetItemValue(100, std::to_string(c->market).c_str(), 0);
        pack.SetItemValue(545, DecimalText(c->limit, 2).c_str(), 0);
        pack.AddLine();
        pack.SetReturnNo(0);
        return true;
    }
    case kFuturesContracts: {
        const std::vector<FuturesContract>& all = FuturesContracts();
        const int total = int(all.size());
        // Follows the same paging as the positions: start at the requested row, stop when the pack
        // takes no more, and report the full count.
        for (int i = std::min(from, total); i < total; ++i) {
            const FuturesContract& c = all[size_t(i)];
            pack.SetItemValue(510, c.contract, 0);
            pack.SetItemValue(512, c.kind, 0);
            pack.SetItemValue(100, std::to_string(c.market).c_str(), 0);
            pack.SetItemValue(946, DecimalText(c.close).c_str(), 0);
            pack.SetItemValue(541, DecimalText(c.marginRate, 4).c_str(), 0);
            pack.SetItemValue(542, DecimalText(c.multiplier, 0).c_str(), 0);
            pack.SetItemValue(212, DecimalText(c.fee, 4).c_str(), 0);
            pack.SetItemValue(545, DecimalText(c.limit, 2).c_str(), 0);
            pack.SetItemValue(514, "0", 0);
            if (pack.AddLine() != 0)
                break;
        }
        pack.SetTotalReturn(total);
        pack.SetReturnNo(0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace gw
