#include "terminal/market/PriceKey.h"

#include <cmath>
#include <limits>

int32_t PriceKey(const StockRecord* record, float price, int decimals)
{
    double scale = 1000;
    if (decimals == 5)
        scale = 100000;
    else if (decimals == 4 || (record && record->category == 4))
        scale = 10000;
    const double key = static_cast<double>(price) * scale + 0.5;
    // A price beyond what a key can hold (or not a number) has no level.
    if (!std::isfinite(key) || std::fabs(key) >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return 0;
    return static_cast<int32_t>(key);
}
