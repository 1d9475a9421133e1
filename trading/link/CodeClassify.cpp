/*
 * Answers questions about a bare security code by matching its leading digits, then uses the
 * answers to pick a shareholder code, a fee or a limit price. Exchange, market type, price
 * decimals and bond kind ask RuleFor first; a null from it sends them on to the fixed prefix
 * lists. Market type is built on the exchange, and security kind, fee and limit price also derive
 * the exchange from the code when the caller's market is neither 0 nor 1. Rules, default
 * shareholder codes and fees sit in globals read afresh at each call, so a newly installed table
 * changes the very next answer.
 */
#include "trading/link/CodeClassify.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "trading/link/TradeText.h"

CodeRuleTable g_codeRules;
DefaultShareholderCodes g_defaultShareholders;
int16_t g_currentMarketType = 0;
FeeDefaults g_feeDefaults;

namespace {

// Turns null into an empty string, so the lookups below can read code[0] without a check. An empty
// code still runs through the rules and can get a real answer: with no table, GetExchangeOfCode
// returns 1 for it.
const char* Safe(const char* s)
{
    return s ? s : "";
}

bool Starts(const char* code, const char* prefix)
{
    return std::strncmp(code, prefix, std::strlen(prefix)) == 0;
}

bool StartsAny(const char* code, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (Starts(code, p))
            return true;
    return false;
}

bool EqualsAny(const char* code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (std::strcmp(code, c) == 0)
            return true;
    return false;
}

// Null means "use the fixed rules", both when no table is installed and when a table is installed
// but no prefix in it fits. The pointer goes into the vector, so it must not be kept across
// InstallCodeRules or ClearCodeRules.
const CodeRule* RuleFor(const char* code)
{
    if (!g_codeRules.loaded)
        return nullptr;
    const int i = FindCodeRuleByPrefix(code);
    return i < 0 ? nullptr : &g_codeRules.rules[size_t(i)];
}

// Leading decimal digits as a number, as the old code read codes.
long CodeNumber(const char* code)
{
    return std::strtol(code, nullptr, 10);
}

// Zero-fills the whole field, then copies at most size - 1 bytes, so the result is terminated and
// no tail of a longer earlier code remains. size must be at least 1.
void CopyCode(char* dst, size_t size, const char* src)
{
    std::memset(dst, 0, size);
    src = Safe(src);
    std::memcpy(dst, src, strnlen(src, size - 1));
}

} // namespace

// Replaces the whole table with a copy, so the caller keeps its own array. The old rules are
// dropped before the copy is made, so the argument must not point into g_codeRules itself.
void InstallCodeRules(const CodeRule* rules, int count)
{
    g_codeRules.rules.clear();
    if (rules && count > 0)
        g_codeRules.rules.assign(rules, rules + count);
    // A prefix that fills all 12 bytes would have no terminator; the last byte is given up for
    // one.
    for (CodeRule& r : g_codeRules.rules)
        r.prefix[sizeof(r.prefix) - 1] = 0;
    // Set even for a null or empty list. RuleFor then finds no match and the fixed rules answer,
    // just as if no table were there.
    g_codeRules.loaded = true;
}

void ClearCodeRules()
{
    g_codeRules.rules.clear();
    g_codeRules.loaded = false;
}

// A kind outside the enum is ignored. A null or empty code still marks the slot present, and the
// selectors below look at that mark, not at the text.
void DefaultShareholderCodes::Set(int kind, const char* code)
{
    if (kind < 0 || kind >= kDefaultKinds)
        return;
    CopyCode(slot[kind].code, sizeof(slot[kind].code), code);
    slot[kind].present = 1;
}

void DefaultShareholderCodes::Clear()
{
    *this = DefaultShareholderCodes();
}

// Returns the index of the longest matching prefix, or -1. With rules "00" and "002", code
// "002415" gets "002" whatever their order in the table; of two equal prefixes the first wins.
int FindCodeRuleByPrefix(const char* code)
{
    code = Safe(code);
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < g_codeRules.rules.size(); ++i) {
        const char* prefix = g_codeRules.rules[i].prefix;
        const size_t n = strnlen(prefix, sizeof(g_codeRules.rules[i].prefix));
        if (std::strncmp(code, prefix, n) != 0)
            continue;
        // The test on best lets an empty prefix, which matches any code with length 0, serve as a
        // catch-all until a longer one is found.
        if (best < 0 || n > bestLength) {
            best = int(i);
            bestLength = n;
        }
    }
    return best;
}

int GetExchangeOfCode(const char* code)
{
    code = Safe(code);
    if (const CodeRule* r = RuleFor(code)) {
        // Folds the rule's market type into an exchange: 1 and 3 give 1; 0, 2 and 12 to 14 give 0.
        // Another value ends the search with -1 and does not go on to the fixed rules.
        switch (r->market) {
        case 1:
        case 3:
            return 1;
        case 0:
        case 2:
        case 12:
        case 13:
        case 14:
            return 0;
        default:
            return -1;
        }
    }
    // Whole codes come before prefixes because they contradict them: "000696" belongs to 1
    // although "00" below gives 0, and "100115" belongs to 0 although "100" below gives 1.
    if (EqualsAny(code, {"000696", "000896", "009704", "009905", "009908", "100009", "100087", "100220", "100016",
                         "100177", "100716"}))
        return 1;
    if (EqualsAny(code, {"100115", "126301", "100203", "100210", "100213", "100214", "100215", "100301", "100303",
                         "111016", "111015", "111017", "111018", "111019"}))
        return 0;
    // This list must stay ahead of the next one: "009" is a special case of "00", and a code such
    // as "009001" would otherwise come out as 0.
    if (StartsAny(code, {"100", "009", "010", "120", "01", "02", "500", "600", "900", "201", "129", "181", "737",
                         "747", "799", "816", "830", "11", "19"}))
        return 1;
    if (StartsAny(code, {"184", "188", "200", "00", "101", "125", "080", "131", "160", "161", "42"}))
        return 0;
    if (code[0] == '3' || code[0] == '4')
        return 0;
    // What is left with a leading 0 or 1 stays undetermined, for example "130001", which is in
    // neither list. Callers that need 0 or 1 must handle the 2.
    if (code[0] == '0' || code[0] == '1')
        return 2;
    return 1;
}

int GetMarketTypeOfCode(const char* code)
{
    code = Safe(code);
    // The rule's market is returned unchanged, so values the fixed rules cannot produce, such as 4
    // or 5, may come back from here.
    if (const CodeRule* r = RuleFor(code))
        return r->market;
    switch (GetExchangeOfCode(code)) {
    case 1:
        return code[0] == '9' ? 3 : 1;
    case 0:
        // Splits the codes starting with 4 by their second digit: "420001" gives 13, "410001"
        // gives 14 and "430001" gives 12.
        if (code[0] == '4')
            return code[1] == '2' ? 13 : code[1] == '1' ? 14 : 12;
        return code[0] == '2' ? 2 : 0;
    // Covers both -1 and the undetermined 2, so a caller sees a single "unknown" value.
    default:
        return -1;
    }
}

// Looks at the prefix alone and does not consult the rule table.
int GetRepoMarketOfCode(const char* code)
{
    code = Safe(code);
    if (Starts(code, "13"))
        return 16;
    if (Starts(code, "201") || Starts(code, "202"))
        return 17;
    return -1;
}

int GetPriceDecimalsOfCode(const char* code)
{
    code = Safe(code);
    if (const CodeRule* r = RuleFor(code))
        return r->decimals;
    // Only the leading digits count, so a code with a letter in it is judged by the part before
    // the letter. Numbers from 999000 up miss the range and end with 2 decimals.
    const long n = CodeNumber(code);
    if (n >= 900000 && n <= 998999)
        return 3;
    if (StartsAny(code, {"13", "201", "202", "42", "15", "16", "18", "17", "5"}))
        return 3;
    return 2;
}

// Once a rule matches, its answer is final and the market argument is not looked at. Without a
// rule the result is 0, 3 or -1 for none.
int GetBondKindOfCode(const std::string& codeText, int16_t market)
{
    const char* code = codeText.c_str();
    if (const CodeRule* r = RuleFor(code)) {
        if ((r->market == 0 || r->market == 1) && r->bondKind >= 0)
            return r->bondKind;
        return -1;
    }
    // First a coarse filter by market, then the kind. Passing the filter is not enough: "110001"
    // on market 0 is a candidate but still ends as -1, since only "10" has a kind there.
    bool candidate = false;
    if (market == 0)
        candidate = codeText.size() == 6 && StartsAny(code, {"10", "11", "12"});
    else if (market == 1)
        candidate = StartsAny(code, {"0", "1", "201", "202"}) && CodeNumber(code) > 30;
    if (!candidate)
        return -1;
    if (market == 0 && Starts(code, "10"))
        return 0;
    if (market == 1 && Starts(code, "0"))
        return 0;
    if (Starts(code, "201") || Starts(code, "202"))
        return 3;
    return -1;
}

int GetSecurityKindOfCode(const char* code, int16_t market)
{
    code = Safe(code);
    int m = market;
    // A market other than 0 or 1 is replaced by the exchange of the code; if that is not 0 or 1
    // either, the kind is 9.
    if (m != 0 && m != 1) {
        m = GetExchangeOfCode(code);
        if (m != 0 && m != 1)
            return 9;
    }
    const char c0 = code[0];
    // Reads the second character only if there is a first, so an empty code stays within its
    // terminator.
    const char c1 = c0 ? code[1] : 0;
    if (m == 0) {
        switch (c0) {
        case '0':
            return 4;
        case '1':
            // "131810" gives 8 and "159901" gives 6. A lone "1" also gives 8, as the terminator
            // sorts below '4'.
            return c1 < '4' ? 8 : 6;
        case '2':
            return 5;
        case '3':
            return c1 == '9' ? 10 : 6;
        default:
            return 10;
        }
    }
    switch (c0) {
    case '0':
    case '1':
    case '2':
        return 7;
    case '5':
        return 2;
    case '6':
        return 0;
    case '9':
        return 1;
    default:
        return 9;
    }
}

// Returns the rate and, if minimumFee is not null, stores the minimum charge. The first branch
// that fits wins, so narrow prefixes must stay above broad ones.
float GetDefaultFeeRate(float* minimumFee, const char* code, int16_t market)
{
    code = Safe(code);
    const FeeDefaults& f = g_feeDefaults;
    int m = market;
    if (m != 0 && m != 1)
        m = GetExchangeOfCode(code);
    // These values stand when no branch fits, for example for "410001" on market 0 or when the
    // exchange cannot be determined.
    float rate = 0.005f;
    float minimum = 5;
    auto pick = [&](float r, float mn) {
        rate = r;
        minimum = mn;
    };
    // Tested before any market, with a zero rate and a minimum of 1; placed lower, "003" would be
    // caught on market 0 by the branch for a leading 0.
    if (Starts(code, "003") || Starts(code, "73"))
        pick(0, 1);
    else if (m == 0 && Starts(code, "42"))
        pick(f.Fee_SHBG, f.Min_SHBG);
    else if (m == 0 && code[0] == '4' && code[1] != '1' && code[1] != '2')
        pick(f.Fee_SZAG, f.Min_SZAG);
    else if (m == 0 && code[0] == '2')
        pick(f.Fee_SZBG, f.Min_SZBG);
    else if (m == 0 && code[0] == '0')
        pick(f.Fee_SZAG, f.Min_SZAG);
    else if (m == 0 && Starts(code, "184"))
        pick(f.Fee_SZJJ, f.Min_SZJJ);
    else if (m == 0 && GetBondKindOfCode(code, 0) >= 0)
        pick(f.Fee_SZZQ, f.Min_SZZQ);
    else if (m == 1 && code[0] == '5')
        pick(f.Fee_SHJJ, f.Min_SHJJ);
    else if (m == 1 && code[0] == '9')
        pick(f.Fee_SHBG, f.Min_SHBG);
    else if (m == 1 && code[0] == '6')
        pick(f.Fee_SHAG, f.Min_SHAG);
    else if (m == 1 && GetBondKindOfCode(code, 1) >= 0)
        pick(f.Fee_SHZQ, f.Min_SHZQ);
    if (minimumFee)
        *minimumFee = minimum;
    return rate;
}

// Computes the highest (up nonzero) or lowest price from the previous close, rounded to 2 or 3
// decimals. 0 means no limit price is given, so callers must not take it for a price.
float CalcOrderLimitPrice(const char* name, const char* code, int market, float close, int up)
{
    name = Safe(name);
    code = Safe(code);
    const double scale = GetPriceDecimalsOfCode(code) == 3 ? 1000.0 : 100.0;
    const double c = close;
    const double base = c * scale;
    // Upward, the rise is rounded to whole price units and then added; downward, the reduced price
    // is rounded once. Close 10.05 with step 0.10 and scale 100: 100.5 becomes 101 units, giving
    // 11.06; down, 904.5 becomes 905, giving 9.05. Adding 0.501 instead of 0.5 keeps a half that
    // floating point left slightly low from being cut off.
    auto limit = [&](double step, bool upward) -> float {
        if (upward)
            return float(std::trunc((std::trunc(base * step + 0.501) / scale + c) * scale + 0.501) / scale);
        return float(std::trunc(base * (1.0 - step) + 0.501) / scale);
    };
    // The name decides before the market does, and the order matters: a name that starts with N
    // and also contains "ST" gets the 5% limit, not 0.
    if (name[0] == 'N')
        return limit(0.05, up != 0);
    if (std::strstr(name, "ST"))
        return 0;
    if (Starts(name, "PT"))
        return up ? limit(0.05, true) : 0;
    // Limit kinds are known for the two exchanges only; a code of another
    // market gets its exchange from the code, or no limit price.
    int m = market;
    if (m != 0 && m != 1) {
        m = GetExchangeOfCode(code);
        if (m != 0 && m != 1)
            return 0;
    }
    // The cast is harmless because m is 0 or 1 by now. Kind 20 means 5%, kinds 1 to 5 and 11 to 15
    // have no limit price, and the rest use 10%.
    const short kind = GetPriceLimitKindOfCode(short(m), code);
    if (kind == 20)
        return limit(0.05, up != 0);
    if ((kind >= 1 && kind <= 5) || (kind >= 11 && kind <= 15))
        return 0;
    return limit(0.10, up != 0);
}

namespace {

bool In(int n, std::initializer_list<int> list)
{
    for (int v : list)
        if (v == n)
            return true;
    return false;
}

bool Between(int n, int lo, int hi)
{
    return n >= lo && n <= hi;
}

} // namespace

// Completes a four-digit code to six digits in place. Returns 1 if the buffer was rewritten and 0
// if it was left alone, which also happens for null, another length or a non-digit.
int ExpandFourDigitCode(char* code)
{
    if (!code)
        return 0;
    if (strnlen(code, 5) != 4)
        return 0;
    for (int i = 0; i < 4; ++i)
        if (code[i] < '0' || code[i] > '9')
            return 0;
    const int n = std::atoi(code);
    char out[8] = {};
    // Builds the result in a separate buffer first, because tail points into code itself. The
    // seven bytes copied are six digits and the terminator.
    auto make = [&](const char* head, const char* tail) {
        std::snprintf(out, sizeof(out), "%s%s", head, tail);
        std::memcpy(code, out, 7);
        return 1;
    };
    // These two take "001" in place of their leading 0: "0696" becomes "001696". The ranges below
    // leave both numbers out.
    if (n == 696 || n == 896)
        return make("001", code + 1);
    // Exceptions to the ranges that follow: "0001" becomes "000001", but "0041" lies in 1 to 70
    // and is listed here, so it stays four digits. None of the later lists holds a number below
    // 1000.
    const bool keep00 =
        In(n, {41, 44, 51, 52, 53, 54, 57, 64, 67, 152, 154, 414, 424, 427, 574, 575, 577, 579, 580, 588, 604, 614,
               624, 634, 654, 664, 674, 684, 694, 704, 706, 714, 724, 734, 754, 764, 781, 784, 794, 804, 808, 814,
               824, 834, 853, 854, 855, 857, 864, 865, 867, 879, 884, 891, 894, 904, 907, 914, 924, 934, 954, 964,
               974, 984, 986, 991, 992, 994});
    const bool zeroZero = Between(n, 1, 70) || In(n, {78, 96, 99, 301, 488, 498, 748, 848}) ||
                          Between(n, 88, 90) || Between(n, 150, 159) || Between(n, 400, 430) ||
                          Between(n, 501, 639) || (Between(n, 650, 739) && n != 696) || Between(n, 750, 769) ||
                          Between(n, 776, 839) || Between(n, 850, 869) || (Between(n, 876, 939) && n != 896) ||
                          Between(n, 948, 999);
    if (zeroZero && !keep00)
        return make("00", code);
    if (n == 1012 || n == 1013)
        return make("11", code);
    if (Between(n, 1800, 1807) || n == 1809)
        return make("13", code);
    if (In(n, {1903, 1904, 1905, 1917, 1966, 1968, 1973, 1995, 1998}))
        return make("10", code);
    const bool two00 =
        In(n, {2002, 2003, 2037, 2039, 2041, 2045, 2068, 2152, 2160, 2413, 2418, 2429, 2468, 2488, 2505, 2512, 2513,
               2521, 2530, 2539, 2541, 2550, 2553, 2570, 2581, 2596, 2613, 2625, 2706, 2725, 2726, 2761, 2770, 2771,
               2869, 2986, 2992}) ||
        (Between(n, 2011, 2030) && !In(n, {2014, 2015, 2021, 2023, 2027})) || Between(n, 2053, 2058);
    // Skips the leading 2, which the new head already supplies: "2011" becomes "200011".
    if (two00)
        return make("200", code + 1);
    if ((Between(n, 4688, 4713) && !In(n, {4694, 4697, 4700, 4704, 4707})) || n == 4718 || n == 4738)
        return make("18", code);
    if (In(n, {5301, 5302, 5898}))
        return make("12", code);
    return 0;
}

// Returns 1 if the selection was switched, 0 if it was left because the market already fits or is
// unknown, and -1 if there is no default code for the market. The selection changes only on 1.
int SelectShareholderForCode(ShareholderEntry& selection, const char* code, int alternate)
{
    const int type = GetMarketTypeOfCode(code);
    if (type == -1 || type == selection.market)
        return 0;
    int kind = -1;
    int market = type;
    switch (type) {
    case 0:
    case 4:
        kind = kDefaultSzA;
        market = 0;
        break;
    case 1:
    case 5:
        // The alternate slot is used for exactly 1. If that slot is empty the call fails with -1;
        // it does not try the other one.
        kind = alternate == 1 ? kDefaultShAAlt : kDefaultShA;
        market = 1;
        break;
    case 2:
        kind = kDefaultSzB;
        break;
    case 3:
        kind = kDefaultShB;
        break;
    case 12:
        kind = kDefaultThirdA;
        break;
    case 13:
        kind = kDefaultThirdB;
        break;
    case 14:
        kind = kDefaultThirdHk;
        break;
    default:
        return -1;
    }
    const DefaultShareholderCodes::Slot& s = g_defaultShareholders.slot[kind];
    if (s.present != 1)
        return -1;
    CopyCode(selection.code, sizeof(selection.code), s.code);
    selection.market = int16_t(market);
    return 1;
}

// Unlike SelectShareholderForCode, returns 1 also when the current selection already fits and
// nothing was changed; -1 means no repo code or no usable shareholder.
int SelectRepoShareholder(ShareholderEntry& selection, const char* code)
{
    code = Safe(code);
    // Copies without looking at the present mark, so each caller checks the slot first.
    auto take = [&](int kind, int market) {
        CopyCode(selection.code, sizeof(selection.code), g_defaultShareholders.slot[kind].code);
        selection.market = int16_t(market);
        return 1;
    };
    if (Starts(code, "201") || Starts(code, "202")) {
        if (selection.market == 17)
            return 1;
        if (g_defaultShareholders.slot[kDefaultShRepo].present == 1)
            return take(kDefaultShRepo, 17);
        return -1;
    }
    if (!Starts(code, "13"))
        return -1;
    if (selection.market == 16)
        return 1;
    if (g_defaultShareholders.slot[kDefaultSzRepo].present == 1)
        return take(kDefaultSzRepo, 16);
    // Codes starting with "13" may fall back on market 0: the present selection if it is there
    // already, otherwise the default code of that market. Codes starting with "201" or "202" have
    // no such fallback.
    if (selection.market == 0)
        return 1;
    if (g_defaultShareholders.slot[kDefaultSzA].present == 1)
        return take(kDefaultSzA, 0);
    return -1;
}

// Makes the first entry with exactly this code current and keeps g_currentMarketType in step with
// it. If none matches, both stay as they were.
void SelectShareholderByCode(const char* shareholderCode)
{
    shareholderCode = Safe(shareholderCode);
    const int count = std::min(g_wtSession.shareholderCount, kMaxShareholders);
    for (int i = 0; i < count; ++i) {
        const ShareholderEntry& e = g_wtSession.shareholders[i];
        const size_t n = strnlen(e.code, sizeof(e.code));
        // An empty entry ends the list, even if the count says there are more.
        if (n == 0)
            break;
        // Lengths are compared first because e.code may fill its array without a terminator; it
        // also stops a shorter entry from matching as a mere prefix.
        if (n == std::strlen(shareholderCode) && std::strncmp(e.code, shareholderCode, n) == 0) {
            g_wtSession.SetCurrentShareholder(i);
            g_currentMarketType = e.market;
            return;
        }
    }
}
