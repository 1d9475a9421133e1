#pragma once
// The figures both data sources derive from their users' holdings and
// journals: the holdings statistics (values, cash and quantities per user
// and currency, the holders of each security), the day-state series (the
// account at the end of every trading day, rebuilt backwards from the
// current holdings) and a security's cost-price series. One computation
// serves the account store and the broker download; FigureMode carries
// where broker mode differs.

#include "account_plugin/data/AccountRecords.h"
#include "account_plugin/data/QuoteInfo.h"

#include "terminal/market/bars/KLineBar.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The account of one user at the end of one trading day.
struct DayState {
    int32_t firstRow = -1; // earliest journal row applied for the day, -1 none
    int32_t lastRow = -1;  // latest one
    int64_t cash[3] = {0, 0, 0};                      // thousandths, per currency digit
    std::map<SecurityKeyText, int32_t> quantities[3]; // per currency
    std::map<SecurityKeyText, int64_t> values[3];     // thousandths, per currency
};

// A user's journal rows as read, and the day states derived from them.
struct JournalCache {
    int32_t computedDays = 0;
    int32_t readCount = 0;          // reads served from the cache
    std::vector<DayState> days;     // index d belongs to tradingDates[d]
    std::vector<JournalRecord> rows;
};

// Per user: market value (currency units), cash (thousandths) and the
// quantity of each security, per currency.
struct UserSummary {
    double marketValue[3] = {0, 0, 0};
    int64_t cash[3] = {0, 0, 0};
    std::map<SecurityKeyText, int32_t> quantities[3];
};

// Per security: the total held by all users and the holders, largest first.
struct HolderList {
    int32_t totalQuantity = 0;
    std::vector<int32_t> holderIds;
};

struct HoldingsStatistics {
    std::map<uint32_t, std::vector<HoldingRecord>> holdings;
    std::map<uint32_t, UserSummary> summaries;
    std::map<SecurityKeyText, HolderList> holders;
    std::map<SecurityKeyText, int32_t> holderCounts;
    void Clear();
};

// Where broker mode's figures differ from account mode's.
struct FigureMode {
    char lastSecurityKind = '5';     // day states: kinds '0'..this are securities
    bool checkPositionFlag = true;   // day states: undo only rows whose code moves the position
    bool setEntryKind = true;        // day states: security entries take the row's kind
    int prepareDays = 0;             // PrepareDayStates computes this many days at once
    bool costAtClose = false;        // cost: the close of the latest trade, from q = 0

    static FigureMode Account() { return {}; }
    static FigureMode Broker() { return {'3', false, false, 3, true}; }
};

// What the figures read of the market: quotes and day records.
class FigureMarket {
public:
    virtual ~FigureMarket() = default;
    // The security's quote; a last price below 0.001 becomes the reference
    // price, in the market's own record too.
    virtual QuoteInfo HeldQuote(const char* code, int market) = 0;
    // The security's day records in file order (empty when it has none).
    virtual std::vector<KLineBar> DayBars(int market, const char* code) = 0;
};

// What the figures read and keep of a store; both stores offer it.
class FigureStore {
public:
    virtual ~FigureStore() = default;
    virtual std::vector<uint32_t> FigureUsers() const = 0; // ids in list order
    // The user's holdings rows (empty when none).
    virtual std::vector<HoldingRecord> HoldingRows(uint32_t user) = 0;
    // Fills the user's journal cache rows (when empty) and counts them.
    virtual int ReadJournal(uint32_t user, JournalRecord* buffer) = 0;
    virtual std::map<uint32_t, JournalCache>& JournalCaches() = 0;
    // The user's security list (made empty when missing).
    virtual std::vector<SecurityEntry>& SecurityListOf(uint32_t user) = 0;
    virtual void BuildSecurityList(uint32_t user) = 0;
    virtual const std::vector<int32_t>& TradingDates() const = 0;
    virtual HoldingsStatistics& Statistics() = 0;
};

namespace figures {

// The currency (0, 1, 2) of a security by its class.
int CurrencyOfSecurity(const char* code, int market);
// The security list of a user's journal and holdings rows: one entry per
// market and code of the rows of kinds '0'..lastKind, in key order.
std::vector<SecurityEntry> BuildSecurityEntries(const std::vector<JournalRecord>* journal,
    const std::vector<HoldingRecord>* holdings, char lastKind);
// Position of the key ("1" or "0" and the code) in the list, -1 when absent.
int FindSecurityIndex(const std::vector<SecurityEntry>& list, const SecurityKeyText& key);

// Rebuilds the statistics from every user's holdings, under the module lock.
void ComputeStatistics(FigureStore& store, FigureMarket& quotes);
// Orders each security's holders by the quantity they hold, largest first.
void SortHolders(HoldingsStatistics& s);

// The day states of one user, wanted days (-1 all) back from the last
// trading day; nothing when the computed days already cover them.
void ComputeDayStates(FigureStore& store, FigureMarket& quotes, const FigureMode& mode, uint32_t user, int wanted);
// Resets the users whose states are stale (at most 3 computed days).
void PrepareDayStates(FigureStore& store, FigureMarket& quotes, const FigureMode& mode);

// One cost price per trading day (float32 units per share) of a security
// of the user, from the journal rows and the day closes.
void ComputeCostSeries(FigureStore& store, FigureMarket& quotes, const FigureMode& mode, uint32_t user, int16_t market,
    const char* code, float* prices, int dayCount);

} // namespace figures
