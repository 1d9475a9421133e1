// Binary blocks in profile values (scheme.dat): any value either fails the
// read or gives bytes that are written back to the same text.
#include "fuzz/FuzzScratch.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = "[Color]\r\nScheme0=";
    text.append(reinterpret_cast<const char*>(data), size);
    const std::string path =
        fuzzscratch::WriteInput("profile_struct_fuzz-", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (path.empty())
        return 0;
    const std::string file = plat::ToWinPath(path);
    // The block size the value's length would fit, and the scheme size.
    const UINT sizes[3] = {0, size >= 2 ? UINT((size - 2) / 2) : 0u, 144};
    for (UINT n : sizes) {
        std::vector<uint8_t> out(n + 1, 0xA5);
        if (!GetPrivateProfileStructA("Color", "Scheme0", out.data(), n, file.c_str())) {
            if (out[n] != 0xA5)
                std::abort();
            continue;
        }
        if (out[n] != 0xA5) // nothing past the block
            std::abort();
        if (!WritePrivateProfileStructA("Color", "Again", out.data(), n, file.c_str()))
            continue;
        std::vector<uint8_t> again(n + 1, 0);
        if (!GetPrivateProfileStructA("Color", "Again", again.data(), n, file.c_str()) ||
            std::memcmp(again.data(), out.data(), n) != 0)
            std::abort();
    }
    return 0;
}
