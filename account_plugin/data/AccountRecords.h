#pragma once
// The plug-in's account rows: holdings and journal (shared with the trading
// client's download), the local accounts of Accounts.dat, and the in-memory
// security list entry. Kind characters and currency digits as stored.

#include "shared/InvestRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#pragma pack(push, 1)
// One local capital account of a user (271 bytes), a row of Accounts.dat.
struct AccountRecord {
    int16_t id;
    char relay[50];        // first key of the hand-over
    char text52[50];
    int16_t number102;
    char branch[6];        // second key
    char account[30];      // third key: the capital account
    char folder[40];       // folder name below the data root
    char text180[41];
    char text221[50];
};
#pragma pack(pop)
static_assert(sizeof(AccountRecord) == 271);
static_assert(offsetof(AccountRecord, relay) == 2 && offsetof(AccountRecord, text52) == 52);
static_assert(offsetof(AccountRecord, number102) == 102 && offsetof(AccountRecord, branch) == 104);
static_assert(offsetof(AccountRecord, account) == 110 && offsetof(AccountRecord, folder) == 140);
static_assert(offsetof(AccountRecord, text180) == 180 && offsetof(AccountRecord, text221) == 221);

// One holding period of a security: start and end dates yyyymmdd.
struct HoldingPeriod {
    int32_t start;
    int32_t end;
};

// One security of a user's list. Its first fields follow each other without
// gaps (panes address them directly); the periods follow.
#pragma pack(push, 1)
struct SecurityEntryHead {
    uint8_t market;        // 0 Shenzhen, 1 Shanghai
    char kind;             // kind of the last row that touched it, 0 when not set
    char code[6];
    char reserved;
    int16_t periodCount;
};
#pragma pack(pop)
static_assert(offsetof(SecurityEntryHead, code) == 2 && offsetof(SecurityEntryHead, periodCount) == 9);

struct SecurityEntry : SecurityEntryHead {
    std::vector<HoldingPeriod> periods;
};

// Kind characters of holdings and journal rows.
constexpr char kKindCash = 'M';
// True for the kinds '0'..'5', the rows that name a security.
inline bool IsSecurityKind(char kind) { return kind >= '0' && kind <= '5'; }
// The market of a security row's kind: Shanghai for '1' and '3'.
inline int MarketOfKind(char kind) { return kind == '1' || kind == '3' ? 1 : 0; }

// Two rows denote the same account when their numbers at 102 are equal and
// their texts at 52, 104 and 110 are equal ignoring case.
bool SameAccount(const AccountRecord& a, const AccountRecord& b);
