/*
 * Finds plug-in libraries, loads them one at a time and turns what they report into bounded
 * records. Listing collects and sorts the file names, opens each library, calls its description
 * export into an oversized buffer and copies the result out before the library is unloaded. A
 * library object owns both the loader handle and the file descriptor it was loaded through, and
 * gives them up together. Function pointers obtained from it are valid only while it stays open.
 */
#include "terminal/formula/select/plugin/SelectPlugin.h"

#include "terminal/formula/engine/PluginData.h"

#include "platform/fs/FileFinder.h"
#include "platform/fs/Path.h"
#include "platform/sys/SystemInfo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

// Plug-ins are handed the terminal's own data callback.
static_assert(std::is_same_v<PluginDataCallbackProc, decltype(&::PluginDataCallback)>);

namespace {

template <size_t N> void TerminatePluginText(char (&field)[N]) { field[N - 1] = 0; }

} // namespace

int ReadPluginInfo(const void* bytes, size_t size, PluginInfoRecord* out)
{
    if (!out)
        return 0;
    // Zeroed first, so a description shorter than the record leaves its remaining fields 0.
    std::memset(out, 0, sizeof *out);
    if (bytes && size)
        std::memcpy(out, bytes, std::min(size, sizeof *out));
    TerminatePluginText(out->name);
    TerminatePluginText(out->designer);
    TerminatePluginText(out->target);
    TerminatePluginText(out->notes);
    // The count is clamped before the loop uses it to decide which parameters to clear.
    out->paramCount = int16_t(std::clamp<int>(out->paramCount, 0, kMaxPluginParams));
    for (int k = 0; k < kMaxPluginParams; ++k) {
        if (k >= out->paramCount)
            out->params[k] = PluginParamInfo{};
        TerminatePluginText(out->params[k].name);
    }
    return out->paramCount;
}

int32_t ClampPluginParam(const PluginParamInfo& param, long long value)
{
    // std::clamp is undefined when the lower bound exceeds the upper, so this case has to leave
    // first.
    if (param.minimum > param.maximum)
        return param.defaultValue;
    // The wide type lets a value beyond 32 bits be clamped before it is narrowed: with bounds 3 to
    // 100, 250 gives 100.
    return int32_t(std::clamp<long long>(value, param.minimum, param.maximum));
}

bool CSelectPluginLibrary::Open(const std::string& winPath)
{
    // An earlier library is unloaded even if the new one then fails to open.
    Close();
    const std::string native = plat::ToNativePath(winPath);
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The checks and the load go through one descriptor, so what loads is
    // the very file that passed them.
    struct stat st {};
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                         && (st.st_uid == ::getuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!trusted) {
        OutputDebugStringA(("selection plug-in left out (owner or write permission): " + native).c_str());
        ::close(fd);
        return false;
    }
    // This path names the open descriptor, so the loader does not look the file up by name again.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // RTLD_NOW makes a library with unresolved functions fail here rather than in a later call,
    // and RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* handle = ::dlopen(self, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        OutputDebugStringA(("selection plug-in does not load: " + native + ": " + (why ? why : "")).c_str());
        ::close(fd);
        return false;
    }
    // The descriptor stays open while the library is loaded: the loader
    // knows a library by its path, and the next one must not get this one.
    m_handle = handle;
    m_fd = fd;
    return true;
}

// Can be called repeatedly, as both members are reset. The library goes before its descriptor, so
// the descriptor number cannot be reused while the library is still loaded under it.
void CSelectPluginLibrary::Close()
{
    if (m_handle)
        ::dlclose(m_handle);
    if (m_fd >= 0)
        ::close(m_fd);
    m_handle = nullptr;
    m_fd = -1;
}

void (*CSelectPluginLibrary::Symbol(const char* name) const)()
{
    return m_handle && name ? reinterpret_cast<void (*)()>(::dlsym(m_handle, name)) : nullptr;
}

std::vector<SelectPluginEntry> ListSelectPluginFiles(const std::string& programFolder)
{
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    folder += "plugin\\";
    std::vector<std::string> names;
    plat::FileFinder finder;
    for (bool more = finder.FindFile(folder + "*.so"); more;) {
        // The finder steps onto an entry before it is read, and the result tells whether another
        // follows, so the last file is still taken.
        more = finder.FindNextFile();
        if (!finder.IsDirectory())
            names.push_back(finder.GetFileName());
    }
    std::sort(names.begin(), names.end());
    std::vector<SelectPluginEntry> out;
    for (const std::string& name : names) {
        // Counts accepted plug-ins, so skipped files do not use up the limit.
        if (int(out.size()) >= kMaxSelectPlugins)
            break;
        const std::string path = folder + name;
        // A path may have at most 259 bytes, because the copy below includes the terminating NUL.
        if (!plat::IsPlainFileName(name) || path.size() >= size_t(kPluginPathSize))
            continue;
        // Lives for one pass of the loop, so each library is unloaded before the next is opened,
        // also on continue.
        CSelectPluginLibrary library;
        if (!library.Open(path))
            continue;
        auto info = library.Find<GetCopyRightInfoProc>("GetCopyRightInfo");
        if (!info)
            continue;
        // Room past the record for a plug-in that writes more than it should.
        alignas(8) unsigned char scratch[4096] = {};
        info(reinterpret_cast<PluginInfoRecord*>(scratch));
        SelectPluginEntry entry;
        ReadPluginInfo(scratch, sizeof(PluginInfoRecord), &entry.info);
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.fileName = name;
        out.push_back(std::move(entry));
    }
    return out;
}

// The codes are not in index order: index 0 gives 7, index 5 gives 4 (day lines) and index 8 gives
// 8.
int PluginEnginePeriod(int periodIndex)
{
    static const int kCodes[12] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    return periodIndex >= 0 && periodIndex < 12 ? kCodes[periodIndex] : -1;
}
