#pragma once
// Request and reply bodies laid out from the quote wire's tables alone:
// each field at its offset with its type, everything else zero. The
// tests compare what the protocol object sends with such a body and feed
// it such bodies, so a misreading that the client and the test server
// share still shows. Nothing here comes from the client's or the server's
// writers.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace wiretable {

// One field of a table row: offset, width and the bytes it holds.
struct Field {
    size_t at;
    std::string bytes;
};

inline std::string LittleEndian(uint64_t v, int width)
{
    std::string s;
    for (int i = 0; i < width; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
inline Field U8(size_t at, int64_t v) { return {at, LittleEndian(static_cast<uint64_t>(v), 1)}; }
inline Field U16(size_t at, int64_t v) { return {at, LittleEndian(static_cast<uint64_t>(v), 2)}; }
inline Field U32(size_t at, int64_t v) { return {at, LittleEndian(static_cast<uint64_t>(v), 4)}; }
inline Field F32(size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return {at, LittleEndian(u, 4)};
}
// A text field of width bytes: the text, NUL-padded (or cut to width).
inline Field Text(size_t at, const std::string& text, size_t width)
{
    std::string s = text.substr(0, width);
    s.resize(width, '\0');
    return {at, s};
}
inline Field Raw(size_t at, const std::string& bytes) { return {at, bytes}; }

// A body of length bytes with the fields in place (a field past the
// length makes the body longer).
inline std::string Lay(size_t length, std::initializer_list<Field> fields)
{
    std::string out(length, '\0');
    for (const Field& f : fields) {
        if (out.size() < f.at + f.bytes.size())
            out.resize(f.at + f.bytes.size(), '\0');
        out.replace(f.at, f.bytes.size(), f.bytes);
    }
    return out;
}
inline std::string Lay(size_t length, const std::vector<Field>& fields)
{
    std::string out(length, '\0');
    for (const Field& f : fields) {
        if (out.size() < f.at + f.bytes.size())
            out.resize(f.at + f.bytes.size(), '\0');
        out.replace(f.at, f.bytes.size(), f.bytes);
    }
    return out;
}

// The variable-length number: six value bits and the sign (bit 6) in the
// first byte, then groups of seven, bit 7 set on every byte that has a
// follower.
inline std::string Var(int64_t value)
{
    uint64_t m = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    std::string s;
    uint8_t b = static_cast<uint8_t>((m & 0x3F) | (value < 0 ? 0x40 : 0));
    m >>= 6;
    for (;;) {
        if (m)
            b |= 0x80;
        s.push_back(static_cast<char>(b));
        if (!m)
            break;
        b = static_cast<uint8_t>(m & 0x7F);
        m >>= 7;
    }
    return s;
}
inline std::string Vars(std::initializer_list<int64_t> values)
{
    std::string s;
    for (int64_t v : values)
        s += Var(v);
    return s;
}

// A snapshot item of a digit-code security that is not an index, field by
// field in wire order: key; item value; last price (v); previous close,
// open, high, low (differences from the last); a skipped number; the
// further price (difference); total and current volume; the amount as a
// float; two integers; a price difference; the average (hundredths); the
// levels (bid and ask price as differences, bid and ask volume); the flag
// word; and with the newer protocol two raw values. The values are chosen
// from seed so that every field differs from its neighbours.
struct SnapshotValues {
    int market = 0;
    std::string code = "000001";
    int seed = 1;
    int levels = 5;
    bool newer = false;
    int scale = 100; // the price scale of the security's decimals

    uint16_t itemValue() const { return static_cast<uint16_t>(700 + seed); }
    int64_t lastV() const { return 1000 + 10 * seed; }
    double last() const { return double(lastV()) / scale; }
    double prevClose() const { return last() - 0.05; }
    double open() const { return last() - 0.02; }
    double high() const { return last() + 0.07; }
    double low() const { return last() - 0.09; }
    uint32_t volume() const { return 50000u + static_cast<uint32_t>(seed); }
    uint32_t curVolume() const { return 300u + static_cast<uint32_t>(seed); }
    float amount() const { return 1.25e6f + float(seed); }
    double bid(int k) const { return last() - 0.01 * (k + 1); }
    double ask(int k) const { return last() + 0.01 * (k + 1); }
    int32_t bidVolume(int k) const { return 100 * (k + 1) + seed; }
    int32_t askVolume(int k) const { return 200 * (k + 1) + seed; }
    uint16_t flags() const { return static_cast<uint16_t>(0x0100 + seed); }
};

inline std::string SnapshotItem(const SnapshotValues& v)
{
    const int64_t q = v.scale;
    auto diff = [&](double price) { return static_cast<int64_t>(std::llround((price - v.last()) * q)); };
    std::string s;
    s.push_back(static_cast<char>(v.market));
    s += Text(0, v.code, 6).bytes;
    s += LittleEndian(v.itemValue(), 2);
    s += Var(v.lastV());
    s += Vars({diff(v.prevClose()), diff(v.open()), diff(v.high()), diff(v.low())});
    s += Var(99);               // read and skipped
    s += Var(diff(v.last() + 0.03)); // further price
    s += Vars({v.volume(), v.curVolume()});
    s += F32(0, v.amount()).bytes;
    s += Vars({11, 12, 13});    // two integers, a price difference
    s += Var(1234);             // average in hundredths: 12.34
    for (int k = 0; k < v.levels; ++k)
        s += Vars({diff(v.bid(k)), diff(v.ask(k)), v.bidVolume(k), v.askVolume(k)});
    s += LittleEndian(v.flags(), 2);
    if (v.newer)
        s += "\x11\x22\x33\x44\x55\x66\x77\x88";
    return s;
}

} // namespace wiretable
