// Settings files come from installations, servers and users: the profile
// functions must read and rewrite any bytes without fault.
#include "fuzz/FuzzScratch.h"
#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Writes the input to a scratch file, then walks it as a caller would: list the sections, list the
// keys of each, read each value as text and as a number. Last it adds a key to the first section
// and removes it, so that rewriting meets the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzscratch::WriteInput("ini_fuzz-", data, size);
    if (path.empty())
        return 0;
    const std::string file = plat::ToWinPath(path);

    std::vector<char> sections(4096);
    GetPrivateProfileStringA(nullptr, nullptr, "", sections.data(), static_cast<DWORD>(sections.size()), file.c_str());
    int n = 0;
    // Names lie end to end, each closed by a zero, and an empty one ends the list: "A", "BC" steps
    // 2, then 3, then stops. The cap of 16 bounds the work.
    for (const char* s = sections.data(); *s && n < 16; s += std::strlen(s) + 1, ++n) {
        std::vector<char> keys(4096), value(64), body(256);
        GetPrivateProfileStringA(s, nullptr, "", keys.data(), static_cast<DWORD>(keys.size()), file.c_str());
        GetPrivateProfileSectionA(s, body.data(), static_cast<DWORD>(body.size()), file.c_str());
        int m = 0;
        for (const char* k = keys.data(); *k && m < 16; k += std::strlen(k) + 1, ++m) {
            GetPrivateProfileStringA(s, k, "d", value.data(), static_cast<DWORD>(value.size()), file.c_str());
            GetPrivateProfileIntA(s, k, 0, file.c_str());
        }
    }
    if (sections[0]) {
        WritePrivateProfileStringA(sections.data(), "FuzzKey", "v", file.c_str());
        // A null value deletes the key just written.
        WritePrivateProfileStringA(sections.data(), "FuzzKey", nullptr, file.c_str());
    }
    return 0;
}
