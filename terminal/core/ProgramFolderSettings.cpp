// The shared file and proxy helpers that read the terminal's own folders
// from its globals (the program and user folders set at start-up).

#include "shared/files/FileUtil.h"
#include "shared/proxy/ProxySettings.h"

#include "platform/fs/Path.h"
#include "platform/ini/Profile.h"
#include "terminal/shell/app/AppGlobals.h"

#include <string>
#include <vector>

// Resolves the program and user folders from the globals, falling back to the platform's program
// folder while programFolder is empty, and reads the server file key and starts the proxy
// migration from there. Folder strings must end in a separator, since file names are appended
// directly. An entry that is present but empty also yields the default key.
std::string CFileUtil::ServerFileKey()
{
    std::string folder = AppGlobals().programFolder;
    if (folder.empty())
        folder = plat::GetProgramFolder();
    char value[64] = {};
    GetPrivateProfileStringA("Other", "ServerFileKey", kDefaultServerFileKey, value, sizeof value,
                             (folder + "connect.cfg").c_str());
    return value[0] ? std::string(value) : std::string(kDefaultServerFileKey);
}

std::vector<uint8_t> CFileUtil::ServerFileKeyBytes()
{
    const std::string key = ServerFileKey();
    std::vector<uint8_t> bytes(key.begin(), key.end());
    // The terminating zero counts as key data: a key of 8 characters gives 9 bytes.
    bytes.push_back(0);
    return bytes;
}

void MigrateProxySettings()
{
    const CAppGlobals& g = AppGlobals();
    const std::string program = g.programFolder.empty() ? plat::GetProgramFolder() : g.programFolder;
    const std::string connectCfg = program + "connect.cfg";
    // Without a user folder, usercomm.ini is looked for beside connect.cfg.
    const std::string userCommIni = (g.userFolder.empty() ? program : g.userFolder) + "usercomm.ini";
    MigrateProxySettings(connectCfg.c_str(), userCommIni.c_str());
}
