// uninstall.cfg comes with the installation: the reader must take any bytes
// and any counts without fault or a long loop.
#include "fuzz/FuzzScratch.h"
#include "platform/fs/Path.h"
#include "tools/uninstall/UninstallSteps.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzscratch::WriteInput("uninstall_cfg_fuzz-", data, size);
    if (path.empty())
        return 0;
    const UninstallConfig c = ReadUninstallConfig(plat::ToWinPath(path));
    // A count never reads past the keys the file holds.
    if (c.files.entries.size() + c.folders.entries.size() + c.controls.entries.size() > size)
        __builtin_trap();
    return 0;
}
