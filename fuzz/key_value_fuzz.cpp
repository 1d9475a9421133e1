// The hierarchical key/value store over arbitrary bytes.

#include "terminal/market/KeyValueStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One store for the process: LoadBytes empties it first, and a new
    // store per input spends most of the time on its 4,096 slots.
    static CKeyValueStore kv(kKeyValueVersion);
    if (kv.LoadBytes(data, size) == 0) {
        char buf[64];
        for (const char* path : {"Block\\", "Block\\Val", "a\\b", "\\\\x\\", "Root"})
            kv.Get(path, buf, sizeof buf);
        kv.AddNode("n", 67, "v", 1, 0);
        kv.Find("n");
    }
    return 0;
}
