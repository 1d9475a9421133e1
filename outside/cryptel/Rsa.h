#pragma once
// RSA key pairs of the trading client in the classic key records
// (RsaKeyRecords.h); padding and blocks as Cryptel.h says.

#include "outside/cryptel/RsaKeyRecords.h"

class TRsa {
public:
    static constexpr int kMinBits = 128;
    static constexpr int kOaepOverhead = 42;

    // flag is kept for callers that pass one; it changes nothing.
    TRsa(int bits, int flag);

    // Size of the pairs R_GeneratePEMKeys makes; clamped to 128..1024.
    void SetBits(int bits);
    int GetBits() const { return m_bits; }

    // Makes a new pair of GetBits() bits (public exponent 65537). 0 on
    // success; -1 when no pair could be made (the records are then zero).
    int R_GeneratePEMKeys(R_RSA_PUBLIC_KEY* publicKey, R_RSA_PRIVATE_KEY* privateKey);

    // Enciphers length bytes in place with the public key. buffer must hold
    // PublicOutputSize(length, key) bytes. Returns the enciphered length or
    // -1 (bad key record, key too small for the padding).
    int RSAPublicBuf(unsigned char* buffer, int length, const R_RSA_PUBLIC_KEY* key);
    // Deciphers in place with the private key; length must be a whole number
    // of modulus-sized blocks. Returns the plain length or -1; on failure the
    // buffer is unchanged.
    int RSAPrivateBuf(unsigned char* buffer, int length, const R_RSA_PRIVATE_KEY* key);

    static int PublicOutputSize(int length, const R_RSA_PUBLIC_KEY* key);

private:
    int m_bits;
};
