/*
 * Converts the text fields of one answer row into the packed records of cur.dat and his.dat. The
 * row builders fetch each field by number through the caller's RowField and pass it to the
 * converters, which clamp numbers to the target's range instead of wrapping. An absent field
 * arrives as empty text and becomes zero. Each record starts zeroed, and the text fields depend on
 * that for their terminators.
 */
#include "trading/hosts/InvestFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "trading/link/CodeClassify.h"

namespace hosts {

namespace {

// Copies up to the first NUL and adds no terminator, so the target must already be zeroed. A field
// filled completely, such as a 14-byte holder, is ended by the zero byte that follows it in the
// record.
void CopyField(char* out, size_t maxBytes, const std::string& text)
{
    std::memcpy(out, text.data(), std::min(maxBytes, std::strlen(text.c_str())));
}

} // namespace

int64_t Thousandths(const std::string& text)
{
    // strtod stops at the first character that does not fit, so "12.5x" gives 12500 and text
    // without a number gives 0.
    double v = std::strtod(text.c_str(), nullptr) * 1000.0;
    // NaN fails both range comparisons below and would reach the integer cast, which is undefined
    // for it.
    if (std::isnan(v))
        return 0;
    // A decimal text of three places is seldom exact in binary: 2.076 times
    // 1000 comes out a hair below 2076, and cutting that would lose the
    // last place. Nudge by far less than a thousandth's fraction the text
    // can hold before cutting toward zero.
    if (std::isfinite(v))
        v += std::copysign(std::abs(v) * 1e-12 + 1e-9, v);
    // 2^63 as a double is the first value past the range.
    constexpr double kLimit = 9223372036854775808.0;
    // The int64 maximum has no exact double and rounds up to 2^63, hence >= here. Infinity is
    // caught by these two tests as well.
    if (v >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(v); // toward zero
}

int32_t Thousandths32(const std::string& text)
{
    const int64_t v = Thousandths(text);
    // A price of 3000000 would be 3000000000 thousandths, so it is held at 2147483647.
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

int32_t IntegerField(const std::string& text)
{
    errno = 0;
    // strtoll itself stops at the 64-bit limits, so even overlong digit strings reach the clamps
    // with the right sign. "12.7" gives 12.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

void CodeDigits(const std::string& code, char& kind, char& currency)
{
    // A market outside the list leaves both as zero bytes, which differ from the character '0'.
    kind = 0;
    currency = 0;
    switch (GetMarketTypeOfCode(code.c_str())) {
    case 0: kind = '0'; currency = '0'; break;
    case 1: kind = '1'; currency = '0'; break;
    case 2: kind = '2'; currency = '1'; break;
    case 3: kind = '3'; currency = '2'; break;
    case 12: kind = '4'; currency = '0'; break;
    case 13: kind = '5'; currency = '2'; break;
    case 14: kind = '6'; currency = '1'; break;
    default: break;
    }
}

HoldingRecord MoneyRow(const RowField& field, bool mockTrading)
{
    HoldingRecord r {};
    r.kind = 'M';
    // Indexed by the value of field 132. Digits 1 and 2 are swapped on the way: value 1 gives '2'
    // and "000002".
    static const struct {
        char digit;
        const char* code;
    } kCurrencies[3] = {{'0', "000000"}, {'2', "000002"}, {'1', "000001"}};
    const std::string currency = field(132);
    const int c = IntegerField(currency);
    // Empty text also converts to 0, so without this test a missing currency would pass for
    // currency 0.
    if (!currency.empty() && c >= 0 && c <= 2) {
        r.currency = kCurrencies[c].digit;
        std::memcpy(r.code, kCurrencies[c].code, 6);
    }
    r.at28.amount = Thousandths(field(300));
    r.balance = Thousandths(field(mockTrading ? 300 : 301));
    return r;
}

HoldingRecord PositionRow(const RowField& field, bool mockTrading)
{
    HoldingRecord r {};
    const std::string code = field(140);
    CodeDigits(code, r.kind, r.currency);
    CopyField(r.code, sizeof(r.code), code);
    CopyField(r.holder, sizeof(r.holder), field(123));
    r.price = Thousandths32(field(202));
    // Quantity and available share their bytes with the money row's amount; a position row must
    // not set both.
    r.at28.position.quantity = IntegerField(field(200));
    r.at28.position.available = IntegerField(field(mockTrading ? 200 : 201));
    return r;
}

JournalRecord JournalRow(const RowField& field)
{
    JournalRecord r {};
    r.date = IntegerField(field(150));
    r.time = IntegerField(field(151));
    // Keeps the last byte zero as terminator; holder can use its full size because zero82 follows
    // it.
    CopyField(r.business, sizeof(r.business) - 1, field(306));
    CopyField(r.holder, sizeof(r.holder), field(123));
    const std::string code = field(140);
    CodeDigits(code, r.kind, r.currency);
    CopyField(r.code, sizeof(r.code) - 1, code);
    r.quantity = IntegerField(field(152));
    r.balance = IntegerField(field(201));
    r.amount = Thousandths(field(303));
    r.cashBalance = Thousandths(field(304));
    // This price field is 64 bits wide, so the int32 clamp of PositionRow is not needed.
    r.price = Thousandths(field(153));
    r.value206 = Thousandths(field(206));
    r.value210 = Thousandths(field(210));
    return r;
}

} // namespace hosts
