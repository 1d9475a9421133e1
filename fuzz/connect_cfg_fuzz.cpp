// connect.cfg as the quote server may have rewritten it. Byte 0 picks the
// reader, the rest is the file: 0 and 1, the login dialog's (branding,
// switches, relays, areas, buttons; 1 in the shared mode); 2, its host
// sections as the link and the settings dialog read them; 3, the primary
// hosts the login writes back, then the lists read over the written file.
#include "terminal/link/HostList.h"
#include "terminal/link/login/ConnectConfig.h"

#include "fuzz/FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

struct ConnectCfgFolders {
    std::string program = fuzzscratch::MakeWinFolder("connect_cfg_p");
    std::string user = fuzzscratch::MakeWinFolder("connect_cfg_u");
    ConnectCfgFolders()
    {
        fuzzscratch::WriteWinFile(user + "usercomm.ini", std::string("[VEDIREDU]\r\nPrimary=1\r\nbuse=1\r\n"));
        fuzzscratch::DateFolder(plat::ToNativePath(program));
        fuzzscratch::DateFolder(plat::ToNativePath(user));
    }
};

void ReadConnectCfgLists(const std::string& file)
{
    HostList quote, info, trading, extended;
    ProxySettings relay;
    UserHostOptions options;
    ReadHostLists(&quote, &info, &trading, &extended, &relay, &options, 1, file.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ConnectCfgFolders folders;
    if (size < 1 || size > 65536)
        return 0;
    const std::string file = folders.program + "connect.cfg";
    fuzzscratch::WriteWinFile(file, data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
    case 1: {
        ConnectConfig cfg;
        ReadConnectConfig(cfg, folders.program, folders.user, data[0] % 4 == 1);
        for (const QuickButton& b : cfg.quickButtons)
            QuickButtonCommand(b.type);
        break;
    }
    case 2:
        ReadConnectCfgLists(file);
        break;
    case 3:
        // The login's write-back keeps the rest of the file as it was.
        WritePrimaryHosts(size > 1 ? data[1] % 8 : 0, size > 2 ? data[2] % 8 : 0, folders.program);
        ReadConnectCfgLists(file);
        // The write replaced the file: the folder is dated again, so that
        // the next look-ups trust its listing.
        fuzzscratch::DateFolder(plat::ToNativePath(folders.program));
        break;
    }
    return 0;
}
