/*
 * Turns quote snapshots into market radar and condition warnings. An alert-scan reply enters at
 * OnAlertScan, which makes up to two passes over its securities: CheckRadar, whose hits go to
 * RadarList, and CheckConditions, whose price breaks and formula hits go to ConditionList. Both
 * lists refuse repeats, and a sound or list window follows only when an event was newly recorded.
 * What must be remembered from one quote to the next sits in m_radarState and m_condState, indexed
 * by security number. During a scan the checks share one time, one price-break index and one
 * formula flag, so these are prepared before the passes begin.
 */
#include "terminal/shell/frame/MarketRadar.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstddef>

namespace {

// Tolerance for comparing prices that were stored as floats; a price below it also counts as
// absent.
constexpr double kEps = 0.0001;

// Second of the day. The date is left out, so differences make sense within one day.
int Seconds(const RadarEvent& e) { return e.hour * 3600 + e.minute * 60 + e.second; }

} // namespace

int32_t LargeTradeSize(const RadarSettingsRecord& s, float tradableShares)
{
    // Without a share count no proportion can be taken, so the least size applies.
    if (tradableShares <= kEps)
        return 500;
    // The size is the whole part of the product; at 500 and more the cast
    // cuts it as floor would, without a library call per quote. A product
    // that is no number (a damaged table or setting) gives the least size.
    const double d = double(tradableShares) * double(s.largeShare) * 100.0;
    // The first test is negated so that a NaN, which fails every comparison, lands on 500; the
    // upper bound keeps the cast inside int32_t. With 100 shares and a largeShare of 0.25 the
    // product is 2500 and is returned as it is; with 10 shares it is 250 and becomes 500.
    return !(d >= 500) ? 500 : d > 2e9 ? 2000000000 : static_cast<int32_t>(d);
}

// Follows a security in and out of its price limit. The state is 0 for neither, 1 for upper and 2
// for lower; a change of state returns its own code, while an unchanged state hands back the type
// passed in. With the rule off the state is left as it was.
int16_t UpdateLimitState(const RadarSettingsRecord& s, const QuoteSnapshot& q, int16_t* state, int16_t type)
{
    if (!s.priceLimitOn)
        return type;
    const double close = q.prevClose, last = q.last;
    // At the upper limit nobody offers: no first ask, a first bid, and a last price more than 4%
    // above the previous close. With a close of 10.00, a last price of 10.50 and an empty ask side
    // qualify.
    const bool upper = q.askPrice[0] < kEps && q.bidPrice[0] > kEps && last > 1.04 * close;
    const bool lower = q.askPrice[0] > kEps && q.bidPrice[0] < kEps && last > kEps && last < 0.96 * close;
    if (upper) {
        // The comma operator stores the new state first and then returns the code to its right.
        // Coming from neither limit gives 15, coming straight from the lower limit gives 20.
        if (*state == 0)
            return *state = 1, 15;
        if (*state == 2)
            return *state = 1, 20;
    } else if (lower) {
        if (*state == 0)
            return *state = 2, 16;
        if (*state == 1)
            return *state = 2, 19;
    } else {
        if (*state == 1)
            return *state = 0, 17;
        if (*state == 2)
            return *state = 0, 18;
    }
    return type;
}

// Runs the rules in a fixed order, each match overwriting the type before it, so the last matching
// rule names the event. Moving a rule changes which warning wins. Without a last price or previous
// close it returns -1 before touching the event or the stored states.
int16_t EvalRadarRules(const RadarSettingsRecord& s, const QuoteSnapshot& q, RadarSecurity* sec, RadarEvent* ev)
{
    const double close = q.prevClose, last = q.last, open = q.open;
    if (last < kEps || close < kEps)
        return -1;
    // One threshold serves both the standing-order rules (four times it) and the single-trade
    // rule.
    const int32_t d = LargeTradeSize(s, sec->tradableShares);
    ev->stock = sec->number;
    ev->price = q.last;
    ev->volume = q.curVolume;
    ev->direction = static_cast<int16_t>(q.flags & 3);
    ev->state = 0;
    const double change = q.priceDiff;
    // The price before the latest move, taken back from the difference: last 10.30 with a
    // difference of 0.05 gives 10.25. The rise and fall rules use it to demand that the price is
    // still moving their way.
    const double previous = last - change;
    int16_t type = -1;

    // While high and low are equal, any price would sit on both, so new extremes count only once
    // the day has a range, and only for a quote that moved the price.
    if (std::fabs(double(q.high) - double(q.low)) > kEps && q.curVolume > 1 && std::fabs(change) > kEps) {
        if (s.newHighOn && last > close && std::fabs(last - q.high) <= kEps)
            type = 11;
        if (s.newLowOn && last < close && std::fabs(last - q.low) <= kEps)
            type = 12;
    }
    if (!sec->isIndex && (s.bigBuyOn || s.bigSellOn)) {
        double bid = 0, ask = 0;
        for (int i = 0; i < 5; ++i) {
            bid += q.bidVolume[i];
            ask += q.askVolume[i];
        }
        const double sum = bid + ask;
        // The balance runs from -100 (asks only) to 100 (bids only). Bids of 900 against asks of
        // 100 give 80, enough for the buy rule. An empty book gives 0, which meets neither rule.
        const double r = sum > 0 ? 100.0 * (bid - ask) / sum : 0;
        const bool spread = std::fabs(double(q.askPrice[0]) - double(q.bidPrice[0])) > kEps;
        auto anyAtLeast = [&](const int32_t* v) {
            // One of the five levels alone must hold four times the large-trade size, 2000 for a
            // size of 500. Working in double keeps the product from overflowing.
            return std::any_of(v, v + 5, [&](int32_t x) { return double(x) >= 4.0 * d; });
        };
        // A signal holds the state until a check without one resets it, so
        // a standing order is announced every other check.
        if (s.bigBuyOn && sec->bigOrderState != 1 && r > 75 && spread && q.askPrice[0] > kEps &&
            anyAtLeast(q.bidVolume)) {
            type = 0;
            sec->bigOrderState = 1;
        } else if (s.bigSellOn && sec->bigOrderState != -1 && r < -25 && spread && q.bidPrice[0] > kEps &&
                   anyAtLeast(q.askVolume)) {
            type = 1;
            sec->bigOrderState = -1;
        } else {
            sec->bigOrderState = 0;
        }
    }
    // With a previous close of 10.00, an open of 9.70 and a last price of 10.40 that is still
    // rising give type 9.
    if (s.lowOpenLongRiseOn && last >= 1.03 * close && previous < last && open <= 0.98 * close)
        type = 9;
    if (s.highOpenLongFallOn && last <= 0.97 * close && previous > last && open >= 1.02 * close)
        type = 10;
    if (s.singleChangeOn) {
        // The setting is a fraction of the previous close: 0.02 on a close of 10.00 asks for a
        // step of more than 0.20.
        if (change > double(s.singleChange) * close)
            type = 7;
        if (-change > double(s.singleChange) * close)
            type = 8;
    }
    if (!sec->isIndex) {
        // Type 5 is also raised when just the repeat rule is on, because DetectRepeatedTrades
        // counts type 5 events; Record then keeps the single trade from being announced.
        if ((s.largeVolumeOn || s.repeatLargeOn) && static_cast<int64_t>(q.curVolume) >= d)
            type = 5;
        if (s.hugeAmountOn && double(q.curVolume) * last * 100.0 > double(s.hugeAmount))
            type = 6;
        // A security without a reference volume is skipped; otherwise every trade would exceed the
        // product of zero.
        if (s.volumeRatioOn && sec->averageVolume > 0 &&
            double(q.curVolume) > double(sec->averageVolume) * s.volumeRatio)
            type = 2;
    }
    if (s.riseOn && last >= (1.0 + double(s.riseRatio)) * close && previous < last)
        type = 3;
    if (s.fallOn && last <= (1.0 - double(s.fallRatio)) * close && previous > last)
        type = 4;
    // Runs last, so entering or leaving a limit outranks every other rule, and runs even when
    // nothing matched, so the stored state keeps following the quotes.
    if (!sec->isIndex)
        type = UpdateLimitState(s, q, &sec->limitState, type);
    ev->type = type;
    return type;
}

// An equal volume or an equal price is enough for a repeat of the same security and type. Both
// must differ for a second event to enter the list.
bool RadarEvents::IsDuplicate(const RadarEvent& ev) const
{
    return std::any_of(m_list.begin(), m_list.end(), [&](const RadarEvent& e) {
        return e.stock == ev.stock && e.type == ev.type &&
               (e.volume == ev.volume || std::fabs(double(e.price) - double(ev.price)) < kEps);
    });
}

// Turns a large trade into a type 21 event once enough trades of the same security and direction
// have gathered. Returns 1 when it changed the event, 0 otherwise.
int RadarEvents::DetectRepeatedTrades(const RadarSettingsRecord& s, RadarEvent* ev, int windowMinutes)
{
    if (ev->type != 5)
        return 0;
    // The trade joins the window before counting, so it counts itself: with a repeatCount of 3 the
    // third trade fires.
    m_window.push_back(*ev);
    const int now = Seconds(*ev);
    // Events are appended in time order, so expiry can stop at the first one young enough. One
    // exactly windowMinutes old stays.
    while (!m_window.empty() && now - Seconds(m_window.front()) > windowMinutes * 60)
        m_window.pop_front();
    int count = 0;
    for (auto it = m_window.rbegin(); it != m_window.rend(); ++it) {
        // Walking back from the newest, the first event older than repeatMinutes ends the count.
        // The effective span is therefore the shorter of repeatMinutes and windowMinutes.
        if (now - Seconds(*it) > s.repeatMinutes * 60)
            break;
        if (it->stock == ev->stock && it->type == 5 && it->direction == ev->direction)
            ++count;
    }
    if (count < s.repeatCount || s.repeatCount < 1)
        return 0;
    // Spent trades and an earlier type 21 of the security become type -1, in both directions. They
    // cannot count again, so the next repeat event needs a full new set of trades. The entries
    // keep their places in the list.
    auto withdraw = [&](std::deque<RadarEvent>& q) {
        for (RadarEvent& e : q)
            if (e.stock == ev->stock && (e.type == 5 || e.type == 21))
                e.type = -1;
    };
    withdraw(m_window);
    withdraw(m_list);
    ev->type = 21;
    return 1;
}

// Returns 0 when the event was stored and should be announced, -1 otherwise. The event is taken by
// value because the repeat check may change its type.
int RadarEvents::Record(const RadarSettingsRecord& s, RadarEvent ev, int windowMinutes)
{
    if (ev.type < 0 || IsDuplicate(ev))
        return -1;
    if (s.repeatLargeOn && DetectRepeatedTrades(s, &ev, windowMinutes) && IsDuplicate(ev))
        return -1;
    // At capacity the oldest event makes room, unlike the condition list, which refuses new ones.
    if (static_cast<int>(m_list.size()) >= kRadarListCapacity)
        m_list.pop_front();
    m_list.push_back(ev);
    // A large trade wanted just for the repeat rule is stored, yet reported as -1 so that the
    // caller stays silent.
    return ev.type == 5 && !s.largeVolumeOn ? -1 : 0;
}

// Holds one event per security and type, whatever its price or volume, and takes nothing more when
// full. A type can be recorded again after Retype has renamed the standing event.
bool ConditionEvents::Record(const RadarEvent& ev)
{
    if (ev.type < 1 || static_cast<int>(m_list.size()) >= kConditionListCapacity)
        return false;
    if (std::any_of(m_list.begin(), m_list.end(),
                    [&](const RadarEvent& e) { return e.stock == ev.stock && e.type == ev.type; }))
        return false;
    m_list.push_back(ev);
    return true;
}

void ConditionEvents::Retype(int16_t stock, int16_t from, int16_t to)
{
    for (RadarEvent& e : m_list)
        if (e.stock == stock && e.type == from)
            e.type = to;
}

// The given event supplies the time fields; the rest is filled from the quote. State 1 is the
// default, which CheckPriceBreak may replace.
RadarEvent ConditionEventOf(const RadarEvent& when, int16_t stock, const QuoteSnapshot& q, int16_t type)
{
    RadarEvent ev = when;
    ev.stock = stock;
    ev.price = q.last;
    ev.volume = q.curVolume;
    ev.direction = static_cast<int16_t>(q.flags & 3);
    ev.type = type;
    ev.state = 1;
    return ev;
}

int16_t CheckPriceBreak(const PriceWarnEntry& entry, const QuoteSnapshot& q, int16_t stock, const RadarEvent& when,
                        ConditionEvents* list)
{
    int16_t pending = -1;
    if (entry.upper <= kEps || q.last < entry.upper)
        list->Retype(stock, 13, 22);
    else
        pending = 13;
    // Tested second, so the lower limit wins if both are met.
    if (entry.lower > kEps && q.last <= entry.lower)
        pending = 14;
    else
        list->Retype(stock, 14, 23);
    if (pending < 0)
        return -1;
    RadarEvent ev = ConditionEventOf(when, stock, q, pending);
    const int8_t hint = pending == 13 ? entry.upperHint : entry.lowerHint;
    // Upper hints 1 and 2 give states 2 and 3, lower hints 1 and 2 give 4 and 5. Any other hint,
    // or a nonzero first reserved byte, leaves state 1.
    if (entry.reserved[0] == 0 && (hint == 1 || hint == 2))
        ev.state = static_cast<int16_t>((pending == 13 ? 1 : 3) + hint);
    return list->Record(ev) ? pending : -1;
}

bool InRadarRange(int range, int stockKind, bool ownStock, bool inCustomRange)
{
    switch (range) {
    case 0: return stockKind == 0 || stockKind == 8 || stockKind == 10;
    case 1: return ownStock;
    case 2: return inCustomRange;
    default: return false;
    }
}

int FormulaPeriodCode(int choice)
{
    // Choice 0 maps to 7, choices 1 to 7 shift down by one, and 8 to 11 map to themselves. A
    // choice outside the table gives -1, which CheckFormulas skips.
    static const int codes[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    return choice >= 0 && choice < 12 ? codes[choice] : -1;
}

bool IsFormulaDue(int choice, int barNow, int barStored, const QuoteSnapshot& now, const QuoteSnapshot* last)
{
    // Choices 0 to 4 wait for a new bar or a changed quote; every other choice is due at each
    // check.
    const bool newBar = choice > 4 || choice < 0 || barNow != barStored;
    const bool changed = !last || std::fabs(double(now.last) - double(last->last)) >= kEps ||
                         now.volume != last->volume || std::memcmp(&now, last, 4) != 0;
    return newBar || changed;
}

bool FormulaFires(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The excluded pattern is itself a finite float of huge size, so isfinite alone would let it
    // through. It is compared as bits, copied with memcpy to respect aliasing rules. Beyond that,
    // a value of either sign fires once its size passes 0.1.
    return bits != 0xF8F8F8F8u && std::isfinite(value) && std::fabs(value) > 0.1f;
}

// Rebuilds the map from security number to entry only when the entries' bytes or the table size
// differ from the last call, so calling it for each reply costs little more than a comparison.
void PriceWarnIndex::Refresh(const std::vector<AlertStockEntry>& entries, int tableSize,
                             int (*number)(const char* code, int market))
{
    const bool same = tableSize == m_tableSize && entries.size() == m_copy.size() &&
                      (entries.empty() || std::memcmp(entries.data(), m_copy.data(), entries.size() * sizeof entries[0]) == 0);
    if (!same) {
        m_copy = entries;
        m_tableSize = tableSize;
        // A negative size cast to size_t would ask for an enormous allocation, hence the floor of
        // zero.
        m_entryOf.assign(static_cast<size_t>(std::max(tableSize, 0)), -1);
        for (size_t i = 0; i < entries.size(); ++i) {
            // The eighth byte stays zero, so the code is terminated even if all seven copied bytes
            // are used.
            char code[8] = {};
            std::memcpy(code, entries[i].code, 7);
            const int n = number(code, entries[i].market);
            // The first entry of a security counts, as a search from the front finds it.
            if (n >= 0 && n < tableSize && m_entryOf[static_cast<size_t>(n)] < 0)
                m_entryOf[static_cast<size_t>(n)] = static_cast<int16_t>(i);
        }
    }
}

// The frame's checks of an alert-scan reply.

#include "outside/qalcen/CalcInterface.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/userfiles/BlockFile.h"
#include "terminal/formula/engine/FormulaEngineSetup.h"
#include "terminal/view/MessagePump.h"
#include "terminal/market/StockKind.h"
#include "terminal/view/ViewRegistry.h"
#include "terminal/shell/frame/FrameMessages.h"
#include "terminal/shell/frame/TerminalViews.h"
#include "terminal/market/PriceRules.h"
#include "terminal/market/SecurityCheck.h"
#include "terminal/market/StockDataStore.h"
#include "terminal/market/TradeClock.h"
#include "terminal/market/UserSettingsRecord.h"
#include "terminal/link/HqProtocol.h"
#include "terminal/shell/frame/MainFrame.h"
#include "terminal/shell/frame/ShellGlobals.h"

#include <QApplication>

#include <vector>

namespace {

constexpr int kAlertScanItems = 80;

RadarEvent Now()
{
    // Events carry the server's time, in line with the market's clock instead of the local
    // machine's.
    SYSTEMTIME t{};
    GetServerLocalTime(&t);
    // The record starts with the time in the same eight 16-bit fields.
    static_assert(sizeof(SYSTEMTIME) == 16 && offsetof(RadarEvent, stock) == 16);
    RadarEvent e{};
    std::memcpy(&e, &t, sizeof t);
    return e;
}

} // namespace

RadarEvents& RadarList()
{
    static RadarEvents list;
    return list;
}

ConditionEvents& ConditionList()
{
    static ConditionEvents list;
    return list;
}

void CMainFrame::OnAlertScan(const uint8_t* body, int length)
{
    CHqProtocol* proto = HqProtocol();
    CStockDataStore* store = StockStore();
    if (!proto || !store)
        return;
    // One buffer for every reply: the polling brings one every few seconds.
    static std::vector<KeyedSnapshot> items(kAlertScanItems);
    static std::vector<int16_t> numbers(kAlertScanItems);
    // The decoding gives each item's number as it finds the item's record.
    const int n = std::clamp(proto->GetMultiQuote(body, length, items.data(), kAlertScanItems, numbers.data()), 0,
                             kAlertScanItems);
    const bool radar = RadarActive();
    const bool conditions = UserSettings().TjWarnSwitch != 0;
    // The securities of one reply are checked at one moment, against one
    // price-break list.
    m_scanTime = Now();
    if (conditions)
        RefreshPriceWarnIndex();
    // Only a formula slot lets messages in during the scan (the table may
    // be read again then): without one, each code is looked up once, as the
    // reply is decoded.
    const auto& formulas = Layouts().formulaWarns;
    m_scanFormulas = std::any_of(formulas.begin(), formulas.end(),
                                 [](const FormulaWarnEntry& e) { return e.number >= 0 && e.enabled; });
    const ShellGlobals& shell = Shell();
    const auto numberOf = [&](int i) {
        // The first key byte is the market and the next six are the code; the seventh array byte
        // ends the string.
        char code[7] = {};
        std::memcpy(code, items[static_cast<size_t>(i)].key + 1, 6);
        return store->GetNumberByCodeInMarket(code, static_cast<uint8_t>(items[static_cast<size_t>(i)].key[0]));
    };
    // The numbers of the decoding hold until a pass with a formula slot.
    bool stale = false;
    // While set, EventTime returns m_scanTime, CheckConditions skips its index refresh and
    // CheckFormulas trusts m_scanFormulas. It must be cleared after the passes, or later single
    // checks would use old values.
    m_inScan = true;
    for (int pass = 0; pass < 2; ++pass) {
        if ((pass == 0 && !radar) || (pass == 1 && !conditions))
            continue;
        // The active flag is read again for each item, so the scan stops as soon as it is cleared.
        for (int i = 0; i < n && shell.frameActive; ++i) {
            if (stale)
                numbers[static_cast<size_t>(i)] = numberOf(i);
            const int16_t number = numbers[static_cast<size_t>(i)];
            if (number < 0)
                continue;
            if (pass == 0)
                CheckRadar(number, items[static_cast<size_t>(i)].quote);
            else
                CheckConditions(number, items[static_cast<size_t>(i)].quote);
        }
        stale = m_scanFormulas;
    }
    m_inScan = false;
}

void CMainFrame::RefreshPriceWarnIndex()
{
    CStockDataStore* store = StockStore();
    // Refresh takes a plain function pointer, so the lambda can capture nothing and fetches the
    // store itself. Without a store the table size is 0 and the index empties.
    m_priceWarnIndex.Refresh(Alerts().priceWarn, store ? store->GetStockCount(10) : 0, [](const char* code, int market) -> int {
        return StockStore() ? StockStore()->GetNumberByCodeInMarket(code, market) : -1;
    });
}

RadarEvent CMainFrame::EventTime() const { return m_inScan ? m_scanTime : Now(); }

namespace {

// Whether a security is in the custom alert range (code and market).
bool InCustomAlertRange(const StockRecord* r)
{
    for (const AlertStockEntry& e : Alerts().custom)
        if (e.market == GetStockMarket(r) && std::strncmp(e.code, r->code, 6) == 0)
            return true;
    return false;
}

constexpr UINT kRadarUnitsTimer = 21845;
constexpr UINT kMsgWarningList = 137;

} // namespace

bool CMainFrame::RadarActive() const
{
    // Open radar units keep the rules running and the list filling even with the warning switch
    // off; CheckRadar looks at the switch again before it makes a sound.
    return UserSettings().WarnSwitch != 0 || FrameInfo().radarUnits > 0;
}

void CMainFrame::AnnounceWarning(int kind, bool popup)
{
    // A set notifier takes over completely and the popup choice is not consulted. Otherwise the
    // list opens if wanted, after a minimised frame has been restored.
    if (warningListNotify) {
        warningListNotify(kind);
    } else if (popup && warningListOpen) {
        if (isMinimized())
            showNormal();
        warningListOpen(kind);
    }
}

void CMainFrame::CheckRadar(int16_t number, const QuoteSnapshot& quote)
{
    if (!RadarActive() || !Shell().frameActive)
        return;
    StockRecord* record = StockStore() ? StockStore()->GetStock(number) : nullptr;
    if (!record || number < 0)
        return;
    // The favourites and the custom range are searched only for their range.
    const int range = Alerts().range;
    if (!InRadarRange(range, GetStockKind(GetStockMarket(record), record->code),
                      range == 1 && IsInFavourites(record) != 0, range == 2 && InCustomAlertRange(record)))
        return;
    // The state table grows on demand to the highest number seen. The reference below is taken
    // after the resize, which may move the elements.
    if (m_radarState.size() <= static_cast<size_t>(number))
        m_radarState.resize(static_cast<size_t>(number) + 1);
    RadarSecurity& sec = m_radarState[static_cast<size_t>(number)];
    sec.number = number;
    sec.isIndex = IsIndexStock(record) != 0;
    sec.tradableShares = record->tradableShares;
    // The reference volume per minute that the server's code table carries.
    sec.averageVolume = static_cast<float>(record->serverValue);
    const RadarSettingsRecord& s = Layouts().radar;
    RadarEvent ev = EventTime();
    // The order matters: the rules run first so that the limit and order states stay current, then
    // the event is stored, and the switch is tested last, so it silences warnings without stopping
    // the record.
    if (EvalRadarRules(s, quote, &sec, &ev) < 0 || RadarList().Record(s, ev, radarWindowMinutes) != 0 ||
        !UserSettings().WarnSwitch)
        return;
    PlayWarningSound(s.sound, s.soundFile);
    AnnounceWarning(0, s.popupList != 0);
    if (FrameInfo().radarUnits > 0) {
        CViewRegistry& reg = ViewRegistry();
        const int at = reg.IndexOf(reg.m_currentView);
        if (at >= 0 && reg.GetViewClassAt(at) == ViewClass::Com2)
            PostMessage(reg.m_currentView->GetViewWindow(), WM_TIMER, kRadarUnitsTimer, 0);
    }
}

void CMainFrame::RecordCondEvent(int16_t number, const QuoteSnapshot& quote, int16_t type)
{
    if (!ConditionList().Record(ConditionEventOf(EventTime(), number, quote, type)))
        return;
    AnnounceCondition();
}

void CMainFrame::AnnounceCondition()
{
    const WarnExtrasRecord& x = Layouts().warnExtras;
    PlayWarningSound(x.sound, x.soundFile);
    AnnounceWarning(1, x.popupList != 0);
}

// Checks one security against its price-break entry and then the formulas. A security without such
// an entry returns early, so its formulas are not calculated either.
void CMainFrame::CheckConditions(int16_t number, const QuoteSnapshot& quote)
{
    if (!UserSettings().TjWarnSwitch || !Shell().frameActive || number < 0)
        return;
    if (quote.prevClose < 0.0001f || quote.last < 0.0001f)
        return;
    if (!m_inScan)
        RefreshPriceWarnIndex();
    const int entry = m_priceWarnIndex.Find(number);
    if (entry < 0)
        return;
    const auto& list = Alerts().priceWarn;
    // Guards against an index position beyond the end of the current list.
    if (static_cast<size_t>(entry) >= list.size())
        return;
    // Must happen before CheckFormulas, which gives up on a number that has no state.
    if (m_condState.size() <= static_cast<size_t>(number))
        m_condState.resize(static_cast<size_t>(number) + 1);
    // The alert list keeps the price-break entries as their stored bytes.
    static_assert(sizeof(PriceWarnEntry) == sizeof(AlertStockEntry));
    PriceWarnEntry warn;
    std::memcpy(&warn, &list[static_cast<size_t>(entry)], sizeof warn);
    if (CheckPriceBreak(warn, quote, number, EventTime(), &ConditionList()) >= 0)
        AnnounceCondition();
    // Comes last because it may process messages; the price break is already settled by then.
    CheckFormulas(number, quote);
}

void CMainFrame::CheckFormulas(int16_t number, const QuoteSnapshot& quote)
{
    const auto& formulas = Layouts().formulaWarns;
    if (m_inScan ? !m_scanFormulas
                 : std::none_of(formulas.begin(), formulas.end(),
                                [](const FormulaWarnEntry& e) { return e.number >= 0 && e.enabled; }))
        return;
    if (!PumpMessages())
        return;
    // Engine and record are fetched after the message pump, since a message handled there may have
    // reloaded the table.
    CalcInterface* calc = GetCalcEngine();
    StockRecord* record = StockStore() ? StockStore()->GetStock(number) : nullptr;
    if (!calc || !record || static_cast<size_t>(number) >= m_condState.size())
        return;
    ConditionState& st = m_condState[static_cast<size_t>(number)];
    const int market = GetStockMarket(record);
    const TradeSessions& sessions = market == 1 ? TradeClock().shanghai : TradeClock().shenzhen;
    const int minute = GetMinuteOfDay(0);
    char code[7] = {};
    std::memcpy(code, record->code, 6);
    // Remembers the period whose data the engine holds, so neighbouring slots with the same period
    // share one load. Real codes are not negative, so -1 forces the first.
    int loaded = -1;
    float* result = nullptr;
    for (FormulaWarnEntry& slot : Layouts().formulaWarns) {
        const size_t index = static_cast<size_t>(&slot - Layouts().formulaWarns.data());
        if (slot.number < 0 || !slot.enabled)
            continue;
        char name[sizeof slot.name + 1] = {};
        std::memcpy(name, slot.name, sizeof slot.name);
        tag_INDEXINFO* info = calc->GetIndexInfo(1, name);
        // The stored name identifies the formula. If the engine does not know it, the slot is
        // reset; if it does, the slot's number is brought up to date from the engine.
        if (!info) {
            slot = FreeFormulaWarnEntry();
            continue;
        }
        slot.number = info->number;
        const int period = FormulaPeriodCode(slot.period);
        if (period < 0)
            continue;
        const int barNow = GetBarIndexAtMinute(minute, period, sessions, 1);
        // The minute of the slot's last calculation goes through the same conversion as the
        // current one, so unequal results mean that a new bar has begun.
        const int barStored = GetBarIndexAtMinute(st.minutes[index], period, sessions, 1);
        if (!IsFormulaDue(slot.period, barNow, barStored, quote, st.hasLast ? &st.last : nullptr))
            continue;
        st.minutes[index] = static_cast<int16_t>(minute);
        if (period != loaded) {
            calc->InputDataInfo(code, static_cast<int16_t>(market), static_cast<int16_t>(period), -1, 1, 0);
            loaded = period;
        }
        const int count = calc->DataCount();
        if (count <= 0)
            continue;
        // The bar count can differ between periods, so the previous slot's buffer is returned
        // before a new one is requested; the last one is returned after the loop.
        calc->Freefloat(result);
        result = calc->Allocfloat(count);
        if (!result)
            continue;
        // The slot's values go where the engine reads the loaded period's.
        for (int p = 0; p < CALC_MAX_PARAMS; ++p)
            info->params[p].value[CalcPeriodSlot(period)] = slot.params[p];
        float* lines[CALC_MAX_LINES] = {result};
        // Just the value of the newest bar decides. The event type is 100 plus the formula's
        // number, so formula 12 records 112.
        if (calc->Calc(1, info->number, lines) != -1 && FormulaFires(result[count - 1]))
            RecordCondEvent(number, quote, static_cast<int16_t>(100 + info->number));
    }
    calc->Freefloat(result);
    // Stored after the loop so that all slots compare with the same earlier quote.
    st.last = quote;
    st.hasLast = true;
}

void CMainFrame::OnWarningListCommand(int kind)
{
    // kind 0: the radar list (33000), 1: the condition list (33618).
    int& on = kind == 0 ? UserSettings().WarnSwitch : UserSettings().TjWarnSwitch;
    // Offline the question is skipped and the list opens with the switch still off.
    if (!on && Shell().online) {
        const char* question = kind == 0 ? "市场雷达还没有打开,您是否想打开?" : "条件预警还没有打开,您是否想打开?";
        const int r = ask ? ask(question, MB_YESNO | MB_ICONINFORMATION)
                          : AppMessageBox(GetSafeHwnd(), question, MB_YESNO | MB_ICONINFORMATION);
        // Declining leaves the switch off and also keeps the list closed.
        if (r != IDYES)
            return;
        // Writes straight into the user settings through the reference; turning on the radar also
        // builds its stock list.
        on = 1;
        if (kind == 0)
            BuildAlertStockList();
    }
    if (warningListOpen)
        warningListOpen(kind);
}
