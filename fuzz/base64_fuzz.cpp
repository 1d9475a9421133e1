// Both decoders on arbitrary bytes, and encode-then-decode round trips.
#include "shared/Base64Codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Gives the string and byte decoders the same input and aborts when their results or outputs
// differ, then demands the original bytes back from three encodings of the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CBase64Codec codec;
    const std::vector<uint8_t> bytes(data, data + size);
    const std::string text(bytes.begin(), bytes.end());

    std::vector<uint8_t> a, b;
    const int ra = codec.DecodeString(text, a);
    const int rb = codec.DecodeBytes(bytes, b);
    // The size bound, worked for 5 input bytes: at most 1 + 15 / 4 = 4 decoded ones.
    if (ra != rb || a != b || (ra != 0 && ra != 1) || a.size() > 1 + size * 3 / 4)
        std::abort();

    std::string encoded;
    codec.EncodeToString(bytes, encoded);
    std::vector<uint8_t> back;
    if (codec.DecodeString(encoded, back) != 1 || back != bytes)
        std::abort();

    std::vector<uint8_t> encodedBytes;
    codec.EncodeToBytes(bytes, encodedBytes);
    if (codec.DecodeBytes(encodedBytes, back) != 1 || back != bytes)
        std::abort();

    const std::string standard = Base64EncodeStandard(data, size);
    // Unlike the codec's own encodings, a decode result of 0 passes here too, provided the bytes
    // match.
    if (standard.size() % 4 != 0 || codec.DecodeString(standard, back) < 0 || back != bytes)
        std::abort();
    return 0;
}
