#pragma once
// MD5 (RFC 1321) for the module check of the relay connection.

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2]; // bit count, low word first
    uint8_t buffer[64];
};
static_assert(sizeof(Md5Context) == 88);

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* input, unsigned count);
// Writes the 16-byte digest and zero-fills the context.
void Md5Final(uint8_t digest[16], Md5Context* context);
void Md5Transform(uint32_t state[4], const uint8_t block[64]);
void Md5Encode(uint8_t* out, const uint32_t* in, unsigned length);
void Md5Decode(uint32_t* out, const uint8_t* in, unsigned length);
void Md5MemCopy(void* out, const void* in, unsigned length);
void Md5MemSet(void* out, int value, unsigned length);
// 32 lower-case hex characters and a zero into out (33 bytes at least).
// A negative count hashes nothing.
void Md5HexOfBuffer(const void* data, int count, char* out);
