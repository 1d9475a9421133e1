#pragma once
// What the pre-entered order tests share: records packed as Python's
// struct.pack('<7sc12shifii2x', ...) packs them, enciphered with OpenSSL's
// Blowfish (each 4-byte half reversed, as our cipher keeps the halves
// little-endian), and the file of the logged-in account in a temporary
// program folder.

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/blowfish.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "trading/orders/preorders/MaidanFile.h"

namespace maidantest {

inline std::vector<uint8_t> Hex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// struct.pack('<7sc12shifii2x', code, op, holder, market, quantity, price, date, unit)
// 0: 600000 '0' A000000001 1 1000 10.5  20261201 0
// 1: 000001 '1' 0000000000 0 5    12.34 20261202 1
// 2: 510050 '0' A000000001 1 300  2.345 20261203 2
// 3: 600036 '2' A000000001 1 100  20.0  20261204 0  (operation '2': not listed)
// 4: 000002 '1' 0000000002 0 700  9.99  20261205 0
inline const char* const kPacked[5] = {
    "36303030303000304130303030303030303100000100e80300000000284151293501000000000000",
    "3030303030310031303030303030303030300000000005000000a470454152293501010000000000",
    "353130303530003041303030303030303031000001002c0100007b14164053293501020000000000",
    "36303030333600324130303030303030303100000100640000000000a04154293501000000000000",
    "30303030303200313030303030303030303200000000bc0200000ad71f4155293501000000000000",
};

inline std::vector<uint8_t> Packed(std::initializer_list<int> which)
{
    std::vector<uint8_t> out;
    for (int i : which) {
        const auto r = Hex(kPacked[i]);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

inline void SwapHalvesMaidan(std::vector<uint8_t>& b)
{
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
    }
}

// OpenSSL's Blowfish in ECB over whole blocks; a trailing piece stays plain.
inline std::vector<uint8_t> OpenSslCipher(std::vector<uint8_t> data, const std::string& key, bool encipher)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    BF_KEY k;
    BF_set_key(&k, int(key.size()), reinterpret_cast<const uint8_t*>(key.data()));
    const size_t whole = data.size() / 8 * 8;
    std::vector<uint8_t> head(data.begin(), data.begin() + long(whole));
    SwapHalvesMaidan(head);
    for (size_t i = 0; i < whole; i += 8)
        BF_ecb_encrypt(head.data() + i, head.data() + i, &k, encipher ? BF_ENCRYPT : BF_DECRYPT);
    SwapHalvesMaidan(head);
    std::copy(head.begin(), head.end(), data.begin());
#pragma GCC diagnostic pop
    return data;
}

inline std::vector<uint8_t> ReadBytes(const std::string& nativePath)
{
    std::ifstream in(nativePath, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& nativePath, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(nativePath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string HexOf(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace maidantest
