// Free text from the clipboard or a file through the code finder of a small
// generated market: every result is a registered security, once.

#include "terminal/blocks/StockCodeExtractor.h"

#include "fuzz/FuzzMarket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CStockDataStore* store = fuzzscratch::LoadSmallMarket("stock_code_scan_fuzz.");
    CStockCodeExtractor& scanner = CodeScanner();
    const std::string text(reinterpret_cast<const char*>(data), size);
    scanner.Scan(text.data(), text.size(), 3);
    std::vector<int32_t> found = scanner.Result();
    for (int32_t n : found)
        if (!store->GetStock(static_cast<int16_t>(n)))
            std::abort();
    std::sort(found.begin(), found.end());
    if (std::adjacent_find(found.begin(), found.end()) != found.end())
        std::abort();
    // Step by step with the last character at a spread of eight places of
    // a short prefix, starting where the input says: over many inputs every
    // place is met, without a quadratic walk per input.
    const size_t prefix = std::min<size_t>(size, 64);
    const size_t step = prefix < 8 ? 1 : prefix / 8;
    for (size_t k = 0, last = size ? data[size - 1] % step : 0; k < 8 && last < prefix; ++k, last += step)
        for (const char* p = text.data(); p < text.data() + last;)
            p = scanner.ExtractNext(3, p, text.data() + last);
    return 0;
}
