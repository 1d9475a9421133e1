#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Base64 codec of the suite. Byte arrays are std::vector<uint8_t>, text
// strings std::string (the bytes as they are, no code page involved).
//
// The encoder always appends one more "=" after the data (so its text always
// ends with "="), and EncodeToString breaks the text into lines of 72
// characters with CR LF. The decoder skips tab, CR, LF and blank, and stops
// at the first "=". Peers of the suite expect exactly this form; where a
// standard one-line RFC 4648 text is needed (HTTP Basic credentials) use
// Base64EncodeStandard.
class CBase64Codec {
public:
    CBase64Codec();

    // The virtual slots keep this order.
    virtual void InitDecodeTable();
    virtual ~CBase64Codec();
    // 1 when the text ended with "=" (all bytes before it decoded); 0 when it
    // ran out at a group boundary (bytes decoded so far kept) or on an
    // invalid character or a truncated group (output emptied).
    virtual int DecodeString(const std::string& source, std::vector<uint8_t>& output);
    virtual int DecodeBytes(const std::vector<uint8_t>& source, std::vector<uint8_t>& output);
    // Always 1.
    virtual int EncodeToString(const std::vector<uint8_t>& source, std::string& output);
    virtual int EncodeToBytes(const std::vector<uint8_t>& source, std::vector<uint8_t>& output);

protected:
    // 0-63 for the alphabet, 254 for skipped white space, 255 invalid.
    // The first byte is 0 until the table is built.
    uint8_t m_decodeTable[256];

private:
    int Decode(const uint8_t* source, size_t length, std::vector<uint8_t>& output);
};

// Plain RFC 4648 Base64 on one line, "=" padding only to a multiple of four.
std::string Base64EncodeStandard(const void* data, size_t length);
std::string Base64EncodeStandard(std::string_view data);
