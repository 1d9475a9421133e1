/*
 * Checks what is derived from a security code: exchange, market type, price decimals, bond kind,
 * fees, limit prices and the shareholder account to trade with. An installed rule table is asked
 * first and fixed rules answer when no prefix matches, so leftover rules would change the results.
 * The fixture therefore clears the table around each test and resets the default shareholders and
 * fees before it. The last test also uses the session's shareholder list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "trading/link/CodeClassify.h"

namespace {

class CodeClassifyTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearCodeRules();
        g_defaultShareholders.Clear();
        g_feeDefaults = FeeDefaults();
    }
    void TearDown() override { ClearCodeRules(); }
};

TEST_F(CodeClassifyTest, FixedRulesByCode)
{
    // A row reads, for 131800: exchange 0, market type 0, three decimals, repo market 16, kind 8.
    // A repo value of -1 means the code is not a repo code, and 150001 shows a code without a
    // market type.
    struct Case {
        const char* code;
        int exchange;
        int marketType;
        int decimals;
        int repo;
        int kind; // market left to the code
    } cases[] = {
        {"600000", 1, 1, 2, -1, 0},  {"000001", 0, 0, 2, -1, 4},   {"200001", 0, 2, 2, -1, 5},
        {"900901", 1, 3, 3, -1, 1},  {"420001", 0, 13, 3, -1, 10}, {"410001", 0, 14, 2, -1, 10},
        {"400001", 0, 12, 2, -1, 10}, {"131800", 0, 0, 3, 16, 8},   {"201001", 1, 1, 3, 17, 7},
        {"100115", 0, 0, 2, -1, 8},  {"100116", 1, 1, 2, -1, 7},   {"000696", 1, 1, 2, -1, 7},
        {"300001", 0, 0, 2, -1, 6},  {"390001", 0, 0, 2, -1, 10},  {"510050", 1, 1, 3, -1, 2},
        {"160105", 0, 0, 3, -1, 6},  {"184688", 0, 0, 3, -1, 6},   {"150001", 2, -1, 3, -1, 9},
        {"737001", 1, 1, 2, -1, 9},  {"080001", 0, 0, 2, -1, 4},   {"999999", 1, 3, 2, -1, 1},
        {"202001", 1, 1, 3, 17, 7},  {"020001", 1, 1, 2, -1, 7},   {"A1", 1, 1, 2, -1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(GetExchangeOfCode(c.code), c.exchange);
        EXPECT_EQ(GetMarketTypeOfCode(c.code), c.marketType);
        EXPECT_EQ(GetPriceDecimalsOfCode(c.code), c.decimals);
        EXPECT_EQ(GetRepoMarketOfCode(c.code), c.repo);
        EXPECT_EQ(GetSecurityKindOfCode(c.code, 9), c.kind);
    }
    // The same code gives kind 0 when its market is left open, but 10 when market 0 is given.
    EXPECT_EQ(GetSecurityKindOfCode("600000", 0), 10) << "a given market decides the rules";
    // A null code gets the same exchange as the unrecognised "A1".
    EXPECT_EQ(GetExchangeOfCode(nullptr), 1);
}

TEST_F(CodeClassifyTest, GatewayTableComesFirstAndTheLongestPrefixWins)
{
    CodeRule rules[3];
    rules[0].market = 3;
    std::strcpy(rules[0].prefix, "60");
    rules[0].decimals = 2;
    rules[1].market = 1;
    std::strcpy(rules[1].prefix, "600");
    rules[1].decimals = 3;
    rules[1].bondKind = 0;
    rules[2].market = 16;
    std::strcpy(rules[2].prefix, "600");
    InstallCodeRules(rules, 3);
    // 600123 matches all three prefixes. "600" beats "60" by length, and of the two equal ones the
    // lower index wins, so rule 1 answers and rule 2 is never reached.
    EXPECT_EQ(FindCodeRuleByPrefix("600123"), 1) << "first rule of the longest prefix";
    EXPECT_EQ(GetMarketTypeOfCode("600123"), 1);
    EXPECT_EQ(GetPriceDecimalsOfCode("600123"), 3);
    EXPECT_EQ(GetBondKindOfCode("600123", 1), 0);
    // Only "60" matches 601000, so the market type is that rule's 3, which in turn maps to
    // exchange 1.
    EXPECT_EQ(GetMarketTypeOfCode("601000"), 3);
    EXPECT_EQ(GetExchangeOfCode("601000"), 1);
    EXPECT_EQ(GetBondKindOfCode("601000", 1), -1);
    // Without a rule the fixed rules still answer.
    EXPECT_EQ(FindCodeRuleByPrefix("000001"), -1);
    EXPECT_EQ(GetMarketTypeOfCode("000001"), 0);
    rules[0].market = 20;
    std::strcpy(rules[0].prefix, "7");
    InstallCodeRules(rules, 1);
    EXPECT_EQ(GetExchangeOfCode("700001"), -1) << "a market type of no exchange";
}

// Code and market decide together: 101234 is kind 0 in market 0 but -1 in market 5, and the
// five-digit 10123 is rejected.
TEST_F(CodeClassifyTest, BondKinds)
{
    struct Case {
        const char* code;
        int market;
        int kind;
    } cases[] = {{"101234", 0, 0}, {"110001", 0, -1}, {"10123", 0, -1}, {"010107", 1, 0}, {"000020", 1, -1},
                 {"201001", 1, 3}, {"600000", 1, -1}, {"101234", 5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetBondKindOfCode(c.code, int16_t(c.market)), c.kind) << c.code << " " << c.market;
}

TEST_F(CodeClassifyTest, DefaultFees)
{
    // The last row gives 600000 an unusual market 7 and still expects the rate and minimum it has
    // in market 1.
    struct Case {
        const char* code;
        int market;
        float rate;
        float minimum;
    } cases[] = {
        {"600000", 1, 0.006f, 5},  {"000001", 0, 0.005f, 5}, {"200001", 0, 0.005f, 5}, {"420001", 0, 0.005f, 1},
        {"400001", 0, 0.005f, 5},  {"184688", 0, 0.0025f, 5}, {"101234", 0, 0.001f, 5}, {"510050", 1, 0.0025f, 5},
        {"900901", 1, 0.005f, 1},  {"010107", 1, 0.001f, 5}, {"003001", 0, 0, 1},       {"730001", 1, 0, 1},
        {"120001", 0, 0.005f, 5},  {"600000", 7, 0.006f, 5},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a minimum the function failed to write would show up.
        float minimum = -1;
        EXPECT_FLOAT_EQ(GetDefaultFeeRate(&minimum, c.code, int16_t(c.market)), c.rate) << c.code;
        EXPECT_FLOAT_EQ(minimum, c.minimum) << c.code;
    }
    // Changed defaults must take effect at once: 200001 moves from a rate of 0.005 with minimum 5
    // to 0.004 with minimum 2.
    g_feeDefaults.Fee_SZBG = 0.004f;
    g_feeDefaults.Min_SZBG = 2;
    float minimum = 0;
    EXPECT_FLOAT_EQ(GetDefaultFeeRate(&minimum, "200001", 0), 0.004f);
    EXPECT_FLOAT_EQ(minimum, 2);
}

TEST_F(CodeClassifyTest, LimitPrices)
{
    // An expected 0 means no limit price. An ordinary name moves 10 percent, rounded to the cent:
    // 12.34 gives 13.574, so 13.57 up, and 11.106, so 11.11 down. The N name moves 5 percent, ST
    // names have no limits and PT has only the upper one.
    struct Case {
        const char* name;
        const char* code;
        int market;
        float close;
        float up;
        float down;
    } cases[] = {
        {"浦发银行", "600000", 1, 10.00f, 11.00f, 9.00f}, {"N新股", "600000", 1, 10.00f, 10.50f, 9.50f},
        {"ST某某", "600000", 1, 10.00f, 0, 0},          {"*ST某", "000001", 0, 10.00f, 0, 0},
        {"PT某某", "600000", 1, 10.00f, 10.50f, 0},     {"平安银行", "000001", 0, 12.34f, 13.57f, 11.11f},
        {"三板", "400001", 0, 2.00f, 2.10f, 1.90f},      {"国债", "031001", 0, 100.0f, 0, 0},
        {"B股", "900901", 1, 0.5f, 0.55f, 0.45f},        {"浦发银行", "600000", 7, 10.00f, 11.00f, 9.00f},
        {"未知", "150001", 7, 10.00f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The last argument picks the side: 1 for the upper limit, 0 for the lower.
        EXPECT_NEAR(CalcOrderLimitPrice(c.name, c.code, c.market, c.close, 1), c.up, 1e-4);
        EXPECT_NEAR(CalcOrderLimitPrice(c.name, c.code, c.market, c.close, 0), c.down, 1e-4);
    }
}

// The buffer is expanded in place with result 1, or left as it was with 0. The added digits depend
// on the number's range: 0001 becomes 000001, 2011 becomes 200011, 1809 becomes 131809, and 0696
// becomes 001696. Non-digits, other lengths and null are refused.
TEST_F(CodeClassifyTest, FourDigitCodes)
{
    struct Case {
        const char* in;
        const char* out;
        int result;
    } cases[] = {
        {"0001", "000001", 1}, {"0041", "0041", 0},   {"2011", "200011", 1}, {"2037", "200037", 1},
        {"1809", "131809", 1}, {"4718", "184718", 1}, {"0696", "001696", 1}, {"2014", "2014", 0},
        {"1012", "111012", 1}, {"1903", "101903", 1}, {"5301", "125301", 1}, {"0301", "000301", 1},
        {"0640", "0640", 0},   {"0896", "001896", 1}, {"4694", "4694", 0},   {"2055", "200055", 1},
        {"ab12", "ab12", 0},   {"12345", "12345", 0}, {"", "", 0},
    };
    for (const Case& c : cases) {
        // Eight bytes leave room for the six-digit result. At most seven are copied, so the last
        // zero stays as terminator.
        char code[8] = {};
        std::strncpy(code, c.in, 7);
        EXPECT_EQ(ExpandFourDigitCode(code), c.result) << c.in;
        EXPECT_STREQ(code, c.out);
    }
    EXPECT_EQ(ExpandFourDigitCode(nullptr), 0);
}

TEST_F(CodeClassifyTest, ShareholderSelection)
{
    g_defaultShareholders.Set(kDefaultSzA, "0011");
    g_defaultShareholders.Set(kDefaultShA, "A111");
    g_defaultShareholders.Set(kDefaultShAAlt, "A222");
    ShareholderEntry sel{};
    sel.market = 1;
    std::strcpy(sel.code, "A111");
    // Results: 0 leaves the selection as it is, 1 means a default account was selected, -1 means
    // no account is available. sel is carried from step to step, so the order of these calls
    // matters.
    EXPECT_EQ(SelectShareholderForCode(sel, "600000", 0), 0);
    EXPECT_EQ(SelectShareholderForCode(sel, "000001", 0), 1);
    EXPECT_STREQ(sel.code, "0011");
    EXPECT_EQ(sel.market, 0);
    // With the last argument 1 the alternative Shanghai A account, A222, is taken instead of A111.
    EXPECT_EQ(SelectShareholderForCode(sel, "600000", 1), 1);
    EXPECT_STREQ(sel.code, "A222");
    EXPECT_EQ(SelectShareholderForCode(sel, "200001", 0), -1) << "no Shenzhen B code";
    // A failed selection must leave the previous account in place.
    EXPECT_STREQ(sel.code, "A222");
    EXPECT_EQ(SelectShareholderForCode(sel, "150001", 0), 0) << "unknown market";

    // Repo codes.
    sel.market = 0;
    EXPECT_EQ(SelectRepoShareholder(sel, "131800"), 1) << "Shenzhen A stays";
    sel.market = 1;
    // No repo account is set yet, so a Shenzhen repo code falls back to the Shenzhen A account
    // 0011.
    EXPECT_EQ(SelectRepoShareholder(sel, "131800"), 1);
    EXPECT_EQ(sel.market, 0);
    EXPECT_STREQ(sel.code, "0011");
    // Shanghai has no such fallback: A111 is set as its A account, yet the result is -1.
    EXPECT_EQ(SelectRepoShareholder(sel, "201001"), -1);
    g_defaultShareholders.Set(kDefaultShRepo, "R17");
    g_defaultShareholders.Set(kDefaultSzRepo, "R16");
    // Once repo accounts exist they win over the A accounts, and the selection takes the repo
    // market, 17 or 16.
    EXPECT_EQ(SelectRepoShareholder(sel, "201001"), 1);
    EXPECT_EQ(sel.market, 17);
    EXPECT_STREQ(sel.code, "R17");
    EXPECT_EQ(SelectRepoShareholder(sel, "131800"), 1);
    EXPECT_EQ(sel.market, 16);
    EXPECT_EQ(SelectRepoShareholder(sel, "600000"), -1);

    // The session is global, so its list is emptied before use and again at the end.
    g_wtSession.ClearShareholders();
    g_wtSession.AddShareholder("a", "A111", 1, 0);
    g_wtSession.AddShareholder("b", "0011", 0, 0);
    g_wtSession.SetCurrentShareholder(0);
    SelectShareholderByCode("0011");
    EXPECT_EQ(g_wtSession.CurrentShareholderIndex(), 1);
    // Selecting by code also moves the current market type to that account's market.
    EXPECT_EQ(g_currentMarketType, 0);
    SelectShareholderByCode("nope");
    EXPECT_EQ(g_wtSession.CurrentShareholderIndex(), 1);
    // "A11" is a prefix of the listed A111; a prefix comparison would wrongly move the selection
    // back to index 0.
    SelectShareholderByCode("A11");
    EXPECT_EQ(g_wtSession.CurrentShareholderIndex(), 1) << "whole codes only";
    g_wtSession.ClearShareholders();
}

} // namespace
