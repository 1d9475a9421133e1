/*
 * Appends enciphered fixed-size records to a log file, keeps the client's RSA key pair sealed in
 * the registry and rewrites account digits as letters. AppendOrderLog builds the plain record,
 * enciphers it under the current OrderLogKey and adds it to the end of the file. LoadCachedKeyPair
 * copies a pair into the record only after checking its length and bit sizes, and hands a pair
 * found unsealed to SaveCachedKeyPair.
 */
#include "trading/link/OrderLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <openssl/crypto.h>

#include "platform/fs/Path.h"
#include "platform/reg/ProtectData.h"
#include "platform/reg/Registry.h"
#include "shared/Blowfish.h"
#include "trading/link/LinkSettings.h"
#include "shared/SessionCrypto.h"
#include "trading/link/WtSession.h"

namespace {

std::string g_orderLogPath = "QorWtInfo.dat";

// Fixed for good: per-account file and section names are built from it.
constexpr char kDisguise[11] = "KQZMTVXJWH";

constexpr const char* kValueName = "Asymmetric";

void WipeOrderLog(std::string& s)
{
    // clear() alone leaves the bytes in the string's storage, so they are overwritten first.
    if (!s.empty())
        OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

} // namespace

void SetOrderLogPath(const char* path)
{
    g_orderLogPath = path && *path ? path : "QorWtInfo.dat";
}

const char* OrderLogPath()
{
    return g_orderLogPath.c_str();
}

void BuildOrderLogRecord(uint8_t out[kOrderLogRecordSize], const char* text, const char* account, const char* date)
{
    std::memset(out, 0, kOrderLogRecordSize);
    // strncpy adds no zero when the text fills the width, so a 20-character text runs straight up
    // to the account. A null argument leaves its field zero.
    if (text)
        std::strncpy(reinterpret_cast<char*>(out), text, 20);
    if (account)
        std::strncpy(reinterpret_cast<char*>(out + 20), account, 20);
    if (date)
        std::strncpy(reinterpret_cast<char*>(out + 40), date, 8);
}

int AppendOrderLog(const char* text, int wantError, char* errorText)
{
    std::FILE* f = std::fopen(plat::ToNativePath(g_orderLogPath).c_str(), "ab");
    if (!f) {
        if (wantError == 1 && errorText) {
            std::snprintf(errorText, 99, "%s", std::strerror(errno));
        }
        return 0;
    }
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(date, sizeof(date), "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    uint8_t record[kOrderLogRecordSize];
    BuildOrderLogRecord(record, text, g_wtSession.customerAccount.c_str(), date);
    const std::string& key = OrderLogKey();
    CBlowfish fish(key.data(), uint16_t(key.size()));
    // Enciphers in place, so the plain record never reaches the file. The record size must stay a
    // multiple of the 8-byte Blowfish block.
    fish.EncryptBuffer(record, kOrderLogRecordSize);
    std::fwrite(record, 1, kOrderLogRecordSize, f);
    std::fclose(f);
    // The cipher object holds a key schedule derived from the log key, so it is wiped from the
    // stack.
    OPENSSL_cleanse(&fish, sizeof(fish));
    return 1;
}

const char* KeyPairCacheKey(const SecurityRecord* record)
{
    return record && record->clientKind == 2 ? "Software\\Microsoft\\WDremHQ" : "Software\\Microsoft\\WDremWT";
}

int LoadCachedKeyPair(SecurityRecord* record)
{
    if (!record)
        return 0;
    plat::RegKey key;
    if (key.Open(HKEY_CURRENT_USER, KeyPairCacheKey(record)) != 0)
        return 0;
    std::string stored, plain;
    if (key.GetBinary(kValueName, stored) != 0)
        return 0;
    // A pair left unsealed by an older client is taken once and sealed.
    const bool legacy = stored.size() == size_t(kKeyPairCacheSize);
    // Length alone decides: exactly 968 bytes is taken as a plain pair, any other length as a
    // sealed blob.
    if (legacy) {
        plain = std::move(stored);
    } else if (!plat::UnprotectData(stored, plain)) {
        WipeOrderLog(plain);
        return 0;
    }
    WipeOrderLog(stored);
    if (plain.size() != size_t(kKeyPairCacheSize)) {
        WipeOrderLog(plain);
        return 0;
    }
    const uint32_t want = uint32_t(CSessionCrypto::EffectiveBits(record->rsaSizeIndex));
    const uint32_t pubBits = RsaRecordBits(plain.data());
    const uint32_t privBits = RsaRecordBits(plain.data() + sizeof(R_RSA_PUBLIC_KEY));
    // Both halves must have the size now selected, or a pair made for another setting would be
    // used. The record stays untouched until this has passed.
    if (want == 0 || pubBits != want || privBits != pubBits) {
        WipeOrderLog(plain);
        return 0;
    }
    std::memcpy(&record->publicKey, plain.data(), sizeof(R_RSA_PUBLIC_KEY));
    std::memcpy(&record->privateKey, plain.data() + sizeof(R_RSA_PUBLIC_KEY), sizeof(R_RSA_PRIVATE_KEY));
    WipeOrderLog(plain);
    if (legacy)
        SaveCachedKeyPair(record);
    return 1;
}

void SaveCachedKeyPair(const SecurityRecord* record)
{
    if (!record)
        return;
    // Reads 260 + 708 bytes from the public key on, so privateKey must directly follow publicKey
    // in SecurityRecord.
    std::string plain(reinterpret_cast<const char*>(&record->publicKey), size_t(kKeyPairCacheSize));
    std::string blob;
    const bool sealed = plat::ProtectData(plain, blob);
    WipeOrderLog(plain);
    // Never stored unsealed: without protection nothing is kept.
    if (!sealed)
        return;
    plat::RegKey key;
    if (key.Create(HKEY_CURRENT_USER, KeyPairCacheKey(record)) != 0)
        return;
    key.SetBinary(kValueName, blob);
}

void DisguiseAccountDigits(char* text, int length)
{
    if (!text)
        return;
    for (int i = 0; i < length && text[i]; ++i) {
        const int digit = text[i] - '0';
        // Only digits are passed; anything else is left as it is.
        if (digit < 0 || digit > 9)
            continue;
        // Whole-number division picks the letter: 4 gives 12 / 2 = 6, an X, while 7 gives 21 / 2 =
        // 10, then 0, a K. The digit 0 also gives K, so the result cannot be turned back into
        // digits.
        text[i] = kDisguise[(digit * 3 / 2) % 10];
    }
}
