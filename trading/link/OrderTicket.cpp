/*
 * Finds the account's shareholder entry that matches an order and makes it the current one in
 * g_wtSession.
 */
#include "trading/link/OrderTicket.h"

#include <algorithm>
#include <cstring>

#include "trading/link/WtSession.h"

int AdoptShareholder(const OrderTicket& ticket)
{
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        // strnlen bounds a code that fills its field without a zero.
        if (e.market == ticket.market && ticket.shareholder == std::string(e.code, strnlen(e.code, sizeof(e.code)))) {
            g_wtSession.SetCurrentShareholder(i);
            return i;
        }
    }
    return -1;
}
