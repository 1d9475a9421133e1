// Display conversion of arbitrary bytes: never past a buffer, never longer
// than the rules allow, whole Big5 characters only.
#include "platform/text/CodePage.h"
#include "shared/TextConvert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The text ends on a character boundary of Big5.
bool WholeCharacters(const char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
        i += plat::IsLeadByte(CP_BIG5, static_cast<unsigned char>(s[i])) ? 2 : 1;
    return i == n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const size_t len = std::strlen(text.data());

    const char* out = ConvertText(text.data());
    const size_t outLen = std::strlen(out);
    Check(outLen < static_cast<size_t>(kConvertBufferSize));
    if (len == 0 || len > static_cast<size_t>(kConvertMaxSource))
        Check(outLen == 0);
    Check(WholeCharacters(out, outLen));

    // In place: never more bytes than the source held, nothing written after
    // its terminator.
    std::vector<char> inPlace(text);
    inPlace.push_back('\x5A');
    ConvertTextInPlace(inPlace.data());
    const size_t inPlaceLen = std::strlen(inPlace.data());
    Check(inPlaceLen <= len);
    Check(std::memcmp(inPlace.data() + len + 1, text.data() + len + 1, size - len) == 0);
    Check(inPlace.back() == '\x5A');
    Check(WholeCharacters(inPlace.data(), inPlaceLen));
    if (len <= static_cast<size_t>(kConvertMaxSource))
        Check(std::memcmp(inPlace.data(), out, inPlaceLen) == 0); // a prefix of the full result

    // The code pages take the same bytes without a terminator.
    for (UINT cp : {CP_GBK, CP_BIG5, CP_UTF8}) {
        const int n = static_cast<int>(size < 4096 ? size : 4096);
        const int need = MultiByteToWideChar(cp, 0, reinterpret_cast<const char*>(data), n, nullptr, 0);
        Check(need <= 2 * n);
        std::vector<char16_t> wide(static_cast<size_t>(need) + 1);
        if (n > 0)
            Check(MultiByteToWideChar(cp, 0, reinterpret_cast<const char*>(data), n, wide.data(), need) == need);
        const int bytes = WideCharToMultiByte(cp, 0, wide.data(), need, nullptr, 0, nullptr, nullptr);
        std::vector<char> back(static_cast<size_t>(bytes) + 1);
        if (need > 0)
            Check(WideCharToMultiByte(cp, 0, wide.data(), need, back.data(), bytes, nullptr, nullptr) == bytes);
    }
    return 0;
}
