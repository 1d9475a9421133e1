/*
 * Finds shared libraries by the suite's names and opens them with dlopen, from a file or from
 * bytes in memory. FindLibraryFile turns a name into candidate files, and LoadLibraryA opens the
 * first that exists. LoadLibraryFromBytes goes through an anonymous memory file, whose descriptor
 * it records in LibraryFds for FreeLibrary to close.
 */
#include "platform/sys/Library.h"
#include "platform/fs/Path.h"
#include "platform/sys/Process.h"
#include "platform/sys/SystemInfo.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

bool IsFile(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Maps a dlopen handle to the descriptor behind it; use it with LibraryFdLock held. Being local
// statics, the map and the lock are built on first use.
std::multimap<void*, int>& LibraryFds()
{
    static std::multimap<void*, int> fds;
    return fds;
}

std::mutex& LibraryFdLock()
{
    static std::mutex lock;
    return lock;
}

std::string LowerLibrary(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

namespace plat {

std::string FindLibraryFile(const char* name)
{
    if (!name || !*name)
        return {};
    std::string win = name;
    std::string folder, file = win;
    size_t sep = win.find_last_of("\\/");
    if (sep != std::string::npos) {
        folder = win.substr(0, sep + 1);
        file = win.substr(sep + 1);
    }
    std::string stem = file;
    // The length test keeps the offset from wrapping below zero. "Tools.DLL" has the stem "Tools"
    // and is tried as libTools.so, Tools.so and Tools.DLL.
    if (LowerLibrary(stem).size() > 4 && LowerLibrary(stem).compare(stem.size() - 4, 4, ".dll") == 0)
        stem = stem.substr(0, stem.size() - 4);
    std::vector<std::string> names = {"lib" + stem + ".so", stem + ".so", file};
    std::vector<std::string> folders;
    // A name that carries a folder is looked for there and nowhere else.
    if (!folder.empty()) {
        folders.push_back(folder);
    } else {
        std::string exe = ExecutableWinPath();
        size_t s = exe.rfind('\\');
        if (s != std::string::npos)
            folders.push_back(exe.substr(0, s + 1));
        folders.push_back(GetProgramFolder());
    }
    // All spellings are tried in one folder before the next, so a file beside the program wins
    // over one in the program folder.
    for (const std::string& f : folders)
        for (const std::string& n : names) {
            std::string native = ToNativePath(f + n);
            if (IsFile(native))
                return native;
        }
    return {};
}

HMODULE LoadLibraryFromBytes(const void* data, size_t size, const char* name)
{
    if (!data || size == 0)
        return nullptr;
    const int fd = ::memfd_create(name && *name ? name : "library", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) {
            ::close(fd);
            return nullptr;
        }
        p += n;
        left -= size_t(n);
    }
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    // RTLD_NOW makes unresolved functions fail here and not at their first call.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = ::dlerror();
        OutputDebugStringA((std::string("LoadLibrary: ") + (why ? why : name ? name : path)).c_str());
    }
    // The loader knows a library by its path: while this one is loaded its
    // descriptor stays open, so that the next library loaded from bytes
    // gets a path of its own and not this one's handle.
    if (!h) {
        ::close(fd);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(LibraryFdLock());
    LibraryFds().emplace(h, fd);
    return static_cast<HMODULE>(h);
}

} // namespace plat

HMODULE LoadLibraryA(const char* name)
{
    const std::string path = plat::FindLibraryFile(name);
    if (path.empty())
        return nullptr;
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = ::dlerror();
        OutputDebugStringA((std::string("LoadLibrary: ") + (why ? why : path.c_str())).c_str());
    }
    return static_cast<HMODULE>(h);
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return reinterpret_cast<FARPROC>(::dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module)
{
    // The library is released before its descriptor is closed. The other order would free the
    // number, and with it the path, while the library is still loaded.
    if (!module || ::dlclose(module) != 0)
        return FALSE;
    std::lock_guard<std::mutex> lock(LibraryFdLock());
    auto it = LibraryFds().find(module);
    if (it != LibraryFds().end()) {
        ::close(it->second);
        LibraryFds().erase(it);
    }
    return TRUE;
}
