#include "trading/link/WtSession.h"

#include <cstring>

#include "platform/text/CodePage.h"

// One translation unit, so the order of construction is the order here.
WtSession g_wtSession;
CSessionCrypto g_linkCrypto;
CSessionCrypto g_localCrypto;
SecurityRecord g_securityRecord;
CWtDict g_wtDict;

namespace {

// Copies at most max bytes of GBK text without splitting a character, and
// always terminates (dst holds max + 1 bytes).
void CopyTextWtSession(char* dst, const char* src, int max)
{
    int n = 0;
    if (src) {
        while (src[n] && n < max) {
            const int step = plat::IsLeadByte(CP_GBK, static_cast<unsigned char>(src[n])) && src[n + 1] ? 2 : 1;
            if (n + step > max)
                break;
            n += step;
        }
        std::memcpy(dst, src, size_t(n));
    }
    std::memset(dst + n, 0, size_t(max + 1 - n));
}

} // namespace

void WtSession::SetCustomerName(const char* name)
{
    CopyTextWtSession(customerName, name, int(sizeof(customerName)) - 1);
}

bool WtSession::AddShareholder(const char* name, const char* code, int market, int flag)
{
    if (shareholderCount < 0 || shareholderCount >= kMaxShareholders)
        return false;
    ShareholderEntry& e = shareholders[shareholderCount++];
    CopyTextWtSession(e.name, name, 48);
    e.name[49] = 0;
    CopyTextWtSession(e.code, code, 11);
    e.market = int16_t(market);
    e.flag = flag;
    return true;
}

void WtSession::ClearShareholders()
{
    std::memset(shareholders, 0, sizeof(shareholders));
    shareholderCount = 0;
    m_currentShareholder = 0;
}

const ShareholderEntry* WtSession::CurrentShareholder() const
{
    const int i = m_currentShareholder;
    if (i < 0 || i >= shareholderCount || i >= kMaxShareholders)
        return nullptr;
    return &shareholders[i];
}
