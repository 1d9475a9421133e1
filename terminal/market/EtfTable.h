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

// One warning condition the quote host sends at login (100 bytes).
struct ServerWarnItem {
    int32_t number;          // the number its events carry
    int8_t enabled;          // 1 on, 0 off; the server's value is the default
    int32_t visibility;      // offered on the settings page when 0 or more
    char shortName[14];      // NUL-terminated
    char description[50];    // NUL-terminated
    // The parameters: the sixth place of the server's table overlaps the
    // colour class, so at most five are read; the list ends at the first
    // value of magnitude below 0.0001.
    float params[5];
    uint8_t carried93[2];
    uint8_t colourClass;     // 0 rising, 1 falling, 2 neutral
    uint8_t carried96;
    int16_t period;          // period index 0..11
    uint8_t carried99;
};
using ServerWarnCondition = ServerWarnItem;
#pragma pack(pop)
static_assert(sizeof(EtfEntry) == 43);
static_assert(offsetof(EtfEntry, code) == 2);
static_assert(offsetof(EtfEntry, name) == 9);
static_assert(offsetof(EtfEntry, valueCode) == 29);
static_assert(offsetof(EtfEntry, indexCode) == 36);
static_assert(sizeof(ServerWarnItem) == 100);
static_assert(offsetof(ServerWarnItem, enabled) == 4);
static_assert(offsetof(ServerWarnItem, shortName) == 9);
static_assert(offsetof(ServerWarnItem, description) == 23);
static_assert(offsetof(ServerWarnItem, params) == 73);
static_assert(offsetof(ServerWarnItem, colourClass) == 95);
static_assert(offsetof(ServerWarnItem, period) == 97);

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
