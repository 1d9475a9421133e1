#pragma once
// Request tags and routing codes: the two 16-bit numbers every quote
// request carries and the server echoes. A tag names the window that asked
// (bits 15..10) and that window's request counter, 1..1023 (bits 9..0); a
// routing code says what the reply is for inside the window, and its class
// how the quote link queues the request.

#include <cstdint>

// Window numbers of the requesters (11 is not used).
enum RequestWindow : int {
    ReqWndMainFrame = 0,
    ReqWndGrid = 1,
    ReqWndComView = 2,
    ReqWndActiveView = 3,
    ReqWndTxtView = 4,
    ReqWndNewsView = 5,
    ReqWndLogin = 6,
    ReqWndDataCallback = 7,
    ReqWndComView2 = 8,
    ReqWndRanking = 9,
    ReqWndPopularity = 10,
    ReqWndTicks = 12,
    ReqWndRefreshQuotes = 13,
    ReqWndDownload = 14,
    ReqWndIntradayStats = 15,
    ReqWndDataUpdate = 16,
    ReqWndMessageList = 17,
};

// Routing classes.
enum RequestClass : int16_t {
    ReqClassQueued = 0, // one queued request outstanding at a time
    ReqClassGrid = 1,   // sent at once; a newer grid request waits in one slot
    ReqClassFrame = 2,  // 40..99, sent at once
    ReqClassLogin = 3,  // 100..255, sent at once
};

// Request modes: asked for by the user, or a refresh the link may skip.
constexpr uint8_t kRequestModeUser = 1;
constexpr uint8_t kRequestModeAuto = 2;

// What a quote request carries beside its body, from the requester through
// the protocol's builder to the link, which writes it into the header.
struct QuoteRequest {
    uint16_t tag = 0;
    int16_t routing = 0;
    uint8_t mode = kRequestModeUser;
};

// Advances the window's counter held in the slot (0 = no tag yet), stores
// the new tag there and returns it. Only the counter part of the slot is
// read. A null slot gives the window's first tag.
int NextRequestId(int16_t* slot, int window);
int NextRequestId(uint16_t* slot, int window);
int16_t GetRequestOwner(uint16_t tag);
// Unit routing code: (unit + 1) * 256 + sub.
int MakeOwnerId(int unit, int sub);
void SplitOwnerId(int16_t code, int16_t* unit, int16_t* sub);
int16_t GetRequestClass(int16_t routingCode);
