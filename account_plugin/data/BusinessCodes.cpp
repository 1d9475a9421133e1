/*
 * Keeps the module's two lookup tables and fills them in layers. ResetBusinessTables has to come
 * first, since it empties both; ReadBusinessConfig then overwrites or adds codes, and
 * AddUnknownBusinessCode fills gaps without touching what is there.
 */
#include "account_plugin/data/BusinessCodes.h"

#include "account_plugin/data/TextFields.h"

#include "platform/fs/File.h"

#include <cstring>

#pragma pack(push, 1)
// One row of ywconfig.dat.
struct BusinessConfigRow {
    char code[6];
    char name[8];
    uint8_t flags[6];
    char description[30];
};
#pragma pack(pop)
// Rows are copied as raw bytes, so padding would shift the fields: 6 + 8 + 6 + 30 = 50.
static_assert(sizeof(BusinessConfigRow) == 50);

BusinessCodeTable& BusinessCodes()
{
    static BusinessCodeTable table;
    return table;
}

MarketNameTable& MarketNames()
{
    static MarketNameTable table;
    return table;
}

void ResetBusinessTables()
{
    BusinessCodeTable& codes = BusinessCodes();
    codes.clear();
    auto add = [&](const char* code, const char* name, uint8_t buySell, uint8_t transfer) {
        BusinessCodeEntry e;
        e.name = name;
        e.buySellFlag = buySell;
        // Of the built-in codes, just the empty one leaves the position flag clear.
        e.positionFlag = code[0] ? 1 : 0;
        e.capitalTransferFlag = transfer;
        e.tradeFlag = buySell;
        e.cashFlowFlag = transfer;
        e.description = name;
        codes[code] = e;
    };
    add("4011", "卖", 1, 0);
    add("4012", "买", 1, 0);
    add("2001", "存", 0, 1);
    add("2002", "取", 0, 1);
    add("", "", 0, 0);

    MarketNameTable& markets = MarketNames();
    markets.clear();
    const std::pair<char, const char*> names[] = {{'0', "深圳A股"}, {'1', "上海A股"}, {'2', "深圳B股"},
        {'3', "上海B股"}, {'4', "特别转让A"}, {'5', "特别转让B"}, {'M', "资金"}};
    for (const auto& [c, name] : names)
        markets[c] = MarketNameEntry{name, c};
}

bool ReadBusinessConfig(const std::string& path)
{
    std::string bytes;
    if (!plat::ReadWholeFile(path, bytes, size_t(1) << 24))
        return false;
    BusinessCodeTable& codes = BusinessCodes();
    // A file of 120 bytes gives rows at 0 and 50; the last 20 bytes are ignored.
    for (size_t at = 0; at + sizeof(BusinessConfigRow) <= bytes.size(); at += sizeof(BusinessConfigRow)) {
        BusinessConfigRow row;
        std::memcpy(&row, bytes.data() + at, sizeof row);
        // Creates the entry or reuses the existing one, whose listIndex survives; when a code
        // occurs twice, the later row wins.
        BusinessCodeEntry& e = codes[FieldString(row.code)];
        e.name = FieldString(row.name);
        e.buySellFlag = row.flags[0];
        e.positionFlag = row.flags[1];
        e.capitalTransferFlag = row.flags[2];
        e.tradeFlag = row.flags[3];
        e.cashFlowFlag = row.flags[4];
        e.costNeutralFlag = row.flags[5];
        e.description = FieldString(row.description);
    }
    return true;
}

void AddUnknownBusinessCode(const std::string& code, const std::string& name)
{
    BusinessCodeTable& codes = BusinessCodes();
    // Returning here keeps the flags of a built-in or configured code.
    if (codes.find(code) != codes.end())
        return;
    BusinessCodeEntry e;
    e.name = name;
    e.description = name;
    codes[code] = e;
}
