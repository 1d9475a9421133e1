#pragma once
// A security as the market-data link keeps it and the figures read it: its
// key text and its quote (30 bytes).

#include <cstddef>
#include <string>

// '1' Shanghai or '0' Shenzhen, then the six-character code.
using SecurityKeyText = std::string;
SecurityKeyText MakeSecurityKeyText(const char* code, int marketFlag);

#pragma pack(push, 1)
struct QuoteInfo {
    char lead[2];
    float refPrice;     // the list's first price
    float secondPrice;  // the price the panes colour a rise or fall against
    char unused[8];
    float lastPrice;    // set by its readers from refPrice while below 0.001
    float extra[2];
};
#pragma pack(pop)
static_assert(sizeof(QuoteInfo) == 30);
static_assert(offsetof(QuoteInfo, refPrice) == 2 && offsetof(QuoteInfo, lastPrice) == 18);
