#pragma once
// The module-wide tables of business codes (names and flags of journal
// rows) and market names (the kind characters of rows), and the business
// configuration file ywconfig.dat that changes and adds codes.

#include <cstdint>
#include <map>
#include <string>

struct BusinessCodeEntry {
    std::string name;
    uint8_t buySellFlag = 0;
    uint8_t positionFlag = 0;        // the quantity changes the position
    uint8_t capitalTransferFlag = 0; // money between bank and account
    uint8_t tradeFlag = 0;
    uint8_t cashFlowFlag = 0;
    uint8_t costNeutralFlag = 0;     // the amount leaves the cost alone
    int16_t listIndex = 0;           // the record entry dialog's own
    std::string description;
};

struct MarketNameEntry {
    std::string name;
    char character;
};

using BusinessCodeTable = std::map<std::string, BusinessCodeEntry>;
using MarketNameTable = std::map<char, MarketNameEntry>;

BusinessCodeTable& BusinessCodes();
MarketNameTable& MarketNames();

// Empties both tables and puts in the built-in entries: "4011" sell, "4012"
// buy, "2001" deposit, "2002" withdrawal and the empty code; the seven
// market characters.
void ResetBusinessTables();
// Applies the 50-byte rows of a ywconfig.dat (a partial last row is not a
// row): each row's code gets the row's name, six flags and description.
// False when the file cannot be read (the table stays as it was).
bool ReadBusinessConfig(const std::string& path);
// Adds a code the table does not know, with the name as name and
// description and all flags clear; an existing entry stays.
void AddUnknownBusinessCode(const std::string& code, const std::string& name);
