/*
 * Builds security keys: "600000" with a non-zero flag gives "1600000", a null code "1".
 */
#include "account_plugin/data/QuoteInfo.h"

#include <cstring>

SecurityKeyText MakeSecurityKeyText(const char* code, int marketFlag)
{
    SecurityKeyText key(1, marketFlag ? '1' : '0');
    if (code)
        key.append(code, strnlen(code, 6));
    return key;
}
