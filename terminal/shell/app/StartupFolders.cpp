/*
 * Works out the names and folders used at start-up, creates the folder trees, carries files of
 * older layouts into them and reads a few stored lists. Folder arguments are joined to file names
 * by plain concatenation, so those given to the making and moving functions must end in a
 * backslash. ChooseUserFolder returns its result without one, so it has to be added before
 * MakeUserSubfolders runs. MakeUserSubfolders in turn must come before MigrateOldFiles, which
 * copies into hq_cache and pad and does not create them.
 */
#include "terminal/shell/app/StartupFolders.h"

#include "platform/fs/FileFinder.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/Path.h"
#include "platform/reg/Registry.h"
#include "terminal/userfiles/InfoLists.h"
#include "shared/proxy/ProxySettings.h"
#include "terminal/market/StockDataStore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string InstanceMutexName(const std::string& programFolder)
{
    // Win32 reserves the backslash in kernel object names for namespace prefixes, so a raw path
    // would not do as a mutex name: "C:\T\" gives "C: T Qorw Mutex".
    std::string name = programFolder + "Qorw Mutex";
    std::replace(name.begin(), name.end(), '\\', ' ');
    return name;
}

std::string ChooseUserFolder(int shareMode, const std::string& habitPath, const std::string& programFolder,
                             const std::string& machineAddress)
{
    if (shareMode == 1)
        return habitPath + "T" + machineAddress.substr(0, 12);
    if (shareMode == 2)
        return !habitPath.empty() && habitPath.back() == '\\' ? habitPath.substr(0, habitPath.size() - 1) : habitPath;
    return programFolder + "V0002";
}

std::string MachineAddressText()
{
    char mac[13] = {};
    GetMacAddressText(mac);
    return std::string(mac, strnlen(mac, 12));
}

void MakeUserSubfolders(const std::string& userFolder)
{
    // The result is ignored on purpose of repeat runs: a folder that already exists just makes the
    // call fail.
    for (const char* sub : {"blocknew", "invest", "tmp", "cache", "hq_cache", "zst_cache", "info_cache", "export", "pad"})
        CreateDirectoryA((userFolder + sub).c_str());
}

void MakeProgramDataFolders(const std::string& programFolder)
{
    // CreateDirectoryA makes one level at a time, so a parent must stand before its children in
    // this list.
    for (const char* sub : {"RemoteSH", "RemoteSZ", "Vipdoc", "Vipdoc\\sz", "Vipdoc\\sh", "Vipdoc\\sz\\lday",
                            "Vipdoc\\sz\\exday", "Vipdoc\\sz\\fzline", "Vipdoc\\sh\\lday", "Vipdoc\\sh\\fzline",
                            "Vipdoc\\sh\\exday", "Vipdoc\\ds", "Vipdoc\\ds\\lday"})
        CreateDirectoryA((programFolder + sub).c_str());
}

void MigrateOldFiles(const std::string& programFolder, const std::string& userFolder)
{
    const std::string& p = programFolder;
    // A source is deleted only after its copy succeeded, so a failed copy leaves the old file for
    // the next start. FALSE lets the copy overwrite an existing target.
    if (plat::FileExists(p + "kelvamor1.exe") && CopyFileA((p + "kelvamor1.exe").c_str(), (p + "kelvamor.exe").c_str(), FALSE))
        DeleteFileA((p + "kelvamor1.exe").c_str());
    // "The Windows folder" is the user's configuration folder of the platform.
    if (plat::FileExists(p + "yyy.ini")) {
        const std::string native = plat::ConfigFolder();
        const std::string config = native.empty() ? std::string() : plat::ToWinPath(native);
        if (!config.empty() && CopyFileA((p + "yyy.ini").c_str(), (config + "\\yyy.ini").c_str(), FALSE))
            DeleteFileA((p + "yyy.ini").c_str());
    }
    for (const char* name : {"user.ini", "simuser.ini", "user_def.ini", "syscomm.ini", "usercomm.ini", "Scheme.dat",
                             "PriCS.dat", "PriGS.dat", "morehint.htm"}) {
        const std::string from = p + name;
        if (plat::FileExists(from) && CopyFileA(from.c_str(), (userFolder + name).c_str(), FALSE))
            DeleteFileA(from.c_str());
    }
    // Unlike the settings files, base.dbf stays in the program folder and never replaces a copy
    // the user folder already has.
    if (!plat::FileExists(userFolder + "hq_cache\\base.dbf") && plat::FileExists(p + "base.dbf"))
        CopyFileA((p + "base.dbf").c_str(), (userFolder + "hq_cache\\base.dbf").c_str(), TRUE);
    plat::FileFinder finder;
    for (bool more = finder.FindFile((p + "*.sp").c_str()); more;) {
        // The finder is advanced first, and its accessors then describe the file just reached; the
        // result only tells whether another follows.
        more = finder.FindNextFile();
        if (finder.IsDirectory())
            continue;
        const std::string to = userFolder + "pad\\" + finder.GetFileName();
        if (!plat::FileExists(to))
            CopyFileA((p + finder.GetFileName()).c_str(), to.c_str(), TRUE);
    }
    MigrateProxySettings();
}

int PrunePriceWarnList(std::vector<AlertStockEntry>& list, CStockDataStore& store)
{
    const size_t before = list.size();
    // Every entry is tested, including the one that moves up into a
    // removed entry's place.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&store](const AlertStockEntry& e) {
                                  char code[8] = {};
                                  // Seven bytes at most go into eight zeroed ones, so FindStock
                                  // gets a terminated string even when e.code fills its field.
                                  std::memcpy(code, e.code, 7);
                                  return store.FindStock(code, e.market) == nullptr;
                              }),
               list.end());
    return static_cast<int>(before - list.size());
}

void LoadCompanyLists() { LoadCompanyBranchLists(); }

std::string ProfileKeyPath() { return std::string("Software\\") + kProfileCompanyKey + "\\QorW"; }

std::vector<std::string> LoadRecentFileList(int max)
{
    std::vector<std::string> files;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (ProfileKeyPath() + "\\Recent File List").c_str(), 0, KEY_READ, &key) != 0)
        return files;
    for (int i = 1; i <= max; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "File%d", i);
        char value[260] = {};
        // One byte is held back because registry strings may be stored without a terminator; the
        // zeroed last byte then ends the text.
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        // A value longer than 259 bytes fails the query too, and so ends the list like a missing
        // one.
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != 0 || type != REG_SZ ||
            value[0] == 0)
            break;
        files.emplace_back(value, strnlen(value, sizeof value));
    }
    RegCloseKey(key);
    return files;
}
