#pragma once
// The built-in table of exchange-traded funds, the tests that decide whether
// a request must use its three-decimal variant, and the per-user switches of
// the server's warning list.

#include <cstddef>
#include <cstdint>

struct StockRecord;

#pragma pack(push, 1)
struct EtfEntry {
    int16_t market;     // 0 Shenzhen, 1 Shanghai
    char code[7];
    char name[20];      // GBK, NUL-padded
    char valueCode[7];  // the quote carrying the fund's indicative value
    char indexCode[7];  // the index the fund tracks
};

// One item of the warning list the quote host sends at login.
struct ServerWarnItem {
    int32_t number;
    int8_t enabled;
    uint8_t carried5[4];
    char code[91];      // NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(EtfEntry) == 43);
static_assert(offsetof(EtfEntry, code) == 2);
static_assert(offsetof(EtfEntry, name) == 9);
static_assert(offsetof(EtfEntry, valueCode) == 29);
static_assert(offsetof(EtfEntry, indexCode) == 36);
static_assert(sizeof(ServerWarnItem) == 100);
static_assert(offsetof(ServerWarnItem, enabled) == 4);
static_assert(offsetof(ServerWarnItem, code) == 9);

constexpr int kEtfCount = 5;
extern const EtfEntry kEtfTable[kEtfCount];

// The server's three-decimal capability (server-information flag 0x08).
// While it is off every three-decimal test answers 0.
void SetServerThreeDecimals(bool on);
bool ServerHasThreeDecimals();

int IsListedEtf(const StockRecord* stock);
int NeedsExsolvedMinuteRequest(const StockRecord* stock);
int NeedsExsolvedQuoteRequest(const StockRecord* stock);

constexpr int kMaxServerWarnItems = 200;
struct ServerWarnList {
    ServerWarnItem items[kMaxServerWarnItems] = {};
    int16_t count = 0;
};
ServerWarnList& ServerWarnings();

// Reads each item's switch from section WARNFLAG of srvwarn.dat in the user
// folder (key "%d#%s" of number and code); a missing key keeps the server's.
void LoadServerWarnFlags();
