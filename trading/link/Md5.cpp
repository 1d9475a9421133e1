/*
 * Computes MD5 digests, piece by piece or for one buffer as hex text. Md5Init must come first,
 * Md5Update may follow any number of times, and Md5Final closes the sum and wipes the context, so
 * another sum needs a new Md5Init. The context carries the running state, the bit count and the
 * bytes of an unfinished block, while Md5Transform mixes full 64-byte blocks into the state.
 */
#include "trading/link/Md5.h"

namespace {

// One set bit and then zeros. Md5Final takes 1 to 64 bytes of it, so the table must not get
// shorter.
constexpr uint8_t kPadding[64] = {0x80};

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t ac)
{
    a = Rotl(a + Fn(b, c, d) + x + ac, s) + b;
}

} // namespace

void Md5MemCopy(void* out, const void* in, unsigned length)
{
    auto* o = static_cast<uint8_t*>(out);
    auto* i = static_cast<const uint8_t*>(in);
    for (unsigned k = 0; k < length; ++k)
        o[k] = i[k];
}

void Md5MemSet(void* out, int value, unsigned length)
{
    // volatile keeps the compiler from dropping writes to memory that is not read again, as in the
    // wipe of x in Md5Transform.
    volatile uint8_t* o = static_cast<uint8_t*>(out);
    for (unsigned k = 0; k < length; ++k)
        o[k] = uint8_t(value);
}

void Md5Encode(uint8_t* out, const uint32_t* in, unsigned length)
{
    // Shifts put the low byte first whatever the host's byte order: 0x67452301 comes out as 01 23
    // 45 67. The length must be a multiple of 4.
    for (unsigned i = 0, j = 0; j < length; ++i, j += 4) {
        out[j] = uint8_t(in[i]);
        out[j + 1] = uint8_t(in[i] >> 8);
        out[j + 2] = uint8_t(in[i] >> 16);
        out[j + 3] = uint8_t(in[i] >> 24);
    }
}

void Md5Decode(uint32_t* out, const uint8_t* in, unsigned length)
{
    for (unsigned i = 0, j = 0; j < length; ++i, j += 4)
        out[i] = uint32_t(in[j]) | (uint32_t(in[j + 1]) << 8) | (uint32_t(in[j + 2]) << 16) | (uint32_t(in[j + 3]) << 24);
}

void Md5Init(Md5Context* c)
{
    c->count[0] = c->count[1] = 0;
    c->state[0] = 0x67452301;
    c->state[1] = 0xefcdab89;
    c->state[2] = 0x98badcfe;
    c->state[3] = 0x10325476;
}

void Md5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
    Md5Decode(x, block, 64);
    static constexpr uint32_t T[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af,
        0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
        0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
        0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244, 0x432aff97,
        0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
        0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static constexpr int S1[4] = {7, 12, 17, 22}, S2[4] = {5, 9, 14, 20}, S3[4] = {4, 11, 16, 23}, S4[4] = {6, 10, 15, 21};
    // r[0] is the word a step rewrites, and r[3], r[2] and r[1] serve as its b, c and d. After one
    // turn the list is d, c, b, a, so the second step rewrites d from a, b and c.
    uint32_t* r[4] = {&a, &d, &c, &b};
    for (int i = 0; i < 64; ++i) {
        // Rotate the roles of a, b, c, d as the reference rounds do.
        uint32_t* w = r[0];
        uint32_t* xb = r[3];
        uint32_t* xc = r[2];
        uint32_t* xd = r[1];
        const int round = i / 16;
        int k;
        int s;
        if (round == 0) {
            k = i;
            s = S1[i % 4];
            Step<F>(*w, *xb, *xc, *xd, x[k], s, T[i]);
        } else if (round == 1) {
            // Rounds differ in the order they take the words: step 16 uses word 81 % 16 = 1, step
            // 17 word 86 % 16 = 6.
            k = (1 + 5 * i) % 16;
            s = S2[i % 4];
            Step<G>(*w, *xb, *xc, *xd, x[k], s, T[i]);
        } else if (round == 2) {
            k = (5 + 3 * i) % 16;
            s = S3[i % 4];
            Step<H>(*w, *xb, *xc, *xd, x[k], s, T[i]);
        } else {
            k = (7 * i) % 16;
            s = S4[i % 4];
            Step<I>(*w, *xb, *xc, *xd, x[k], s, T[i]);
        }
        // Next step works on (d, a, b, c).
        uint32_t* t = r[0];
        r[0] = r[1];
        r[1] = r[2];
        r[2] = r[3];
        r[3] = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    Md5MemSet(x, 0, sizeof(x));
}

void Md5Update(Md5Context* c, const void* input, unsigned count)
{
    const uint8_t* in = static_cast<const uint8_t*>(input);
    unsigned index = (c->count[0] >> 3) & 0x3F;
    const uint32_t bitsLow = uint32_t(count) << 3;
    // The low word wraps at 2^32 bits, and a sum below the addend shows the carry. The three top
    // bits lost by the shift reach the high word through count >> 29.
    if ((c->count[0] += bitsLow) < bitsLow)
        c->count[1]++;
    c->count[1] += uint32_t(count) >> 29;
    const unsigned partLen = 64 - index;
    unsigned i = 0;
    // With 3 bytes waiting, 70 new ones give partLen 61: these complete a block, no further full
    // block fits, and the last 9 go to the start of the buffer.
    if (count >= partLen) {
        Md5MemCopy(&c->buffer[index], in, partLen);
        Md5Transform(c->state, c->buffer);
        for (i = partLen; i + 63 < count; i += 64)
            Md5Transform(c->state, &in[i]);
        index = 0;
    }
    Md5MemCopy(&c->buffer[index], &in[i], count - i);
}

void Md5Final(uint8_t digest[16], Md5Context* c)
{
    uint8_t bits[8];
    // The length is saved before padding, since Md5Update counts the padding as well.
    Md5Encode(bits, c->count, 8);
    const unsigned index = (c->count[0] >> 3) & 0x3f;
    // Padding stops at byte 56 of a block to leave 8 for the length: index 3 takes 53 bytes, index
    // 60 takes 60 and runs into the next block.
    const unsigned padLen = index < 56 ? 56 - index : 120 - index;
    Md5Update(c, kPadding, padLen);
    Md5Update(c, bits, 8);
    Md5Encode(digest, c->state, 16);
    Md5MemSet(c, 0, sizeof(*c));
}

void Md5HexOfBuffer(const void* data, int count, char* out)
{
    Md5Context c;
    Md5Init(&c);
    if (data && count > 0)
        Md5Update(&c, data, unsigned(count));
    uint8_t digest[16];
    Md5Final(digest, &c);
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[32] = 0;
}
