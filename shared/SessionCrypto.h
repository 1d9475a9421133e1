#pragma once
// Cipher context of the trading client. The link context holds the key
// exchange and the session cipher with its digest; the local context holds
// the random key under which passwords stay enciphered in memory.

#include <cstdint>

#include "outside/cryptel/Cryptel.h"
#include "shared/SecurityRecord.h"

class CSessionCrypto {
public:
    static constexpr int kLocalKeyLength = 128;
    static constexpr int kLocalCipher = 3;
    // Most a message grows by EncryptOutgoing: cipher growth and digest.
    static constexpr int kMaxOutgoingGrowth = int(TSession::kMaxGrowth + THash::kMaxDigest);

    CSessionCrypto();
    ~CSessionCrypto();
    CSessionCrypto(const CSessionCrypto&) = delete;
    CSessionCrypto& operator=(const CSessionCrypto&) = delete;

    // Key sizes by the record's size index; 0 for an index above 4.
    static int BitsOfSizeIndex(int index);
    // The size the client really makes and accepts for an index: 1024 bits
    // unless short keys are allowed (a setting, off by default, for a
    // gateway that cannot take 1024-bit keys). 0 for an index above 4.
    static int EffectiveBits(int index);
    static void SetAllowShortRsaKeys(bool allow);
    static bool AllowShortRsaKeys();

    // Link context.
    // Binds the record; 1 on success, 0 when the size index is above 4 or
    // the digest algorithm is unknown (the record is bound anyway, but key
    // generation and the session key refuse until a good record is bound).
    int ApplySecurityRecord(SecurityRecord* record);
    SecurityRecord* BoundRecord() const { return m_record; }
    // 0 on success (the record's key parts filled), else the library's
    // error.
    int GenerateKeyPair();
    // -1 (as unsigned: the caller tests for it) when the block does not
    // decipher.
    int RsaPrivateDecrypt(uint8_t* buffer, int length);
    // 1 when the session key was installed, 0 otherwise (no key active).
    int InstallSessionKey(uint8_t* buffer, int length);
    // Enciphers in place; with digestRequest 1 and the digest flag set the
    // digest follows the ciphertext. The buffer must hold length +
    // kMaxOutgoingGrowth bytes. Returns the new length, -1 without a key.
    int EncryptOutgoing(uint8_t* buffer, int length, char digestRequest);
    // As above; -1 when the result would not fit in capacity.
    int EncryptOutgoing(uint8_t* buffer, int length, char digestRequest, int capacity);
    // Checks the digest, then deciphers in place. -1 for a wrong digest (the
    // buffer stays enciphered), a length too short for the digest or a
    // ciphertext that does not decipher.
    int DecryptIncoming(uint8_t* buffer, int length, char digestRequest);
    bool HasSessionKey() const { return m_linkCipher.IsReady(); }

    // Local context.
    void CreateLocalKey();
    // 0 for length 0 (buffer untouched); else the enciphered length, -1
    // without a local key. The buffer must hold the enciphered size.
    int EncryptLocal(uint8_t* buffer, int length);
    int DecryptLocal(uint8_t* buffer, int length);
    // The same on a password record (length updated); -1 when the record
    // is damaged or the text does not fit its 50 bytes.
    int EncryptRecord(SecurePwdRecord& record, const char* plain, int length);
    int DecryptRecord(SecurePwdRecord& record);

    // The scratch that held a key; all zero between operations.
    const uint8_t* KeyScratch() const { return m_keyScratch; }

    // Forgets every key (the destructor calls it).
    void Reset();

private:
    bool RecordUsable() const;

    uint8_t m_answerKey[260] = {};
    uint8_t m_keyScratch[256] = {};
    TRsa m_rsa;
    TSession m_linkCipher;
    THash m_linkDigest;
    uint8_t m_digestScratch[32] = {};
    SecurityRecord* m_record = nullptr;
    bool m_recordGood = false;
    TSession m_localCipher;
    THash m_localDigest;

public:
    // The gateway's key record of the 802/8 answer, kept here.
    uint8_t* AnswerKeyRecord() { return m_answerKey; }
};
