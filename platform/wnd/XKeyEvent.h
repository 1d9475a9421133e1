#pragma once
// The layout of the key events the X server sends (32 bytes), as they reach
// a native event filter on the xcb platform. Only the fields the suite reads
// or sets are named; the rest keeps the size.

#include <cstdint>

namespace plat {

constexpr uint8_t kXKeyPress = 2;
constexpr uint8_t kXKeyRelease = 3;
constexpr uint8_t kXFocusIn = 9;
constexpr uint8_t kXSentEvent = 0x80; // the bit of responseType an XSendEvent sets

struct XKeyEvent {
    uint8_t responseType; // the top bit marks a sent event
    uint8_t detail;       // the key code
    uint16_t sequence;
    uint32_t time, root, event, child;
    int16_t rootX, rootY, eventX, eventY;
    uint16_t state;
    uint8_t sameScreen, pad;
};
static_assert(sizeof(XKeyEvent) == 32);

// The head of a focus event: which window got (or lost) the input focus.
struct XFocusEvent {
    uint8_t responseType, detail;
    uint16_t sequence;
    uint32_t event;
    uint8_t mode, pad[3];
};

} // namespace plat
