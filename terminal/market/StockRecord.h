#pragma once
// One security: the 250-byte record of the code-table file hq_cache\<m>ex.tnf,
// kept byte for byte in memory. Little-endian, packed; the layout is what
// stored files and the quote server's code-table entries rely on.

#include <cstddef>
#include <cstdint>

// Indexes into StockRecord::finance, in file order (base.dbf column names).
enum FinanceField : int {
    FIN_ZGB = 0, FIN_GJG, FIN_FQRFRG, FIN_FRG, FIN_BG, FIN_HG, FIN_ZGG,
    FIN_ZZC, FIN_LDZC, FIN_GDZC, FIN_WXZC, FIN_CQTZ, FIN_LDFZ, FIN_CQFZ,
    FIN_ZBGJJ, FIN_JZC, FIN_ZYSY, FIN_ZYLY, FIN_QTLY, FIN_YYLY, FIN_TZSY,
    FIN_BTSY, FIN_YYWSZ, FIN_SNSYTZ, FIN_LYZE, FIN_SHLY, FIN_JLY, FIN_WFPLY,
    FIN_TZMGJZ,
    FIN_COUNT
};

#pragma pack(push, 1)
struct StockRecord {
    // Six characters and a NUL for markets 0 and 1 (bytes 7-8 zero); an
    // extended code of up to eight characters and its NUL.
    char code[9];
    uint8_t priceDecimals;      // markets 0 and 1, from the server's entry
    int16_t position;           // index in its market, or 10000 + i (extended)
    float lotSize;              // shares per lot
    float amountMultiplier;     // today's amount = this x the quote's amount
    float tradableShares;       // base.dbf LTAG
    char name[17];              // display script after load
    uint8_t mark;               // user mark (mark.dat), 0 = none
    uint32_t serverValue;       // carried from the server's code-table entry
    float supplementPrices[5];  // supplement reply
    int16_t supplementValue;    // supplement byte, or grid list value 1
    float furtherPrices[3];     // supplement reply, or grid list values 2-4
    int16_t region;             // base.dbf DY, 1-based
    int16_t industry;           // base.dbf HY, 1-based
    int32_t financeDate;        // GXRQ, yyyymmdd
    int32_t listingDate;        // SSDATE, yyyymmdd
    float finance[FIN_COUNT];   // see FinanceField
    float reportMonths;         // ZBNB
    uint8_t reserved212[8];     // cleared after load
    int32_t listValue6;         // grid list value 6 (cleared after load)
    float listValue5;           // grid list value 5
    int16_t baseVersion;        // negative when the local cache holds it
    int16_t capitalVersion;     // negative when the local cache holds it
    float storedClose;          // previous close carried by the code table
    uint8_t market;
    uint8_t category;           // 1 for markets 0/1; extended: market category
    uint8_t extDecimals;        // price decimals of an extended security
    int16_t timeIndex;          // extended: trading-time record index
    char spell[9];              // upper-case pinyin initials
};

// One entry of hq_cache\dscode.dat (extended-market codes), 64 bytes.
struct ExtCodeRecord {
    uint8_t unused0;
    uint8_t market;
    uint8_t priceDecimals;
    uint8_t unused3[2];
    char code[9];
    char name[17];
    uint8_t unused31[9];
    float lotSize;
    float amountMultiplier;
    uint8_t unused48[6];
    int16_t timeIndex;
    uint8_t unused56[8];
};

// The 31-byte header of hq_cache\dscode.dat.
struct ExtCodeFileHeader {
    char text[11];
    int32_t codeVersion;
    int32_t timeVersion;
    int32_t codeCount;
    int32_t timeCount;
    uint8_t carried[4];
};

// The 50-byte header of hq_cache\<m>ex.tnf.
struct CodeTableHeader {
    char host[40];
    uint16_t port;
    int32_t dataDate;
    int32_t version;
};
#pragma pack(pop)

static_assert(sizeof(StockRecord) == 250);
static_assert(offsetof(StockRecord, code) == 0);
static_assert(offsetof(StockRecord, priceDecimals) == 9);
static_assert(offsetof(StockRecord, position) == 10);
static_assert(offsetof(StockRecord, lotSize) == 12);
static_assert(offsetof(StockRecord, amountMultiplier) == 16);
static_assert(offsetof(StockRecord, tradableShares) == 20);
static_assert(offsetof(StockRecord, name) == 24);
static_assert(offsetof(StockRecord, mark) == 41);
static_assert(offsetof(StockRecord, serverValue) == 42);
static_assert(offsetof(StockRecord, supplementPrices) == 46);
static_assert(offsetof(StockRecord, supplementValue) == 66);
static_assert(offsetof(StockRecord, furtherPrices) == 68);
static_assert(offsetof(StockRecord, region) == 80);
static_assert(offsetof(StockRecord, industry) == 82);
static_assert(offsetof(StockRecord, financeDate) == 84);
static_assert(offsetof(StockRecord, listingDate) == 88);
static_assert(offsetof(StockRecord, finance) == 92);
static_assert(offsetof(StockRecord, finance) + 4 * FIN_ZZC == 120);
static_assert(offsetof(StockRecord, finance) + 4 * FIN_WFPLY == 200);
static_assert(offsetof(StockRecord, reportMonths) == 208);
static_assert(offsetof(StockRecord, reserved212) == 212);
static_assert(offsetof(StockRecord, listValue6) == 220);
static_assert(offsetof(StockRecord, listValue5) == 224);
static_assert(offsetof(StockRecord, baseVersion) == 228);
static_assert(offsetof(StockRecord, capitalVersion) == 230);
static_assert(offsetof(StockRecord, storedClose) == 232);
static_assert(offsetof(StockRecord, market) == 236);
static_assert(offsetof(StockRecord, category) == 237);
static_assert(offsetof(StockRecord, extDecimals) == 238);
static_assert(offsetof(StockRecord, timeIndex) == 239);
static_assert(offsetof(StockRecord, spell) == 241);

static_assert(sizeof(ExtCodeRecord) == 64);
static_assert(offsetof(ExtCodeRecord, market) == 1);
static_assert(offsetof(ExtCodeRecord, priceDecimals) == 2);
static_assert(offsetof(ExtCodeRecord, code) == 5);
static_assert(offsetof(ExtCodeRecord, name) == 14);
static_assert(offsetof(ExtCodeRecord, lotSize) == 40);
static_assert(offsetof(ExtCodeRecord, amountMultiplier) == 44);
static_assert(offsetof(ExtCodeRecord, timeIndex) == 54);

static_assert(sizeof(ExtCodeFileHeader) == 31);
static_assert(offsetof(ExtCodeFileHeader, codeVersion) == 11);
static_assert(offsetof(ExtCodeFileHeader, timeVersion) == 15);
static_assert(offsetof(ExtCodeFileHeader, codeCount) == 19);
static_assert(offsetof(ExtCodeFileHeader, timeCount) == 23);
static_assert(offsetof(ExtCodeFileHeader, carried) == 27);

static_assert(sizeof(CodeTableHeader) == 50);
static_assert(offsetof(CodeTableHeader, port) == 40);
static_assert(offsetof(CodeTableHeader, dataDate) == 42);
static_assert(offsetof(CodeTableHeader, version) == 46);
