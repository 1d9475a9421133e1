#pragma once
// The integer key of a price: the price in thousandths (ten-thousandths for
// Hong Kong-style records of kind 4 or four decimals, hundred-thousandths
// for five decimals), rounded. Price-volume levels are matched by it.

#include "terminal/market/StockRecord.h"

#include <cstdint>

int32_t PriceKey(const StockRecord* record, float price, int decimals);
