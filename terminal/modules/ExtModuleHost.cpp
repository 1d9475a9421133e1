/*
 * Finds extension modules in the program folder, loads them and runs their numbered functions.
 * ScanModules fills the module list through FindHomeModuleFiles and LoadModule, and a module's
 * place in that list is the hundreds part of its function numbers. RequestModuleFunction either
 * sends a hosted function's number to the view or calls ShowFunction directly, which initialises
 * the module on first use. The shown and hosts arrays record what is open and in which window;
 * ArrangeWindows and CloseHost rely on them.
 */
#include "terminal/modules/ExtModuleHost.h"

#include "platform/fs/Path.h"
#include "platform/sys/Library.h"
#include "platform/sys/SystemInfo.h"
#include "platform/wnd/Wnd.h"
#include "shared/ui/AppMessageBox.h"
#include "terminal/shell/app/AppGlobals.h"
#include "terminal/view/ViewLookup.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kMsgModuleShow = 2229;

// Reduces the accepted spellings to one key: "libmodule_a.so" and "module_a.DLL" both give
// "module_a.dll". The extension comparison is case-sensitive, so ".Dll" is refused.
bool ModuleNameMatches(const std::string& name, std::string& dllName)
{
    // "module_x.dll" and the native forms the loader takes for it.
    std::string stem = name;
    if (stem.rfind("lib", 0) == 0)
        stem = stem.substr(3);
    if (stem.rfind("module_", 0) != 0)
        return false;
    for (const char* ext : {".so", ".dll", ".DLL"}) {
        const size_t n = std::strlen(ext);
        if (stem.size() > n && stem.compare(stem.size() - n, n, ext) == 0) {
            dllName = stem.substr(0, stem.size() - n) + ".dll";
            return true;
        }
    }
    return false;
}

// Reads a module file when it may be run: a regular file owned by the user
// or root that neither the group nor others may write.
bool ReadTrustedModule(const std::string& nativePath, std::string& bytes)
{
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link. The checks then use
    // fstat on this descriptor, so they describe the same file that is read below, even if the
    // name is replaced meanwhile.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size must be above zero and below 256 << 20, that is 268435456 bytes, which also bounds
    // the buffer allocated next.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == ::getuid() || st.st_uid == 0)
              && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size > 0 && st.st_size < (off_t(256) << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // One read may return fewer bytes than asked for, so it repeats until the buffer is full.
        // An error or early end of file leaves done short and the whole read fails.
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

// Ends the folder with a slash so that a file name can be appended directly. An empty folder stays
// empty, and the directory scan then opens the current directory.
std::string ModuleNativeFolder(const std::string& programFolder)
{
    std::string native = plat::ToNativePath(programFolder);
    if (!native.empty() && native.back() != '/')
        native += '/';
    return native;
}

} // namespace

std::vector<std::string> FindHomeModuleFiles(const std::string& programFolder)
{
    std::vector<std::string> out;
    const std::string folder = ModuleNativeFolder(programFolder);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return out;
    std::set<std::string> seen;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    // readdir gives no fixed order. Sorting keeps module indexes repeatable for the same set of
    // files and decides which of two spellings wins: "libmodule_a.so" comes before "module_a.dll".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string dllName;
        if (name.empty() || name[0] == '.' || !ModuleNameMatches(name, dllName))
            continue;
        struct stat st {};
        const std::string path = folder + name;
        // lstat looks at the link itself, so symbolic links are left out here, in line with the
        // open flags used when loading.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if ((st.st_uid != ::getuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            OutputDebugStringA(("module left out (owner or write permission): " + path).c_str());
            continue;
        }
        // The name is claimed only after the checks pass, so a rejected file does not block
        // another spelling of the same module.
        if (seen.insert(dllName).second)
            out.push_back(path);
    }
    return out;
}

int CountHomeFiles(const std::string& programFolder)
{
    return static_cast<int>(FindHomeModuleFiles(programFolder).size());
}

CExtModuleHost& ExtModules()
{
    static CExtModuleHost host;
    return host;
}

CExtModuleHost::~CExtModuleHost() { FreeAll(); }

// Calls exit(-1) while the library is still mapped, since the function pointers lead into it, and
// only then frees it. Clearing the list makes earlier function numbers unknown.
void CExtModuleHost::FreeAll()
{
    for (ExtModuleRecord& m : m_modules) {
        if (!m.library)
            continue;
        if (m.exit)
            m.exit(-1);
        FreeLibrary(m.library);
        m.library = nullptr;
    }
    m_modules.clear();
}

const ExtModuleRecord* CExtModuleHost::Module(int index) const
{
    return index >= 0 && index < Count() ? &m_modules[static_cast<size_t>(index)] : nullptr;
}

std::string CExtModuleHost::ModuleName(int index) const
{
    const ExtModuleRecord* m = Module(index);
    return m ? std::string(m->info.name, strnlen(m->info.name, sizeof m->info.name)) : std::string();
}

int CExtModuleHost::ScanModules()
{
    const std::string program = programFolder.empty() ? AppGlobals().programFolder : programFolder;
    const std::vector<std::string> files = FindHomeModuleFiles(program);
    // With no files found it returns before FreeAll, so modules loaded earlier stay loaded.
    if (files.empty())
        return 0;
    FreeAll();
    for (const std::string& path : files) {
        ExtModuleRecord record;
        // Only modules that load are added, so a file that fails does not use up an index and
        // later modules move down by one.
        if (LoadModule(path, Count(), record))
            m_modules.push_back(record);
    }
    return Count();
}

// Returns 1 with a filled record, or 0 after freeing whatever was loaded. The callbacks are
// registered here, before any init call, which waits until ShowFunction.
int CExtModuleHost::LoadModule(const std::string& path, int index, ExtModuleRecord& record)
{
    (void)index;
    record = ExtModuleRecord{};
    std::string bytes;
    if (!ReadTrustedModule(path, bytes))
        return 0;
    HMODULE lib = plat::LoadLibraryFromBytes(bytes.data(), bytes.size(), path.c_str());
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!lib)
        return 0;
    auto getInfo = reinterpret_cast<QorwExtGetModuleInfo>(GetProcAddress(lib, "QORWEXTGN_GetModuleInfo"));
    if (!getInfo) {
        FreeLibrary(lib);
        return 0;
    }
    getInfo(&record.info);
    auto registerCallBack = reinterpret_cast<QorwExtRegisterCallBack>(GetProcAddress(lib, "QORWEXTGN_RegisterCallBack"));
    if (!registerCallBack) {
        FreeLibrary(lib);
        return 0;
    }
    registerCallBack(PluginDataCallback, OnPluginRequest);
    // Each lookup runs only if the one before it succeeded, so a non-null exit proves that all
    // four exports exist.
    record.init = reinterpret_cast<QorwExtInitModule>(GetProcAddress(lib, "QORWEXTGN_InitModule"));
    record.show = record.init ? reinterpret_cast<QorwExtShowModule>(GetProcAddress(lib, "QORWEXTGN_ShowModule")) : nullptr;
    record.arrange = record.show ? reinterpret_cast<QorwExtArrangeWnd>(GetProcAddress(lib, "QORWEXTGN_ArrangeWnd")) : nullptr;
    record.exit = record.arrange ? reinterpret_cast<QorwExtExitModule>(GetProcAddress(lib, "QORWEXTGN_ExitModule")) : nullptr;
    if (!record.exit) {
        FreeLibrary(lib);
        // Resets the record so that it keeps no pointers into the freed library.
        record = ExtModuleRecord{};
        return 0;
    }
    // The module's name is text up to its first NUL within the field.
    record.info.name[sizeof record.info.name - 1] = 0;
    record.library = lib;
    std::fill(std::begin(record.hosts), std::end(record.hosts), nullptr);
    return 1;
}

// Splits a number into module and function: 203 is function 3 of module 2. The function must fit
// both the fixed arrays and the count the module reports. Negatives are refused first, because -5
// / 100 is 0 and would pick module 0.
bool CExtModuleHost::IsKnown(int number) const
{
    if (number < 0)
        return false;
    const ExtModuleRecord* m = Module(number / 100);
    const int f = number % 100;
    return m && m->library && f < kExtModuleFunctions && static_cast<uint32_t>(f) < m->info.functionCount;
}

bool CExtModuleHost::IsHosted(int number) const
{
    // IsKnown has to come first: it guarantees a non-null module and an index within the hosted
    // array.
    return IsKnown(number) && Module(number / 100)->info.hosted[number % 100] != 0;
}

// Returns 1 when the module reports the function shown, otherwise 0. A non-null error must point
// to at least 128 bytes, because all of them are cleared on entry.
int CExtModuleHost::ShowFunction(HWND host, int number, char* error)
{
    char local[128] = {};
    char* text = error ? error : local;
    std::memset(text, 0, 128);
    if (number < 0 || !IsKnown(number))
        return 0;
    ExtModuleRecord& m = m_modules[static_cast<size_t>(number / 100)];
    const int f = number % 100;
    // Init runs once before the module's first function. CloseHost clears the flag when nothing is
    // shown any more, so a later call runs it again.
    if (!m.initialised) {
        const std::string program = programFolder.empty() ? AppGlobals().programFolder : programFolder;
        const std::string user = userFolder.empty() ? AppGlobals().userFolder : userFolder;
        m.init(program.c_str(), user.c_str(), 0);
        m.initialised = 1;
    }
    // A function can be open only once; a second request gets a message asking the user to leave
    // the running one first.
    if (m.shown[f]) {
        std::snprintf(text, 128, "%s", "请退出相同模块功能!");
        AppMessageBox(nullptr, text, MB_OK | MB_ICONWARNING);
        return 0;
    }
    m.shown[f] = 1;
    if (m.show(host, f, text, 0)) {
        m.hosts[f] = host;
        return 1;
    }
    // The module wrote this text itself, so the last byte is forced to NUL before it is displayed.
    text[127] = 0;
    AppMessageBox(nullptr, text, MB_OK | MB_ICONWARNING);
    return 0;
}

// Passes the new size to functions shown in this host. A null host matches nothing, so functions
// opened without a window are not arranged.
void CExtModuleHost::ArrangeWindows(HWND host, int width, int height)
{
    for (ExtModuleRecord& m : m_modules) {
        if (!m.library)
            continue;
        // The reported count is capped at the array size, so a larger value can't run past shown
        // and hosts.
        const int n = static_cast<int>(std::min<uint32_t>(m.info.functionCount, kExtModuleFunctions));
        for (int f = 0; f < n; ++f)
            if (m.shown[f] == 1 && m.hosts[f] == host && host)
                m.arrange(f, width, height);
    }
}

// Works in two passes: first it ends the functions open in this host, then it looks for modules
// with nothing shown. The libraries stay loaded, so function numbers remain valid.
void CExtModuleHost::CloseHost(HWND host)
{
    for (ExtModuleRecord& m : m_modules) {
        if (!m.library)
            continue;
        for (int f = 0; f < kExtModuleFunctions; ++f)
            if (host && m.hosts[f] == host) {
                m.exit(f);
                m.hosts[f] = nullptr;
                m.shown[f] = 0;
            }
    }
    for (ExtModuleRecord& m : m_modules) {
        if (!m.library)
            continue;
        // This runs after the first pass has cleared the flags, and functions open in other hosts
        // still count. Once none is left, exit(-1) ends the module as a whole and the next
        // ShowFunction initialises it again.
        if (std::none_of(std::begin(m.shown), std::end(m.shown), [](uint16_t s) { return s != 0; })) {
            m.exit(-1);
            m.initialised = 0;
        }
    }
}

// Unknown numbers are ignored. A hosted function needs the view's window, so its number travels
// there in LPARAM, and without such a view nothing happens. Other functions are shown with a null
// host, and ShowFunction reports failures itself.
void RequestModuleFunction(int number)
{
    CExtModuleHost& host = ExtModules();
    if (!host.IsKnown(number))
        return;
    if (host.IsHosted(number)) {
        if (CTerminalView* view = GetViewByKind("ExternGn"))
            SendMessage(view->GetViewWindow(), kMsgModuleShow, reinterpret_cast<WPARAM>(view->GetViewWindow()),
                        static_cast<LPARAM>(number));
        return;
    }
    char error[128] = {};
    host.ShowFunction(nullptr, number, error);
}
