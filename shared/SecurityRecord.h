#pragma once
// The client's key record of a trading login, and a password as the client
// holds it in memory.

#include <cstddef>
#include <cstdint>

#include "outside/cryptel/RsaKeyRecords.h"

#pragma pack(push, 1)
struct SecurityRecord {
    R_RSA_PUBLIC_KEY publicKey;
    R_RSA_PRIVATE_KEY privateKey;
    uint8_t rsaSizeIndex;   // 0..4: 128, 256, 512, 768, 1024 bits
    uint8_t digestFlag;     // 1: enciphered messages carry a digest
    uint8_t reserved970;
    uint8_t cipherAlgo;     // 1 selects the library's algorithm 0
    uint8_t digestAlgo;
    uint8_t reserved973;
    uint8_t newKeyPair;     // 1: a new key pair for this login
    uint8_t clientKind;     // 1 trading client, 2 market-data client
};

// A password enciphered with the local key, and its enciphered length.
struct SecurePwdRecord {
    uint8_t text[50];
    int32_t length;
};
#pragma pack(pop)

static_assert(sizeof(SecurityRecord) == 976);
static_assert(offsetof(SecurityRecord, privateKey) == 260);
static_assert(offsetof(SecurityRecord, rsaSizeIndex) == 968);
static_assert(offsetof(SecurityRecord, cipherAlgo) == 971);
static_assert(offsetof(SecurityRecord, newKeyPair) == 974);
static_assert(offsetof(SecurityRecord, clientKind) == 975);
static_assert(sizeof(SecurePwdRecord) == 54);
