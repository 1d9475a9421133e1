/*
 * Keeps the session's fund replies and a table of fund companies, and picks the reply list that
 * belongs to a query function number. The table and g_fundCompanyCodes are filled and emptied
 * together here, so one index means the same company in both.
 */
#include "trading/link/FundCaches.h"

#include <cstring>

#include "trading/link/WtRequest.h"

ReplyPartNode g_fundListParts;
ReplyPartNode g_listedFundListParts;
ReplyPartNode g_fundCompanyParts;
ReplyPartNode g_fundAccountParts;
FundCompanyTable g_fundCompanyTable;

ReplyPartNode* FundCacheOf(int function)
{
    switch (function) {
    case 2116: return &g_fundListParts;
    case 2134: return &g_listedFundListParts;
    case 2124: return &g_fundCompanyParts;
    case 2126: return &g_fundAccountParts;
    default: return nullptr;
    }
}

void ClearFundCompanies()
{
    g_fundCompanyTable = FundCompanyTable {};
    g_fundCompanyCodes.clear();
}

bool AddFundCompany(const char* code, const char* name)
{
    FundCompanyTable& t = g_fundCompanyTable;
    if (t.count < 0 || t.count >= FundCompanyTable::kMaxEntries)
        return false;
    FundCompanyEntry& e = t.entries[t.count++];
    // The slot is wiped first, so the strncpy calls, which leave out the last byte, still end in a
    // zero.
    std::memset(&e, 0, sizeof(e));
    std::strncpy(e.code, code ? code : "", sizeof(e.code) - 1);
    std::strncpy(e.name, name ? name : "", sizeof(e.name) - 1);
    // The fund requests send the code of an entry by its index: one list.
    g_fundCompanyCodes.push_back(e.code);
    return true;
}
