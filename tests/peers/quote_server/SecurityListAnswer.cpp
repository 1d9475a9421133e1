/*
 * Builds replies to request 4053 as pages cut from one row list. SecurityListMarket turns the
 * generated market into rows, SecurityListRows resizes or marks that list, and SecurityListBody
 * encodes the requested slice, with a fault if the page is the chosen one. AnswerSecurityList runs
 * this chain anew for each request, so settings made through SecurityListCommand show in the next
 * reply. They stay in force until another command changes them.
 */
#include "tests/peers/quote_server/SecurityListAnswer.h"

#include "platform/base/ByteOrder.h"

#include "tests/peers/quote_server/MarketHandlers.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace quotesrv {

namespace {

void Put32(std::string& out, uint32_t v)
{
    char le[4];
    plat::PutLe32(le, v);
    out.append(le, 4);
}

// Bytes past the end of the string read as zero, so a short request gives small numbers instead of
// an out-of-range access.
uint32_t Get32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(at + i < s.size() ? s[at + i] : 0);
    return v;
}

void PutFloat(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}

// The layout is fixed at 1 + 6 + 8 + 4 + 4 = 23 bytes. The size arithmetic in SecurityListBody
// depends on it.
void PutItem(std::string& out, const SecurityListItemRow& r)
{
    out.push_back(char(r.market));
    std::string code = r.code;
    code.resize(6, '\0');
    out += code;
    std::string name = r.name.substr(0, 8);
    name.resize(8, '\0');
    out += name;
    PutFloat(out, r.first);
    PutFloat(out, r.second);
}

} // namespace

std::vector<SecurityListItemRow> SecurityListRows(const std::vector<SecurityListItemRow>& market,
                                                  const SecurityListOptions& options)
{
    std::vector<SecurityListItemRow> rows;
    if (market.empty())
        return rows;
    const size_t total = options.total < 0 ? market.size() : size_t(options.total);
    for (size_t i = 0; i < total; ++i) {
        SecurityListItemRow r = market[i % market.size()];
        if (i >= market.size()) { // more than the market holds: made-up codes
            char code[8];
            // With 4000 rows in the market, row 4000 gets the code "104000"; its other fields
            // repeat row 0.
            std::snprintf(code, sizeof code, "%06zu", 100000 + i);
            r.code = code;
        }
        rows.push_back(r);
    }
    // Padded to eight bytes by PutItem, this name starts B1 CB 74 00, which is kSync in
    // little-endian order, so the body holds a sync word that the framing must double.
    if (options.syncWordName && !rows.empty())
        rows[0].name = std::string("\xB1\xCB" "t", 3);
    return rows;
}

std::string SecurityListBody(const std::vector<SecurityListItemRow>& rows, const std::string& request,
                             const SecurityListOptions& options)
{
    const uint32_t first = Get32(request, 2), count = Get32(request, 6);
    // Clamping first keeps the subtraction below from wrapping. Of 4100 rows, first 4000 and count
    // 500 give 100 items; a start past the end gives a zero count and no items.
    const size_t from = std::min<size_t>(first, rows.size());
    const size_t n = std::min<size_t>(count, rows.size() - from);
    const bool faulty = options.fault != SecurityListOptions::None && int(first / 500) == options.faultPage;
    std::string body;
    if (faulty && options.fault == SecurityListOptions::OversizeBody && !rows.empty()) {
        // This is 1424 items, or 32756 bytes with the count; the resize adds 13 zero bytes. Rows
        // repeat by modulo, so a short list fills the body too.
        const size_t items = (32769 - 4) / 23;
        Put32(body, uint32_t(items));
        for (size_t i = 0; i < items; ++i)
            PutItem(body, rows[(from + i) % rows.size()]);
        body.resize(32769, '\0');
        return body;
    }
    // Only the count is falsified here; the n real items still follow it.
    if (faulty && options.fault == SecurityListOptions::NegativeCount)
        Put32(body, uint32_t(-5));
    else if (faulty && options.fault == SecurityListOptions::CountBeyondBody)
        Put32(body, uint32_t(n + 7));
    else
        Put32(body, uint32_t(n));
    for (size_t i = 0; i < n; ++i)
        PutItem(body, rows[from + i]);
    return body;
}

std::vector<SecurityListItemRow> MarketHandlers::SecurityListMarket() const
{
    // The prices are the ones the server quotes everywhere else (its
    // snapshots, and the trading gateway of the same market).
    std::vector<SecurityListItemRow> rows;
    for (int exchange : {1, 0}) {
        const auto& table = exchange == 1 ? m_market.sh : m_market.sz;
        for (size_t i = 0; i < table.size(); ++i) {
            const QuoteSnapshot q = QuoteAt(table[i], int(i));
            SecurityListItemRow r;
            r.market = uint8_t(exchange);
            r.code = std::string(table[i].code, strnlen(table[i].code, 6));
            r.name = std::string(table[i].name, strnlen(table[i].name, 8));
            r.first = q.prevClose;
            r.second = q.last;
            rows.push_back(r);
        }
    }
    return rows;
}

bool MarketHandlers::AnswerSecurityList(const std::string& request, std::string* reply)
{
    // Ten bytes cover the function, first and count. The function arrives low byte first, as D5
    // 0F.
    if (request.size() < 10 || uint8_t(request[0]) != (4053 & 0xFF) || uint8_t(request[1]) != (4053 >> 8))
        return false;
    *reply = SecurityListBody(SecurityListRows(SecurityListMarket(), securityList), request, securityList);
    return true;
}

std::string MarketHandlers::SecurityListCommand(const std::string& line)
{
    std::istringstream in(line);
    std::string word, what;
    in >> word >> what;
    if (what == "total") {
        int n = -1;
        in >> n;
        // A missing number leaves -1, the whole market, but a word that is not a number stores 0
        // and empties the list.
        securityList.total = n;
    } else if (what == "fault") {
        std::string kind;
        int page = 0;
        in >> kind >> page;
        if (kind == "none")
            securityList.fault = SecurityListOptions::None;
        else if (kind == "negative")
            securityList.fault = SecurityListOptions::NegativeCount;
        else if (kind == "beyond")
            securityList.fault = SecurityListOptions::CountBeyondBody;
        else if (kind == "oversize")
            securityList.fault = SecurityListOptions::OversizeBody;
        else
            return "error unknown fault " + kind;
        // Reached only for a known fault, so a rejected command leaves both fault and page as they
        // were. An omitted page means page 0.
        securityList.faultPage = page;
    } else if (what == "syncname") {
        std::string v;
        in >> v;
        // Any word but "off", or none at all, turns the name on.
        securityList.syncWordName = v != "off";
    } else {
        return "error unknown list command " + what;
    }
    return "ok";
}

} // namespace quotesrv
