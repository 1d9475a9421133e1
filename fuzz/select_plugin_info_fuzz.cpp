// What a selection plug-in writes about itself, over arbitrary bytes: the
// input is the record its GetCopyRightInfo left (any length, cut to the
// record), read into the terminal's record and its parameters clamped; the
// same bytes are also read as a cleinfo.dat image for the pick window's
// notes.
#include "terminal/formula/select/plugin/SelectPlugin.h"
#include "terminal/pick/SmartPickRows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PluginInfoRecord info;
    const int count = ReadPluginInfo(data, size < sizeof info ? size : sizeof info, &info);
    if (count < 0 || count > kMaxPluginParams || count != info.paramCount)
        std::abort();
    if (strnlen(info.name, sizeof info.name) == sizeof info.name
        || strnlen(info.designer, sizeof info.designer) == sizeof info.designer
        || strnlen(info.target, sizeof info.target) == sizeof info.target
        || strnlen(info.notes, sizeof info.notes) == sizeof info.notes)
        std::abort();
    for (int k = 0; k < kMaxPluginParams; ++k) {
        const PluginParamInfo& p = info.params[k];
        if (strnlen(p.name, sizeof p.name) == sizeof p.name)
            std::abort();
        for (long long typed : {0LL, -1LL, 1LL << 40, -(1LL << 40), static_cast<long long>(p.defaultValue)}) {
            const int32_t v = ClampPluginParam(p, typed);
            if (p.minimum <= p.maximum ? (v < p.minimum || v > p.maximum) : v != p.defaultValue)
                std::abort();
        }
    }
    const std::string image(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"XG0004", "JB0000", "JS0004"})
        (void)FindCleinfoNote(image, key);
    return 0;
}
