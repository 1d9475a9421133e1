// The security table's loaders over a damaged hq_cache\block.dat of a generated folder.

#include "tests/support/market_gen/MarketFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    marketgen::FuzzTableFile("hq_cache\\block.dat", data, size);
    return 0;
}
