#pragma once
// A user-defined weighted index: entries with a base price and a share
// count; the index value is the base value plus every entry's contribution.

#include "terminal/market/StockRecord.h"

#include <cstdint>
#include <vector>

#pragma pack(push, 1)
struct IndexStockEntry {
    int16_t market;
    char code[14];
    float basePrice;
    uint8_t unused[4];
    float shares;
    double weight;
    float contribution;
};
#pragma pack(pop)
static_assert(sizeof(IndexStockEntry) == 40);

class CIndexStockList {
public:
    int Begin(const char* name, float baseValue, int capacity);
    int Add(int market, const char* code, float basePrice, float shares);
    int ComputeWeights();
    int UpdatePrice(int market, const StockRecord* record, float price);
    // The entries, only when the weights are ready; null otherwise.
    const IndexStockEntry* GetEntries(int* count) const;
    // The base value plus the contributions.
    double IndexValue() const;

private:
    bool m_ready = false;
    bool m_weightsReady = false;
    char m_name[25] = {};
    float m_baseValue = 0;
    std::vector<IndexStockEntry> m_entries;
    int m_count = 0;
    int m_capacity = 0;
};
