#pragma once
// The two files the trading-data download writes for the portfolio
// plug-in, in the program folder: cur.dat (the money rows of the funds
// answer, then one row per position) and his.dat (one row per journal
// entry). Plain sequences of fixed-size little-endian records without a
// header; every byte not set is zero.

#include <cstdint>
#include <functional>
#include <string>

namespace hosts {

#pragma pack(push, 1)
// A row of cur.dat (44 bytes). Money rows: kind 'M', the currency digit
// and its code text, amounts in thousandths at 28 and 36. Position rows:
// kind and currency digits by the code's market, code, shareholder,
// price x 1000 at 24, quantity and available quantity at 28 and 32.
struct HoldingRecord {
    char kind;
    char currency;
    char code[6];
    char zero8;
    char holder[14];
    char zero23;
    int32_t price;          // field 202 x 1000 (position rows)
    union {
        int64_t amount;     // field 300 x 1000 (money rows)
        struct {
            int32_t quantity;  // field 200
            int32_t available; // field 201 (field 200 in mock trading)
        } position;
    } at28;
    int64_t balance;        // field 301 x 1000 (money rows; 300 in mock trading)
};

// A row of his.dat (200 bytes); the currency digit comes before the kind
// digit here.
struct JournalRecord {
    int32_t date;           // 150
    int32_t time;           // 151
    char business[60];      // 306, at most 59 bytes
    char holder[14];        // 123
    char zero82;
    char currency;
    char kind;
    char code[7];           // 140, at most 6 bytes, terminated
    int32_t quantity;       // 152
    int32_t balance;        // 201
    int64_t amount;         // 303 x 1000
    int64_t cashBalance;    // 304 x 1000
    int64_t price;          // 153 x 1000
    int64_t value206;       // 206 x 1000
    int64_t value210;       // 210 x 1000
    char work[60];          // the plug-in's work space
};
#pragma pack(pop)

static_assert(sizeof(HoldingRecord) == 44);
static_assert(offsetof(HoldingRecord, code) == 2 && offsetof(HoldingRecord, zero8) == 8);
static_assert(offsetof(HoldingRecord, holder) == 9 && offsetof(HoldingRecord, zero23) == 23);
static_assert(offsetof(HoldingRecord, price) == 24 && offsetof(HoldingRecord, at28) == 28);
static_assert(offsetof(HoldingRecord, balance) == 36);
static_assert(sizeof(JournalRecord) == 200);
static_assert(offsetof(JournalRecord, business) == 8 && offsetof(JournalRecord, holder) == 68);
static_assert(offsetof(JournalRecord, currency) == 83 && offsetof(JournalRecord, kind) == 84);
static_assert(offsetof(JournalRecord, code) == 85 && offsetof(JournalRecord, quantity) == 92);
static_assert(offsetof(JournalRecord, balance) == 96 && offsetof(JournalRecord, amount) == 100);
static_assert(offsetof(JournalRecord, cashBalance) == 108 && offsetof(JournalRecord, price) == 116);
static_assert(offsetof(JournalRecord, value206) == 124 && offsetof(JournalRecord, value210) == 132);
static_assert(offsetof(JournalRecord, work) == 140);

// The value of a reply field of the current row (GBK text, "" when absent).
using RowField = std::function<std::string(int fieldId)>;

// Decimal text times 1000, cut toward zero; saturated at the int64 range,
// 0 for text that is no number or not a number (NaN).
int64_t Thousandths(const std::string& text);
// The same saturated at the int32 range.
int32_t Thousandths32(const std::string& text);
// Decimal integer text as atoi reads it, saturated at the int32 range.
int32_t IntegerField(const std::string& text);

// The kind and currency digits of a security code (0 and 0 when its market
// has none).
void CodeDigits(const std::string& code, char& kind, char& currency);

HoldingRecord MoneyRow(const RowField& field, bool mockTrading);
HoldingRecord PositionRow(const RowField& field, bool mockTrading);
JournalRecord JournalRow(const RowField& field);

} // namespace hosts
