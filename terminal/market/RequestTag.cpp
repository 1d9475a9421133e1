/*
 * Builds and takes apart the 16-bit request tags and unit codes, and sorts routing codes into
 * classes. The caller's slot is the only state: each new tag is derived from the one before it.
 */
#include "terminal/market/RequestTag.h"

int NextRequestId(uint16_t* slot, int window)
{
    uint16_t current = slot ? *slot : 0;
    if (current == 0)
        current = static_cast<uint16_t>(window * 1024);
    int counter = (current & 1023) + 1;
    // The counter skips 0: for window 3, an empty slot gives 3073, and after 4095 comes 3073
    // again.
    if (counter > 1023)
        counter = 1;
    const uint16_t tag = static_cast<uint16_t>(window * 1024 + counter);
    if (slot)
        *slot = tag;
    return tag;
}

int NextRequestId(int16_t* slot, int window)
{
    uint16_t value = slot ? static_cast<uint16_t>(*slot) : 0;
    const int tag = NextRequestId(&value, window);
    if (slot)
        *slot = static_cast<int16_t>(value);
    return tag;
}

int16_t GetRequestOwner(uint16_t tag) { return static_cast<int16_t>(tag >> 10); }

// Unit 2, sub 5 gives 773, which SplitOwnerId turns back into 2 and 5.
int MakeOwnerId(int unit, int sub) { return (unit + 1) * 256 + sub; }

void SplitOwnerId(int16_t code, int16_t* unit, int16_t* sub)
{
    // Truncating division and a remainder with the sign of the code.
    if (unit)
        *unit = static_cast<int16_t>(code / 256 - 1);
    if (sub)
        *sub = static_cast<int16_t>(code % 256);
}

int16_t GetRequestClass(int16_t code)
{
    if (code == 10 || code == 11)
        return ReqClassGrid;
    if (code >= 40 && code <= 99)
        return ReqClassFrame;
    if (code >= 100 && code <= 255)
        return ReqClassLogin;
    return ReqClassQueued;
}
