#pragma once
// Per-security rules for prices: which codes are indexes, how many decimals a
// security's prices have, the average price of a quote and the integer price
// scales of the wire. A null record gives the neutral value (0, 0.001).

#include <cstdint>

struct StockRecord;
struct QuoteSnapshot;

// Only Shenzhen (0) and Shanghai (1) hold indexes.
int IsIndexCode(const char* code, int market);
int IsIndexStock(const StockRecord* stock);
// 1 for indexes and every kind except warrants, bonds and repurchase
// agreements of both exchanges.
int IsLotTraded(int market, const StockRecord* stock);

// Price decimals. An extended-market security is looked up in the store and
// its decimals byte may be corrected there for large closes.
int GetPriceDecimals(const StockRecord* stock);
// The rule for an extended record itself (corrections written back into it).
int GetExtPriceDecimals(StockRecord* ext);

float GetAveragePrice(const StockRecord* stock, const QuoteSnapshot* quote);

// Wire prices: x 0.0001 for category 4 records or scale kind 4, x 0.00001 for
// scale kind 5, else x 0.001; PriceToInt is the rounded inverse.
float PriceFromInt(const StockRecord* stock, uint32_t value, int scaleKind);
uint32_t PriceToInt(const StockRecord* stock, float value, int scaleKind);

// Sets the stored quote's last price to 0 so that the next reply shows as new.
void ClearStockLastPrice(StockRecord* stock);

// True for a record of an extended market (market 2..63, position from 10000).
bool IsExtMarketRecord(const StockRecord* stock);
