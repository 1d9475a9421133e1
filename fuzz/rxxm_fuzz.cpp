// The security table's loaders over a damaged tmp\rxxm.cfg of a generated folder.

#include "tests/support/market_gen/MarketFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    marketgen::FuzzTableFile("tmp\\rxxm.cfg", data, size);
    return 0;
}
