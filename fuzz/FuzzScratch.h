#pragma once
// Scratch folders of the fuzz targets: made under /tmp on first use and
// removed, with everything in them, when the process ends.

#include "platform/fs/Path.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace fuzzscratch {

// A new folder /tmp/<stem>XXXXXX, without a trailing separator. When none
// can be made the answer is "/tmp", which is never removed.
inline std::string MakeFolder(const char* stem)
{
    struct RemoveAtExit {
        std::vector<std::string> dirs;
        ~RemoveAtExit()
        {
            std::error_code ec;
            for (const std::string& d : dirs)
                std::filesystem::remove_all(d, ec);
        }
    };
    static RemoveAtExit cleanup;
    std::string pattern = std::string("/tmp/") + stem + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return "/tmp";
    cleanup.dirs.push_back(pattern);
    return pattern;
}

// The same folder in Windows form with a trailing backslash, as the
// program folders of the suite are kept.
inline std::string MakeWinFolder(const char* stem)
{
    return plat::ToWinPath(MakeFolder(stem)) + "\\";
}

// Writes one input to the file "input" of a scratch folder made once per
// stem and gives its path, or an empty text when it cannot be written.
inline std::string WriteInput(const char* stem, const uint8_t* data, size_t size)
{
    static const std::string folder = MakeFolder(stem);
    if (folder == "/tmp")
        return {};
    const std::string path = folder + "/input";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    const bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !whole)
        return {};
    return path;
}

} // namespace fuzzscratch
