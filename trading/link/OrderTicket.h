#pragma once
// An order as the customer gave it, built once from the order form's
// controls and handed whole to the request builder.

#include <cstdint>
#include <string>

struct OrderTicket {
    std::string code;        // the security code (field 140)
    int market = 0;          // the market type (125)
    std::string shareholder; // the shareholder code (123)
    float price = 0.0f;      // printed in the code's decimals (145)
    int quantity = 0;        // in the unit below (144)
    uint8_t kind = 0;        // 0 buy, 1 sell, 65 give-up, 79/80 fund, 86 exercise, ... (130)
    int unit = 0;            // the unit kind of the quantity (133)
    std::string validity;    // "yyyymmdd" in mock trading, else empty (127)
};

// A confirmed order's shareholder becomes the client's current shareholder:
// the first entry of the account with the ticket's code and market. Its
// index, -1 when the account has none (nothing changes then).
int AdoptShareholder(const OrderTicket& ticket);
