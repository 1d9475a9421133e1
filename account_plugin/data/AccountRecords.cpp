/*
 * Decides whether two account rows match, comparing the number before the three texts; id and
 * folder play no part in it.
 */
#include "account_plugin/data/AccountRecords.h"

#include "account_plugin/data/TextFields.h"

bool SameAccount(const AccountRecord& a, const AccountRecord& b)
{
    return a.number102 == b.number102 && SameTextNoCase(a.text52, sizeof a.text52, b.text52, sizeof b.text52)
        && SameTextNoCase(a.branch, sizeof a.branch, b.branch, sizeof b.branch)
        && SameTextNoCase(a.account, sizeof a.account, b.account, sizeof b.account);
}
