#pragma once

#include <cstdint>

// Blowfish block cipher in ECB mode over buffers, in place, without padding.
//
// Each 8-byte block of a buffer is two 32-bit words in little-endian byte
// order: the first four bytes are the left half, the next four the right.
// Key bytes are taken cyclically, the first of each four in the most
// significant byte of the word XORed into the P-array.
//
// A plain structure: no virtual operations, no shared state (each thread
// keeps a copy of the last schedule it worked out, to set the same key again
// at the cost of a copy); separate objects may be used from any thread.
struct CBlowfish {
    uint32_t P[18];
    uint32_t S[4][256];

    // Initial boxes only (not keyed).
    CBlowfish();
    // InitBoxes, then SetKey.
    CBlowfish(const void* key, uint16_t keyLength);

    // Fills P and S with their initial words (the fractional hexadecimal
    // digits of pi); returns this object.
    CBlowfish* InitBoxes();
    // The key schedule over the current boxes (call on fresh boxes). A key
    // of length 0 (or no key) mixes in nothing and only runs the expansion.
    void SetKey(const void* key, uint16_t keyLength);

    // Enciphers/deciphers length bytes in place. 0 when length is not a
    // multiple of 8 (buffer untouched), else 1; length 0 gives 1.
    int EncryptBuffer(void* buffer, uint32_t length) const;
    int DecryptBuffer(void* buffer, uint32_t length) const;

    void EncryptBlock(uint32_t* left, uint32_t* right) const;
    void DecryptBlock(uint32_t* left, uint32_t* right) const;
};

static_assert(sizeof(CBlowfish) == 1042 * 4, "P-array then four S-boxes");
