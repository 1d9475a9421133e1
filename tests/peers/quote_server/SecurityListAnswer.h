#pragma once
// The test quote server's answer to request 4053, the security list of the
// portfolio plug-in: pages of 23-byte items (market, code, eight bytes of
// name, two float prices) from the generated market, Shanghai first. Its
// faults on demand, each on one page.

#include <cstdint>
#include <string>
#include <vector>

namespace quotesrv {

struct SecurityListItemRow {
    uint8_t market;     // 0 Shenzhen, 1 Shanghai
    std::string code;   // six characters
    std::string name;   // at most eight bytes
    float first;
    float second;
};

struct SecurityListOptions {
    int total = -1;             // securities listed; -1 every one of the market
    enum Fault {
        None,
        NegativeCount,          // the count is -5
        CountBeyondBody,        // the count names more items than follow
        OversizeBody,           // a body of 32769 bytes (offset 12)
    } fault = None;
    int faultPage = 0;          // the page (first / 500) that carries it
    bool syncWordName = false;  // the first item is named "彼t": B1 CB 74 00
};

// The rows the server lists for the options (tests compare with them).
std::vector<SecurityListItemRow> SecurityListRows(const std::vector<SecurityListItemRow>& market,
                                                  const SecurityListOptions& options);
// The reply body of one 4053 request body (function, first, count).
std::string SecurityListBody(const std::vector<SecurityListItemRow>& rows, const std::string& request,
                             const SecurityListOptions& options);

} // namespace quotesrv
