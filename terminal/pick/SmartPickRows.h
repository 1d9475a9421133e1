#pragma once
// What the smart stock-pick window shows besides the engine's results: the
// condition tables of its last two tabs, the notes of cleinfo.dat, the
// quote figures of a result row and the block a result list is saved as.

#include "terminal/pick/PatternCatalogue.h"

#include "terminal/market/QuoteSnapshot.h"
#include "terminal/market/StockRecord.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int kSmartPickTabCount = 6;

// Tabs "基本指标" (16 rows, codes 201-216) and "技术指标" (6 rows, 301-306),
// each ended by an all-zero row, in the shape of the pattern tables.
extern const PatternCatalogueEntry kBasicConditionRows[17];
extern const PatternCatalogueEntry kTechnicalConditionRows[7];

// The rows of tab t (0 to 5), ended by a row with an empty name; null for
// other numbers.
const PatternCatalogueEntry* SmartPickTable(int tab);
// The caption of tab t (GBK); "" for other numbers.
const char* SmartPickTabCaption(int tab);
// The note key of a row's code on tab t: "XG%04d" with the code on tabs 0
// to 3, "JB%04d" with code - 201 on tab 4, "JS%04d" with code - 301 on tab 5.
std::string SmartPickNoteKey(int tab, int code);

// The note of a key in a cleinfo.dat image: the lines after the line
// "?<key>" up to the next line that starts with "?", joined with CR LF; ""
// when the key is not there.
std::string FindCleinfoNote(const std::string& bytes, const std::string& key);
// The same from the file (Windows-form path); "" when it cannot be read.
std::string ReadCleinfoNote(const std::string& path, const std::string& key);

// The six texts of a result row: code, name (display script), last price,
// change %, turnover %, P/E; the figures empty where they cannot be given.
std::array<std::string, 6> SmartPickRowTexts(const StockRecord& record, const QuoteSnapshot& quote, bool isIndex,
                                             int priceDecimals);

// Rewrites block file blocknew\<short name>.blk (block -2 favourites, -1
// the condition results, k user block k) with one line per security. 1;
// 0 after the message when the file cannot be written.
int WriteSmartPickBlock(const int16_t* numbers, int count, int block);
