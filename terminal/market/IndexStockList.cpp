/*
 * Values a basket of securities as a base value plus the weighted price moves of its entries.
 * Calls run in the order Begin, Add, ComputeWeights, UpdatePrice, IndexValue. Begin and a
 * successful Add clear m_weightsReady, which closes GetEntries until the weights are computed
 * again.
 */
#include "terminal/market/IndexStockList.h"

#include <cstring>
#include <strings.h>

int CIndexStockList::Begin(const char* name, float baseValue, int capacity)
{
    if (!name || !*name || baseValue < 0.001f || capacity < 1)
        return 0;
    // The table only grows: after a Begin with 50, one with 20 still leaves room for 50 entries.
    if (capacity > m_capacity) {
        m_entries.resize(static_cast<size_t>(capacity));
        m_capacity = capacity;
    }
    m_count = 0;
    std::strncpy(m_name, name, 24);
    m_name[24] = 0;
    m_baseValue = baseValue;
    m_ready = true;
    m_weightsReady = false;
    return 1;
}

int CIndexStockList::Add(int market, const char* code, float basePrice, float shares)
{
    if (!m_ready || m_count >= m_capacity || !code || !*code || basePrice < 0.0001f || shares < 0.0001f)
        return 0;
    IndexStockEntry& e = m_entries[m_count++];
    e = IndexStockEntry{};
    e.market = static_cast<int16_t>(market);
    std::strncpy(e.code, code, 13);
    e.code[13] = 0;
    e.basePrice = basePrice;
    e.shares = shares;
    m_weightsReady = false;
    return 1;
}

int CIndexStockList::ComputeWeights()
{
    double sum = 0;
    for (int i = 0; i < m_count; ++i)
        sum += static_cast<double>(m_entries[i].basePrice) * m_entries[i].shares;
    if (sum < 0.0001)
        return 0;
    // The divisor is the basket's worth at base prices. With 100 shares at 10 and 200 at 5 it is
    // 2000, so the weights are 0.05 and 0.1.
    for (int i = 0; i < m_count; ++i)
        m_entries[i].weight = m_entries[i].shares / sum;
    m_weightsReady = true;
    return 1;
}

int CIndexStockList::UpdatePrice(int market, const StockRecord* record, float price)
{
    if (!record)
        return 0;
    for (int i = 0; i < m_count; ++i) {
        IndexStockEntry& e = m_entries[i];
        if (e.market == market && strcasecmp(e.code, record->code) == 0) {
            // A price of zero counts as no quote and leaves the entry at its base. With base value
            // 1000, weight 0.05 and a rise from 10 to 11, the contribution is 50.
            e.contribution = price < 0.0001f
                ? 0.0f
                : static_cast<float>(m_baseValue * (price - e.basePrice) * e.weight);
            return 1;
        }
    }
    return 0;
}

const IndexStockEntry* CIndexStockList::GetEntries(int* count) const
{
    if (!m_weightsReady) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = m_count;
    return m_entries.data();
}

double CIndexStockList::IndexValue() const
{
    double v = m_baseValue;
    for (int i = 0; i < m_count; ++i)
        v += m_entries[i].contribution;
    return v;
}
