#pragma once
// The current quote of one security, handed to another program's window as
// a 120-byte WM_COPYDATA packet whenever its snapshot changes.
//
// A peer subscribes with the registered message "Stock" (or
// "Query_Trade_Stock_Code"): wParam the security as the decimal number of
// the market digit and the six-digit code, lParam its window. A module asks
// for the extended layout with its command request 22. The quote replies
// call OnSubscribedQuoteStored for every snapshot they store.
//
// The send to a peer waits at most PeerSendTimeoutMs(); a peer that is gone,
// or that did not answer in that time, is unsubscribed, so a hung or dead
// program never holds the terminal up more than once.

#include "platform/base/WinTypes.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cstdint>

constexpr int kPeerPacketSize = 120;

enum class PeerPacketLayout : int { Classic = 0, Extended = 1 };

struct PeerQuoteState {
    HWND peer = nullptr;              // 0: nobody subscribed
    uint8_t market = 0;
    char code[7] = {};                // six characters and a zero; empty: none
    PeerPacketLayout layout = PeerPacketLayout::Classic;
    int firstSent = 0;
    uint8_t lastClassic[kPeerPacketSize] = {};
    uint8_t lastExtended[kPeerPacketSize] = {};
};

PeerQuoteState& PeerQuote();
// Time limit of one send to a peer, in milliseconds (default 1000).
int& PeerSendTimeoutMs();

// The registered messages a peer subscribes with.
UINT PeerStockMessage();          // "Stock"
UINT PeerQueryTradeStockMessage(); // "Query_Trade_Stock_Code"

// Classic layout: prices x 1000 rounded, amount, volumes x 100, "KOVR" and
// the code. Values beyond a 32-bit field are clamped to its range.
void BuildClassicPeerPacket(const QuoteSnapshot& quote, const char* code, uint8_t out[kPeerPacketSize]);
// Extended layout: market, code, floats and volumes as stored; a price whose
// volume is 0 goes out as 0.
void BuildExtendedPeerPacket(const QuoteSnapshot& quote, uint8_t market, const char* code,
                             uint8_t out[kPeerPacketSize]);

// Builds the packet of the chosen layout from the subscribed security and
// sends it unless it equals the last one sent. True when a packet went out.
bool SendQuoteToPeerWindow(HWND peer, const QuoteSnapshot& quote);

// "Stock" wParam -> market digit and code; false for anything that is not
// a market digit followed by six digits.
bool ParsePeerStockParam(WPARAM wParam, int& market, char code[7]);

// A handle under which another program of the suite reaches this one of
// ours (what a peer puts in lParam).
HWND PeerReachableHandle(HWND local);
// Whether a peer window can still take packets.
bool IsPeerWindowAlive(HWND peer);

// The main frame's answer to "Stock" / "Query_Trade_Stock_Code": selects
// the classic layout, shows the security in the chart screen and subscribes
// it; offline the current snapshot (current, else the store's) goes at once.
// Returns 1 when the message was taken, 0 for a malformed one.
int OnPeerStockMessage(WPARAM wParam, LPARAM lParam, bool online, const QuoteSnapshot* current = nullptr);
// A module's request 22: the extended layout for its security. When the
// active chart shows that security, current (else the store's) goes at once.
void OnModulePeerRequest(HWND peer, int market, const char* code, const QuoteSnapshot* current = nullptr);
// Called by the quote replies for every snapshot stored.
void OnSubscribedQuoteStored(int market, const char* code, const QuoteSnapshot& quote);
void UnsubscribePeer();
