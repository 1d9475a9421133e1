#pragma once
// The fund lists the query form and the fund forms share for the whole
// session: the answers of WT 2116 and 2134 (fund lists), 2124 (fund
// companies) and 2126 (fund accounts), and the fund-company table filled
// from the companies' answer. They live until the client exits.

#include "trading/link/ReplyText.h"

struct FundCompanyEntry {
    char code[20];
    char name[100];
};
static_assert(sizeof(FundCompanyEntry) == 120, "fund company entry");

struct FundCompanyTable {
    static constexpr int kMaxEntries = 50;
    int count = 0;
    FundCompanyEntry entries[kMaxEntries] = {};
};

extern ReplyPartNode g_fundListParts;        // WT 2116
extern ReplyPartNode g_listedFundListParts;  // WT 2134
extern ReplyPartNode g_fundCompanyParts;     // WT 2124
extern ReplyPartNode g_fundAccountParts;     // WT 2126
extern FundCompanyTable g_fundCompanyTable;

// The cache of a query function, null for the others.
ReplyPartNode* FundCacheOf(int function);
// Empties the table and the codes the fund requests send.
void ClearFundCompanies();
// Adds a company (code cut to 19, name to 99 bytes); false when full.
bool AddFundCompany(const char* code, const char* name);
