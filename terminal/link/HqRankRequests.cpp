// Rankings and big orders on the main quote link.

#include "terminal/link/HqProtocol.h"

#include "terminal/core/StockDataStore.h"

#include <algorithm>
#include <cstring>

int CHqProtocol::ReqRankingPage(int kind, int entriesPerList)
{
    const bool newer = HqServer().NewerListProtocol();
    uint8_t* b = Begin(newer ? 1343 : 1205, newer ? 12 : 4);
    if (!b)
        return 0;
    b[2] = static_cast<uint8_t>(kind);
    const uint8_t entries = static_cast<uint8_t>(std::clamp(entriesPerList, 0, 20));
    if (newer) {
        b[3] = static_cast<uint8_t>(HqServer().listProtocol);
        b[4] = static_cast<uint8_t>(HqServer().listProtocol >> 8);
        b[11] = entries;
    } else {
        b[3] = entries;
    }
    return SendBuilt();
}

int CHqProtocol::GetRankingPage(const uint8_t* body, int length, RankingPanel panels[9])
{
    if (!panels)
        return 0;
    std::memset(panels, 0, 9 * sizeof(RankingPanel));
    if (!body || length < 1)
        return 0;
    const int n = static_cast<int8_t>(body[0]);
    if (n <= 0)
        return 1;
    CStockDataStore* store = StockStore();
    for (int list = 0; list < 9; ++list) {
        RankingPanel& panel = panels[list];
        for (int k = 0; k < n; ++k) {
            const long at = 1 + (static_cast<long>(list) * n + k) * 15;
            if (at + 15 > length)
                return 1;
            // A panel has 20 slots whatever the server sends.
            if (panel.count >= 20)
                continue;
            const uint8_t* e = body + at;
            char code[7] = {};
            std::memcpy(code, e + 1, 6);
            StockRecord* stock = store ? store->FindStock(code, e[0]) : nullptr;
            if (!stock || stock->storedClose < 0.0001f)
                continue;
            const int slot = panel.count++;
            panel.market[slot] = e[0];
            std::memcpy(panel.code[slot], code, 7);
            std::memcpy(&panel.first[slot], e + 7, 4);
            std::memcpy(&panel.second[slot], e + 11, 4);
        }
    }
    return 1;
}

int CHqProtocol::ReqBigOrders(uint32_t start, uint32_t minimumLots)
{
    uint8_t* b = Begin(4055, 14);
    if (!b)
        return 0;
    std::memcpy(b + 2, &start, 4);
    std::memcpy(b + 6, &minimumLots, 4);
    return SendBuilt();
}

int CHqProtocol::GetBigOrders(const uint8_t* body, int length, BigVolRecord* out, int maxRecords, int32_t* stamp)
{
    if (!body || length < 8)
        return 0;
    int32_t n;
    std::memcpy(&n, body + 4, 4);
    const int count = std::min({n, maxRecords, (length - 8) / 18});
    if (count <= 0 || !out)
        return 0;
    std::memcpy(out, body + 8, 18 * static_cast<size_t>(count));
    if (stamp)
        std::memcpy(stamp, body, 4);
    return count;
}
