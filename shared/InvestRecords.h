#pragma once
// The holdings and journal rows the trading client downloads and the
// portfolio plug-in keeps: fixed-size little-endian records in headerless
// files (a file holds length / size whole records).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// One row of current holdings (44 bytes).
struct HoldingRecord {
    char kind;             // '0'..'5' security rows, 'M' cash
    char currency;         // '0' RMB, '1' HKD, '2' USD (cash rows)
    char code[6];          // no terminator
    char zero1;
    char holder[14];       // shareholder account, zero-padded
    char zero2;
    int64_t costPrice;     // thousandths
    int32_t quantity;
    int64_t amount;        // thousandths: the cash balance of cash rows
};

// One row of the business journal (200 bytes).
struct JournalRecord {
    uint32_t date;         // yyyymmdd
    int32_t time;
    char business[60];     // business code text, terminated
    char holder[14];
    char zero1;
    char currency;
    char kind;
    char code[6];          // no terminator
    char zero2;
    int32_t quantity;      // negative when securities leave the account
    int32_t stockBalance;
    int64_t amount;        // thousandths, negative when cash leaves
    int64_t cashBalance;
    int64_t price;
    char reserved[16];
    char name[60];         // business name text, terminated
};
#pragma pack(pop)

static_assert(sizeof(HoldingRecord) == 44);
static_assert(offsetof(HoldingRecord, code) == 2 && offsetof(HoldingRecord, holder) == 9);
static_assert(offsetof(HoldingRecord, costPrice) == 24 && offsetof(HoldingRecord, quantity) == 32);
static_assert(offsetof(HoldingRecord, amount) == 36);
static_assert(sizeof(JournalRecord) == 200);
static_assert(offsetof(JournalRecord, business) == 8 && offsetof(JournalRecord, holder) == 68);
static_assert(offsetof(JournalRecord, currency) == 83 && offsetof(JournalRecord, kind) == 84);
static_assert(offsetof(JournalRecord, code) == 85 && offsetof(JournalRecord, quantity) == 92);
static_assert(offsetof(JournalRecord, stockBalance) == 96 && offsetof(JournalRecord, amount) == 100);
static_assert(offsetof(JournalRecord, cashBalance) == 108 && offsetof(JournalRecord, price) == 116);
static_assert(offsetof(JournalRecord, reserved) == 124 && offsetof(JournalRecord, name) == 140);
