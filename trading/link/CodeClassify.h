#pragma once
// What the trading client knows of a bare six-character security code: its
// exchange, market type (field 125), price decimals, repo market, bond
// kind, security kind, default fee and limit prices, and the customer's
// shareholder code for its market. The gateway's code-classification
// table decides first once it is installed; fixed rules by prefix follow.

#include <cstdint>
#include <string>
#include <vector>

#include "trading/link/WtSession.h"

struct CodeRule {
    int8_t market = -1;     // market type of codes with this prefix
    char prefix[12] = {};   // code prefix
    uint16_t decimals = 2;  // price decimals
    int8_t bondKind = -1;   // net-price kind of bonds, negative when none
};

struct CodeRuleTable {
    std::vector<CodeRule> rules;
    bool loaded = false;
};
extern CodeRuleTable g_codeRules;
// Installs the gateway's table (count beyond the array is the caller's
// array size); Clear frees it and goes back to the fixed rules.
void InstallCodeRules(const CodeRule* rules, int count);
void ClearCodeRules();

// The account's default shareholder code per market kind.
enum DefaultShareholderKind {
    kDefaultSzA,
    kDefaultShA,
    kDefaultShAAlt,
    kDefaultSzB,
    kDefaultShB,
    kDefaultThirdA,
    kDefaultThirdB,
    kDefaultThirdHk,
    kDefaultSzRepo,
    kDefaultShRepo,
    kDefaultKinds
};
struct DefaultShareholderCodes {
    struct Slot {
        int16_t present = 0;
        char code[15] = {};
    };
    Slot slot[kDefaultKinds];
    // Stores a code (cut at 14 characters) and marks it present.
    void Set(int kind, const char* code);
    void Clear();
};
extern DefaultShareholderCodes g_defaultShareholders;
// The market type of the current shareholder entry.
extern int16_t g_currentMarketType;

// Rates and minimum fees by market, from [FeeRate] of the trade settings.
struct FeeDefaults {
    float Fee_SHAG = 0.006f, Min_SHAG = 5;
    float Fee_SHBG = 0.005f, Min_SHBG = 1;
    float Fee_SHJJ = 0.0025f, Min_SHJJ = 5;
    float Fee_SHZQ = 0.001f, Min_SHZQ = 5;
    float Fee_SZAG = 0.005f, Min_SZAG = 5.00f;
    float Fee_SZBG = 0.005f, Min_SZBG = 5;
    float Fee_SZJJ = 0.0025f, Min_SZJJ = 5;
    float Fee_SZZQ = 0.001f, Min_SZZQ = 5;
};
extern FeeDefaults g_feeDefaults;

int FindCodeRuleByPrefix(const char* code);
// 0 Shenzhen, 1 Shanghai, 2 undetermined, -1 not tradable.
int GetExchangeOfCode(const char* code);
int GetMarketTypeOfCode(const char* code);
int GetRepoMarketOfCode(const char* code);
int GetPriceDecimalsOfCode(const char* code);
int GetBondKindOfCode(const std::string& code, int16_t market);
int GetSecurityKindOfCode(const char* code, int16_t market);
float GetDefaultFeeRate(float* minimumFee, const char* code, int16_t market);
float CalcOrderLimitPrice(const char* name, const char* code, int market, float close, int up);
// code must hold 7 bytes.
int ExpandFourDigitCode(char* code);
int SelectShareholderForCode(ShareholderEntry& selection, const char* code, int alternate);
int SelectRepoShareholder(ShareholderEntry& selection, const char* code);
void SelectShareholderByCode(const char* shareholderCode);
