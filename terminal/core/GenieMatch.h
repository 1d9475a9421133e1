#pragma once
// The keyboard genie's security candidates: the typed text against codes,
// spell codes and names of the Shenzhen and Shanghai securities.

#include "terminal/core/StockRecord.h"

#include <cstdint>

// Candidates (global security numbers, i.e. positions in records) for the
// typed text, at most maxCount of them and never more than capacity; the
// number written. Letters: spell code, "N"+rest, name, and "*ST" for a text
// beginning with "ST". Digits: the completed code ("00" + four digits,
// "600" + three) first, then every code containing the text.
int MatchGenieSecurities(const char* text, const StockRecord* records, int count, int maxCount, int32_t* out,
    int capacity);
// The same over the security table of the running terminal.
int MatchGenieStoreSecurities(const char* text, int maxCount, int32_t* out, int capacity);
