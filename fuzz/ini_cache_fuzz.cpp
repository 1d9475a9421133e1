// The INI cache reads settings files such as mark.dat from the user folder.
#include "terminal/userfiles/IniCache.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CIniCache cache(1);
    cache.LoadText(text);
    // Look up every "[section]" and "key=" the input names, plus some fixed ones.
    std::string section = "MARK";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line(text.substr(start, end - start));
        if (!line.empty() && line[0] == '[')
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
        else if (line.find('=') != std::string::npos)
            cache.GetInt(section.c_str(), line.substr(0, line.find('=')).c_str(), -1, nullptr);
        start = end + 1;
    }
    cache.GetInt("", "", 0, nullptr);
    cache.GetInt("MARK", "600839", 0, nullptr);
    return 0;
}
