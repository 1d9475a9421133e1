#pragma once
// The facts of the current trading session, read by the request builders
// and the forms, and the client's other process-wide link objects.

#include <cstddef>
#include <cstdint>
#include <string>

#include "outside/ordicom/WtDict.h"
#include "shared/SecurityRecord.h"
#include "shared/SessionCrypto.h"

#pragma pack(push, 1)
struct ShareholderEntry {
    char name[50];  // field 124, at most 48 characters
    char code[12];  // field 123, at most 11 characters
    int16_t market; // field 125
    int32_t flag;   // field 116
};
#pragma pack(pop)
static_assert(sizeof(ShareholderEntry) == 68);
static_assert(offsetof(ShareholderEntry, code) == 50);
static_assert(offsetof(ShareholderEntry, market) == 62);
static_assert(offsetof(ShareholderEntry, flag) == 64);

constexpr int kMaxShareholders = 2801;

struct WtSession {
    uint8_t relayMode = 0;
    int32_t brokerId = 0;
    std::string branchCode;
    std::string caBranchCode;
    std::string loginAccountText;
    std::string customerAccount;
    char customerName[20] = {};
    std::string answerField121;
    std::string clientAddress;
    SecurePwdRecord tradePassword = {};
    std::string bankCode;
    int32_t sendBankCode = 0;
    std::string relaySessionText;
    uint8_t caCheckData[2048] = {};
    uint16_t caCheckLength = 2048;
    float clientVersion = 4.29f;
    int32_t stripAccountMarker = 0;
    int32_t mockTrading = 0;
    ShareholderEntry shareholders[kMaxShareholders] = {};
    int32_t shareholderCount = 0;
    uint16_t requestNo = 0;
    uint16_t answerTag = 0;
    uint16_t answerSubTag = 0;
    std::string cooperativePlacementCode = "777771";

    // Keeps at most 19 characters (cut at a character boundary) and the
    // terminator.
    void SetCustomerName(const char* name);
    // Adds one shareholder from an answer row; false once the table is full
    // (the row is then dropped).
    bool AddShareholder(const char* name, const char* code, int market, int flag);
    void ClearShareholders();

    // The client's current shareholder entry: the one the last confirmed
    // order or chosen holder made current, the first after the login. The
    // requests that carry the current shareholder, the functions that start
    // from it and the modules read it here. Null while the index is outside
    // the table (an empty account).
    const ShareholderEntry* CurrentShareholder() const;
    int CurrentShareholderIndex() const { return m_currentShareholder; }
    void SetCurrentShareholder(int index) { m_currentShareholder = index; }

private:
    int32_t m_currentShareholder = 0;
};

// The process-wide objects, built in this order before the application
// starts and destroyed in the reverse order at exit.
extern WtSession g_wtSession;
extern CSessionCrypto g_linkCrypto;
extern CSessionCrypto g_localCrypto;
extern SecurityRecord g_securityRecord;
extern CWtDict g_wtDict;
