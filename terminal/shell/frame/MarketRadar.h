#pragma once
// The market radar's rules over one quote, its event list with the
// repeated-trade window, and the price-break part of the condition
// warnings. Plain code over the quote and the settings record; the frame
// feeds it the quotes of the alert polling.

#include "terminal/userfiles/LayoutTables.h"
#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/SecurityCheck.h"

#include <cstdint>
#include <deque>
#include <vector>

#pragma pack(push, 1)
struct RadarEvent {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
    int16_t stock;
    float price;
    uint32_t volume;
    int16_t direction;
    int16_t type;  // -1: withdrawn by the repeated-trade rule
    int16_t state; // radar 0; condition 1, or a trading hint 2..5
};
#pragma pack(pop)
static_assert(sizeof(RadarEvent) == 32);

constexpr int kRadarListCapacity = 2000;
constexpr int kConditionListCapacity = 1999;

// What the rules need of the security besides its quote.
struct RadarSecurity {
    int16_t number = -1;
    bool isIndex = false;
    float tradableShares = 0; // in 10,000 shares
    float averageVolume = 0;
    int16_t bigOrderState = 0; // 1 after a big buy, -1 after a big sell
    int16_t limitState = 0;    // 1 at the upper limit, 2 at the lower
};

// The large-trade size in hands: at least 500.
int32_t LargeTradeSize(const RadarSettingsRecord& s, float tradableShares);
// The price-limit rule: the new type (or the one given) and the new state.
int16_t UpdateLimitState(const RadarSettingsRecord& s, const QuoteSnapshot& q, int16_t* limitState, int16_t type);
// Runs every rule; the last match wins. -1 when none matched or the quote
// has no price. ev gets the quote's fields (its time is the caller's).
int16_t EvalRadarRules(const RadarSettingsRecord& s, const QuoteSnapshot& q, RadarSecurity* sec, RadarEvent* ev);

class RadarEvents {
public:
    // 0 when the event was recorded and is to be announced, -1 otherwise.
    int Record(const RadarSettingsRecord& s, RadarEvent ev, int windowMinutes = 5);
    // 1 when the type-5 event became 21 (the earlier ones withdrawn).
    int DetectRepeatedTrades(const RadarSettingsRecord& s, RadarEvent* ev, int windowMinutes);
    const std::deque<RadarEvent>& List() const { return m_list; }
    void Clear()
    {
        m_list.clear();
        m_window.clear();
    }

private:
    bool IsDuplicate(const RadarEvent& ev) const;
    std::deque<RadarEvent> m_list;
    std::deque<RadarEvent> m_window;
};

// The condition list: at most 1,999 records, one per security and type.
class ConditionEvents {
public:
    // False when it was not recorded (type below 1, already there, full).
    bool Record(const RadarEvent& ev);
    // Records of the security and type take the new type.
    void Retype(int16_t stock, int16_t from, int16_t to);
    const std::deque<RadarEvent>& List() const { return m_list; }
    void Clear() { m_list.clear(); }

private:
    std::deque<RadarEvent> m_list;
};

// A condition record of the security's quote at a moment (kind 1).
RadarEvent ConditionEventOf(const RadarEvent& when, int16_t stock, const QuoteSnapshot& q, int16_t type);

// The price-break check of one listed security; the event it recorded
// (13, 14) or -1.
int16_t CheckPriceBreak(const PriceWarnEntry& entry, const QuoteSnapshot& q, int16_t stock, const RadarEvent& when,
                        ConditionEvents* list);

// The process's two lists.
RadarEvents& RadarList();
ConditionEvents& ConditionList();

// Whether a security takes part in the radar for the range: 0 the A-share
// kinds (0, 8, 10), 1 own stocks, 2 the custom alert range.
bool InRadarRange(int range, int stockKind, bool ownStock, bool inCustomRange);

// The engine's period code of a formula slot's period choice (0..11), -1
// for any other choice.
int FormulaPeriodCode(int choice);

// A formula slot is due when its minute period moved to another bar since
// the slot's last evaluation (periods other than minutes always pass this
// test), or when the quote changed since the last one evaluated.
bool IsFormulaDue(int choice, int barNow, int barStored, const QuoteSnapshot& now, const QuoteSnapshot* last);

// Whether a formula's last value fires: neither the engine's invalid
// pattern 0xF8F8F8F8 nor a magnitude of 0.1 or less.
bool FormulaFires(float value);

// Per security: the minute each formula slot last ran and the last quote
// the slots were evaluated on.
struct ConditionState {
    int16_t minutes[20] = {};
    QuoteSnapshot last{};
    bool hasLast = false;
};

// Which price-break entry belongs to a security number: built from the
// stored list and rebuilt when the list or the table changes, so the
// condition check of each polled security is one look-up.
class PriceWarnIndex {
public:
    // Takes the list again when it or the table changed. entries are the
    // stored 24-byte records; number(code, market) the table's look-up.
    void Refresh(const std::vector<AlertStockEntry>& entries, int tableSize,
                 int (*number)(const char* code, int market));
    // The entry of the security, or -1.
    int Find(int16_t stock) const
    {
        return stock >= 0 && static_cast<size_t>(stock) < m_entryOf.size() ? m_entryOf[static_cast<size_t>(stock)] : -1;
    }

private:
    std::vector<AlertStockEntry> m_copy;
    std::vector<int16_t> m_entryOf;
    int m_tableSize = -1;
};
