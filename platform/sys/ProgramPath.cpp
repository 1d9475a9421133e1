/*
 * Drops a trailing ".exe" from a path by looking at the text alone, never at the disk.
 */
#include "platform/sys/Process.h"

#include <strings.h>

namespace plat {

std::string ProgramFilePath(const std::string& winPath)
{
    constexpr size_t kExe = 4;
    // The bare name ".exe" is four characters long and comes back unchanged.
    if (winPath.size() <= kExe || strcasecmp(winPath.c_str() + winPath.size() - kExe, ".exe") != 0)
        return winPath;
    const char before = winPath[winPath.size() - kExe - 1];
    // "\.exe" names no program.
    if (before == '\\' || before == '/')
        return winPath;
    return winPath.substr(0, winPath.size() - kExe);
}

} // namespace plat
