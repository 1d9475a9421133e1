#pragma once
// The test server's side of the quote wire: writes numbers, prices and
// reply items from the wire layouts, on its own (the client decodes with
// its codec; these tests check that the two meet).

#include "terminal/market/bars/KLineBar.h"
#include "terminal/market/QuoteSnapshot.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace wire {

class Writer {
public:
    std::string bytes;

    Writer& U8(unsigned v) { bytes.push_back(static_cast<char>(v & 0xFF)); return *this; }
    Writer& U16(unsigned v) { U8(v); U8(v >> 8); return *this; }
    Writer& U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); return *this; }
    Writer& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Writer& F32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    Writer& Raw(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); return *this; }
    // A fixed field: the text, cut or NUL-padded to n bytes.
    Writer& Text(const std::string& s, size_t n)
    {
        std::string f = s.substr(0, n);
        f.resize(n, '\0');
        bytes += f;
        return *this;
    }
    // Sign in bit 6 of the first byte, six low bits there, then groups of
    // seven, each byte but the last with bit 7 set.
    Writer& Var(int64_t value)
    {
        const bool negative = value < 0;
        uint64_t m = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        uint8_t first = static_cast<uint8_t>(m & 0x3F) | (negative ? 0x40 : 0);
        m >>= 6;
        if (m)
            first |= 0x80;
        U8(first);
        while (m) {
            uint8_t b = static_cast<uint8_t>(m & 0x7F);
            m >>= 7;
            if (m)
                b |= 0x80;
            U8(b);
        }
        return *this;
    }
    // A price in units of 1/scale, as a difference from ref.
    Writer& Price(double price, double ref, double scale) { return Var(std::llround((price - ref) * scale)); }
    Writer& Key(int market, const std::string& code) { U8(market); return Text(code, 6); }
};

inline double Scale(int decimals) { return decimals <= 2 ? 100.0 : 100.0 * std::pow(10.0, decimals - 2); }

// One snapshot item of a quote reply, from the values the client should
// end up with.
inline void SnapshotItem(Writer& w, int market, const std::string& code, int decimals, bool index,
                         const QuoteSnapshot& s, bool fiveLevels, bool newer)
{
    const double q = Scale(decimals);
    const double last = std::round(s.last * q) / q;
    w.Key(market, code).U16(s.itemTag);
    w.Var(std::llround(last * q));
    for (float p : {s.prevClose, s.open, s.high, s.low})
        w.Price(p, last, q);
    w.Var(0); // skipped by the client
    if (index)
        w.Var(std::llround(s.furtherPrice * 100));
    else
        w.Price(s.furtherPrice, last, q);
    w.Var(s.volume).Var(s.curVolume).F32(s.amount).Var(s.count1).Var(s.count2);
    w.Var(std::llround(s.priceDiff * q));
    if (code[0] < 'A') {
        if (index)
            w.Price(s.average, last, q);
        else
            w.Var(std::llround(s.average * 100));
        const int levels = fiveLevels ? 5 : 3;
        for (int k = 0; k < levels; ++k) {
            if (index) {
                w.Var(std::llround(s.bidPrice[k] / 10000));
                if (k == 2)
                    w.Var(std::llround(s.askPrice[k] * q));
                else
                    w.Var(std::llround(s.askPrice[k] / 10000));
            } else {
                w.Price(s.bidPrice[k], last, q).Price(s.askPrice[k], last, q);
            }
            w.Var(s.bidVolume[k]).Var(s.askVolume[k]);
        }
    } else {
        int32_t avg;
        std::memcpy(&avg, &s.average, 4);
        w.Var(avg);
        w.Price(s.bidPrice[0], last, q).Price(s.askPrice[0], last, q);
        w.Var(std::llround(s.askPrice[1]));
        w.Price(s.askPrice[2], std::round((s.prevClose - last) * q) / q + last, q);
        for (int k = 0; k < 3; ++k)
            w.Var(s.bidVolume[k]).Var(s.askVolume[k]);
    }
    w.U16(s.flags);
    if (newer)
        w.Raw(s.newer1, 4).Raw(s.newer2, 4);
}

// Bars of a K-line reply: prices in thousandths, the open from the bar
// before's close, the others from the open.
inline void KLineItems(Writer& w, const KLineBar* bars, int count, bool index, bool threeDecimal)
{
    int64_t prevClose = 0;
    for (int i = 0; i < count; ++i) {
        const KLineBar& b = bars[i];
        const int64_t o = std::llround(b.open * 1000.0), c = std::llround(b.close * 1000.0);
        const int64_t h = std::llround(b.high * 1000.0), l = std::llround(b.low * 1000.0);
        w.I32(b.date).Var(o - prevClose).Var(c - o).Var(h - o).Var(l - o).Var(b.volume).F32(b.amount);
        if (index)
            w.U16(b.extra & 0xFFFF).U16(b.extra >> 16);
        else if (threeDecimal)
            w.U32(b.extra);
        prevClose = c;
    }
}

} // namespace wire
