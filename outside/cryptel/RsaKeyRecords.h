#pragma once
// RSA key records as they travel to the gateway and rest in the key cache.
// Numbers are big-endian and right-aligned in their fields; the bit count
// is a 32-bit little-endian integer.

#include <cstddef>
#include <cstdint>

constexpr int MAX_RSA_MODULUS_BITS = 1024;
constexpr int MAX_RSA_MODULUS_LEN = 128;
constexpr int MAX_RSA_PRIME_LEN = 64;

#pragma pack(push, 1)
struct R_RSA_PUBLIC_KEY {
    uint32_t bits;
    uint8_t modulus[MAX_RSA_MODULUS_LEN];
    uint8_t exponent[MAX_RSA_MODULUS_LEN];
};

struct R_RSA_PRIVATE_KEY {
    uint32_t bits;
    uint8_t modulus[MAX_RSA_MODULUS_LEN];
    uint8_t publicExponent[MAX_RSA_MODULUS_LEN];
    uint8_t exponent[MAX_RSA_MODULUS_LEN];
    uint8_t prime[2][MAX_RSA_PRIME_LEN];
    uint8_t primeExponent[2][MAX_RSA_PRIME_LEN];
    uint8_t coefficient[MAX_RSA_PRIME_LEN];
};
#pragma pack(pop)

static_assert(sizeof(R_RSA_PUBLIC_KEY) == 260);
static_assert(offsetof(R_RSA_PUBLIC_KEY, modulus) == 4);
static_assert(offsetof(R_RSA_PUBLIC_KEY, exponent) == 132);
static_assert(sizeof(R_RSA_PRIVATE_KEY) == 708);
static_assert(offsetof(R_RSA_PRIVATE_KEY, publicExponent) == 132);
static_assert(offsetof(R_RSA_PRIVATE_KEY, exponent) == 260);
static_assert(offsetof(R_RSA_PRIVATE_KEY, prime) == 388);
static_assert(offsetof(R_RSA_PRIVATE_KEY, primeExponent) == 516);
static_assert(offsetof(R_RSA_PRIVATE_KEY, coefficient) == 644);

// The bit count of a record read from outside, little-endian.
inline uint32_t RsaRecordBits(const void* record)
{
    const uint8_t* p = static_cast<const uint8_t*>(record);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
